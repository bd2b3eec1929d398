# Run by windows_exports() as a build step (cmake -P): pairs the names two compilers give the
# entries of one DLL, and writes the tables the link and the import libraries are made from.
#
#   -DOBJDUMP=llvm-objdump -DNM=llvm-nm -DMSVC_OBJECT=<obj> [-DGNU_OBJECT=<obj>]
#   -DDLL=<file name> -DOUTPUT=<folder/stem>
#
# Both objects are the same entries source compiled without optimisation, GNU_OBJECT by the
# DLL's own compiler and MSVC_OBJECT for the MSVC x64 ABI. Its function UseEntries refers to each
# entry once, in order, so the relocations of UseEntries name the same entries in the same order
# in both. The static locals of an entry that is a function (an exported inline function's
# check flag) are entries too, exported as data: in the Itanium ABI `_ZZ<function>E<n><name>`,
# in MSVC's `?<name>@?<scope>??<function>@4...`, each naming the function it lies in.
#
# Writes:
#   <stem>.def         the DLL's exports: each MSVC name an alias of the definition's own name
#   <stem>-import.def  for dlltool: the import library binds each GNU name to the MSVC name
#   <stem>-msvc.def    the MSVC names alone, for MSVC's linker's import library (EditorModuleRTS.lib)
#   <stem>-names.inc   {"gnu", "msvc", bData} lines, for the tests that bind by either name
# Without GNU_OBJECT (an MSVC build), only the last two, the GNU names empty.
cmake_minimum_required(VERSION 3.25)

# The symbols UseEntries refers to, in order, as the object names them: without the marker
# UseEntry, and through the indirections a compiler may take to reach another module's symbol.
function(referenced_names object result)
  execute_process(COMMAND ${OBJDUMP} -dr --disassemble-symbols=UseEntries ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${object}: ${errors}")
  endif()
  string(REGEX MATCHALL "IMAGE_REL_AMD64_[A-Z0-9]+\t[^\n]+" relocations "${listing}")
  set(names)
  foreach(relocation IN LISTS relocations)
    string(REGEX REPLACE "^IMAGE_REL_AMD64_[A-Z0-9]+\t" "" name "${relocation}")
    string(REGEX REPLACE "^(\\.refptr\\.|__imp_)" "" name "${name}")
    if(NOT name STREQUAL "UseEntry")
      list(APPEND names "${name}")
    endif()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${object}: UseEntries refers to no entry")
  endif()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

function(defined_names object result)
  execute_process(COMMAND ${NM} --defined-only --format=just-symbols ${object}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}: ${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(${result} "${listing}" PARENT_SCOPE)
endfunction()

# `text` with every regular-expression character escaped.
function(regex_literal text result)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The static locals of the MSVC-named function `msvcName`, as "name=symbol" items.
function(msvc_locals symbols msvcName result)
  string(SUBSTRING "${msvcName}" 1 -1 inner)
  regex_literal("${inner}" inner)
  set(locals)
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "^\\?([A-Za-z_][A-Za-z_0-9]*)@\\?[0-9A-P]+\\?\\?${inner}@4")
      list(APPEND locals "${CMAKE_MATCH_1}=${symbol}")
    endif()
  endforeach()
  set(${result} "${locals}" PARENT_SCOPE)
endfunction()

# The static locals of the Itanium-named function `gnuName`, as "name=symbol" items.
function(gnu_locals symbols gnuName result)
  string(SUBSTRING "${gnuName}" 2 -1 encoding)
  regex_literal("${encoding}" encoding)
  set(locals)
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "^_ZZ${encoding}E([0-9]+)(.*)$")
      string(SUBSTRING "${CMAKE_MATCH_2}" 0 ${CMAKE_MATCH_1} local)
      list(APPEND locals "${local}=${symbol}")
    endif()
  endforeach()
  set(${result} "${locals}" PARENT_SCOPE)
endfunction()

