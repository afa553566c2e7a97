// The names and version strings a context reports, and the once-per-process
// extension enables.
#include <mutex>

#include "hw/device/hw_caps.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "context/gl_context.h"
#include "dispatch/gl_extension_table.h"

namespace zticd {

const char* const hwVendorString = "Zt Graphics";

const char* hwRendererString(uint32_t chipClass) {
  switch (chipClass) {
    case 13: return "Zt Graphics Z13";
    case 14: return "Zt Graphics Z14";
    case 16: return "Zt Graphics Z16";
    default: return "Zt Graphics Adapter";
  }
}

// Yields 0 without an adapter or its info record, and hwRendererString turns 0 into the generic
// adapter name.
uint32_t hwAdapterChipClass(const AdapterRecord* adapter) {
  return adapter && adapter->info ? adapter->info->chipClass : 0;
}

// Only 3.0 and 3.1 contexts get strings here; for another version both fields of limits keep what
// they held before the call.
void hwChooseVersionStrings(GlContext* gc, GlLimits* limits) {
  if (gc->attributes.majorVersion != 3) return;
  switch (gc->attributes.minorVersion) {
    case 1:
      limits->version = "3.1 19.03.19h";
      limits->shadingLanguageVersion = "1.40";
      break;
    case 0:
      limits->version = "3.0 19.03.19h";
      limits->shadingLanguageVersion = "1.30";
      break;
    default: break;
  }
}

namespace {

std::mutex extensionEnablesLock;
bool extensionEnablesDone = false;

}  // namespace

// The lock is held across the enables, so a thread that loses the race returns 0 only after they
// are complete; the call that did the work returns 1.
int32_t hwEnableExtensionsOnce(const HwExtensionCaps* caps) {
  std::lock_guard<std::mutex> hold(extensionEnablesLock);
  if (extensionEnablesDone) return 0;
  hwEnableExtensions(caps);
  extensionEnablesDone = true;
  return 1;
}

// The capability words stay zero without a hardware context. As the enables run once, the first
// caller's words count for the whole process until hwResetExtensionEnables.
void hwEnableGlExtensions(GlContext* gc) {
  const HwContext* hw = gc->hw.device.hwContext;
  HwExtensionCaps caps = {0, 0};
  if (hw && hw->appFeatures) caps.workaroundWord = hw->appFeatures->flags;
  if (hw) caps.chipKind = cilChipClassOf(&hw->device);
  hwEnableExtensionsOnce(&caps);
}

void hwResetExtensionEnables() {
  std::lock_guard<std::mutex> hold(extensionEnablesLock);
  extensionEnablesDone = false;
}

}  // namespace zticd
