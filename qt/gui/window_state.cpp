/*
 * One process-wide WindowState, made on first use and shared by reference.
 */
#include "qt/gui/window_state.h"

namespace tarnwick::gui {

WindowState& GlobalWindowState() {
  static WindowState state;
  return state;
}

}  // namespace tarnwick::gui
