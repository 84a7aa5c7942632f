// The one list of settings. Each row declares a setting once:
//   X(group, member, "Key", Type, default, keyword table, option, listing, range)
// The rows stand in configuration-file order, group by group. The record's
// fields, the defaults, the configuration file, the command-line and profile
// options and the debug listing are all generated from these rows.
// A keyword table of None means the value is shown and read as a number.
// default: a number or a text, or a rule Defaults applies: StartTime(),
//          CentredX/CentredY(window extent, fallback), FirstInput/
//          FirstOutput(fallback), WindowFaceOnly(value) (0 in the console).
//
// option:  Option("--NAME", n) stores the setting; n is its place in the
//          matching order (which differs from the row order). .Sets(member,
//          v) stores v in another setting as well; .Stores(v) is what a switch
//          stores; .InProfiles("--KEY") names it by another key in a
//          profile. {} when no option stores the setting.
// listing: Listed() shows "Key: value" in the debug listing, Listed("Label")
//          "Label: value". .When(member, v) lists it only while that setting
//          holds v; .ForInput/.ForOutput("ext") only for that format.
//          .WithUnit(member) appends " unit", .Pair(member) "/other".
//          {} when the listing does not show the setting.
// range:   Range(low, high), the values a user may choose: the preferences
//          page's slider spans it, and the console checks of brightness,
//          contrast, gamma and JPEG quality refuse a value outside it.
//          {} when the setting has none.
// A member named in another row's column is checked by the compiler.
#pragma once

// The default of Watermark "Text". As a non-null string it takes the text form of SettingDefault,
// so the Fixed rule in Defaults stores it with SetText. --WM-TEXT replaces it and also sets "Do
// Watermark" to 1, and the debug listing shows it as "Watermark text" only while "Do Watermark"
// holds 1.
#define TARNWICK_WATERMARK_NOTICE "Tarnwick by Lumacraft"
// The default of both "Font Colors" and "Back Colors", stored as one text. It consists of
// comma-separated six-digit hex colours, each of which ParseColour can read. Every entry matches a
// row of ColourName's table, so each one shows its catalogue name rather than "Color #...". The
// defaults of "Font Color" (FFFFFF) and "Back Color" (000000) are both in this list.
#define TARNWICK_PALETTE "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"

