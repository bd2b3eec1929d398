//===- host/Windows/Export.h - Symbol export attribute, PE --------------*- C++ -*-===//
//
// The module library's declarations are dllexport while EditorModuleRTS.dll itself is built
// (its build defines EDITOR_BUILDING_MODULE_LIBRARY) and dllimport in everything else that
// includes them, editors and providers alike: their calls then go through the DLL's import
// table, and they export nothing of the DLL's. An inline member, such as CQuat::FromAngleAxis,
// stays inline: MSVC may run the DLL's copy through the import, and uses its exported static
// locals; g++ compiles a copy of its own.
//
//===----------------------------------------------------------------------------===//
#pragma once

#if defined(EDITOR_BUILDING_MODULE_LIBRARY)
#define EDITOR_EXPORT __declspec(dllexport)
#else
#define EDITOR_EXPORT __declspec(dllimport)
#endif
