//===- examples/ExampleTypes.cpp - A library that provides map-editor types ------===//
//
// Linked against the module library, it records its types while it loads; the editor collects
// them later through the registrator. Most types are recorded with the helper macro; a type the
// editor only needs to know by name is recorded with a null factory.
//
//===----------------------------------------------------------------------------===//
#include "registrator/DelayedTypeRegistration.h"

namespace {

class CTank : public CObjectBase {};
class CInfantry : public CObjectBase {};
class CBarracks : public CObjectBase {};
class CDepot : public CObjectBase {};
class CTree : public CObjectBase {};

} // namespace

REGISTER_MAP_EDITOR_TYPE("Units", CTank);
REGISTER_MAP_EDITOR_TYPE("Units", CInfantry);
REGISTER_MAP_EDITOR_TYPE("Buildings", CBarracks);
REGISTER_MAP_EDITOR_TYPE("Buildings", CDepot);
REGISTER_MAP_EDITOR_TYPE("Decorations", CTree);

// Abstract: placed by its subtypes, never made by the editor itself.
static const CDelayedTypeRegistration g_abstractUnit("Units", "CUnitBase", nullptr);
