// Batch runs of the built executable on real folder trees: what joins the
// input set, where the outputs go, the lines and exit statuses a script
// reads, resuming, several workers, a second copy, signals and the progress
// line on a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/instance_lock.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::Lines;
using test::ListFolder;
using test::ReadFile;
using test::RunProgram;
using test::RunTarnwick;
using test::WriteFile;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

const Names kBanner{"Tarnwick 2.7", "Copyright (c) 2026 Lumacraft. All rights reserved.",
                    "http://www.lumacraft.example", " "};

// Every file below folder, relative to it, sorted; hidden files included.
Names Tree(const std::string& folder) {
  Names names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_directory()) names.push_back(fs::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The built executable started on its own, for tests that act while it
// runs. Its standard output is read through a pipe.
class Running {
 public:
  explicit Running(const std::vector<std::string>& args, int outFd = -1) {
    int pipeFds[2] = {-1, -1};
    if (outFd < 0 && pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(outFd >= 0 ? outFd : pipeFds[1], 1);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 2);
      std::vector<char*> argv{const_cast<char*>(TARNWICK_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TARNWICK_BIN, argv.data());
      _exit(127);
    }
    if (outFd < 0) {
      close(pipeFds[1]);
      out_ = pipeFds[0];
    }
  }
  ~Running() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
  }
  // Reads standard output until text has appeared in it; false at its end.
  bool ReadUntil(const std::string& text) {
    char buf[4096];
    while (output_.find(text) == std::string::npos) {
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Signal(int sig) const { kill(pid_, sig); }
  // True once the process has ended (its status is then kept for Wait).
  bool Exited() {
    if (status_ >= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    if (out_ >= 0) ReadUntil(std::string(1, '\0'));  // to the end
    if (status_ >= 0) return status_;
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string output_;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(out); }
  std::string Jpeg(const std::string& name, int w = 48, int h = 32) {
    fs::create_directories(fs::path(dir / name).parent_path());
    return test::MakeJpeg(dir / name, w, h);
  }
  test::TempDir dir;
  const std::string in = dir / "in/";
  const std::string out = dir / "out/";
};

TEST_F(BatchTest, FolderTreeMirroredFlatAndTopLevel) {
  for (const char* name : {"in/b.jpg", "in/A.JPG", "in/sub/c.jpeg", "in/sub/deep/d.jpe", "in/sub/deep/e.JIF",
                           "in/.hidden.jpg", "in/.hid/f.jpg", "in/sub/.g.jpg"})
    Jpeg(name);
  WriteFile(in + "sub/broken.jpg", std::string(400, 'x'));
  WriteFile(in + "notes.txt", "not a picture");
  WriteFile(in + "photo.png", "\x89PNG");
  // A link to a folder above: followed, it would never end.
  fs::create_directory_symlink("..", in + "sub/loop");
  fs::create_symlink(in + "b.jpg", in + "linked.jpg");  // a link to a file joins

  const auto mirrored = RunTarnwick({"--input-folder=" + in, "--recursive", "-o", out});
  EXPECT_EQ(mirrored.exitCode, 1);  // one file failed
  const Names converted{"A.tga", "b.tga", "linked.tga", "sub/c.tga", "sub/deep/d.tga", "sub/deep/e.tga"};
  EXPECT_EQ(Lines(mirrored.out), [&] {
    Names lines = kBanner;
    for (const char* l : {"Preparing...", "Importing...", "Import complete, new files added: 7", "Converting..."})
      lines.push_back(l);
    lines.push_back("Failed: " + in + "sub/broken.jpg: not a JPEG or damaged");
    lines.push_back("Conversion complete");
    lines.push_back("Files converted: 6 of 7");
    return lines;
  }());
  EXPECT_EQ(Tree(out), converted);
  EXPECT_EQ(mirrored.err, "");  // no progress line without a terminal
  // The pixels are those of the one-file run.
  ASSERT_EQ(RunTarnwick({"-q", "-i", in + "sub/deep/d.jpe", "-o", dir.path()}).out, "");
  EXPECT_EQ(ReadFile(out + "sub/deep/d.tga"), ReadFile(dir / "d.tga"));

  fs::remove_all(out);
  fs::create_directory(out);
  const auto flat = RunTarnwick({"-q", "--input-folder=" + in, "--recursive", "--no-subfolders", "-o", out});
  EXPECT_EQ(flat.out, "Failed: " + in + "sub/broken.jpg: not a JPEG or damaged\n");
  EXPECT_EQ(Tree(out), (Names{"A.tga", "b.tga", "c.tga", "d.tga", "e.tga", "linked.tga"}));

  // Without --recursive only the folder's own files; without -o the
  // outputs go beside the inputs.
  const auto top = RunTarnwick({"-q", "--input-folder=" + in});
  EXPECT_EQ(top.exitCode, 0);
  EXPECT_EQ(top.out, "");
  for (const char* name : {"A.tga", "b.tga", "linked.tga"}) EXPECT_TRUE(test::Exists(in + name)) << name;
  EXPECT_FALSE(test::Exists(in + "sub/c.tga"));
}

TEST_F(BatchTest, ListFromStandardInputAndFromAFile) {
  Jpeg("in/one.jpg");
  Jpeg("in/two.jpg");
  Jpeg("in/three.jpeg");
  // Relative paths from the current folder, comments, blank lines, a path
  // given twice, a file that is not an accepted input, a missing file.
  const std::string list = "# photos\n\nin/two.jpg\n" + in + "one.jpg\r\n  \nin/two.jpg\nin/x.png\nin/gone.jpg\n";
  const auto piped = RunProgram(
      "/bin/sh", {"-c", "printf '%s' \"$1\" | \"$2\" --input-list=- -q -o \"$3\"", "sh", list, TARNWICK_BIN, out},
      dir.path());
  EXPECT_EQ(piped.exitCode, 1);
  EXPECT_EQ(piped.out, "Failed: " + dir.path() + "in/gone.jpg: cannot be read\n");
  EXPECT_EQ(Tree(out), (Names{"one.tga", "two.tga"}));

  WriteFile(dir / "list.lst", "in/three.jpeg\n");
  const auto fromFile = RunTarnwick({"--input-list=list.lst", "-o", out, "-i", in + "one.jpg"}, dir.path());
  EXPECT_EQ(fromFile.exitCode, 0);
  EXPECT_NE(fromFile.out.find("Import complete, new files added: 2\n"), std::string::npos) << fromFile.out;
  EXPECT_EQ(Tree(out), (Names{"one.tga", "three.tga", "two.tga"}));
}

TEST_F(BatchTest, ExitStatuses) {
  Jpeg("in/good.jpg");
  fs::create_directories(dir / "empty");
  WriteFile(dir / "bad.jpg", "no picture here");
  WriteFile(dir / "notes.txt", "x");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--input-folder=" + in, "-o", out}, 0, ""},
      {{"--input-folder=" + in, "-i", dir / "bad.jpg", "-o", out},
       1,
       "Failed: " + (dir / "bad.jpg") + ": not a JPEG or damaged\n"},
      {{"--input-folder=" + (dir / "empty"), "-o", out},
       1,
       "Conversion stopped\nNo input file(s) found. Please, add valid file(s) and try again!\n"},
      {{"--input-folder=" + (dir / "nosuch"), "-o", out}, 2, "Error: Invalid input folder\n"},
      {{"--input-folder=" + (dir / "notes.txt"), "-o", out}, 2, "Error: Invalid input folder\n"},
      {{"--input-list=" + (dir / "nosuch.lst"), "-o", out}, 2, "Error: Invalid input list\n"},
      {{"--input-list=" + dir.path(), "-o", out}, 2, "Error: Invalid input list\n"},
      {{"--input-folder=" + in, "-o", dir / "nosuch"}, 2, "Error: Invalid output folder\n"},
      {{"--input-folder=" + in, "--jobs=0", "-o", out}, 2, "Error: Invalid jobs value\n"},
      {{"--input-folder=" + in, "--tga-bpp=7", "-o", out}, 2, "Error: Invalid tga-bpp value\n"},
      {{"--input-folder"}, 2, "Error: Incorrect number of parameters\n"},
      // A parameter error before the batch option still gives its status.
      {{"-i", "--exit-status"}, 2, "Error: Incorrect number of parameters\n"},
      // --exit-status alone: the one-file run with an honest status.
      {{"--exit-status", "-i", in + "good.jpg", "-o", out}, 0, ""},
      {{"--exit-status", "-i", dir / "bad.jpg", "-o", out}, 1, "Conversion stopped\n"},
      {{"--exit-status", "-i", dir / "notes.txt", "-o", out},
       1,
       "Conversion stopped\nNo input file(s) found. Please, add valid file(s) and try again!\n"},
      // Without any batch option every path still ends with 0.
      {{"-i", dir / "bad.jpg", "-o", out}, 0, "Conversion stopped\n"},
      {{"-i", dir / "nosuch.jpg", "-o", out}, 0, "Error: Invalid input file\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-q");
    const auto r = RunTarnwick(args);
    EXPECT_EQ(r.exitCode, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
  }
  // A profile may hold the batch keys but not the inputs.
  WriteFile(dir / "p.ini", "[CLI]\n--jobs=0\n--input-folder=/nowhere\n");
  const auto profiled = RunTarnwick({"-q", "--profile=" + (dir / "p.ini"), "-i", in + "good.jpg", "-o", out});
  EXPECT_EQ(profiled.exitCode, 2);
  EXPECT_EQ(profiled.out, "Error: Invalid jobs value\n");
}

// A small file system mounted over a folder, unmounted at the end.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    mounted_ = geteuid() == 0 &&
               RunProgram("mount", {"-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", folder}).exitCode == 0;
  }
  ~SmallDisk() {
    if (mounted_) RunProgram("umount", {folder_});
  }
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// A JPEG whose frame header claims 60000 by 60000 pixels.
std::string HugeClaim(const std::string& jpeg) {
  std::string bytes = jpeg;
  for (size_t i = 2; i + 9 < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && static_cast<unsigned char>(bytes[i + 1]) == 0xC0) {
      bytes[i + 5] = bytes[i + 7] = static_cast<char>(0xEA);
      bytes[i + 6] = bytes[i + 8] = static_cast<char>(0x60);
      break;
    }
  return bytes;
}

TEST_F(BatchTest, EveryFailureNamesItsReason) {
  const std::string good = ReadFile(Jpeg("in/a_good.jpg"));
  WriteFile(in + "b_text.jpg", "plain text, no picture");
  WriteFile(in + "c_empty.jpg", "");
  WriteFile(in + "d_cut.jpg", good.substr(0, 30));
  WriteFile(in + "e_huge.jpg", HugeClaim(good));
  fs::create_directories(in + "f_folder.jpg");  // not a file: only a list names it
  WriteFile(dir / "list", in + "f_folder.jpg\n" + in + "g_missing.jpg\n");
  const auto r = RunTarnwick({"-q", "--input-folder=" + in, "--input-list=" + (dir / "list"), "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out), (Names{
                              "Failed: " + in + "b_text.jpg: not a JPEG or damaged",
                              "Failed: " + in + "c_empty.jpg: not a JPEG or damaged",
                              "Failed: " + in + "d_cut.jpg: not a JPEG or damaged",
                              "Failed: " + in + "e_huge.jpg: too large",
                              "Failed: " + in + "f_folder.jpg: cannot be read",
                              "Failed: " + in + "g_missing.jpg: cannot be read",
                          }));
  EXPECT_EQ(Tree(out), Names{"a_good.tga"});

  // Where the output cannot go.
  fs::remove_all(in);
  Jpeg("in/p.jpg");
  Jpeg("in/sub/q.jpg");
  WriteFile(out + "sub", "a file where the subfolder would be");
  const struct {
    std::vector<std::string> args;
    Names lines;
  } cases[] = {
      {{"--recursive", "-o", out}, {"Failed: " + in + "sub/q.jpg: output folder cannot be written"}},
      {{"-o", out, "--filename-mask=../%filename%.%ext%"},
       {"Failed: " + in + "p.jpg: name leaves the output folder", "Conversion stopped"}},
      {{"-o", in, "--filename-mask=%filename%.jpg"},
       {"Failed: " + in + "p.jpg: output would replace its input", "Conversion stopped"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-q", "--input-folder=" + in};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto f = RunTarnwick(args);
    EXPECT_EQ(Lines(f.out), c.lines) << c.args.back();
  }
  EXPECT_EQ(ReadFile(in + "p.jpg").substr(0, 2), "\xFF\xD8");

  const std::string small = dir / "small/";
  fs::create_directories(small);
  const SmallDisk disk(small, "64k");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here for the full disk";
  Jpeg("big/big.jpg", 200, 200);  // 120000 bytes as a Targa
  const auto full = RunTarnwick({"-q", "--input-folder=" + (dir / "big"), "-o", small});
  EXPECT_EQ(full.out, "Failed: " + (dir / "big/big.jpg") + ": disk full\nConversion stopped\n");
  EXPECT_TRUE(Tree(small).empty());
}

TEST_F(BatchTest, SkipExistingResumesAnInterruptedRun) {
  for (const char* name : {"in/a.jpg", "in/b.jpg", "in/c.jpg", "in/sub/d.jpg"}) Jpeg(name);
  ASSERT_EQ(RunTarnwick({"-q", "--input-folder=" + in, "--recursive", "-o", out}).exitCode, 0);
  const std::string b = ReadFile(out + "b.tga");
  // As if the first run had ended after a.tga and sub/d.tga; a.tga marked
  // to show that it is left alone.
  fs::remove(out + "b.tga");
  fs::remove(out + "c.tga");
  WriteFile(out + "a.tga", "kept");
  const auto resumed = RunTarnwick({"--input-folder=" + in, "--recursive", "--skip-existing", "-o", out});
  EXPECT_EQ(resumed.exitCode, 0);
  const Names lines = Lines(resumed.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Names(lines.end() - 3, lines.end()),
            (Names{"Conversion complete", "Files converted: 2 of 4", "Skipped: 2"}));
  EXPECT_EQ(ReadFile(out + "a.tga"), "kept");
  EXPECT_EQ(ReadFile(out + "b.tga"), b);
  EXPECT_EQ(Tree(out), (Names{"a.tga", "b.tga", "c.tga", "sub/d.tga"}));

  // Names that count: a skipped file keeps its number, so a resumed run
  // names the rest as the first run did.
  const std::string numbered = dir / "numbered/";
  fs::create_directories(numbered);
  const std::vector<std::string> args{"-q", "--input-folder=" + in, "-o", numbered,
                                      "--filename-mask=%n%_%filename%.%ext%"};
  ASSERT_EQ(RunTarnwick(args).exitCode, 0);
  fs::remove(numbered + "00002_b.tga");
  auto again = args;
  again.push_back("--skip-existing");
  EXPECT_EQ(RunTarnwick(again).exitCode, 0);
  EXPECT_EQ(Tree(numbered), (Names{"00001_a.tga", "00002_b.tga", "00003_c.tga"}));
}

TEST_F(BatchTest, AnyNumberOfJobsGivesTheSameNamesAndBytes) {
  for (int i = 0; i < 24; ++i) Jpeg("in/p" + std::to_string(100 + i) + ".jpg", 60 + i * 7, 40 + i * 3);
  // Failed files in between: the counter passes over them.
  WriteFile(in + "p105x.jpg", "broken");
  WriteFile(in + "p117x.jpg", "broken");
  std::vector<std::pair<Names, std::vector<std::string>>> runs;
  for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
    const std::string to = dir / (std::string("out") + jobs + "/");
    fs::create_directories(to);
    const auto r =
        RunTarnwick({"-q", "-d", "--input-folder=" + in, "-o", to, jobs, "--filename-mask=%n%_%filename%_%width%.%ext%",
                     "--width=50", "--height=50", "--width-unit=percent", "--height-unit=percent"});
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> bytes;
    for (const std::string& name : Tree(to)) bytes.push_back(ReadFile(to + name));
    // The debug lines name the output folder; compare them without it.
    std::string lines = r.out;
    for (size_t at; (at = lines.find(to)) != std::string::npos;) lines.replace(at, to.size(), "OUT/");
    runs.push_back({Tree(to), bytes});
    runs.back().second.push_back(lines.substr(lines.find("Processing: ")));
  }
  ASSERT_EQ(runs[0].first.size(), 24u);
  EXPECT_EQ(runs[0].first.front(), "00001_p100_30.tga");
  EXPECT_EQ(runs[0].first[6], "00007_p106_51.tga");
  EXPECT_EQ(runs[0].first, runs[1].first);
  EXPECT_TRUE(runs[0].second == runs[1].second);
}

TEST_F(BatchTest, OneFileRunsAtOnceAllConvertAndWaitTheirTurn) {
  for (int i = 0; i < 16; ++i) Jpeg("in/x" + std::to_string(i) + ".jpg");
  const auto r = RunProgram(
      "/bin/sh", {"-c", "ls in/*.jpg | xargs -P4 -n1 \"$1\" -q -o \"$2\" -i", "sh", TARNWICK_BIN, out}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Tree(out).size(), 16u);

  // While another copy holds the guard, a console copy waits and says so
  // once, then converts.
  auto held = std::make_unique<InstanceLock>("Tarnwick 2.7");
  ASSERT_TRUE(held->Held());
  Running waiting({"-i", in + "x1.jpg", "-o", dir.path()});
  ASSERT_TRUE(waiting.ReadUntil("Waiting for another copy of Tarnwick 2.7 to finish...\n"));
  EXPECT_FALSE(test::Exists(dir / "x1.tga"));
  held.reset();
  EXPECT_EQ(waiting.Wait(), 0);
  EXPECT_EQ(Lines(waiting.output()).front(), "Waiting for another copy of Tarnwick 2.7 to finish...");
  EXPECT_EQ(Lines(waiting.output()).back(), "Files converted: 1 of 1");
  EXPECT_TRUE(test::Exists(dir / "x1.tga"));

  // Quiet: it waits without a word.
  held = std::make_unique<InstanceLock>("Tarnwick 2.7");
  Running quiet({"-q", "-i", in + "x2.jpg", "-o", dir.path()});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(test::Exists(dir / "x2.tga"));
  held.reset();
  EXPECT_EQ(quiet.Wait(), 0);
  EXPECT_EQ(quiet.output(), "");
  EXPECT_TRUE(test::Exists(dir / "x2.tga"));
}

TEST_F(BatchTest, GuardFallsBackWhenItsFileCannotBeUsed) {
  const std::string runtime = dir / "runtime/";
  const std::string tmp = dir / "tmp/";
  fs::create_directories(runtime);
  fs::create_directories(tmp);
  const std::string jpg = Jpeg("g.jpg");
  // A planted link where the lock file goes, and in the temporary folder a
  // lock file of another user.
  fs::create_symlink(dir / "victim", runtime + "Tarnwick 2.7.lock");
  WriteFile(tmp + "Tarnwick 2.7-0.lock", "");
  ASSERT_EQ(chown((tmp + "Tarnwick 2.7-0.lock").c_str(), 65534, 65534), 0);
  const auto r = RunTarnwick({"-q", "-i", jpg, "-o", out}, {}, {"XDG_RUNTIME_DIR=" + runtime, "TMPDIR=" + tmp});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(test::Exists(out + "g.tga"));  // ran without the guard rather than not at all
  EXPECT_FALSE(test::Exists(dir / "victim"));
  // The temporary folder serves when the runtime folder does not.
  fs::remove(tmp + "Tarnwick 2.7-0.lock");
  EXPECT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path()}, {}, {"XDG_RUNTIME_DIR=" + runtime, "TMPDIR=" + tmp}).out,
            "");
  EXPECT_TRUE(test::Exists(tmp + "Tarnwick 2.7-0.lock"));
  EXPECT_TRUE(fs::is_symlink(runtime + "Tarnwick 2.7.lock"));
}

