// docs/ARCHITECTURE.md is the map of the sources: every code unit of the
// product (a .cpp, .h or .inc below core/, platform/, config/, engine/,
// net/, cli/, qt/ and gfx/) is named on it by its path, with or without the
// extension ("engine/naming" or "engine/naming.cpp"). A unit added without
// its place on the map fails here, and the failure lists every such unit.
// The map's arrows between the engine's folders (run -> ops -> codec) are
// checked on the include lines too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string kSource = TARNWICK_SOURCE_DIR;
constexpr const char* kProductFolders[] = {"core", "platform", "config", "engine", "net", "cli", "qt", "gfx"};

bool IsCodeFile(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".inc";
}

// The units below the product folders, as paths without extension.
std::set<std::string> CodeUnits() {
  std::set<std::string> units;
  for (const char* folder : kProductFolders) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::path(kSource) / folder, error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_regular_file() || !IsCodeFile(it->path())) continue;
      std::string unit = fs::relative(it->path(), kSource).replace_extension().generic_string();
      units.insert(unit);
    }
  }
  return units;
}

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/'; }

// The map names a unit when its path stands there as a whole word: not as
// the start of a longer name ("engine/steps/watermark" in
// "engine/steps/watermark_text.cpp" does not count).
bool Names(const std::string& map, const std::string& unit) {
  for (size_t at = map.find(unit); at != std::string::npos; at = map.find(unit, at + 1)) {
    const size_t end = at + unit.size();
    const bool startsWord = at == 0 || !IsNameCharacter(map[at - 1]);
    const bool endsWord = end == map.size() || !IsNameCharacter(map[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

TEST(ArchitectureMapTest, TheWordRuleOfNames) {
  const std::string map = "`engine/naming.cpp`, `engine/steps/watermark_text.cpp` and engine/worker.";
  EXPECT_TRUE(Names(map, "engine/naming"));
  EXPECT_TRUE(Names(map, "engine/worker"));
  EXPECT_TRUE(Names(map, "engine/steps/watermark_text"));
  EXPECT_FALSE(Names(map, "engine/steps/watermark"));
  EXPECT_FALSE(Names(map, "steps/watermark_text"));
}

TEST(ArchitectureMapTest, EveryCodeUnitIsOnTheMap) {
  const std::string map = test::ReadFile(kSource + "/docs/ARCHITECTURE.md");
  ASSERT_FALSE(map.empty());
  const std::set<std::string> units = CodeUnits();
  ASSERT_GT(units.count("engine/run/pipeline"), 0u) << "the source tree was not found at " << kSource;
  std::vector<std::string> missing;
  for (const std::string& unit : units)
    if (!Names(map, unit)) missing.push_back(unit);
  std::string list;
  for (const std::string& unit : missing) list += "\n  " + unit;
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << units.size()
                               << " code units are not named in docs/ARCHITECTURE.md:" << list;
}

// The engine's folders and the arrows between them, as the map's table
// states them: what a file in each folder may include of the engine.
// "" is engine/ itself, the working state.
std::string EngineFolder(const std::string& path) {
  for (const char* folder : {"codec", "ops", "run"})
    if (path.rfind(std::string("engine/") + folder + "/", 0) == 0) return folder;
  return "";
}

bool MayInclude(const std::string& from, const std::string& to) {
  if (from == to || from == "run") return true;
  return from == "ops" && (to == "codec" || to.empty());
}

TEST(ArchitectureMapTest, EngineIncludesPointDownOnly) {
  std::vector<std::string> upwards;
  std::error_code error;
  for (fs::recursive_directory_iterator it(fs::path(kSource) / "engine", error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file() || !IsCodeFile(it->path())) continue;
    const std::string file = fs::relative(it->path(), kSource).generic_string();
    std::istringstream lines(test::ReadFile(it->path()));
    for (std::string line; std::getline(lines, line);) {
      const std::string quote = "#include \"";
      if (line.rfind(quote + "engine/", 0) != 0) continue;
      const size_t close = line.find('"', quote.size());
      const std::string included = line.substr(quote.size(), close == std::string::npos ? 0 : close - quote.size());
      if (!MayInclude(EngineFolder(file), EngineFolder(included))) upwards.push_back(file + " -> " + included);
    }
  }
  std::string list;
  for (const std::string& arrow : upwards) list += "\n  " + arrow;
  EXPECT_TRUE(upwards.empty()) << "includes against the engine's arrows (docs/ARCHITECTURE.md):" << list;
}

}  // namespace
}  // namespace tarnwick
