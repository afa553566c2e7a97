// The graphics kernel's standard allocations (shared primary, shadow,
// staging and GDI surfaces): the records the driver builds for them, and the
// description of an allocation's format, size and refresh rate.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "gpu/kmd_gpu.h"

namespace {


struct StandardFormat {
  D3DDDIFORMAT format;
  uint32_t bits;
  uint32_t code;
};
constexpr StandardFormat kPrimaryFormats[] = {
    {D3DDDIFMT_P8, 8, 126},          {D3DDDIFMT_R5G6B5, 16, 82},      {D3DDDIFMT_A8R8G8B8, 32, 80},
    {D3DDDIFMT_X8R8G8B8, 32, 81},    {D3DDDIFMT_A2R10G10B10, 32, 88}, {D3DDDIFMT_A16B16G16R16F, 64, 10},
};
constexpr StandardFormat kGdiFormats[] = {
    {D3DDDIFMT_A8R8G8B8, 32, 80}, {D3DDDIFMT_X8R8G8B8, 32, 81}, {D3DDDIFMT_A8, 8, 65},
    {D3DDDIFMT_A8B8G8R8, 32, 28}, {D3DDDIFMT_X8B8G8R8, 32, 87},
};

template <size_t N>
const StandardFormat* findFormat(const StandardFormat (&table)[N], D3DDDIFORMAT format) {
  for (const StandardFormat& f : table)
    if (f.format == format) return &f;
  return nullptr;
}

uint32_t roundUp(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

bool systemSegmentBoard(AdapterContext* adapter) {
  return adapter->genericChipId == 14 && adapter->gpu.systemSegmentId != 0;
}

// Linear geometry from the pitch already in the record.
void linearGeometry(KmdAllocation* a, uint32_t tileWidth) {
  const uint32_t bytes = a->bitsPerElement / 8 ? a->bitsPerElement / 8 : 1;
  a->pitchInElements = a->pitch / bytes;
  a->tilesAcross = tileWidth ? (a->pitchInElements + tileWidth - 1) / tileWidth : 0;
  a->alignedHeight = a->height;
  a->size = roundUp(a->pitch * a->height, 4096);
}

void swizzledGeometry(KmdAllocation* a, uint32_t tileWidth, uint32_t tileHeight) {
  a->pitchInElements = roundUp(a->width, tileWidth);
  a->tilesAcross = a->pitchInElements / tileWidth;
  a->alignedHeight = roundUp(a->height, tileHeight);
  a->tilesDown = a->alignedHeight / tileHeight;
  a->pitch = a->bitsPerElement / 8 * a->pitchInElements;
  a->size = a->tilesAcross * a->tilesDown * kTileBytes;
}

NTSTATUS fillSharedPrimary(AdapterContext* adapter, KmdAllocation* a, const D3DKMDT_SHAREDPRIMARYSURFACEDATA* d) {
  GpuAdapterState& gpu = adapter->gpu;
  a->descriptor[kDescriptorSourceId] = d->VidPnSourceId;
  a->descriptor[kDescriptorRefreshNumerator] = d->RefreshRate.Numerator;
  a->descriptor[kDescriptorRefreshDenominator] = d->RefreshRate.Denominator;
  gpu.currentPrimaryRefresh = d->RefreshRate;
  const StandardFormat* f = findFormat(kPrimaryFormats, d->Format);
  if (!f) return STATUS_INVALID_PARAMETER;
  a->bitsPerElement = f->bits;
  a->format = f->code;
  a->swizzled = (d->Format != D3DDDIFMT_P8 && adapter->tiledDisplayEnable) ? 1 : 0;
  a->flags = DXGK_ALLOC_CPU_VISIBLE | (a->swizzled ? DXGK_ALLOC_SWIZZLED : 0u);
  if (ZtgmLinkedAdapterCount(adapter) > 1) a->flags |= DXGK_ALLOC_LINK_INSTANCED;
  a->segmentId = static_cast<uint8_t>(gpu.localSegmentId);
  a->width = d->Width;
  a->height = d->Height;
  // The packed-pixel path keeps 8-bit primaries at their height only on
  // boards whose flag word says so; this board family has no such word set.
  if (d->Format == D3DDDIFMT_P8) a->height *= 2;
  a->pitch = roundUp(f->bits / 8 * d->Width, 64);
  return STATUS_SUCCESS;
}

NTSTATUS fillGdiSurface(AdapterContext* adapter, KmdAllocation* a, D3DKMDT_GDISURFACEDATA* d) {
  GpuAdapterState& gpu = adapter->gpu;
  const StandardFormat* f = findFormat(kGdiFormats, d->Format);
  if (!f) return STATUS_INVALID_PARAMETER;
  a->bitsPerElement = f->bits;
  a->format = f->code;
  a->gdiSurfaceType = static_cast<uint8_t>(d->Type);
  a->flags &= ~DXGK_ALLOC_EXISTING_SYS_MEM;
  switch (d->Type) {
    case D3DKMDT_GDISURFACE_TEXTURE:
    case D3DKMDT_GDISURFACE_STAGING:
      a->swizzled = 1;
      a->flags |= DXGK_ALLOC_SWIZZLED;
      a->segmentId = static_cast<uint8_t>(gpu.localSegmentId);
      break;
    case D3DKMDT_GDISURFACE_STAGING_CPUVISIBLE:
      a->flags |= DXGK_ALLOC_CPU_VISIBLE | DXGK_ALLOC_CACHED;
      a->segmentId = static_cast<uint8_t>(gpu.apertureSegmentId);
      break;
    case D3DKMDT_GDISURFACE_LOOKUPTABLE:
      a->segmentId = static_cast<uint8_t>(gpu.localSegmentId);
      break;
    case D3DKMDT_GDISURFACE_EXISTINGSYSMEM:
      a->flags |= DXGK_ALLOC_CPU_VISIBLE | DXGK_ALLOC_CACHED | DXGK_ALLOC_EXISTING_SYS_MEM;
      a->segmentId = 0;
      break;
    default:
      return STATUS_INVALID_PARAMETER;
  }
  if (!(a->flags & DXGK_ALLOC_CPU_VISIBLE) && a->segmentId == gpu.localSegmentId && gpu.invisibleSegmentId) {
    a->segmentId = static_cast<uint8_t>(gpu.invisibleSegmentId);
  }
  if (systemSegmentBoard(adapter)) a->flags &= ~DXGK_ALLOC_CACHED;
  a->width = d->Width;
  a->height = d->Height;
  a->pitch = roundUp(d->Width * f->bits, 512) / 8;
  d->Pitch = a->pitch;
  return STATUS_SUCCESS;
}

NTSTATUS fillRecord(AdapterContext* adapter, const DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA* args, KmdAllocation* a) {
  GpuAdapterState& gpu = adapter->gpu;
  switch (args->StandardAllocationType) {
    case D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE:
      if (!args->pCreateSharedPrimarySurfaceData) return STATUS_INVALID_PARAMETER;
      return fillSharedPrimary(adapter, a, args->pCreateSharedPrimarySurfaceData);
    case D3DKMDT_STANDARDALLOCATION_SHADOWSURFACE: {
      D3DKMDT_SHADOWSURFACEDATA* d = args->pCreateShadowSurfaceData;
      if (!d) return STATUS_INVALID_PARAMETER;
      const StandardFormat* f = findFormat(kPrimaryFormats, d->Format);
      if (!f) return STATUS_INVALID_PARAMETER;
      a->bitsPerElement = f->bits;
      a->format = f->code;
      a->flags = DXGK_ALLOC_CPU_VISIBLE;
      a->segmentId = static_cast<uint8_t>(gpu.apertureSegmentId);
      a->width = d->Width;
      a->height = d->Height;
      a->pitch = roundUp(f->bits / 8 * d->Width, 128);
      d->Pitch = a->pitch;
      return STATUS_SUCCESS;
    }
    case D3DKMDT_STANDARDALLOCATION_STAGINGSURFACE: {
      D3DKMDT_STAGINGSURFACEDATA* d = args->pCreateStagingSurfaceData;
      if (!d) return STATUS_INVALID_PARAMETER;
      a->bitsPerElement = 32;
      a->format = 81;
      a->flags = DXGK_ALLOC_CPU_VISIBLE | (systemSegmentBoard(adapter) ? 0u : DXGK_ALLOC_CACHED);
      a->segmentId = static_cast<uint8_t>(gpu.apertureSegmentId);
      a->width = d->Width;
      a->height = d->Height;
      a->pitch = roundUp(4 * d->Width, 128);
      d->Pitch = a->pitch;
      return STATUS_SUCCESS;
    }
    case D3DKMDT_STANDARDALLOCATION_GDISURFACE:
      if (!args->pCreateGdiSurfaceData) return STATUS_INVALID_PARAMETER;
      return fillGdiSurface(adapter, a, args->pCreateGdiSurfaceData);
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace

NTSTATUS ZtGGetStandardAllocationDriverData_mrd(const HANDLE hAdapter, DXGKARG_GETSTANDARDALLOCATIONDRIVERDATA* args) {
  ZTG_PRINT(2, "ZtGGetStandardAllocationDriverData_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  if (!args->pAllocationPrivateDriverData && !args->pResourcePrivateDriverData) {
    args->AllocationPrivateDriverDataSize = sizeof(KmdAllocation);
    args->ResourcePrivateDriverDataSize = 0;
    return STATUS_SUCCESS;
  }
  if (!args->pAllocationPrivateDriverData || args->AllocationPrivateDriverDataSize < sizeof(KmdAllocation)) {
    return STATUS_INVALID_PARAMETER;
  }
  auto* a = static_cast<KmdAllocation*>(args->pAllocationPrivateDriverData);
  std::memset(a, 0, sizeof(*a));
  a->adapter = adapter;
  a->reservedWord = 0;
  a->standard = 1;
  a->standardType = static_cast<uint8_t>(args->StandardAllocationType);

  NTSTATUS status = fillRecord(adapter, args, a);
  if (status != STATUS_SUCCESS) {
    std::memset(a, 0, sizeof(*a));
    return status;
  }
  a->readSegmentSet = a->segmentId ? static_cast<uint8_t>(1u << (a->segmentId - 1)) : 0;

  uint32_t tileWidth = 0, tileHeight = 0;
  ZtgmTileShape(a->bitsPerElement, &tileWidth, &tileHeight);
  if (a->swizzled) {
    swizzledGeometry(a, tileWidth, tileHeight);
  } else {
    linearGeometry(a, tileWidth);
  }

  if (a->swizzled && adapter->osVersion == 0x600) {
    const uint32_t source = a->descriptor[kDescriptorSourceId];
    if (source < 3 && (adapter->sources[source].rotation & 0x2)) {
      const uint32_t exchanged = roundUp(a->height, tileWidth) / tileWidth * (roundUp(a->width, tileHeight) / tileHeight) * kTileBytes;
      if (exchanged > a->size) a->size = exchanged;
    }
  }
  if (!a->swizzled && a->standardType == D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE &&
      (adapter->featureByte & kFeaturePackedPixel)) {
    const uint32_t row = (a->bitsPerElement / 8 * (a->height / 2) + 0x100) & ~0x100u;
    const uint32_t packed = roundUp(row * a->width * 2, 4096);
    if (packed > a->size) a->size = packed;
  }
  a->previous = a->next = nullptr;
  return STATUS_SUCCESS;
}

NTSTATUS ZtGDescribeAllocation_mrd(const HANDLE hAdapter, DXGKARG_DESCRIBEALLOCATION* args) {
  ZTG_PRINT(2, "ZtGDescribeAllocation_mrd() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args || !args->hAllocation) return STATUS_INVALID_PARAMETER;
  const auto* a = static_cast<const KmdAllocation*>(args->hAllocation);
  GpuAdapterState& gpu = adapter->gpu;
  NTSTATUS status = STATUS_SUCCESS;
  switch (a->bitsPerElement) {
    case 8: args->Format = D3DDDIFMT_P8; break;
    case 16: args->Format = D3DDDIFMT_R5G6B5; break;
    case 64: args->Format = D3DDDIFMT_A16B16G16R16F; break;
    case 32:
      switch (a->format) {
        case 24: args->Format = D3DDDIFMT_A2B10G10R10; break;
        case 28: case 29: args->Format = D3DDDIFMT_A8B8G8R8; break;
        case 80: case 81: args->Format = D3DDDIFMT_A8R8G8B8; break;
        case 87: args->Format = D3DDDIFMT_X8B8G8R8; break;
        case 88: args->Format = D3DDDIFMT_A2R10G10B10; break;
        default: break;
      }
      break;
    default:
      status = STATUS_INVALID_PARAMETER;
      break;
  }
  args->Width = a->width;
  args->Height = a->height;
  const uint32_t rotation = a->descriptor[kDescriptorRotation];
  if (adapter->osVersion >= 0x601 && (adapter->featureByte & kFeaturePackedPixel) && (rotation == 2 || rotation == 4)) {
    args->Width = a->descriptor[kDescriptorRotatedWidth];
    args->Height = a->descriptor[kDescriptorRotatedHeight];
  }
  if (gpu.forcedRefresh.Numerator) {
    args->RefreshRate = gpu.forcedRefresh;
  } else if (adapter->osVersion >= 0x601 && gpu.multiPathFlag && !gpu.sammFlag) {
    args->RefreshRate = gpu.currentPrimaryRefresh;
  } else {
    const uint32_t source = a->descriptor[kDescriptorSourceId];
    args->RefreshRate.Numerator = source < 4 ? 10 * gpu.viewRefresh[source] : 0;
    args->RefreshRate.Denominator = 1000;
  }
  return status;
}
