// Reading one theme pack: a zip archive whose directory lists its files.
// Pack files come from anywhere, so every size is checked before bytes are
// held in memory, and an entry whose headers disagree with its data is
// never handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tarnwick {

// The most that is taken into memory from one pack entry.
inline constexpr size_t kMaxThemeCfgBytes = 1 << 20;  // "theme.cfg"
inline constexpr size_t kMaxPictureBytes = 4 << 20;   // one PNG file

class ThemePack {
 public:
  // Reads the directory of the zip at path. False when the file is
  // missing, empty, not a regular file or no zip archive.
  bool Open(const std::string& path);
  bool IsOpen() const { return open_; }

  // Every regular entry with an uncompressed size above 0, by name, with
  // that size as the directory gives it. A name that occurs twice keeps
  // its first entry.
  const std::map<std::string, uint64_t>& Entries() const { return entries_; }

  // The bytes of an entry of Entries(), whole. Empty when the entry is
  // missing, its size is above maxBytes, its data is damaged (bad CRC,
  // truncated, encrypted) or its data is not as long as its size says.
  std::optional<std::string> Extract(const std::string& name, size_t maxBytes) const;

  // The first maxBytes bytes of an entry (fewer when it is shorter), as
  // far as they can be read; empty when the entry is missing.
  std::string ExtractStart(const std::string& name, size_t maxBytes) const;

  // Extract() for every name of names in one pass over the archive; take
  // is called once per entry that could be read, in archive order.
  void ExtractEach(const std::set<std::string>& names, size_t maxBytes,
                   const std::function<void(const std::string& name, const std::string& bytes)>& take) const;

 private:
  std::string path_;
  bool open_ = false;
  std::map<std::string, uint64_t> entries_;
};

}  // namespace tarnwick
