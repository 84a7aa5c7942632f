/*
 * Draws a batch's progress as one line on standard error. Update builds the text with Text and
 * redraws it under lock_. Print lifts the line off, writes a console line and puts the line back.
 * Clear, which the destructor also runs, removes it. shown_ records whether a line is on screen,
 * so on a disabled line Print only prints and Clear erases nothing.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/retry.h"
#include "platform/system_calls.h"

namespace tarnwick {
namespace {

std::string Duration(int64_t ms) {
  const int64_t seconds = ms / 1000;
  char buf[32];
  // An hour or more shows hours, so 3725000 ms gives "1:02:05"; below an hour, 65000 ms gives
  // "1:05".
  if (seconds >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return buf;
}

// Written whole or dropped: a terminal that went away stops nothing.
void WriteErr(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const long n =
        RetryOnEintr([&] { return FileSystemCalls().write(STDERR_FILENO, text.data() + at, text.size() - at); });
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

constexpr const char* kClearLine = "\r\033[K";

}  // namespace

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled && ::isatty(STDERR_FILENO)), startMs_(MonotonicMs()) {}

ProgressLine::~ProgressLine() { Clear(); }

std::string ProgressLine::Text(int32_t done, int32_t total, int32_t failed, int64_t elapsedMs) {
  const int percent = total > 0 ? static_cast<int>(int64_t{done} * 100 / total) : 100;
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " files, " + std::to_string(percent) +
                     "%, " + std::to_string(failed) + " failed, " + Duration(elapsedMs) + " elapsed, ";
  // Time left is elapsed time scaled by files left per file done. For example, 5000 ms after 12 of
  // 200 gives 5000*188/12 = 78333 ms, shown as "1:18 left". With nothing done yet, there is no
  // estimate.
  if (done > 0 && done <= total)
    text += Duration(elapsedMs * (total - done) / done) + " left";
  else
    text += "--:-- left";
  return text;
}

void ProgressLine::Update(int32_t done, int32_t total, int32_t failed) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> guard(lock_);
  text_ = Text(done, total, failed, MonotonicMs() - startMs_);
  Draw();
}

void ProgressLine::Draw() {
  WriteErr(kClearLine + text_);
  shown_ = true;
}

void ProgressLine::Print(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  if (shown_) WriteErr(kClearLine);
  PrintLine(line);
  if (shown_) Draw();
}

void ProgressLine::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  if (shown_) WriteErr(kClearLine);
  shown_ = false;
}

}  // namespace tarnwick
