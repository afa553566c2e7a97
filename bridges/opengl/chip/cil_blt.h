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

namespace zticd {

struct CilAllocRecord;

// The paths' acceptance tests and the paths themselves, in the order cilBlt
// offers a copy to them.
bool cilCanBltFromSystemMemory(const CilBltDesc* desc, CilDevice* device);
bool cilCanBlt2DCopyProfiled(const CilBltDesc* desc, CilDevice* device);
bool cilCanBlt2DCopy(const CilBltDesc* desc, CilDevice* device);
bool cilCanBltLinearCopy(const CilBltDesc* desc, CilDevice* device);
bool cilPreferCpuBlt(const CilBltDesc* desc, CilDevice* device);

int cilBltFromSystemMemory(CilDevice* device, const CilBltDesc* desc);
int cilBlt2DCopyProfiled(const CilBltDesc* desc, CilDevice* device);
int cilBlt2DCopy(CilDevice* device, const CilBltDesc* desc);
int cilBltLinearCopy(CilDevice* device, const CilBltDesc* desc);
int cilBltLinearCopyVolume(CilDevice* device, const CilBltDesc* desc);
int cilCpuBlt(CilDevice* device, const CilBltDesc* desc);
int cilCpuBltVolume(CilDevice* device, const CilBltDesc* desc);

// A source whose pixels live only in user memory, staged into a GPU copy
// the 2D engine can read, and its release.
int cilStageUserMemorySource(CilDevice* device, CilBltDesc* out, const CilBltDesc* in);
int cilReleaseUserMemoryStage(const CilBltDesc* desc, CilDevice* device);
int cilDestroyStagingResource(CilDevice* device, CilResource* resource);
// Destroys the device's kept staging copy of user-memory blit sources.
void cilReleaseUserMemoryStageOfDevice(CilDevice* device);
int cilWriteBackStagingCopy(CilDevice* device, CilResource* resource, uint32_t subresource);

// One element of a CPU copy: the size code is the element's bits per pixel
// (96 for the 96-bit layout).
void cilCopyPixelElement(uint8_t* target, const uint8_t* source, uint32_t targetLayout, uint32_t sizeCode);

// Preparation of a blit: the solid-colour test of a whole-surface upload,
// the rectangle in packed units and the clip of one axis.
bool cilDetectSolidColorSource(CilDevice* device, CilBltDesc* desc);
void cilAdjustBltRectForPacking(uint32_t layout, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void cilClipBltAxis(int32_t* sourceLow, int32_t* sourceHigh, int32_t* targetLow, int32_t* targetHigh,
                    int32_t sourceLimit, int32_t targetLimit);
bool cilIsSegment2Allocation(const CilAllocRecord* record);

}  // namespace zticd
