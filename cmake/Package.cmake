# cpack: on Linux a Debian package (cpack -G DEB) that installs under /usr, and a .tar.gz of the
# same tree; on Windows a .zip, EditorModuleRTS-<version>-win64.zip. Each holds everything the
# install rules install.
set(CPACK_PACKAGE_VENDOR "The EditorModuleRTS developers")
set(CPACK_PACKAGE_CONTACT "The EditorModuleRTS developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Map editor module library: editor module, delayed type registrator, shared geometry")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The packages go to packages/ in the build tree, beside CPack's staging folder.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  # Windows users unpack a zip; its name, and its one top folder, carry the project's own name
  # (CPack adds the version and win64).
  set(CPACK_PACKAGE_NAME EditorModuleRTS)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_PACKAGE_NAME editormodulerts) # Debian's package names are lower case.
  set(CPACK_GENERATOR DEB TGZ)

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # dpkg-shlibdeps names the C and C++ runtimes the libraries and the probe need.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
