// The gamma request through the I/O-request road (code 0x232060): device
// and controller ramps set, loaded into the DAC and saved, the tables read
// back, the capability and device queries, and malformed requests refused
// with nothing changed.
#include <registry_store.h>

#include "adapter_control.h"
#include "control_fixture.h"
#include "ztbios_control.h"

namespace {

constexpr uint32_t kGammaIoctl = 0x232060;
constexpr uint32_t kViewDepth = 0xFFFFFFFF;

std::vector<uint32_t> registryRamp(const std::string& key, const char* name) {
  ztplat::RegValue v;
  if (!ztplat::regGetValue(key, name, &v) || v.data.size() != 1024) return {};
  std::vector<uint32_t> ramp(256);
  std::memcpy(ramp.data(), v.data.data(), 1024);
  return ramp;
}

class GammaIoctl : public ControlTest {
 protected:
  // Ramps in the 8-bit form from the start.
  void Configure() override { ztplat::regSetDword(key(), "GammaLUTMode", 0); }
  void SetUp() override {
    ControlTest::SetUp();
    hw_ = ztplat::adapterAt(0);
    // What the display code leaves after lighting a CRT on IGA1 at 32 bpp.
    adapter()->igaCurrentDevices[0] = kDevCrt;
    adapter()->sources[0].colourDepth = 32;
    // Every selection bit set but SR47 bit 2, which would turn the DAC
    // ports to the display engines' packet buffers.
    for (uint8_t r : {0x19, 0x1A, 0x1B, 0x1C}) ztplat::biosSetRegister(1, r, 0xFF);
    ztplat::biosSetRegister(1, 0x47, 0xFB);
    ztplat::biosSetRegister(0, 0x67, 0xFF);
    ztplat::biosSetRegister(0, 0x33, 0xFF);
    ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaSeq, 0x26, 1, 0xA5);
  }
  uint32_t send(std::vector<uint32_t>& in, void* out = nullptr, uint32_t outLength = 0, uint32_t inLength = 0) {
    return ioctl(kGammaIoctl, in.data(), inLength ? inLength : uint32_t(in.size() * 4), out, outLength).status;
  }
  uint8_t palette(uint32_t entry, uint32_t channel) { return ztplat::adapterPalette(hw_)[entry * 3 + channel]; }
  uint8_t seq(uint8_t index) { return uint8_t(ztplat::adapterRegPeek(hw_, ztplat::kAdapterVgaSeq, index, 1)); }
  ztplat::ZtAdapter* hw_ = nullptr;
};

// Half of every 8-bit channel: the 0.5 ramp.
std::vector<uint32_t> halfRamp() {
  std::vector<uint32_t> r(256);
  for (uint32_t i = 0; i < 256; ++i) r[i] = (i / 2) * 0x010101u;
  return r;
}

