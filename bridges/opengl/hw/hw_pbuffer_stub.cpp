// STAND-IN, the least the pbuffer code needs until the back end's pbuffer
// storage lands: the adapter's pbuffer set-up operation prepares nothing; it
// counts its calls and remembers the size and render-texture settings it was
// handed, so that callers can be checked.
#include "hw/hw_driver.h"
#include "icd/icd_drawable.h"
#include "icd/pbuffer.h"

namespace zticd {

HwStubPbufferSetups hwStubPbufferSetups = {};

void hwStubPbufferSetup(DrawableDevice* device) {
  if (!device) return;
  HwStubPbufferSetups& s = hwStubPbufferSetups;
  ++s.calls;
  s.lastDevice = device;
  s.width = device->owner ? device->owner->width : 0;
  s.height = device->owner ? device->owner->height : 0;
  const RenderTextureRecord* record = icdRenderTextureOf(device);
  s.target = record ? record->target : 0;
  s.mipmap = record ? record->mipmap : 0;
}

void hwStubFillPbufferOps(AdapterRecord* adapter) {
  if (adapter) adapter->wglOps.pbufferSetup = hwStubPbufferSetup;
}

}  // namespace zticd
