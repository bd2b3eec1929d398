# Cross-building the Windows DLLs with MinGW-w64 (x86-64, posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A provider finds the installed package of this project wherever it was installed.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The build's own programs and tests run under Wine where it is installed; a provider is built
# without it. Debian puts wine on PATH and wineserver in wine's own folder.
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  find_program(WINESERVER_PROGRAM wineserver PATHS /usr/lib/wine REQUIRED)
  # Debian's Wine has no preloader to keep Windows' fixed addresses free before the C library
  # maps anything: with the address space randomised, a new Wine process's heap now and then
  # covers the page Windows keeps at 0x7ffe0000, and the process dies before it starts (about
  # one start in 10,000; CreateProcess fails with ERROR_INTERNAL_ERROR). Unrandomised, the heap
  # lies right after wine's own image. Processes that Wine starts inherit the setting.
  find_program(SETARCH_PROGRAM setarch)
  if(SETARCH_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SETARCH_PROGRAM} --addr-no-randomize ${WINE_PROGRAM})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
  endif()
endif()
