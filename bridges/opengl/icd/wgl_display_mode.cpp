// The reaction to a display-mode change: the adapter's source record is
// refreshed, every drawable on the source gets the new colour layout and
// every context on it hears of the change.
#include "context/gl_context.h"
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"

namespace zticd {

namespace {

struct ColorLayout {
  uint32_t redBits, greenBits, blueBits;
  uint32_t redMask, greenMask, blueMask;
  uint32_t colorBits;
};

// 32 bits: 8-8-8 (alpha from the format); 16 bits: 5-6-5; any other depth
// the 8-bit 3-3-2 layout whose masks match GL_R3_G3_B2, the format an 8-bit
// colour buffer gets.
ColorLayout layoutFor(uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 32: return {8, 8, 8, 0xFF0000, 0xFF00, 0xFF, 32};
    case 16: return {5, 6, 5, 0xF800, 0x7E0, 0x1F, 16};
    default: return {3, 3, 2, 0xE0, 0x1C, 0x03, 8};
  }
}

bool refreshSource(AdapterRecord* adapter, int32_t source) {
  DisplaySourceRecord& record = adapter->sources[source];
  DEVMODEA mode = {};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsA(record.deviceName[0] ? record.deviceName : nullptr, ENUM_CURRENT_SETTINGS, &mode))
    return false;
  const bool same = record.width == mode.dmPelsWidth && record.height == mode.dmPelsHeight &&
                    record.bitsPerPixel == mode.dmBitsPerPel && record.frequency == mode.dmDisplayFrequency;
  record.width = mode.dmPelsWidth;
  record.height = mode.dmPelsHeight;
  record.bitsPerPixel = mode.dmBitsPerPel;
  record.frequency = mode.dmDisplayFrequency;
  record.positionSet = (mode.dmFields & DM_POSITION) ? 1 : 0;
  return !same;
}

bool onSource(const DrawableDevice* device, const AdapterRecord* adapter, int32_t source) {
  return device && device->adapterRecord == adapter && device->displaySource == source;
}

}  // namespace

void icdHandleDisplayModeChange(AdapterRecord* adapter, int32_t source) {
  if (!adapter || source < 0 || source >= kMaxDisplaySources) return;
  if (!refreshSource(adapter, source)) return;
  const uint32_t depth = adapter->sources[source].bitsPerPixel;

  if (adapter->wglOps.rebuildModeList) adapter->wglOps.rebuildModeList(adapter, source);
  icdLock(&contextListLock.cs);
  if (adapter->wglOps.modeChange) adapter->wglOps.modeChange(adapter, depth);
  icdUnlock(&contextListLock.cs);

  const ColorLayout layout = layoutFor(depth);
  icdLock(&drawableListLock.cs);
  for (IcdDrawable* d = nullDrawable.next; d; d = d->next) {
    DrawableDevice* device = d->device.currentDevice ? d->device.currentDevice : &d->device;
    if (!onSource(device, adapter, source)) continue;
    Visual& v = device->visual;
    v.redBits = layout.redBits;
    v.greenBits = layout.greenBits;
    v.blueBits = layout.blueBits;
    v.redMask = layout.redMask;
    v.greenMask = layout.greenMask;
    v.blueMask = layout.blueMask;
    v.colorBits = layout.colorBits;
    const bool alpha = depth == 32 && d->pixelFormatRecord.descriptor.cAlphaBits != 0;
    v.alphaBits = alpha ? 8 : 0;
    v.alphaMask = alpha ? 0xFF000000u : 0;
    d->device.visual.alphaMask = v.alphaMask;
    icdSetBufferFormats(device);
    device->lastWidth = device->lastHeight = 0;
    d->width = d->height = 0;
    if (d->drawContexts) icdUpdateDrawable(d);
    device->modeChanged = 1;
  }
  icdUnlock(&drawableListLock.cs);

  // Pbuffers on the source lose their contents.
  icdLock(&pbufferListLock.cs);
  for (PbufferRecord* p = icdPbufferListHead(); p; p = p->next) {
    if (!p->drawable) continue;
    DrawableDevice* device = p->drawable->device.currentDevice;
    if (onSource(device ? device : &p->drawable->device, adapter, source)) p->lost = 1;
  }
  icdUnlock(&pbufferListLock.cs);

  icdLock(&contextListLock.cs);
  for (IcdContext* c = dummyContext.next; c; c = c->next) {
    GlContext* gc = c->glContext;
    if (!gc || gc->services.adapter != adapter || gc->services.displaySource != source) continue;
    if (depth < 16)
      gc->flags |= kGcFlagLowColorDepth;
    else
      gc->flags &= ~kGcFlagLowColorDepth;
    if (gc->procs.handleModeChange) gc->procs.handleModeChange(gc);
  }
  icdUnlock(&contextListLock.cs);
  if (adapter->wglOps.modeChangeDone) adapter->wglOps.modeChangeDone(adapter);
}

}  // namespace zticd
