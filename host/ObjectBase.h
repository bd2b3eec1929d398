//===- host/ObjectBase.h - Root of the editor's object system -----------*- C++ -*-===//
#pragma once

/// The root class of the editor's object system. Plug-in libraries only pass pointers to it
/// around; objects are made by factories and owned by the editor.
class CObjectBase {
public:
  virtual ~CObjectBase() = default;
};

/// Makes a new object of one type; the caller owns the result.
using ObjectFactory = CObjectBase *(*)();
