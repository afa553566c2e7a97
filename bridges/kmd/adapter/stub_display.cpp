// Stand-in of the HD-audio driver's install flag: the least that the
// adapter code calls. Services record their call. The code of that part
// replaces this file.
#include "adapter_lifecycle.h"

void ZtgmReadHdAudioDriverInstalled(AdapterContext* adapter) {
  ZtgmStubRecord("ZtgmReadHdAudioDriverInstalled");
  ULONG installed = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("HDAudioDriverInstalled"), &installed) == 0)
    adapter->hdAudioDriverInstalled = installed;
}

