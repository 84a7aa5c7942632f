// The fixture of the tests that drive a shown main window: the form
// fixture's set-up, and the window opened as start-up leaves it. Qt tests
// only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "core/settings.h"
#include "qt/gui/main_window.h"
#include "support/form_fixture.h"

namespace tarnwick::test {

class MainWindowFixture : public FormFixture {
 protected:
  // A shown form, as start-up leaves it. The scheduled update check is
  // switched off unless asked for: no test reaches the update server.
  std::unique_ptr<gui::MainWindow> Open(bool updateSchedule = false) {
    if (!updateSchedule) GlobalSettings().updateRange = 5;
    auto window = std::make_unique<gui::MainWindow>();
    window->ShowMainWindow();
    QApplication::processEvents();
    return window;
  }
};

}  // namespace tarnwick::test
