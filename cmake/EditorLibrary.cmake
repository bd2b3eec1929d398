# editor_library(target): the build rules of a library that the editor loads into its process,
# for the module library and for libraries that provide it with types.
#
# - Hidden visibility: only what carries EDITOR_EXPORT enters the dynamic symbol table.
# - No STB_GNU_UNIQUE symbols: g++ makes them for static locals of inline functions and static
#   members of templates, and glibc never unmaps a library that has one.
# - A RUNPATH of $ORIGIN: the library finds the editor's libraries beside it.
# - No undefined symbols left for the loader to find, except under the sanitizers, whose
#   runtime lives in the executable.
function(editor_library target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN")
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  if(NOT EDITOR_SANITIZE)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
