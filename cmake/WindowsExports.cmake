# windows_exports(target table [IMPORT_BY_MSVC_NAMES]): the exports of a Windows DLL from a table
# whose lines pair the name g++ gives a definition with the name MSVC gives it, with DATA after
# a variable (# starts a comment).
#
# - MSVC: the DLL exports the MSVC names, its definitions' own.
# - MinGW: the DLL exports both names, the MSVC one as an alias, through a module-definition
#   file. With IMPORT_BY_MSVC_NAMES its import library (made by dlltool) binds each g++ name to
#   the MSVC import name, so that whatever links against it imports by the names an MSVC-built
#   DLL of the same interface exports, and runs against that DLL as well.
function(windows_exports target table)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "IMPORT_BY_MSVC_NAMES" "" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "^[^#]")
  set(exports "EXPORTS\n")
  set(imports "EXPORTS\n")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(GET fields 0 gnuName)
    list(GET fields 1 msvcName)
    list(LENGTH fields nFields)
    set(data "")
    if(nFields GREATER 2)
      set(data " DATA")
    endif()
    if(MSVC)
      string(APPEND exports "  ${msvcName}${data}\n")
    else()
      string(APPEND exports "  ${gnuName}${data}\n  \"${msvcName}\" = ${gnuName}${data}\n")
      string(APPEND imports "  ${gnuName} == ${msvcName}${data}\n")
    endif()
  endforeach()
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports)
  file(GENERATE OUTPUT ${directory}/${target}.def CONTENT "${exports}")
  target_sources(${target} PRIVATE ${directory}/${target}.def)
  if(ARG_IMPORT_BY_MSVC_NAMES AND NOT MSVC)
    file(GENERATE OUTPUT ${directory}/${target}-import.def CONTENT "${imports}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --input-def ${directory}/${target}-import.def
              --dllname $<TARGET_FILE_NAME:${target}> --output-lib $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library of ${target}, by the MSVC names")
  endif()
endfunction()
