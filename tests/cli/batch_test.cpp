// Batch runs of the built executable on real folder trees: what joins the
// input set, where the outputs go, the lines and exit statuses a script
// reads, resuming, several workers, a second copy, signals and the progress
// line on a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/instance_lock.h"
#include "support/fixtures.h"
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

constexpr auto& Tree = test::ListTree;

// The built executable started on its own, for tests that act while it
// runs. Its standard output is read through a pipe; with a list, its
// standard input is a pipe this side writes (Feed, then EndInput).
class Running {
 public:
  struct Options {
    int outFd = -1;             // standard output elsewhere than the pipe
    bool listOnInput = false;   // standard input from Feed
    bool ignoreHangup = false;  // started as nohup starts it
  };
  explicit Running(const std::vector<std::string>& args) : Running(args, Options{}) {}
  Running(const std::vector<std::string>& args, int outFd) : Running(args, Options{outFd}) {}
  Running(const std::vector<std::string>& args, const Options& options) {
    int pipeFds[2] = {-1, -1}, inFds[2] = {-1, -1};
    if (options.outFd < 0 && pipe2(pipeFds, O_CLOEXEC) != 0) return;
    if (options.listOnInput && pipe2(inFds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(options.outFd >= 0 ? options.outFd : pipeFds[1], 1);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(options.listOnInput ? inFds[0] : devnull, 0);
      dup2(devnull, 2);
      if (options.ignoreHangup) signal(SIGHUP, SIG_IGN);
      std::vector<char*> argv{const_cast<char*>(TARNWICK_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TARNWICK_BIN, argv.data());
      _exit(127);
    }
    if (options.outFd < 0) {
      close(pipeFds[1]);
      out_ = pipeFds[0];
    }
    if (options.listOnInput) {
      close(inFds[0]);
      in_ = inFds[1];
    }
  }
  ~Running() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
    EndInput();
  }
  // Writes to the run's standard input; a run that has ended already (a
  // stop before it began to read) leaves the text unread.
  void Feed(const std::string& text) const {
    ::signal(SIGPIPE, SIG_IGN);
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(in_, text.data() + at, text.size() - at);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }
  void EndInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  pid_t pid() const { return pid_; }
  // Stops the process (SIGSTOP) and waits until it is stopped; false when
  // it has ended instead.
  bool Freeze() {
    kill(pid_, SIGSTOP);
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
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
  int in_ = -1;
  int status_ = -1;
  std::string output_;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(out); }
  std::string Jpeg(const std::string& name, int w = 48, int h = 32) { return test::MakeJpeg(dir / name, w, h); }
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
  WriteFile(dir / "long.lst", in + "good.jpg\n" + std::string(5000, 'a') + ".jpg\n");
  const std::string kSkipMaskError =
      "Error: Invalid skip-existing: the filename mask holds %rnd% or a date or time token\n";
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
      // A resumed run cannot find names drawn at random or read from the clock.
      {{"--input-folder=" + in, "--skip-existing", "--filename-mask=tex_%rnd%", "-o", out}, 2, kSkipMaskError},
      {{"--input-folder=" + in, "--skip-existing", "--filename-mask=%filename%_%HH%%ii%", "-o", out},
       2,
       kSkipMaskError},
      // A list without line ends fails instead of growing without bound.
      {{"--input-list=/dev/zero", "-o", out}, 2, "Error: Invalid input list: a line is longer than 4096 bytes\n"},
      {{"--input-list=" + (dir / "long.lst"), "-o", out},
       2,
       "Error: Invalid input list: a line is longer than 4096 bytes\n"},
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
      {{"-o", out, "--filename-mask=%filename%/"},
       {"Failed: " + in + "p.jpg: output name has no file name", "Conversion stopped"}},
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

// The width a Targa's header gives.
int TargaWidth(const std::string& bytes) {
  return bytes.size() < 18 ? -1 : static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8;
}

TEST_F(BatchTest, NoFileReplacesAnOutputItsRunHasWritten) {
  // A flat batch of two files of one name: the first is kept, the second
  // fails and says why, and the summary counts only the file that exists.
  Jpeg("in/x/dup.jpg", 48, 32);
  Jpeg("in/y/dup.jpg", 64, 40);
  const auto flat = RunTarnwick({"--input-folder=" + in, "--recursive", "--no-subfolders", "-o", out});
  EXPECT_EQ(flat.exitCode, 1);
  const Names lines = Lines(flat.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Names(lines.end() - 3, lines.end()),
            (Names{"Failed: " + in + "y/dup.jpg: output name already written by this run", "Conversion complete",
                   "Files converted: 1 of 2"}));
  EXPECT_EQ(Tree(out), Names{"dup.tga"});
  EXPECT_EQ(TargaWidth(ReadFile(out + "dup.tga")), 48);

  // Mirrored, in one folder: names that differ in the extension or its case.
  const std::string same = dir / "same/";
  const std::string sameOut = dir / "sameout/";
  for (const char* name : {"same/dup.jpg", "same/dup.jpeg", "same/Case.jpg", "same/Case.JPG"}) Jpeg(name);
  fs::create_directories(sameOut);
  fs::create_directories(dir / "listed");
  const auto mirrored = RunTarnwick({"-q", "--input-folder=" + same, "-o", sameOut});
  EXPECT_EQ(mirrored.exitCode, 1);
  EXPECT_EQ(Lines(mirrored.out), (Names{"Failed: " + same + "Case.jpg: output name already written by this run",
                                        "Failed: " + same + "dup.jpg: output name already written by this run"}));
  EXPECT_EQ(Tree(sameOut), (Names{"Case.tga", "dup.tga"}));

  // One file spelled three ways in a list is one input.
  const auto listed = RunProgram(
      "/bin/sh",
      {"-c", "printf './in/x/dup.jpg\\nin/x/dup.jpg\\nin/y/../x/dup.jpg\\n' | \"$1\" --input-list=- -o \"$2\"", "sh",
       TARNWICK_BIN, dir / "listed/"},
      dir.path());
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("Import complete, new files added: 1\n"), std::string::npos) << listed.out;
  EXPECT_EQ(Tree(dir / "listed"), Names{"dup.tga"});
}

TEST_F(BatchTest, SubfoldersLieBelowTheSourceFolderAndItsDescriptor) {
  // The source folder's own text again below it, and a backslash in a
  // folder name: both kept as folders under the output folder.
  const std::string again = in + "2023" + in;
  fs::create_directories(again);
  test::MakeJpeg(again + "p.jpg", 48, 32);
  Jpeg("in/a\\b/q.jpg");
  // A link planted in the output tree: no folder is made through it.
  Jpeg("in/sub/deep/r.jpg");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", out + "sub");
  const auto r = RunTarnwick({"-q", "--input-folder=" + in, "--recursive", "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Failed: " + in + "sub/deep/r.jpg: name leaves the output folder\n");
  EXPECT_EQ(Tree(out), (Names{"2023" + in + "p.tga", "a\\b/q.tga"}));
  EXPECT_EQ(Tree(dir / "elsewhere"), Names{});
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(BatchTest, RunsIntoOneFolderUnderSkipExistingConvertEachFileOnce) {
  // Two runs that no guard orders (each has its own runtime folder, as a
  // desktop session and a cron job have) over one tree into one folder.
  // Large enough that both are at work on the same files at once.
  for (int i = 0; i < 16; ++i) Jpeg("in/p" + std::to_string(10 + i) + ".jpg", 1200 + i, 900);
  const std::string single = dir / "single/";
  fs::create_directories(single);
  ASSERT_EQ(RunTarnwick({"-q", "--input-folder=" + in, "-o", single}).exitCode, 0);
  test::RunResult results[2];
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i) {
    const std::string runtime = dir / ("runtime" + std::to_string(i));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    runs.emplace_back([&, i, runtime] {
      results[i] = RunTarnwick({"--input-folder=" + in, "--skip-existing", "--jobs=2", "-o", out}, {},
                               {"XDG_RUNTIME_DIR=" + runtime});
    });
  }
  for (std::thread& run : runs) run.join();
  int converted = 0;
  for (const auto& result : results) {
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out.find("Failed:"), std::string::npos) << result.out;
    const size_t at = result.out.find("Files converted: ");
    ASSERT_NE(at, std::string::npos) << result.out;
    converted += std::atoi(result.out.c_str() + at + 17);
  }
  // Each file committed by exactly one run; the other skipped it.
  EXPECT_EQ(converted, 16);
  EXPECT_EQ(Tree(out), Tree(single));
  for (const std::string& name : Tree(single)) EXPECT_EQ(ReadFile(out + name), ReadFile(single + name)) << name;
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
  for (int i = 0; i < 24; ++i)
    Jpeg(std::string(i % 3 == 2 ? "in/sub/" : "in/") + "p" + std::to_string(100 + i) + ".jpg", 60 + i * 7, 40 + i * 3);
  // Failed files in between: the counter passes over them.
  WriteFile(in + "p105x.jpg", "broken");
  WriteFile(in + "sub/p117x.jpg", "broken");
  struct Case {
    const char* mask;
    bool skipExisting;
  };
  for (const Case& c : {Case{"%n%_%filename%_%width%.%ext%", false}, Case{"%filename%_%width%.%ext%", true}}) {
    SCOPED_TRACE(c.mask);
    std::vector<std::pair<Names, std::vector<std::string>>> runs;
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      const std::string to = dir / (std::string("out") + jobs + (c.skipExisting ? "skip/" : "/"));
      fs::create_directories(to + "sub");
      // An output of an earlier run, kept under --skip-existing.
      if (c.skipExisting) WriteFile(to + "sub/p102_37.tga", "earlier");
      std::vector<std::string> args{"-q",
                                    "-d",
                                    "--input-folder=" + in,
                                    "--recursive",
                                    "-o",
                                    to,
                                    jobs,
                                    std::string("--filename-mask=") + c.mask,
                                    "--width=50",
                                    "--height=50",
                                    "--width-unit=percent",
                                    "--height-unit=percent"};
      if (c.skipExisting) args.push_back("--skip-existing");
      const auto r = RunTarnwick(args, {}, {"LD_DEBUG=files"});
      EXPECT_EQ(r.exitCode, 1);
      // Every file was streamed: FreeImage, which any whole bitmap needs,
      // was never even mapped.
      EXPECT_EQ(r.err.find("libfreeimage"), std::string::npos) << jobs;
      EXPECT_NE(r.err.find("libjpeg"), std::string::npos);
      std::vector<std::string> bytes;
      for (const std::string& name : Tree(to)) bytes.push_back(ReadFile(to + name));
      // The debug lines name the output folder; compare them without it.
      std::string lines = r.out;
      for (size_t at; (at = lines.find(to)) != std::string::npos;) lines.replace(at, to.size(), "OUT/");
      runs.push_back({Tree(to), bytes});
      runs.back().second.push_back(lines.substr(lines.find("Processing: ")));
    }
    ASSERT_EQ(runs[0].first.size(), 24u);
    if (c.skipExisting) {
      EXPECT_EQ(runs[0].first[16], "sub/p102_37.tga");
      EXPECT_EQ(runs[0].second[16], "earlier");
    } else {
      EXPECT_EQ(runs[0].first.front(), "00001_p100_30.tga");
      EXPECT_EQ(runs[0].first[4], "00005_p106_51.tga");
      EXPECT_EQ(runs[0].first[16], "sub/00017_p102_37.tga");
    }
    EXPECT_EQ(runs[0].first, runs[1].first);
    EXPECT_TRUE(runs[0].second == runs[1].second);
  }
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
  // A planted link where the lock file goes; in the temporary folder the
  // private folder's name taken by another user, then by a link.
  const std::string own = tmp + "tarnwick-" + std::to_string(geteuid());
  const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "TMPDIR=" + tmp};
  fs::create_symlink(dir / "victim", runtime + "Tarnwick 2.7.lock");
  fs::create_directories(own);
  ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
  const auto r = RunTarnwick({"-q", "-i", jpg, "-o", out}, {}, env);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(test::Exists(out + "g.tga"));  // ran without the guard rather than not at all
  EXPECT_FALSE(test::Exists(dir / "victim"));
  EXPECT_TRUE(fs::is_empty(own));
  fs::remove(own);
  fs::create_directories(dir / "planted");
  fs::create_directory_symlink(dir / "planted", own);
  EXPECT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path()}, {}, env).out, "");
  EXPECT_TRUE(fs::is_empty(dir / "planted"));
  // The private folder serves when the runtime folder does not: made for
  // this user alone, or closed again when it was left open.
  fs::remove(own);
  EXPECT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path()}, {}, env).out, "");
  EXPECT_TRUE(test::Exists(own + "/Tarnwick 2.7.lock"));
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::permissions(own, fs::perms::all);
  EXPECT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", dir.path()}, {}, env).out, "");
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_symlink(runtime + "Tarnwick 2.7.lock"));
}

