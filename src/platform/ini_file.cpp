// INI files with Windows profile semantics.
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/text_format.h"

#include <algorithm>
#include <limits>
#include <string>

namespace zovo {

namespace {
// Removes one pair of enclosing double quotes only; a lone '"' is kept as is, and '""' becomes
// empty.
std::string_view stripQuotes(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}
}  // namespace

IniFile::IniFile(std::filesystem::path path, bool autoSave) : path_(std::move(path)), autoSave_(autoSave) {
  reload();
}

// reload calls setText only when readWholeFile succeeds, so the clearing below keeps a failed read
// from leaving the old contents in place.
void IniFile::reload() {
  std::string bytes;
  preamble_.clear();
  sections_.clear();
  if (readWholeFile(path_, bytes)) setText(bytes);
}

void IniFile::setText(std::string_view bytes) {
  preamble_.clear();
  sections_.clear();
  std::string text;
  // A UTF-8 byte-order mark is dropped and the rest taken as UTF-8; otherwise valid UTF-8 (plain
  // ASCII included) is kept as is, and anything else is converted from Windows-1252.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    text = std::string(bytes.substr(3));
  else if (isValidUtf8(bytes))
    text = std::string(bytes);
  else
    text = cp1252ToUtf8(bytes);

  size_t pos = 0;
  // The '<=' lets a last line without a newline be parsed: in "a=1\nb=2" the second pass takes
  // "b=2" with end set to size. For "a=1\n" the second pass sees an empty last piece and breaks,
  // so a final newline adds no blank line.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + pos, end - pos);
    // A CR is removed so that CR LF and LF files parse alike; text() always writes CR LF back.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const bool last = end >= text.size();
    pos = end + 1;
    if (last && raw.empty()) break;

    const std::string_view t = trimBlanks(raw);
    // A header is any trimmed line opening with '['. Text after ']' is dropped, and without ']'
    // the name runs to the line end: "[ Main ] x" gives "Main". Header lines are not kept raw, so
    // text() rewrites them as "[name]".
    if (!t.empty() && t.front() == '[') {
      const size_t close = t.find(']');
      std::string name(trimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      sections_.push_back(Section{std::move(name), {}});
      continue;
    }
    // Lines before the first header go to the preamble verbatim and are never read as keys.
    if (sections_.empty()) {
      preamble_.emplace_back(raw);
      continue;
    }
    const size_t eq = raw.find('=');
    // Blank lines, ';' comments and lines without '=' keep an empty key and their whole raw text,
    // so text() writes them back unchanged.
    if (t.empty() || t.front() == ';' || eq == std::string_view::npos) {
      sections_.back().lines.push_back(Line{{}, {}, std::string(raw)});
    } else {
      // The key is trimmed for lookups, while keyRaw keeps the spacing before '=' so that "  Name
      // = x" is saved as it was. The value is everything after the first '=', untrimmed; readers
      // trim it.
      std::string key(trimBlanks(raw.substr(0, eq)));
      if (key.empty())
        sections_.back().lines.push_back(Line{{}, {}, std::string(raw)});
      else
        sections_.back().lines.push_back(
            Line{std::move(key), std::string(raw.substr(0, eq)), std::string(raw.substr(eq + 1))});
    }
  }
}

std::string IniFile::text() const {
  std::string out;
  for (const auto& l : preamble_) out += l + "\r\n";
  for (const auto& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& l : s.lines) {
      // keyRaw is empty only for keys added by writeString, which are written as given.
      if (l.key.empty())
        out += l.value;
      else
        out += (l.keyRaw.empty() ? l.key : l.keyRaw) + "=" + l.value;
      out += "\r\n";
    }
  }
  return out;
}

// Case-insensitive linear search for the first match. Duplicate section names from a file are
// kept, but readers and writers reach only the first of them.
const IniFile::Section* IniFile::findSection(std::string_view name) const {
  for (const auto& s : sections_)
    if (equalsIgnoreCase(s.name, name)) return &s;
  return nullptr;
}

// The const_cast is sound because this overload runs only on a non-const object.
IniFile::Section* IniFile::findSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

// Within the first matching section the first matching key wins; later duplicates are not seen by
// readers.
const IniFile::Line* IniFile::findLine(std::string_view section, std::string_view key) const {
  const Section* s = findSection(section);
  if (!s) return nullptr;
  for (const auto& l : s->lines)
    if (!l.key.empty() && equalsIgnoreCase(l.key, key)) return &l;
  return nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  const Line* l = findLine(section, key);
  if (!l) return std::string(def);
  // Blanks are trimmed before quotes are stripped, so ' "a b" ' gives 'a b'.
  return std::string(stripQuotes(trimBlanks(l->value)));
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key, int32_t def) const {
  const Line* l = findLine(section, key);
  if (!l) return def;
  auto v = parseInteger(stripQuotes(trimBlanks(l->value)));
  // A number outside 32 bits gives def instead of a wrapped value: "3000000000" yields def.
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return def;
  return static_cast<int32_t>(*v);
}

