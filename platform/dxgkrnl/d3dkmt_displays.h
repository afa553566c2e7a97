// The thunks' view of the display devices (kept apart from the kernel
// headers): which display a DC shows, and the adapter key and source index of
// a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztplat {

std::string d3dkmtDcDisplay(void* hdc);
// False when no display has that name.
bool d3dkmtDisplayAdapter(const std::string& name, std::string* adapterKey, uint32_t* sourceIndex);
// A window's client area on the display that shows it, in that display's
// coordinates, and the display's source index; false for an unknown window.
// (left, top, right, bottom).
bool d3dkmtWindowOnDisplay(void* hwnd, int32_t rect[4], uint32_t* sourceIndex);
// The window's title (UTF-8), empty when it has none.
std::string d3dkmtWindowTitle(void* hwnd);
// Registers the graphics kernel's acceleration of GDI copies and fills on
// display surfaces with the win32 stand-in; the thunks' side draws them
// (rectangles as left, top, right, bottom in the display's coordinates).
void d3dkmtRegisterGdiAcceleration();
// The modes of a source as (width, height, bits per pixel, hertz) words;
// false when the adapter or the driver gives none.
bool d3dkmtListDisplayModes(const std::string& adapterKey, uint32_t source, std::vector<uint32_t>* words);
// A mode change: 0 done (the hertz set written back), 1 a mode the driver
// does not offer, 2 any other failure.
int d3dkmtSetDisplayMode(const std::string& adapterKey, uint32_t source, uint32_t width, uint32_t height,
                         uint32_t bitsPerPixel, uint32_t* hertz, bool test);
bool d3dkmtGdiCopy(const std::string& adapterKey, uint32_t source, const int32_t from[4], int32_t x, int32_t y);
bool d3dkmtGdiFill(const std::string& adapterKey, uint32_t source, const int32_t rect[4], uint32_t colour);

}  // namespace ztplat