// Names of hidden files below folder: temporary files of a save.
Names Hidden(const std::string& folder) {
  Names hidden;
  for (const std::string& name : Tree(folder))
    if (fs::path(name).filename().string()[0] == '.') hidden.push_back(name);
  return hidden;
}

// Every output in folder whole: it reads back at its full size.
void ExpectWhole(const std::string& folder, unsigned pixels) {
  for (const std::string& name : Tree(folder)) {
    FIBITMAP* dib = FreeImage_Load(FIF_TARGA, (folder + name).c_str(), 0);
    ASSERT_NE(dib, nullptr) << name;
    EXPECT_EQ(FreeImage_GetWidth(dib) * FreeImage_GetHeight(dib), pixels);
    FreeImage_Unload(dib);
  }
}

TEST_F(BatchTest, InterruptedBatchLeavesOnlyWholeFiles) {
  // Each file is enlarged with the slowest filter, so that the batch lasts
  // seconds however fast the machine is, and the signal surely comes while
  // files are still waiting.
  for (int i = 0; i < 120; ++i) Jpeg("in/s" + std::to_string(1000 + i) + ".jpg", 640, 480);
  Running run({"--input-folder=" + in, "--jobs=2", "-o", out, "--exit-status", "--width=2000", "--height=1500",
               "--resize-algorithm=lanczos"});
  ASSERT_TRUE(run.ReadUntil("Converting...\n"));
  while (Tree(out).empty() && !run.Exited()) std::this_thread::yield();
  run.Signal(SIGINT);
  // Stopped between files, with the summary of what was done.
  EXPECT_EQ(run.Wait(), 1);
  const Names written = Tree(out);
  EXPECT_TRUE(Hidden(out).empty());
  EXPECT_LT(written.size(), 120u);
  ExpectWhole(out, 2000 * 1500);
  const Names lines = Lines(run.output());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Conversion stopped");
  EXPECT_EQ(lines.back(), "Files converted: " + std::to_string(written.size()) + " of 120");
  EXPECT_GE(written.size(), 1u);

  // A second press ends it at once, while large files are still under way.
  const std::string large = dir / "large/";
  for (int i = 0; i < 8; ++i) Jpeg("large/l" + std::to_string(i) + ".jpg", 3000, 2000);
  fs::remove_all(out);
  fs::create_directories(out);
  Running twice({"-q", "--input-folder=" + large, "--jobs=2", "-o", out});
  while (Hidden(out).empty() && !twice.Exited()) std::this_thread::yield();
  twice.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // two signals sent at once would merge
  twice.Signal(SIGINT);
  EXPECT_EQ(twice.Wait(), 128 + SIGINT);
  EXPECT_TRUE(Hidden(out).empty());
  EXPECT_LT(Tree(out).size(), 8u);
  ExpectWhole(out, 3000 * 2000);
}