int32_t IniFile::readProfileInt(std::string_view section, std::string_view key, int32_t def) const {
  const Line* l = findLine(section, key);
  if (!l) return def;
  std::string_view v = stripQuotes(trimBlanks(l->value));
  bool neg = false;
  if (!v.empty() && v.front() == '-') {
    neg = true;
    v.remove_prefix(1);
  }
  // Only one leading '-' counts, and digits stop at the first non-digit: "-1" gives r=1, -1 wraps
  // to 4294967295 and reads as -1; "abc" gives 0.
  int64_t r = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    r = r * 10 + (c - '0');
    // Stopping once r passes the unsigned 32-bit maximum keeps r*10 within int64 on long digit
    // runs; "4294967296" ends as 4294967296, whose low 32 bits give 0.
    if (r > std::numeric_limits<uint32_t>::max()) break;
  }
  // The profile function answers an unsigned 32-bit value; it reaches us wrapped.
  return static_cast<int32_t>(static_cast<uint32_t>(neg ? -r : r));
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  // Any non-zero integer is true, but a non-number such as "yes" fails readInteger and gives def.
  return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
  const Line* l = findLine(section, key);
  if (!l) return def;
  auto v = parseReal(stripQuotes(trimBlanks(l->value)));
  return v ? *v : def;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = findSection(section);
  if (!s) {
    // A missing section is added at the end under the name as given; s is taken from back()
    // because push_back may move the vector's elements.
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  // Only the value of an existing key is replaced; its position and keyRaw stay, so the line keeps
  // its original spacing before '='.
  for (auto& l : s->lines) {
    if (!l.key.empty() && equalsIgnoreCase(l.key, key)) {
      l.value = std::string(value);
      // With auto-save on, changed() saves at once, so every write may throw EIniFileException.
      changed();
      return;
    }
  }
  // A new key goes after the section's last non-blank line.
  auto it = s->lines.end();
  while (it != s->lines.begin() && (it - 1)->key.empty() && trimBlanks((it - 1)->value).empty()) --it;
  // The walk stops at a comment or key line. For [a=1, "", ""] the key goes in at index 1, so the
  // blank lines stay before the next header.
  s->lines.insert(it, Line{std::string(key), {}, std::string(value)});
  changed();
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
  writeString(section, key, formatReal(value));
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
  return findLine(section, key) != nullptr;
}

std::vector<std::string> IniFile::readSections() const {
  std::vector<std::string> r;
  for (const auto& s : sections_) r.push_back(s.name);
  return r;
}

// Keys come back trimmed and in the file's case, not as keyRaw; each duplicate appears once per
// line.
std::vector<std::string> IniFile::readSection(std::string_view section) const {
  std::vector<std::string> r;
  if (const Section* s = findSection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) r.push_back(l.key);
  return r;
}

std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> r;
  if (const Section* s = findSection(section))
    for (const auto& l : s->lines)
      if (!l.key.empty()) r.emplace_back(l.key, std::string(stripQuotes(trimBlanks(l.value))));
  return r;
}

// Unlike findSection, every section that matches is erased. The file is saved only when one was
// removed.
void IniFile::eraseSection(std::string_view section) {
  bool any = false;
  for (auto it = sections_.begin(); it != sections_.end();) {
    if (equalsIgnoreCase(it->name, section)) {
      it = sections_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) changed();
}

// Only the first matching key of the first matching section is removed.
void IniFile::deleteKey(std::string_view section, std::string_view key) {
  Section* s = findSection(section);
  if (!s) return;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (!it->key.empty() && equalsIgnoreCase(it->key, key)) {
      s->lines.erase(it);
      changed();
      return;
    }
  }
}

// With auto-save off nothing is written until updateFile is called.
void IniFile::changed() {
  if (autoSave_) updateFile();
}

void IniFile::updateFile() {
  const std::string utf8 = text();
  std::string bytes = utf8ToCp1252(utf8);
  // Windows-1252 bytes that also form valid UTF-8 with a byte above 127
  // would be read back as UTF-8 ("Ã¤" as "ä"): such a text is written as
  // UTF-8 with its byte-order mark, like one that Windows-1252 cannot hold.
  const bool readsAsUtf8 =
      isValidUtf8(bytes) && std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  // Windows-1252 is kept only when converting it back gives the same UTF-8. A character it cannot
  // hold makes the round trip differ, and the text is then saved as UTF-8 with a byte-order mark,
  // which setText reads back unchanged.
  if (readsAsUtf8 || cp1252ToUtf8(bytes) != utf8) bytes = "\xEF\xBB\xBF" + utf8;
  try {
    writeFileAtomic(path_, bytes);
  } catch (const EFileWriteError& e) {
    // The system's reason ends the write error's text.
    const std::string what = e.what();
    // Taking the last ": " keeps only the final segment with its separator, giving "Unable to
    // write to <path>: <reason>"; without one the message ends at the path.
    const size_t reason = what.rfind(": ");
    throw EIniFileException("Unable to write to " + path_.string() +
                            (reason == std::string::npos ? std::string() : what.substr(reason)));
  }
}

}  // namespace zovo