// True while the process holds a temporary file open in folder (ending
// with "/"): a save under way, whether the file has a hidden name or none
// (an unnamed file shows as "(deleted)"). A committed output is no longer
// temporary.
bool SavingInto(pid_t pid, const std::string& folder) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (ec || target.size() <= folder.size() || target.compare(0, folder.size(), folder) != 0) continue;
    const std::string deleted = " (deleted)";
    if (target[folder.size()] == '.' || (target.size() > deleted.size() &&
                                         target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0))
      return true;
  }
  return false;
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
  // Stopped between files, with the summary of what was done, then ended
  // by the signal, so that a shell loop around it stops too.
  EXPECT_EQ(run.Wait(), 128 + SIGINT);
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
  // the same output. What is not provably a leftover stays: a user's files
  // (in the shapes other programs give their temporary files too), another
  // target's leftover, and a temporary file whose writer holds its lock.
  const std::string jpg = Jpeg("in/a.jpg");
  for (const char* name : {".a.tga.backup", ".a.tga.Draft1", ".a.tga.Xy12Zq", ".a.tga.tarnwick-0", ".a.tga.tarnwick-1",
                           ".b.tga.tarnwick-0"})
    WriteFile(out + name, "stale");
  const int live = open((out + ".a.tga.tarnwick-1").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  ASSERT_EQ(RunTarnwick({"-q", "-i", jpg, "-o", out}).out, "");
  EXPECT_EQ(Tree(out), (Names{".a.tga.Draft1", ".a.tga.Xy12Zq", ".a.tga.backup", ".a.tga.tarnwick-1",
                              ".b.tga.tarnwick-0", "a.tga"}));
  close(live);

  // Each ending signal during the save of a large image: the run ends as the
  // signal does, the temporary file goes with it, an earlier output stays
  // whole. The signal is sent while the run is frozen with a file open in
  // the output folder, so it surely lands in the save; a run that froze
  // only after its save is tried again.
  const std::string big = Jpeg("big.jpg", 4000, 3000);
  const std::string bigOut = dir / "bigout/";
  fs::create_directories(bigOut);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    bool landed = false;
    for (int attempt = 0; attempt < 10 && !landed; ++attempt) {
      WriteFile(bigOut + "big.tga", "earlier output");
      Running run({"-q", "-i", big, "-o", bigOut});
      while (!SavingInto(run.pid(), bigOut) && !run.Exited()) std::this_thread::yield();
      if (!run.Freeze() || !SavingInto(run.pid(), bigOut)) continue;
      landed = true;
      run.Signal(sig);
      run.Signal(SIGCONT);
      EXPECT_EQ(run.Wait(), 128 + sig);
      EXPECT_EQ(Tree(bigOut), Names{"big.tga"});
      EXPECT_EQ(ReadFile(bigOut + "big.tga"), "earlier output");
    }
    EXPECT_TRUE(landed) << "no run could be caught in its save";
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

TEST_F(BatchTest, ControlCharactersInPathsAreEscaped) {
  // Broken files whose names hold a line end, a tab, a bell and a
  // backslash: each gives exactly one line, and no name forges another.
  fs::create_directories(in);
  for (const char* name : {"back\\slash.jpg", "bad\nFailed: x.jpg", "bell\a.jpg", "tab\there.jpg"})
    WriteFile(in + name, "broken");
  const auto r = RunTarnwick({"-q", "--input-folder=" + in, "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out), (Names{
                              "Failed: " + in + "back\\\\slash.jpg: not a JPEG or damaged",
                              "Failed: " + in + "bad\\nFailed: x.jpg: not a JPEG or damaged",
                              "Failed: " + in + "bell\\x07.jpg: not a JPEG or damaged",
                              "Failed: " + in + "tab\\there.jpg: not a JPEG or damaged",
                              "Conversion stopped",
                          }));
  // The debug lines of a batch too, those of the folders given included.
  const std::string odd = dir / "odd\nname/";
  fs::create_directories(odd);
  const auto debug = RunTarnwick({"-q", "-d", "--input-folder=" + in, "-o", odd});
  const Names lines = Lines(debug.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Processing: " + in + "bad\\nFailed: x.jpg"), lines.end())
      << debug.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Output: " + dir.path() + "odd\\nname/"), lines.end()) << debug.out;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Failed: ", 0) == 0; }),
            4);
}

