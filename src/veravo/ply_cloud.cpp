// PLY point clouds.
#include "ply_cloud.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "file_replacement.h"
#include "log.h"
#include "status.h"

namespace veravo {

// Positions are copied byte for byte into native floats, so the build is refused on any host whose
// byte order differs from the file's.
static_assert(std::endian::native == std::endian::little,
              "vertex positions are read as native little-endian floats");

namespace {

// The index into this table is the property number used for types, order and layout offsets: 0 to
// 2 are the position axes, 3 to 5 the colour channels.
constexpr std::string_view kNames[6] = {"x", "y", "z", "red", "green", "blue"};

// Splits only on spaces and tabs, and runs of them give no empty words; any other byte, a carriage
// return included, stays inside a word, e.g. "property\tfloat  x" gives "property", "float", "x".
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The whole text must be digits: "12a", "-1", an empty text or a value past size_t all give
// nullopt, because from_chars reports an error or stops early.
std::optional<size_t> parseCount(std::string_view text) {
  size_t n = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

int propertyIndex(std::string_view name) {
  for (int k = 0; k < 6; ++k)
    if (kNames[k] == name) return k;
  return -1;
}

uint8_t refuse(std::string_view why) {
  log(why);
  return kPlyNotAccepted;
}

}  // namespace

// The bytes are taken by value and moved into the cloud only on success; every refusal returns
// before the cloud is touched.
uint8_t plyGetData(std::vector<uint8_t> bytes, PlyCloud& cloud) {
  log("(ply_get_data) called");
  const size_t size = bytes.size();
  std::vector<std::string> lines;
  std::array<std::string, 6> types;  // a missing property counts as an empty type
  std::vector<int> order;            // properties of the vertex element in header order
  bool sawElement = false, inVertex = false, headerDone = false;
  size_t vertexCount = 0, headerBytes = 0, lineStart = 0;

  for (size_t pos = 0; pos < size && !headerDone; ++pos) {
    if (bytes[pos] != '\n') continue;
    // A line is examined only once the byte after its line feed has been read.
    if (pos + 1 >= size) break;
    // The stored line excludes its line feed, so a carriage return before it stays and "ply\r"
    // fails the exact comparisons below.
    lines.emplace_back(reinterpret_cast<const char*>(bytes.data()) + lineStart, pos - lineStart);
    lineStart = pos + 1;
    const std::string& line = lines.back();
    // The first line is judged together with the second, once both are stored.
    if (lines.size() == 1) continue;
    if (lines.size() == 2) {
      if (lines[0] != "ply" || lines[1] != "format binary_little_endian 1.0")
        return refuse("Error! Expected 'ply' file with 'format binary_little_endian 1.0'.");
      continue;
    }
    if (line == "end_header") {
      headerDone = true;
      headerBytes = pos + 1;
      break;
    }
    const auto w = words(line);
    if (w.empty()) continue;
    if (w[0] == "element") {
      // Only the first element's line is checked and parsed; properties after any later element
      // are skipped because inVertex is cleared.
      if (sawElement) {
        inVertex = false;  // later elements are kept as they stand
        continue;
      }
      sawElement = true;
      if (w.size() != 3) return refuse("Error! Expected 'element <name> <count>', got '" + line + "'.");
      if (w[1] == "vertex") {
        const auto n = parseCount(w[2]);
        if (!n) return refuse("Error! Vertex count is not an unsigned number: '" + line + "'.");
        vertexCount = *n;
        log("Found ", vertexCount, " vertices.");
        inVertex = true;
      }
    } else if (w[0] == "property" && inVertex) {
      if (w.size() < 3) return refuse("Error! Incomplete property line: '" + line + "'.");
      // List properties, or lines with extra words, get k = -1 and are refused.
      const int k = w.size() == 3 && w[1] != "list" ? propertyIndex(w[2]) : -1;
      // Any other vertex property would shift the record layout: refuse the file.
      if (k < 0)
        return refuse("ply file format: vertex property '" + line + "' not supported!");
      if (!types[k].empty())
        return refuse("ply file format: vertex property '" + std::string(kNames[k]) +
                      "' given twice. datatype not supported!");
      types[k] = std::string(w[1]);
      order.push_back(k);
    }
  }
  if (!headerDone) return refuse("Error! Reached end of file before header could be read.");

  // A missing property keeps an empty type, so absent colours pass this equality test and fail the
  // "uchar" test next; colours are judged before positions.
  if (types[3] != types[4] || types[3] != types[5])
    return refuse(
        "ply file format: datatype of color must be equal for all three channels. datatype not "
        "supported!");
  if (types[3] != "uchar")
    return refuse("ply file format: datatype of color must be uchar. datatype not supported!");
  if (types[0] != types[1] || types[0] != types[2])
    return refuse(
        "ply file format: datatype of vertex position must be equal in all three axis. datatype "
        "not supported!");
  if (types[0] != "float")
    return refuse("ply file format: datatype of vertex position must be float. datatype not supported!");

  // Offsets follow header order: red, green, blue, x, y, z give red 0, green 1, blue 2, x 3, y 7,
  // z 11.
  PlyLayout layout;
  layout.headerBytes = headerBytes;
  layout.vertexCount = vertexCount;
  size_t offset = 0;
  for (int k : order) {
    layout.offsets[k] = offset;
    offset += k < 3 ? 4 : 1;
  }
  layout.recordSize = offset;  // 15: the six properties, each once
  // The count comes from the file: check it against the bytes before sizing
  // anything. Vertex data that end early are a failed read of the stream.
  if (vertexCount > (size - headerBytes) / layout.recordSize) {
    log("STL exception! fstream failure");
    return kReadFailed;
  }

  log("Reading binary data (vertexbuffer)");
  std::vector<PlyVertex> vertices(vertexCount);
  const uint8_t* base = bytes.data() + headerBytes;
  const auto& o = layout.offsets;
  for (size_t i = 0; i < vertexCount; ++i, base += layout.recordSize) {
    PlyVertex& v = vertices[i];
    std::memcpy(&v.x, base + o[0], 4);
    std::memcpy(&v.y, base + o[1], 4);
    std::memcpy(&v.z, base + o[2], 4);
    v.red = base[o[3]];
    v.green = base[o[4]];
    v.blue = base[o[5]];
  }
  cloud.headerLines = std::move(lines);
  cloud.bytes = std::move(bytes);
  cloud.layout = layout;
  cloud.vertices = std::move(vertices);
  return kOk;
}

// The path is plain concatenation, so folder must end with its own separator; opening at the end
// lets tellg give the file size.
uint8_t plyLoad(const std::string& folder, const std::string& name, PlyCloud& cloud) {
  log("(ply_load) called");
  log("opening file '", name, "'");
  const std::string path = folder + name;
  std::vector<uint8_t> bytes;
  try {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
      log("Error loading file: ", path);
      return kCannotOpen;
    }
    // Exceptions are switched on only after the open check, so a missing file answers kCannotOpen
    // while a failing tell, seek or read answers kReadFailed.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    const auto size = static_cast<size_t>(file.tellg());
    log("filesize: ", size);
    log("Reading data from file.");
    bytes.resize(size);
    file.seekg(0);
    if (size > 0) file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  } catch (const std::ios_base::failure&) {
    log("STL exception! fstream failure");
    return kReadFailed;
  }
  // A read failure has already logged its own message, so only a refusal adds one here.
  if (const uint8_t s = plyGetData(std::move(bytes), cloud); s != kOk) {
    if (s == kPlyNotAccepted) log("Error! Unable to acquire ply data.");
    return s;
  }
  log("File handle closed.");
  return kOk;
}

// Changes the cloud's own bytes: only the colour bytes at the layout offsets are overwritten, so
// edits to positions or header lines are not saved, and the vertices must match the layout that
// plyGetData set.
uint8_t plyWrite(const std::string& folder, const std::string& name, PlyCloud& cloud) {
  log("(ply_write) called");
  log("opening file '", name, "'");
  const std::string path = folder + name;
  // Through a temporary file beside it: a failure keeps the original.
  FileReplacement out(path);
  if (!out.ok()) {
    log("Error loading file: ", path);
    return kCannotOpen;
  }

  log("Writing data to file.");
  const PlyLayout& l = cloud.layout;
  uint8_t* base = cloud.bytes.data() + l.headerBytes;
  for (const PlyVertex& v : cloud.vertices) {
    base[l.offsets[3]] = v.red;
    base[l.offsets[4]] = v.green;
    base[l.offsets[5]] = v.blue;
    base += l.recordSize;
  }
  // The replacement is committed only after a complete write; either failure answers kCannotOpen.
  if (!out.write(cloud.bytes.data(), cloud.bytes.size()) || !out.commit()) {
    log("Error writing file: ", path);
    return kCannotOpen;
  }
  log("File handle closed.");
  return kOk;
}

}  // namespace veravo