// Sub-function 6 with save: the CRT's 32-bpp ramp is kept and saved, folded
// into IGA1's ramp and loaded into the DAC with IGA1's table selected.
TEST_F(GammaIoctl, DeviceRampIsSavedAndLoadedIntoTheTable) {
  std::vector<uint32_t> in(261, 0);
  in[0] = 6, in[2] = kViewDepth, in[3] = 1, in[4] = kDevCrt;
  const std::vector<uint32_t> half = halfRamp();
  std::copy(half.begin(), half.end(), in.begin() + 5);
  ASSERT_EQ(in.size() * 4, 1044u);
  EXPECT_EQ(send(in), 0u);
  EXPECT_NE(g_gpuPrinted.find("Zt_GAMMA_SetDevLUT\n"), std::string::npos);
  EXPECT_EQ(registryRamp(key(), "GammaFor32BppModesCRT"), half);
  for (uint32_t i : {0u, 1u, 100u, 201u, 255u})
    for (uint32_t ch = 0; ch < 3; ++ch) EXPECT_EQ(palette(i, ch), i / 2) << i << " " << ch;
  EXPECT_EQ(adapter()->gammaLutMode, 0u);
  // IGA1, a CRT, mode 0: SR19 loses bits 2 and 6-7, SR1A bit 7; SR1B gets
  // the CRT enable (0x08) and the 8-bit mode (0x20); SR47 selects IGA1.
  EXPECT_EQ(ztplat::biosRegister(1, 0x19), 0x3B);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1A), 0x7F);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0xAF);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1C), 0xFF);
  EXPECT_EQ(ztplat::biosRegister(1, 0x47), 0xF9);
  EXPECT_EQ(ztplat::biosRegister(0, 0x67), 0xEF) << "32 bpp";
  EXPECT_EQ(ztplat::biosRegister(0, 0x33), 0xE0);
  EXPECT_EQ(seq(0x26), 0xE0) << "the page ends at 0 with bit 6 set";

  // Read back: the device ramp (5), with its width (10), and the table (0).
  std::vector<uint32_t> read(5, 0);
  read[0] = 5, read[2] = kViewDepth, read[3] = kDevCrt;
  LowBuffer out(1028);
  EXPECT_EQ(send(read, out.words(), 1024), 0u);
  EXPECT_EQ(std::vector<uint32_t>(out.words(), out.words() + 256), half);
  read[0] = 10;
  EXPECT_EQ(send(read, out.words(), 1028), 0u);
  EXPECT_EQ(out.words()[0], 2u) << "8-bit entries";
  EXPECT_EQ(std::vector<uint32_t>(out.words() + 1, out.words() + 257), half);
  read[0] = 0;
  EXPECT_EQ(send(read, out.words(), 1024), 0u);
  EXPECT_EQ(std::vector<uint32_t>(out.words(), out.words() + 256), half);

  // Sub-function 3 from the hardware: IGA1's table selected for the read,
  // then the selection bits dropped and the page put back.
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaSeq, 0x47, 1, 0xFF);
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaSeq, 0x26, 1, 0xA5);
  std::vector<uint32_t> table = {3, 0, kViewDepth, 1, 0};
  EXPECT_EQ(send(table, out.words(), 1024), 0u);
  EXPECT_EQ(std::vector<uint32_t>(out.words(), out.words() + 256), half);
  EXPECT_EQ(seq(0x47), 0xF8);
  EXPECT_EQ(seq(0x26), 0xE5);
}

// The 0.5 ramp set through the request is what the screen shows: a white
// window on the primary reads back at half of every channel, another
// colour at half of each of its channels, black stays black.
TEST_F(GammaIoctl, RampIsShownInTheFramesReadFromTheScreen) {
  const RECT window{8, 4, 40, 20}, patch{48, 4, 56, 12};
  ASSERT_EQ(ztplat::dxgkGdiColorFill(dxgk_, 0, RECT{0, 0, 64, 32}, 0x00000000u), STATUS_SUCCESS);
  ASSERT_EQ(ztplat::dxgkGdiColorFill(dxgk_, 0, window, 0x00FFFFFFu), STATUS_SUCCESS);
  ASSERT_EQ(ztplat::dxgkGdiColorFill(dxgk_, 0, patch, 0x00C08040u), STATUS_SUCCESS);
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> before, after;
  ASSERT_TRUE(ztplat::dxgkReadDisplaySource(dxgk_, 0, &w, &h, &before));
  ASSERT_GE(w, 64u);
  EXPECT_EQ(before[10 * w + 20] & 0xFFFFFF, 0xFFFFFFu) << "white before the ramp";

  std::vector<uint32_t> in(261, 0);
  in[0] = 6, in[2] = kViewDepth, in[3] = 1, in[4] = kDevCrt;
  const std::vector<uint32_t> half = halfRamp();
  std::copy(half.begin(), half.end(), in.begin() + 5);
  ASSERT_EQ(send(in), 0u);
  EXPECT_EQ(seq(0x1B), 0xAF) << "the CRT enable reached the chip through the library";
  EXPECT_EQ(seq(0x47) & 3, 1) << "IGA1's table selected";
  EXPECT_EQ(ztplat::adapterRegPeek(hw_, ztplat::kAdapterVgaCrtc, 0x33, 1), 0xE0u) << "IGA1's CR33 reached the chip";
  ASSERT_TRUE(ztplat::dxgkReadDisplaySource(dxgk_, 0, &w, &h, &after));
  struct Probe {
    uint32_t x, y, rgb;
  };
  const Probe probes[] = {{8, 4, 0x7F7F7F}, {39, 19, 0x7F7F7F}, {20, 10, 0x7F7F7F}, {50, 6, 0x604020},
                          {7, 4, 0x000000}, {40, 19, 0x000000}, {60, 30, 0x000000}};
  for (const Probe& p : probes) EXPECT_EQ(after[p.y * w + p.x] & 0xFFFFFF, p.rgb) << p.x << "," << p.y;
}