referenced_names(${MSVC_OBJECT} msvcNames)
defined_names(${MSVC_OBJECT} msvcDefined)
list(LENGTH msvcNames nEntries)
if(DEFINED GNU_OBJECT)
  referenced_names(${GNU_OBJECT} gnuNames)
  defined_names(${GNU_OBJECT} gnuDefined)
  list(LENGTH gnuNames nGnuEntries)
  if(NOT nGnuEntries EQUAL nEntries)
    message(FATAL_ERROR "UseEntries refers to ${nGnuEntries} entries in ${GNU_OBJECT} and to "
                        "${nEntries} in ${MSVC_OBJECT}: they cannot be paired\n"
                        "GNU: ${gnuNames}\nMSVC: ${msvcNames}")
  endif()
endif()

# Pairs as "gnu msvc data" items, the functions in order, each followed by its static locals.
set(pairs)
math(EXPR last "${nEntries} - 1")
foreach(i RANGE ${last})
  list(GET msvcNames ${i} msvcName)
  set(gnuName "")
  if(DEFINED GNU_OBJECT)
    list(GET gnuNames ${i} gnuName)
  endif()
  list(APPEND pairs "${gnuName} ${msvcName} 0")
  msvc_locals("${msvcDefined}" "${msvcName}" msvcLocals)
  if(NOT DEFINED GNU_OBJECT)
    foreach(local IN LISTS msvcLocals)
      string(REGEX REPLACE "^[^=]*=" "" msvcLocal "${local}")
      list(APPEND pairs " ${msvcLocal} 1")
    endforeach()
    continue()
  endif()
  gnu_locals("${gnuDefined}" "${gnuName}" gnuLocals)
  list(LENGTH msvcLocals nMsvcLocals)
  list(LENGTH gnuLocals nGnuLocals)
  if(NOT nMsvcLocals EQUAL nGnuLocals)
    message(FATAL_ERROR "${gnuName} has the static locals {${gnuLocals}} but ${msvcName} has "
                        "{${msvcLocals}}")
  endif()
  foreach(local IN LISTS gnuLocals)
    string(REGEX MATCH "^[^=]*" localName "${local}")
    string(REGEX REPLACE "^[^=]*=" "" gnuLocal "${local}")
    set(msvcLocal "")
    foreach(candidate IN LISTS msvcLocals)
      if(candidate MATCHES "^${localName}=(.*)$")
        set(msvcLocal "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(msvcLocal STREQUAL "")
      message(FATAL_ERROR "${gnuLocal}: no static local named ${localName} in ${msvcName}")
    endif()
    list(APPEND pairs "${gnuLocal} ${msvcLocal} 1")
  endforeach()
endforeach()

set(exports "EXPORTS\n")
set(imports "EXPORTS\n")
set(msvcExports "LIBRARY ${DLL}\nEXPORTS\n")
set(names "")
foreach(pair IN LISTS pairs)
  string(REGEX MATCHALL "[^ ]+" fields " ${pair}")
  list(LENGTH fields nFields)
  if(nFields EQUAL 3)
    list(GET fields 0 gnuName)
    list(GET fields 1 msvcName)
    list(GET fields 2 bData)
  else()
    set(gnuName "")
    list(GET fields 0 msvcName)
    list(GET fields 1 bData)
  endif()
  set(data "")
  set(dataFlag false)
  if(bData)
    set(data " DATA")
    set(dataFlag true)
  endif()
  string(APPEND exports "  ${gnuName}${data}\n  \"${msvcName}\" = ${gnuName}${data}\n")
  string(APPEND imports "  ${gnuName} == ${msvcName}${data}\n")
  string(APPEND msvcExports "  ${msvcName}${data}\n")
  string(APPEND names "{\"${gnuName}\", \"${msvcName}\", ${dataFlag}},\n")
endforeach()

if(DEFINED GNU_OBJECT)
  file(WRITE ${OUTPUT}.def "${exports}")
  file(WRITE ${OUTPUT}-import.def "${imports}")
endif()
file(WRITE ${OUTPUT}-msvc.def "${msvcExports}")
file(WRITE ${OUTPUT}-names.inc "${names}")