TEST_F(BatchTest, DamagedInputIsConvertedAndSaid) {
  const std::string whole = ReadFile(Jpeg("in/a_whole.jpg", 320, 240));
  // Cut in the middle of its scan: the codec fills the rest with grey.
  WriteFile(in + "b_cut.jpg", whole.substr(0, whole.size() * 6 / 10));
  // The same for a CMYK file, which FreeImage's own reader decodes.
  ASSERT_EQ(RunProgram("convert", {in + "a_whole.jpg", "-colorspace", "CMYK", dir / "cmyk.jpg"}).exitCode, 0);
  const std::string cmyk = ReadFile(dir / "cmyk.jpg");
  ASSERT_EQ(cmyk.substr(0, 2), "\xFF\xD8");
  WriteFile(in + "c_cmyk_cut.jpg", cmyk.substr(0, cmyk.size() * 6 / 10));
  // A whole image with a cut thumbnail (a JFXX segment) is not damaged.
  const std::string thumbnail = ReadFile(Jpeg("thumb.jpg", 32, 24));
  const std::string payload = std::string("JFXX\0\x10", 6) + thumbnail.substr(0, thumbnail.size() * 6 / 10);
  const std::string segment =
      std::string{'\xFF', '\xE0', static_cast<char>((payload.size() + 2) >> 8), static_cast<char>(payload.size() + 2)} +
      payload;
  WriteFile(in + "d_thumb_cut.jpg", whole.substr(0, 2) + segment + whole.substr(2));
  const auto r = RunTarnwick({"--input-folder=" + in, "-o", out});
  EXPECT_EQ(r.exitCode, 0);
  const Names lines = Lines(r.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Names(lines.end() - 4, lines.end()),
            (Names{"Damaged: " + in + "b_cut.jpg", "Damaged: " + in + "c_cmyk_cut.jpg", "Conversion complete",
                   "Files converted: 4 of 4"}));
  EXPECT_EQ(Tree(out), (Names{"a_whole.tga", "b_cut.tga", "c_cmyk_cut.tga", "d_thumb_cut.tga"}));
  // The bottom rows are the codec's grey fill.
  FIBITMAP* cut = FreeImage_Load(FIF_TARGA, (out + "b_cut.tga").c_str());
  ASSERT_NE(cut, nullptr);
  const test::Pixel bottom = test::PixelAt(cut, 5, 235);
  EXPECT_TRUE(test::Near(bottom, {128, 128, 128})) << test::Show(bottom);
  FreeImage_Unload(cut);
  // Quiet, it is still said; the one-file run keeps its lines.
  fs::create_directories(dir / "q");
  EXPECT_EQ(RunTarnwick({"-q", "--input-folder=" + in, "-o", dir / "q"}).out,
            "Damaged: " + in + "b_cut.jpg\nDamaged: " + in + "c_cmyk_cut.jpg\n");
  const auto one = RunTarnwick({"-i", in + "b_cut.jpg", "-o", dir / "q"});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(one.out.find("Damaged"), std::string::npos);
  EXPECT_EQ(Lines(one.out).back(), "Files converted: 1 of 1");
}