TEST_F(BatchTest, EndingSignalsAndDeadRunsLeaveNoTemporaryFile) {
  // What a run killed outright left: removed by the next run that writes
  // the same output; other names are left alone.
  const std::string jpg = Jpeg("in/a.jpg");
  for (const char* name : {".a.tga.Xy12Zq", ".a.tga.Q9w8e7", ".b.tga.Xy12Zq", ".a.tga.short", ".a.tga.Xy12Zq9"})
    WriteFile(out + name, "stale");
  ASSERT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", out}).out, "");
  EXPECT_EQ(Tree(out), (Names{".a.tga.Xy12Zq9", ".a.tga.short", ".b.tga.Xy12Zq", "a.tga"}));

  // Each ending signal during the save of a large image: the run ends as the
  // signal does, the temporary file goes with it, an earlier output stays
  // whole.
  const std::string big = Jpeg("big.jpg", 4000, 3000);
  const std::string bigOut = dir / "bigout/";
  fs::create_directories(bigOut);
  WriteFile(bigOut + "big.tga", "earlier output");
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    Running run({"-q", "-i", big, "-o", bigOut});
    // Signal once the temporary file exists: the save is under way.
    while (Hidden(bigOut).empty() && !run.Exited()) std::this_thread::yield();
    run.Signal(sig);
    const int status = run.Wait();
    if (status == 0) continue;  // the save won the race: nothing to see
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(Tree(bigOut), Names{"big.tga"});
    EXPECT_EQ(ReadFile(bigOut + "big.tga"), "earlier output");
  }
}

