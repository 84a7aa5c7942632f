/*
 * Parses INI text into named groups of key/value pairs kept in file order, and builds CR LF text
 * with a byte-order mark for saving. Load reads a regular file up to kMaxBytes and hands the bytes
 * to Parse; FindGroup and Value then search the groups in order, without regard to case, and
 * return the first match.
 */
#include "config/ini.h"

#include <unistd.h>

#include <cstdio>

#include "core/text.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlankOrTab(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

std::optional<IniFile> IniFile::Load(const std::string& path) {
  // Only a regular file is read, and opening a FIFO never waits; a larger
  // file is read to its first kMaxBytes.
  std::string bytes;
  const int64_t got = ReadRegularFile(path, kMaxBytes, FileCut::ReadTheStart, [&](size_t size) {
    bytes.resize(size);
    return reinterpret_cast<uint8_t*>(bytes.data());
  });
  if (got < 0) return std::nullopt;
  // The callback sized the buffer beforehand; it is cut down to the got bytes actually read.
  bytes.resize(static_cast<size_t>(got));
  return Parse(bytes);
}

IniFile IniFile::Parse(std::string_view bytes) {
  std::string text;
  if (bytes.substr(0, kBom.size()) == kBom)
    text.assign(bytes.substr(kBom.size()));
  else
    text = Latin1ToUtf8(bytes);

  IniFile ini;
  Group* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // Past the last line, which has no newline, pos goes beyond the text's size and ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && IsBlankOrTab(line[i])) ++i;
    line.remove_prefix(i);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without "]" takes the rest of the line as its name: "[Input" gives group "Input".
      const std::string_view name =
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      // A repeated group name adds a second group, which FindGroup never returns because the first
      // one always matches.
      ini.groups_.push_back(Group{TrimBlanksTabs(name), {}});
      current = &ini.groups_.back();
      continue;
    }
    const size_t eq = line.find('=');
    // Key lines that come before the first group header are dropped.
    if (eq == std::string_view::npos || current == nullptr) continue;
    std::string key = TrimBlanksTabs(line.substr(0, eq));
    if (key.empty()) continue;
    current->entries.emplace_back(std::move(key), TrimBlanksTabs(line.substr(eq + 1)));
  }
  return ini;
}

const IniFile::Group* IniFile::FindGroup(std::string_view name) const {
  for (const Group& g : groups_)
    if (EqualNoCase(g.name, name)) return &g;
  return nullptr;
}

std::optional<std::string> IniFile::Value(std::string_view group, std::string_view key) const {
  const Group* g = FindGroup(group);
  if (g == nullptr) return std::nullopt;
  for (const auto& [k, v] : g->entries)
    if (EqualNoCase(k, key)) return v;
  return std::nullopt;
}

// The byte-order mark stands on a line of its own, so Parse reads the written text back as UTF-8.
IniWriter::IniWriter() {
  text_.assign(kBom);
  text_ += "\r\n";
}

void IniWriter::BeginGroup(std::string_view name) {
  text_ += '[';
  text_ += name;
  text_ += "]\r\n";
}

void IniWriter::Put(std::string_view key, std::string_view value) {
  text_ += key;
  text_ += " = ";
  text_ += value;
  text_ += "\r\n";
}

void IniWriter::EndGroup() { text_ += "; \r\n"; }

}  // namespace tarnwick
