// The window face's requesters (file, folder, colour, font) and message
// boxes, each behind one replaceable function, so that tests answer them
// without a human. The defaults are Qt's own dialogs.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace tarnwick::gui {

struct Requesters {
  // The chosen file, or an empty text when cancelled. The filter is in the
  // "Text|patterns|Text|patterns|" form of core/formats.h; the first entry
  // is preselected.
  std::function<QString(QWidget* parent, const QString& title, const QString& initialFile, const QString& filter)>
      openFile;
  // The chosen files (many may be chosen), or none when cancelled; the
  // filter as for openFile.
  std::function<QStringList(QWidget* parent, const QString& title, const QString& startFolder, const QString& filter)>
      openFiles;
  // The name to write to, or an empty text when cancelled; the filter as
  // for openFile.
  std::function<QString(QWidget* parent, const QString& title, const QString& startFolder, const QString& filter)>
      saveFile;
  // The chosen folder, or an empty text when cancelled.
  std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)> chooseFolder;
  // The chosen colour, or nothing when cancelled.
  std::function<std::optional<QColor>(QWidget* parent, const QColor& initial)> chooseColour;
  // The chosen font, or nothing when cancelled.
  std::function<std::optional<QFont>(QWidget* parent, const QFont& initial)> chooseFont;
};

// The process's requesters; every member starts as Qt's dialog.
Requesters& GlobalRequesters();
// Puts every member back to Qt's dialog.
void ResetRequesters();

// Turns a "Text|patterns|Text|patterns|" filter into Qt's
// "Text (patterns);;Text (patterns)" form; ";" between patterns becomes a
// blank. A text that already ends with its patterns in brackets keeps them.
QString QtFileFilter(const QString& pipeFilter);
// The "Select Input Files" filter of the accepted input extensions, fields
// separated by "|".
std::string InputDialogFilter();

// Installs QMessageBox as the presenter of core/messages.h (WarningBox,
// ErrorBox, InformationBox, QuestionBox), owned by the active window.
void InstallMessageBoxes();

// Installs QDesktopServices::openUrl as the shell "open" of OpenTarget
// (net/targets.h): web and mail links as URLs, anything else as a local file.
void InstallShellOpen();

}  // namespace tarnwick::gui
