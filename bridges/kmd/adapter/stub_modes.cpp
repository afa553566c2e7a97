// Stand-in of the mode and VidPN code: the least that the adapter code
// calls. Services record their call and report that they did nothing.
// The mode code replaces this file.
#include "adapter_lifecycle.h"
#include "stub_modes.h"

ULONG ZtgmSetPackedPixelSourceVisibility(AdapterContext*, ULONG, ULONG) {
  ZtgmStubRecord("ZtgmSetPackedPixelSourceVisibility");
  return 0;
}
