#include <cstdio>
#include <cstdlib>

#include "cli/startup.h"
#include "platform/thread.h"

int main(int argc, char** argv) {
  int code = 0;
  // Out of memory where the standard library or Qt throws: the run ends
  // with an error line instead of an abort.
  if (!tarnwick::RunGuarded([&] { code = tarnwick::ProgramMain(argc, argv); }))
    std::fputs("Error: Out of memory\n", stdout);
  std::fflush(stdout);
  // The exit status ProgramMain chose (0 for a one-file run unless
  // --exit-status asks otherwise); leave without tearing down the
  // process-wide records one by one.
  std::_Exit(code);
}