// Sub-function 11 takes the LUT mode from its width and split words: width
// 2 with split flag 1 is mode 1, width 4 without is mode 2.
TEST_F(GammaIoctl, DeviceRampWithItsLutMode) {
  std::vector<uint32_t> in(263, 0);
  in[0] = 11, in[2] = kViewDepth, in[4] = kDevCrt, in[5] = 1, in[6] = 2;
  for (uint32_t i = 0; i < 256; ++i) in[7 + i] = i * 0x010101u;
  ASSERT_EQ(in.size() * 4, 1052u);
  EXPECT_EQ(send(in), 0u);
  EXPECT_EQ(adapter()->gammaLutMode, 1u);
  EXPECT_EQ(adapter()->control.gamma.splitFlags, 1u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1A) & 0x80, 0x80) << "IGA1 split table";
  in[5] = 0, in[6] = 4;
  EXPECT_EQ(send(in), 0u);
  EXPECT_EQ(adapter()->gammaLutMode, 2u);
  EXPECT_EQ(adapter()->control.gamma.splitFlags, 0u);
  // A preview keeps the mode; sub-function 6 sets mode 0.
  std::vector<uint32_t> dev(261, 0);
  dev[0] = 100, dev[2] = kViewDepth, dev[4] = kDevCrt;
  EXPECT_EQ(send(dev), 0u);
  EXPECT_EQ(adapter()->gammaLutMode, 2u);
  dev[0] = 6;
  EXPECT_EQ(send(dev), 0u);
  EXPECT_EQ(adapter()->gammaLutMode, 0u);
  // On the second family a controller request always sets mode 0.
  adapter()->familyDeviceId = 0x110F;
  std::vector<uint32_t> iga(519, 0);
  iga[0] = 4, iga[2] = kViewDepth, iga[4] = 1, iga[5] = 7, iga[517] = 1, iga[518] = 4;
  adapter()->gammaLutMode = 3;
  EXPECT_EQ(send(iga), 0u);
  EXPECT_EQ(adapter()->gammaLutMode, 0u);
  EXPECT_EQ(adapter()->control.gamma.igaRamps[0][0], 7u);
}

// IGA2's table is read with DAC page 0x0F and SR47 selecting IGA2.
TEST_F(GammaIoctl, SecondControllersTableIsReadThroughItsPage) {
  adapter()->igaCurrentDevices[1] = kDevDvi;  // clone: both controllers show view 0
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaSeq, 0x47, 1, 0x00);
  std::vector<uint32_t> seen;
  auto record = [](void* c, ztplat::ZtAdapter*, ztplat::AdapterRegSpace, uint32_t offset, uint32_t, uint32_t,
                   uint32_t v) -> uint32_t {
    static_cast<std::vector<uint32_t>*>(c)->push_back(offset << 8 | v);
    return v;
  };
  const uint32_t hook = ztplat::adapterAddHook(hw_, ztplat::kAdapterVgaSeq, 0x26, 0x22, nullptr, record, &seen);
  std::vector<uint32_t> table = {3, 0, kViewDepth, 2, 0};
  LowBuffer out(1024);
  EXPECT_EQ(send(table, out.words(), 1024), 0u);
  ztplat::adapterRemoveHook(hw_, hook);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x26AF, 0x4702, 0x26A5, 0x4700}));
}

