// LEAST STAND-IN for the back end's present operations of a drawable (see
// hw_present_stub.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

#include "hw/hw_driver.h"

namespace zticd {

struct DrawableDevice;

// Presents and updates the stand-in operations ran.
extern std::atomic<uint32_t> hwStubPresentCount;
extern std::atomic<uint32_t> hwStubUpdateCount;

// The adapter's fill-drawable-operations operation of the stand-in.
void hwStubFillDrawableOps(DrawableDevice* device, HWND window);
// Installs it on an adapter that has none.
void hwStubFillPresentOps(AdapterRecord* adapter);

}  // namespace zticd
