// The blit descriptor and the blit entries: every copy of pixels between two
// chip-interface resources is described by a CilBltDesc and offered to the
// paths in a fixed order (2D engine and linear copies, packet uploads, the 3D
// engine, CPU copies) until one succeeds.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct CilResource;

// left, top, right, bottom, front, back; right, bottom and back exclusive.
// right < left or bottom < top mirrors that axis.
struct CilBltBox {
  int32_t left, top, right, bottom, front, back;
};
struct CilBltRect {
  int32_t left, top, right, bottom;
};

// Zero-filled by the caller; the entries work on a copy.
struct CilBltDesc {
  CilResource* source;
  CilResource* secondSource;
  CilResource* target;
  uint32_t sourceSubresource;
  uint32_t secondSourceSubresource;
  uint32_t targetSubresource;
  CilBltBox sourceBox;
  CilBltRect secondSourceRect;
  CilBltBox targetBox;
  CilBltRect clipRect;
  uint32_t filterMode;
  uint32_t fillColor;
  uint32_t fillColor2;
  const void* lookupData;
  uint64_t flags;
  uint32_t sourceViewFormat;
  uint32_t targetViewFormat;
  uint32_t sourceSlice;
  uint32_t targetSlice;
};

// The general blit, the texture upload and sub-image entry, and the internal
// entry of the staging, lock and unlock code (descriptor used unchanged).
int cilBlt(CilDevice* device, const CilBltDesc* desc);
int cilBltSubresourceRegion(const CilBltDesc* desc, CilDevice* device);
int cilBltDispatch(CilDevice* device, const CilBltDesc* desc);

// The 3D-engine blit, and one draw of it: with a null cursor the draw
// reserves and commits its own space, otherwise it writes at the cursor.
HRESULT cilBlt3d(CilDevice* device, const CilBltDesc* desc);
HRESULT cilBlt3dDraw(CilDevice* device, CilBltDesc* workDesc, uint32_t** cursor);

}  // namespace zticd
