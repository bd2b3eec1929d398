//===- tools/loader/SharedLibrary.h - The platform's loader, as the editor uses it -*- C++ -*-===//
//
// The part of loading a module library that belongs to the platform: opening and closing a
// library, finding an entry by the name the editor binds, and telling which loaded object holds
// an address. Unix/SharedLibrary.cpp does it with dlopen, Windows/SharedLibrary.cpp with
// LoadLibraryExW; the build picks one.
//
//===----------------------------------------------------------------------------===//
#pragma once

#include "tools/loader/EntryNames.h"

#include <stdexcept>
#include <string>

namespace NModuleLoader {

/// What kept a module library from being loaded and bound.
enum class ELoadFailure {
  NO_SUCH_FILE,  ///< The path names no file the loader could read (or is empty).
  NOT_LOADABLE,  ///< The loader refused the file, or its search found none.
  MISSING_ENTRY, ///< The library lacks a required entry.
  NOT_A_MODULE,  ///< The library defines no entry itself: it reaches them through a dependency.
};

/// Why a module library could not be loaded or bound; what() is one line for a person, naming
/// the path. Loading and binding throw nothing else of their own (std::bad_alloc aside).
class CLoadError : public std::runtime_error {
public:
  CLoadError(ELoadFailure eFailure, const std::string &message)
      : std::runtime_error(message), m_eFailure(eFailure) {}
  ELoadFailure GetFailure() const noexcept { return m_eFailure; }

private:
  ELoadFailure m_eFailure;
};

/// Opens the shared library at `path` (bytes: UTF-8 where the system names files in UTF-16) as
/// the editor does, and returns the loader's handle. A path with a folder names a file, whose
/// own dependencies are found beside it; a bare name is searched for as the loader does. Throws
/// CLoadError for an empty path, and for a file that cannot be read naming the cause; with the
/// loader's own message for a file it refuses or a name its search does not find.
void *OpenSharedLibrary(const std::string &path);

/// How OpenSharedLibrary tells a file from a name to search for, and where it searches, for a
/// program's help, which calls the path it is given LIBRARY.
extern const char *const SEARCH_DESCRIPTION;

/// Drops the handle `pHandle` from OpenSharedLibrary; the library leaves the process with its
/// last handle.
void CloseSharedLibrary(void *pHandle);

/// The name the editor binds `entry`, one of ALL_ENTRIES, by on this platform: the Itanium C++
/// ABI name on Linux, the MSVC decorated name on Windows (where the build named those alone).
const char *ExportedName(const SEntryName &entry);

/// Where the library `pHandle` gives `entry`, one of ALL_ENTRIES, bound by ExportedName(entry): its
/// own definition, or the one it reaches through its dependencies (as a library linked against the
/// module library does); null if neither.
void *FindEntry(void *pHandle, const SEntryName &entry);

/// The path of the loaded object that holds `pAddress`, as the loader knows it; empty if none.
std::string DefiningObject(const void *pAddress);

/// True if `pAddress` lies in the object that `pHandle` loaded itself, not in one of its
/// dependencies.
bool IsDefinedIn(void *pHandle, const void *pAddress);

/// True while the library at `path` is loaded into the process.
bool IsLoaded(const std::string &path);

} // namespace NModuleLoader
