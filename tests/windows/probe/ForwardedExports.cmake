# Run as a build step (cmake -P): the module-definition file of a module DLL whose exports
# forward one entry, under both its names, to another DLL, which defines it.
#
#   -DNAMES=<names.inc> -DENTRY=<function> -DTARGET_DLL=<DLL name without .dll> -DOUTPUT=<file>
#
# NAMES is a windows_exports() table of pairs, {"g++ name", "MSVC name", bData}, of a DLL with
# the same entries; ENTRY picks the pair of the function at global scope of that name, whose MSVC
# name is "?ENTRY@@...". Every other entry is exported as windows_exports() does: the MSVC name
# an alias of the g++ one.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${NAMES} pairs REGEX "^\\{\"")
set(lines "EXPORTS")
set(forwarded 0)
foreach(pair IN LISTS pairs)
  if(NOT pair MATCHES "^\\{\"([^\"]+)\", \"([^\"]+)\", (true|false)\\},?$")
    message(FATAL_ERROR "${NAMES}: not a pair of names: ${pair}")
  endif()
  set(gnu "${CMAKE_MATCH_1}")
  set(msvc "${CMAKE_MATCH_2}")
  set(data "")
  if(CMAKE_MATCH_3 STREQUAL "true")
    set(data " DATA")
  endif()
  string(FIND "${msvc}" "?${ENTRY}@@" at)
  if(at EQUAL 0)
    # A forwarder names the DLL and the export there; its own section holds no definition.
    string(APPEND lines "\n  ${gnu} = ${TARGET_DLL}.${gnu}${data}")
    string(APPEND lines "\n  \"${msvc}\" = ${TARGET_DLL}.${msvc}${data}")
    math(EXPR forwarded "${forwarded} + 1")
  else()
    string(APPEND lines "\n  ${gnu}${data}")
    string(APPEND lines "\n  \"${msvc}\" = ${gnu}${data}")
  endif()
endforeach()
if(NOT forwarded EQUAL 1)
  message(FATAL_ERROR "${NAMES}: ${forwarded} entries named ${ENTRY}, not one")
endif()
file(WRITE ${OUTPUT}.new "${lines}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
