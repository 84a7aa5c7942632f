# Run by cpack after it has built the Debian package (CPACK_POST_BUILD_SCRIPTS):
# finishes it the way Debian's own tools would. It unpacks the package,
# - drops the postinst and postrm scripts: CPack has them call ldconfig for
#   any library below /usr/lib, though ld.so never searches the private
#   lib/tarnwick folder (the executable finds it through its RUNPATH);
# - removes the compilers' .comment and .note sections from the binaries, as
#   dh_strip does, and writes the file checksums afresh;
# and packs it again.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(STRIP strip REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(file MATCHES "^usr/bin/|\\.so$")
      execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note ${tree}/${file}
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(MD5 ${tree}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")

  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
