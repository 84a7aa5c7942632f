/*
 * Supplies the Qt side of the program's user-facing seams: file, folder, colour and font
 * requesters, message boxes, opening links or files in the desktop's handler, and the input
 * dialog's filter. GlobalRequesters holds one Requesters set, built on first use, that callers may
 * replace; ResetRequesters puts the Qt set back. Filters arrive as pipe-separated description and
 * pattern pairs, and QtFileFilter turns them into Qt's ";;" form before each requester opens.
 * Every message box is centred over the window BoxOwner picks at the moment it appears.
 */
#include "qt/gui/seams.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "core/messages.h"
#include "net/targets.h"

namespace tarnwick::gui {
namespace {

// The window a box is centred over: the active one; while none is active
// yet (the scheduled question as the form first shows), the visible main
// window.
QWidget* BoxOwner() {
  // A modal dialog is tried first, so a box asked for while one is up, such as the progress
  // dialog's stop question, stands over it rather than the window beneath.
  if (QWidget* active = QApplication::activeModalWidget()) return active;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->inherits("QMainWindow")) return top;
  return nullptr;
}

// Qt's requesters keep their history in a "QtProject.conf" of their own in
// the user's configuration folder; the settings belong in config.ini alone.
// Qt's user settings are sent to a path below a device, where no folder
// can be made, so they are never written.
void KeepQtSettingsOut() {
  // The static initialiser runs once per process, so the later calls from ResetRequesters leave
  // the paths as they are.
  static const bool done = [] {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    return true;
  }();
  (void)done;
}

Requesters QtRequesters() {
  KeepQtSettingsOut();
  Requesters r;
  r.openFile = [](QWidget* parent, const QString& title, const QString& initialFile, const QString& filter) {
    const QString qtFilter = QtFileFilter(filter);
    // The filter's first entry is passed as the selected filter, so the requester opens on it;
    // "Pictures|*.png;*.jpg|All Files (*.*)|*.*" opens on "Pictures (*.png *.jpg)".
    QString first = qtFilter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getOpenFileName(parent, title, initialFile, qtFilter, &first);
  };
  r.openFiles = [](QWidget* parent, const QString& title, const QString& startFolder, const QString& filter) {
    const QString qtFilter = QtFileFilter(filter);
    QString first = qtFilter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getOpenFileNames(parent, title, startFolder, qtFilter, &first);
  };
  r.saveFile = [](QWidget* parent, const QString& title, const QString& startFolder, const QString& filter) {
    const QString qtFilter = QtFileFilter(filter);
    QString first = qtFilter.section(QStringLiteral(";;"), 0, 0);
    return QFileDialog::getSaveFileName(parent, title, startFolder, qtFilter, &first);
  };
  r.chooseFolder = [](QWidget* parent, const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
  };
  r.chooseColour = [](QWidget* parent, const QColor& initial) -> std::optional<QColor> {
    // An invalid colour is what the chooser gives back on cancel; the caller gets no value then.
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };
  r.chooseFont = [](QWidget* parent, const QFont& initial) -> std::optional<QFont> {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return chosen;
  };
  return r;
}

}  // namespace

Requesters& GlobalRequesters() {
  static Requesters requesters = QtRequesters();
  return requesters;
}

void ResetRequesters() { GlobalRequesters() = QtRequesters(); }

QString QtFileFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(QLatin1Char('|'));
  QStringList entries;
  // Fields are read in description and pattern pairs; a trailing unpaired field is dropped, and a
  // pair with either side empty is skipped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString text = parts[i];
    QString patterns = parts[i + 1];
    if (text.isEmpty() || patterns.isEmpty()) continue;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "All Files (*.*)" already shows its pattern.
    if (text.endsWith(QLatin1Char(')')) && text.contains(QLatin1Char('('))) {
      // A description that already ends in a bracketed part has it replaced by the real patterns:
      // "Images (png)" with "*.png;*.gif" becomes "Images (*.png *.gif)", and "All Files (*.*)"
      // comes out unchanged.
      entries << text.left(text.lastIndexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + patterns +
                     QLatin1Char(')');
    } else {
      entries << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
  }
  return entries.join(QStringLiteral(";;"));
}

void InstallMessageBoxes() {
  SetBoxPresenter([](BoxKind kind, const std::string& title, const std::string& text) {
    QWidget* owner = BoxOwner();
    const QString t = QString::fromStdString(title);
    // The catalogue writes line breaks as CR LF.
    const QString body = QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    switch (kind) {
      case BoxKind::Warning:
        QMessageBox::warning(owner, t, body);
        // Boxes with only OK always report 1; the two question kinds report 1 for Yes and 0 for No
        // or a closed box.
        return 1;
      case BoxKind::Error:
        QMessageBox::critical(owner, t, body);
        return 1;
      case BoxKind::Information:
        QMessageBox::information(owner, t, body);
        return 1;
      case BoxKind::Question:
        return QMessageBox::question(owner, t, body, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
                       QMessageBox::Yes
                   ? 1
                   : 0;
      case BoxKind::WarningQuestion:
        return QMessageBox::warning(owner, t, body, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
                       QMessageBox::Yes
                   ? 1
                   : 0;
    }
    return 0;
  });
}

void InstallShellOpen() {
  SetShellOpen([](const std::string& target) {
    const QString text = QString::fromStdString(target);
    // Only these three schemes, in any case, go out as URLs; any other target is taken as a local
    // file path.
    const bool link = text.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive) ||
                      text.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive) ||
                      text.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
    QDesktopServices::openUrl(link ? QUrl(text) : QUrl::fromLocalFile(text));
  });
}

std::string InputDialogFilter() {
  const auto& accepted = AcceptedInputs();
  std::string all;
  for (const std::string& ext : accepted) {
    if (!all.empty()) all += ';';
    all.append("*.").append(ext);
  }
  // The first pair lists every accepted extension, joined by ';', under "All Supported Files".
  std::string filter = Lookup("Dialog", "All Supported Files") + "|" + all;
  // One field pair per description; each newly met pattern goes in front.
  std::vector<std::pair<std::string, std::string>> groups;
  for (const std::string& ext : accepted) {
    const std::string desc = InputDescription(ext);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == desc; });
    // Extensions sharing a description join one pair, the later one in front: accepted "jpg" then
    // "jpeg" with one description give "*.jpeg;*.jpg".
    if (it == groups.end())
      groups.emplace_back(desc, "*." + ext);
    else
      it->second = "*." + ext + ";" + it->second;
  }
  for (const auto& [desc, patterns] : groups) filter += "|" + desc + "|" + patterns;
  // The catch-all pair always comes last, after the groups, which keep the order their
  // descriptions were first met.
  filter.append("|").append(Lookup("Dialog", "All Files")).append(" (*.*)|*.*");
  return filter;
}

}  // namespace tarnwick::gui
