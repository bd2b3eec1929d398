# cpack's last step on Windows (CPACK_POST_BUILD_SCRIPTS): the debug information that
# cmake/windows/PrepareZip.cmake split from the binaries, zipped beside the zip as
# <package>-debug.zip with the same top folder, so that it unpacks over the zip. It is made as
# reproducibly as CPack makes the zip: the files in sorted order, and dated, every time of each
# entry, by SOURCE_DATE_EPOCH when it is set, which `cmake -E tar` reads as CPack does (its
# --mtime would set the modification time alone, and leave the files' own access and change
# times in the zip).
set(debug ${CPACK_TOPLEVEL_DIRECTORY}/debug)
set(zip ${CPACK_OUTPUT_FILE_PREFIX}/${CPACK_PACKAGE_FILE_NAME}-debug.zip)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${debug} ${debug}/*)
if(NOT files)
  message(FATAL_ERROR "No debug information in ${debug} to zip: PrepareZip.cmake split none")
endif()
list(SORT files)
file(REMOVE ${zip})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${files}
  WORKING_DIRECTORY ${debug} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "CPack: - package: ${zip} generated.")
