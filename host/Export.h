//===- host/Export.h - Symbol export attribute for editor plug-ins ------*- C++ -*-===//
//
// Plug-in libraries are built with hidden visibility; what the editor binds by name is
// marked with EDITOR_EXPORT.
//
//===----------------------------------------------------------------------------===//
#pragma once

/// Gives a declaration default visibility, so that it lands in the dynamic symbol table.
#define EDITOR_EXPORT __attribute__((visibility("default")))
