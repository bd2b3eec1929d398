# Compiles the library's own sources as MSVC would, with clang in its cl mode for the MSVC x64
# ABI, and checks what MSVC would reject or order otherwise:
#
#   cmake -DSETTINGS=check-msvc-syntax-settings.cmake -P check-msvc-syntax.cmake
#
# - every source of the TARGETS compiles with MSVC_OPTIONS (/W4 /WX /permissive- ...) and the
#   definitions and include folders the build gives it (read from COMPILE_COMMANDS);
# - neither it nor a header of the project it includes spells a GNU extension outside
#   host/Compiler.h: MSVC skips gnu:: attributes with warning C5030 (an error under /WX) and
#   has none of the builtins, while clang-cl takes both; GNU syntax that clang-cl takes and cl
#   rejects (statement expressions, ...) fails the compilation through -Wpedantic;
# - the file that marks its object EDITOR_INIT_EARLY lists its initialisers in .CRT$XCL, which
#   the C runtime runs before .CRT$XCU, and every other file lists its own in .CRT$XCU only.
#
# The headers are MinGW-w64's (HEADER_DIRS, in its compiler's order), which assume GCC: they see
# GCC's version (-fgnuc-version; else _mingw.h defines __attribute__ away, and clang's own
# intrinsic headers break), __STRICT_ANSI__ (which g++ defines for -std=c++20; without it
# libstdc++ expects GCC's own __int128 macros), and __declspec as a macro, as under g++ (else
# they leave __MINGW_IMPORT undefined). host/Compiler.h tests _MSC_VER, which clang-cl defines,
# and so takes the MSVC spellings all the same.
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

set(compat /clang:-fgnuc-version=${GNUC_VERSION} /D__STRICT_ANSI__ "/D__declspec(x)=__declspec(x)"
           /clang:-Wpedantic)
set(headers)
foreach(dir ${HEADER_DIRS})
  list(APPEND headers -imsvc ${dir})
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(READ ${COMPILE_COMMANDS} commands)
string(JSON nCommands LENGTH "${commands}")
math(EXPR lastCommand "${nCommands} - 1")

# Reports are kept in a string: compilers' messages hold semicolons.
set(failures "")
set(nFailures 0)
function(fail text)
  set(failures "${failures}\n\n${text}" PARENT_SCOPE)
  math(EXPR nFailures "${nFailures} + 1")
  set(nFailures ${nFailures} PARENT_SCOPE)
endfunction()

set(nSources 0)
set(targetsSeen)
foreach(i RANGE ${lastCommand})
  string(JSON command GET "${commands}" ${i} command)
  string(JSON source GET "${commands}" ${i} file)
  set(target)
  foreach(candidate ${TARGETS})
    if(command MATCHES "[ /]CMakeFiles/${candidate}\\.dir/")
      set(target ${candidate})
    endif()
  endforeach()
  if(NOT target)
    continue()
  endif()
  math(EXPR nSources "${nSources} + 1")
  list(APPEND targetsSeen ${target})
  file(RELATIVE_PATH name ${SOURCE_DIR} ${source})

  # The build's definitions and include folders, as the MinGW-w64 compiler gets them.
  separate_arguments(arguments UNIX_COMMAND "${command}")
  set(options)
  set(bSystem FALSE)
  foreach(argument ${arguments})
    if(bSystem)
      list(APPEND options -imsvc ${argument})
      set(bSystem FALSE)
    elseif(argument MATCHES "^-[DI].")
      list(APPEND options ${argument})
    elseif(argument STREQUAL "-isystem")
      set(bSystem TRUE)
    endif()
  endforeach()

  string(MAKE_C_IDENTIFIER ${name} objectName)
  set(object ${WORK_DIR}/${objectName}.obj)
  # The source after "--": cl's mode reads a path such as /work/... as options (/w...).
  execute_process(
    COMMAND ${CLANG} --driver-mode=cl --target=x86_64-pc-windows-msvc ${MSVC_OPTIONS} ${compat}
            ${headers} ${options} /showIncludes -c /Fo${object} -- ${source}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    string(REGEX REPLACE "(^|\n)Note: including file:[^\n]*" "" output "${output}")
    fail("${name} does not compile as MSVC takes it:\n${output}${errors}")
    continue()
  endif()

  # The source and the project's headers it includes, but the one that maps the spellings.
  set(files ${source})
  string(REGEX MATCHALL "Note: including file: *[^\n]+" included "${output}")
  foreach(line ${included})
    string(REGEX REPLACE "^Note: including file: *" "" header "${line}")
    file(REAL_PATH ${header} header)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${header})
    if(NOT relative MATCHES "^\\.\\./" AND NOT relative STREQUAL "host/Compiler.h")
      list(APPEND files ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  foreach(file ${files})
    file(STRINGS ${file} spellings REGEX "\\[\\[gnu::|__attribute__|__builtin_|__asm__")
    if(spellings)
      file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
      list(JOIN spellings "\n" spellings)
      fail("${relative} (in ${name}) spells GNU extensions outside \
host/Compiler.h, which MSVC rejects:\n${spellings}")
    endif()
  endforeach()

  # The sections that list the file's initialisers.
  execute_process(COMMAND ${OBJDUMP} -h ${object} RESULT_VARIABLE result OUTPUT_VARIABLE table)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h could not read ${object}")
  endif()
  string(REGEX MATCHALL "\\.CRT\\$XC[A-Za-z0-9]*" sections "${table}")
  list(REMOVE_DUPLICATES sections)
  file(STRINGS ${source} early REGEX "EDITOR_INIT_EARLY")
  if(early AND NOT sections STREQUAL ".CRT$XCL")
    fail("${name} marks its object EDITOR_INIT_EARLY, but lists initialisers in \
'${sections}', not in .CRT$XCL alone: they would not run before the other files'")
  elseif(NOT early AND sections AND NOT sections STREQUAL ".CRT$XCU")
    fail("${name} lists initialisers in '${sections}', not in .CRT$XCU alone: \
they would not run after the early ones")
  endif()
  message(STATUS "${name}: compiles for MSVC; initialisers in '${sections}'")
endforeach()

foreach(target ${TARGETS})
  if(NOT target IN_LIST targetsSeen)
    fail("${COMPILE_COMMANDS} holds no source of ${target}")
  endif()
endforeach()
if(nFailures GREATER 0)
  message(FATAL_ERROR "${nFailures} failures in the ${nSources} sources of ${TARGETS}:${failures}")
endif()
message(STATUS "all ${nSources} sources of ${TARGETS} compile as MSVC takes them")
