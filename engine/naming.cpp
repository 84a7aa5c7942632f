/*
 * Turns the file-name mask into an output path for each input and sets the output file's date.
 * OutputPath joins the output folder, the optional subfolder and MaskName. MaskName lower-cases
 * the mask and hands it to ExpandTokens, which sends each present token through TokenValue to
 * ValueOf; ValueOf reads the run context or the clock. UnwrittenOutputPath checks the result
 * against WrittenNames, a set of hashes of normalised paths, and draws run.runNumber anew while a
 * name repeats.
 */
#include "engine/naming.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// %02d pads to at least two digits, so 5 gives "05"; the 16-byte buffer holds any int.
std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// token arrives lower-cased from TokenValue, so it matches the lower-case literals; an unknown
// token comes back as its own text.
std::string ValueOf(std::string_view token, const RunContext& run) {
  const std::string name = BaseNameNoExtension(run.inputPath);
  if (token == "%filename%") return name;
  if (token == "%filename[u]%") return ToUpper(name);
  if (token == "%filename[l]%") return ToLower(name);
  if (token == "%filename[t]%") return ToTitle(name);
  if (token == "%ext%") return run.outputExtension;
  if (token == "%ext[u]%") return ToUpper(run.outputExtension);
  if (token == "%ext[t]%") return ToTitle(run.outputExtension);
  if (token == "%bpp%") return std::to_string(run.outputDepth);
  if (token == "%width%") return std::to_string(run.outputWidth);
  if (token == "%height%") return std::to_string(run.outputHeight);
  if (token == "%rnd%") return FiveDigits(run.runNumber);
  if (token == "%n%") return CounterDigits(run.counter);
  // The date and time tokens read the clock anew each time.
  const std::tm now = LocalNow();
  if (token == "%yyyy%") return std::to_string(now.tm_year + 1900);
  if (token == "%mm%") return TwoDigits(now.tm_mon + 1);
  if (token == "%dd%") return TwoDigits(now.tm_mday);
  if (token == "%hh%") return TwoDigits(now.tm_hour);
  if (token == "%ii%") return TwoDigits(now.tm_min);
  if (token == "%ss%") return TwoDigits(now.tm_sec);
  return std::string(token);
}

}  // namespace

// Pads on the left to five digits, then keeps the first five: 7 gives "00007", 1234567 gives
// "12345".
std::string FiveDigits(int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits.substr(0, 5);
}

std::string CounterDigits(int32_t counter) { return counter > 99999 ? std::to_string(counter) : FiveDigits(counter); }

bool WrittenNames::Has(const std::string& path) const {
  // Equal hashes count as the same path.
  return paths_.count(std::hash<std::string>()(LexicallyNormal(path))) != 0;
}
void WrittenNames::Add(const std::string& path) { paths_.insert(std::hash<std::string>()(LexicallyNormal(path))); }

std::string UnwrittenOutputPath(const Settings& s, RunContext& run, const WrittenNames& written) {
  std::string path = OutputPath(s, run);
  // With most of the 99999 numbers taken a few hundred draws still find a
  // free one; past that the file fails rather than replace one.
  constexpr int kDraws = 1000;
  // Without %rnd% no new draw can change the name, so a repeated path is returned as it is.
  if (!ContainsNoCase(s.filenameMask, "%rnd%")) return path;
  for (int draw = 0; draw < kDraws && written.Has(path); ++draw) {
    // The new number stays in run, so the file's later tokens use it too.
    run.runNumber = NewRunNumber();
    path = OutputPath(s, run);
  }
  return path;
}

std::string TokenValue(std::string_view text, std::string_view token, const RunContext& run) {
  return ReplaceAllNoCase(text, token, ValueOf(ToLower(token), run));
}

std::string ExpandTokens(std::string text, const RunContext& run, TokenScan scan) {
  // The lower-case copy is made once, so presence is judged against the text as given, however the
  // replacements change it.
  const std::string given = scan == TokenScan::AsGiven ? ToLower(text) : std::string();
  for (const char* token : kMaskTokens) {
    const bool present =
        scan == TokenScan::AsGiven ? given.find(token) != std::string::npos : ContainsNoCase(text, token);
    if (present) text = TokenValue(text, token, run);
  }
  return text;
}

std::string MaskName(const Settings& s, const RunContext& run) {
  // Lower-casing lets the scan find tokens written in any case; the mask's literal text comes out
  // lower-case too.
  std::string mask = ToLower(s.filenameMask);
  if (mask.empty()) mask = "%filename%.%ext%";
  return ExpandTokens(std::move(mask), run);
}

std::string OutputPath(const Settings& s, const RunContext& run) {
  std::string path = run.outputFolder;
  if (s.keepSubfolders == 1) path += run.subfolder;
  return path + MaskName(s, run);
}

bool LeavesOutputFolder(std::string_view name) {
  // start runs up to name.size() inclusive so the last part is checked: "a/.." splits into "a" and
  // "..", giving true; "a/..b" never yields "..", giving false.
  for (size_t start = 0; start <= name.size();) {
    const size_t slash = std::min(name.find('/', start), name.size());
    if (name.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

void SetOutputDate(const Settings& s, const RunContext& run) {
  if (Is(s.fileTimestamp, TimestampCode::Original)) {
    // A time that no date holds is given on unchanged rather than wrapped.
    if (const auto date = FileDate(run.inputPath))
      SetFileDate(run.outputPath, *date);
    else
      CopyFileTime(run.inputPath, run.outputPath);
  } else if (Is(s.fileTimestamp, TimestampCode::Custom)) {
    SetFileDate(run.outputPath, s.customTimestamp);
  }
}

}  // namespace tarnwick
