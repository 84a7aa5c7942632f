// The batch window on the offscreen platform: how it opens from the form
// (menu entry, F6, a dropped folder), what joins its list, the keys and the
// context menu, list files in and out, and real conversions of real folder
// trees through the progress dialog, compared byte for byte with the
// console batch. The window under a real X server: batch_window_face_test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/messages.h"
#include "core/settings.h"
#include "engine/input_set.h"
#include "engine/run_context.h"
#include "qt/gui/batch_list.h"
#include "qt/gui/batch_window.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "qt/gui/progress_dialog.h"
#include "qt/gui/seams.h"
#include "support/form_fixture.h"
#include "support/test_support.h"

namespace tarnwick::gui {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

using test::ListTree;

// Acts on the modal windows as they come up, from inside their own loops:
// each tick hands the active modal widget (or null) to the step.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget*)> step) : step_(std::move(step)) {
    // The 5 ms interval polls often enough that a dialog is acted on soon after it appears,
    // without the test having to know when it opens.
    timer_.setInterval(5);
    // The step gets null whenever no modal window is up, for example between two dialogs, so every
    // step must tolerate null.
    QObject::connect(&timer_, &QTimer::timeout, [this] { step_(QApplication::activeModalWidget()); });
    // Ticks only arrive while some event loop runs, such as a dialog's own modal loop or
    // QTest::qWait, so the driver has to exist before the call that opens the dialog.
    timer_.start();
  }

 private:
  // Declared before the timer, so the step is built first and destroyed last; a tick can never
  // reach a step that is already gone.
  std::function<void(QWidget*)> step_;
  // Owned by value, so leaving the scope that holds the driver stops the ticks.
  QTimer timer_;
};

// Presses OK of every progress dialog once it has ended.
void CloseEndedProgress(QWidget* modal) {
  // An enabled OK marks an ended run, so a running dialog is left alone; any other modal window,
  // or null, fails the cast and is ignored.
  if (auto* p = qobject_cast<ProgressDialog*>(modal); p != nullptr && p->okButton()->isEnabled())
    p->okButton()->click();
}

// The dir, boxes and answer members used below come from the FormFixture base: a scratch folder,
// the message texts shown, and the reply each question gets.
class BatchWindowTest : public test::FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    GlobalSettings().updateRange = 5;  // no scheduled update check
  }

  std::unique_ptr<MainWindow> OpenForm() {
    auto window = std::make_unique<MainWindow>();
    window->ShowMainWindow();
    // Lets the show and its layout events land before a test reads geometry or sends keys.
    QApplication::processEvents();
    return window;
  }

  // A batch window over a shown form, shown without a loop of its own.
  std::unique_ptr<BatchWindow> OpenBatch(MainWindow& form) {
    auto batch = std::make_unique<BatchWindow>(&form);
    // Returns at once, so the test can call the window's methods directly instead of through a
    // driver.
    batch->show();
    QApplication::processEvents();
    return batch;
  }

  Names Rows(const BatchWindow& w) {
    Names rows;
    // Collects each row's path in model order, which is the order the list shows.
    for (int r = 0; r < w.model()->rowCount(); ++r) rows.push_back(w.model()->PathAt(r));
    return rows;
  }
  Names Results(const BatchWindow& w) {
    Names results;
    // ResultText turns each row's result into the text the Result column shows; an unconverted row
    // gives an empty string.
    for (int r = 0; r < w.model()->rowCount(); ++r) results.push_back(ResultText(w.model()->ResultAt(r)));
    return results;
  }
  std::string Cell(const BatchWindow& w, int row, int column) {
    // Reads the DisplayRole text, which is what the view shows for that cell.
    return w.model()->data(w.model()->index(row, column), Qt::DisplayRole).toString().toStdString();
  }

  // Types the output folder and converts, pressing OK at the end.
  void Convert(BatchWindow& w, const std::string& out) {
    w.outFolderBox()->setCurrentText(QString::fromStdString(out));
    // Must exist before Convert: the progress dialog runs its own loop, and nothing after the call
    // runs until that dialog is closed.
    ModalDriver driver(CloseEndedProgress);
    w.Convert();
  }
};

