// Converts files one after another in one process, as a batch worker
// does, with or without a scratch kept from file to file.
// Usage: batch_convert OUTDIR reuse(0|1) FILE...
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "engine/codec/load_scratch.h"
#include "engine/run/pipeline.h"
#include "engine/run_context.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  using namespace tarnwick;
  Settings s;
  Defaults(s, true, {}, 0);
  RunContext run;
  run.outputFolder = std::string(argv[1]) + "/";
  run.outputExtension = "tga";
  run.outputFormatId = FIF_TARGA;
  run.autoDepth = true;
  run.runNumber = 1;
  run.counter = 1;
  const bool reuse = std::atoi(argv[2]) != 0;
  LoadScratch scratch;
  int failed = 0;
  for (int i = 3; i < argc; ++i) {
    run.inputPath = argv[i];
    run.outputDepth = 0;
    if (!ConvertOne(s, run, reuse ? &scratch : nullptr)) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
