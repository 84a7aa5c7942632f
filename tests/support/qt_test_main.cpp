// The main() of the GUI tests: one QApplication for all cases, on the
// platform ctest names (offscreen), then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Qt reads the runtime folder when it starts.
  tarnwick::test::IsolateProcessEnvironment();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
