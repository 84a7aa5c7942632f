// The set-up the window face's offscreen tests share: default settings and
// texts, the built-in pictures, and message boxes that answer themselves
// (questions with answer(), Yes when unset) while noting their texts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "engine/run_context.h"
#include "qt/gui/pictures.h"
#include "qt/gui/seams.h"
#include "support/test_support.h"

namespace tarnwick::test {

class FormFixture : public ::testing::Test {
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

  TempDir dir;
  std::vector<std::string> boxes;
  std::function<int()> answer;
};

}  // namespace tarnwick::test
