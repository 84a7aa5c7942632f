// The nine pages of the preferences dialog as tables of rows, and the show
// and enable rules between their rows.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/formats.h"
#include "qt/gui/preferences_rows.h"

namespace tarnwick::gui {
namespace {

using Entries = std::vector<const char*>;

// Rows name their settings by group and key, checked when compiled.
RowDef MakeRow(const char* key, RowKind kind, SettingKey setting) {
  // The id is "group/key", for example "Output/BMP Compression". Rules name their drivers and
  // targets by this id, and it also becomes the widgets' object name.
  RowDef r;
  r.key = key;
  r.kind = kind;
  r.setting = &Setting(setting.id);
  r.id = std::string(r.setting->group) + "/" + r.setting->key;
  return r;
}

// The mapping decides how the list is filled and stored. Rows that use Language, Theme,
// InputFormat or OutputFormat pass no entries, because their items come from elsewhere.
RowDef List(const char* key, SettingKey setting, Entries entries, Mapping mapping = Mapping::Plain) {
  RowDef r = MakeRow(key, RowKind::List, setting);
  r.entries = std::move(entries);
  r.mapping = mapping;
  return r;
}

RowDef Check(const char* key, SettingKey setting) { return MakeRow(key, RowKind::Check, setting); }

// The units fill the unit list beside the field. Without a unit setting, FillRow always selects
// the first unit.
RowDef Number(const char* key, SettingKey setting, Entries units) {
  RowDef r = MakeRow(key, RowKind::Number, setting);
  r.entries = std::move(units);
  return r;
}

// The unit setting holds the index of the unit list, for example 0 for Pixels and 1 for Percent.
RowDef Number(const char* key, SettingKey setting, Entries units, SettingKey unitSetting) {
  RowDef r = Number(key, setting, std::move(units));
  r.unitSetting = &Setting(unitSetting.id);
  return r;
}

// The slider spans the setting's range from the settings table (in
// hundredths for a Hundredths row).
RowDef Slider(const char* key, SettingKey setting, Mapping mapping = Mapping::Plain) {
  // Hundredths rows scale the range by 100 before rounding, so a range of 0.25 to 4.0 gives 25 to
  // 400. Other rows round the range as it stands.
  RowDef r = MakeRow(key, RowKind::Slider, setting);
  const double scale = mapping == Mapping::Hundredths ? 100 : 1;
  r.low = static_cast<int>(std::lround(r.setting->range.low * scale));
  r.high = static_cast<int>(std::lround(r.setting->range.high * scale));
  r.mapping = mapping;
  return r;
}

RowDef Colour(const char* key, SettingKey setting) { return MakeRow(key, RowKind::Colour, setting); }

// A list of the entries of listSetting, choosing setting.
RowDef Chooser(const char* key, RowKind kind, SettingKey setting, SettingKey listSetting) {
  // The kind is ColourList or FontList. listSetting holds the ","-separated entries on offer, and
  // setting holds the chosen one.
  RowDef r = MakeRow(key, kind, setting);
  r.listSetting = &Setting(listSetting.id);
  return r;
}

// The kind is Text or PictureFile, and PictureFile adds a "..." button.
RowDef TextRow(const char* key, SettingKey setting, RowKind kind = RowKind::Text) {
  return MakeRow(key, kind, setting);
}

// Shared by the GIF, ICO and TIFF frame loading rows. A list's stored value is the position of its
// entry, so this order is the stored order.
const Entries kFrameLoading{"All Frames", "First Frame", "Middle Frame", "Last Frame", "Random Frame"};
// Shared by the text and image watermark rows; the stored index runs from 0 for Top-Left to 8 for
// Bottom-Right.
const Entries kPositions{"Top-Left",     "Top-Center",  "Top-Right",     "Middle-Left", "Middle-Center",
                         "Middle-Right", "Bottom-Left", "Bottom-Center", "Bottom-Right"};
const Entries kBoundary{"Bound Image", "Bound Frame"};
const Entries kPixels{"Pixels"};
const Entries kPixelsPercent{"Pixels", "Percent"};

// Every output format the settings know, in the order of their depth
// settings, with the rows that follow "Bits Per Pixel".
struct OutputSubPage {
  const char* format;
  std::vector<RowDef> rows;
};

std::vector<OutputSubPage> OutputSubPages() {
  constexpr const char* O = "Output";
  // Built by hand because it has no setting. With NoSetting, FillRow shows its one entry and
  // StoreRow skips it, since its setting is null. Its id is also set here because MakeRow would
  // need a setting to make one.
  RowDef pcx;
  pcx.key = "Compression";
  pcx.entries = {"RLE"};
  pcx.mapping = Mapping::NoSetting;
  pcx.id = "Output/PCX Compression";
  // Each entry becomes an "Output:<format>" sub-page. A format with no rows of its own still gets
  // the "Bits Per Pixel" row that BuildPages adds.
  return {
      {"bmp",
       {List("Compression", {O, "BMP Compression"}, {"None", "RLE"}),
        List("Color Table", {O, "BMP Color Table"}, {"Auto", "Exact"})}},
      {"dds", {}},
      {"exr", {List("Compression", {O, "EXR Compression"}, {"None", "ZIP", "PIZ", "PXR24", "B44"})}},
      {"gif", {}},
      {"hdr", {}},
      {"ico", {}},
      {"j2k", {}},
      {"jng", {}},
      {"jp2", {}},
      {"jpg",
       {Slider("Image Quality", {O, "JPG Quality"}),
        List("Chroma Subsampling", {O, "JPG Chroma"}, {"None", "Low", "Medium", "High"}),
        List("Save As", {O, "JPG Save As"},
             {"Baseline Standard", "Baseline Simple", "Baseline Optimized", "Progressive"})}},
      {"jxr", {}},
      {"pbm", {}},
      {"pcx", {pcx}},
      {"pfm", {}},
      {"pgm", {}},
      {"png",
       {List("Compression", {O, "PNG Compression"}, {"None", "ZLIB1", "ZLIB6", "ZLIB9"}),
        Check("Interlaced", {O, "PNG Interlaced"})}},
      {"ppm", {}},
      {"psd", {}},
      {"tga", {List("Compression", {O, "TGA Compression"}, {"None", "RLE"})}},
      {"tiff",
       {List("Compression", {O, "TIFF Compression"},
             {"None", "CCITTFAX3", "CCITTFAX4", "PACKBITS", "DEFLATE", "ADOBEDEFLATE", "LZW", "JPEG", "LOGLUV"}),
        List("Color Model", {O, "TIFF Color Model"}, {"RGB", "CMYK"})}},
      {"wbmp", {}},
      {"webp", {}},
      {"xpm", {}},
  };
}

// The page order matters: BuildRules takes pages[2] as the Input page and pages[3] as the Output
// page. A page's sections are the sub-pages that rules show or hide by their section id.
std::vector<PageDef> BuildPages() {
  std::vector<PageDef> pages;
  constexpr const char* G = "General";
  // The Language row has no entries. Build offers English alone, and StoreRow writes "en".
  pages.push_back({"General",
                   0,
                   0,
                   {List("Language", {G, "Language"}, {}, Mapping::Language),
                    List("Check For Updates", {G, "Update Range"},
                         {"Every day", "Every week", "Every month", "Every 3 months", "Every 6 months", "Never"}),
                    Check("Save window position", {G, "Save Window Position"})},
                   {}});

  constexpr const char* UI = "Interface";
  // StoreRow skips both of these rows, leaving them to the dialog's theme change request.
  pages.push_back({"Interface",
                   0,
                   0,
                   {List("UI Theme", {UI, "UI Theme"}, {}, Mapping::Theme),
                    List("UI Size", {UI, "UI Size"}, {"Small", "Medium", "Large"}, Mapping::UiSize)},
                   {}});

  constexpr const char* I = "Input";
  // Each section id is "Input:<format>". AddSubPageRules shows a section only while the Input
  // Format list selects that format.
  pages.push_back({"Input",
                   0,
                   0,
                   {List("Input Format", {I, "Format"}, {}, Mapping::InputFormat)},
                   {{"Input:dds", 0, 0, {List("Load As", {I, "DDS Load As"}, {"Auto", "BGRA", "RGBA"})}},
                    {"Input:gif", 0, 0, {List("Frame Loading", {I, "GIF Frame Loading"}, kFrameLoading)}},
                    {"Input:ico", 0, 0, {List("Frame Loading", {I, "ICO Frame Loading"}, kFrameLoading)}},
                    {"Input:raw",
                     0,
                     0,
                     {List("Load As", {I, "RAW Load As"}, {"Auto", "RGB8", "RGB16", "RGB24", "RGB48HS", "RGB48"}),
                      Number("Header Size", {I, "RAW Header Size"}, {"Bytes"}),
                      Number("Image Width", {I, "RAW Image Width"}, kPixels),
                      Number("Image Height", {I, "RAW Image Height"}, kPixels),
                      List("Tone Mapping", {I, "RAW Tone Mapping"},
                           {"None", "Linear", "Adaptive Logarithmic", "DR Reduction", "Gradient Domain"})}},
                    {"Input:tiff", 0, 0, {List("Frame Loading", {I, "TIFF Frame Loading"}, kFrameLoading)}}}});

  // Each output format's rows are placed after a "Bits Per Pixel" row that uses that format's
  // depth setting.
  PageDef output{"Output", 0, 0, {List("Output Format", {"Output", "Format"}, {}, Mapping::OutputFormat)}, {}};
  for (OutputSubPage& sub : OutputSubPages()) {
    const SettingDef* depthDef = DepthSettingDef(sub.format);
    RowDef depth;
    depth.key = "Bits Per Pixel";
    depth.setting = depthDef;
    depth.mapping = Mapping::Depth;
    depth.format = sub.format;
    // The id uses the depth setting's own key under "Output/", the same form MakeRow gives.
    depth.id = std::string("Output/") + depthDef->key;
    // Inserted at the front, so "Bits Per Pixel" is always the first row of each output sub-page.
    sub.rows.insert(sub.rows.begin(), depth);
    output.sections.push_back({std::string("Output:") + sub.format, 0, 0, std::move(sub.rows)});
  }
  pages.push_back(std::move(output));

  constexpr const char* T = "Transform";
  // BuildRules disables the rotation rows while Image Rotation is off, and the resize rows while
  // Image Resize is off.
  pages.push_back(
      {"Transform",
       420,
       375,
       {Check("Image Rotation", {T, "Do Image Rotation"}),
        List("Rotation Type", {T, "Image Rotation Type"}, {"Simple Rotation", "Advanced Rotation"}),
        Slider("Rotation Angle", {T, "Image Rotation"}), Colour("Background Color", {T, "Image Rotation Back Color"}),
        Check("Image Resize", {T, "Do Image Resize"}),
        Number("Image Width", {T, "Image Width"}, kPixelsPercent, {T, "Image Width Unit"}),
        Number("Image Height", {T, "Image Height"}, kPixelsPercent, {T, "Image Height Unit"}),
        Check("Keep Aspect Ratio", {T, "Keep Aspect Ratio"}),
        List("Resize Type", {T, "Image Resize Type"}, {"All Images", "Large Images"}),
        List("Resize Algorithm", {T, "Image Resize Algorithm"},
             {"Box", "Bilinear", "Bspline", "Bicubic", "Catmullrom", "Lanczos"}),
        Check("Image Flip Horizontal", {T, "Do Image Flip Horizontal"}),
        Check("Image Flip Vertical", {T, "Do Image Flip Vertical"})},
       {}});

  constexpr const char* A = "Adjustment";
  // Brightness and contrast use Offset100, which moves the slider 100 above the stored value.
  // Gamma is kept in hundredths. RowSet::Store turns colour correction on when any of brightness,
  // contrast, gamma (other than 1) or invert differs from its neutral value.
  pages.push_back(
      {"Adjustment",
       0,
       0,
       {Slider("Image Brightness", {A, "Image Brightness"}, Mapping::Offset100),
        Slider("Image Contrast", {A, "Image Contrast"}, Mapping::Offset100),
        Slider("Image Gamma", {A, "Image Gamma"}, Mapping::Hundredths), Check("Image Invert", {A, "Image Invert"}),
        Check("Image Greyscale", {A, "Do Image Greyscale"}), Check("Image Threshold", {A, "Do Image Threshold"}),
        Slider("Threshold Level", {A, "Image Threshold"})},
       {}});

  constexpr const char* F = "Frame";
  // Frame Type index 1 shows the "Frame:Solid" section, and index 0 hides it.
  pages.push_back({"Frame",
                   0,
                   0,
                   {List("Frame Type", {F, "Do Frame"}, {"None", "Frame Solid"})},
                   {{"Frame:Solid",
                     420,
                     310,
                     {Number("Left", {F, "Solid Left"}, kPixels), Number("Right", {F, "Solid Right"}, kPixels),
                      Number("Top", {F, "Solid Top"}, kPixels), Number("Bottom", {F, "Solid Bottom"}, kPixels),
                      Colour("Left Color", {F, "Solid Left Color"}), Colour("Right Color", {F, "Solid Right Color"}),
                      Colour("Top Color", {F, "Solid Top Color"}), Colour("Bottom Color", {F, "Solid Bottom Color"}),
                      Slider("Opacity", {F, "Solid Opacity"})}}}});

  constexpr const char* W = "Watermark";
  // Watermark Type index 1 shows the text section, and index 2 shows the image section. The Font
  // Style list gives each entry a style flag value, which ChooseFont uses to select the style of a
  // chosen font.
  pages.push_back(
      {"Watermark",
       0,
       0,
       {List("Watermark Type", {W, "Do Watermark"}, {"None", "Watermark Text", "Watermark Image"})},
       {{"Watermark:Text",
         420,
         610,
         {TextRow("Text", {W, "Text"}),
          Chooser("Font", RowKind::FontList, {W, "Font"}, {W, "Fonts"}),
          Number("Font Size", {W, "Font Size"}, {"Points"}),
          Number("Font Leading", {W, "Font Leading"}, kPixels),
          Chooser("Font Color", RowKind::ColourList, {W, "Font Color"}, {W, "Font Colors"}),
          List("Font Style", {W, "Font Style"}, {"Regular", "Bold", "Italic", "Bold Italic"}, Mapping::FontStyle),
          List("Font Effect", {W, "Font Effect"}, {"None", "Underline", "Strikeout"}),
          Check("Antialiasing", {W, "Text Antialiasing"}),
          List("Text Alignment", {W, "Text Alignment"}, {"Align Left", "Align Center", "Align Right"}),
          Number("Text Padding", {W, "Text Padding"}, kPixels),
          Slider("Text Opacity", {W, "Text Opacity"}),
          Chooser("Background Color", RowKind::ColourList, {W, "Back Color"}, {W, "Back Colors"}),
          Slider("Background Opacity", {W, "Back Opacity"}),
          List("Boundary", {W, "Text Boundary"}, kBoundary),
          List("Position", {W, "Text Position"}, kPositions),
          Number("X-Offset", {W, "Text X Offset"}, kPixels),
          Number("Y-Offset", {W, "Text Y Offset"}, kPixels),
          Slider("Rotation Angle", {W, "Text Rotation"}),
          List("Size", {W, "Text Size"}, {"Fixed"}),
          Slider("Scale", {W, "Text Scale"})}},
        {"Watermark:Image",
         420,
         310,
         {TextRow("Image", {W, "Image"}, RowKind::PictureFile), Check("Image Greyscale", {W, "Image Greyscale"}),
          Slider("Opacity", {W, "Image Opacity"}), List("Boundary", {W, "Image Boundary"}, kBoundary),
          List("Position", {W, "Image Position"}, kPositions), Number("X-Offset", {W, "Image X Offset"}, kPixels),
          Number("Y-Offset", {W, "Image Y Offset"}, kPixels), Slider("Rotation Angle", {W, "Image Rotation"}),
          List("Size", {W, "Image Size"}, {"Fixed"}), Slider("Scale", {W, "Image Scale"})}}}});

  constexpr const char* V = "Advanced";
  RowDef keepSubfolders = Check("Keep Subfolders", {V, "Keep Subfolders"});
  // FillRow hides this row's widgets on every fill, but StoreRow still writes its value.
  keepSubfolders.neverShown = true;
  // No helper makes DateTime rows, so this one is built with MakeRow directly. A rule enables it
  // only while File Timestamp is "Custom", which is index 2.
  RowDef customTimestamp = MakeRow("Custom Timestamp", RowKind::DateTime, {V, "Custom Timestamp"});
  pages.push_back({"Advanced",
                   0,
                   0,
                   {TextRow("Filename Mask", {V, "Filename Mask"}),
                    List("File Timestamp", {V, "File Timestamp"}, {"Current", "Original", "Custom"}), customTimestamp,
                    List("Out Folders History", {V, "Out Folders History"}, {"Clean On Exit", "Keep Folders"}),
                    Slider("Out Folders Number", {V, "Out Folders Number"}), keepSubfolders},
                   {}});
  return pages;
}

// A sub-page shows while its format list has its format selected; a format
// the list does not offer never shows its sub-page.
void AddSubPageRules(std::vector<RuleDef>& rules, const PageDef& page, const std::string& driver,
                     const std::vector<std::string>& formats) {
  // The format is the part of the section id after ':', so "Input:dds" gives "dds".
  for (const SectionDef& section : page.sections) {
    const std::string format = section.id.substr(section.id.find(':') + 1);
    RuleDef rule{driver, true, {}, {section.id}};
    const auto it = std::find(formats.begin(), formats.end(), format);
    // on holds the format's index in the list, which is the value DriverValue reports for a format
    // list. For example, with formats {"bmp", "dds"}, "dds" gives 1. A format that is not found
    // leaves on empty, so no value matches it.
    if (it != formats.end()) rule.on.push_back(static_cast<int>(std::distance(formats.begin(), it)));
    rules.push_back(std::move(rule));
  }
}

std::vector<RuleDef> BuildRules() {
  // Each rule has a driver row id, a flag that is true for show/hide and false for enable/disable,
  // the driver values that turn it on, and its targets. A target is either a row id or a section
  // id. Load As indexes 1 and 2 enable the header and size fields, and 4 and 5 enable Tone
  // Mapping.
  std::vector<RuleDef> rules{
      {"Input/RAW Load As",
       false,
       {1, 2},
       {"Input/RAW Header Size", "Input/RAW Image Width", "Input/RAW Image Height"}},
      {"Input/RAW Load As", false, {4, 5}, {"Input/RAW Tone Mapping"}},
      {"Transform/Do Image Rotation",
       false,
       {1},
       {"Transform/Image Rotation Type", "Transform/Image Rotation", "Transform/Image Rotation Back Color"}},
      {"Transform/Do Image Resize",
       false,
       {1},
       {"Transform/Image Width", "Transform/Image Height", "Transform/Keep Aspect Ratio", "Transform/Image Resize Type",
        "Transform/Image Resize Algorithm"}},
      {"Adjustment/Do Image Threshold", false, {1}, {"Adjustment/Image Threshold"}},
      {"Frame/Do Frame", true, {1}, {"Frame:Solid"}},
      {"Watermark/Do Watermark", true, {1}, {"Watermark:Text"}},
      {"Watermark/Do Watermark", true, {2}, {"Watermark:Image"}},
      {"Watermark/Text Size", true, {1}, {"Watermark/Text Scale"}},
      {"Watermark/Image Size", true, {1}, {"Watermark/Image Scale"}},
      {"Advanced/File Timestamp", false, {2}, {"Advanced/Custom Timestamp"}},
  };
  // This builds the pages first if they are not built yet. Indexes 2 and 3 depend on the order in
  // which BuildPages adds the pages.
  const std::vector<PageDef>& pages = PreferencePages();
  AddSubPageRules(rules, pages[2], "Input/Format", InputFormats());
  AddSubPageRules(rules, pages[3], "Output/Format", OutputFormats());
  return rules;
}

}  // namespace

const std::vector<PageDef>& PreferencePages() {
  // Built once, on the first call, and shared by every later call.
  static const std::vector<PageDef> pages = BuildPages();
  return pages;
}

const std::vector<RuleDef>& PreferenceRules() {
  // Built once, on the first call. Building the rules also builds the pages if they do not exist
  // yet.
  static const std::vector<RuleDef> rules = BuildRules();
  return rules;
}

}  // namespace tarnwick::gui