TEST_F(BatchTest, ClosedOutputPipeDropsLinesNotTheRun) {
  const std::string jpg = Jpeg("p.jpg");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads
  Running run({"-i", jpg, "-o", out}, fds[1]);
  close(fds[1]);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(test::Exists(out + "p.tga"));
}

TEST_F(BatchTest, ProgressLineOnlyOnATerminal) {
  for (int i = 0; i < 6; ++i) Jpeg("in/t" + std::to_string(i) + ".jpg", 1200, 900);
  WriteFile(in + "t9.jpg", "broken");
  // script gives the run a real terminal for both outputs.
  const std::string command =
      std::string("'") + TARNWICK_BIN + "' --input-folder='" + in + "' -o '" + out + "' --jobs=1";
  const auto tty = RunProgram("script", {"-qec", command, "/dev/null"});
  EXPECT_EQ(tty.exitCode, 1) << tty.out;
  EXPECT_NE(tty.out.find("\r\033[K0 of 7 files, 0%, 0 failed, 0:00 elapsed, --:-- left"), std::string::npos) << tty.out;
  // Cleared at the end: the summary lines come after the last rewrite.
  const size_t lastClear = tty.out.rfind("\r\033[K");
  ASSERT_NE(lastClear, std::string::npos);
  EXPECT_EQ(tty.out.substr(lastClear + 4, 19), "Conversion complete");
  // The failure line stands on its own line, not after progress text.
  EXPECT_NE(tty.out.find("\r\033[KFailed: " + in + "t9.jpg: not a JPEG or damaged"), std::string::npos) << tty.out;
  // Quiet: nothing of it.
  fs::remove_all(out);
  fs::create_directories(out);
  const auto quiet = RunProgram("script", {"-qec", command + " -q", "/dev/null"});
  EXPECT_EQ(quiet.out.find(" files, "), std::string::npos) << quiet.out;
  // Standard error redirected: nothing of it either, on either output.
  fs::remove_all(out);
  fs::create_directories(out);
  const auto redirected = RunProgram("script", {"-qec", command + " 2>/dev/null", "/dev/null"});
  EXPECT_EQ(redirected.out.find(" files, "), std::string::npos);
  EXPECT_NE(redirected.out.find("Files converted: 6 of 7"), std::string::npos);
}

