// The controllers' look-up tables: gamma switched on through the
// initialisation request (0x232024), the selection bits of each LUT mode,
// the split table, switching off in clone and SAMM modes, and the table
// saved, restored and refreshed.
#include <registry_store.h>

#include "adapter_control.h"
#include "control_fixture.h"
#include "ztbios_control.h"

namespace {

std::vector<uint32_t> g_written;
uint32_t recordWrite(void*, ztplat::ZtAdapter*, ztplat::AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t v) {
  g_written.push_back(v);
  return v;
}

class GammaLut : public ControlTest {
 protected:
  void Configure() override { ztplat::regSetDword(key(), "GammaLUTMode", 0); }
  void SetUp() override {
    ControlTest::SetUp();
    hw_ = ztplat::adapterAt(0);
    adapter()->igaCurrentDevices[0] = kDevCrt;
    adapter()->sources[0].colourDepth = 32;
    for (uint8_t r : {0x19, 0x1A, 0x1B, 0x1C, 0x47}) ztplat::biosSetRegister(1, r, 0);
  }
  uint8_t palette(uint32_t entry, uint32_t channel) { return ztplat::adapterPalette(hw_)[entry * 3 + channel]; }
  // IGA2's table.
  uint8_t palette2(uint32_t entry, uint32_t channel) { return ztplat::adapterLut(hw_, 1)[entry * 3 + channel]; }
  uint8_t seq(uint8_t index) { return uint8_t(ztplat::adapterRegPeek(hw_, ztplat::kAdapterVgaSeq, index, 1)); }
  void setSeq(uint8_t index, uint8_t v) { ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaSeq, index, 1, v); }
  ztplat::ZtAdapter* hw_ = nullptr;
};

// Initialisation programs IGA1 at 32 bpp; at 8 bpp on both controllers it
// fails and touches nothing; without the activated gamma capability it
// switches gamma off.
TEST_F(GammaLut, InitialisationProgramsTheViewsController) {
  adapter()->sources[0].colourDepth = 8;
  const std::vector<uint8_t> paletteBefore(ztplat::adapterPalette(hw_), ztplat::adapterPalette(hw_) + 768);
  ztplat::biosSetRegister(1, 0x1B, 0x5A);
  setSeq(0x1B, 0x5A);
  uint32_t in[2] = {}, out[2] = {};
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 87u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0x5A);
  EXPECT_EQ(seq(0x1B), 0x5A);
  EXPECT_EQ(std::vector<uint8_t>(ztplat::adapterPalette(hw_), ztplat::adapterPalette(hw_) + 768), paletteBefore);

  adapter()->sources[0].colourDepth = 32;
  ztplat::biosSetRegister(1, 0x1B, 0);
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 0u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0x28) << "CRT enable and 8-bit mode of IGA1";
  EXPECT_EQ(ztplat::biosRegister(1, 0x47), 0x01);
  EXPECT_EQ(palette(77, 0), 77) << "the identity ramp";
  EXPECT_EQ(palette(255, 2), 255);

  // A view without a depth programs neither controller.
  adapter()->sources[0].colourDepth = 0;
  adapter()->igaCurrentDevices[1] = kDevDvi;
  ztplat::biosSetRegister(1, 0x1C, 0x5A);
  ztplat::biosSetRegister(1, 0x1B, 0x5A);
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 0u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1C), 0x5A);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0x5A);
  adapter()->sources[0].colourDepth = 32;
  adapter()->igaCurrentDevices[1] = 0;

  adapter()->activatedCaps &= ~0x100000u;
  setSeq(0x1B, 0xFF);
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 87u);
  EXPECT_EQ(seq(0x1B), 0x87) << "switched off";
}

