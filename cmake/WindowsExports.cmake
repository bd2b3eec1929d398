# windows_exports(target ENTRIES source [IMPORT_BY_MSVC_NAMES]): the exports of a Windows DLL,
# named by the compilers, never typed by hand.
#
# `source` refers to every entry of the DLL once, in order, in its function UseEntries. It is
# compiled without optimisation twice: by the DLL's own compiler, and for the MSVC x64 ABI by
# clang (freestanding, with abi/msvc/include for the few standard and Win32 declarations the
# headers need). cmake/PairWindowsNames.cmake pairs the two objects' names in that order, the
# static locals of an exported function with it. Then:
# - MinGW: the DLL exports both names, each MSVC name an alias of the g++ one, through a
#   module-definition file. With IMPORT_BY_MSVC_NAMES its MinGW import library (made by dlltool)
#   binds each g++ name to the MSVC import name, so that whatever links against it imports by the
#   names an MSVC-built DLL of the same interface exports, and runs against that DLL as well.
# - MSVC: the DLL exports the MSVC names.
# - Every DLL gets an import library for MSVC's linker, <name>.lib beside the MinGW one, made by
#   llvm-dlltool from <name>-msvc.def, the MSVC names alone; both are installed.
# - <target>-names.inc in the target's exports folder (the target property
#   EDITOR_EXPORTED_NAMES) holds the pairs, {"g++ name", "MSVC name", bData}, for tests.
find_program(EDITOR_CLANG clang++ REQUIRED)
find_program(EDITOR_LLVM_OBJDUMP llvm-objdump REQUIRED)
find_program(EDITOR_LLVM_NM llvm-nm REQUIRED)
find_program(EDITOR_LLVM_DLLTOOL llvm-dlltool REQUIRED)

set(EDITOR_MSVC_ABI_FLAGS --target=x86_64-pc-windows-msvc -std=c++20 -nostdinc
    -isystem ${PROJECT_SOURCE_DIR}/abi/msvc/include -I${PROJECT_SOURCE_DIR}
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX)

function(windows_exports target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "IMPORT_BY_MSVC_NAMES" "ENTRIES" "")
  set(directory ${CMAKE_CURRENT_BINARY_DIR}/${target}-exports)
  set(stem ${directory}/${target})
  # The entries are the DLL's: seen as while the DLL itself is built (dllexport), which makes
  # the compilers emit its exported inline functions with their static locals. Unoptimised, so
  # that every use stays a reference; the hooks are private, reached by qualified calls.
  # The DLL's file name, without the target's generator expressions: the link of the target
  # waits for the tables, so their step cannot depend on the target.
  get_target_property(baseName ${target} OUTPUT_NAME)
  if(NOT baseName)
    set(baseName ${target})
  endif()
  get_target_property(defineSymbol ${target} DEFINE_SYMBOL)
  if(NOT defineSymbol)
    set(defineSymbol ${target}_EXPORTS)
  endif()

  add_custom_command(OUTPUT ${stem}-entries-msvc.obj
    COMMAND ${EDITOR_CLANG} ${EDITOR_MSVC_ABI_FLAGS} -D${defineSymbol} -O0 -fno-access-control
            -MD -MF ${stem}-entries-msvc.d -c ${ARG_ENTRIES} -o ${stem}-entries-msvc.obj
    DEPENDS ${ARG_ENTRIES}
    DEPFILE ${stem}-entries-msvc.d
    COMMENT "Naming the entries of ${target} as the MSVC x64 ABI does"
    VERBATIM)
  set(outputs ${stem}-msvc.def ${stem}-names.inc)
  set(pairArguments -DMSVC_OBJECT=${stem}-entries-msvc.obj)
  set(pairDepends ${stem}-entries-msvc.obj)
  if(NOT MSVC)
    add_library(${target}-entries OBJECT ${ARG_ENTRIES})
    target_include_directories(${target}-entries PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target}-entries PRIVATE ${defineSymbol})
    target_compile_options(${target}-entries PRIVATE -O0 -fno-access-control)
    list(APPEND outputs ${stem}.def ${stem}-import.def)
    list(APPEND pairArguments -DGNU_OBJECT=$<TARGET_OBJECTS:${target}-entries>)
    list(APPEND pairDepends $<TARGET_OBJECTS:${target}-entries>)
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${EDITOR_LLVM_OBJDUMP} -DNM=${EDITOR_LLVM_NM}
            ${pairArguments} -DDLL=${baseName}${CMAKE_SHARED_LIBRARY_SUFFIX} -DOUTPUT=${stem}
            -P ${PROJECT_SOURCE_DIR}/cmake/PairWindowsNames.cmake
    DEPENDS ${pairDepends} ${PROJECT_SOURCE_DIR}/cmake/PairWindowsNames.cmake
    COMMENT "Pairing the names of ${target}'s entries"
    VERBATIM)
  if(MSVC)
    target_sources(${target} PRIVATE ${stem}-msvc.def)
  else()
    target_sources(${target} PRIVATE ${stem}.def)
  endif()
  # MSVC makes it itself, in the same place.
  set(msvcImportLibrary ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${baseName}.lib)
  set_target_properties(${target} PROPERTIES
    EDITOR_EXPORTED_NAMES ${stem}-names.inc
    EDITOR_MSVC_DEF ${stem}-msvc.def
    EDITOR_MSVC_IMPORT_LIBRARY ${msvcImportLibrary})
  if(ARG_IMPORT_BY_MSVC_NAMES AND NOT MSVC)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --input-def ${stem}-import.def
              --dllname $<TARGET_FILE_NAME:${target}> --output-lib $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library of ${target}, by the MSVC names"
      VERBATIM)
  endif()
  if(NOT MSVC)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${EDITOR_LLVM_DLLTOOL} -m i386:x86-64 -d ${stem}-msvc.def -l ${msvcImportLibrary}
      COMMENT "Import library of ${target} for MSVC's linker"
      VERBATIM)
  endif()
endfunction()
