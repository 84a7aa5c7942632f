// Output naming: the file-name mask and its tokens, and the output file's
// date.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "core/settings.h"
#include "engine/run_context.h"

namespace tarnwick {

// The tokens in the order they are replaced.
inline constexpr const char* kMaskTokens[] = {
    "%filename%", "%filename[u]%", "%filename[l]%", "%filename[t]%", "%ext%", "%ext[u]%", "%ext[t]%", "%yyyy%", "%mm%",
    "%dd%",       "%hh%",          "%ii%",          "%ss%",          "%bpp%", "%width%",  "%height%", "%rnd%",  "%n%",
};

// text with every occurrence of token (found without regard to case)
// replaced by its value for the current file.
std::string TokenValue(std::string_view text, std::string_view token, const RunContext& run);
// Which text decides whether a token is replaced: the text as replaced so
// far, so that a value holding a later token has it replaced in turn (the
// file-name mask), or the text as given (the watermark text).
enum class TokenScan { AsReplaced, AsGiven };
// Every token of the table replaced, in table order.
std::string ExpandTokens(std::string text, const RunContext& run, TokenScan scan = TokenScan::AsReplaced);

std::string MaskName(const Settings& s, const RunContext& run);
std::string OutputPath(const Settings& s, const RunContext& run);
// True when a name taken below the output folder climbs out of it: one of
// its "/"-separated parts is "..". A mask may name subfolders of the output
// folder (a leading "/" is only a doubled separator), never its parents.
bool LeavesOutputFolder(std::string_view name);
// Sets the output file's last-write time by "File Timestamp".
void SetOutputDate(const Settings& s, const RunContext& run);

// "42" -> "00042"; "123456" -> "12345".
std::string FiveDigits(int32_t number);
// The "%n%" counter: five digits up to 99999, as FiveDigits gives them;
// past that every digit, so that the names go on instead of wrapping back
// to earlier ones ("123456").
std::string CounterDigits(int32_t counter);

// The output paths a run has written, compared in normal form ("a//b" and
// "a/./b" are "a/b"), so that no later file of the run replaces one. Kept
// as 64-bit hashes: a million names cost megabytes, not a copy of each.
class WrittenNames {
 public:
  bool Has(const std::string& path) const;
  void Add(const std::string& path);

 private:
  std::unordered_set<size_t> paths_;
};
// OutputPath for the file; while that would repeat a name the run has
// written and the mask holds "%rnd%", the run number is drawn anew (a
// bounded number of times).
std::string UnwrittenOutputPath(const Settings& s, RunContext& run, const WrittenNames& written);

}  // namespace tarnwick
