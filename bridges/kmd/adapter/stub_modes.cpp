// Stand-in of the mode and VidPN code: the least that the adapter code
// calls. Services record their call; the VidPN DDIs refuse their request
// with STATUS_NOT_IMPLEMENTED. The mode code replaces this file.
#include "adapter_lifecycle.h"
#include "stub_modes.h"

#define ZT_PENDING_VIDPN_DDI(name, argType)        \
  NTSTATUS name(const HANDLE, argType) {           \
    ZTG_PRINT(2, #name "() entered.\n");           \
    return STATUS_NOT_IMPLEMENTED;                 \
  }

ZT_PENDING_VIDPN_DDI(ZtgSetVidPnSourceVisibility, const struct _DXGKARG_SETVIDPNSOURCEVISIBILITY*)

NTSTATUS ZtgmRecommendForUtilityRequest(AdapterContext*, uint32_t, const uint8_t*, uint32_t, uint32_t) {
  ZtgmStubRecord("ZtgmRecommendForUtilityRequest");
  return STATUS_NOT_IMPLEMENTED;
}
