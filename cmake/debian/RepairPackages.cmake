# cpack's last step on Linux (CPACK_POST_BUILD_SCRIPTS): the packages mended where CMake 3.25's
# DEB generator makes them otherwise than Debian does. Each such package is unpacked, mended
# and packed again; new entries take the date of the package's other folders.
# - A -dbgsym package's md5sums name its files by the absolute paths of CPack's staging folder,
#   which name no file of the package and differ from one build folder to another: they become
#   relative to the package's root. It has no documentation: share/doc/<package>-dbgsym becomes
#   a link to the stripped package's folder, whose copyright covers it, as in Debian's own
#   -dbgsym packages (it depends on that package).
# - A library's package runs ldconfig from a postinst and a postrm that CPack writes; its
#   `triggers` file (activate-noawait ldconfig) does that once for a whole installation, so the
#   two scripts go.
foreach(package_file ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${package_file} NAME)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repaired/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/repaired)
  execute_process(COMMAND dpkg-deb -R ${package_file} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(mended OFF)

  if(name MATCHES "\\.ddeb$")
    file(READ ${tree}/DEBIAN/md5sums sums)
    string(REGEX REPLACE "  [^\n]*/usr/lib/debug/" "  usr/lib/debug/" sums "${sums}")
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}")

    file(STRINGS ${tree}/DEBIAN/control package REGEX "^Package: ")
    string(REGEX REPLACE "^Package: (.*)-dbgsym$" "\\1" stripped "${package}")
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${stripped} ${tree}/usr/share/doc/${stripped}-dbgsym SYMBOLIC)
    execute_process(COMMAND touch -h -r ${tree}/usr ${tree}/usr/share ${tree}/usr/share/doc
                            ${tree}/usr/share/doc/${stripped}-dbgsym COMMAND_ERROR_IS_FATAL ANY)
    set(mended ON)
  elseif(EXISTS ${tree}/DEBIAN/triggers)
    foreach(script postinst postrm)
      file(READ ${tree}/DEBIAN/${script} text)
      if(NOT text MATCHES "^#!/bin/sh\n+set -e\n+if [^\n]*\n\tldconfig\nfi\n*$")
        message(FATAL_ERROR "${name}: its ${script} does more than run ldconfig:\n${text}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endforeach()
    set(mended ON)
  endif()

  if(mended)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b ${tree} ${package_file}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
