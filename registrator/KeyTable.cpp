//===- registrator/KeyTable.cpp - The registrator's map from keys to lists -------===//
#include "registrator/KeyTable.h"

#include "registrator/KeyTableImpl.h"

// The store's table: the members that other files call, which bring what they call with them.
// Not the whole class, whose inlined members would be left here as copies that nothing calls.
template CBasicKeyTable<NKeyHash::SHash>::~CBasicKeyTable();
template void CBasicKeyTable<NKeyHash::SHash>::Append(std::string_view,
                                                      const nstl::basic_string<char> &,
                                                      ObjectFactory);
