// ztsim display --modes: each output's mode list as the driver built it,
// one line per mode with the timing the video-BIOS library gives for it
// (totals, sync polarities) and its pixel clock.
#include <cstdio>
#include <cstring>

#include "adapter/adapter_context.h"
#include "display_modes.h"
#include "ztsim.h"

namespace ztsim {
namespace {

const struct {
  uint32_t bit;
  const char* name;
} kOutputNames[] = {{0x4, "TV"},     {0x8, "HDTV"},   {0x1000, "HDMI1"}, {0x2000, "HDMI2"}, {0x200, "HDMI3"},
                    {0x4000, "HDMI4"}, {0x2, "LCD"},  {0x100, "LCD2"},   {0x1, "CRT"},      {0x40, "CRT2"},
                    {0x20, "DVI"},   {0x10, "DVI2"},  {0x400, "DVI3"},   {0x800, "DVI4"},   {0x8000, "DP5"},
                    {0x10000, "DP6"}};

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
  void* fn = nullptr;
  if (!extension || CBiosGetProcAddress("CBiosGetModeTiming", &fn) != CBIOS_STATUS_SUCCESS || !fn) return false;
  CBiosModeTimingMode mode{};
  mode.Size = sizeof(mode);
  mode.Width = m.width, mode.Height = m.height, mode.Refresh = m.refresh;
  std::memset(timing, 0, sizeof(*timing));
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
  for (uint32_t bit = 1; bit <= 0x10000; bit <<= 1) {
    if (!(c->supportedDeviceMask & bit)) continue;
    size_t index = 0;
    while (index < 16 && kOutputNames[index].bit != bit) ++index;
    if (index == 16) continue;
    const auto& o = kOutputNames[index];
    const DeviceContext& d = c->deviceContexts[index];
    if (!d.modes || d.modeCount == 0) {
      printf("  %-5s no mode list\n", o.name);
      continue;
    }
    const ZtMode& p = d.preferredMode;
    printf("  %-5s %u modes, preferred %ux%u at %u.%02u Hz\n", o.name, d.modeCount, p.width, p.height,
           p.refresh / 100, p.refresh % 100);
    for (uint32_t i = 0; i < d.modeCount; ++i) {
      const ZtMode& m = d.modes[i];
      printf("    %4ux%-4u at %3u.%02u Hz %s, formats 0x%02x, flags 0x%x%s", m.width, m.height, m.refresh / 100,
             m.refresh % 100, scanName(m.scan), m.colorFormats, m.modeFlags, m.preferred ? ", preferred" : "");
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
