// The blocks of a record file, field by field.
#include "model/record_blocks.h"

#include <algorithm>
#include <cstring>

#include "model/filer.h"
#include "model/frame_block.h"
#include "platform/encoding.h"

namespace zovo {

namespace {

// Appended to the comment on writing; on reading, its presence means a settings string follows.
// Its four characters are the four units that readHeaderBlock cuts off again.
constexpr const char* kSettingsMark = "_wS_";
// Where the last sample index lies in a series block (after the common
// fields and the interval).
constexpr size_t kSeriesLastIndexOffset = kSeriesCommonSize + 8;

// The text without its last n UTF-16 units.
std::string dropLastUnits(const std::string& s, size_t n) {
  // The text goes through UTF-16 so that n counts UTF-16 units, not UTF-8 bytes.
  std::u16string u = utf8ToUtf16(s);
  // A text shorter than n becomes empty rather than wrapping the unsigned size.
  u.resize(u.size() > n ? u.size() - n : 0);
  return utf16ToUtf8(u);
}

}  // namespace

// The field order must match readHeaderBlock exactly. Settings are always written after the mark,
// so each header written here carries a settings string.
void writeHeaderBlock(ByteSink& out, const HeaderBlock& h) {
  FilerWriter w(out);
  w.writeRawByte(h.Typ);
  w.writeInteger(h.Anz);
  w.writeInteger(h.PARmin);
  w.writeInteger(h.PARmax);
  w.writeString(h.Date);
  w.writeString(h.Time);
  w.writeString(h.Comment + kSettingsMark);
  w.writeString(h.Settings);
  w.writeInteger(h.log_tau);
  w.writeRawByte(h.t_Faktor);
}

HeaderBlock readHeaderBlock(ByteSource& in) {
  FilerReader r(in);
  HeaderBlock h;
  h.Typ = r.readRawByte();
  h.Anz = r.readInteger();
  h.PARmin = r.readInteger();
  h.PARmax = r.readInteger();
  h.Date = r.readString();
  h.Time = r.readString();
  h.Comment = r.readString();
  // Without the mark there is no settings string in the stream, and Settings stays empty.
  if (h.Comment.find(kSettingsMark) != std::string::npos) {
    h.Comment = dropLastUnits(h.Comment, 4);
    h.Settings = r.readString();
  }
  h.log_tau = r.readInteger();
  h.t_Faktor = r.readRawByte();
  return h;
}

// The fixed order Fo, Fm, IR, red is the order readHeaderFrames fills its four frames in.
void writeHeaderFrames(ByteSink& out, const std::array<const uint16_t*, 4>& frames) {
  for (const uint16_t* f : frames) writeFrameBlock16(out, f);
}

void readHeaderFrames(ByteSource& in, const std::array<uint16_t*, 4>& frames, bool frames16) {
  for (uint16_t* f : frames) readFrameBlock(in, f, frames16);
}

void writeRecordBlock(ByteSink& out, const RecordBlock& r, const uint16_t* F, const uint16_t* Fm) {
  FilerWriter w(out);
  w.writeString(r.Date);
  w.writeString(r.Time);
  w.writeInteger(r.No);
  w.writeInteger(r.PAR);
  // All 101 corrections are written, -1 included for AOI indices without one.
  for (const double c : r.FmStr_corr) w.writeFloat(c);
  writeFrameBlock16(out, F);
  writeFrameBlock16(out, Fm);
}

RecordBlock readRecordBlock(ByteSource& in, uint16_t* F, uint16_t* Fm, bool oldLayout, bool frames16) {
  FilerReader r(in);
  RecordBlock b;
  b.Date = r.readString();
  b.Time = r.readString();
  b.No = r.readInteger();
  b.PAR = r.readInteger();
  // The oldest layout carries 16 × 4 values instead of the 101 corrections, so FmStr_corr keeps
  // the -1 fill from the constructor.
  if (oldLayout) {
    for (auto& aoi : b.oldValues)
      for (double& v : aoi) v = r.readFloat();
    frames16 = false;  // the oldest layout always has 8-bit frames
  } else {
    for (double& c : b.FmStr_corr) c = r.readFloat();
  }
  // The frames are read F first, then Fm, as writeRecordBlock writes them.
  for (uint16_t* f : {F, Fm}) readFrameBlock(in, f, frames16);
  return b;
}

void writeEntryName(ByteSink& out, const std::string& name) { FilerWriter(out).writeString(name); }

std::string readEntryName(ByteSource& in) { return FilerReader(in).readString(); }

// Unlike readMarkerBlock, this writes its own entry name, because the reader consumes that name
// with readEntryName before it dispatches.
void writeMarkerEntry(ByteSink& out, double position, const std::string& text) {
  FilerWriter w(out);
  w.writeString(kMarkerEntry);
  w.writeFloat(position);
  w.writeString(text);
}

MarkerBlock readMarkerBlock(ByteSource& in) {
  FilerReader r(in);
  MarkerBlock m;
  m.Position = r.readFloat();
  m.Text = r.readString();
  return m;
}

// The class name is written here too; readAoiBlock starts after it.
void writeAoiEntry(ByteSink& out, const std::string& className, const std::vector<AoiPoint>& points) {
  FilerWriter w(out);
  w.writeString(className);
  w.writeInteger(static_cast<int32_t>(points.size()));
  for (const AoiPoint& p : points) {
    w.writeInteger(p.x);
    w.writeInteger(p.y);
  }
}

std::vector<AoiPoint> readAoiBlock(ByteSource& in) {
  FilerReader r(in);
  // The position is taken before the count, so an error points at the count itself.
  const uint64_t at = in.position();
  const int32_t n = r.readInteger();
  // The count is checked before the vector is sized, so a damaged count cannot ask for a huge
  // allocation.
  if (n < 0 || n > kMaxAoiPoints)
    throw EReadError("AOI with " + std::to_string(n) + " points (at most 100)", at);
  std::vector<AoiPoint> points(static_cast<size_t>(n));
  for (AoiPoint& p : points) {
    for (int32_t* c : {&p.x, &p.y}) {
      // Each coordinate's own position is kept, so a bad x and a bad y report different places.
      const uint64_t cAt = in.position();
      *c = r.readInteger();
      if (*c < -kMaxAoiCoordinate || *c > kMaxAoiCoordinate)
        throw EReadError("AOI point coordinate " + std::to_string(*c), cAt);
    }
  }
  return points;
}

bool isAoiClassName(const std::string& name) {
  return std::any_of(std::begin(kAoiClassNames), std::end(kAoiClassNames),
                     [&](const char* c) { return name == c; });
}

std::vector<uint8_t> readSeriesBlock(ByteSource& in, bool shortForm) {
  const uint64_t at = in.position();
  std::vector<uint8_t> block(shortForm ? kOldRingBlockSize : kRingBlockSize);
  // The whole block is read before any check, so a rejected block has still been consumed from the
  // stream.
  in.readExact(block.data(), block.size(), "a series block");
  // The stored series record without ring mode: at most 8,000 samples.
  int32_t lastIndex;
  // memcpy reads the four bytes in host byte order without needing alignment inside the byte
  // vector.
  std::memcpy(&lastIndex, block.data() + kSeriesLastIndexOffset, 4);
  if (lastIndex < 0 || lastIndex > RingMess::kSlots)
    throw EReadError("Series with last index " + std::to_string(lastIndex), at + kSeriesLastIndexOffset);
  return block;
}

}  // namespace zovo
