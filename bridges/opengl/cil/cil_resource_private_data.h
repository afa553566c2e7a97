// Writes the 152-byte private data of one allocation of a laid-out resource
// (or of one of its tables) from plain values, so that the layout code does
// not depend on the allocation code's view of the resource record.
#pragma once
#include <cstdint>

namespace zticd {

struct CilDevice;

struct CilLayoutPrivateData {
  void* slot;  // the 152 bytes
  uint32_t size;
  uint32_t placement;       // in; out: 2, or 4
  uint32_t kind;            // buffer kind of a table; 0 for the resource itself
  uint32_t keepPlacement;   // multi-GPU option: keep the placement as given
  uint32_t hasResource;     // 0 for a table
  uint32_t usage, creation, layout, state;  // creation: out as well
  uint32_t format, width, height, levelSize, bitsPerElement;
  uint32_t descriptor[11];
};

void cilWriteLayoutPrivateData(CilDevice* device, CilLayoutPrivateData* data);

}  // namespace zticd
