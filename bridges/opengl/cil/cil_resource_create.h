// Creation of CIL resources: the size of a resource's record block, the
// carving of every sub-record and companion inside it, the layout of each
// surface, the private data of each allocation, and the allocations
// themselves (at most two allocation-manager calls: existing allocations
// opened, new ones created). User-memory resources keep the caller's memory;
// a layout copy takes its geometry from a source resource.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "cil_resource.h"

namespace zticd {

// Carves the records of one heap block in order, each 8-byte aligned; with
// a null base it only counts the bytes the block needs.
struct CilBlockWalker {
  uint8_t* base;
  size_t offset;
  template <typename T>
  T* take(size_t count = 1) {
    const size_t at = (offset + 7) & ~size_t{7};
    offset = at + sizeof(T) * count;
    return base ? reinterpret_cast<T*>(base + at) : nullptr;
  }
};

struct CilDevice;

constexpr HRESULT kCilOutOfMemory = static_cast<HRESULT>(0x8007000E);

// The resource private data of a shareable resource: the marker, a zero word,
// the descriptor and a zero word.
struct CilSharedResourceData {
  uint32_t marker;
  uint32_t zero;
  uint32_t descriptor[kCilDescriptorWords];
  uint32_t tail;
};
static_assert(sizeof(CilSharedResourceData) == 144, "shareable resource private data is 144 bytes");

// The multisample rule on a set of flag words; sampleCount and quality may be
// null (the size request has none).
void cilApplyMultisampleRule(const CilDevice* device, uint32_t* layout, uint32_t* state, uint32_t* sampleCount,
                             uint32_t* quality);
// Whether a colour group of a resource with these flags wants an auto-clear
// table.
bool cilColourAutoClearWanted(const CilDevice* device, uint32_t dimension, uint32_t usage, uint32_t layout,
                              uint32_t state);

uint32_t cilGetResourceSize(const CilDevice* device, const CilSizeRequest* request);
HRESULT cilCreateResource(CilDevice* device, CilResourceCreateRequest* request);
HRESULT cilCreateResourceMain(CilDevice* device, CilResourceCreateRequest* request);
HRESULT cilCarveResourceRecord(CilDevice* device, CilResourceCreateRequest* request);
HRESULT cilCarveOpenedResource(CilDevice* device, CilResourceCreateRequest* request);
HRESULT cilCreateUserMemoryResource(CilDevice* device, CilResourceCreateRequest* request);
HRESULT cilCreateLayoutCopyResource(CilDevice* device, CilResourceCreateRequest* request);

}  // namespace zticd
