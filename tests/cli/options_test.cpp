/*
 * Tests the command-line parameter parser: how a parameter splits into option name and value, how
 * each form lands in the settings, run context, working state and flags, which errors stop the
 * parse, and how profile files apply. Parse resets all four state objects before each call, so one
 * test can parse many times. Outcome flattens everything a parse leaves into one string, so two
 * parses can be compared whole. A table test checks that run-option names resolve uniquely.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

class OptionsTest : public ::testing::Test {
 protected:
  // Tests that read s before any Parse still see the defaults.
  void SetUp() override { Defaults(s, true, {}, 0); }
  // Parses the parameters into fresh state; returns the error text.
  std::string Parse(std::vector<std::string> params) {
    // Each object is rebuilt so that nothing from an earlier parse in the same test leaks into the
    // next one.
    Defaults(s, true, {}, 0);
    run = RunContext{};
    state = WorkingState{};
    cl = CommandLine{};
    cl.params = std::move(params);
    ParseParameters(cl, s, run, state);
    return cl.error;
  }

  // Everything a parse leaves behind, as one text.
  std::string Outcome() const {
    // Fields are joined with "|" so that an empty field still holds its place; flags appear as a
    // word or as nothing.
    std::string text = cl.error + "|" + (cl.quiet ? "quiet" : "") + "|" + (cl.pause ? "pause" : "") + "|" +
                       state.commandLineInput + "|" + run.runMode + "|" + (run.consoleMode ? "console" : "") + "|" +
                       run.outputFolder + "|" + run.outputExtension;
    // Every setting from AllSettings is appended, read by its type, so a change to any of them
    // shows in the text.
    for (const SettingDef& def : AllSettings()) {
      text += std::string("|") + def.key + "=";
      if (def.type == SettingType::Float)
        text += std::to_string(GetFloat(s, def));
      else if (IsNumeric(def))
        text += std::to_string(GetInteger(s, def));
      else
        text += GetText(s, def);
    }
    return text;
  }

  Settings s;
  RunContext run;
  WorkingState state;
  CommandLine cl;
  // Holds the profile files, and gives paths that do not exist.
  test::TempDir dir;
};

TEST_F(OptionsTest, NamesAndValues) {
  // Long names are trimmed, upper-cased and cut at "="; a short name keeps its whole text, so
  // "-x=1" is no "-X". Text without a leading dash gives an empty name.
  EXPECT_EQ(OptionName("  --Jpg-Quality=80 "), "--JPG-QUALITY");
  EXPECT_EQ(OptionName("-i"), "-I");
  EXPECT_EQ(OptionName("-x=1"), "-X=1");
  EXPECT_EQ(OptionName("photo.jpg"), "");
  // The value is everything after the first "=", or the whole trimmed parameter when there is
  // none.
  EXPECT_EQ(OptionValue("--width=800px"), "800px");
  EXPECT_EQ(OptionValue("--a=b=c"), "b=c");
  EXPECT_EQ(OptionValue("--input"), "--input");
  EXPECT_EQ(OptionValue(" photo.jpg "), "photo.jpg");
}

TEST_F(OptionsTest, InputForms) {
  // Option names match in any case, and surrounding quotes come off the value.
  for (const std::vector<std::string>& params : std::vector<std::vector<std::string>>{
           {"-i", "photo.jpg"}, {"-I", "photo.jpg"}, {"--input=photo.jpg"}, {"--INPUT=\"photo.jpg\""}}) {
    EXPECT_EQ(Parse(params), "");
    EXPECT_EQ(state.commandLineInput, "photo.jpg");
    EXPECT_TRUE(run.consoleMode);
  }
  // A value that opens a quote takes the following parameters, joined by single spaces, up to the
  // closing quote; parsing then goes on with "-o".
  EXPECT_EQ(Parse({"-i", "\"my", "holiday", "photo.jpg\"", "-o", "/out"}), "");
  EXPECT_EQ(state.commandLineInput, "my holiday photo.jpg");
  EXPECT_EQ(run.outputFolder, "/out");
  EXPECT_EQ(Parse({"-c", "\"tga\"", "-i", "x.jpg"}), "");
  EXPECT_EQ(run.outputExtension, "tga");
}

TEST_F(OptionsTest, LaterCommandsAreIgnored) {
  // A first-parameter command anywhere later changes nothing at all: the
  // same settings, run context and flags as the parse without it.
  const std::vector<std::string> base = {"-i", "x.jpg", "-o", "/out", "--width=50"};
  ASSERT_EQ(Parse(base), "");
  const std::string without = Outcome();
  for (const std::vector<std::string>& commands : std::vector<std::vector<std::string>>{
           {"-v"}, {"-V"}, {"--version"}, {"-h"}, {"-H"}, {"-?"}, {"--help"}, {"-v", "-h"}}) {
    // Index 2 lies between the "-i" pair and "-o"; base.size() appends at the end.
    for (size_t at : {size_t{2}, base.size()}) {  // between options, and at the end
      std::vector<std::string> params = base;
      params.insert(params.begin() + static_cast<long>(at), commands.begin(), commands.end());
      EXPECT_EQ(Parse(params), "") << commands[0] << " at " << at;
      EXPECT_EQ(Outcome(), without) << commands[0] << " at " << at;
    }
  }
}

TEST_F(OptionsTest, ParameterErrors) {
  // Each case lacks a value: none follows, the next looks like an option, nothing follows "=", or
  // the value is empty.
  const std::vector<std::vector<std::string>> bad{
      {"-i"}, {"-o", "-x"}, {"--input"}, {"--width"}, {"--width="}, {"--wm-text=--x"}, {"-i", "a.jpg", "-c", ""},
  };
  for (const auto& params : bad) EXPECT_EQ(Parse(params), "Incorrect number of parameters") << params[0];
  // "-i" sets the console flag before its value is checked.
  Parse({"-i"});
  EXPECT_TRUE(run.consoleMode);
  // The loop stops at the first error.
  Parse({"--width", "--height=5"});
  EXPECT_EQ(s.imageHeight, 0);
  // A missing file and a folder are both rejected.
  EXPECT_EQ(Parse({"--profile=" + (dir / "missing.ini")}), "Invalid profile file");
  EXPECT_EQ(Parse({"--profile=" + dir.path()}), "Invalid profile file");
}

TEST_F(OptionsTest, ValuesAndEffects) {
  // "$1F" reads as hex, 31; "%1010" as binary, 10; " High " is trimmed and matched in any case.
  // Unknown options and stray text raise no error, and an unreadable size gives 0.
  EXPECT_EQ(Parse({"--width=800px", "--height=$1F", "--brightness=-20", "--gamma=2.2", "--jpg-chroma= High ",
                   "--raw-load-as=48hs", "--tiff-compression=rle", "--wm-text-size=whatever", "--keep-aspect-ratio=0",
                   "--rotation=90", "--threshold=%1010", "--fr-solid-top=3", "--wm-image=/p.png", "--no-subfolders",
                   "--unknown=1", "stray", "-d", "-q", "-p"}),
            "");
  EXPECT_EQ(s.imageWidth, 800);
  EXPECT_EQ(s.imageHeight, 31);
  EXPECT_EQ(s.doImageResize, 1);
  EXPECT_EQ(s.imageBrightness, -20);
  EXPECT_EQ(s.doImageColorCorrection, 1);
  EXPECT_FLOAT_EQ(s.imageGamma, 2.2f);
  EXPECT_EQ(s.jpgChroma, 3);
  EXPECT_EQ(s.rawLoadAs, 4);
  EXPECT_EQ(s.tiffCompression, 1);
  EXPECT_EQ(s.textSize, 0);
  EXPECT_EQ(s.keepAspectRatio, 1);
  EXPECT_EQ(s.imageRotation, 90);
  EXPECT_EQ(s.doImageRotation, 1);
  EXPECT_EQ(s.imageThreshold, 10);
  EXPECT_EQ(s.doImageThreshold, 1);
  EXPECT_EQ(s.solidTop, 3);
  EXPECT_EQ(s.doFrame, 1);
  // An image watermark gives 2, a text watermark 1.
  EXPECT_EQ(s.doWatermark, 2);
  EXPECT_EQ(s.image, "/p.png");
  EXPECT_EQ(s.keepSubfolders, 0);
  EXPECT_EQ(run.runMode, "DEBUG");
  EXPECT_TRUE(cl.quiet);
  EXPECT_TRUE(cl.pause);
  // Without "-i" the parse stays out of console mode.
  EXPECT_FALSE(run.consoleMode);

  // NaN passes through as a float value.
  Parse({"--gamma=NaN", "--wm-text=\"a", "b\"", "--invert"});
  EXPECT_TRUE(std::isnan(s.imageGamma));
  EXPECT_EQ(s.text, "a b");
  EXPECT_EQ(s.doWatermark, 1);
  EXPECT_EQ(s.imageInvert, 1);
  Parse({"--wm-font-effect=STRIKETHROUGH", "--rotation-type=advanced", "--wm-text-position=topleft"});
  EXPECT_EQ(s.fontEffect, 0);
  EXPECT_EQ(s.imageRotationType, 1);
  EXPECT_EQ(s.textPosition, 0);
}

TEST_F(OptionsTest, ProfilesApplyWhereTheyStand) {
  const std::string profile = dir / "p.ini";
  // The profile mixes name cases, doubled quotes, an input option, a repeated width and an empty
  // value.
  test::WriteFile(profile,
                  "[cli]\n--jpg-quality = 80\n--greyscale = 0\n--WM-SOLID-OPACITY = 77\n--fr-solid-opacity = 5\n"
                  "--filename-mask = \"\"%filename%_p.%ext%\"\"\n--input = other.jpg\n--width = 1\n--width = 2\n"
                  "--wm-text = \"kept\"\n--jpg-chroma =\n");
  // Options apply where they stand: the profile after "--jpg-quality=70" overrides it, and the
  // reverse order keeps 70.
  EXPECT_EQ(Parse({"--jpg-quality=70", "--profile=" + profile}), "");
  EXPECT_EQ(s.jpgQuality, 80);
  // "--greyscale = 0" still sets the flag to 1, and "--fr-solid-opacity" does not touch
  // solidOpacity.
  EXPECT_EQ(s.doImageGreyscale, 1);
  EXPECT_EQ(s.solidOpacity, 77);
  EXPECT_EQ(s.filenameMask, "%filename%_p.%ext%");
  // "--input" inside a profile is not applied; the later width wins; quotes stay in the text, and
  // an empty chroma gives 0.
  EXPECT_EQ(state.commandLineInput, "");
  EXPECT_EQ(s.imageWidth, 2);
  EXPECT_EQ(s.text, "\"kept\"");
  EXPECT_EQ(s.jpgChroma, 0);
  EXPECT_EQ(Parse({"--profile=" + profile, "--jpg-quality=70"}), "");
  EXPECT_EQ(s.jpgQuality, 70);

  // A profile without a cli section applies nothing, leaving the default quality of 95.
  test::WriteFile(dir / "nocli.ini", "[Other]\n--jpg-quality = 1\n");
  EXPECT_EQ(Parse({"--profile=" + (dir / "nocli.ini")}), "");
  EXPECT_EQ(s.jpgQuality, 95);
}

// The run and console options: every spelling finds its row, and no name
// is shared with a setting option or a batch option, so the parameter walk
// can try the tables in any order.
TEST(RunOptionsTest, NamesFindTheirRowsAndNoOtherTable) {
  const struct {
    const char* param;
    RunOption id;
  } cases[] = {{"-h", RunOption::Help},
               {"-?", RunOption::Help},
               {"--Help", RunOption::Help},
               {"-i", RunOption::Input},
               {"--input=a.jpg", RunOption::Input},
               {"-O", RunOption::Output},
               {"--conversion=tga", RunOption::Conversion},
               {"--profile=p.ini", RunOption::Profile},
               {"-q", RunOption::Quiet},
               {"--DEBUG", RunOption::Debug},
               {"-p", RunOption::Pause},
               {"--version", RunOption::Version},
               {"-U", RunOption::Uninstall},
               {"-t", RunOption::Screenshot}};
  for (const auto& c : cases) {
    const RunOptionDef* def = FindRunOption(OptionName(c.param));
    ASSERT_NE(def, nullptr) << c.param;
    EXPECT_EQ(def->id, c.id) << c.param;
  }
  EXPECT_EQ(FindRunOption("--WIDTH"), nullptr);
  EXPECT_EQ(FindRunOption("-X"), nullptr);

  // Each run-option name must be absent from the setting and batch tables, and must find its own
  // row, so no name appears twice.
  std::vector<std::string> others = SettingOptionNames();
  for (const std::string& name : BatchOptionNames()) others.push_back(name);
  for (const RunOptionDef& def : RunOptions()) {
    for (const char* name : def.names) {
      EXPECT_EQ(std::count(others.begin(), others.end(), name), 0) << name;
      EXPECT_EQ(FindRunOption(name), &def) << name;  // no name twice in the table
    }
    // Every row the help shows has both columns.
    EXPECT_EQ(def.section == HelpSection::None, def.helpNames == nullptr) << def.names.front();
    EXPECT_EQ(def.helpNames == nullptr, def.helpText == nullptr) << def.names.front();
  }
}

}  // namespace
}  // namespace tarnwick
