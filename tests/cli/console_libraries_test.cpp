// What a console run of the built executable loads, as the dynamic loader
// reports it (LD_DEBUG=files): Qt only for a run that draws, never the
// theme packs' libarchive chain, FreeImage only for a run that calls it;
// and a run that needs FreeImage where it cannot be loaded fails its file
// cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::Lines;
using test::ListFolder;
using test::MakeJpeg;
using test::ReadFile;
using test::RunTarnwick;
using test::TempDir;
using Names = std::vector<std::string>;

// The file names of the shared objects a run loaded, from the loader's
// "file=<name> [0];  needed by ..." and "... dynamically loaded by ..."
// lines.
std::set<std::string> LoadedLibraries(const std::string& ldDebug) {
  std::set<std::string> names;
  for (const std::string& line : Lines(ldDebug)) {
    const size_t at = line.find("file=");
    if (at == std::string::npos) continue;
    const size_t end = line.find(" [", at);
    std::string path = line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
    names.insert(path.substr(path.rfind('/') + 1));
  }
  return names;
}

// The loaded libraries whose names start with one of prefixes.
Names Matching(const std::set<std::string>& loaded, const Names& prefixes) {
  Names found;
  for (const std::string& name : loaded)
    for (const std::string& prefix : prefixes)
      if (name.rfind(prefix, 0) == 0) found.push_back(name);
  return found;
}

// What only the window face's theme packs use (Qt brings ICU itself).
const Names kThemePacks{"libarchive.so", "libxml2.so", "libnettle.so"};
const Names kQt{"libQt6", "libtarnwick_qt.so"};
const Names kFreeImage{"libfreeimage.so"};
const Names kCppRuntime{"libstdc++.so"};

// Width and height of a Targa file, from its header.
std::pair<int, int> TargaSize(const std::string& bytes) {
  if (bytes.size() < 18) return {0, 0};
  const auto byte = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
  return {byte(12) | byte(13) << 8, byte(14) | byte(15) << 8};
}

TEST(ConsoleLibrariesTest, RunsLoadWhatTheyUseOnly) {
  TempDir dir;
  const std::string jpg = MakeJpeg(dir / "photo.jpg", 48, 32);
  struct Case {
    const char* what;
    Names args;
    const char* output;  // "" for none
    std::pair<int, int> size;
    std::optional<bool> loadsFreeImage;  // none: either way
    bool draws;
  };
  const Case cases[] = {
      {"help", {"-h"}, "", {0, 0}, false, false},
      {"plain conversion", {"-q", "-i", jpg, "-o", dir.path()}, "photo.tga", {48, 32}, false, false},
      {"rotated conversion",
       {"-q", "-i", jpg, "-o", dir.path(), "--rotation=90", "--filename-mask=turned.tga"},
       "turned.tga",
       {32, 48},
       true,
       false},
      {"framed conversion",
       {"-q", "-i", jpg, "-o", dir.path(), "--fr-solid-left=4", "--fr-solid-left-color=FF0000",
        "--filename-mask=framed.tga"},
       "framed.tga",
       {48, 32},
       std::nullopt,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::RunResult r = RunTarnwick(c.args, {}, {"LD_DEBUG=files"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::set<std::string> loaded = LoadedLibraries(r.err);
    // The check sees the loader's report at all: the JPEG codec comes with
    // every start. The base library is part of the executable, and so is
    // the C++ runtime: only Qt or FreeImage bring libstdc++.
    EXPECT_EQ(loaded.count("libjpeg.so.62"), 1u) << r.err;
    EXPECT_EQ(Matching(loaded, {"libtarnwick_base"}), Names{});
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (!c.draws && c.loadsFreeImage == false) EXPECT_EQ(Matching(loaded, kCppRuntime), Names{});
#endif
    EXPECT_EQ(Matching(loaded, kThemePacks), Names{});
    EXPECT_EQ(!Matching(loaded, kQt).empty(), c.draws);
    // A run that never calls FreeImage never maps it; one that does maps
    // it when it first calls it.
    if (c.loadsFreeImage.has_value()) {
      EXPECT_EQ(Matching(loaded, kFreeImage), *c.loadsFreeImage ? Names{"libfreeimage.so.3"} : Names{});
    }
    if (*c.output != '\0') {
      EXPECT_EQ(TargaSize(ReadFile(dir / c.output)), c.size);
    }
  }
}

// An empty library under FreeImage's name, found before the real one, is
// what a machine without FreeImage's codecs gives the loader: every call
// that needs FreeImage fails. The file fails; nothing crashes and nothing
// is left behind.
TEST(ConsoleLibrariesTest, WithoutFreeImageTheFileFailsCleanly) {
  TempDir dir;
  const std::string in = dir / "in/";
  const std::string out = dir / "out/";
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  const std::string jpg = MakeJpeg(in + "photo.jpg", 40, 30);
  const std::string noFreeImage = std::string("LD_LIBRARY_PATH=") + TARNWICK_NO_FREEIMAGE_DIR;
  struct Case {
    const char* what;
    Names args;
    int exitCode;
    Names lines;
  };
  // Rotation and palette output need FreeImage whatever the decoder does.
  const Case cases[] = {
      {"one file, turned", {"-q", "-i", jpg, "-o", out, "--rotation=90", "--exit-status"}, 1, {"Conversion stopped"}},
      {"batch, palette output",
       {"-q", "--input-folder=" + in, "-o", out, "--tga-bpp=8"},
       1,
       {"Failed: " + jpg + ": cannot be converted", "Conversion stopped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::RunResult r = RunTarnwick(c.args, {}, {noFreeImage});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(Lines(r.out), c.lines);
    EXPECT_EQ(ListFolder(out), Names{});
    EXPECT_EQ(ListFolder(in), Names{"photo.jpg"});
  }
  // The same runs convert once FreeImage is there.
  for (const Case& c : cases) EXPECT_EQ(RunTarnwick(c.args).exitCode, 0) << c.what;
  EXPECT_EQ(ListFolder(out), Names{"photo.tga"});
}

}  // namespace
}  // namespace tarnwick