// Sub-function 100 previews: the working ramp changes, nothing is saved and
// the device ramp stays.
TEST_F(GammaIoctl, PreviewChangesOnlyTheWorkingRamp) {
  std::vector<uint32_t> in(261, 0);
  in[0] = 100, in[2] = kViewDepth, in[3] = 1, in[4] = kDevCrt;
  for (uint32_t i = 0; i < 256; ++i) in[5 + i] = (255 - i) * 0x010101u;
  EXPECT_EQ(send(in), 0u);
  EXPECT_TRUE(registryRamp(key(), "GammaFor32BppModesCRT").empty());
  const DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt);
  EXPECT_EQ(crt->identityRamps[1][0], 255u * 0x010101u);
  EXPECT_EQ(crt->gammaRamp32[0], 0u);
  EXPECT_EQ(palette(0, 0), 255) << "the inverted working ramp through the identity device ramp";
  EXPECT_EQ(palette(255, 2), 0);
}

std::vector<uint32_t> igaRequest(uint32_t depth, uint32_t save, uint32_t iga, uint32_t step) {
  std::vector<uint32_t> in(519, 0);
  in[0] = 4, in[2] = depth, in[3] = save, in[4] = iga;
  for (uint32_t i = 0; i < 512; ++i) in[5 + i] = (i & 0xFF) * step;
  in[518] = 2;
  return in;
}

// Sub-function 4 keeps the ramps of the view's depth; another depth only
// reaches the registry; a ramp equal to the current one changes and saves
// nothing. Sub-function 3 reads the kept ramps without the hardware.
TEST_F(GammaIoctl, ControllerRampsAreKeptSavedAndReadBack) {
  std::vector<uint32_t> in = igaRequest(kViewDepth, 1, 1, 0x20202);
  ASSERT_EQ(in.size() * 4, 2076u);
  EXPECT_EQ(send(in), 0u);
  GammaState& g = adapter()->control.gamma;
  EXPECT_EQ(registryRamp(key(), "GammaIGA1For32BppModes")[3], 3u * 0x20202u);
  ztplat::RegValue mode;
  ASSERT_TRUE(ztplat::regGetValue(key(), "GammaLUTMode", &mode));
  EXPECT_EQ(mode.data[0], 0u);

  // Explicit 16 bpp on a 32-bpp view: registry only.
  g.igaRamps[0][7] = 0x1234;
  in = igaRequest(16, 1, 1, 0x10101);
  EXPECT_EQ(send(in), 0u);
  EXPECT_EQ(registryRamp(key(), "GammaIGA1For16BppModes")[7], 7u * 0x10101u);
  EXPECT_EQ(g.igaRamps[0][7], 0x1234u) << "memory untouched";

  // Equal to the current ramp: 0 at once, not saved even with save = 1.
  ztplat::regDeleteValue(key(), "GammaIGA1For32BppModes");
  std::vector<uint32_t> same = igaRequest(kViewDepth, 1, 1, 0);
  std::copy(g.igaRamps[0], g.igaRamps[0] + 256, same.begin() + 5);
  EXPECT_EQ(send(same), 0u);
  EXPECT_TRUE(registryRamp(key(), "GammaIGA1For32BppModes").empty());

  // Save word 2 is not a save: kept in memory only.
  ztplat::regDeleteValue(key(), "GammaIGA1For32BppModes");
  in = igaRequest(kViewDepth, 2, 1, 0x30303);
  EXPECT_EQ(send(in), 0u);
  EXPECT_EQ(g.igaSplitRamps[0][2], 2u * 0x30303u);
  EXPECT_TRUE(registryRamp(key(), "GammaIGA1For32BppModes").empty());

  // Sub-function 3, table 2: the split ramp from memory.
  for (uint32_t i = 0; i < 256; ++i) g.igaSplitRamps[0][i] = 0xABC00 + i;
  std::vector<uint32_t> read = {3, 0, kViewDepth, 1, 2};
  LowBuffer out(1024);
  EXPECT_EQ(send(read, out.words(), 1024), 0u);
  EXPECT_EQ(out.words()[0], 0xABC00u);
  EXPECT_EQ(out.words()[255], 0xABCFFu);
}

