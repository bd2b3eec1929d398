# editor_library(target): the build rules of a library that the editor loads into its process,
# for the module library and for libraries that provide it with types.
#
# On Linux (ELF):
# - Hidden visibility: only what carries EDITOR_EXPORT enters the dynamic symbol table.
# - No STB_GNU_UNIQUE symbols: g++ makes them for static locals of inline functions and static
#   members of templates, and glibc never unmaps a library that has one.
# - Its own definitions bind inside it (-Bsymbolic): an executable or a library loaded earlier
#   that holds its own copy of an exported inline function, such as CQuat::FromAngleAxis with
#   its check's bIgnore flag, cannot capture this library's references to it. Each library keeps
#   its own assertion sites, as each module does on Windows; everything stays exported under the
#   same names, and the loader has fewer symbols to look up.
# - Full RELRO (-z relro -z now): the loader binds every import at load, then makes the GOT and
#   the dispatch tables read-only for the rest of the process, as hardened distributions build.
# - Packed relative relocations (DT_RELR), where the linker makes them: the loader reads a
#   bitmap instead of one record per pointer to relocate.
# - A RUNPATH of $ORIGIN: the library finds the editor's libraries beside it.
# - No undefined symbols left for the loader to find, except under the sanitizers, whose
#   runtime lives in the executable.
#
# On Windows (PE), a DLL binds its own definitions and finds its dependencies beside the editor
# by itself. With MinGW-w64:
# - Only what carries EDITOR_EXPORT (dllexport) or a module-definition file lists is exported:
#   without either, the linker would export every definition.
# - The C++ runtime and the thread library are linked statically: the DLL needs only the
#   system's DLLs and the editor's, none of the compiler's. With them it links
#   EditorModuleRTS::RuntimeRelease, which frees at unload what the runtime's start-up allocated
#   (its emergency exception buffer): else each reload of the DLL would leave it behind.
# - Its file is named as the target, without MinGW's "lib" prefix, as Windows DLLs are.
# - It links MemoryLib: nothing in a DLL replaces the allocation operators of the process, so
#   only linking it sends the library's allocations, and the objects its factories make, to the
#   editor's memory library, which the editor releases them to.
if(NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX LINKER:-z,pack-relative-relocs EDITOR_LINKER_PACKS_RELATIVE_RELOCS)
endif()

function(editor_library target)
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "")
    if(MINGW)
      target_link_options(${target} PRIVATE -static LINKER:--exclude-all-symbols)
      target_link_libraries(${target} PRIVATE EditorModuleRTS::RuntimeRelease)
    endif()
    if(TARGET EditorModuleRTS::MemoryLib)
      target_link_libraries(${target} PRIVATE EditorModuleRTS::MemoryLib)
    endif()
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN")
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic LINKER:-z,relro LINKER:-z,now)
  if(EDITOR_LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
  if(NOT EDITOR_SANITIZE)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
