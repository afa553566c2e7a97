// Stand-in of the mode and VidPN code: the least that the adapter code
// calls. Services record their call; the VidPN DDIs refuse their request
// with STATUS_NOT_IMPLEMENTED. The mode code replaces this file.
#include "adapter_lifecycle.h"

void ZtgmInitCustomModeTable(AdapterContext*) { ZtgmStubRecord("ZtgmInitCustomModeTable"); }

ULONG ZtgmIsSurroundingModesEnabled(AdapterContext*) {
  ZtgmStubRecord("ZtgmIsSurroundingModesEnabled");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmIsSurroundingModesEnabled", 0));
}

#define ZT_PENDING_VIDPN_DDI(name, argType)        \
  NTSTATUS name(const HANDLE, argType) {           \
    ZTG_PRINT(2, #name "() entered.\n");           \
    return STATUS_NOT_IMPLEMENTED;                 \
  }

ZT_PENDING_VIDPN_DDI(ZtgRecommendFunctionalVidPn, const struct _DXGKARG_RECOMMENDFUNCTIONALVIDPN*)
ZT_PENDING_VIDPN_DDI(ZtgSetVidPnSourceVisibility, const struct _DXGKARG_SETVIDPNSOURCEVISIBILITY*)
ZT_PENDING_VIDPN_DDI(ZtgUpdateActiveVidPnPresentPath, const struct _DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH*)
ZT_PENDING_VIDPN_DDI(ZtgRecommendMonitorModes, const struct _DXGKARG_RECOMMENDMONITORMODES*)
ZT_PENDING_VIDPN_DDI(ZtgRecommendVidPnTopology, const struct _DXGKARG_RECOMMENDVIDPNTOPOLOGY*)
ZT_PENDING_VIDPN_DDI(ZtgQueryVidPnHWCapability, struct _DXGKARG_QUERYVIDPNHWCAPABILITY*)
