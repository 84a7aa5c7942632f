#include "platform/install_layout.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "platform/files.h"

namespace tarnwick {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return FileSystemCalls().stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/usr/bin/../share/x" -> "/usr/share/x". The program folder comes from
// /proc/self/exe, which names no symbolic link, so a lexical ".." is the
// real parent folder. A trailing "/" stays.
std::string Tidy(const std::string& path) {
  std::string tidy = std::filesystem::path(path).lexically_normal().string();
  return tidy.empty() ? path : tidy;
}

// A system install: <prefix>/bin/tarnwick with its parts below <prefix>
// (cmake/install.cmake puts them there).
constexpr const char* kInstalledModule = "../lib/tarnwick/libtarnwick_qt.so";
constexpr const char* kInstalledThemes = "../share/tarnwick/gfx/";
constexpr const char* kInstalledManual = "../share/doc/tarnwick/manual/tarnwick.html";

}  // namespace

std::string QtModulePath(const std::string& programFolder) {
  const std::string beside = programFolder + "libtarnwick_qt.so";
  if (IsFile(beside)) return beside;
  return Tidy(programFolder + kInstalledModule);
}

std::string ThemeFolder(const std::string& programFolder) {
  const std::string beside = programFolder + "gfx/";
  if (IsFolder(beside)) return beside;
  const std::string shared = Tidy(programFolder + kInstalledThemes);
  return IsFolder(shared) ? shared : beside;
}

std::string ManualPath(const std::string& programFolder) {
  const std::string beside = programFolder + "manual/tarnwick.html";
  if (IsFile(beside)) return beside;
  return Tidy(programFolder + kInstalledManual);
}

std::string QtModulePath() { return QtModulePath(ProgramFolder()); }
std::string ThemeFolder() { return ThemeFolder(ProgramFolder()); }
std::string ManualPath() { return ManualPath(ProgramFolder()); }

void* QtModuleSymbol(const char* name) {
  static std::once_flag once;
  static void* module = nullptr;
  std::call_once(once, [] { module = FileSystemCalls().dlopen(QtModulePath().c_str(), RTLD_NOW | RTLD_LOCAL); });
  return module != nullptr ? FileSystemCalls().dlsym(module, name) : nullptr;
}

}  // namespace tarnwick
