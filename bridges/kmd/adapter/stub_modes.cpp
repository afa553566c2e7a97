// Stand-in of the mode and VidPN code: the least that the adapter code
// calls. Services record their call; the VidPN DDIs refuse their request
// with STATUS_NOT_IMPLEMENTED. The mode code replaces this file.
#include "adapter_lifecycle.h"

void ZtgmInitCustomModeTable(AdapterContext*) { ZtgmStubRecord("ZtgmInitCustomModeTable"); }

ULONG ZtgmIsSurroundingModesEnabled(AdapterContext*) {
  ZtgmStubRecord("ZtgmIsSurroundingModesEnabled");
  return static_cast<ULONG>(ZtgmStubResult("ZtgmIsSurroundingModesEnabled", 0));
}

// The rotation routines stand in with the rule the scaling and rotation
// code will own: 2 and 4 are the quarter turns, 3 the half turn.
uint32_t ZtgmGetInverseRotation(AdapterContext*, uint32_t rotation) {
  switch (rotation) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
  }
}
void ZtgmRotateSize(uint32_t rotation, uint32_t* width, uint32_t* height) {
  if (rotation != 2 && rotation != 4) return;
  const uint32_t w = *width;
  *width = *height;
  *height = w;
}
void ZtgmRotateRect(uint32_t width, uint32_t height, uint32_t rotation, int32_t* r) {
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  const int32_t l = r[0], t = r[1], rt = r[2], b = r[3];
  switch (rotation) {
    case 2: r[0] = t, r[1] = w - rt, r[2] = b, r[3] = w - l; break;
    case 3: r[0] = w - rt, r[1] = h - b, r[2] = w - l, r[3] = h - t; break;
    case 4: r[0] = h - b, r[1] = l, r[2] = h - t, r[3] = rt; break;
    default: break;
  }
}

#define ZT_PENDING_VIDPN_DDI(name, argType)        \
  NTSTATUS name(const HANDLE, argType) {           \
    ZTG_PRINT(2, #name "() entered.\n");           \
    return STATUS_NOT_IMPLEMENTED;                 \
  }

ZT_PENDING_VIDPN_DDI(ZtgRecommendFunctionalVidPn, const struct _DXGKARG_RECOMMENDFUNCTIONALVIDPN*)
ZT_PENDING_VIDPN_DDI(ZtgEnumVidPnCofuncModality, const struct _DXGKARG_ENUMVIDPNCOFUNCMODALITY*)
ZT_PENDING_VIDPN_DDI(ZtgSetVidPnSourceVisibility, const struct _DXGKARG_SETVIDPNSOURCEVISIBILITY*)
ZT_PENDING_VIDPN_DDI(CommitVidPn, const struct _DXGKARG_COMMITVIDPN*)
ZT_PENDING_VIDPN_DDI(ZtgUpdateActiveVidPnPresentPath, const struct _DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH*)
ZT_PENDING_VIDPN_DDI(ZtgRecommendMonitorModes, const struct _DXGKARG_RECOMMENDMONITORMODES*)
ZT_PENDING_VIDPN_DDI(ZtgRecommendVidPnTopology, const struct _DXGKARG_RECOMMENDVIDPNTOPOLOGY*)
ZT_PENDING_VIDPN_DDI(ZtgQueryVidPnHWCapability, struct _DXGKARG_QUERYVIDPNHWCAPABILITY*)
