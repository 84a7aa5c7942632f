// Found before FreeImage's own header by every layer outside the engine
// (CMakeLists.txt): FreeImage is the engine's, so a header of the engine
// that the console, the window or the configuration include must not pull
// it in. Declare `struct FIBITMAP;` in that header instead.
#error "FreeImage.h reached a layer outside engine/ (see cmake/freeimage_fence/FreeImage.h)"
