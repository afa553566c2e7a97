// What a GL context reports of the hardware: its vendor, renderer and
// version strings, its implementation limits and the extensions the back end
// offers.
#pragma once

#include <cstdint>

namespace zticd {

struct AdapterRecord;
struct GlContext;
struct GlLimits;
struct HwContext;
struct HwExtensionCaps;

// Context profile words of the GL context.
constexpr uint32_t kGcProfileDesktop = 0;
constexpr uint32_t kGcProfileEs11 = 1;
constexpr uint32_t kGcProfileEs20 = 2;

// The strings every context on the back end's adapters reports.
extern const char* const hwVendorString;
// The renderer name of a chip class; a generic name for a class without its own.
const char* hwRendererString(uint32_t chipClass);
// The chip class of an adapter; 0 when there is none.
uint32_t hwAdapterChipClass(const AdapterRecord* adapter);

// Adapter operation getCapabilities: vendor and renderer, the version strings
// of the context's profile (desktop contexts also get version 3.1), then
// every limit of the back end.
void hwGetCapabilities(GlContext* gc, GlLimits* limits);

// Slot chooseVersionStrings: for a requested major version 3, minor 1 gives
// the 3.1 strings and minor 0 the 3.0 strings; anything else changes nothing.
void hwChooseVersionStrings(GlContext* gc, GlLimits* limits);

// The extension enables of a new hardware context. The extension tables are
// process-wide; the first hardware context of the process fills them and a
// later context never changes them, so contexts created on two adapters at
// once cannot race on them. Returns 1 when this call filled them.
int32_t hwEnableExtensionsOnce(const HwExtensionCaps* caps);
// The enables of a new hardware context (its feature flags and chip class),
// run by the context's creation.
void hwEnableGlExtensions(GlContext* gc);
// Lets the next hardware context fill the tables again (process detach, tests).
void hwResetExtensionEnables();

}  // namespace zticd
