// "cmake --install" of this build into a temporary prefix: every part lands
// where the installed executable looks for it, and the installed program
// converts, drawing with its Qt module from lib/tarnwick/.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

const std::string kBuild = TARNWICK_BUILD_DIR;

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new test::TempDir;
    install_ = new test::RunResult(test::RunProgram("cmake", {"--install", kBuild, "--prefix", prefix_->path()}));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  void SetUp() override { ASSERT_EQ(install_->exitCode, 0) << install_->out << install_->err; }

  static std::string At(const std::string& relative) { return *prefix_ / relative; }

  static test::TempDir* prefix_;
  static test::RunResult* install_;
};

test::TempDir* InstallTest::prefix_ = nullptr;
test::RunResult* InstallTest::install_ = nullptr;

TEST_F(InstallTest, PartsLandWhereTheProgramLooks) {
  EXPECT_EQ(test::ListFolder(At("bin")), std::vector<std::string>{"tarnwick"});
  // The base library is part of the executable.
  EXPECT_EQ(test::ListFolder(At("lib/tarnwick")), std::vector<std::string>{"libtarnwick_qt.so"});
  for (const char* file : {"tarnwick.html", "tarnwick.css"})
    EXPECT_EQ(test::ReadFile(At(std::string("share/doc/tarnwick/manual/") + file)),
              test::ReadFile(std::string(TARNWICK_SOURCE_DIR) + "/docs/manual/" + file))
        << file;
  EXPECT_EQ(test::ReadFile(At("share/applications/tarnwick.desktop")),
            test::ReadFile(std::string(TARNWICK_SOURCE_DIR) + "/docs/tarnwick.desktop"));
  // Debian installs man pages compressed.
  EXPECT_EQ(test::ReadFile(At("share/man/man1/tarnwick.1.gz")).substr(0, 2), "\x1f\x8b");
}

TEST_F(InstallTest, ThemesAndIconsThatTheBuildMadeAreInstalled) {
  // The build makes them when their generator is part of it; every one made
  // must be installed.
  for (const std::string& pack : test::ListFolder(kBuild + "/bin/gfx")) {
    if (pack.size() > 4 && pack.substr(pack.size() - 4) == ".zip") {
      EXPECT_EQ(test::ReadFile(At("share/tarnwick/gfx/" + pack)), test::ReadFile(kBuild + "/bin/gfx/" + pack)) << pack;
    }
  }
  for (const char* size : {"16", "24", "32", "48", "64", "128", "256"}) {
    const std::string icon = std::string("hicolor/") + size + "x" + size + "/apps/tarnwick.png";
    if (test::Exists(kBuild + "/icons/" + icon)) {
      EXPECT_TRUE(test::Exists(At("share/icons/" + icon))) << icon;
    }
  }
}

// The executable holds the base library and the C++ runtime; the module
// takes the base from it. Neither names a library of the project, and
// neither has a search path: the loader looks only where the system keeps
// its libraries, never in the current folder.
TEST_F(InstallTest, BinariesNeedOnlyTheSystemsLibraries) {
  const test::RunResult exe = test::RunProgram("readelf", {"-d", At("bin/tarnwick")});
  const test::RunResult module = test::RunProgram("readelf", {"-d", At("lib/tarnwick/libtarnwick_qt.so")});
  for (const test::RunResult* r : {&exe, &module}) {
    ASSERT_EQ(r->exitCode, 0) << r->err;
    EXPECT_NE(r->out.find("(NEEDED)"), std::string::npos) << r->out;
    for (const char* tag : {"(RUNPATH)", "(RPATH)", "libtarnwick_base", kBuild.c_str()})
      EXPECT_EQ(r->out.find(tag), std::string::npos) << tag << "\n" << r->out;
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_EQ(exe.out.find("libstdc++"), std::string::npos) << exe.out;
#endif
}

TEST_F(InstallTest, InstalledProgramConvertsAndDrawsAFrame) {
  EXPECT_EQ(test::RunProgram(At("bin/tarnwick"), {"-v"}).out, "2.7\n");
  test::TempDir out;
  const test::RunResult r =
      test::RunProgram(At("bin/tarnwick"), {"-q", "-i", std::string(TARNWICK_SOURCE_DIR) + "/samples/sample.jpg", "-o",
                                            out.path(), "--fr-solid-left=6", "--fr-solid-left-color=FF0000"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  FIBITMAP* dib = FreeImage_Load(FIF_TARGA, (out / "sample.tga").c_str(), 0);
  ASSERT_NE(dib, nullptr);
  // The frame is drawn by the Qt module; without it the step is skipped.
  const test::Pixel p = test::PixelAt(dib, 2, static_cast<int>(FreeImage_GetHeight(dib)) / 2);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
  FreeImage_Unload(dib);
}

TEST_F(InstallTest, DesktopEntryIsValid) {
  const test::RunResult r = test::RunProgram("desktop-file-validate", {At("share/applications/tarnwick.desktop")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out + r.err, "");
}

// What a distribution asks of a package beside the program: the AppStream
// metadata, valid and naming the desktop entry; the licence in Debian's
// machine-readable form; the changelog, compressed, for this version; the
// manual registered with doc-base under the prefix installed to.
TEST_F(InstallTest, DistributionMetadataIsInstalledAndValid) {
  const std::string metainfo = At("share/metainfo/example.lumacraft.tarnwick.metainfo.xml");
  EXPECT_EQ(test::ReadFile(metainfo),
            test::ReadFile(std::string(TARNWICK_SOURCE_DIR) + "/docs/example.lumacraft.tarnwick.metainfo.xml"));
  const test::RunResult valid = test::RunProgram("appstreamcli", {"validate", "--no-net", "--pedantic", metainfo});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_NE(valid.out.find("Validation was successful"), std::string::npos) << valid.out;
  const std::string component = test::ReadFile(metainfo);
  for (const char* part : {"<launchable type=\"desktop-id\">tarnwick.desktop</launchable>", "<release version=\"2.7\"",
                           "<project_license>MIT</project_license>"})
    EXPECT_NE(component.find(part), std::string::npos) << part;

  const std::string copyright = test::ReadFile(At("share/doc/tarnwick/copyright"));
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos);

  const test::RunResult changelog = test::RunProgram("gzip", {"-dc", At("share/doc/tarnwick/changelog.gz")});
  EXPECT_EQ(changelog.exitCode, 0);
  EXPECT_EQ(changelog.out.rfind("tarnwick (2.7) unstable; urgency=medium\n", 0), 0u) << changelog.out;

  const std::string docBase = test::ReadFile(At("share/doc-base/tarnwick-manual"));
  EXPECT_NE(docBase.find("\nIndex: " + At("share/doc/tarnwick/manual/tarnwick.html") + "\n"), std::string::npos)
      << docBase;
}

TEST_F(InstallTest, InstalledManPageRenders) {
  const test::RunResult r = test::RunProgram("man", {"--warnings", "-l", At("share/man/man1/tarnwick.1.gz")});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("PROFILE FILE"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
