/*
 * Keeps the button, menu-icon and toolbar-icon maps and the banner, fills them from the module's
 * built-in resources, and lets a theme pack overwrite single entries by name. PictureNames
 * supplies the fixed name lists that both loading paths walk. ApplyTheme overwrites only names
 * that theme.cfg gives a value for and whose file decodes, so every other entry keeps what
 * LoadBuiltIn or an earlier theme put there. GlobalPictures holds the one shared instance.
 */
#include "qt/gui/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <vector>

#include "config/theme_pack.h"
#include "core/text.h"
#include "platform/files.h"
#include "qt/gui/picture_names.h"

namespace tarnwick::gui {
namespace {

// Theme pictures are icons and button faces: a PNG whose header claims a
// side beyond this is refused before any pixel is decoded.
constexpr int kMaxPictureSide = 1024;

QString Resource(const QString& path) { return QString::fromLatin1(kPictureResourcePrefix) + path; }

// The picture of a PNG file from a pack; null for anything else.
QPixmap DecodePng(const std::string& bytes) {
  // The eight-byte PNG signature; sizeof minus one leaves out the literal's terminating null, and
  // a buffer shorter than eight bytes fails the compare.
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.compare(0, sizeof kSignature - 1, kSignature) != 0) return {};
  // Wraps the bytes without copying, so the buffer is only valid while bytes lives, which covers
  // this whole function.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  reader.setAutoDetectImageFormat(false);
  // Read from the header alone; zero or a negative side means it could not be read.
  const QSize size = reader.size();
  if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
    return {};
  QImage image;
  // An image whose decoded size differs from the size its header claimed is refused as well.
  if (!reader.read(&image) || image.size() != size) return {};
  return QPixmap::fromImage(image);
}

struct Target {
  ImageSet set;
  QString name;
};

}  // namespace

const QStringList& PictureNames(ImageSet set) {
  // Built once, on the first call, from the shared tables; MenuIcons and ToolbarIcons both get the
  // icon list.
  static const QStringList buttons = [] {
    QStringList names;
    for (const ButtonPicture& b : kButtonPictures) names << QString::fromLatin1(b.name);
    return names;
  }();
  static const QStringList icons = [] {
    QStringList names;
    for (const char* name : kIconNames) names << QString::fromLatin1(name);
    return names;
  }();
  return set == ImageSet::Buttons ? buttons : icons;
}

void Pictures::LoadBuiltIn() {
  buttons_.clear();
  menuIcons_.clear();
  toolbarIcons_.clear();
  for (const QString& name : PictureNames(ImageSet::Buttons))
    buttons_[name] = QPixmap(Resource(QStringLiteral("buttons/%1.png").arg(name)));
  // The toolbar starts out with the menu's pictures.
  for (const QString& name : PictureNames(ImageSet::MenuIcons)) {
    // Both maps start out with the same pixmap, so a later Replace in one set leaves the other
    // set's picture as it was.
    const QPixmap icon(Resource(QStringLiteral("icons/%1.png").arg(name)));
    menuIcons_[name] = icon;
    toolbarIcons_[name] = icon;
  }
  banner_ = QPixmap(Resource(QStringLiteral("banner.png")));
}

QPixmap Pictures::Picture(ImageSet set, const QString& name) const {
  const auto& pictures = Set(set);
  const auto it = pictures.find(name);
  return it != pictures.end() ? it->second : QPixmap();
}

void Pictures::Replace(ImageSet set, const QString& name, const QPixmap& picture) { Set(set)[name] = picture; }

std::map<QString, QPixmap>& Pictures::Set(ImageSet set) {
  return set == ImageSet::Buttons ? buttons_ : set == ImageSet::MenuIcons ? menuIcons_ : toolbarIcons_;
}

const std::map<QString, QPixmap>& Pictures::Set(ImageSet set) const {
  return set == ImageSet::Buttons ? buttons_ : set == ImageSet::MenuIcons ? menuIcons_ : toolbarIcons_;
}

Pictures& GlobalPictures() {
  static Pictures pictures;
  return pictures;
}

void ApplyTheme(Pictures& pictures, Settings& s, const std::string& themeFolder, const ThemeList& themes, bool buttons,
                bool menuIcons, bool toolbarIcons) {
  // For example, folder "themes/" and theme "Blue" give "themes/Blue.zip"; a negative size is
  // taken to mean there is no such file.
  std::string path = themeFolder + s.uiTheme + ".zip";
  if (FileSize(path) < 0 && !themes.empty()) {
    // The fallback is written into s, so the changed "UI Theme" stays even when that pack cannot
    // be opened either.
    s.uiTheme = themes.back().name;
    path = themeFolder + s.uiTheme + ".zip";
  }
  ThemePack pack;
  if (!pack.Open(path)) return;
  std::string cfg = pack.Extract("theme.cfg", kMaxThemeCfgBytes).value_or(std::string());
  // Cuts the text at its first null byte; when there is none, find gives npos and min keeps the
  // whole text.
  cfg.resize(std::min(cfg.size(), cfg.find('\0')));

  struct Job {
    ImageSet set;
    const char* section;
    int pixels;
  };
  std::vector<Job> jobs;
  if (buttons) jobs.push_back({ImageSet::Buttons, "Buttons", 16});
  if (menuIcons) jobs.push_back({ImageSet::MenuIcons, "Icons", 16});
  // Menu and toolbar icons read the same [Icons] values at their own pixel sizes, so one value can
  // name two different files.
  if (toolbarIcons) jobs.push_back({ImageSet::ToolbarIcons, "Icons", IconPixelSize(s.uiSize)});

  // Which pictures each file of the pack supplies; several names may share
  // one file. A name without a value is not supplied and keeps its picture.
  std::map<std::string, std::vector<Target>> targets;
  for (const Job& job : jobs) {
    for (const QString& name : PictureNames(job.set)) {
      std::string file = ThemeValue(cfg, job.section, name.toStdString());
      if (file.empty()) continue;
      // A value "go" in [Buttons] becomes "go_16.png"; "go.png", matched without regard to case,
      // is used as it stands.
      if (!ContainsNoCase(file, ".png")) {
        file += '_';
        file += std::to_string(job.pixels);
        file += ".png";
      }
      // Keyed by file, so a file that several slots name is extracted and decoded once and then
      // handed to each of those slots.
      targets[file].push_back({job.set, name});
    }
  }
  std::set<std::string> files;
  for (const auto& [file, unused] : targets) files.insert(file);
  // A file that fails to decode returns early and leaves all of its slots untouched.
  pack.ExtractEach(files, kMaxPictureBytes, [&](const std::string& file, const std::string& bytes) {
    const QPixmap picture = DecodePng(bytes);
    if (picture.isNull()) return;
    for (const Target& t : targets[file]) pictures.Replace(t.set, t.name, picture);
  });
}

}  // namespace tarnwick::gui
