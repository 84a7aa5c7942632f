/*
 * Builds zip archives in memory with libarchive, and afterward rewrites the uncompressed-size
 * field of named entries, so a pack's headers can disagree with its contents.
 * PatchUncompressedSize passes each header kind's offsets to PatchHeaders, which reads and writes
 * little-endian fields.
 */
#include "support/test_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include "support/test_support.h"

namespace tarnwick::test {
namespace {

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t Get16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Sets the 32-bit field at fieldOffset of every header with that signature
// whose name (at nameOffset, its length at lengthOffset) is name.
bool PatchHeaders(std::string& zip, const std::string& signature, size_t lengthOffset, size_t nameOffset,
                  size_t fieldOffset, const std::string& name, uint32_t value) {
  bool found = false;
  // Signature bytes can also occur inside entry data, so a match counts only when the stored name
  // equals name; every matching header is patched.
  for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
    if (at + nameOffset > zip.size()) break;
    const size_t length = Get16(zip, at + lengthOffset);
    if (zip.compare(at + nameOffset, length, name) != 0 || length != name.size()) continue;
    Put32(zip, at + fieldOffset, value);
    found = true;
  }
  return found;
}

}  // namespace

std::string ZipBytes(const std::vector<ZipEntry>& entries, bool deflate) {
  size_t capacity = 4096;
  // archive_write_open_memory writes into a fixed buffer, so room is estimated first: the data,
  // the name twice (local and central headers) and 256 bytes per entry.
  for (const ZipEntry& e : entries) capacity += e.bytes.size() + e.name.size() * 2 + 256;
  std::string out(capacity, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (deflate)
    archive_write_zip_set_compression_deflate(a);
  else
    archive_write_zip_set_compression_store(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const ZipEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    const bool folder = !e.name.empty() && e.name.back() == '/';
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
    archive_write_header(a, entry);
    if (!e.bytes.empty()) archive_write_data(a, e.bytes.data(), e.bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  // used holds the bytes actually written, which drops the unused zero padding.
  out.resize(used);
  return out;
}

std::string WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool deflate) {
  WriteFile(path, ZipBytes(entries, deflate));
  return path;
}

bool PatchUncompressedSize(std::string& zip, const std::string& name, uint32_t size, bool alsoLocal) {
  // Zip layout: the central header keeps the name length at 28, the name at 46 and the size at 24;
  // the local header keeps them at 26, 30 and 22.
  const bool central = PatchHeaders(zip, "PK\x01\x02", 28, 46, 24, name, size);
  if (alsoLocal) PatchHeaders(zip, "PK\x03\x04", 26, 30, 22, name, size);
  return central;
}

}  // namespace tarnwick::test
