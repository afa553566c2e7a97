// Stand-in of the surround-view code and of the HD-audio driver's install
// flag: the least that the adapter code calls. Services record their call.
// The code of those parts replaces this file.
#include "adapter_lifecycle.h"

void ZtgmInitSurroundingViewCount(AdapterContext*) { ZtgmStubRecord("ZtgmInitSurroundingViewCount"); }

void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmReadHdAudioDriverInstalled");
  ULONG installed = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDAudioDriverInstalled"), &installed) == 0)
    adapter->hdAudioDriverInstalled = installed;
}

