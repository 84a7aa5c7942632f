// The run report of a batch: one JSON line per input file, in input order,
// for scripts and for merging the reports of many runs over one batch.
// Written whole or not at all: a file report goes to a temporary file that
// replaces the named file only when the run is over.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/run/worker.h"

namespace tarnwick {

class AtomicFile;

// A JSON string literal of text (quotes included). Quotes, backslashes and
// control characters are escaped; valid UTF-8 is kept as it is; each byte
// that is not part of valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text);
// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);
// Standard base64 with padding.
std::string Base64(std::string_view bytes);

// The report line of one file, without its line end. outputSize is the
// size of the file at the output path, negative when there is none. A path
// that is not UTF-8 gets a second field ("input_base64", "output_base64")
// holding its exact bytes.
std::string ReportLine(const FileResult& r, int64_t outputSize, bool dryRun);

class BatchReport {
 public:
  BatchReport();
  ~BatchReport();
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // name "-" writes to standard output, any other name a file (relative to
  // currentFolder). False when the file's temporary file cannot be made.
  bool Open(const std::string& name, const std::string& currentFolder);
  bool IsOpen() const { return toStdout_ || file_ != nullptr; }
  // One file, as the batch hears of it (in input order).
  void Add(const FileResult& r, bool dryRun);
  // Puts the report in place. A finished run's report replaces an earlier
  // one; a stopped run's (partial) report goes only where none is yet.
  // False when the file could not be written.
  bool Finish(bool finished);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool toStdout_ = false;
  std::unique_ptr<AtomicFile> file_;
};

}  // namespace tarnwick