TEST_F(BatchWindowTest, MenuEntryAndF6OpenItOverTheDisabledForm) {
  auto form = OpenForm();
  // The Converter menu: Convert, Batch Convert, bar, Custom Converter, bar,
  // Preferences; the main toolbar does not hold it.
  QMenu* converter = form->menuBar()->actions()[1]->menu();
  ASSERT_NE(converter, nullptr);
  std::vector<QString> entries;
  for (QAction* a : converter->actions()) entries.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(entries, (std::vector<QString>{QStringLiteral("Convert\tF5"), QStringLiteral("Batch Convert...\tF6"),
                                           QStringLiteral("-"), QStringLiteral("Find a File Converter..."),
                                           QStringLiteral("-"), QStringLiteral("Preferences...")}));
  // The Batch Convert entry carries 15 in its data; the toolbar check below looks for the same
  // value to show that no toolbar action holds that command.
  EXPECT_EQ(converter->actions()[1]->data().toInt(), 15);
  EXPECT_FALSE(converter->actions()[1]->icon().isNull());
  for (QAction* a : form->mainToolbar()->actions()) EXPECT_NE(a->data().toInt(), 15);

  // Two ways in: triggering the menu action, and F6 in the form's input field. The form must be
  // active first, because a key click only reaches a shortcut in the active window.
  const std::function<void()> opens[] = {[&] { converter->actions()[1]->trigger(); },
                                         [&] {
                                           form->activateWindow();
                                           ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
                                           QTest::keyClick(form->inputField(), Qt::Key_F6);
                                         }};
  for (size_t i = 0; i < std::size(opens); ++i) {
    SCOPED_TRACE(i);
    QString title;
    bool centred = false, blocked = false, listFocused = false;
    // The window only counts once it is visible and active, because early ticks can see it before
    // it is shown; reading title, position and focus then is what a user would meet.
    ModalDriver driver([&](QWidget* modal) {
      auto* batch = qobject_cast<BatchWindow*>(modal);
      if (batch == nullptr || !batch->isVisible() || QApplication::activeWindow() != batch) return;
      title = batch->windowTitle();
      const QPoint offset = batch->geometry().center() - form->geometry().center();
      // The tolerance of one pixel allows for integer rounding of the two centres when the sizes
      // differ by an odd amount.
      centred = std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
      // The window counts as blocking the form only when it is modal and parented to the form
      // itself.
      blocked = batch->isModal() && batch->parentWidget() == form.get();
      listFocused = QApplication::focusWidget() == batch->list();
      QTest::keyClick(batch->list(), Qt::Key_Escape);  // nothing runs: Escape closes it
    });
    // Returns only after Escape in the step has ended the window's loop.
    opens[i]();
    EXPECT_EQ(title, QStringLiteral("Batch Convert"));
    EXPECT_TRUE(centred);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(listFocused);
    // Checks that no modal window is left over that would block the next round.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(BatchWindowTest, FolderDroppedOnTheFormOpensTheWindowWithItsFiles) {
  fs::create_directories(dir / "in/sub");
  const std::string a = test::MakeJpeg(dir / "in/a.jpg", 8, 8);
  const std::string b = test::MakeJpeg(dir / "in/sub/b.JPEG", 8, 8);
  test::WriteFile(dir / "in/notes.txt", "x");
  auto form = OpenForm();
  QMimeData data;
  // Only a folder URL is dropped; the files inside it are found by the window.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "in"))});
  Names rows;
  QString status;
  ModalDriver driver([&](QWidget* modal) {
    auto* batch = qobject_cast<BatchWindow*>(modal);
    // Waits until the list has rows, since the window can already be the modal widget before the
    // folder's files are listed.
    if (batch == nullptr || batch->model()->rowCount() == 0) return;
    rows = Rows(*batch);
    status = batch->StatusText();
    batch->close();
  });
  const QPoint at = form->panel()->rect().center();
  // The drag enter goes first, as in a real drag, so the panel gets the same sequence a user would
  // cause.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->panel(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form->panel(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The window opens once the drop has ended.
  for (int i = 0; i < 400 && rows.empty(); ++i) QTest::qWait(5);
  // The text file is not listed; the JPEG from the subfolder is, whatever the case of its
  // extension.
  EXPECT_EQ(rows, (Names{a, b}));
  EXPECT_EQ(status, QStringLiteral("Import complete, new files added: 2"));
  // The form's own field took nothing.
  EXPECT_EQ(form->inputField()->text(), QString());
}

TEST_F(BatchWindowTest, WhatJoinsTheList) {
  fs::create_directories(dir / "in/deep/er");
  fs::create_directories(dir / "in/.hidden");
  fs::create_directories(dir / "elsewhere");
  const std::string a = test::MakeJpeg(dir / "in/a.jpg", 8, 8);
  const std::string c = test::MakeJpeg(dir / "in/deep/er/c.jpe", 8, 8);
  test::MakeJpeg(dir / "in/.hidden/h.jpg", 8, 8);
  test::MakeJpeg(dir / "in/.dot.jpg", 8, 8);
  test::WriteFile(dir / "in/b.png", "png");
  const std::string loose = test::MakeJpeg(dir / "elsewhere/loose.jpg", 8, 8);
  // The link leads to a folder holding loose.jpg, which does not appear after the first add, so
  // the link is not walked.
  fs::create_directory_symlink(dir / "elsewhere", dir / "in/linked");  // not followed
  auto form = OpenForm();
  auto w = OpenBatch(*form);

  w->AddPaths({QString::fromStdString(dir / "in")});
  // Files in dot folders and dot files are left out, as is b.png; c is found three levels down.
  EXPECT_EQ(Rows(*w), (Names{a, c}));
  EXPECT_EQ(w->StatusText(), QStringLiteral("Import complete, new files added: 2"));
  // The subfolder is taken relative to the added folder and ends in a slash; a file at the top of
  // that folder gets an empty one.
  EXPECT_EQ(w->model()->inputs().at(c).subfolder, "deep/er/");
  EXPECT_EQ(w->model()->inputs().at(a).subfolder, "");
  // A file alone, a file again, a folder again, a file that is not taken.
  w->AddPaths({QString::fromStdString(loose), QString::fromStdString(a), QString::fromStdString(dir / "in/"),
               QString::fromStdString(dir / "in/b.png")});
  // loose was added last yet lists first, since its path sorts before the others; a, the folder
  // again and b.png add nothing.
  EXPECT_EQ(Rows(*w), (Names{loose, a, c}));
  // A file added on its own has no subfolder, even though it sits inside a folder.
  EXPECT_EQ(w->model()->inputs().at(loose).subfolder, "");
  // The count covers only rows that are truly new, here loose alone.
  EXPECT_EQ(w->StatusText(), QStringLiteral("Import complete, new files added: 1"));

  // The columns of a row.
  EXPECT_EQ(Cell(*w, 2, BatchListModel::kName), "c.jpe");
  // The Folder column shows the file's folder with a trailing slash.
  EXPECT_EQ(Cell(*w, 2, BatchListModel::kFolder), dir / "in/deep/er/");
  EXPECT_EQ(Cell(*w, 2, BatchListModel::kSize), std::to_string(fs::file_size(c)));
  EXPECT_EQ(Cell(*w, 2, BatchListModel::kResult), "");
  EXPECT_EQ(w->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Filename"));

  // The requesters: their titles and filters, several files at once.
  QString title, filter;
  // One file that is not taken and one already listed, so this add gains nothing.
  QStringList chosen{QString::fromStdString(dir / "in/b.png"), QString::fromStdString(a)};
  // The requesters are replaced by lambdas, so no real file dialog opens; each records the title
  // and filter it was given.
  GlobalRequesters().openFiles = [&](QWidget*, const QString& t, const QString&, const QString& f) {
    title = t;
    filter = f;
    return chosen;
  };
  GlobalRequesters().chooseFolder = [&](QWidget*, const QString& t, const QString&) {
    title = t;
    return QString::fromStdString(dir / "elsewhere");
  };
  w->RunCommand(kBatchAddFiles);
  EXPECT_EQ(title, QStringLiteral("Select Input Files"));
  EXPECT_TRUE(filter.startsWith(QStringLiteral("All Supported Files|*.jpg"))) << filter.toStdString();
  EXPECT_EQ(w->StatusText(), QStringLiteral("Import complete, new files added: 0"));
  // The chosen folder holds only loose.jpg, already listed, so the row count stays at 3.
  w->RunCommand(kBatchAddFolder);
  EXPECT_EQ(title, QStringLiteral("Select Input Folder"));
  EXPECT_EQ(Rows(*w).size(), 3u);
}

TEST_F(BatchWindowTest, KeysAndTheContextMenu) {
  fs::create_directories(dir / "in");
  Names paths;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
    paths.push_back(test::MakeJpeg(dir / (std::string("in/") + name), 8, 8));
  auto form = OpenForm();
  auto w = OpenBatch(*form);
  // Four files, a to d, in path order.
  w->AddPaths({QString::fromStdString(dir / "in")});
  w->activateWindow();
  // Key clicks below only reach the window's shortcuts once it is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTableView* list = w->list();
  list->setFocus();

  // Tab: list, output folder, format, Convert.
  const std::vector<QWidget*> order = {list, w->outFolderBox(), w->formatBox(), w->convertButton()};
  // At each step the focus is checked first and then Tab moves it on, so every widget in the list
  // must come next in the chain.
  for (QWidget* expected : order) {
    EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }

  // The toolbar and the context menu hold the same commands, with the
  // menu icons.
  std::vector<QString> bar, menu;
  for (QAction* a : w->toolbar()->actions()) {
    bar.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->icon().isNull());
    }
  }
  // The caller takes the returned menu and deletes it at the end of the test.
  std::unique_ptr<QMenu> context(w->ContextMenu());
  for (QAction* a : context->actions()) menu.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  const std::vector<QString> expected = {QStringLiteral("Add Input Files..."),
                                         QStringLiteral("Add Input Folder..."),
                                         QStringLiteral("-"),
                                         QStringLiteral("Import Files..."),
                                         QStringLiteral("Export Files..."),
                                         QStringLiteral("-"),
                                         QStringLiteral("Delete Files From the List"),
                                         QStringLiteral("Select All"),
                                         QStringLiteral("Copy")};
  EXPECT_EQ(bar, expected);
  EXPECT_EQ(menu, expected);

  list->setFocus();
  // Ctrl+A selects all four rows.
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 4);
  // Copy writes each selected path followed by a newline, the last one included.
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            paths[0] + "\n" + paths[1] + "\n" + paths[2] + "\n" + paths[3] + "\n");
  // Two rows chosen by hand, then Delete.
  list->clearSelection();
  // Rows 1 and 3, b and d, are selected, so Delete leaves a and c.
  list->selectionModel()->select(w->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list->selectionModel()->select(w->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(Rows(*w), (Names{paths[0], paths[2]}));
  // Ctrl+A in the folder field is the field's own.
  w->outFolderBox()->setCurrentText(QStringLiteral("/typed/"));
  w->outFolderBox()->setFocus();
  list->clearSelection();
  // The field must keep Ctrl+A for itself: it selects the typed text, and the list's selection,
  // cleared just before, stays empty.
  QTest::keyClick(w->outFolderBox()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w->outFolderBox()->lineEdit()->selectedText(), QStringLiteral("/typed/"));
  EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
}

TEST_F(BatchWindowTest, ListFilesRoundTripInTxtAndCsv) {
  fs::create_directories(dir / "in/sub folder");
  Names paths;
  // Names with a space, a comma, double quotes and non-ASCII bytes, plus one in a subfolder whose
  // name has a space, so that quoting is tested in both formats.
  for (const char* name : {"plain.jpg", "with space.jpg", "comma, here.jpg", "quote \"q\".jpg",
                           "n\xC3\xA4me \xE2\x82\xAC.jpg", "sub folder/deep.jpg"})
    paths.push_back(test::MakeJpeg(dir / (std::string("in/") + name), 8, 8));
  // Sorted so the comparison matches the list, which orders rows by path.
  std::sort(paths.begin(), paths.end());
  auto form = OpenForm();
  auto w = OpenBatch(*form);
  w->AddPaths({QString::fromStdString(dir / "in")});
  ASSERT_EQ(Rows(*w), paths);

  QString saveTitle, saveFilter, openTitle, openFilter;
  std::string target;
  GlobalRequesters().saveFile = [&](QWidget*, const QString& t, const QString&, const QString& f) {
    saveTitle = t;
    saveFilter = f;
    return QString::fromStdString(target);
  };
  GlobalRequesters().openFile = [&](QWidget*, const QString& t, const QString&, const QString& f) {
    openTitle = t;
    openFilter = f;
    return QString::fromStdString(target);
  };

  // The save filter is the same for both; the extension of the name returned picks the format, as
  // the file contents checked below show.
  for (const char* name : {"list.txt", "list.csv"}) {
    SCOPED_TRACE(name);
    target = dir / name;
    w->RunCommand(kBatchExport);
    EXPECT_EQ(saveTitle, QStringLiteral("Export Input Files"));
    EXPECT_EQ(saveFilter, QStringLiteral("TXT|*.txt|CSV|*.csv"));
    EXPECT_EQ(w->StatusText(), QStringLiteral("Export complete, entries saved: 6"));

    // A fresh window for each import, so none of its paths are already listed and all six count as
    // new.
    auto again = OpenBatch(*form);
    again->RunCommand(kBatchImport);
    EXPECT_EQ(openTitle, QStringLiteral("Import Input Files From A List"));
    EXPECT_TRUE(openFilter.startsWith(QStringLiteral("Text Files|"))) << openFilter.toStdString();
    EXPECT_TRUE(openFilter.endsWith(QStringLiteral("|All Files (*.*)|*.*"))) << openFilter.toStdString();
    EXPECT_EQ(Rows(*again), paths);
    EXPECT_EQ(again->StatusText(), QStringLiteral("Import complete, new files added: 6"));
  }

  std::string txt;
  for (const std::string& p : paths) txt += p + "\n";
  // The text format is one path per line, with nothing else.
  EXPECT_EQ(test::ReadFile(dir / "list.txt"), txt);
  // path, folder, size, result; quoted where the text needs it.
  const std::string csv = test::ReadFile(dir / "list.csv");
  // One size serves every row, since all six files were made as 8 by 8 pictures the same way.
  const std::string size = std::to_string(fs::file_size(paths[0]));
  // The comma forces quotes around the path; the record goes on with the folder, the size, an
  // empty result field and CRLF.
  EXPECT_NE(csv.find(std::string(1, '"').append(dir / "in/comma, here.jpg\",") + dir / "in/," + size + ",\r\n"),
            std::string::npos)
      << csv;
  // Each double quote inside a field is doubled, and the field is quoted.
  EXPECT_NE(csv.find(std::string(1, '"').append(dir / "in/quote \"\"q\"\".jpg\",") + dir / "in/," + size + ",\r\n"),
            std::string::npos)
      << csv;
  // Spaces alone need no quotes, in the path or in the folder.
  EXPECT_NE(csv.find(dir / "in/sub folder/deep.jpg," + dir / "in/sub folder/," + size + ",\r\n"), std::string::npos)
      << csv;
  // Six records with one newline each, so there is no header line.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);

  // A list with blank and comment lines and a relative path, as a console
  // list holds them.
  test::WriteFile(dir / "in/hand.txt", "\n# a comment\nplain.jpg\n   \n" + paths[1] + "\r\nmissing.png\n");
  target = dir / "in/hand.txt";
  auto hand = OpenBatch(*form);
  hand->RunCommand(kBatchImport);
  // The rows come out in path order, not in the order of the list file.
  EXPECT_EQ(Rows(*hand), (Names{paths[1], dir / "in/plain.jpg"}));
}

// A long list is exported on a worker thread behind the "Exporting"
// dialog, whose Escape asks whether to stop: Yes leaves the file as it
// was, No writes it whole. The list is a real list file of many paths,
// imported first. The export waits while the question is open, so the
// answer decides; should a list end before the dialog came up, a longer
// one is taken.
TEST_F(BatchWindowTest, LongExportStoppedOrNotByItsQuestion) {
  auto form = OpenForm();
  std::string target;
  GlobalRequesters().openFile = [&](QWidget*, const QString&, const QString&, const QString&) {
    return QString::fromStdString(target);
  };
  GlobalRequesters().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
    return QString::fromStdString(target);
  };
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    int asked = 0;
    long rows = 0;
    std::unique_ptr<BatchWindow> w;
    // Doubles the length, 100000, 200000, 400000, 800000, until the question has been asked once;
    // a list that finished before the dialog showed leaves asked at 0.
    for (long length = 100000; asked == 0 && length <= 800000; length *= 2) {
      std::string list;
      // The paths point to files that do not exist; numbering from 1000000 keeps every number
      // seven digits long, so path order equals writing order.
      for (long i = 0; i < length; ++i) list += dir / ("in/f" + std::to_string(1000000 + i) + ".jpg\n");
      target = dir / "long.txt";
      test::WriteFile(target, list);
      w = OpenBatch(*form);
      w->RunCommand(kBatchImport);
      rows = w->model()->rowCount();
      ASSERT_EQ(rows, length);

      target = dir / "rows.csv";
      // Known old contents, so a stopped export can be shown to leave the file as it was.
      test::WriteFile(target, "older");
      // Returns 1 for Yes and 0 for No, as the checks on each branch below show, and counts the
      // questions.
      answer = [&] {
        ++asked;
        return yes ? 1 : 0;
      };
      bool pressed = false;
      ModalDriver driver([&](QWidget* modal) {
        // The dialog is matched by its object name, and Escape is pressed once only, however many
        // ticks come while it is open.
        if (modal == nullptr || modal->objectName() != QStringLiteral("exportDialog") || pressed) return;
        pressed = true;
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Exporting"));
        QTest::keyClick(modal, Qt::Key_Escape);
      });
      w->RunCommand(kBatchExport);
    }
    // Exactly one question across all attempts: the last attempt was stopped or not by that
    // answer.
    ASSERT_EQ(asked, 1);
    // boxes records the message texts shown; the last one is the stop question.
    EXPECT_EQ(boxes.back(), "Do you want to break the export?");
    if (yes) {
      EXPECT_EQ(w->StatusText(), QStringLiteral("Export stopped"));
      EXPECT_EQ(test::ReadFile(target), "older");
    } else {
      EXPECT_EQ(w->StatusText().toStdString(), "Export complete, entries saved: " + std::to_string(rows));
      const std::string csv = test::ReadFile(target);
      EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows);
      // The rows in list order, the missing files without a size.
      EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), dir / "in/f1000000.jpg," + dir / "in/,,\r\n");
      // Searching back from size() - 2 skips the final newline, so this finds the start of the
      // last record.
      EXPECT_EQ(csv.substr(csv.rfind('\n', csv.size() - 2) + 1),
                dir / ("in/f" + std::to_string(1000000 + rows - 1) + ".jpg,") + dir / "in/,,\r\n");
    }
    // The window takes commands again.
    EXPECT_FALSE(w->busy());
  }
}

