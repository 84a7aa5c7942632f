#include "config/theme_pack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/theme.h"
#include "core/text.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// The display name stands within this many bytes of "theme.cfg".
constexpr size_t kDisplayNameBytes = 255;

// The size of a regular file; -1 for anything else. A FIFO or a device
// would block or never end, so only regular files are read as packs.
int64_t RegularFileSize(const std::string& path) {
  struct stat st {};
  if (FileSystemCalls().stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// libarchive, opened the first time a pack is read: it brings libxml2, ICU,
// nettle and five compressors, which a console run that draws with the Qt
// module never needs. Null when it or any call is missing; a pack is then
// read as no zip archive.
struct Archive {
  decltype(&::archive_read_new) readNew;
  decltype(&::archive_read_support_format_zip_seekable) supportZipSeekable;
  decltype(&::archive_read_open_fd) openFd;
  decltype(&::archive_read_next_header) nextHeader;
  decltype(&::archive_read_data) readData;
  decltype(&::archive_read_free) readFree;
  decltype(&::archive_entry_pathname_utf8) pathnameUtf8;
  decltype(&::archive_entry_pathname) pathname;
  decltype(&::archive_entry_filetype) filetype;
  decltype(&::archive_entry_size_is_set) sizeIsSet;
  decltype(&::archive_entry_size) size;
};

template <typename Function>
bool Find(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(LibrarySymbol(library, name));
  return slot != nullptr;
}

const Archive* OpenArchive() {
  static Archive lib;
  // Never closed: one pack after another uses it.
  void* library = OpenLibrary("libarchive.so.13");
  const bool complete =
      library != nullptr && Find(library, "archive_read_new", lib.readNew) &&
      Find(library, "archive_read_support_format_zip_seekable", lib.supportZipSeekable) &&
      Find(library, "archive_read_open_fd", lib.openFd) && Find(library, "archive_read_next_header", lib.nextHeader) &&
      Find(library, "archive_read_data", lib.readData) && Find(library, "archive_read_free", lib.readFree) &&
      Find(library, "archive_entry_pathname_utf8", lib.pathnameUtf8) &&
      Find(library, "archive_entry_pathname", lib.pathname) && Find(library, "archive_entry_filetype", lib.filetype) &&
      Find(library, "archive_entry_size_is_set", lib.sizeIsSet) && Find(library, "archive_entry_size", lib.size);
  return complete ? &lib : nullptr;
}

// Opened once, by whichever thread reads a pack first.
const Archive* Lib() {
  static const Archive* const lib = OpenArchive();
  return lib;
}

// One pass over a zip archive. Only the reader that works from the central
// directory is enabled, so a file without one is no pack.
class ZipReader {
 public:
  // The pack is opened as a regular file only, without waiting on a FIFO
  // that may have taken its place since it was listed.
  explicit ZipReader(const std::string& path) : lib_(Lib()), fd_(OpenRegularFile(path)) {
    if (lib_ == nullptr || fd_ < 0) return;
    a_ = lib_->readNew();
    if (a_ == nullptr) return;
    if (lib_->supportZipSeekable(a_) != ARCHIVE_OK || lib_->openFd(a_, fd_, 64 * 1024) != ARCHIVE_OK) {
      lib_->readFree(a_);
      a_ = nullptr;
    }
  }
  ~ZipReader() {
    if (a_ != nullptr) lib_->readFree(a_);
    if (fd_ >= 0) FileSystemCalls().close(fd_);
  }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool IsOpen() const { return a_ != nullptr; }

  // The next entry whose headers read cleanly; null at the end or when the
  // archive cannot be read any further. A warning means the local header
  // and the directory disagree (sizes, CRC): such an entry is passed over.
  archive_entry* Next() {
    if (a_ == nullptr) return nullptr;
    for (;;) {
      archive_entry* entry = nullptr;
      const int r = lib_->nextHeader(a_, &entry);
      if (r == ARCHIVE_OK) return entry;
      if (r != ARCHIVE_WARN) return nullptr;
    }
  }

  enum class DataResult { Whole, TooLong, Damaged };
  // Appends the current entry's data to out, stopping once it grows past
  // cap bytes.
  DataResult ReadData(size_t cap, std::string& out) {
    char buffer[64 * 1024];
    for (;;) {
      const size_t room = cap + 1 - out.size();
      const la_ssize_t n = lib_->readData(a_, buffer, std::min(sizeof buffer, room));
      if (n < 0) return DataResult::Damaged;
      if (n == 0) return DataResult::Whole;
      out.append(buffer, static_cast<size_t>(n));
      if (out.size() > cap) return DataResult::TooLong;
    }
  }

  // The entry's name as UTF-8 (names in "theme.cfg" are UTF-8); empty when
  // it has none that can be had.
  std::string Name(archive_entry* entry) const {
    const char* name = lib_->pathnameUtf8(entry);
    if (name == nullptr) name = lib_->pathname(entry);
    return name != nullptr ? name : "";
  }

  bool IsUsable(archive_entry* entry) const {
    return lib_->filetype(entry) == AE_IFREG && lib_->sizeIsSet(entry) != 0 && lib_->size(entry) > 0;
  }

  uint64_t Size(archive_entry* entry) const { return static_cast<uint64_t>(lib_->size(entry)); }

 private:
  const Archive* lib_;
  archive* a_ = nullptr;
  int fd_;
};

}  // namespace

bool ThemePack::Open(const std::string& path) {
  path_ = path;
  open_ = false;
  entries_.clear();
  if (RegularFileSize(path) <= 0) return false;
  ZipReader zip(path);
  if (!zip.IsOpen()) return false;
  while (archive_entry* entry = zip.Next()) {
    if (!zip.IsUsable(entry)) continue;
    const std::string name = zip.Name(entry);
    if (!name.empty()) entries_.emplace(name, zip.Size(entry));
  }
  open_ = true;
  return true;
}

void ThemePack::ExtractEach(const std::set<std::string>& names, size_t maxBytes,
                            const std::function<void(const std::string& name, const std::string& bytes)>& take) const {
  std::set<std::string> wanted;
  for (const std::string& name : names) {
    const auto it = entries_.find(name);
    if (it != entries_.end() && it->second <= maxBytes) wanted.insert(name);
  }
  if (!open_ || wanted.empty()) return;
  ZipReader zip(path_);
  while (!wanted.empty()) {
    archive_entry* entry = zip.Next();
    if (entry == nullptr) break;
    if (!zip.IsUsable(entry)) continue;
    const auto it = wanted.find(zip.Name(entry));
    if (it == wanted.end()) continue;
    const std::string name = *it;
    // Only the first entry of a name counts, as in Entries().
    wanted.erase(it);
    const uint64_t size = zip.Size(entry);
    if (size != entries_.at(name)) continue;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size));
    if (zip.ReadData(static_cast<size_t>(size), bytes) == ZipReader::DataResult::Whole && bytes.size() == size)
      take(name, bytes);
  }
}

