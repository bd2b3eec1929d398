# cmake --install: the headers, the libraries, the probe, and a CMake package, so that a
# provider project elsewhere writes
#   find_package(EditorModuleRTS CONFIG REQUIRED)
#   target_link_libraries(provider PRIVATE EditorModuleRTS::EditorModuleRTS)
include(CMakePackageConfigHelpers)

set(EDITOR_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/EditorModuleRTS)

install(TARGETS EditorModuleRTS MemoryLib BSU EXPORT EditorModuleRTSTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The headers an editor or a provider compiles against; the library's internal ones stay here.
foreach(header
    host/BSU.h host/Export.h host/MemoryLib.h host/ObjectBase.h host/nstl/String.h
    host/Unix/Export.h host/Windows/Export.h
    module/IEditorModule.h
    registrator/IEditorModuleRegistrator.h registrator/DelayedTypeRegistration.h
    Misc/Assert.h Misc/DebugServices.h Misc/Geom.h
    Misc/Unix/DebugServices.h Misc/Windows/DebugServices.h)
  get_filename_component(directory ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${directory})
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