// A field is quoted when it holds a comma, a quote, a newline or a leading space; quotes inside
// are doubled, and an empty field stays empty.
TEST(CsvTextTest, FieldsAndRecords) {
  const struct {
    std::string field, quoted;
  } cases[] = {{"a", "a"},
               {"a,b", "\"a,b\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"two\nlines", "\"two\nlines\""},
               {" lead", "\" lead\""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.field, ','), c.quoted) << c.field;
  // Only the first field of each record comes back, unquoted: CRLF and LF both end a record, a
  // quoted newline does not, and a last record without a newline still counts.
  EXPECT_EQ(CsvFirstFields("\"a,b\",x,1,\r\nplain,\"y\",2,OK\n\"two\nlines\",z\n\"q\"\"q\"", ','),
            (Names{"a,b", "plain", "two\nlines", "q\"q"}));
}

TEST_F(BatchWindowTest, ConvertsLikeTheConsoleBatchKeepingSubfolders) {
  fs::create_directories(dir / "in/sub/deeper");
  test::MakeJpeg(dir / "in/a.jpg", 40, 30);
  test::MakeJpeg(dir / "in/sub/b.jpg", 33, 21, 8);
  test::MakeJpeg(dir / "in/sub/deeper/c.jpeg", 64, 64);
  test::WriteFile(dir / "in/sub/broken.jpg", "no picture at all");
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "console");
  auto form = OpenForm();
  auto w = OpenBatch(*form);
  w->AddPaths({QString::fromStdString(dir / "in")});
  Convert(*w, dir / "out");
  EXPECT_EQ(w->StatusText(), QStringLiteral("Files converted: 3 of 4"));
  // Rows in path order: a, sub/b, sub/broken, sub/deeper/c. The broken file fails with the same
  // reason the console prints.
  EXPECT_EQ(Results(*w), (Names{"OK", "OK", "not a JPEG or damaged", "OK"}));
  // Outputs keep the input's subfolders under the output folder and take a .tga extension; the
  // failed file leaves nothing.
  EXPECT_EQ(ListTree(dir / "out"), (Names{"a.tga", "sub/b.tga", "sub/deeper/c.tga"}));
  // The typed folder joined the recent folders; the form shows it too.
  EXPECT_EQ(RecentOutFolder(GlobalSettings(), 0), dir / "out/");

  // The console runs over the same folder, recursively, into its own folder, so the two trees can
  // be compared file by file.
  const auto r = test::RunTarnwick({"--input-folder=" + dir / "in", "--recursive", "-o", dir / "console"});
  ASSERT_EQ(ListTree(dir / "console"), ListTree(dir / "out")) << r.out;
  for (const std::string& name : ListTree(dir / "out"))
    EXPECT_EQ(test::ReadFile(dir / ("out/" + name)), test::ReadFile(dir / ("console/" + name))) << name;
  EXPECT_NE(r.out.find("Failed: " + dir / "in/sub/broken.jpg: not a JPEG or damaged"), std::string::npos) << r.out;

  // A second Convert converts the list again, after a row was deleted: the
  // outputs exist, so the question comes once; No keeps them.
  w->model()->Remove({2});
  boxes.clear();
  // A marker in a.tga shows whether the No answer really left the file alone.
  test::WriteFile(dir / "out/a.tga", "kept");
  answer = [] { return 0; };
  Convert(*w, dir / "out");
  // Asked once for the whole run, not once per file, and the one answer holds for all three.
  EXPECT_EQ(boxes, (Names{"The file already exist. Do you want to overwrite it?"}));
  EXPECT_EQ(Results(*w), (Names{"Skipped", "Skipped", "Skipped"}));
  EXPECT_EQ(test::ReadFile(dir / "out/a.tga"), "kept");
  EXPECT_EQ(w->StatusText(), QStringLiteral("Files converted: 0 of 3"));
  // Yes replaces them.
  boxes.clear();
  answer = [] { return 1; };
  Convert(*w, dir / "out");
  // Again one question, here answered Yes.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Results(*w), (Names{"OK", "OK", "OK"}));
  EXPECT_EQ(test::ReadFile(dir / "out/a.tga"), test::ReadFile(dir / "console/a.tga"));
  EXPECT_EQ(w->StatusText(), QStringLiteral("Files converted: 3 of 3"));
}