// Mode 1 on IGA2: SR1C bit 4 (split), SR1A 8-bit mode, SR47 selects IGA2
// and enables the CRT; the table holds the even entries of the ramp, then
// the even entries of the split ramp.
TEST_F(GammaLut, SplitTableOnTheSecondController) {
  adapter()->igaCurrentDevices[0] = 0;
  adapter()->igaCurrentDevices[1] = kDevCrt;
  GammaState& g = adapter()->control.gamma;
  for (uint32_t i = 0; i < 256; ++i) g.igaSplitRamps[1][i] = (255 - i) * 0x010101u;
  ztplat::biosSetRegister(10, 0x67, 0);
  EXPECT_EQ(ZtgmProgramIgaGammaFamily2(adapter(), 0, 1, 0x1000, 1), 1u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1C), 0x10);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1A), 0x20);
  EXPECT_EQ(ztplat::biosRegister(1, 0x47), 0x0A);
  EXPECT_EQ(ztplat::biosRegister(10, 0x67), 0xE0);
  EXPECT_EQ(palette2(0, 0), 0);
  EXPECT_EQ(palette2(1, 1), 2);
  EXPECT_EQ(palette2(127, 2), 254);
  EXPECT_EQ(palette2(128, 0), 255);
  EXPECT_EQ(palette2(129, 0), 253);
  EXPECT_EQ(palette2(255, 1), 1);
  EXPECT_EQ(palette(1, 1), 0) << "IGA1's table untouched";

  // Mode 3 on IGA2 with the 10-bit DAC: SR1C bits 0 and 4 during the
  // load, bit 0 cleared after; SR1A back to the 8-bit code.
  adapter()->supportedCaps |= 0x800;
  ztplat::biosSetRegister(1, 0x1C, 0);
  EXPECT_EQ(ZtgmProgramIgaGammaFamily2(adapter(), 0, 1, 0x1000, 3), 1u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1C), 0x10);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1A) & 0x60, 0x20);

  // Mode 2 on IGA2 driving a DVI, from all bits set: SR1A 10-bit code then
  // back to 8-bit, SR1C bit 0 set then cleared, SR47 the non-CRT enable.
  adapter()->igaCurrentDevices[1] = kDevDvi;
  for (uint8_t r : {0x19, 0x1A, 0x1B, 0x1C, 0x47}) ztplat::biosSetRegister(1, r, 0xFF);
  EXPECT_EQ(ZtgmProgramIgaGammaFamily2(adapter(), 0, 1, 0x1000, 2), 1u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1A), 0xBF);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1C), 0xFC);
  EXPECT_EQ(ztplat::biosRegister(1, 0x47), 0x66);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0xFF) << "IGA1's bits kept";
}

// Mode 3 loads the split table as 10-bit entries, four bytes each (top
// byte first) on the DAC data port; the model's palette keeps the byte
// stream, so entry j lands in bytes 4j to 4j+3 (the last 64 entries wrap
// over the first bytes). Packed-pixel support keeps the ramps as set.
TEST_F(GammaLut, TenBitSplitTableIsWrittenFourBytesAnEntry) {
  adapter()->supportedCaps |= 0x800;
  adapter()->featureByte |= kFeaturePackedPixel;
  adapter()->igaCurrentDevices[1] = kDevDvi;
  GammaState& g = adapter()->control.gamma;
  for (uint32_t i = 0; i < 256; ++i) {
    g.igaRamps[1][i] = 0x00A00000u | i;
    g.igaSplitRamps[1][i] = 0x00B00000u | i;
  }
  EXPECT_EQ(ZtgmProgramIgaGammaFamily2(adapter(), 0, 1, 0x1000, 3), 1u);
  const uint8_t* p = ztplat::adapterLut(hw_, 1);
  EXPECT_EQ(p[400], 0x00);
  EXPECT_EQ(p[401], 0xA0);
  EXPECT_EQ(p[403], 200) << "entry 100: the ramp's entry 200";
  EXPECT_EQ(p[601], 0xB0);
  EXPECT_EQ(p[603], 44) << "entry 150: the split ramp's entry 44";
  EXPECT_EQ(p[767], 126) << "entry 191: the split ramp's entry 126";
  EXPECT_EQ(seq(0x26) & 0x4F, 0x40) << "the page ends at 0 with bit 6 set";
}

