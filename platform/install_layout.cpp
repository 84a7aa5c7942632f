#include "platform/install_layout.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/files.h"

namespace tarnwick {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string QtModulePath(const std::string& programFolder) {
  const std::string beside = programFolder + "libtarnwick_qt.so";
  if (IsFile(beside)) return beside;
  return programFolder + "../lib/tarnwick/libtarnwick_qt.so";
}

std::string ThemeFolder(const std::string& programFolder) {
  const std::string beside = programFolder + "gfx/";
  if (IsFolder(beside)) return beside;
  const std::string shared = programFolder + "../share/tarnwick/gfx/";
  return IsFolder(shared) ? shared : beside;
}

std::string ManualPath(const std::string& programFolder) {
  const std::string beside = programFolder + "manual/tarnwick.html";
  if (IsFile(beside)) return beside;
  return programFolder + "../share/doc/tarnwick/manual/tarnwick.html";
}

std::string QtModulePath() { return QtModulePath(ProgramFolder()); }
std::string ThemeFolder() { return ThemeFolder(ProgramFolder()); }
std::string ManualPath() { return ManualPath(ProgramFolder()); }

void* QtModuleSymbol(const char* name) {
  static std::once_flag once;
  static void* module = nullptr;
  std::call_once(once, [] { module = ::dlopen(QtModulePath().c_str(), RTLD_NOW | RTLD_LOCAL); });
  return module != nullptr ? ::dlsym(module, name) : nullptr;
}

}  // namespace tarnwick
