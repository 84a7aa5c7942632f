// The progress of a batch on a terminal: one line on standard error,
// rewritten in place and cleared at the end. Console lines printed meanwhile
// go above it, so the two never mix.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace tarnwick {

class ProgressLine {
 public:
  // Shown only when enabled and standard error is a terminal.
  explicit ProgressLine(bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(int32_t done, int32_t total, int32_t failed);
  // Prints a console line (standard output) without mixing it with the
  // progress line.
  void Print(const std::string& line);
  void Clear();

  // "12 of 200 files, 6%, 1 failed, 0:05 elapsed, 1:20 left"
  static std::string Text(int32_t done, int32_t total, int32_t failed, int64_t elapsedMs);

 private:
  void Draw();
  std::mutex lock_;
  bool enabled_;
  bool shown_ = false;
  int64_t startMs_;
  std::string text_;
};

}  // namespace tarnwick