std::optional<std::string> ThemePack::Extract(const std::string& name, size_t maxBytes) const {
  std::optional<std::string> result;
  ExtractEach({name}, maxBytes, [&](const std::string&, const std::string& bytes) { result = bytes; });
  return result;
}

std::string ThemePack::ExtractStart(const std::string& name, size_t maxBytes) const {
  if (!open_ || entries_.count(name) == 0) return {};
  ZipReader zip(path_);
  while (archive_entry* entry = zip.Next()) {
    if (!zip.IsUsable(entry) || zip.Name(entry) != name) continue;
    std::string bytes;
    if (zip.ReadData(maxBytes, bytes) == ZipReader::DataResult::Damaged) return {};
    if (bytes.size() > maxBytes) bytes.resize(maxBytes);
    return bytes;
  }
  return {};
}

ThemeList ScanThemes(const std::string& themeFolder) {
  // The folder's own listing order is arbitrary on Linux; names sorted
  // byte-wise make "the theme found last" the same on every machine.
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(themeFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // Only a lower-case ".zip" is taken: the pack is found again as the
    // theme name + ".zip", and an empty theme name names no pack.
    if (file.size() <= 4 || !EndsWith(file, ".zip")) continue;
    if (RegularFileSize(themeFolder + file) < 0) continue;
    names.push_back(file.substr(0, file.size() - 4));
  }
  std::sort(names.begin(), names.end());
  ThemeList list;
  for (const std::string& name : names) list.push_back({name, ThemeDisplayName(themeFolder, name)});
  return list;
}

std::string ThemeDisplayName(const std::string& themeFolder, const std::string& themeName) {
  ThemePack pack;
  if (!pack.Open(themeFolder + themeName + ".zip")) return themeName;
  std::string text = pack.ExtractStart("theme.cfg", kDisplayNameBytes);
  text.resize(std::min(text.size(), text.find('\0')));
  return ThemeValue(text, "Theme", "Name");
}

}  // namespace tarnwick