// Capabilities (8), independent tables (2) and supported devices (9).
TEST_F(GammaIoctl, Queries) {
  std::vector<uint32_t> in = {8};
  uint32_t out[4] = {};
  EXPECT_EQ(send(in, out, 16), 0u);
  EXPECT_EQ(out[0], 39u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], 2u) << "LUT mode 0";
  EXPECT_EQ(out[3], 0u);
  adapter()->gammaLutMode = 3;
  EXPECT_EQ(send(in, out, 16), 0u);
  EXPECT_EQ(out[2], 4u);

  in = {2};
  EXPECT_EQ(send(in, out, 4), 0u);
  EXPECT_EQ(out[0], 1u) << "one controller shows the desktop";
  adapter()->igaCurrentDevices[1] = kDevDvi;
  EXPECT_EQ(send(in, out, 4), 0u);
  EXPECT_EQ(out[0], 2u);

  in = {9};
  adapter()->activeDevices = kDevCrt | kDevDvi;
  EXPECT_EQ(send(in, out, 4), 0u);
  EXPECT_EQ(out[0], ZtgmToUtilityDeviceBits(kDevCrt | kDevDvi));
  EXPECT_NE(g_gpuPrinted.find("Zt_GAMMA_QuerySupportedDevice\n"), std::string::npos);
}

// Malformed requests get their status and change nothing: no ramp, no
// table, no register, no registry value, no output byte.
TEST_F(GammaIoctl, MalformedRequestsAreRefusedWithNothingChanged) {
  struct Row {
    const char* what;
    std::vector<uint32_t> words;  // the first words; the rest are 0
    uint32_t inBytes;
    uint32_t outBytes;
    uint32_t status;
  };
  const Row rows[] = {
      {"no input", {}, 0, 1024, 87},
      {"shorter than a word", {0}, 3, 1024, 87},
      {"read IGA table: 16 bytes", {3, 0, kViewDepth, 1}, 16, 1024, 87},
      {"read IGA table: IGA 3", {3, 0, kViewDepth, 3, 0}, 20, 1024, 87},
      {"read IGA table: IGA 0", {3, 0, kViewDepth, 0, 0}, 20, 1024, 87},
      {"set IGA ramps: 2,072 bytes", {4, 0, kViewDepth, 1, 1}, 2072, 0, 122},
      {"set IGA ramps: IGA 0", {4, 0, kViewDepth, 1, 0}, 2076, 0, 87},
      {"set IGA ramps: IGA 3", {4, 0, kViewDepth, 1, 3}, 2076, 0, 87},
      {"set device ramp: 1,040 bytes", {6, 0, kViewDepth, 1, kDevCrt}, 1040, 0, 122},
      {"set device ramp: not the IGA's devices", {6, 0, kViewDepth, 1, kDevLcd}, 1044, 0, 87},
      {"set device ramp: device 0", {6, 0, kViewDepth, 1, 0}, 1044, 0, 87},
      {"set ramp with mode: 1,048 bytes", {11, 0, kViewDepth, 1, kDevCrt}, 1048, 0, 122},
      {"preview: 1,043 bytes", {100, 0, kViewDepth, 0, kDevCrt}, 1043, 0, 122},
      {"read table: output 1,020", {0}, 4, 1020, 122},
      {"read table: no output", {0}, 4, 0, 122},
      {"read device ramp: two devices", {5, 0, kViewDepth, kDevCrt | kDevLcd}, 16, 1024, 87},
      {"read device ramp: device word past the input", {5, 0, kViewDepth, kDevCrt}, 12, 1024, 87},
      {"read device ramp with width: output 1,024", {10, 0, kViewDepth, kDevCrt}, 16, 1024, 122},
      {"caps: output 8", {8}, 4, 8, 122},
      {"tables: output 0", {2}, 4, 0, 122},
      {"write IGA1 table: 1,028 bytes", {1, 1}, 1028, 0, 122},
      {"sub-function 7", {7}, 32, 1024, 87},
      {"sub-function 12", {12}, 32, 1024, 87},
  };
  const DeviceContext* crt = ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt);
  const std::vector<uint32_t> rampBefore(crt->gammaRamp32, crt->gammaRamp32 + 256);
  const std::vector<uint8_t> paletteBefore(ztplat::adapterPalette(hw_), ztplat::adapterPalette(hw_) + 768);
  GammaState before = adapter()->control.gamma;
  for (const Row& r : rows) {
    std::vector<uint32_t> in(std::max<uint32_t>(r.inBytes / 4 + 1, 8), 0x5A5A5A5Au);
    for (size_t i = 0; i < in.size(); ++i) in[i] = i < r.words.size() ? r.words[i] : 0;
    LowBuffer out(1028);
    const uint32_t status = ioctl(kGammaIoctl, r.inBytes ? in.data() : nullptr, r.inBytes,
                                  r.outBytes ? out.words() : nullptr, r.outBytes).status;
    EXPECT_EQ(status, r.status) << r.what;
    EXPECT_TRUE(out.untouchedFrom(0)) << r.what;
    EXPECT_EQ(std::vector<uint32_t>(crt->gammaRamp32, crt->gammaRamp32 + 256), rampBefore) << r.what;
    EXPECT_EQ(std::memcmp(&before, &adapter()->control.gamma, sizeof(before)), 0) << r.what;
    EXPECT_EQ(std::vector<uint8_t>(ztplat::adapterPalette(hw_), ztplat::adapterPalette(hw_) + 768), paletteBefore)
        << r.what;
    EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0xFF) << r.what;
    EXPECT_EQ(adapter()->gammaLutMode, 0u) << r.what;
  }
  EXPECT_TRUE(registryRamp(key(), "GammaFor32BppModesCRT").empty());
  EXPECT_TRUE(registryRamp(key(), "GammaIGA1For32BppModes").empty());
}