// A LUT mode past 3 selects the 8-bit table without a split.
TEST_F(GammaLut, UnknownModeLoadsThe8BitTable) {
  EXPECT_EQ(ZtgmProgramIgaGammaFamily2(adapter(), 0, 0, 0x1000, 7), 1u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0x28);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1A), 0x00);
  EXPECT_EQ(ztplat::biosRegister(1, 0x19), 0x00);
}

// Clone mode clears the bits of both controllers, SAMM only those of the
// view's controller; with a TV active CR3D bit 0 ends set.
TEST_F(GammaLut, SwitchingOffClearsTheViewsControllerBits) {
  struct Row {
    uint32_t samm;
    uint32_t view;
    uint8_t sr19, sr1a, sr1b, sr1c, sr47;
  };
  const Row rows[] = {
      {0, 0, 0x3B, 0x1F, 0x87, 0xFC, 0x27},
      {1, 0, 0x3B, 0x7F, 0x87, 0xFF, 0xFF},
      {1, 1, 0xFF, 0x9F, 0xFF, 0xFC, 0x27},
  };
  adapter()->igaCurrentDevices[1] = kDevDvi;
  ZtgmGetDeviceContextFromDeviceType(adapter(), kDevDvi)->viewIndex = 1;
  for (const Row& r : rows) {
    adapter()->gpu.sammFlag = r.samm;
    for (uint8_t i : {0x19, 0x1A, 0x1B, 0x1C, 0x47}) setSeq(i, 0xFF);
    EXPECT_TRUE(ZtgmbDisableGamma(adapter(), r.view));
    EXPECT_EQ(seq(0x19), r.sr19) << r.samm << r.view;
    EXPECT_EQ(seq(0x1A), r.sr1a) << r.samm << r.view;
    EXPECT_EQ(seq(0x1B), r.sr1b) << r.samm << r.view;
    EXPECT_EQ(seq(0x1C), r.sr1c) << r.samm << r.view;
    EXPECT_EQ(seq(0x47), r.sr47) << r.samm << r.view;
  }
  ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaCrtc, 0x3D, 1, 0xA6);
  const uint32_t hook = ztplat::adapterAddHook(hw_, ztplat::kAdapterVgaCrtc, 0x3D, 1, nullptr, recordWrite, nullptr);
  g_written.clear();
  ZtgmbDisableGamma(adapter(), 0);
  EXPECT_TRUE(g_written.empty()) << "no TV";
  adapter()->activeDevices |= kDevTv;
  ZtgmbDisableGamma(adapter(), 0);
  EXPECT_EQ(g_written, (std::vector<uint32_t>{0xA6, 0xA7})) << "bit 0 pulsed";
  // The other family does not pulse it.
  adapter()->familyDeviceId = 0x110F;
  g_written.clear();
  EXPECT_TRUE(ZtgmbDisableGamma(adapter(), 0));
  EXPECT_TRUE(g_written.empty());
  ztplat::adapterRemoveHook(hw_, hook);

  adapter()->familyDeviceId = 0x1234;
  EXPECT_FALSE(ZtgmbDisableGamma(adapter(), 0));
  EXPECT_FALSE(ZtgmbEnableGamma(adapter(), 0));
  EXPECT_NE(g_gpuPrinted.find("ZtgmbEnableGamma: unrecognized ulGenericChipID!\n"), std::string::npos);
  EXPECT_NE(g_gpuPrinted.find("ZtgmbDisableGamma: unrecognized ulGenericChipID!\n"), std::string::npos);
}

