//===- host/Windows/Export.h - Symbol export attribute, PE --------------*- C++ -*-===//
//
// A DLL exports what carries dllexport (and what its module-definition file lists). A module
// that only calls such a declaration, without defining it, binds it through the import library.
//
//===----------------------------------------------------------------------------===//
#pragma once

#define EDITOR_EXPORT __declspec(dllexport)
