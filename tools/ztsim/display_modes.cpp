// ztsim display --modes: each output's mode list as the driver built it,
// one line per mode with the timing the video-BIOS library gives for it
// (totals, sync polarities) and its pixel clock.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter_context.h"
#include "display_modes.h"
#include "dxgkrnl_control.h"
#include "dxgkrnl_vidpn_control.h"
#include "ztbios_control.h"
#include "ztsim.h"

namespace ztsim {
namespace {

// An entry's position is also the index into AdapterContext::deviceContexts in printDisplayModes,
// so the order is fixed by that array and not by bit value: LCD, bit 0x2, stands at position 6 and
// reads deviceContexts[6]. The search there stops at 16, which must stay equal to the number of
// entries.
const struct {
  uint32_t bit;
  const char* name;
} kOutputNames[] = {{0x4, "TV"},     {0x8, "HDTV"},   {0x1000, "HDMI1"}, {0x2000, "HDMI2"}, {0x200, "HDMI3"},
                    {0x4000, "HDMI4"}, {0x2, "LCD"},  {0x100, "LCD2"},   {0x1, "CRT"},      {0x40, "CRT2"},
                    {0x20, "DVI"},   {0x10, "DVI2"},  {0x400, "DVI3"},   {0x800, "DVI4"},   {0x8000, "DP5"},
                    {0x10000, "DP6"}};

// Only the low two bits count: bit 0 is progressive, bit 1 interlaced, and 3 means both.
const char* scanName(uint32_t scan) {
  switch (scan & 3) {
    case 1: return "progressive";
    case 2: return "interlaced";
    case 3: return "progressive+interlaced";
    default: return "no scan";
  }
}

// The library's timing of one mode on one output; false when it has none.
bool libraryTiming(void* extension, uint32_t device, const ZtMode& m, CBiosTiming* timing) {
  // The entry point is looked up by name on each call. A null extension is rejected first, so
  // neither the lookup nor the call is made for it.
  void* fn = nullptr;
  if (!extension || CBiosGetProcAddress("CBiosGetModeTiming", &fn) != CBIOS_STATUS_SUCCESS || !fn) return false;
  CBiosModeTimingMode mode{};
  mode.Size = sizeof(mode);
  mode.Width = m.width, mode.Height = m.height, mode.Refresh = m.refresh;
  std::memset(timing, 0, sizeof(*timing));
  // Set after the memset, which would otherwise clear the size again.
  timing->Size = sizeof(*timing);
  CBiosModeTimingRequest request{};
  request.Size = sizeof(request);
  request.Device = device;
  request.Mode = &mode;
  request.Timing = timing;
  return reinterpret_cast<PFN_CBiosGetModeTiming>(fn)(extension, &request) == CBIOS_STATUS_SUCCESS;
}

}  // namespace

void printDisplayModes(const AdapterContext* c) {
  printf("modes:\n");
  // Walks the bits upwards, so outputs print by bit value, CRT (0x1) first and DP6 (0x10000) last,
  // whatever their position in the table.
  for (uint32_t bit = 1; bit <= 0x10000; bit <<= 1) {
    if (!(c->supportedDeviceMask & bit)) continue;
    size_t index = 0;
    while (index < 16 && kOutputNames[index].bit != bit) ++index;
    // A supported bit without a table entry, such as 0x80, has no known context index and is
    // passed over silently.
    if (index == 16) continue;
    const auto& o = kOutputNames[index];
    const DeviceContext& d = c->deviceContexts[index];
    if (!d.modes || d.modeCount == 0) {
      printf("  %-5s no mode list\n", o.name);
      continue;
    }
    // Refresh rates are held in hundredths of a hertz: 5994 prints as 59.94, from 5994 / 100 and
    // 5994 % 100.
    const ZtMode& p = d.preferredMode;
    printf("  %-5s %u modes, preferred %ux%u at %u.%02u Hz\n", o.name, d.modeCount, p.width, p.height,
           p.refresh / 100, p.refresh % 100);
    for (uint32_t i = 0; i < d.modeCount; ++i) {
      const ZtMode& m = d.modes[i];
      printf("    %4ux%-4u at %3u.%02u Hz %s, formats 0x%02x, flags 0x%x%s", m.width, m.height, m.refresh / 100,
             m.refresh % 100, scanName(m.scan), m.colorFormats, m.modeFlags, m.preferred ? ", preferred" : "");
      // Left unset here and possibly still unset after a failed lookup, so it may be read only in
      // the branch where libraryTiming returned true.
      CBiosTiming t;
      if (libraryTiming(c->cbiosExtension, o.bit, m, &t)) {
        // PixelClock is in units of 100 Hz.
        printf(": total %ux%u, sync %c/%c, pixel clock %u.%02u MHz\n", t.HTotal, t.VTotal,
               (t.Flags & 0x40) ? '-' : '+', (t.Flags & 0x80) ? '-' : '+', t.PixelClock / 10000,
               t.PixelClock % 10000 / 100);
      } else {
        printf(": no timing from the video BIOS\n");
      }
    }
  }
}

}  // namespace ztsim

