// The help base.
#include "widgets/help_base.h"

#include "platform/atomic_file.h"

namespace zovo {

namespace {

// Keeps help records in memory between open and close and stores them in a length-prefixed text
// format. serialize writes the signature line and then the O, T and H fields of each record. parse
// checks the signature and reads the fields back in that order with getField, enforcing per-field
// and record-count limits. On any mismatch it throws EHelpBaseError naming a byte offset. open
// loads a file into records_ and close writes them back atomically, while locate, showFor and
// allText work only on the in-memory list.
constexpr const char* kSignature = "ZovozaradHelp 1\n";

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

void putField(std::string& out, char letter, const std::string& value) {
  out += letter;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

[[noreturn]] void damaged(size_t pos, const std::string& what) {
  throw EHelpBaseError("Help file damaged at byte " + std::to_string(pos) + ": " + what);
}

// Reads "<letter> <len>\n<bytes>\n" at pos and moves pos past it. At most eight digits are read,
// so a ninth digit fails the newline check. Example: at "T 3\nabc\n" it returns "abc" and advances
// pos by 8.
std::string getField(const std::string& in, size_t& pos, char letter, size_t maxBytes) {
  if (pos + 2 > in.size() || in[pos] != letter || in[pos + 1] != ' ') damaged(pos, std::string("field ") + letter);
  size_t p = pos + 2;
  size_t len = 0;
  size_t digits = 0;
  while (p < in.size() && in[p] >= '0' && in[p] <= '9' && digits < 8) len = len * 10 + size_t(in[p++] - '0'), ++digits;
  if (digits == 0 || p >= in.size() || in[p] != '\n') damaged(p, "length");
  if (len > maxBytes) damaged(pos, "field too long");
  ++p;
  // The check is written as a subtraction so it cannot wrap. It needs len bytes plus the closing
  // newline to remain.
  if (in.size() - p < len + 1 || in[p + len] != '\n') damaged(p, "field end");
  std::string value = in.substr(p, len);
  pos = p + len + 1;
  return value;
}

}  // namespace

std::string HelpBase::serialize(const std::vector<HelpRecord>& records) {
  std::string out = kSignature;
  for (const HelpRecord& r : records) {
    putField(out, 'O', r.ObjectName);
    putField(out, 'T', r.Hint);
    putField(out, 'H', r.Help);
  }
  return out;
}

std::vector<HelpRecord> HelpBase::parse(const std::string& bytes) {
  const std::string sig = kSignature;
  if (bytes.compare(0, sig.size(), sig) != 0) damaged(0, "not a help file");
  std::vector<HelpRecord> records;
  size_t pos = sig.size();
  // Nothing after the signature gives an empty list. A record cut short makes getField throw, so
  // no partial list is ever returned.
  while (pos < bytes.size()) {
    if (records.size() >= kMaxRecords) damaged(pos, "too many records");
    HelpRecord r;
    r.ObjectName = getField(bytes, pos, 'O', kNameLength);
    r.Hint = getField(bytes, pos, 'T', kNameLength);
    r.Help = getField(bytes, pos, 'H', kMaxFieldBytes);
    records.push_back(std::move(r));
  }
  return records;
}

void HelpBase::open(const std::filesystem::path& file) {
  // Closing and clearing first means a throw from reading or parsing leaves the base closed and
  // empty, although file_ already holds the new path.
  open_ = false;
  records_.clear();
  file_ = file;
  std::string bytes;
  if (std::filesystem::exists(file)) {
    if (!readWholeFile(file, bytes)) throw EHelpBaseError("Help file cannot be read: " + file.string());
    records_ = parse(bytes);
  }
  open_ = true;
}

void HelpBase::close() {
  if (!open_) return;
  writeFileAtomic(file_, serialize(records_));
  open_ = false;
}

std::optional<size_t> HelpBase::locate(const std::string& objectName) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].ObjectName == objectName) return i;
  return std::nullopt;
}

size_t HelpBase::showFor(const std::string& objectName, const std::string& hintText) {
  // The lookup uses the cut name, so two names that share their first 100 bytes land on the same
  // record.
  const std::string name = cut(objectName, kNameLength);
  if (auto i = locate(name)) {
    records_[*i].Hint = cut(hintText, kNameLength);
    return *i;
  }
  records_.push_back({name, cut(hintText, kNameLength), {}});
  return records_.size() - 1;
}

std::vector<std::string> HelpBase::allText() const {
  std::vector<std::string> lines;
  for (const HelpRecord& r : records_) {
    lines.push_back(r.Hint);
    lines.push_back("-------------------");
    size_t start = 0;
    // Splits Help at each "\n". A trailing newline adds no empty line, and an empty Help adds none
    // at all. Example: "a\nb\n" gives the lines "a" and "b".
    while (start <= r.Help.size()) {
      const size_t end = r.Help.find('\n', start);
      if (end == std::string::npos) {
        if (start < r.Help.size()) lines.push_back(r.Help.substr(start));
        break;
      }
      lines.push_back(r.Help.substr(start, end - start));
      start = end + 1;
    }
    lines.emplace_back();
  }
  return lines;
}

void HelpBase::exportLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  std::error_code ec;
  // A failure to create the Export folder is ignored here, so any resulting error surfaces from
  // the write.
  std::filesystem::create_directories(file.parent_path(), ec);
  writeFileAtomic(file, out);
}

}  // namespace zovo
