# cpack: on Linux, from a tree configured for /usr, Debian packages, one per component of
# cmake/Install.cmake, each with a -dbgsym package of its debug information; from any other tree
# a .tar.gz of the whole relocatable tree; on Windows a .zip of the whole tree,
# EditorModuleRTS-<version>-win64.zip, and with MinGW its debug information in
# EditorModuleRTS-<version>-win64-debug.zip.
set(EDITOR_SUMMARY
    "Map editor module library: editor module, delayed type registrator, shared geometry")
set(CPACK_PACKAGE_VENDOR "The EditorModuleRTS developers")
set(CPACK_PACKAGE_CONTACT ${EDITOR_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${EDITOR_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The packages go to packages/ in the build tree, beside CPack's staging folder.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  # Windows users unpack a zip; its name, and its one top folder, carry the project's own name
  # (CPack adds the version and win64). One zip holds every component.
  set(CPACK_PACKAGE_NAME EditorModuleRTS)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${EDITOR_SUMMARY})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  # The staged tree readied for Windows users (cmake/windows/PrepareZip.cmake): no pkg-config
  # files, and MinGW's binaries stripped, their DWARF debug information in a second zip,
  # EditorModuleRTS-<version>-win64-debug.zip (cmake/windows/PackDebugZip.cmake), as the
  # -dbgsym packages hold it on Linux. MSVC writes its own apart, to .pdb files.
  set(CPACK_EDITOR_DEBUG_ZIP ${MINGW})
  set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/windows/PrepareZip.cmake)
  if(MINGW)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/windows/PackDebugZip.cmake)
  endif()
elseif(NOT EDITOR_DEBIAN_TREE)
  set(CPACK_PACKAGE_NAME editormodulerts)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${EDITOR_SUMMARY})
  set(CPACK_GENERATOR TGZ)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_PACKAGE_NAME editormodulerts) # Debian's package names are lower case.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL ${EDITOR_COMPONENTS})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${EDITOR_MAINTAINER})
  # dpkg-shlibdeps names the C and C++ runtimes each package's binaries need; the runtime
  # package carries the shlibs file of cmake/Debian.cmake.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The libraries' packages have ldconfig update its cache through dpkg's trigger, once for
  # all the packages of an installation, in place of the postinst and postrm that CPack writes.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${EDITOR_DEBIAN_DIR}/shlibs)
  set(CPACK_DEBIAN_HOST-STANDINS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  # The binaries stripped, their debug information in <package>-dbgsym, as Debian ships it.
  # Then the packages are mended where CPack makes them otherwise than Debian does
  # (cmake/debian/RepairPackages.cmake).
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/RepairPackages.cmake)

  set(this "(= ${PROJECT_VERSION})")
  foreach(component ${EDITOR_COMPONENTS})
    string(TOUPPER ${component} COMPONENT)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${EDITOR_PACKAGE_${component}})
    set(CPACK_DEBIAN_${COMPONENT}_FILE_NAME DEB-DEFAULT)
  endforeach()

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # The editor brings its own MemoryLib and BSU; elsewhere (the probe, a test host) the
  # stand-ins serve.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "${EDITOR_PACKAGE_host-standins} ${this}")
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "map editor module library
libEditorModuleRTS.so.1, the library the map editor loads into its
process: the editor module with its nine lifecycle hooks, the store of
delayed map-editor type registrations, and the shared geometry with its
assertion check.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${EDITOR_PACKAGE_runtime} ${this}, ${EDITOR_PACKAGE_host-standins} ${this}")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "map editor module library - development files
What a type provider or an editor is built with: the headers under
/usr/include/EditorModuleRTS, the link libEditorModuleRTS.so, the CMake
package (find_package(EditorModuleRTS), editor_library()) and the
pkg-config files EditorModuleRTS and editormodulerts-provider.")

  set(CPACK_DEBIAN_PROBE_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PROBE_PACKAGE_SUGGESTS "${EDITOR_PACKAGE_runtime} ${this}")
  set(CPACK_COMPONENT_PROBE_DESCRIPTION "check a map editor module library as the editor loads it
editor-module-probe loads a module library as the map editor does, binds
and reports every entry, drives the hooks, lists the recorded types,
unloads it and runs its checks.")

  set(CPACK_DEBIAN_HOST-STANDINS_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_HOST-STANDINS_DESCRIPTION "stand-ins of the map editor's own libraries
libMemoryLib.so, a counting memory library, and libBSU.so, the assertion
reporter: stand-ins for the map editor's own libraries, which the module
library links, to run it without the editor (the probe, tests). They are
not the editor's libraries.")
endif()

include(CPack)
