# cmake --install: the headers, the libraries, the probe, a CMake package and pkg-config files,
# so that a provider project elsewhere writes
#   find_package(EditorModuleRTS CONFIG REQUIRED)
#   target_link_libraries(provider PRIVATE EditorModuleRTS::EditorModuleRTS)
# or builds with `g++ ... $(pkg-config --cflags --libs editormodulerts-provider)`.
#
# Every rule belongs to one component, which cmake/Package.cmake makes a Debian package of:
#   runtime        the module library, libEditorModuleRTS.so.1     libeditormodulerts1
#   development    headers, the .so link, CMake and pkg-config     libeditormodulerts-dev
#   probe          editor-module-probe, its manual and completion  editormodulerts-probe
#   host-standins  libMemoryLib.so and libBSU.so, the stand-ins    editormodulerts-host-standins
#                  of the editor's own libraries
# A plain `cmake --install`, the .tar.gz and the Windows zip hold all of them.
include(CMakePackageConfigHelpers)

# A tree configured for /usr (cmake -DCMAKE_INSTALL_PREFIX=/usr) is laid out as Debian lays out
# its packages: GNUInstallDirs puts the libraries in the multiarch folder, lib/x86_64-linux-gnu,
# and each package has its documentation in share/doc/<package>/. cpack makes the .debs from such
# a tree. Any other tree is relocatable, with lib/ beside bin/: the .tar.gz.
if(NOT WIN32 AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  set(EDITOR_DEBIAN_TREE ON)
else()
  set(EDITOR_DEBIAN_TREE OFF)
endif()
set(EDITOR_COMPONENTS runtime development probe host-standins)
set(EDITOR_PACKAGE_runtime libeditormodulerts${PROJECT_VERSION_MAJOR})
set(EDITOR_PACKAGE_development libeditormodulerts-dev)
set(EDITOR_PACKAGE_probe editormodulerts-probe)
set(EDITOR_PACKAGE_host-standins editormodulerts-host-standins)
set(EDITOR_MAINTAINER "EditorModuleRTS developers <editormodulerts@example.org>")
set(EDITOR_HOMEPAGE https://example.org/editormodulerts)

set(EDITOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/EditorModuleRTS)
set(EDITOR_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Shared libraries (and Windows DLLs) in the package of their own; import libraries, and the
# link libEditorModuleRTS.so that linkers look for, are for building, in development.
install(TARGETS EditorModuleRTS EXPORT EditorModuleRTSTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS MemoryLib BSU EXPORT EditorModuleRTSTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host-standins
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host-standins
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
set(EDITOR_INSTALLED_TARGETS EditorModuleRTS MemoryLib BSU)
# For MSVC's linker, beside MinGW's import libraries: each DLL's import library by the MSVC
# names, and the module-definition file it was made from.
if(WIN32)
  foreach(target ${EDITOR_INSTALLED_TARGETS})
    install(FILES $<TARGET_PROPERTY:${target},EDITOR_MSVC_IMPORT_LIBRARY>
      DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    install(FILES $<TARGET_PROPERTY:${target},EDITOR_MSVC_DEF>
      DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME $<TARGET_FILE_BASE_NAME:${target}>.def
      COMPONENT development)
  endforeach()
endif()
# What editor_library() adds to every DLL that MinGW-w64 links (see runtime/).
if(TARGET RuntimeRelease)
  install(TARGETS RuntimeRelease EXPORT EditorModuleRTSTargets
    OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/EditorModuleRTS COMPONENT development)
endif()
# A consumer's copies of the headers' assertion sites name their files as the library's own do,
# relative to the header folder ("Misc/Geom.h"), wherever the package lies.
set(EDITOR_HEADER_PREFIX_MAP -fmacro-prefix-map=$<INSTALL_PREFIX>/${EDITOR_INSTALL_INCLUDEDIR}/=)
foreach(target ${EDITOR_INSTALLED_TARGETS})
  target_include_directories(${target} INTERFACE
    $<INSTALL_INTERFACE:${EDITOR_INSTALL_INCLUDEDIR}>)
  target_compile_options(${target} INTERFACE
    $<INSTALL_INTERFACE:$<$<CXX_COMPILER_ID:GNU,Clang>:${EDITOR_HEADER_PREFIX_MAP}>>)
endforeach()

# The headers an editor or a provider compiles against; the library's internal ones stay here.
foreach(header
    host/BSU.h host/Compiler.h host/Export.h host/MemoryLib.h host/ObjectBase.h host/nstl/String.h
    host/Unix/Export.h host/Windows/Export.h
    module/IEditorModule.h module/EditorModuleHooks.def module/ModuleEntries.def
    registrator/IEditorModuleRegistrator.h registrator/DelayedTypeRegistration.h
    Misc/Assert.h Misc/DebugServices.h Misc/Geom.h
    Misc/Unix/DebugServices.h Misc/Windows/DebugServices.h)
  get_filename_component(directory ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${EDITOR_INSTALL_INCLUDEDIR}/${directory}
    COMPONENT development)
endforeach()

install(EXPORT EditorModuleRTSTargets NAMESPACE EditorModuleRTS:: DESTINATION ${EDITOR_PACKAGE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/EditorModuleRTSConfig.cmake.in
  ${PROJECT_BINARY_DIR}/EditorModuleRTSConfig.cmake INSTALL_DESTINATION ${EDITOR_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/EditorModuleRTSConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/EditorModuleRTSConfig.cmake
  ${PROJECT_BINARY_DIR}/EditorModuleRTSConfigVersion.cmake
  cmake/EditorLibrary.cmake
  DESTINATION ${EDITOR_PACKAGE_DIR} COMPONENT development)

# The pkg-config files: the library's (EditorModuleRTS.pc), and the flags of editor_library()
# for providers built without CMake (editormodulerts-provider.pc, which requires it). In a
# relocatable tree the prefix is the file's folder's grandparent: `pkg-config --define-prefix`
# gives it normalised (<prefix>/lib, not <prefix>/lib/pkgconfig/../../lib), and without the
# option pkg-config gives the same folders unnormalised. A tree with its pkg-config folder
# deeper, such as the .debs' lib/x86_64-linux-gnu/pkgconfig, names its folders absolutely and
# defines no prefix, which --define-prefix would misplace.
file(RELATIVE_PATH EDITOR_PKGCONFIG_TO_PREFIX /prefix/${EDITOR_PKGCONFIG_DIR} /prefix)
if(EDITOR_PKGCONFIG_TO_PREFIX MATCHES "^\\.\\./\\.\\./?$")
  set(EDITOR_PKGCONFIG_PREFIX "prefix=\${pcfiledir}/../..")
  set(EDITOR_PKGCONFIG_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(EDITOR_PKGCONFIG_INCLUDEDIR "\${prefix}/${EDITOR_INSTALL_INCLUDEDIR}")
else()
  set(EDITOR_PKGCONFIG_PREFIX "")
  set(EDITOR_PKGCONFIG_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(EDITOR_PKGCONFIG_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR}/EditorModuleRTS)
endif()
# None on Windows: a DLL is built with the static runtime, its release at unload and MemoryLib,
# which editor_library() gives it through the CMake package and pkg-config's flags would not.
set(EDITOR_PKGCONFIG_FILES)
if(NOT WIN32)
  set(EDITOR_PKGCONFIG_FILES EditorModuleRTS editormodulerts-provider)
endif()
foreach(pc ${EDITOR_PKGCONFIG_FILES})
  configure_file(cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${EDITOR_PKGCONFIG_DIR}
    COMPONENT development)
endforeach()

# The licence and the changes. In a Debian tree each package has its own documentation folder
# with the licence as a machine-readable copyright file and a changelog, and lintian's
# overrides for what a package is meant to be (cmake/Debian.cmake).
if(EDITOR_DEBIAN_TREE)
  include(cmake/Debian.cmake)
  foreach(component ${EDITOR_COMPONENTS})
    install(FILES ${EDITOR_DEBIAN_DOCS}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${EDITOR_PACKAGE_${component}}
      COMPONENT ${component})
    if(EDITOR_DEBIAN_OVERRIDES_${component})
      install(FILES ${EDITOR_DEBIAN_OVERRIDES_${component}}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${EDITOR_PACKAGE_${component}} COMPONENT ${component})
    endif()
  endforeach()
elseif(WIN32)
  # A Windows tree (the zip) has its licence at the top, where Windows users look for it.
  install(FILES LICENSE CHANGELOG.md DESTINATION . COMPONENT runtime)
else()
  install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
# The guides: README.md with docs/ beside it, as in the repository, so that their links between
# each other hold. In a Debian tree they are the development package's documentation, which the
# probe's manual page and --help name; at the top of the zip, beside the licence.
file(GLOB EDITOR_GUIDES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
if(EDITOR_DEBIAN_TREE)
  set(EDITOR_GUIDES_DIR ${CMAKE_INSTALL_DATADIR}/doc/${EDITOR_PACKAGE_development})
elseif(WIN32)
  set(EDITOR_GUIDES_DIR .)
else()
  set(EDITOR_GUIDES_DIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES README.md DESTINATION ${EDITOR_GUIDES_DIR} COMPONENT development)
install(FILES ${EDITOR_GUIDES} DESTINATION ${EDITOR_GUIDES_DIR}/docs COMPONENT development)
# The toolchain file the DLLs were cross-built with, for a provider author who has the package
# and not this repository: cmake --toolchain <prefix>/share/EditorModuleRTS/toolchains/...
if(MINGW AND CMAKE_CROSSCOMPILING)
  install(FILES cmake/toolchains/mingw-w64-posix.cmake
    DESTINATION ${CMAKE_INSTALL_DATADIR}/EditorModuleRTS/toolchains COMPONENT development)
endif()
