//===- host/Unix/Export.h - Symbol export attribute, ELF ----------------*- C++ -*-===//
//
// Plug-in libraries are built with hidden visibility; default visibility puts a declaration
// into the dynamic symbol table.
//
//===----------------------------------------------------------------------------===//
#pragma once

#define EDITOR_EXPORT __attribute__((visibility("default")))
