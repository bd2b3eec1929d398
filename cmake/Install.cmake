# cmake --install: the headers, the libraries, the probe, a CMake package and a pkg-config file,
# so that a provider project elsewhere writes
#   find_package(EditorModuleRTS CONFIG REQUIRED)
#   target_link_libraries(provider PRIVATE EditorModuleRTS::EditorModuleRTS)
# or builds with `g++ ... $(pkg-config --cflags --libs EditorModuleRTS)`.
include(CMakePackageConfigHelpers)

set(EDITOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/EditorModuleRTS)
set(EDITOR_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The headers keep their folders (module/, host/, ...) inside one folder of the package's name,
# so that they collide with no other package's in /usr/include.
set(EDITOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/EditorModuleRTS)

set(EDITOR_INSTALLED_TARGETS EditorModuleRTS MemoryLib BSU)
install(TARGETS ${EDITOR_INSTALLED_TARGETS} EXPORT EditorModuleRTSTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# For MSVC's linker, beside MinGW's import libraries: each DLL's import library by the MSVC
# names, and the module-definition file it was made from.
if(WIN32)
  foreach(target ${EDITOR_INSTALLED_TARGETS})
    install(FILES $<TARGET_PROPERTY:${target},EDITOR_MSVC_IMPORT_LIBRARY>
      DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES $<TARGET_PROPERTY:${target},EDITOR_MSVC_DEF>
      DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME $<TARGET_FILE_BASE_NAME:${target}>.def)
  endforeach()
endif()
# What editor_library() adds to every DLL that MinGW-w64 links (see runtime/).
if(TARGET RuntimeRelease)
  install(TARGETS RuntimeRelease EXPORT EditorModuleRTSTargets
    OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/EditorModuleRTS)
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
    module/IEditorModule.h
    registrator/IEditorModuleRegistrator.h registrator/DelayedTypeRegistration.h
    Misc/Assert.h Misc/DebugServices.h Misc/Geom.h
    Misc/Unix/DebugServices.h Misc/Windows/DebugServices.h)
  get_filename_component(directory ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${EDITOR_INSTALL_INCLUDEDIR}/${directory})
endforeach()

install(EXPORT EditorModuleRTSTargets NAMESPACE EditorModuleRTS:: DESTINATION ${EDITOR_PACKAGE_DIR})
configure_package_config_file(cmake/EditorModuleRTSConfig.cmake.in
  ${PROJECT_BINARY_DIR}/EditorModuleRTSConfig.cmake INSTALL_DESTINATION ${EDITOR_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/EditorModuleRTSConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/EditorModuleRTSConfig.cmake
  ${PROJECT_BINARY_DIR}/EditorModuleRTSConfigVersion.cmake
  cmake/EditorLibrary.cmake
  DESTINATION ${EDITOR_PACKAGE_DIR})

# The pkg-config file finds the prefix from its own folder: the same file serves a tree
# installed anywhere (--prefix ~/.local, the .deb's /usr) and names no path of the build machine.
file(RELATIVE_PATH EDITOR_PKGCONFIG_TO_PREFIX /prefix/${EDITOR_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" EDITOR_PKGCONFIG_TO_PREFIX ${EDITOR_PKGCONFIG_TO_PREFIX})
configure_file(cmake/EditorModuleRTS.pc.in ${PROJECT_BINARY_DIR}/EditorModuleRTS.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/EditorModuleRTS.pc DESTINATION ${EDITOR_PKGCONFIG_DIR})

if(WIN32)
  # A Windows tree (the zip) has its licence at the top, where Windows users look for it.
  install(FILES LICENSE CHANGELOG.md DESTINATION .)
else()
  install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The toolchain file the DLLs were cross-built with, for a provider author who has the package
# and not this repository: cmake --toolchain <prefix>/share/EditorModuleRTS/toolchains/...
if(MINGW AND CMAKE_CROSSCOMPILING)
  install(FILES cmake/toolchains/mingw-w64-posix.cmake
    DESTINATION ${CMAKE_INSTALL_DATADIR}/EditorModuleRTS/toolchains)
endif()
