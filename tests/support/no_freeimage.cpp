// A shared library named as FreeImage's, with none of its functions: put
// first on LD_LIBRARY_PATH, it stands for a machine where FreeImage cannot
// be loaded.
extern "C" int tarnwick_no_freeimage() { return 0; }
