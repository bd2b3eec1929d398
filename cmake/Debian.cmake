# The documentation every Debian package holds in share/doc/<package>/, made from the project's
# files at configure time: `copyright`, LICENSE in the machine-readable format; `changelog.gz`,
# the package's Debian changelog, one entry for this version dated as CHANGELOG.md dates its
# release; and CHANGELOG.md.gz, the changes themselves. Compressed with gzip -9n: no name or
# date of the build machine in the files. Sets EDITOR_DEBIAN_DOCS to the three files, and
# EDITOR_DEBIAN_OVERRIDES_<component> to the lintian overrides of the packages that have some,
# each tag explained in the file and in docs/packaging.md; and the runtime package's shlibs file.
set(EDITOR_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# LICENSE: a title line, the copyright line, then the licence's text, which the copyright
# format indents by one space, with a "." for each empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE holds no \"Copyright (c) ...\" line followed by the licence")
endif()
set(EDITOR_COPYRIGHT ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" EDITOR_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " EDITOR_LICENSE_TEXT " ${EDITOR_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${EDITOR_DEBIAN_DIR}/copyright @ONLY)

# The release's date, from its heading "## [1.2.0] - 2027-01-03" in CHANGELOG.md.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release
  REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9]+-[0-9]+-[0-9]+$")
if(NOT release MATCHES "([0-9]+-[0-9]+-[0-9]+)$")
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## [${PROJECT_VERSION}] - <date>\" "
                      "for the project's version")
endif()
set(EDITOR_RELEASE_DATE ${CMAKE_MATCH_1})
execute_process(COMMAND date -u -R -d ${EDITOR_RELEASE_DATE}
  OUTPUT_VARIABLE EDITOR_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(EDITOR_DEBIAN_SOURCE editormodulerts)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${EDITOR_DEBIAN_DIR}/changelog @ONLY)

find_program(EDITOR_GZIP gzip REQUIRED)
execute_process(COMMAND ${EDITOR_GZIP} -9 -n -c ${EDITOR_DEBIAN_DIR}/changelog
  OUTPUT_FILE ${EDITOR_DEBIAN_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${EDITOR_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  OUTPUT_FILE ${EDITOR_DEBIAN_DIR}/CHANGELOG.md.gz COMMAND_ERROR_IS_FATAL ANY)
set(EDITOR_DEBIAN_DOCS ${EDITOR_DEBIAN_DIR}/copyright ${EDITOR_DEBIAN_DIR}/changelog.gz
  ${EDITOR_DEBIAN_DIR}/CHANGELOG.md.gz)

foreach(component development host-standins)
  set(EDITOR_DEBIAN_OVERRIDES_${component} ${EDITOR_DEBIAN_DIR}/${component}.lintian-overrides)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${component}.lintian-overrides.in
    ${EDITOR_DEBIAN_OVERRIDES_${component}} @ONLY)
endforeach()

# The runtime package's shlibs file, through which dpkg-shlibdeps names the package in the
# Depends of what is built against libEditorModuleRTS.so.<major>. CPack would make it, but it
# warns, on every build, of the host stand-ins that have no version to put in such a file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${EDITOR_DEBIAN_DIR}/shlibs @ONLY)
