// Gamma ramps and their registry store: device ramps read at start, the
// controllers' ramps loaded for a view's colour depth, device and
// controller ramps saved under their value names, a device ramp folded into
// its controller's ramp, the split table and the default curve.
#include <cmath>

#include <registry_store.h>

#include "control_fixture.h"

namespace {

// An empty result stands for a value that is absent or not exactly 1024 bytes (256 dwords), so the
// tests' empty() checks accept either.
std::vector<uint32_t> registryRamp(const std::string& key, const char* name) {
  ztplat::RegValue v;
  if (!ztplat::regGetValue(key, name, &v) || v.data.size() != 1024) return {};
  std::vector<uint32_t> ramp(256);
  std::memcpy(ramp.data(), v.data.data(), 1024);
  return ramp;
}

// The XOR is applied to the whole dword after the multiplication: ramp(0x10101, 0x5) starts
// 0x000005, 0x010104. With step 0x020202 the channels carry into each other from entry 128 on, so
// such ramps are only fit for comparing whole dwords.
std::vector<uint32_t> ramp(uint32_t step, uint32_t xorWith = 0) {
  std::vector<uint32_t> r(256);
  for (uint32_t i = 0; i < 256; ++i) r[i] = (i * step) ^ xorWith;
  return r;
}

class GammaRamps : public ControlTest {
 protected:
  // The pointer leads to the adapter's own context, so what a test writes through it is what the
  // fold reads later.
  DeviceContext* crt() { return ZtgmGetDeviceContextFromDeviceType(adapter(), kDevCrt); }
  GammaState& gamma() { return adapter()->control.gamma; }
};

// With no gamma values and LUT mode 2 every device ramp is the 10-bit
// identity and the working ramps the 8-bit identity.
TEST_F(GammaRamps, DeviceRampsAtStartWithoutRegistryValues) {
  // The expected values below hold only for this mode; mode 0 would give the 8-bit identity
  // instead.
  ASSERT_EQ(adapter()->gammaLutMode, 2u);
  ASSERT_NE(adapter()->connectedDevices & kDevCrt, 0u);
  const DeviceContext* c = crt();
  for (uint32_t i : {0u, 1u, 128u, 255u}) {
    // 0x401004 puts 4 * i into each of three 10-bit fields, at bits 20, 10 and 0. Entry 255
    // therefore holds 1020 per channel, not 1023.
    EXPECT_EQ(c->gammaRamp16[i], i * 0x401004u) << i;
    EXPECT_EQ(c->gammaRamp32[i], i * 0x401004u) << i;
    EXPECT_EQ(c->identityRamps[0][i], i * 0x010101u) << i;
    EXPECT_EQ(c->identityRamps[1][i], i * 0x010101u) << i;
  }
}

class GammaRampsStored : public GammaRamps {
 protected:
  // The device ramps are read at start, so their values have to be in the registry by then;
  // setting them in the test body would be too late.
  void Configure() override {
    const std::vector<uint32_t> r = ramp(0x10101, 0x5);
    ztplat::regSetValue(key(), "GammaFor32BppModesCRT", REG_BINARY, r.data(), 1024);
    ztplat::regSetValue(key(), "GammaFor16BppModesCRT", REG_BINARY, r.data(), 1020);  // short: not a ramp
    ztplat::regSetDword(key(), "GammaLUTMode", 0);
  }
};

TEST_F(GammaRampsStored, DeviceRampsComeFromTheirValues) {
  EXPECT_EQ(adapter()->gammaLutMode, 0u);
  const DeviceContext* c = crt();
  EXPECT_EQ(std::vector<uint32_t>(c->gammaRamp32, c->gammaRamp32 + 256), ramp(0x10101, 0x5));
  // Entry 255 tells the two sources apart: the identity gives 0xFFFFFF, while the stored ramp
  // would give 0xFFFFFA.
  EXPECT_EQ(c->gammaRamp16[255], 255u * 0x010101u) << "8-bit identity in mode 0";
}

TEST_F(GammaRamps, ControllerRampsLoadForTheViewsDepth) {
  const std::vector<uint32_t> stored = ramp(0x3, 0x100);
  // One value is stored for each depth tried below, on different controllers and in different
  // tables. Each load thus shows both a ramp that is found and others that fall back to the
  // identity.
  ztplat::regSetValue(key(), "GammaIGA2For32BppModes", REG_BINARY, stored.data(), 1024);
  ztplat::regSetValue(key(), "GammaIGA1For16BppSSModes", REG_BINARY, stored.data(), 1024);
  adapter()->gammaLutMode = 2;
  const uint32_t family = adapter()->familyDeviceId;
  ASSERT_TRUE(family == 0x900F || family == 0x6122 || family == 0x110F);

  // 8 bpp: nothing is loaded.
  std::memset(gamma().igaRamps, 0x11, sizeof(gamma().igaRamps));
  adapter()->sources[0].colourDepth = 8;
  // The call returns 1 even though it loads nothing, so only the 0x11 fill shows that the ramps
  // were left alone.
  EXPECT_EQ(ZtgmLoadGammaFromRegistry(adapter(), 0), 1u);
  EXPECT_EQ(gamma().igaRamps[0][5], 0x11111111u);

  adapter()->sources[0].colourDepth = 32;
  ZtgmLoadGammaFromRegistry(adapter(), 0);
  EXPECT_EQ(std::vector<uint32_t>(gamma().igaRamps[1], gamma().igaRamps[1] + 256), stored);
  EXPECT_EQ(gamma().igaRamps[0][7], 7u * 0x401004u) << "absent: the 10-bit identity";
  EXPECT_EQ(gamma().igaSplitRamps[0][7], 7u * 0x401004u);

  adapter()->sources[0].colourDepth = 16;
  adapter()->gammaLutMode = 0;
  ZtgmLoadGammaFromRegistry(adapter(), 0);
  EXPECT_EQ(std::vector<uint32_t>(gamma().igaSplitRamps[0], gamma().igaSplitRamps[0] + 256), stored);
  // The load at 32 bpp left the stored ramp here. Finding the identity now shows that an absent
  // value replaces the old contents instead of keeping them.
  EXPECT_EQ(gamma().igaRamps[1][7], 7u * 0x010101u) << "the 8-bit identity in mode 0";
}

TEST_F(GammaRamps, DeviceRampsAreStoredPreviewedAndSaved) {
  const std::vector<uint32_t> r = ramp(0x020202);
  // The three flags are, in order: the 16-bpp ramp rather than the 32-bpp one, save to the
  // registry, and preview. Index 0 of identityRamps goes with 16 bpp, index 1 with 32 bpp.
  ZtgmStoreDeviceGammaRamp(adapter(), crt(), r.data(), true, false, true);
  EXPECT_EQ(std::vector<uint32_t>(crt()->identityRamps[0], crt()->identityRamps[0] + 256), r);
  EXPECT_EQ(crt()->gammaRamp16[3], 3u * 0x401004u) << "a preview changes only the working ramp";
  EXPECT_TRUE(registryRamp(key(), "GammaFor16BppModesCRT").empty());

  ZtgmStoreDeviceGammaRamp(adapter(), crt(), r.data(), true, false, false);
  EXPECT_EQ(crt()->gammaRamp16[3], r[3]);
  EXPECT_TRUE(registryRamp(key(), "GammaFor16BppModesCRT").empty()) << "not saved";
  ZtgmStoreDeviceGammaRamp(adapter(), crt(), r.data(), false, true, false);
  EXPECT_EQ(registryRamp(key(), "GammaFor32BppModesCRT"), r);
}

TEST_F(GammaRamps, ControllerRampsAreSavedUnderTheirNames) {
  std::vector<uint32_t> request = ramp(0x10101);
  const std::vector<uint32_t> split = ramp(0x20202);
  // The request is 512 dwords in one block: the controller's ramp first, its split ramp from dword
  // 256 on.
  request.insert(request.end(), split.begin(), split.end());
  adapter()->gammaLutMode = 3;
  adapter()->supportedCaps |= 0x800;
  ZtgmSaveIgaGammaRamps(adapter(), 1, 16, request.data());
  EXPECT_EQ(registryRamp(key(), "GammaIGA2For16BppModes"), ramp(0x10101));
  EXPECT_EQ(registryRamp(key(), "GammaIGA2For16BppSSModes"), split);
  ztplat::RegValue mode;
  ASSERT_TRUE(ztplat::regGetValue(key(), "GammaLUTMode", &mode));
  EXPECT_EQ(mode.data[0], 3);

  // Without a 10-bit DAC the split ramp is not written.
  adapter()->supportedCaps &= ~0x800u;
  // The LUT mode is still 3, so the missing capability alone holds the split ramp back. Another
  // controller and depth are used so that the values saved above cannot affect the result.
  ZtgmSaveIgaGammaRamps(adapter(), 0, 32, request.data());
  EXPECT_EQ(registryRamp(key(), "GammaIGA1For32BppModes"), ramp(0x10101));
  EXPECT_TRUE(registryRamp(key(), "GammaIGA1For32BppSSModes").empty());

  g_gpuPrintedErrors.clear();
  ZtgmSaveIgaGammaRamps(adapter(), 0, 24, request.data());
  EXPECT_EQ(g_gpuPrintedErrors, "Zt: Process Gamma IOCTL - Called in unsupported bpp\n");
  g_gpuPrintedErrors.clear();
  // Controller indices are 0 and 1, so 2 is the first one refused. The depth is a supported one,
  // which leaves the controller as the only cause of the message.
  ZtgmSaveIgaGammaRamps(adapter(), 2, 32, request.data());
  EXPECT_EQ(g_gpuPrintedErrors, "Zt: Process Gamma IOCTL - Called in unsupported IGA\n");
  EXPECT_TRUE(registryRamp(key(), "GammaIGA1For24BppModes").empty());
}

// Folding a device ramp into its controller's ramp: identity keeps the
// ramp; a ramp of halves halves every channel.
TEST_F(GammaRamps, DeviceRampFoldsIntoItsControllersRamp) {
  DeviceContext* c = crt();
  adapter()->igaCurrentDevices[0] = kDevCrt;
  for (uint32_t mode : {0u, 2u}) {
    adapter()->gammaLutMode = mode;
    const uint32_t unit = mode ? 0x401004u : 0x010101u;
    for (uint32_t i = 0; i < 256; ++i) {
      c->gammaRamp32[i] = i * unit;
      c->identityRamps[1][i] = i * 0x010101u;
      // The marker in the top byte shows how much of an entry is written: mode 0 replaces the low
      // 24 bits and keeps 0xAB, giving 0xABC8C8C8 at entry 200, while mode 2 replaces the whole
      // dword.
      gamma().igaRamps[0][i] = 0xAB000000u;
    }
    EXPECT_EQ(ZtgmApplyDeviceGammaRamp(adapter(), c, false), 1u);
    EXPECT_EQ(gamma().igaRamps[0][200], (mode ? 0u : 0xAB000000u) | 200u * unit) << mode;
    for (uint32_t i = 0; i < 256; ++i) c->gammaRamp32[i] = (i / 2) * unit;
    ZtgmApplyDeviceGammaRamp(adapter(), c, false);
    // The mask keeps the three 10-bit fields or the three bytes and drops the bits above them.
    // Entry 255 halves to 127, which is 508 in each 10-bit field.
    EXPECT_EQ(gamma().igaRamps[0][255] & (mode ? 0x3FFFFFFFu : 0xFFFFFFu), 127u * unit) << mode;
  }
  // A device on neither controller's set goes to the second ramp.
  adapter()->igaCurrentDevices[0] = kDevDvi;
  adapter()->gammaLutMode = 0;
  for (uint32_t i = 0; i < 256; ++i) c->gammaRamp32[i] = (i / 2) * 0x010101u;
  gamma().igaRamps[1][9] = 0;
  ZtgmApplyDeviceGammaRamp(adapter(), c, false);
  // Entry 9 was cleared first, so 9 / 2 = 4 in every channel can only come from this fold.
  EXPECT_EQ(gamma().igaRamps[1][9], 4u * 0x010101u);
}

// Each channel of the working ramp indexes the device ramp for its own
// channel only.
TEST_F(GammaRamps, EightBitFoldTakesEachChannelFromItsOwnField) {
  DeviceContext* c = crt();
  adapter()->igaCurrentDevices[0] = kDevCrt;
  adapter()->gammaLutMode = 1;
  for (uint32_t i = 0; i < 256; ++i) {
    // The three channels follow different curves, so an index or a result taken from the wrong
    // field shows. At entry 100 the working ramp holds 155, 100, 155, and the device ramp turns
    // these into 155, 155, 77.
    c->gammaRamp16[i] = (i << 16) | ((255 - i) << 8) | (i / 2);
    c->identityRamps[0][i] = ((255 - i) << 16) | (i << 8) | (255 - i);
  }
  ZtgmApplyDeviceGammaRamp(adapter(), c, true);
  for (uint32_t i : {0u, 2u, 100u, 255u}) {
    EXPECT_EQ(gamma().igaRamps[0][i] & 0xFFFFFFu, ((255 - i) << 16) | ((255 - i) << 8) | ((255 - i) / 2)) << i;
  }
}

// Ten-bit entries of a 64-bpp view index the device ramp at 8-bit
// resolution, never past its 256 entries.
TEST_F(GammaRamps, WideViewsFoldWithinTheRamp) {
  DeviceContext* c = crt();
  adapter()->igaCurrentDevices[0] = kDevCrt;
  adapter()->gammaLutMode = 3;
  // The context's view index leads to the source whose depth is 64, so both are set before the
  // fold.
  c->viewIndex = 0;
  adapter()->sources[0].colourDepth = 64;
  for (uint32_t i = 0; i < 256; ++i) {
    // The device ramp runs backwards, so the ends swap. A 10-bit field of 1020 has to become index
    // 1020 / 4 = 255; used as it stands it would read far past the ramp.
    c->gammaRamp32[i] = (255 - i) * 0x401004u;
    gamma().igaRamps[0][i] = i * 0x401004u;
  }
  ZtgmApplyDeviceGammaRamp(adapter(), c, false);
  EXPECT_EQ(gamma().igaRamps[0][0], 255u * 0x401004u);
  EXPECT_EQ(gamma().igaRamps[0][255], 0u);
}

TEST_F(GammaRamps, SplitTableAndDefaultCurve) {
  const std::vector<uint32_t> a = ramp(1), b = ramp(1, 0x1000);
  uint32_t out[256];
  // The result points just past the second ramp's 256 entries. Output j is a[2j] in the lower half
  // and b[2(j - 128)] in the upper, and the 0x1000 bit marks what came from b.
  EXPECT_EQ(ZtgmBuildSplitLut(adapter(), a.data(), b.data(), out), b.data() + 256);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 2u);
  EXPECT_EQ(out[127], 254u);
  EXPECT_EQ(out[128], 0x1000u);
  EXPECT_EQ(out[255], 254u ^ 0x1000u);

  uint32_t curve[256];
  ZtgmDefaultGammaCurve(curve);
  // Every entry follows 255 * (i / 255) ^ (1 / 2.2), truncated; 65 holds 137.
  for (uint32_t i = 0; i < 256; ++i) {
    // At 65 the formula gives slightly less than 137, so truncation would yield 136; the entry is
    // therefore fixed by hand.
    const uint32_t v = i == 65 ? 137 : static_cast<uint32_t>(255.0 * std::pow(i / 255.0, 1.0 / 2.2));
    // 0x100401 puts the value into each 10-bit field without the factor of 4 in 0x401004, so the
    // curve peaks at 255 per field.
    EXPECT_EQ(curve[i], v * 0x100401u) << i;
  }
  // These literals do not depend on pow, so they still pin the curve if the formula above is
  // changed.
  const uint32_t expected[][2] = {{0, 0}, {1, 20}, {2, 28}, {3, 33}, {10, 58}, {50, 121}, {65, 137},
                                  {128, 186}, {200, 228}, {255, 255}};
  for (const auto& e : expected) EXPECT_EQ(curve[e[0]], e[1] * 0x100401u) << e[0];
}

}  // namespace
