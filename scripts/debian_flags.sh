# Sourced by scripts/package.sh and bench/run.sh: the flags Debian builds
# its packages with, every hardening feature on (stack protector, fortified
# functions, format checks, PIE, full RELRO with immediate binding), as the
# arguments of a CMake configuration in debian_cmake_flags. CMake takes no
# CPPFLAGS, so they join CXXFLAGS; the build type's own -O3 follows them and
# wins over their -O2.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
debian_cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
debian_ldflags=$(dpkg-buildflags --get LDFLAGS)
debian_cmake_flags=(
  -DCMAKE_CXX_FLAGS="$debian_cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$debian_ldflags"
  -DCMAKE_SHARED_LINKER_FLAGS="$debian_ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$debian_ldflags"
)
