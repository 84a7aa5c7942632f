#include "platform/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// Fake program folders in a temporary folder: the build tree keeps every
// part beside the executable, a system install below its prefix.
class InstallLayoutTest : public ::testing::Test {
 protected:
  void MakeFile(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFile(path, "x");
  }
  void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

  test::TempDir dir;
};

TEST_F(InstallLayoutTest, BuildTreeFindsEverythingBesideTheProgram) {
  const std::string bin = dir / "build/bin/";
  MakeFile(bin + "libtarnwick_qt.so");
  MakeFolder(bin + "gfx");
  MakeFile(bin + "manual/tarnwick.html");
  EXPECT_EQ(QtModulePath(bin), bin + "libtarnwick_qt.so");
  EXPECT_EQ(ThemeFolder(bin), bin + "gfx/");
  EXPECT_EQ(ManualPath(bin), bin + "manual/tarnwick.html");
}

TEST_F(InstallLayoutTest, SystemInstallFindsThePartsBelowThePrefix) {
  const std::string prefix = dir / "usr/";
  MakeFolder(prefix + "bin");
  MakeFile(prefix + "lib/tarnwick/libtarnwick_qt.so");
  MakeFolder(prefix + "share/tarnwick/gfx");
  MakeFile(prefix + "share/doc/tarnwick/manual/tarnwick.html");
  const std::string bin = prefix + "bin/";
  EXPECT_EQ(QtModulePath(bin), prefix + "lib/tarnwick/libtarnwick_qt.so");
  EXPECT_EQ(ThemeFolder(bin), prefix + "share/tarnwick/gfx/");
  EXPECT_EQ(ManualPath(bin), prefix + "share/doc/tarnwick/manual/tarnwick.html");
  // What it finds is really there.
  EXPECT_TRUE(test::Exists(QtModulePath(bin)));
  EXPECT_TRUE(IsFolder(ThemeFolder(bin)));
  EXPECT_TRUE(test::Exists(ManualPath(bin)));
}

TEST_F(InstallLayoutTest, PartsBesideTheProgramWinOverAnInstall) {
  const std::string prefix = dir / "usr/";
  const std::string bin = prefix + "bin/";
  MakeFile(prefix + "lib/tarnwick/libtarnwick_qt.so");
  MakeFolder(prefix + "share/tarnwick/gfx");
  MakeFile(prefix + "share/doc/tarnwick/manual/tarnwick.html");
  MakeFile(bin + "libtarnwick_qt.so");
  MakeFolder(bin + "gfx");
  MakeFile(bin + "manual/tarnwick.html");
  EXPECT_EQ(QtModulePath(bin), bin + "libtarnwick_qt.so");
  EXPECT_EQ(ThemeFolder(bin), bin + "gfx/");
  EXPECT_EQ(ManualPath(bin), bin + "manual/tarnwick.html");
}

TEST_F(InstallLayoutTest, WithoutThemesTheFolderBesideTheProgramIsNamed) {
  // No theme folder anywhere: the themes are looked for beside the program,
  // where none are found, and the built-in pictures stay.
  const std::string bin = dir / "usr/bin/";
  MakeFolder(bin);
  EXPECT_EQ(ThemeFolder(bin), bin + "gfx/");
  // The module and the manual are named where an install puts them.
  EXPECT_EQ(QtModulePath(bin), dir / "usr/lib/tarnwick/libtarnwick_qt.so");
  EXPECT_EQ(ManualPath(bin), dir / "usr/share/doc/tarnwick/manual/tarnwick.html");
}

TEST_F(InstallLayoutTest, AFolderNamedLikeTheModuleIsNotTheModule) {
  const std::string prefix = dir / "usr/";
  const std::string bin = prefix + "bin/";
  MakeFolder(bin + "libtarnwick_qt.so");
  MakeFolder(bin + "manual/tarnwick.html");
  EXPECT_EQ(QtModulePath(bin), prefix + "lib/tarnwick/libtarnwick_qt.so");
  EXPECT_EQ(ManualPath(bin), prefix + "share/doc/tarnwick/manual/tarnwick.html");
}

TEST(InstallLayoutBuildTree, TheBuildCopiesTheManualBesideTheProgram) {
  // This test runs from the build tree's bin folder, like tarnwick.
  const std::string bin = ProgramFolder();
  EXPECT_EQ(ManualPath(), bin + "manual/tarnwick.html");
  EXPECT_NE(test::ReadFile(ManualPath()).find("<title>Tarnwick"), std::string::npos);
  EXPECT_EQ(QtModulePath(), bin + "libtarnwick_qt.so");
}

}  // namespace
}  // namespace tarnwick
