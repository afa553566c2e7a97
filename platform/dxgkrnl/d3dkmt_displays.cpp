// Display lookups of the thunks, over the win32 stand-in's display set.
#include "d3dkmt_displays.h"

#include <strings.h>

#include <vector>

#include "win32/user32_control.h"

namespace ztplat {

std::string d3dkmtDcDisplay(void* hdc) { return gdiDcDisplayDevice(static_cast<HDC>(hdc)); }

bool d3dkmtDisplayAdapter(const std::string& name, std::string* adapterKey, uint32_t* sourceIndex) {
  const std::vector<DisplayDevice> displays = user32Displays();
  for (size_t i = 0; i < displays.size(); ++i) {
    if (strcasecmp(displays[i].name.c_str(), name.c_str()) != 0) continue;
    // A display's source id is its place among the displays of its adapter.
    uint32_t index = 0;
    for (size_t j = 0; j < i; ++j) index += strcasecmp(displays[j].deviceKey.c_str(), displays[i].deviceKey.c_str()) == 0;
    *adapterKey = displays[i].deviceKey;
    *sourceIndex = index;
    return true;
  }
  return false;
}

}  // namespace ztplat
