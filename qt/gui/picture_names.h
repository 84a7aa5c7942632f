// The picture names of the image sets, in their fixed order: one table for
// the window face and for the build-time program that draws the built-in
// pictures.
#pragma once

namespace tarnwick::gui {

// The button image set, with the pixel size of each built-in picture.
struct ButtonPicture {
  const char* name;
  int pixels;
};
inline constexpr ButtonPicture kButtonPictures[] = {{"Convert", 64}, {"InFiles", 48}, {"InFolder", 48}};

// The menu icon set, which the toolbar icon set shares; built in at 16 pixels.
inline constexpr const char* kIconNames[] = {
    "New",   "Add",  "InFiles", "InFolder",  "OutFolder", "OutFormat", "FavFolder",   "ImportFiles",     "ExportFiles",
    "Exit",  "Copy", "Delete",  "SelectAll", "Convert",   "Error",     "Preferences", "CustomConverter", "Help",
    "Email", "Web",  "Updates", "About"};
inline constexpr int kBuiltInIconPixels = 16;

// The about banner.
inline constexpr int kBannerWidth = 360;
inline constexpr int kBannerHeight = 40;

// Where the built-in pictures sit among the module's resources.
inline constexpr const char* kPictureResourcePrefix = ":/tarnwick/pictures/";

}  // namespace tarnwick::gui
