// The user manual docs/manual/tarnwick.html names the window's commands and
// preferences by the texts the window shows, and every file it refers to is
// there wherever the manual is: in the sources, beside the built program
// and in an install.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

const std::string kManualFolder = std::string(TARNWICK_SOURCE_DIR) + "/docs/manual/";

// The text of an HTML fragment without its tags, every run of white space
// made one blank, blanks at both ends removed.
std::string PlainText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char ch : html) {
    if (ch == '<') inTag = true;
    if (!inTag) {
      const bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r';
      if (!blank) {
        text += ch;
      } else if (!text.empty() && text.back() != ' ') {
        text += ' ';
      }
    }
    if (ch == '>') inTag = false;
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The labels the manual shows as the window shows them: the whole text of
// each term, bold text, quotation, table cell and page heading, where " / " and " ... "
// separate several labels ("Left: / Right:", "Left Color: ... Bottom Color:").
std::set<std::string> Labels(const std::string& html) {
  std::set<std::string> labels;
  for (const std::string tag : {"dt", "b", "q", "td", "th", "kbd", "h3"}) {
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
      const size_t after = at + open.size();
      if (after >= html.size() || (html[after] != '>' && html[after] != ' ')) continue;  // <b> but not <body>
      const size_t begin = html.find('>', after) + 1;
      const size_t end = html.find(close, begin);
      if (end == std::string::npos) continue;
      std::string rest = PlainText(html.substr(begin, end - begin));
      for (;;) {
        size_t cut = std::string::npos, width = 0;
        for (const std::string separator : {" / ", " ... "}) {
          const size_t hit = rest.find(separator);
          if (hit < cut) cut = hit, width = separator.size();
        }
        labels.insert(rest.substr(0, cut));
        if (cut == std::string::npos) break;
        rest = rest.substr(cut + width);
      }
    }
  }
  return labels;
}

// The local files the manual refers to (links and pictures), without
// fragments; web and mail addresses and links within the page are left out.
std::vector<std::string> LocalFiles(const std::string& html) {
  std::vector<std::string> files;
  for (const std::string attribute : {"href=\"", "src=\""}) {
    for (size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
      const size_t begin = at + attribute.size();
      std::string target = html.substr(begin, html.find('"', begin) - begin);
      if (target.rfind("http:", 0) == 0 || target.rfind("https:", 0) == 0 || target.rfind("mailto:", 0) == 0 ||
          target.rfind("#", 0) == 0)
        continue;
      target = target.substr(0, target.find('#'));
      files.push_back(target);
    }
  }
  return files;
}

TEST(ManualTest, LabelsAreWholeTexts) {
  const std::set<std::string> labels = Labels(
      "<dt>Font: / Font Size:</dt><dd><b>Left</b> <q>Select\n  Output Folder...</q></dd>"
      "<dt>Left Color: ... Bottom Color:</dt><table><tr><td>New <i>now</i></td></tr></table><body>x</body>");
  EXPECT_EQ(labels, (std::set<std::string>{"Font:", "Font Size:", "Left", "Select Output Folder...",
                                           "Left Color:", "Bottom Color:", "New now"}));
  // A short label is no label because a longer one ends with it.
  EXPECT_EQ(labels.count("Size:"), 0u);
}

TEST(ManualTest, NamesCommandsAndPreferencesAsTheWindowShowsThem) {
  BuildCatalogue();
  const std::string manual = test::ReadFile(kManualFolder + "tarnwick.html");
  ASSERT_FALSE(manual.empty());
  const std::vector<std::pair<const char*, std::vector<const char*>>> texts = {
      {"Menu",
       {"New",
        "Select Input File",
        "Select Output Folder",
        "Output Format Options",
        "Exit",
        "Convert",
        "Custom Converter",
        "Preferences",
        "Manual",
        "Send Feedback",
        "Visit Homepage",
        "Check For New Version",
        "About",
        "Batch Convert",
        "Select Input Files",
        "Select Input Folder",
        "Import Input Files",
        "Export Input Files",
        "Delete Input Files",
        "Select All",
        "Copy"}},
      {"General", {"Input File", "Output Folder", "Output Format", "Ready"}},
      {"Preferences",
       {"General",
        "Interface",
        "Input",
        "Output",
        "Transform",
        "Adjustment",
        "Frame",
        "Watermark",
        "Advanced",
        "Language",
        "Check for Updates",
        "Save window position",
        "UI Theme",
        "UI Size",
        "Bits Per Pixel",
        "Compression",
        "Image Rotation",
        "Rotation Type",
        "Rotation Angle",
        "Background Color",
        "Image Resize",
        "Image Width",
        "Image Height",
        "Keep Aspect Ratio",
        "Resize Type",
        "Resize Algorithm",
        "Image Flip Horizontal",
        "Image Flip Vertical",
        "Image Brightness",
        "Image Contrast",
        "Image Gamma",
        "Image Invert",
        "Image Greyscale",
        "Image Threshold",
        "Threshold Level",
        "Frame Type",
        "Frame Solid",
        "Opacity",
        "Watermark Type",
        "Text",
        "Font",
        "Font Size",
        "Font Leading",
        "Font Color",
        "Font Style",
        "Font Effect",
        "Antialiasing",
        "Text Alignment",
        "Text Padding",
        "Text Opacity",
        "Background Opacity",
        "Boundary",
        "Position",
        "X-Offset",
        "Y-Offset",
        "Size",
        "Image",
        "Filename Mask",
        "File Timestamp",
        "Custom Timestamp",
        "Out Folders History",
        "Out Folders Number",
        "Clean On Exit",
        "Keep Folders"}},
  };
  const std::set<std::string> labels = Labels(manual);
  for (const auto& [group, keys] : texts) {
    for (const char* key : keys) {
      std::string text = Lookup(group, key);
      // The manual writes HTML: an apostrophe stays, "&" would not.
      ASSERT_EQ(text.find('&'), std::string::npos) << text;
      EXPECT_EQ(labels.count(text), 1u) << group << " / " << key << ": " << text;
    }
  }
}

// Every file the manual names, its picture of the window included, is in
// the sources, beside the built program (what "User Manual..." opens in a
// build tree) and in an install of this build.
TEST(ManualTest, EveryLocalFileItNamesIsThere) {
  const std::string manual = test::ReadFile(kManualFolder + "tarnwick.html");
  const std::vector<std::string> files = LocalFiles(manual);
  ASSERT_FALSE(files.empty());
  EXPECT_NE(std::find(files.begin(), files.end(), "tarnwick1.jpg"), files.end());

  test::TempDir prefix;
  const test::RunResult install =
      test::RunProgram("cmake", {"--install", std::string(TARNWICK_BUILD_DIR), "--prefix", prefix.path()});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const std::string folders[] = {kManualFolder, std::string(TARNWICK_BUILD_DIR) + "/bin/manual/",
                                 prefix / "share/doc/tarnwick/manual/"};
  for (const std::string& folder : folders) {
    EXPECT_EQ(test::ReadFile(folder + "tarnwick.html"), manual) << folder;
    for (const std::string& file : files) {
      const std::string bytes = test::ReadFile(folder + file);
      EXPECT_FALSE(bytes.empty()) << folder << file;
      // A picture must be one: a JPEG starts with its SOI marker.
      if (file.size() > 4 && file.substr(file.size() - 4) == ".jpg") {
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << folder << file;
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick
