// A nameless file for bytes that do not fit in memory, beside an output:
// it has no name to leave behind, whatever ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

class ScratchFile {
 public:
  // Created in folder (on the output's file system); IsOpen tells.
  explicit ScratchFile(const std::string& folder);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool WriteAt(const void* data, size_t size, uint64_t offset);
  bool ReadAt(void* data, size_t size, uint64_t offset) const;

 private:
  int fd_ = -1;
};

}  // namespace tarnwick
