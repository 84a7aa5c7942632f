// The one list of settings. Each row declares a setting once:
//   X(group, member, "Key", Type, default, keyword table)
// The rows stand in configuration-file order, group by group. The record's
// fields, the defaults, the key lookup used by options, profiles, the debug
// listing and the configuration file are all generated from these rows.
// A keyword table of None means the value is shown and read as a number.
#pragma once

#define TARNWICK_WATERMARK_NOTICE "Tarnwick by Lumacraft"
#define TARNWICK_PALETTE "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"

#define TARNWICK_SETTINGS(X)                                                                \
  X(General, cfg, "CFG", Int32, 17, None)                                                   \
  X(General, language, "Language", Text, "en", None)                                        \
  X(General, updateRange, "Update Range", Int32, 2, None)                                   \
  X(General, updateDate, "Update Date", Date, 0, None)                                      \
  X(General, saveWindowPosition, "Save Window Position", Flag, 1, None)                     \
  X(Window, isMaximized, "IsMaximized", Flag, 0, None)                                      \
  X(Window, x, "X", Int32, 100, None)                                                       \
  X(Window, y, "Y", Int32, 100, None)                                                       \
  X(Window, width, "Width", Int32, 510, None)                                               \
  X(Window, height, "Height", Int32, 260, None)                                             \
  X(Interface, uiTheme, "UI Theme", Text, "handdrawn", None)                                \
  X(Interface, uiSize, "UI Size", Int32, 2, None)                                           \
  X(Input, inputFormat, "Format", Text, "jpg", None)                                        \
  X(Input, ddsLoadAs, "DDS Load As", Int32, 0, DdsLoad)                                     \
  X(Input, gifFrameLoading, "GIF Frame Loading", Int32, 0, FrameLoading)                    \
  X(Input, icoFrameLoading, "ICO Frame Loading", Int32, 0, FrameLoading)                    \
  X(Input, tiffFrameLoading, "TIFF Frame Loading", Int32, 0, FrameLoading)                  \
  X(Input, rawLoadAs, "RAW Load As", Int32, 0, RawLoad)                                     \
  X(Input, rawHeaderSize, "RAW Header Size", Int32, 0, None)                                \
  X(Input, rawImageWidth, "RAW Image Width", Int32, 0, None)                                \
  X(Input, rawImageHeight, "RAW Image Height", Int32, 0, None)                              \
  X(Input, rawToneMapping, "RAW Tone Mapping", Int32, 2, ToneMapping)                       \
  X(Output, outputFormat, "Format", Text, "tga", None)                                      \
  X(Output, bmpBpp, "BMP BPP", Int32, 0, None)                                              \
  X(Output, bmpCompression, "BMP Compression", Int32, 0, Compression)                       \
  X(Output, bmpColorTable, "BMP Color Table", Int32, 0, ColorTable)                         \
  X(Output, ddsBpp, "DDS BPP", Int32, 0, None)                                              \
  X(Output, exrBpp, "EXR BPP", Int32, 0, None)                                              \
  X(Output, exrCompression, "EXR Compression", Int32, 0, Compression)                       \
  X(Output, gifBpp, "GIF BPP", Int32, 0, None)                                              \
  X(Output, hdrBpp, "HDR BPP", Int32, 0, None)                                              \
  X(Output, icoBpp, "ICO BPP", Int32, 0, None)                                              \
  X(Output, j2kBpp, "J2K BPP", Int32, 0, None)                                              \
  X(Output, jngBpp, "JNG BPP", Int32, 0, None)                                              \
  X(Output, jp2Bpp, "JP2 BPP", Int32, 0, None)                                              \
  X(Output, jpgBpp, "JPG BPP", Int32, 0, None)                                              \
  X(Output, jpgQuality, "JPG Quality", Int32, 95, None)                                     \
  X(Output, jpgChroma, "JPG Chroma", Int32, 0, Chroma)                                      \
  X(Output, jpgSaveAs, "JPG Save As", Int32, 0, JpegSave)                                   \
  X(Output, jxrBpp, "JXR BPP", Int32, 0, None)                                              \
  X(Output, pbmBpp, "PBM BPP", Int32, 0, None)                                              \
  X(Output, pcxBpp, "PCX BPP", Int32, 0, None)                                              \
  X(Output, pfmBpp, "PFM BPP", Int32, 0, None)                                              \
  X(Output, pgmBpp, "PGM BPP", Int32, 0, None)                                              \
  X(Output, pngBpp, "PNG BPP", Int32, 0, None)                                              \
  X(Output, pngCompression, "PNG Compression", Int32, 0, Compression)                       \
  X(Output, pngInterlaced, "PNG Interlaced", Flag, 0, None)                                 \
  X(Output, ppmBpp, "PPM BPP", Int32, 0, None)                                              \
  X(Output, psdBpp, "PSD BPP", Int32, 0, None)                                              \
  X(Output, tgaBpp, "TGA BPP", Int32, 0, None)                                              \
  X(Output, tgaCompression, "TGA Compression", Int32, 0, Compression)                       \
  X(Output, tiffBpp, "TIFF BPP", Int32, 0, None)                                            \
  X(Output, tiffCompression, "TIFF Compression", Int32, 0, Compression)                     \
  X(Output, tiffColorModel, "TIFF Color Model", Int32, 0, ColorModel)                       \
  X(Output, wbmpBpp, "WBMP BPP", Int32, 0, None)                                            \
  X(Output, webpBpp, "WEBP BPP", Int32, 0, None)                                            \
  X(Output, xpmBpp, "XPM BPP", Int32, 0, None)                                              \
  X(Transform, doImageRotation, "Do Image Rotation", Flag, 0, None)                         \
  X(Transform, imageRotationType, "Image Rotation Type", Int8, 0, RotationType)             \
  X(Transform, imageRotation, "Image Rotation", Int32, 0, None)                             \
  X(Transform, imageRotationBackColor, "Image Rotation Back Color", Colour, "000000", None) \
  X(Transform, doImageResize, "Do Image Resize", Flag, 0, None)                             \
  X(Transform, imageWidth, "Image Width", Int32, 0, None)                                   \
  X(Transform, imageWidthUnit, "Image Width Unit", Int8, 0, SizeUnit)                       \
  X(Transform, imageHeight, "Image Height", Int32, 0, None)                                 \
  X(Transform, imageHeightUnit, "Image Height Unit", Int8, 0, SizeUnit)                     \
  X(Transform, keepAspectRatio, "Keep Aspect Ratio", Flag, 1, None)                         \
  X(Transform, imageResizeType, "Image Resize Type", Int8, 0, ResizeType)                   \
  X(Transform, imageResizeAlgorithm, "Image Resize Algorithm", Int8, 3, ResizeFilter)       \
  X(Transform, doImageFlipHorizontal, "Do Image Flip Horizontal", Flag, 0, None)            \
  X(Transform, doImageFlipVertical, "Do Image Flip Vertical", Flag, 0, None)                \
  X(Adjustment, doImageColorCorrection, "Do Image Color Correction", Flag, 0, None)         \
  X(Adjustment, imageBrightness, "Image Brightness", Int32, 0, None)                        \
  X(Adjustment, imageContrast, "Image Contrast", Int32, 0, None)                            \
  X(Adjustment, imageGamma, "Image Gamma", Float, 1.0, None)                                \
  X(Adjustment, imageInvert, "Image Invert", Flag, 0, None)                                 \
  X(Adjustment, doImageGreyscale, "Do Image Greyscale", Flag, 0, None)                      \
  X(Adjustment, doImageThreshold, "Do Image Threshold", Flag, 0, None)                      \
  X(Adjustment, imageThreshold, "Image Threshold", Int32, 0, None)                          \
  X(Frame, doFrame, "Do Frame", Int8, 0, FrameKind)                                         \
  X(Frame, solidLeft, "Solid Left", Int32, 0, None)                                         \
  X(Frame, solidRight, "Solid Right", Int32, 0, None)                                       \
  X(Frame, solidTop, "Solid Top", Int32, 0, None)                                           \
  X(Frame, solidBottom, "Solid Bottom", Int32, 0, None)                                     \
  X(Frame, solidLeftColor, "Solid Left Color", Colour, "000000", None)                      \
  X(Frame, solidRightColor, "Solid Right Color", Colour, "000000", None)                    \
  X(Frame, solidTopColor, "Solid Top Color", Colour, "000000", None)                        \
  X(Frame, solidBottomColor, "Solid Bottom Color", Colour, "000000", None)                  \
  X(Frame, solidOpacity, "Solid Opacity", Int32, 255, None)                                 \
  X(Watermark, doWatermark, "Do Watermark", Int8, 0, WatermarkKind)                         \
  X(Watermark, text, "Text", Text, TARNWICK_WATERMARK_NOTICE, None)                         \
  X(Watermark, fonts, "Fonts", Text, "Arial,Tahoma,Verdana", None)                          \
  X(Watermark, font, "Font", Text, "Arial", None)                                           \
  X(Watermark, fontSize, "Font Size", Int32, 14, None)                                      \
  X(Watermark, fontLeading, "Font Leading", Int32, 0, None)                                 \
  X(Watermark, fontColors, "Font Colors", ColourList, TARNWICK_PALETTE, None)               \
  X(Watermark, fontColor, "Font Color", Colour, "FFFFFF", None)                             \
  X(Watermark, fontStyle, "Font Style", Int8, 0, FontStyle)                                 \
  X(Watermark, fontEffect, "Font Effect", Int8, 0, FontEffect)                              \
  X(Watermark, textAntialiasing, "Text Antialiasing", Flag, 0, None)                        \
  X(Watermark, textAlignment, "Text Alignment", Int8, 0, Alignment)                         \
  X(Watermark, textPadding, "Text Padding", Int32, 0, None)                                 \
  X(Watermark, textOpacity, "Text Opacity", Int32, 255, None)                               \
  X(Watermark, backColors, "Back Colors", ColourList, TARNWICK_PALETTE, None)               \
  X(Watermark, backColor, "Back Color", Colour, "000000", None)                             \
  X(Watermark, backOpacity, "Back Opacity", Int32, 1, None)                                 \
  X(Watermark, textBoundary, "Text Boundary", Int8, 0, Boundary)                            \
  X(Watermark, textPosition, "Text Position", Int8, 8, Position)                            \
  X(Watermark, textXOffset, "Text X Offset", Int32, 10, None)                               \
  X(Watermark, textYOffset, "Text Y Offset", Int32, 10, None)                               \
  X(Watermark, textRotation, "Text Rotation", Int32, 0, None)                               \
  X(Watermark, textSize, "Text Size", Int8, 0, SizeMode)                                    \
  X(Watermark, textScale, "Text Scale", Int32, 10, None)                                    \
  X(Watermark, image, "Image", Text, "", None)                                              \
  X(Watermark, imageGreyscale, "Image Greyscale", Flag, 0, None)                            \
  X(Watermark, imageOpacity, "Image Opacity", Int32, 255, None)                             \
  X(Watermark, imageBoundary, "Image Boundary", Int8, 0, Boundary)                          \
  X(Watermark, imagePosition, "Image Position", Int8, 8, Position)                          \
  X(Watermark, imageXOffset, "Image X Offset", Int32, 10, None)                             \
  X(Watermark, imageYOffset, "Image Y Offset", Int32, 10, None)                             \
  X(Watermark, wmImageRotation, "Image Rotation", Int32, 0, None)                           \
  X(Watermark, imageSize, "Image Size", Int8, 0, SizeMode)                                  \
  X(Watermark, imageScale, "Image Scale", Int32, 10, None)                                  \
  X(Advanced, filenameMask, "Filename Mask", Text, "%filename%.%ext%", None)                \
  X(Advanced, fileTimestamp, "File Timestamp", Int8, 0, Timestamp)                          \
  X(Advanced, customTimestamp, "Custom Timestamp", Date, 0, None)                           \
  X(Advanced, outFoldersHistory, "Out Folders History", Int8, 1, None)                      \
  X(Advanced, outFoldersNumber, "Out Folders Number", Int8, 5, None)                        \
  X(Advanced, keepSubfolders, "Keep Subfolders", Flag, 1, None)                             \
  X(File, recentOutFolders, "Recent Out Folders", Text, "", None)                           \
  X(File, recentFiles, "Recent Files", Text, "", None)                                      \
  X(Privacy, cleanRecentFiles, "Clean Recent Files", Flag, 0, None)
