// Stand-in of the mode and VidPN code: the least that the adapter code
// calls. Services record their call and report that they did nothing.
// The mode code replaces this file.
#include "adapter_lifecycle.h"
#include "stub_modes.h"

ULONG ZtgmSetPackedPixelSourceVisibility(AdapterContext*, ULONG, ULONG) {
  ZtgmStubRecord("ZtgmSetPackedPixelSourceVisibility");
  return 0;
}

NTSTATUS ZtgmRecommendForUtilityRequest(AdapterContext*, uint32_t, const uint8_t*, uint32_t, uint32_t) {
  ZtgmStubRecord("ZtgmRecommendForUtilityRequest");
  return STATUS_NOT_IMPLEMENTED;
}