// clang-format off
#define TARNWICK_SETTINGS(X) \
  X(General, cfg, "CFG", Int32, 17, None, {}, {}, {}) \
  X(General, language, "Language", Text, "en", None, {}, {}, {}) \
  X(General, updateRange, "Update Range", Int32, 2, None, {}, {}, {}) \
  X(General, updateDate, "Update Date", Date, StartTime(), None, {}, {}, {}) \
  X(General, saveWindowPosition, "Save Window Position", Flag, 1, None, {}, {}, {}) \
  X(Window, isMaximized, "IsMaximized", Flag, 0, None, {}, {}, {}) \
  X(Window, x, "X", Int32, CentredX(510, 100), None, {}, {}, {}) \
  X(Window, y, "Y", Int32, CentredY(260, 100), None, {}, {}, {}) \
  X(Window, width, "Width", Int32, 510, None, {}, {}, {}) \
  X(Window, height, "Height", Int32, 260, None, {}, {}, {}) \
  X(Interface, uiTheme, "UI Theme", Text, "handdrawn", None, {}, {}, {}) \
  X(Interface, uiSize, "UI Size", Int32, 2, None, {}, {}, {}) \
  X(Input, inputFormat, "Format", Text, FirstInput("jpg"), None, {}, {}, {}) \
  X(Input, ddsLoadAs, "DDS Load As", Int32, 0, DdsLoad, Option("--DDS-LOAD-AS", 1), Listed().ForInput("dds"), {}) \
  X(Input, gifFrameLoading, "GIF Frame Loading", Int32, 0, FrameLoading, Option("--GIF-FRAME-LOADING", 2), Listed().ForInput("gif"), {}) \
  X(Input, icoFrameLoading, "ICO Frame Loading", Int32, 0, FrameLoading, Option("--ICO-FRAME-LOADING", 3), Listed().ForInput("ico"), {}) \
  X(Input, tiffFrameLoading, "TIFF Frame Loading", Int32, 0, FrameLoading, Option("--TIFF-FRAME-LOADING", 9), Listed().ForInput("tiff"), {}) \
  X(Input, rawLoadAs, "RAW Load As", Int32, 0, RawLoad, Option("--RAW-LOAD-AS", 4), Listed().ForInput("raw"), {}) \
  X(Input, rawHeaderSize, "RAW Header Size", Int32, 0, None, Option("--RAW-HEADER-SIZE", 5), Listed().ForInput("raw"), {}) \
  X(Input, rawImageWidth, "RAW Image Width", Int32, 0, None, Option("--RAW-WIDTH", 6), Listed().ForInput("raw"), {}) \
  X(Input, rawImageHeight, "RAW Image Height", Int32, 0, None, Option("--RAW-HEIGHT", 7), Listed().ForInput("raw"), {}) \
  X(Input, rawToneMapping, "RAW Tone Mapping", Int32, 2, ToneMapping, Option("--RAW-TONE-MAPPING", 8), Listed().ForInput("raw"), {}) \
  X(Output, outputFormat, "Format", Text, FirstOutput("tga"), None, {}, {}, {}) \
  X(Output, bmpBpp, "BMP BPP", Int32, 0, None, Option("--BMP-BPP", 10), Listed().ForOutput("bmp"), {}) \
  X(Output, bmpCompression, "BMP Compression", Int32, 0, Compression, Option("--BMP-COMPRESSION", 11), Listed().ForOutput("bmp"), {}) \
  X(Output, bmpColorTable, "BMP Color Table", Int32, 0, ColorTable, Option("--BMP-COLOR-TABLE", 12), Listed().ForOutput("bmp"), {}) \
  X(Output, ddsBpp, "DDS BPP", Int32, 0, None, Option("--DDS-BPP", 13), Listed().ForOutput("dds"), {}) \
  X(Output, exrBpp, "EXR BPP", Int32, 0, None, Option("--EXR-BPP", 14), Listed().ForOutput("exr"), {}) \
  X(Output, exrCompression, "EXR Compression", Int32, 0, Compression, Option("--EXR-COMPRESSION", 15), Listed().ForOutput("exr"), {}) \
  X(Output, gifBpp, "GIF BPP", Int32, 0, None, Option("--GIF-BPP", 16), Listed().ForOutput("gif"), {}) \
  X(Output, hdrBpp, "HDR BPP", Int32, 0, None, Option("--HDR-BPP", 17), Listed().ForOutput("hdr"), {}) \
  X(Output, icoBpp, "ICO BPP", Int32, 0, None, Option("--ICO-BPP", 18), Listed().ForOutput("ico"), {}) \
  X(Output, j2kBpp, "J2K BPP", Int32, 0, None, Option("--J2K-BPP", 19), Listed().ForOutput("j2k"), {}) \
  X(Output, jngBpp, "JNG BPP", Int32, 0, None, Option("--JNG-BPP", 20), Listed().ForOutput("jng"), {}) \
  X(Output, jp2Bpp, "JP2 BPP", Int32, 0, None, Option("--JP2-BPP", 21), Listed().ForOutput("jp2"), {}) \
  X(Output, jpgBpp, "JPG BPP", Int32, 0, None, Option("--JPG-BPP", 22), Listed().ForOutput("jpg"), {}) \
  X(Output, jpgQuality, "JPG Quality", Int32, 95, None, Option("--JPG-QUALITY", 23), Listed().ForOutput("jpg"), Range(1, 100)) \
  X(Output, jpgChroma, "JPG Chroma", Int32, 0, Chroma, Option("--JPG-CHROMA", 24), Listed("JPG Chroma Subsampling").ForOutput("jpg"), {}) \
  X(Output, jpgSaveAs, "JPG Save As", Int32, 0, JpegSave, Option("--JPG-SAVE-AS", 25), Listed().ForOutput("jpg"), {}) \
  X(Output, jxrBpp, "JXR BPP", Int32, 0, None, Option("--JXR-BPP", 26), Listed().ForOutput("jxr"), {}) \
  X(Output, pbmBpp, "PBM BPP", Int32, 0, None, Option("--PBM-BPP", 27), Listed().ForOutput("pbm"), {}) \
  X(Output, pcxBpp, "PCX BPP", Int32, 0, None, Option("--PCX-BPP", 28), Listed().ForOutput("pcx"), {}) \
  X(Output, pfmBpp, "PFM BPP", Int32, 0, None, Option("--PFM-BPP", 29), Listed().ForOutput("pfm"), {}) \
  X(Output, pgmBpp, "PGM BPP", Int32, 0, None, Option("--PGM-BPP", 30), Listed().ForOutput("pgm"), {}) \
  X(Output, pngBpp, "PNG BPP", Int32, 0, None, Option("--PNG-BPP", 31), Listed().ForOutput("png"), {}) \
  X(Output, pngCompression, "PNG Compression", Int32, 0, Compression, Option("--PNG-COMPRESSION", 32), Listed().ForOutput("png"), {}) \
  X(Output, pngInterlaced, "PNG Interlaced", Flag, 0, None, Option("--PNG-INTERLACED", 33), Listed().ForOutput("png"), {}) \
  X(Output, ppmBpp, "PPM BPP", Int32, 0, None, Option("--PPM-BPP", 34), Listed().ForOutput("ppm"), {}) \
  X(Output, psdBpp, "PSD BPP", Int32, 0, None, Option("--PSD-BPP", 35), Listed().ForOutput("psd"), {}) \
  X(Output, tgaBpp, "TGA BPP", Int32, 0, None, Option("--TGA-BPP", 36), Listed().ForOutput("tga"), {}) \
  X(Output, tgaCompression, "TGA Compression", Int32, 0, Compression, Option("--TGA-COMPRESSION", 37), Listed().ForOutput("tga"), {}) \
  X(Output, tiffBpp, "TIFF BPP", Int32, 0, None, Option("--TIFF-BPP", 38), Listed().ForOutput("tiff"), {}) \
  X(Output, tiffCompression, "TIFF Compression", Int32, 0, Compression, Option("--TIFF-COMPRESSION", 39), Listed().ForOutput("tiff"), {}) \
  X(Output, tiffColorModel, "TIFF Color Model", Int32, 0, ColorModel, Option("--TIFF-COLOR-MODEL", 40), Listed().ForOutput("tiff"), {}) \
  X(Output, wbmpBpp, "WBMP BPP", Int32, 0, None, Option("--WBMP-BPP", 41), Listed().ForOutput("wbmp"), {}) \
  X(Output, webpBpp, "WEBP BPP", Int32, 0, None, Option("--WEBP-BPP", 42), Listed().ForOutput("webp"), {}) \
  X(Output, xpmBpp, "XPM BPP", Int32, 0, None, Option("--XPM-BPP", 43), Listed().ForOutput("xpm"), {}) \
  X(Transform, doImageRotation, "Do Image Rotation", Flag, 0, None, {}, {}, {}) \
  X(Transform, imageRotationType, "Image Rotation Type", Int8, 0, RotationType, Option("--ROTATION-TYPE", 44), Listed().When(doImageRotation, 1), {}) \
  X(Transform, imageRotation, "Image Rotation", Int32, 0, None, Option("--ROTATION", 45).Sets(doImageRotation, 1), Listed().When(doImageRotation, 1), Range(0, 360)) \
  X(Transform, imageRotationBackColor, "Image Rotation Back Color", Colour, "000000", None, Option("--ROTATION-BACK-COLOR", 46), Listed().When(doImageRotation, 1), {}) \
  X(Transform, doImageResize, "Do Image Resize", Flag, 0, None, {}, {}, {}) \
  X(Transform, imageWidth, "Image Width", Int32, 0, None, Option("--WIDTH", 47).Sets(doImageResize, 1), Listed("Width").When(doImageResize, 1).WithUnit(imageWidthUnit), {}) \
  X(Transform, imageWidthUnit, "Image Width Unit", Int8, 0, SizeUnit, Option("--WIDTH-UNIT", 48), {}, {}) \
  X(Transform, imageHeight, "Image Height", Int32, 0, None, Option("--HEIGHT", 49).Sets(doImageResize, 1), Listed("Height").When(doImageResize, 1).WithUnit(imageHeightUnit), {}) \
  X(Transform, imageHeightUnit, "Image Height Unit", Int8, 0, SizeUnit, Option("--HEIGHT-UNIT", 50), {}, {}) \
  X(Transform, keepAspectRatio, "Keep Aspect Ratio", Flag, WindowFaceOnly(1), None, Option("--KEEP-ASPECT-RATIO", 51), Listed().When(doImageResize, 1), {}) \
  X(Transform, imageResizeType, "Image Resize Type", Int8, 0, ResizeType, Option("--RESIZE-TYPE", 52), Listed().When(doImageResize, 1), {}) \
  X(Transform, imageResizeAlgorithm, "Image Resize Algorithm", Int8, 3, ResizeFilter, Option("--RESIZE-ALGORITHM", 53), Listed().When(doImageResize, 1), {}) \
  X(Transform, doImageFlipHorizontal, "Do Image Flip Horizontal", Flag, 0, None, Option("--FLIP-HORIZONTAL", 54), Listed("Flip Horizontal"), {}) \
  X(Transform, doImageFlipVertical, "Do Image Flip Vertical", Flag, 0, None, Option("--FLIP-VERTICAL", 55), Listed("Flip Vertical"), {}) \
  X(Adjustment, doImageColorCorrection, "Do Image Color Correction", Flag, 0, None, {}, {}, {}) \
  X(Adjustment, imageBrightness, "Image Brightness", Int32, 0, None, Option("--BRIGHTNESS", 56).Sets(doImageColorCorrection, 1), Listed("Brightness").When(doImageColorCorrection, 1), Range(-100, 100)) \
  X(Adjustment, imageContrast, "Image Contrast", Int32, 0, None, Option("--CONTRAST", 57).Sets(doImageColorCorrection, 1), Listed("Contrast").When(doImageColorCorrection, 1), Range(-100, 100)) \
  X(Adjustment, imageGamma, "Image Gamma", Float, 1.0, None, Option("--GAMMA", 58).Sets(doImageColorCorrection, 1), Listed("Gamma").When(doImageColorCorrection, 1), Range(0.01, 9.99)) \
  X(Adjustment, imageInvert, "Image Invert", Flag, 0, None, Option("--INVERT", 59).Sets(doImageColorCorrection, 1), Listed("Invert").When(doImageColorCorrection, 1), {}) \
  X(Adjustment, doImageGreyscale, "Do Image Greyscale", Flag, 0, None, Option("--GREYSCALE", 60), Listed("Greyscale"), {}) \
  X(Adjustment, doImageThreshold, "Do Image Threshold", Flag, 0, None, {}, {}, {}) \
  X(Adjustment, imageThreshold, "Image Threshold", Int32, 0, None, Option("--THRESHOLD", 61).Sets(doImageThreshold, 1), Listed().When(doImageThreshold, 1), Range(0, 255)) \
  X(Frame, doFrame, "Do Frame", Int8, 0, FrameKind, {}, Listed("Frame"), {}) \
  X(Frame, solidLeft, "Solid Left", Int32, 0, None, Option("--FR-SOLID-LEFT", 62).Sets(doFrame, 1), Listed("Frame left").When(doFrame, 1), {}) \
  X(Frame, solidRight, "Solid Right", Int32, 0, None, Option("--FR-SOLID-RIGHT", 63).Sets(doFrame, 1), Listed("Frame right").When(doFrame, 1), {}) \
  X(Frame, solidTop, "Solid Top", Int32, 0, None, Option("--FR-SOLID-TOP", 64).Sets(doFrame, 1), Listed("Frame top").When(doFrame, 1), {}) \
  X(Frame, solidBottom, "Solid Bottom", Int32, 0, None, Option("--FR-SOLID-BOTTOM", 65).Sets(doFrame, 1), Listed("Frame bottom").When(doFrame, 1), {}) \
  X(Frame, solidLeftColor, "Solid Left Color", Colour, "000000", None, Option("--FR-SOLID-LEFT-COLOR", 66), Listed("Frame left color").When(doFrame, 1), {}) \
  X(Frame, solidRightColor, "Solid Right Color", Colour, "000000", None, Option("--FR-SOLID-RIGHT-COLOR", 67), Listed("Frame right color").When(doFrame, 1), {}) \
  X(Frame, solidTopColor, "Solid Top Color", Colour, "000000", None, Option("--FR-SOLID-TOP-COLOR", 68), Listed("Frame top color").When(doFrame, 1), {}) \
  X(Frame, solidBottomColor, "Solid Bottom Color", Colour, "000000", None, Option("--FR-SOLID-BOTTOM-COLOR", 69), Listed("Frame bottom color").When(doFrame, 1), {}) \
  X(Frame, solidOpacity, "Solid Opacity", Int32, 255, None, Option("--FR-SOLID-OPACITY", 70).InProfiles("--WM-SOLID-OPACITY"), Listed("Frame opacity").When(doFrame, 1), Range(1, 255)) \
  X(Watermark, doWatermark, "Do Watermark", Int8, 0, WatermarkKind, {}, Listed("Watermark"), {}) \
  X(Watermark, text, "Text", Text, TARNWICK_WATERMARK_NOTICE, None, Option("--WM-TEXT", 71).Sets(doWatermark, 1), Listed("Watermark text").When(doWatermark, 1), {}) \
  X(Watermark, fonts, "Fonts", Text, "Arial,Tahoma,Verdana", None, {}, {}, {}) \
  X(Watermark, font, "Font", Text, "Arial", None, Option("--WM-FONT", 72), Listed("Watermark font").When(doWatermark, 1), {}) \
  X(Watermark, fontSize, "Font Size", Int32, 14, None, Option("--WM-FONT-SIZE", 73), Listed("Watermark font size").When(doWatermark, 1), {}) \
  X(Watermark, fontLeading, "Font Leading", Int32, 0, None, Option("--WM-FONT-LEADING", 74), Listed("Watermark font leading").When(doWatermark, 1), {}) \
  X(Watermark, fontColors, "Font Colors", ColourList, TARNWICK_PALETTE, None, {}, {}, {}) \
  X(Watermark, fontColor, "Font Color", Colour, "FFFFFF", None, Option("--WM-FONT-COLOR", 75), Listed("Watermark font color").When(doWatermark, 1), {}) \
  X(Watermark, fontStyle, "Font Style", Int8, 0, FontStyle, Option("--WM-FONT-STYLE", 76), Listed("Watermark font style").When(doWatermark, 1), {}) \
  X(Watermark, fontEffect, "Font Effect", Int8, 0, FontEffect, Option("--WM-FONT-EFFECT", 77), Listed("Watermark font effect").When(doWatermark, 1), {}) \
  X(Watermark, textAntialiasing, "Text Antialiasing", Flag, 0, None, Option("--WM-TEXT-ANTIALIASING", 78), Listed("Watermark text antialiasing").When(doWatermark, 1), {}) \
  X(Watermark, textAlignment, "Text Alignment", Int8, 0, Alignment, Option("--WM-TEXT-ALIGNMENT", 79), Listed("Watermark text alignment").When(doWatermark, 1), {}) \
  X(Watermark, textPadding, "Text Padding", Int32, 0, None, Option("--WM-TEXT-PADDING", 80), Listed("Watermark text padding").When(doWatermark, 1), {}) \
  X(Watermark, textOpacity, "Text Opacity", Int32, 255, None, Option("--WM-TEXT-OPACITY", 81), Listed("Watermark text opacity").When(doWatermark, 1), Range(1, 255)) \
  X(Watermark, backColors, "Back Colors", ColourList, TARNWICK_PALETTE, None, {}, {}, {}) \
  X(Watermark, backColor, "Back Color", Colour, "000000", None, Option("--WM-BACK-COLOR", 82), Listed("Watermark background color").When(doWatermark, 1), {}) \
  X(Watermark, backOpacity, "Back Opacity", Int32, 1, None, Option("--WM-BACK-OPACITY", 83), Listed("Watermark background opacity").When(doWatermark, 1), Range(1, 255)) \
  X(Watermark, textBoundary, "Text Boundary", Int8, 0, Boundary, Option("--WM-TEXT-BOUNDARY", 84), Listed("Watermark boundary").When(doWatermark, 1), {}) \
  X(Watermark, textPosition, "Text Position", Int8, 8, Position, Option("--WM-TEXT-POSITION", 85), Listed("Watermark position").When(doWatermark, 1), {}) \
  X(Watermark, textXOffset, "Text X Offset", Int32, 10, None, Option("--WM-TEXT-X-OFFSET", 86), Listed("Watermark offset (x/y)").When(doWatermark, 1).Pair(textYOffset), {}) \
  X(Watermark, textYOffset, "Text Y Offset", Int32, 10, None, Option("--WM-TEXT-Y-OFFSET", 87), {}, {}) \
  X(Watermark, textRotation, "Text Rotation", Int32, 0, None, Option("--WM-TEXT-ROTATION", 88), Listed("Watermark rotation").When(doWatermark, 1), Range(0, 360)) \
  X(Watermark, textSize, "Text Size", Int8, 0, SizeMode, Option("--WM-TEXT-SIZE", 89), Listed("Watermark size/mode").When(doWatermark, 1), {}) \
  X(Watermark, textScale, "Text Scale", Int32, 10, None, {}, {}, Range(1, 200)) \
  X(Watermark, image, "Image", Text, "", None, Option("--WM-IMAGE", 90).Sets(doWatermark, 2), Listed("Watermark image").When(doWatermark, 2), {}) \
  X(Watermark, imageGreyscale, "Image Greyscale", Flag, 0, None, Option("--WM-IMAGE-GREYSCALE", 91), Listed("Watermark greyscale").When(doWatermark, 2), {}) \
  X(Watermark, imageOpacity, "Image Opacity", Int32, 255, None, Option("--WM-IMAGE-OPACITY", 92), Listed("Watermark opacity").When(doWatermark, 2), Range(1, 255)) \
  X(Watermark, imageBoundary, "Image Boundary", Int8, 0, Boundary, Option("--WM-IMAGE-BOUNDARY", 93), Listed("Watermark boundary").When(doWatermark, 2), {}) \
  X(Watermark, imagePosition, "Image Position", Int8, 8, Position, Option("--WM-IMAGE-POSITION", 94), Listed("Watermark position").When(doWatermark, 2), {}) \
  X(Watermark, imageXOffset, "Image X Offset", Int32, 10, None, Option("--WM-IMAGE-X-OFFSET", 95), Listed("Watermark offset (x/y)").When(doWatermark, 2).Pair(imageYOffset), {}) \
  X(Watermark, imageYOffset, "Image Y Offset", Int32, 10, None, Option("--WM-IMAGE-Y-OFFSET", 96), {}, {}) \
  X(Watermark, wmImageRotation, "Image Rotation", Int32, 0, None, Option("--WM-IMAGE-ROTATION", 97), Listed("Watermark rotation").When(doWatermark, 2), Range(0, 360)) \
  X(Watermark, imageSize, "Image Size", Int8, 0, SizeMode, Option("--WM-IMAGE-SIZE", 98), Listed("Watermark size/mode").When(doWatermark, 2), {}) \
  X(Watermark, imageScale, "Image Scale", Int32, 10, None, {}, {}, Range(1, 200)) \
  X(Advanced, filenameMask, "Filename Mask", Text, "%filename%.%ext%", None, Option("--FILENAME-MASK", 99), Listed(), {}) \
  X(Advanced, fileTimestamp, "File Timestamp", Int8, 0, Timestamp, Option("--FILE-TIMESTAMP", 100), Listed(), {}) \
  X(Advanced, customTimestamp, "Custom Timestamp", Date, StartTime(), None, Option("--FILE-TIMESTAMP-CUSTOM", 101), Listed().When(fileTimestamp, 2), {}) \
  X(Advanced, outFoldersHistory, "Out Folders History", Int8, 1, None, {}, {}, {}) \
  X(Advanced, outFoldersNumber, "Out Folders Number", Int8, 5, None, {}, {}, Range(1, 50)) \
  X(Advanced, keepSubfolders, "Keep Subfolders", Flag, 1, None, Option("--NO-SUBFOLDERS", 102).Stores(0), Listed(), {}) \
  X(File, recentOutFolders, "Recent Out Folders", Text, "", None, {}, {}, {}) \
  X(File, recentFiles, "Recent Files", Text, "", None, {}, {}, {}) \
  X(Privacy, cleanRecentFiles, "Clean Recent Files", Flag, 0, None, {}, {}, {})
// clang-format on
