// PLY point clouds: binary little-endian files with float x, y, z and uchar
// red, green, blue vertices, read and rewritten in place with every other
// byte kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veravo {

struct PlyVertex {
  float x = 0, y = 0, z = 0;
  uint8_t red = 0, green = 0, blue = 0;
};

/// Where the vertex records sit and how each one is laid out, as its header says.
struct PlyLayout {
  size_t headerBytes = 0;   // up to and including the line feed of "end_header"
  size_t vertexCount = 0;
  size_t recordSize = 15;
  // Byte offsets of x, y, z, red, green, blue inside a record.
  std::array<size_t, 6> offsets{0, 4, 8, 12, 13, 14};
};

/// A loaded cloud: the file's bytes, its header lines (without line feeds),
/// the layout and the decoded vertices. Writing puts the vertices' colours
/// back into the bytes; nothing else changes.
struct PlyCloud {
  std::vector<std::string> headerLines;
  std::vector<uint8_t> bytes;
  PlyLayout layout;
  std::vector<PlyVertex> vertices;
};

/// Parses the file bytes (logging each refusal). Answers 0; 249 for anything
/// that is not a binary little-endian PLY whose first element is "vertex" with
/// exactly the properties x, y, z (float) and red, green, blue (uchar); 255
/// (a failed read) when the data are shorter than the vertex count needs.
uint8_t plyGetData(std::vector<uint8_t> bytes, PlyCloud& cloud);

/// Reads folder + name. Answers 0; 1 cannot be opened; 249 not accepted; 255 read failure.
uint8_t plyLoad(const std::string& folder, const std::string& name, PlyCloud& cloud);

/// Rewrites folder + name with the cloud's colours, through a temporary file
/// in the same folder and a rename, so a failure keeps the original. Answers
/// 0, or 1 when the file cannot be written.
uint8_t plyWrite(const std::string& folder, const std::string& name, PlyCloud& cloud);

}  // namespace veravo
