// Pixel clocks of modes (units of 10 kHz): the fixed tables of the analogue
// and digital outputs, the panels, the TV and the HDTV output, the formula
// for every other mode, and the memory efficiency the bandwidth checks use.
#include "mode_list.h"

#include "adapter_context.h"
#include "device_context.h"

namespace {

// A row matches on exact width, height and whole hertz. The clock is held in 16 bits, so a row can
// express at most 65535, which is 655.35 MHz; the largest entry is 34134.
struct SizeRefreshClock {
  uint16_t width, height, hertz;
  uint16_t clock;
};
const SizeRefreshClock kCrtFamilyClocks[] = {
    {320, 200, 70, 1262},    {320, 240, 72, 1550},    {400, 300, 72, 2505},    {512, 384, 70, 3758},
    {640, 350, 85, 3150},    {640, 400, 70, 2517},    {640, 400, 85, 3150},    {720, 400, 85, 3550},
    {720, 480, 60, 2663},    {720, 480, 75, 3488},    {720, 576, 60, 3263},    {720, 576, 75, 4250},
    {640, 480, 60, 2517},    {640, 480, 72, 3150},    {640, 480, 75, 3150},    {640, 480, 85, 3600},
    {640, 480, 100, 4230},   {800, 600, 56, 3600},    {800, 600, 60, 4000},    {800, 600, 72, 5000},
    {800, 600, 75, 4950},    {800, 600, 85, 5625},    {800, 600, 100, 6613},   {848, 480, 60, 3150},
    {848, 480, 75, 4085},    {1024, 768, 43, 4490},   {1024, 768, 60, 6500},   {1024, 768, 70, 7500},
    {1024, 768, 75, 7857},   {1024, 768, 85, 9450},   {1024, 768, 100, 11110}, {1024, 768, 130, 14840},
    {1152, 864, 60, 8640},   {1152, 864, 70, 10080},  {1152, 864, 72, 10350},  {1152, 864, 75, 10800},
    {1152, 864, 85, 12240},  {1152, 864, 100, 14400}, {1280, 768, 60, 8013},   {1280, 800, 60, 8338},
    {1280, 960, 60, 10200},  {1280, 960, 75, 12988},  {1280, 960, 85, 15470},  {1280, 1024, 60, 10800},
    {1280, 1024, 75, 13500}, {1280, 1024, 85, 15750}, {1280, 1024, 100, 19043}, {1280, 720, 60, 7437},
    {1360, 768, 60, 8463},   {1360, 768, 75, 10875},  {1400, 1050, 60, 12250}, {1400, 1050, 75, 15588},
    {1400, 1050, 85, 17913}, {1400, 1050, 100, 21438}, {1600, 1200, 60, 16200}, {1600, 1200, 70, 19025},
    {1600, 1200, 75, 20250}, {1600, 1200, 85, 22950}, {1600, 1200, 100, 27000}, {1792, 1344, 60, 20475},
    {1792, 1344, 75, 26100}, {1856, 1392, 60, 21825}, {1856, 1392, 75, 28800}, {1920, 1200, 60, 19313},
    {1920, 1440, 60, 23400}, {1920, 1440, 75, 29700}, {1920, 1440, 85, 34134}, {1920, 1080, 60, 17275},
    {1792, 1008, 60, 14950}, {1200, 672, 60, 6500},   {1648, 928, 60, 12550},  {1104, 624, 60, 5475},
    {2048, 1536, 60, 26700}, {2048, 1536, 75, 34050}, {624, 416, 60, 2375},    {672, 448, 60, 2475},
    {720, 540, 60, 3005},    {1680, 1050, 60, 14700}, {1440, 900, 60, 10638},
};
// Adding or removing a row must be matched by a change of this number, or the build stops.
static_assert(sizeof(kCrtFamilyClocks) / sizeof(kCrtFamilyClocks[0]) == 79, "79 entries");

// Panel rows carry no refresh rate: a panel mode gets the clock of its size whatever mode->refresh
// says.
struct SizeClock {
  uint16_t width, height;
  uint16_t clock;
};
const SizeClock kPanelClocks[] = {
    {640, 480, 2517},   {800, 600, 4001},   {1024, 768, 6498},   {1280, 768, 8013},  {1280, 800, 8338},
    {1280, 1024, 10800}, {1400, 1050, 10800}, {1600, 1200, 16200}, {1920, 1200, 18000},
};

// The standard is compared with the tvFormat of the TV's device context. Rows exist only for 0, 4,
// 8 and 15, and the 720-wide size has 480 lines under 0 and 4 but 540 under 8 and 15.
struct TvClock {
  uint16_t width, height;
  uint32_t standard;
  uint16_t clock;
};
const TvClock kTvClocks[] = {
    {640, 480, 0, 2794},  {720, 480, 0, 2794},  {800, 600, 0, 4834},  {1024, 768, 0, 6042},
    {640, 480, 4, 2794},  {720, 480, 4, 2794},  {800, 600, 4, 4834},  {1024, 768, 4, 6042},
    {640, 480, 8, 2625},  {720, 540, 8, 3375},  {800, 600, 8, 3375},  {1024, 768, 8, 6300},
    {640, 480, 15, 2625}, {720, 540, 15, 3375}, {800, 600, 15, 3375}, {1024, 768, 15, 6300},
};

// The HDTV clock depends on the output format alone, so the lookup ignores the size of the mode.
struct HdtvClock {
  uint32_t format;
  uint16_t clock;
};
const HdtvClock kHdtvClocks[] = {{64, 2700}, {48, 2700}, {32, 7425}, {16, 14850}, {0, 14850}};

constexpr uint32_t kCrtFamily = kDevCrt | kDevCrt2 | kDevDvi | kDevDvi2 | kDevDvi3 | kDevDvi4 | kDevDp5 | kDevDp6;
constexpr uint32_t kMemoryEfficiency = 5000000;

uint32_t tvFormatOf(AdapterContext* adapter, uint32_t device) {
  return ZtgmGetDeviceContextFromDeviceType(adapter, device)->tvFormat;
}

}  // namespace

