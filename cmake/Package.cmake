# cpack: a Debian package (cpack -G DEB) that installs under /usr, and a .tar.gz of the same
# tree; both hold everything the install rules install.
set(CPACK_PACKAGE_NAME editormodulerts) # Debian's package names are lower case.
set(CPACK_PACKAGE_VENDOR "The EditorModuleRTS developers")
set(CPACK_PACKAGE_CONTACT "The EditorModuleRTS developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Map editor module library: editor module, delayed type registrator, shared geometry")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
# The packages go to packages/ in the build tree, beside CPack's staging folder.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# dpkg-shlibdeps names the C and C++ runtimes the libraries and the probe need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
