// The batch window with a list of 100,000 files: how long the folder takes
// to join the list (read on the worker thread, then shown), how long
// Select All and Delete take, and the memory the list holds. Runs on the
// offscreen platform; the files are empty, made once in the folder given.
// Usage: batch_window_list FOLDER [COUNT]
#include <sys/resource.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/messages.h"
#include "core/settings.h"
#include "engine/run_context.h"
#include "qt/gui/batch_list.h"
#include "qt/gui/batch_window.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long MaxResidentKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  using namespace tarnwick;
  const std::filesystem::path folder = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  // A tree of 100 folders of count / 100 files each.
  std::filesystem::create_directories(folder);
  if (std::filesystem::is_empty(folder))
    for (int i = 0; i < count; ++i) {
      const std::filesystem::path sub = folder / ("day " + std::to_string(i / (count / 100)));
      if (i % (count / 100) == 0) std::filesystem::create_directories(sub);
      std::ofstream(sub / ("photo " + std::to_string(100000 + i) + ".jpg"));
    }

  Defaults(GlobalSettings(), false, {}, 0);
  BuildCatalogue();
  ResetWorkingState();
  gui::GlobalPictures().LoadBuiltIn();
  gui::MainWindow form;
  form.show();
  gui::BatchWindow window(&form);
  window.show();
  QApplication::processEvents();
  const long before = MaxResidentKib();

  auto start = std::chrono::steady_clock::now();
  window.AddPaths({QString::fromStdString(folder.string())});
  QApplication::processEvents();
  const double add = Seconds(start);
  const int rows = window.model()->rowCount();
  const long after = MaxResidentKib();

  start = std::chrono::steady_clock::now();
  window.RunCommand(gui::kBatchSelectAll);
  QApplication::processEvents();
  const double selectAll = Seconds(start);
  const int selected = static_cast<int>(window.list()->selectionModel()->selectedRows().size());

  start = std::chrono::steady_clock::now();
  window.list()->scrollToBottom();
  QApplication::processEvents();
  const double scroll = Seconds(start);

  start = std::chrono::steady_clock::now();
  window.RunCommand(gui::kBatchDelete);
  QApplication::processEvents();
  const double remove = Seconds(start);

  std::printf("rows %d, selected %d\n", rows, selected);
  std::printf("add folder      %8.3f s\n", add);
  std::printf("select all      %8.3f s\n", selectAll);
  std::printf("scroll to end   %8.3f s\n", scroll);
  std::printf("delete all      %8.3f s (rows left %d)\n", remove, window.model()->rowCount());
  std::printf("list memory     %8.1f MiB (peak resident growth)\n", (after - before) / 1024.0);
  return rows == count && selected == count && window.model()->rowCount() == 0 ? 0 : 1;
}
