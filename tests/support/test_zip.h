// Zip archives for the theme pack tests, written with libarchive, and the
// header fields a damaged pack would carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ZipEntry {
  std::string name;
  std::string bytes;
};

// A zip holding the entries in order, deflated or stored.
std::string ZipBytes(const std::vector<ZipEntry>& entries, bool deflate = true);
// Writes ZipBytes to path; returns path.
std::string WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool deflate = true);

// Overwrites the uncompressed size that the central directory (and, when
// alsoLocal, the local header) gives the entry of that name. False when
// the entry is not found.
bool PatchUncompressedSize(std::string& zip, const std::string& name, uint32_t size, bool alsoLocal = true);

}  // namespace tarnwick::test
