// Stand-in of the HD-audio and surround-view code: the
// least that the adapter code calls. Services record their call. The code of those parts replaces this file.
#include "adapter_lifecycle.h"

void ZtgmEnableHdAudioController(AdapterContext*) { ZtgmStubRecord("ZtgmEnableHdAudioController"); }
void ZtgmInitSurroundingViewCount(AdapterContext*) { ZtgmStubRecord("ZtgmInitSurroundingViewCount"); }

void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmReadHdAudioDriverInstalled");
  ULONG installed = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDAudioDriverInstalled"), &installed) == 0)
    adapter->hdAudioDriverInstalled = installed;
}