// Returns 0 for "no table clock", which ZtgmModePixelRate takes as its cue to use the formula. The
// tests run in order and each branch returns: a mask holding a CRT-family bit and a panel bit
// searches the CRT table only, even on a miss. TV and HDTV are compared for equality, so they
// match only when passed as the sole device bit.
uint32_t ZtgmLookupModePixelClock(AdapterContext* adapter, uint32_t device, const ZtMode* mode) {
  if (device == 0 || !mode) return 0;
  if (device & kCrtFamily) {
    // The refresh is in hundredths of a hertz and the division truncates: 6000 looks for 60, while
    // 5994 looks for 59, which no row has.
    const uint32_t hertz = mode->refresh / 100;
    for (const SizeRefreshClock& e : kCrtFamilyClocks)
      if (e.width == mode->width && e.height == mode->height && e.hertz == hertz) return e.clock;
    return 0;
  }
  if (device & (kDevLcd | kDevLcd2)) {
    for (const SizeClock& e : kPanelClocks)
      if (e.width == mode->width && e.height == mode->height) return e.clock;
    return 0;
  }
  if (device == kDevTv) {
    const uint32_t standard = tvFormatOf(adapter, kDevTv);
    for (const TvClock& e : kTvClocks)
      if (e.width == mode->width && e.height == mode->height && e.standard == standard) return e.clock;
    return 0;
  }
  if (device == kDevHdtv) {
    const uint32_t format = tvFormatOf(adapter, kDevHdtv);
    for (const HdtvClock& e : kHdtvClocks)
      if (e.format == format) return e.clock;
    return 0;
  }
  return 0;  // HDMI outputs have no table
}

// A table clock wins over the formula. The formula counts visible pixels without blanking, so it
// comes out lower: 1920 x 1080 at 60 Hz would give 12441, where the CRT table says 17275. A
// refresh below 100 (under 1 Hz) gives 0.
uint32_t ZtgmModePixelRate(AdapterContext* adapter, uint32_t device, const ZtMode* mode) {
  if (!mode || mode->width == 0 || mode->height == 0) return 0;
  const uint32_t clock = ZtgmLookupModePixelClock(adapter, device, mode);
  if (clock != 0) return clock;
  // In 64 bits: 4096 x 2160 at 150 Hz would not fit 32.
  const uint64_t rate = static_cast<uint64_t>(mode->width) * mode->height * (mode->refresh / 100) / 10000;
  // The division by 10000 has already turned pixels per second into 10 kHz units, dropping the
  // remainder: 2560 x 1440 at 60 Hz gives 22118.
  return static_cast<uint32_t>(rate);
}

// The first argument is ignored and every depth gets the same figure. A null result is accepted
// and still answers TRUE.
BOOLEAN ZtgmGetMemoryEfficiency(const void*, ZtgmMemoryEfficiency* result) {
  if (result)
    for (uint32_t& e : result->perDepth) e = kMemoryEfficiency;
  return TRUE;
}

// Evaluated left to right in 32-bit unsigned arithmetic: 400, 64 bits and 2 transfers give 400 *
// 64 / 8 = 3200, then 6400, then 640000. The inputs must keep each intermediate product below
// 2^32.
uint32_t ZtgmTotalDisplayBandwidth(uint32_t memoryClock, uint32_t busBits, uint32_t transfersPerClock) {
  return memoryClock * busBits / 8 * transfersPerClock * 100;
}
