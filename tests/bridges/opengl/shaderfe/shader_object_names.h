// The driver's name-table lookups, reached through the loaded driver's
// symbols (looked up at each call: every test loads the driver afresh):
// the object stored under a name, and whether a name is in use.
#pragma once

#include <cstdint>

#include "driver_symbols.h"
#include "glcore/name_table.h"

inline void* driverNameLookup(zticd::NameTable* table, uint32_t name) {
  using Fn = void* (*)(zticd::NameTable*, uint32_t);
  const Fn fn = reinterpret_cast<Fn>(driverSymbol("_ZN5zticd17gcNameTableLookupEPNS_9NameTableEj"));
  return fn(table, name);
}

inline bool driverNameUsed(zticd::NameTable* table, uint32_t name) {
  using Fn = bool (*)(zticd::NameTable*, uint32_t);
  const Fn fn = reinterpret_cast<Fn>(driverSymbol("_ZN5zticd17gcNameTableIsUsedEPNS_9NameTableEj"));
  return fn(table, name);
}