namespace ztsim {

namespace {

// Matches the whole value, so zero, an unnamed bit or several bits together give "?".
const char* outputName(uint32_t bit) {
  for (const auto& o : kOutputNames)
    if (o.bit == bit) return o.name;
  return "?";
}

}  // namespace

bool printSourceModes(ztplat::DxgkAdapter* adapter) {
  std::vector<ztplat::DxgkDisplayMode> modes;
  const NTSTATUS st = ztplat::dxgkListDisplayModes(adapter, 0, &modes);
  const uint32_t target = ztplat::dxgkSourceTarget(adapter, 0);
  if (st != STATUS_SUCCESS) {
    printf("source 0: no modes from the driver's VidPN enumeration, status %s\n", statusText(st).c_str());
    return false;
  }
  // An empty list with a success status still counts as success and prints 0 modes.
  printf("source 0 on %s: %zu modes from the driver's VidPN enumeration\n", outputName(target), modes.size());
  for (const ztplat::DxgkDisplayMode& m : modes)
    printf("  %4ux%-4u %2u bpp at %u Hz\n", m.width, m.height, m.bitsPerPixel, m.frequency);
  return true;
}

bool setSourceMode(ztplat::DxgkAdapter* adapter, uint32_t width, uint32_t height, uint32_t hertz) {
  const ztplat::DxgkSourceMode before = ztplat::dxgkSourceMode(adapter, 0);
  // The line ends here only when no rate was asked for; otherwise the next printf adds the rate
  // and the line end.
  printf("set: source 0 from %ux%u to %ux%u%s", before.width, before.height, width, height, hertz ? "" : "\n");
  if (hertz) printf(" at %u Hz\n", hertz);
  // The depth is fixed at 32 bits per pixel, and a zero hertz is passed on as it is.
  const NTSTATUS st = ztplat::dxgkSetDisplayMode(adapter, 0, ztplat::DxgkDisplayMode{width, height, 32, hertz}, false);
  std::string ddis;
  for (const std::string& d : ztplat::dxgkModeChangeLog(adapter)) ddis += (ddis.empty() ? "" : ", ") + d;
  printf("  DDIs: %s\n", ddis.empty() ? "none" : ddis.c_str());
  // Read back from the graphics kernel instead of taken from the arguments, so after a failed
  // change the line shows the mode really held.
  const ztplat::DxgkSourceMode after = ztplat::dxgkSourceMode(adapter, 0);
  // Until a commit the graphics kernel keeps its start mode, which has no refresh.
  const uint32_t refresh = ztplat::dxgkSourceModeFrequency(adapter, 0);
  printf("  status %s; source 0 now %ux%u", statusText(st).c_str(), after.width, after.height);
  if (refresh) printf(" at %u Hz\n", refresh);
  else printf(", the start mode (no refresh committed)\n");
  // What each display controller was last given by the video-BIOS library.
  for (uint32_t iga = 0; iga < 2; ++iga) {
    // A controller with no recorded mode set is skipped. Indices 0 and 1 print as IGA1 and IGA2.
    const CBiosSetModeParams* p = ztplat::biosLastSetMode(iga);
    if (!p) continue;
    printf("  IGA%u: source %ux%u depth %u, target %ux%u at %u.%02u Hz%s, viewport %ux%u\n", iga + 1, p->SourceWidth,
           p->SourceHeight, p->SourceColorDepth, p->TargetWidth, p->TargetHeight, p->TargetRefresh / 100,
           p->TargetRefresh % 100, p->InterlaceFlag ? " interlaced" : "", p->ViewportWidth, p->ViewportHeight);
  }
  return st == STATUS_SUCCESS;
}

}  // namespace ztsim
