// The user manual docs/manual/tarnwick.html names the window's commands and
// preferences by the texts the window shows, and every file it refers to is
// part of the manual.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

const std::string kManualFolder = std::string(TARNWICK_SOURCE_DIR) + "/docs/manual/";

TEST(ManualTest, NamesCommandsAndPreferencesAsTheWindowShowsThem) {
  BuildCatalogue();
  const std::string manual = test::ReadFile(kManualFolder + "tarnwick.html");
  ASSERT_FALSE(manual.empty());
  const std::vector<std::pair<const char*, std::vector<const char*>>> texts = {
      {"Menu",
       {"New", "Select Input File", "Select Output Folder", "Output Format Options", "Exit", "Convert",
        "Custom Converter", "Preferences", "Manual", "Send Feedback", "Visit Homepage", "Check For New Version",
        "About"}},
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
  for (const auto& [group, keys] : texts) {
    for (const char* key : keys) {
      std::string text = Lookup(group, key);
      // The manual writes HTML: an apostrophe stays, "&" would not.
      ASSERT_EQ(text.find('&'), std::string::npos) << text;
      EXPECT_NE(manual.find(text), std::string::npos) << group << " / " << key << ": " << text;
    }
  }
}

TEST(ManualTest, EveryLocalFileItNamesIsThere) {
  const std::string manual = test::ReadFile(kManualFolder + "tarnwick.html");
  std::vector<std::string> local;
  for (const char* attribute : {"href=\"", "src=\""}) {
    for (size_t at = manual.find(attribute); at != std::string::npos; at = manual.find(attribute, at + 1)) {
      const size_t begin = at + std::string(attribute).size();
      const std::string target = manual.substr(begin, manual.find('"', begin) - begin);
      if (target.rfind("http", 0) == 0 || target.rfind("mailto:", 0) == 0 || target.rfind("#", 0) == 0) continue;
      local.push_back(target);
    }
  }
  ASSERT_FALSE(local.empty());
  for (const std::string& file : local) {
    // The window's picture is taken by the build (target tarnwick_screenshot).
    if (file == "tarnwick1.jpg") continue;
    EXPECT_TRUE(test::Exists(kManualFolder + file)) << file;
  }
}

}  // namespace
}  // namespace tarnwick
