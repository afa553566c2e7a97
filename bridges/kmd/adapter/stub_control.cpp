// Stand-in of the control-interface code: the least that the adapter code
// calls. Services record their call. The control-interface code replaces this file.
#include "adapter_lifecycle.h"

BOOLEAN ZtgmStartIO(AdapterContext*, PVIDEO_REQUEST_PACKET, ULONG) {
  ZtgmStubRecord("ZtgmStartIO");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgmStartIO", FALSE));
}

void ZtgmInitEscapeIoctlTable(AdapterContext*) { ZtgmStubRecord("ZtgmInitEscapeIoctlTable"); }
void ZtgmInitColourSettings(AdapterContext*) { ZtgmStubRecord("ZtgmInitColourSettings"); }
void ZtgmInitDeviceGammaNames(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmInitDeviceGammaNames"); }
void ZtgmSignalDeviceEventsDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtgmVideoFlipDpc(PKDPC, PVOID, PVOID, PVOID) {}