TEST_F(BatchWindowTest, ConvertChecks) {
  auto form = OpenForm();
  auto w = OpenBatch(*form);
  // An empty list, then a missing folder, as the form's Convert says them.
  w->Convert();
  EXPECT_EQ(boxes, (Names{"No input file(s) found. Please, add valid file(s) and try again!"}));
  EXPECT_EQ(w->StatusText(), QStringLiteral("Conversion stopped"));
  test::MakeJpeg(dir / "a.jpg", 8, 8);
  w->AddPaths({QString::fromStdString(dir / "a.jpg")});
  boxes.clear();
  w->outFolderBox()->setCurrentText(QString::fromStdString(dir / "missing"));
  w->Convert();
  ASSERT_EQ(boxes.size(), 1u);
  // The folder in the message has a trailing slash added to what was typed.
  EXPECT_EQ(boxes[0], Format(Lookup("Msg", "Invalid output folder"), dir / "missing/"));
  // Nothing is written beside the input when the folder check fails.
  EXPECT_FALSE(test::Exists(dir / "a.tga"));
  // Return and F5 on the window start it; so does Return on the form's
  // focused Convert button.
  boxes.clear();
  // An empty folder field gives its own message, both for Return on the focused Convert button and
  // for F5 on the list.
  w->outFolderBox()->setCurrentText(QString());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->convertButton()->setFocus();
  QTest::keyClick(w->convertButton(), Qt::Key_Return);
  QTest::keyClick(w->list(), Qt::Key_F5);
  w->close();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->convertButton()->setFocus();
  // The form's own input field is empty, so its Convert reports the missing input.
  QTest::keyClick(form->convertButton(), Qt::Key_Return);
  QTest::qWait(300);  // the button's press animation ends before it clicks
  const std::string emptyFolder =
      "The output folder's field is empty. Please, select existed output folder and try again!";
  EXPECT_EQ(boxes,
            (Names{emptyFolder, emptyFolder, "No input file(s) found. Please, add valid file(s) and try again!"}));
}

