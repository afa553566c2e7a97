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
    // The comparison adds 0 or 1, so the index counts earlier displays with the same key: for keys
    // A, B, A the third display gets 1, the second 0.
    for (size_t j = 0; j < i; ++j) index += strcasecmp(displays[j].deviceKey.c_str(), displays[i].deviceKey.c_str()) == 0;
    *adapterKey = displays[i].deviceKey;
    *sourceIndex = index;
    return true;
  }
  return false;
}

bool d3dkmtWindowOnDisplay(void* hwnd, int32_t rect[4], uint32_t* sourceIndex) {
  HWND window = static_cast<HWND>(hwnd);
  RECT client{};
  POINT origin{0, 0};
  // Both calls come before GetDC, so a window they refuse leaves no DC to release. The client
  // origin starts as (0, 0) and becomes a screen position.
  if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) return false;
  HDC dc = GetDC(window);
  const std::string name = gdiDcDisplayDevice(dc);
  ReleaseDC(window, dc);
  std::string key;
  // The source index is written here, the rectangle further down: the caller may use either one
  // after a true return.
  if (!d3dkmtDisplayAdapter(name, &key, sourceIndex)) return false;
  for (const DisplayDevice& d : user32Displays()) {
    if (strcasecmp(d.name.c_str(), name.c_str()) != 0) continue;
    // Screen position less the display's own origin. A 640x480 client area at screen (2020, 50) on
    // a display placed at (1920, 0) becomes 100, 50, 740, 530. A client rectangle starts at zero,
    // so its right and bottom are the width and height.
    rect[0] = origin.x - d.x;
    rect[1] = origin.y - d.y;
    rect[2] = rect[0] + client.right;
    rect[3] = rect[1] + client.bottom;
    return true;
  }
  return false;
}

std::string d3dkmtWindowTitle(void* hwnd) { return user32WindowTitle(static_cast<HWND>(hwnd)); }

namespace {

bool accelerateCopy(const std::string& display, const RECT& from, POINT to) {
  std::string key;
  uint32_t source = 0;
  const int32_t r[4] = {from.left, from.top, from.right, from.bottom};
  return d3dkmtDisplayAdapter(display, &key, &source) && d3dkmtGdiCopy(key, source, r, to.x, to.y);
}

bool accelerateFill(const std::string& display, const RECT& rect, uint32_t colour) {
  std::string key;
  uint32_t source = 0;
  const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
  return d3dkmtDisplayAdapter(display, &key, &source) && d3dkmtGdiFill(key, source, r, colour);
}

const GdiAcceleration kAcceleration = {accelerateCopy, accelerateFill};

// The display settings of a display on an adapter of ours: its modes and a
// mode change, through the driver's VidPN DDIs (the thunks' side).
bool displayModes(const std::string& display, std::vector<DisplayMode>* out) {
  std::string key;
  uint32_t source = 0;
  std::vector<uint32_t> words;
  if (!d3dkmtDisplayAdapter(display, &key, &source) || !d3dkmtListDisplayModes(key, source, &words)) return false;
  out->clear();
  // Four words make one mode, in the order d3dkmtListDisplayModes writes them. The bound skips an
  // incomplete last group: ten words would give two modes.
  for (size_t i = 0; i + 3 < words.size(); i += 4) out->push_back(DisplayMode{words[i], words[i + 1], words[i + 2], words[i + 3]});
  return true;
}

LONG changeDisplayMode(const std::string& display, DisplayMode* mode, bool test) {
  std::string key;
  uint32_t source = 0;
  // A display no started adapter drives keeps the modes it started with.
  if (!d3dkmtDisplayAdapter(display, &key, &source)) return DISP_CHANGE_BADMODE;
  // Works on a copy, so the caller's mode keeps its frequency when the change is refused. A
  // successful test also leaves it as asked.
  uint32_t frequency = mode->frequency;
  const int result = d3dkmtSetDisplayMode(key, source, mode->width, mode->height, mode->bitsPerPixel, &frequency, test);
  if (result == 0) mode->frequency = frequency;
  return result == 0 ? DISP_CHANGE_SUCCESSFUL : result == 1 ? DISP_CHANGE_BADMODE : DISP_CHANGE_FAILED;
}

const DisplaySettingsProvider kSettings = {displayModes, changeDisplayMode};

}  // namespace

void d3dkmtRegisterGdiAcceleration() {
  // The tables are constants at namespace scope, so these addresses stay valid after the function
  // returns.
  gdiSetAcceleration(&kAcceleration);
  user32SetDisplaySettingsProvider(&kSettings);
}

}  // namespace ztplat