// A table restored reads back the same; SR47 is put back; the refresh
// keeps the table and leaves IGA1's table selected.
TEST_F(GammaLut, TableSavedRestoredAndRefreshed) {
  std::vector<uint32_t> table(256), back(256, 0xFFFFFFFF);
  for (uint32_t i = 0; i < 256; ++i) table[i] = (i << 16) | ((i ^ 0x55) << 8) | (255 - i);
  setSeq(0x47, 0xA9);
  ZtgmRestoreGammaLut(adapter(), 1, table.data());
  EXPECT_EQ(seq(0x47), 0xA9);
  EXPECT_EQ(palette2(3, 1), 3 ^ 0x55);
  EXPECT_EQ(palette(3, 1), 0) << "IGA1's table untouched";
  ZtgmSaveGammaLut(adapter(), 1, back.data());
  EXPECT_EQ(back, table);
  EXPECT_EQ(seq(0x47), 0xA9);
  ZtgmRestoreGammaLut(adapter(), 0, table.data());
  EXPECT_EQ(palette(3, 1), 3 ^ 0x55);

  ztplat::adapterRegPoke(hw_, ztplat::kAdapterVgaCrtc, 0x33, 1, 0xFF);
  ztplat::biosSetRegister(1, 0x47, 0xFE);
  ZtgmProgramGammaLut(adapter());
  EXPECT_EQ(ztplat::adapterRegPeek(hw_, ztplat::kAdapterVgaCrtc, 0x33, 1), 0xEFu);
  EXPECT_EQ(ztplat::biosRegister(1, 0x47), 0xFD);
  std::fill(back.begin(), back.end(), 0);
  ZtgmSaveGammaLut(adapter(), 0, back.data());
  EXPECT_EQ(back, table);

  // IGA2's table is selected around the access (SR47 bit 0 off, bit 1 on),
  // IGA1's leaves SR47 alone.
  setSeq(0x47, 0xA9);
  const uint32_t hook = ztplat::adapterAddHook(hw_, ztplat::kAdapterVgaSeq, 0x47, 1, nullptr, recordWrite, nullptr);
  g_written.clear();
  ZtgmSaveGammaLut(adapter(), 1, back.data());
  EXPECT_EQ(g_written, (std::vector<uint32_t>{0xAA, 0xA9}));
  g_written.clear();
  ZtgmRestoreGammaLut(adapter(), 0, table.data());
  EXPECT_EQ(g_written, (std::vector<uint32_t>{0xA9}));
  ztplat::adapterRemoveHook(hw_, hook);
}

// The second family: one kind of output enabled per controller (CRT-class
// first), programmed without a device presence test on IGA1.
TEST_F(GammaLut, SecondFamilyEnablesOneKindOfOutput) {
  adapter()->familyDeviceId = 0x110F;
  adapter()->igaCurrentDevices[0] = kDevCrt | kDevDvi;
  uint32_t in[2] = {}, out[2] = {};
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 0u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0x28) << "CRT enable";
  EXPECT_EQ(ztplat::biosRegister(1, 0x19) & 0xC0, 0) << "no second kind";
  // The first family enables both kinds for the same set.
  adapter()->familyDeviceId = 0x900F;
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 0u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x19) & 0xC0, 0x40);
  // A view without a depth programs nothing.
  adapter()->familyDeviceId = 0x110F;
  adapter()->sources[0].colourDepth = 0;
  ztplat::biosSetRegister(1, 0x1B, 0x5A);
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 0u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B), 0x5A);
  // Without the gamma capability the second family switches off and fails.
  adapter()->familyDeviceId = 0x110F;
  adapter()->activatedCaps &= ~0x100000u;
  setSeq(0x1B, 0xFF);
  EXPECT_EQ(ioctl(0x232024, in, 8, out, 8).status, 87u);
  EXPECT_EQ(seq(0x1B), 0x87);
}

// The reset loads the default curve in LUT mode 2 (entry 65 is 137); with
// packed-pixel support no device ramp is folded in over it.
TEST_F(GammaLut, ResetLoadsTheDefaultCurve) {
  adapter()->supportedCaps |= 0x800;
  adapter()->featureByte |= kFeaturePackedPixel;
  EXPECT_EQ(ZtgmResetGammaLut(adapter(), 0), 1u);
  EXPECT_EQ(adapter()->gammaLutMode, 2u);
  EXPECT_EQ(adapter()->control.gamma.igaRamps[0][65], (137u << 20) | (137u << 10) | 137u);
  EXPECT_EQ(ztplat::biosRegister(1, 0x19) & 0x04, 0) << "10-bit mode cleared after the load";
  EXPECT_EQ(ztplat::biosRegister(1, 0x1B) & 0x60, 0x20);
}

}  // namespace