// Settings that make each file take a while: enlarged with the slowest
// filter.
void SlowSettings() {
  Settings& s = GlobalSettings();
  s.doImageResize = 1;
  s.imageWidth = 1600;
  s.imageHeight = 1200;
  s.keepAspectRatio = 0;
  s.imageResizeAlgorithm = 5;
}

TEST_F(BatchWindowTest, StopQuestionAnsweredBothWaysAndClosingWhileItRuns) {
  fs::create_directories(dir / "in");
  // hardware_concurrency can return 0, so at least 1 is used.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Grows with the core count, for example 12 files on 4 cores, so that files are still waiting
  // when Escape comes.
  const int count = 2 * cores + 4;
  for (int i = 0; i < count; ++i) test::MakeJpeg(dir / ("in/p" + std::to_string(100 + i) + ".jpg"), 300, 200);
  SlowSettings();
  auto form = OpenForm();
  auto w = OpenBatch(*form);
  w->AddPaths({QString::fromStdString(dir / "in")});
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // A fresh output folder each round, so the tree below counts only this run's files.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    int asked = 0;
    bool stillOpen = false;
    answer = [&] {
      ++asked;
      return yes ? 1 : 0;
    };
    bool pressed = false;
    w->outFolderBox()->setCurrentText(QString::fromStdString(dir / "out"));
    ModalDriver driver([&](QWidget* modal) {
      auto* p = qobject_cast<ProgressDialog*>(modal);
      if (p == nullptr) return;
      // Acts on the first tick where the run is still going, which an OK button that is still
      // disabled shows.
      if (!pressed && !p->okButton()->isEnabled()) {
        pressed = true;
        // Closing the batch window while it runs leaves it open.
        w->close();
        // Read right after close, so it records whether the close was refused while the run went
        // on.
        stillOpen = w->isVisible();
        QTest::keyClick(p, Qt::Key_Escape);
      }
      // Later ticks close the dialog once the run has ended, after either answer.
      CloseEndedProgress(p);
    });
    w->Convert();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(asked, 1);
    const Names results = Results(*w);
    // Each row is either OK or untouched and blank, so the two counts must add up to the file
    // count.
    const long ok = std::count(results.begin(), results.end(), "OK");
    const long blank = std::count(results.begin(), results.end(), "");
    EXPECT_EQ(ok + blank, count);
    // Exactly one output file for each row that reads OK.
    EXPECT_EQ(static_cast<long>(ListTree(dir / "out").size()), ok);
    EXPECT_EQ(w->StatusText().toStdString(),
              Format(Lookup("Msg", "Files converted"), std::to_string(ok), std::to_string(count)));
    if (yes) {
      // Yes stops the run early, so fewer files are converted.
      EXPECT_LT(ok, count);
      // The rows converted are the first ones, in list order.
      for (long r = 0; r < ok; ++r) EXPECT_EQ(results[static_cast<size_t>(r)], "OK");
    } else {
      // No lets the run go on to the end.
      EXPECT_EQ(ok, count);
    }
  }
  // Nothing runs now: the window closes.
  w->close();
  // With no run going on, close really hides the window.
  EXPECT_FALSE(w->isVisible());
}

TEST_F(BatchWindowTest, FocusReturnsToTheInputFieldAfterPreferences) {
  auto form = OpenForm();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // The first round closes Preferences with its OK button, the second with Escape.
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    // Focus is put on the Convert button so that its move to the input field afterwards is
    // visible.
    form->convertButton()->setFocus();
    bool seen = false;
    ModalDriver driver([&](QWidget* modal) {
      if (modal == nullptr) return;
      seen = true;
      if (ok) {
        for (QPushButton* b : modal->findChildren<QPushButton*>())
          if (b->text() == QStringLiteral("OK")) return b->click();
      }
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    form->RunCommand(kCmdPreferences);
    // Lets the focus change after the dialog closes land before it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    // The input field gets the focus after either way of closing, even though the Convert button
    // had it before.
    EXPECT_EQ(QApplication::focusWidget(), form->inputField());
  }
}

}  // namespace
}  // namespace tarnwick::gui
