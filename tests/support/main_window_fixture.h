// The fixture of the tests that drive a shown main window: the built-in
// defaults and catalogue, the built-in pictures, and message boxes caught
// instead of shown (their texts in boxes; a question answered by answer,
// else with the first button). Qt tests only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "engine/run_context.h"
#include "qt/gui/main_window.h"
#include "qt/gui/pictures.h"
#include "qt/gui/seams.h"
#include "support/test_support.h"

namespace tarnwick::test {

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaults(GlobalSettings(), false, {}, 0);
    BuildCatalogue();
    ResetWorkingState();
    gui::GlobalPictures().LoadBuiltIn();
    boxes.clear();
    SetBoxPresenter([this](BoxKind kind, const std::string&, const std::string& text) {
      boxes.push_back(text);
      return (kind == BoxKind::Question || kind == BoxKind::WarningQuestion) && answer ? answer() : 1;
    });
  }
  void TearDown() override {
    SetBoxPresenter(nullptr);
    gui::ResetRequesters();
  }

  // A shown form, as start-up leaves it. The scheduled update check is
  // switched off unless asked for: no test reaches the update server.
  std::unique_ptr<gui::MainWindow> Open(bool updateSchedule = false) {
    if (!updateSchedule) GlobalSettings().updateRange = 5;
    auto window = std::make_unique<gui::MainWindow>();
    window->ShowMainWindow();
    QApplication::processEvents();
    return window;
  }

  TempDir dir;
  std::vector<std::string> boxes;
  std::function<int()> answer;
};

}  // namespace tarnwick::test
