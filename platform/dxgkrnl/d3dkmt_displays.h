// The thunks' view of the display devices (kept apart from the kernel
// headers): which display a DC shows, and the adapter key and source index of
// a display.
#pragma once

#include <cstdint>
#include <string>

namespace ztplat {

std::string d3dkmtDcDisplay(void* hdc);
// False when no display has that name.
bool d3dkmtDisplayAdapter(const std::string& name, std::string* adapterKey, uint32_t* sourceIndex);

}  // namespace ztplat
