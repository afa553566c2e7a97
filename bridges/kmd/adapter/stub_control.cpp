// Stand-in of the control-interface code: the least that the adapter code
// calls. Services record their call. The control-interface code replaces this file.
#include "adapter_lifecycle.h"

// No request is carried out until the control-interface code lands: the
// request's status block says so unless a test chose success.
BOOLEAN ZtgmStartIO(AdapterContext*, PVIDEO_REQUEST_PACKET packet, ULONG) {
  ZtgmStubRecord("ZtgmStartIO");
  const auto done = static_cast<BOOLEAN>(ZtgmStubResult("ZtgmStartIO", FALSE));
  if (!done && packet && packet->StatusBlock) packet->StatusBlock->Status = STATUS_NOT_IMPLEMENTED;
  return done;
}

void ZtgmInitEscapeIoctlTable(AdapterContext*) { ZtgmStubRecord("ZtgmInitEscapeIoctlTable"); }
void ZtgmInitColourSettings(AdapterContext*) { ZtgmStubRecord("ZtgmInitColourSettings"); }
void ZtgmInitDeviceGammaNames(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmInitDeviceGammaNames"); }
void ZtgmSignalDeviceEventsDpc(PKDPC, PVOID, PVOID, PVOID) {}
void ZtgmVideoFlipDpc(PKDPC, PVOID, PVOID, PVOID) {}
