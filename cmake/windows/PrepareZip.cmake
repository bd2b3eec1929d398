# cpack's step on Windows between staging the tree and zipping it (CPACK_PRE_BUILD_SCRIPTS).
# - MinGW's binaries carry their DWARF debug information, most of their size. Each .exe and
#   .dll is zipped stripped, with a .gnu_debuglink that names <file>.debug and holds its CRC;
#   the debug information goes to <file>.debug at the same relative path of a tree beside the
#   staging folder, which cmake/windows/PackDebugZip.cmake zips. Unpacked over the zip, each
#   .debug file lies beside its binary, where gdb looks for the file a debuglink names. As in
#   the Linux -dbgsym packages, the symbol table goes with the debug information; what the
#   loader and the linker read stays, and the import libraries are left as they are. objcopy -p
#   keeps each file's date, which the zips carry when SOURCE_DATE_EPOCH does not date them.
set(staged ${CPACK_TEMPORARY_DIRECTORY})

if(CPACK_EDITOR_DEBUG_ZIP)
  if(NOT CPACK_OBJCOPY_EXECUTABLE)
    message(FATAL_ERROR "No objcopy of the toolchain (CMAKE_OBJCOPY) to split the binaries' "
                        "debug information from them with")
  endif()
  set(debug ${CPACK_TOPLEVEL_DIRECTORY}/debug/${CPACK_PACKAGE_FILE_NAME})
  file(REMOVE_RECURSE ${CPACK_TOPLEVEL_DIRECTORY}/debug)
  file(GLOB_RECURSE binaries LIST_DIRECTORIES false RELATIVE ${staged}
    ${staged}/*.exe ${staged}/*.dll)
  if(NOT binaries)
    message(FATAL_ERROR "No .exe or .dll in the staged tree ${staged} to split")
  endif()
  foreach(binary ${binaries})
    get_filename_component(directory ${debug}/${binary} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    execute_process(
      COMMAND ${CPACK_OBJCOPY_EXECUTABLE} -p --only-keep-debug
              ${staged}/${binary} ${debug}/${binary}.debug
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND ${CPACK_OBJCOPY_EXECUTABLE} -p --strip-all
              --add-gnu-debuglink=${debug}/${binary}.debug ${staged}/${binary}
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
