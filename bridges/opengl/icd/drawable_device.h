// The part of a drawable that the GL context binds as its draw or read
// drawable: only the fields the GL context reads or writes, in record order,
// until the drawable registry brings the whole record.
#pragma once

#include <cstdint>

#include "icd/icd_services.h"
#include "icd/visual.h"

namespace zticd {

// Device operations the GL context calls.
struct DrawableDeviceOps {
  void (*leaveFullScreen)(DrawableDevice* device);
};

struct DrawableDevice {
  int32_t refCount;  // 1 at creation, +1 per context binding
  IcdLock* lock;
  Visual visual;
  int32_t lastWidth;
  int32_t lastHeight;
  int32_t geometrySerial;  // +1 at every geometry change
  int32_t yInverted;       // GL window coordinates run against the surface rows
  uint8_t exclusive;       // the device holds its output in full-screen mode
  DrawableServices services;
  DrawableDeviceOps ops;
  AdapterRecord* adapterRecord;
  DrawableDevice* selfDevice;
  DrawableDevice* currentDevice;
};

}  // namespace zticd
