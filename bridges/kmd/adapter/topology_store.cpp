// The topology store. After a commit the devices lit on the committed
// source are written under the adapter's key as one value per source (the
// value name lists the devices, the data their view's mode), and a set of
// several lit devices also gets a value naming the primary device and the
// view of each. The driver never reads them back.
#include "topology_store.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "device_detection.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kNameWidth = 6;
constexpr uint32_t kScalingCapsExpand = 0x400;

size_t wideLength(PCWSTR s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Appends a device's name right-aligned in six characters.
void appendPaddedName(AdapterContext* adapter, PWSTR name, const DeviceContext* context) {
  WCHAR plain[16] = {};
  ZtgmBuildDeviceValueName(adapter, context, plain, 16);
  const size_t length = wideLength(plain);
  size_t at = wideLength(name);
  for (size_t i = length; i < kNameWidth && at + 1 < kTopologyNameChars; ++i) name[at++] = u' ';
  for (size_t i = 0; i < length && at + 1 < kTopologyNameChars; ++i) name[at++] = plain[i];
  name[at] = 0;
}

void appendText(PWSTR name, const char16_t* text) {
  size_t at = wideLength(name);
  for (size_t i = 0; text[i] && at + 1 < kTopologyNameChars; ++i) name[at++] = text[i];
  name[at] = 0;
}

}  // namespace

uint32_t ZtgmCountBits(AdapterContext*, uint32_t value) { return static_cast<uint32_t>(__builtin_popcount(value)); }

void ZtgmAppendDeviceTopologyName(AdapterContext* adapter, PWSTR name, const DeviceContext* context, uint32_t view) {
  if (!adapter || !name || !context) return;
  appendPaddedName(adapter, name, context);
  if (context->scalingCaps & kScalingCapsExpand) appendText(name, u"_E");
  appendText(name, view == 0 ? u"(0)" : u"(1)");
}

void ZtgmAppendDeviceTopologyData(AdapterContext* adapter, char* data, const DeviceContext* context) {
  if (!adapter || !data || !context) return;
  const uint32_t* r = adapter->views[context->viewIndex < kViewCount ? context->viewIndex : 0].lastRequest;
  char entry[64];
  ZtgmStringPrintfA(entry, sizeof(entry), "SourceID%1d,%4d,%4d,%5dHz,%4dBPP,%4d;", r[7], r[2], r[3], r[5], r[0], r[4]);
  const size_t used = std::strlen(data), add = std::strlen(entry);
  if (used + add < kTopologyDataBytes) std::memcpy(data + used, entry, add + 1);
}

void ZtgmAppendDeviceTopology(AdapterContext* adapter, uint32_t device, PWSTR name, char* data) {
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!c) return;
  ZtgmAppendDeviceTopologyName(adapter, name, c, c->viewIndex);
  ZtgmAppendDeviceTopologyData(adapter, data, c);
}

uint32_t ZtgmSaveSourceTopology(AdapterContext* adapter, uint32_t source, uint32_t currentDevices) {
  if (!adapter) return 0;
  const uint32_t view = source < kViewCount ? source : 0;
  uint32_t d = adapter->gpu.sammFlag ? adapter->views[0].litDevices[0] : adapter->views[view].litDevices[0];
  if (!d && (adapter->featureByte & kFeaturePackedPixel)) d = adapter->primaryDevices;
  if (!d) return 0;
  WCHAR name[kTopologyNameChars] = {};
  char data[kTopologyDataBytes] = {};
  ZtgmAppendDeviceTopology(adapter, d, name, data);
  if (currentDevices & ~d) ZtgmAppendDeviceTopology(adapter, currentDevices & ~d, name, data);
  if (!data[0]) return 0;
  ZtgmRegSetValue(adapter, name, data, static_cast<ULONG>(std::strlen(data)));
  ZtgmSaveCurrentTopologyAccordingToLightenedDevices(adapter);
  return 1;
}

void ZtgmBuildTopologyName(AdapterContext* adapter, PWSTR name, uint32_t devices) {
  if (!adapter || !name) return;
  name[0] = 0;
  appendText(name, u"ZtTopology_");
  for (uint32_t bit = 1; bit && bit <= devices; bit <<= 1)
    if (devices & bit)
      if (const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit)) appendPaddedName(adapter, name, c);
}

void ZtgmBuildTopologyData(AdapterContext* adapter, char* data, uint32_t devices) {
  if (!adapter || !data) return;
  data[0] = 0;
  const DeviceContext* primary = ZtgmGetDeviceContextFromDeviceType(adapter, ZtgmGetDefaultDeviceIfNone(adapter, devices));
  if (!primary) return;
  size_t used = 0;
  auto add = [&](const char* text) {
    const size_t n = std::strlen(text);
    if (used + n < kTopologyDataBytes) std::memcpy(data + used, text, n + 1), used += n;
  };
  char entry[24];
  ZtgmStringPrintfA(entry, sizeof(entry), "Primary:%2d,", primary->deviceIndex);
  add(entry);
  for (uint32_t bit = 1; bit && bit <= devices; bit <<= 1) {
    if (!(devices & bit)) continue;
    const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    if (!c) continue;
    ZtgmStringPrintfA(entry, sizeof(entry), "%1d,", c->viewIndex);
    add(entry);
  }
}

void ZtgmSaveCurrentTopologyAccordingToLightenedDevices(AdapterContext* adapter) {
  if (!adapter || ZtgmCountBits(adapter, adapter->currentDevices) < 2) return;
  WCHAR name[kTopologyNameChars] = {};
  char data[kTopologyDataBytes] = {};
  ZtgmBuildTopologyName(adapter, name, adapter->currentDevices);
  ZtgmBuildTopologyData(adapter, data, adapter->currentDevices);
  if (!data[0]) {
    ZTG_PRINT(0, "ZtgmSaveCurrentTopologyAccordingToLightenedDevices: failed\n");
    return;
  }
  ZtgmRegSetValue(adapter, name, data, static_cast<ULONG>(std::strlen(data)));
}
