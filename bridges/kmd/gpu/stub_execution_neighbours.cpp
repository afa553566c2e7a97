// Stand-ins of the single-adapter GART mapping and of the engine code until
// that code lands: each records its call.
#include "adapter/adapter_lifecycle.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/paging_buffer.h"

uint32_t g_ztEngineCode;

BOOLEAN ZtgmMapApertureSegmentPages(AdapterContext*, PMDL, ULONG, ULONG, ULONG, ULONG) {
  ZtgmStubRecord("ZtgmMapApertureSegmentPages");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgmMapApertureSegmentPages", TRUE));
}

BOOLEAN ZtgmUnmapApertureSegmentPages(AdapterContext*, ULONG, ULONG, ULONGLONG, UCHAR) {
  ZtgmStubRecord("ZtgmUnmapApertureSegmentPages");
  return TRUE;
}