// Depth rules: an 8-bpp view refuses the controller requests and a device
// ramp for the view's own depth; an explicit 32 stores the 32-bpp ramp.
// In SAMM mode a request naming the other controller is refused.
TEST_F(GammaIoctl, DepthAndControllerRules) {
  adapter()->sources[0].colourDepth = 8;
  std::vector<uint32_t> in = igaRequest(kViewDepth, 1, 1, 0x10101);
  EXPECT_EQ(send(in), 87u);
  std::vector<uint32_t> write(258, 0);
  write[0] = 1, write[1] = 1;
  EXPECT_EQ(send(write), 87u);
  std::vector<uint32_t> dev(261, 0);
  dev[0] = 6, dev[2] = kViewDepth, dev[3] = 0, dev[4] = kDevCrt;
  dev[5 + 9] = 0x777;
  EXPECT_EQ(send(dev), 87u);
  dev[2] = 32;
  EXPECT_EQ(send(dev), 0u);
  EXPECT_EQ(ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt)->gammaRamp32[9], 0x777u);

  adapter()->sources[0].colourDepth = 24;
  EXPECT_EQ(send(write), 87u);
  EXPECT_NE(g_gpuPrinted.find("Zt: Process Gamma IOCTL - Called in unsupported bpp\n"), std::string::npos);

  // Sub-function 1 at 16 bpp: saved under the IGA1 16-bpp name, loaded.
  adapter()->sources[0].colourDepth = 16;
  for (uint32_t i = 0; i < 256; ++i) write[2 + i] = (i / 4) * 0x010101u;
  write[2] = 0x030303;
  EXPECT_EQ(send(write), 0u);
  EXPECT_EQ(palette(0, 2), 3);
  EXPECT_EQ(adapter()->control.gamma.igaRamps[0][0], 0x030303u);
  EXPECT_EQ(registryRamp(key(), "GammaIGA1For16BppModes")[200], 50u * 0x010101u);
  EXPECT_EQ(palette(200, 1), 50);
  EXPECT_EQ(adapter()->control.gamma.igaRamps[0][200], 50u * 0x010101u);

  // SAMM: view 0 on IGA1, the DVI on IGA2 shows view 1.
  adapter()->sources[0].colourDepth = 32;
  adapter()->gpu.sammFlag = 1;
  adapter()->igaCurrentDevices[1] = kDevDvi;
  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevDvi)->viewIndex = 1;
  in = igaRequest(kViewDepth, 0, 2, 0x10101);
  EXPECT_EQ(send(in), 87u);
  adapter()->gpu.sammFlag = 0;
  EXPECT_EQ(send(in), 0u) << "clone: both controllers show view 0";
}

}  // namespace