TEST_F(BatchTest, OneFileRunKeepsItsLines) {
  const std::string jpg = Jpeg("one.jpg");
  WriteFile(dir / "bad.jpg", "broken");
  const auto ok = RunTarnwick({"-d", "-q", "-i", jpg, "-o", out});
  const Names lines = Lines(ok.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Names(lines.end() - 3, lines.end()), (Names{"Processing: " + jpg, "Saving As: " + out + "one.tga", "OK"}));
  const auto bad = RunTarnwick({"-q", "-d", "-i", dir / "bad.jpg", "-o", out});
  EXPECT_EQ(bad.exitCode, 0);
  const Names badLines = Lines(bad.out);
  EXPECT_EQ(Names(badLines.end() - 4, badLines.end()),
            (Names{"Processing: " + (dir / "bad.jpg"), "Saving As: ", "Not OK", "Conversion stopped"}));
  EXPECT_EQ(bad.out.find("Failed: "), std::string::npos);
  EXPECT_EQ(bad.err, "");
}

TEST_F(BatchTest, MemoryShortfallReadsAsTooLarge) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not run under an address-space limit";
#else
  // Under a 400 MB address-space limit, a progressive 16000 by 12000
  // picture needs 192 MB of bitmap and 384 MB of coefficients: it fails as
  // too large, not as a damaged file, and the small one beside it converts.
  Jpeg("in/a_small.jpg");
  WriteFile(in + "b_large.jpg", test::FlatJpeg(16000, 12000, true));
  const auto r = RunProgram("sh", {"-c", "ulimit -v 409600; exec \"$@\"", "sh", TARNWICK_BIN, "-q", "--jobs=2",
                                   "--input-folder=" + in, "-o", out});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(Lines(r.out), Names{"Failed: " + in + "b_large.jpg: too large"});
  EXPECT_EQ(Tree(out), Names{"a_small.tga"});
#endif
}

}  // namespace
}  // namespace tarnwick
