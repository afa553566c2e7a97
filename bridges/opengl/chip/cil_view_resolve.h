// Companions of the resolve and blit code: resolving everything a texture
// view covers before it is sampled, resolving up to eight colour targets in
// one pass, and copying a level's last column and row into the alignment
// margin of its storage.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "chip/cil_views.h"

namespace zticd {

// Code bits as for the colour resolve (kCilResolve*).
struct CilViewResolveRequest {
  uint32_t code;
  const CilViewDesc* view;
};

struct CilMultiTargetResolve {
  uint32_t code;
  const CilViewDesc* views[8];  // null: empty slot
};

int cilResolveViewSubresources(CilDevice* device, CilViewResolveRequest* request);
// Writes at the caller's cursor (room reserved by the caller) and advances
// it; nothing is written when no slice needs work.
int cilResolveColorTargets(CilDevice* device, const CilMultiTargetResolve* request, uint32_t** cursor);
int cilPadSubresourceEdges(CilDevice* device, const CilViewDesc* view);

}  // namespace zticd