TEST_F(BatchTest, UnreadableSubfolderFailsAsAnUnprivilegedUser) {
  if (geteuid() != 0) TARNWICK_SKIP_UNLESS_CI("needs root to switch to an unprivileged user");
  const std::vector<std::string> nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
  auto asNobody = [&](std::vector<std::string> args) {
    args.insert(args.begin(), TARNWICK_BIN);
    args.insert(args.begin(), nobody.begin(), nobody.end());
    return RunProgram("setpriv", args, {}, {"XDG_RUNTIME_DIR=" + dir.path()});
  };
  if (asNobody({"-v"}).out != "2.7\n") TARNWICK_SKIP_UNLESS_CI("setpriv cannot run the build as another user here");
  Jpeg("in/a.jpg");
  Jpeg("in/locked/b.jpg");
  Jpeg("in/open/c.jpg");
  for (const std::string& folder : {dir.path(), in, in + "open/"}) chmod(folder.c_str(), 0755);
  chmod((in + "locked").c_str(), 0700);  // root's own: nobody cannot list it
  chmod(out.c_str(), 0777);
  for (const char* name : {"a.jpg", "open/c.jpg"}) chmod((in + name).c_str(), 0644);
  const auto r = asNobody({"-q", "--input-folder=" + in, "--recursive", "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Failed: " + in + "locked: cannot be read\n");
  EXPECT_EQ(Tree(out), (Names{"a.tga", "open/c.tga"}));
}

TEST_F(BatchTest, RelativeOutputFoldersComeFromTheCurrentFolder) {
  Jpeg("in/a.jpg");
  fs::create_directories(dir / "rel");
  fs::create_directories(dir / "up");
  const struct {
    std::vector<std::string> args;
    std::string cwd;
    std::string written;  // below dir
  } cases[] = {
      {{"--input-folder=in", "-o", "rel"}, dir.path(), "rel/a.tga"},
      {{"--input-folder=.", "-o", "./../up"}, in, "up/a.tga"},
      {{"--input-folder=.", "-o", "../up/"}, in, "up/a.tga"},
      // Without -o, beside the inputs, taken from the current folder too.
      {{"--jobs=1", "-i", "in/a.jpg"}, dir.path(), "in/a.tga"},
      {{"--input-list=-"}, in, "in/a.tga"},  // a list alone: the current folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r =
        c.args.front() == "--input-list=-"
            ? RunProgram("/bin/sh", {"-c", "echo a.jpg | \"$0\" \"$@\"", TARNWICK_BIN, "-q", "--input-list=-"}, c.cwd)
            : RunTarnwick(args, c.cwd);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(test::Exists(dir / c.written));
    fs::remove(dir / c.written);
  }
  // The one-file run keeps the program's folder, where rel does not exist.
  EXPECT_EQ(RunTarnwick({"-q", "-i", "in/a.jpg", "-o", "rel"}, dir.path()).out, "Error: Invalid output folder\n");
  EXPECT_EQ(RunTarnwick({"-q", "-i", "a.jpg", "-o", "../up"}, in).out, "Error: Incorrect output folder\n");
  EXPECT_TRUE(Tree(dir / "rel").empty());
}

// A stop while the inputs are still being collected, with the list given on
// standard input: the run converts nothing, says so, and ends by the signal.
// A hangup that nohup ignored stays ignored.
TEST_F(BatchTest, SignalsWhileCollecting) {
  for (int i = 0; i < 4; ++i) Jpeg("in/c" + std::to_string(i) + ".jpg");
  const std::string list = in + "c0.jpg\n" + in + "c1.jpg\n" + in + "c2.jpg\n" + in + "c3.jpg\n";
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Running::Options options;
    options.listOnInput = true;
    Running run({"--input-list=-", "-o", out}, options);
    ASSERT_TRUE(run.ReadUntil("Importing...\n"));
    run.Signal(sig);
    run.Feed(list);
    run.EndInput();
    EXPECT_EQ(run.Wait(), 128 + sig);
    const Names lines = Lines(run.output());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Importing...");
    EXPECT_EQ(lines[lines.size() - 2], "Conversion stopped");
    EXPECT_EQ(lines.back().rfind("Files converted: 0 of ", 0), 0u) << lines.back();
    EXPECT_TRUE(Tree(out).empty());
  }

  Running::Options nohup;
  nohup.listOnInput = true;
  nohup.ignoreHangup = true;
  Running run({"--input-list=-", "-o", out}, nohup);
  ASSERT_TRUE(run.ReadUntil("Importing...\n"));
  run.Signal(SIGHUP);
  run.Feed(list);
  run.EndInput();
  EXPECT_EQ(run.Wait(), 0);
  const Names lines = Lines(run.output());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Names(lines.end() - 2, lines.end()), (Names{"Conversion complete", "Files converted: 4 of 4"}));
  EXPECT_EQ(Tree(out), (Names{"c0.tga", "c1.tga", "c2.tga", "c3.tga"}));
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
