// The hardware cursor through DxgkDdiSetPointerShape and
// DxgkDdiSetPointerPosition on a started adapter: the shape limits, the
// image buffers in video memory (mono, colour, masked colour, by rotation),
// the cursor registers and their order, the off-screen and hidden pointer,
// and the hand-over to the software cursor.
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/ddi_table.h"
#include "adapter_control.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/power_management.h"
#include "adapter/ztgm_os.h"
#include "gpu_fixture.h"
#include "ztbios_control.h"

namespace {

constexpr uint32_t kMono = 0x1, kColour = 0x2, kMasked = 0x4;
constexpr uint32_t kColourSlot0 = 0x8000;  // the hardware cursor's colour buffer of slot 0

class PointerTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    ztplat::biosClearCallLog();
  }
  PresentViewWords& view(uint32_t source) { return adapter()->gpu.present.views[source]; }
  NTSTATUS shape(uint32_t flags, uint32_t width, uint32_t height, uint32_t pitch, const void* pixels,
                 uint32_t source = 0) {
    DXGKARG_SETPOINTERSHAPE a{};
    a.Flags = flags;
    a.Width = width;
    a.Height = height;
    a.Pitch = pitch;
    a.pPixels = pixels;
    a.VidPnSourceId = source;
    return ZtGSetPointerShape_mrd(adapter(), &a);
  }
  NTSTATUS position(int32_t x, int32_t y, bool visible = true, uint32_t source = 0) {
    DXGKARG_SETPOINTERPOSITION a{};
    a.VidPnSourceId = source;
    a.X = x;
    a.Y = y;
    a.Flags = visible ? DXGK_POINTERPOSITION_VISIBLE : 0;
    return ZtGSetPointerPosition_mrd(adapter(), &a);
  }
  // A 32-bit word of the cursor area as video memory holds it.
  uint32_t areaWord(uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, ztplat::adapterVideoMemory(ztplat::adapterDefault()) + adapter()->cursorBase + offset, 4);
    return w;
  }
  // A colour-format pixel (row, column) of the buffer at `offset`.
  uint32_t pixel(uint32_t offset, uint32_t row, uint32_t column) { return areaWord(offset + row * 256 + column * 4); }
  static uint8_t crtc(uint32_t controller, uint8_t index) {
    return ztplat::biosRegister(controller ? CBIOS_REG_CRTC_IGA2 : CBIOS_REG_CRTC_IGA1, index);
  }
  // The CRTC indexes written since the log was cleared, in order.
  static std::vector<uint32_t> writtenIndexes(uint32_t type) {
    std::vector<uint32_t> out;
    for (const ztplat::BiosCall& c : ztplat::biosCallLog())
      if (c.name == "CBiosWriteReg" && c.arg0 == type) out.push_back(c.arg1);
    return out;
  }
};

TEST_F(PointerTest, ShapeSizesAndModesItRefuses) {
  std::vector<uint32_t> pixels(64 * 128, 0);
  struct Row {
    uint32_t flags, width, height, modeWidth, modeHeight;
    NTSTATUS status;
  } rows[] = {
      {kMono, 64, 64, 1024, 768, STATUS_SUCCESS},
      {kColour, 64, 64, 1024, 768, STATUS_SUCCESS},
      {kMasked, 64, 64, 1024, 768, STATUS_SUCCESS},
      {0, 64, 64, 1024, 768, STATUS_SUCCESS},
      {kColour, 65, 10, 1024, 768, STATUS_NO_MEMORY},
      {kMono, 10, 65, 1024, 768, STATUS_NO_MEMORY},
      {kColour, 32, 32, 400, 300, STATUS_UNSUCCESSFUL},
      {kColour, 32, 32, 320, 200, STATUS_UNSUCCESSFUL},
      {kColour, 32, 32, 320, 240, STATUS_UNSUCCESSFUL},
      {kColour, 32, 32, 512, 384, STATUS_UNSUCCESSFUL},
      {kColour, 32, 32, 400, 240, STATUS_SUCCESS},
      {kColour, 65, 10, 400, 300, STATUS_UNSUCCESSFUL},
  };
  for (const Row& r : rows) {
    view(0).modeWidth = r.modeWidth;
    view(0).modeHeight = r.modeHeight;
    EXPECT_EQ(shape(r.flags, r.width, r.height, 256, pixels.data()), r.status)
        << r.flags << " " << r.width << "x" << r.height << " on " << r.modeWidth << "x" << r.modeHeight;
  }
  // A low mode on the other controller refuses too; so does packed-pixel support.
  view(0).modeWidth = 1024;
  view(0).modeHeight = 768;
  view(1).igaWord = 1;
  view(1).modeWidth = 512;
  view(1).modeHeight = 384;
  EXPECT_EQ(shape(kColour, 8, 8, 256, pixels.data()), STATUS_UNSUCCESSFUL);
  view(1).modeWidth = 0;
  adapter()->featureByte |= 0x4;
  EXPECT_EQ(shape(kColour, 8, 8, 256, pixels.data()), STATUS_UNSUCCESSFUL);
  EXPECT_NE(g_gpuPrinted.find("ZtGSetPointerShape_mrd() entered.\n"), std::string::npos);
}

// A 40x40 mono pointer: AND rows with the left 20 columns cleared, XOR rows
// with the columns 8-15 and 32-39 set.
std::vector<uint8_t> monoPointer40() {
  constexpr uint32_t pitch = 8;
  std::vector<uint8_t> p(size_t{pitch} * 80, 0);
  for (uint32_t y = 0; y < 40; ++y) {
    uint8_t* andRow = p.data() + y * pitch;
    andRow[0] = 0x00, andRow[1] = 0x00, andRow[2] = 0x0F, andRow[3] = 0xFF, andRow[4] = 0xFF;
    uint8_t* xorRow = p.data() + (40 + y) * pitch;
    xorRow[1] = 0xFF, xorRow[4] = 0xFF;
  }
  return p;
}

TEST_F(PointerTest, MonoRowsArePairsOfAndAndXorWords) {
  const std::vector<uint8_t> p = monoPointer40();
  view(0).rotation = 1;
  ASSERT_EQ(shape(kMono, 40, 40, 8, p.data()), STATUS_SUCCESS);
  // Slot 0's mono buffer: 16 bytes a row, {AND, XOR} of 16 pixels each.
  // Width 40 takes two pairs: columns 32-39 stay transparent.
  EXPECT_EQ(areaWord(0x0), 0xFF000000u);
  EXPECT_EQ(areaWord(0x4), 0x0000FF0Fu);
  EXPECT_EQ(areaWord(0x8), 0x0000FFFFu);
  EXPECT_EQ(areaWord(0xC), 0x0000FFFFu);
  EXPECT_EQ(areaWord(39 * 16 + 4), 0x0000FF0Fu);
  EXPECT_EQ(areaWord(40 * 16), 0x0000FFFFu);      // rows beyond the pointer
  EXPECT_EQ(areaWord(0x3FFC), 0x0000FFFFu);      // the whole 16 KB
  EXPECT_EQ(areaWord(0x4000), 0u) << "the masked-colour buffer is not touched";
  EXPECT_EQ(adapter()->gpu.pointer.slotFormat[0], 1u);

  // A full-width row takes all four pairs.
  const uint8_t wide[16] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  ASSERT_EQ(shape(kMono, 64, 1, 8, wide), STATUS_SUCCESS);
  EXPECT_EQ(areaWord(0x0), 0x02013412u);
  EXPECT_EQ(areaWord(0x4), 0x04037856u);
  EXPECT_EQ(areaWord(0x8), 0x0605BC9Au);
  EXPECT_EQ(areaWord(0xC), 0x0807F0DEu);
  EXPECT_EQ(areaWord(0x10), 0x0000FFFFu) << "the earlier shape's rows are cleared";
}

TEST_F(PointerTest, MonoTurnedHalfwayShowsAllColumnsAtTheBottomRight) {
  const std::vector<uint8_t> p = monoPointer40();
  view(0).rotation = 3;
  ASSERT_EQ(shape(kMono, 40, 40, 8, p.data()), STATUS_SUCCESS);
  // Pointer (r, c) lands at (63 - r, 63 - c): rows 24-63, columns 24-63.
  // Row 63 (pointer row 0) reversed: AND columns 24-43 (pointer 39..20)
  // set, 44-63 cleared; XOR set at columns 24-31 (pointer 39-32) and 48-55.
  EXPECT_EQ(areaWord(63 * 16 + 0), 0x0000FFFFu);  // columns 0-15
  EXPECT_EQ(areaWord(63 * 16 + 4), 0xFF00FFFFu);  // 16-31: XOR 24-31 (the second byte)
  EXPECT_EQ(areaWord(63 * 16 + 8), 0x0000F0FFu);  // 32-47: AND clear 44-47
  EXPECT_EQ(areaWord(63 * 16 + 12), 0x00FF0000u);  // 48-63: AND clear, XOR 48-55
  EXPECT_EQ(areaWord(24 * 16 + 12), 0x00FF0000u);
  EXPECT_EQ(areaWord(23 * 16 + 12), 0x0000FFFFu);  // above the pointer
}

TEST_F(PointerTest, ColourPixelsByRotation) {
  // A 3x2 colour pointer of distinct pixels, row pitch 12.
  const uint32_t p[6] = {0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005, 0x80000006};
  struct Row {
    uint32_t rotation;
    uint32_t at[6][2];  // where pointer pixels (0,0) (0,1) (0,2) (1,0) (1,1) (1,2) land
  } rows[] = {
      {1, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
      {2, {{63, 0}, {62, 0}, {61, 0}, {63, 1}, {62, 1}, {61, 1}}},
      {3, {{63, 63}, {63, 62}, {63, 61}, {62, 63}, {62, 62}, {62, 61}}},
      {4, {{0, 63}, {1, 63}, {2, 63}, {0, 62}, {1, 62}, {2, 62}}},
      {0, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
  };
  for (const Row& r : rows) {
    view(1).rotation = r.rotation;
    ASSERT_EQ(shape(kColour, 3, 2, 12, p, 1), STATUS_SUCCESS);
    for (uint32_t i = 0; i < 6; ++i)
      EXPECT_EQ(pixel(0x14000, r.at[i][0], r.at[i][1]), p[i]) << "rotation " << r.rotation << " pixel " << i;
    uint32_t filled = 0;
    for (uint32_t o = 0; o < 0x4000; o += 4) filled += areaWord(0x14000 + o) != 0;
    EXPECT_EQ(filled, 6u) << "rotation " << r.rotation << ": the rest is transparent 0";
  }
  EXPECT_EQ(adapter()->gpu.pointer.slotFormat[1], 4u);
  EXPECT_EQ(adapter()->gpu.pointer.slotGpu[1], adapter()->cursorBase + 0x14000);
}

TEST_F(PointerTest, MaskedColourPixelsAndFill) {
  const uint32_t p[4] = {0x00112233, 0xFF112233, 0xFFFFFFFF, 0x7F000001};
  const uint32_t want[4] = {0x00112233, 0x02112233, 0x03FFFFFF, 0x00000001};
  view(0).rotation = 1;
  ASSERT_EQ(shape(kMasked, 4, 1, 16, p), STATUS_SUCCESS);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(pixel(0x4000, 0, i), want[i]) << i;
  EXPECT_EQ(pixel(0x4000, 0, 4), 0x02000000u);
  EXPECT_EQ(pixel(0x4000, 63, 63), 0x02000000u);
  EXPECT_EQ(adapter()->gpu.pointer.slotFormat[0], 2u);
  EXPECT_EQ(adapter()->gpu.pointer.shapeValid[0], 1u);
  EXPECT_EQ(adapter()->gpu.pointer.shapeChanged, 1u);
  EXPECT_EQ(adapter()->cursorShapeLock, 0) << "the lock word is released";
}

TEST_F(PointerTest, PositionProgramsTheCursorRegistersInOrder) {
  const uint32_t p[1] = {0xFF00FF00};
  view(0).modeWidth = 1024;
  view(0).modeHeight = 768;
  ASSERT_EQ(shape(kColour, 1, 1, 4, p), STATUS_SUCCESS);
  ztplat::biosClearCallLog();
  ASSERT_EQ(position(0x234, 0x1A5), STATUS_SUCCESS);
  const uint32_t a = adapter()->cursorBase + 0x8000;
  EXPECT_EQ(crtc(0, 0x4C), (a >> 13) & 0xFF);
  EXPECT_EQ(crtc(0, 0x4D), (a >> 5) & 0xFF);
  EXPECT_EQ(crtc(0, 0x54), (a >> 21) & 0xFF);
  EXPECT_EQ(crtc(0, 0x57) & 1, (a >> 29) & 1);
  EXPECT_EQ(crtc(0, 0x46), 0x02);
  EXPECT_EQ(crtc(0, 0x47), 0x34);
  EXPECT_EQ(crtc(0, 0x48), 0x01);
  EXPECT_EQ(crtc(0, 0x49), 0xA5);
  EXPECT_EQ(crtc(0, 0x4E), 0);
  EXPECT_EQ(crtc(0, 0x4F), 0);
  EXPECT_EQ(crtc(0, 0x45), 0x09) << "colour mode 8, on";
  const std::vector<uint32_t> order = {0x4C, 0x4D, 0x54, 0x57, 0x46, 0x47, 0x49, 0x4E, 0x4F, 0x48, 0x45};
  EXPECT_EQ(writtenIndexes(CBIOS_REG_CRTC_IGA1), order);
  EXPECT_TRUE(writtenIndexes(CBIOS_REG_CRTC_IGA2).empty());
  EXPECT_EQ(adapter()->gpu.pointer.shapeChanged, 0u);
  // Bits of 0x57 other than bit 0 are kept.
  ztplat::biosSetRegister(CBIOS_REG_CRTC_IGA1, 0x57, 0xA4);
  ASSERT_EQ(position(1, 1), STATUS_SUCCESS);
  EXPECT_EQ(crtc(0, 0x57), 0xA4 | ((a >> 29) & 1));
  EXPECT_NE(g_gpuPrinted.find("ZtGSetPointerPosition_mrd() entered.\n"), std::string::npos);
}

TEST_F(PointerTest, ModeByteByFormatAndTheSecondController) {
  const uint32_t p[1] = {0xFF00FF00};
  const uint8_t mono[2] = {0xFF, 0x00};
  struct Row {
    uint32_t flags;
    uint8_t mode;
    uint32_t buffer;
  } rows[] = {{kMono, 0x01, 0xC000}, {kMasked, 0x05, 0x10000}, {kColour, 0x09, 0x14000}};
  view(1).igaWord = 1;
  for (const Row& r : rows) {
    ASSERT_EQ(shape(r.flags, 1, 1, r.flags == kMono ? 1 : 4, r.flags == kMono ? static_cast<const void*>(mono) : p, 1),
              STATUS_SUCCESS);
    ztplat::biosClearCallLog();
    ASSERT_EQ(position(10, 20, true, 1), STATUS_SUCCESS);
    EXPECT_EQ(crtc(1, 0x45), r.mode) << r.flags;
    EXPECT_EQ(crtc(1, 0x4D), ((adapter()->cursorBase + r.buffer) >> 5) & 0xFF) << r.flags;
    EXPECT_EQ(crtc(1, 0x47), 10);
    EXPECT_EQ(crtc(1, 0x49), 20);
    EXPECT_TRUE(writtenIndexes(CBIOS_REG_CRTC_IGA1).empty());
    // The chip's second controller has them; the first keeps its own, and
    // the bank select is back at the first.
    ztplat::ZtAdapter* chip = ztplat::adapterDefault();
    EXPECT_EQ(ztplat::adapterCursorRegister(chip, 1, 0x45), r.mode) << r.flags;
    EXPECT_EQ(ztplat::adapterCursorRegister(chip, 1, 0x4D), ((adapter()->cursorBase + r.buffer) >> 5) & 0xFF);
    EXPECT_EQ(ztplat::adapterCursorRegister(chip, 1, 0x47), 10);
    EXPECT_EQ(ztplat::adapterCursorRegister(chip, 0, 0x45), 0);
    EXPECT_EQ(ztplat::adapterRegPeek(chip, ztplat::kAdapterVgaSeq, 0x26, 1) & 0x0F, 0u);
  }
}

TEST_F(PointerTest, OffScreenHiddenAndRefusedPositions) {
  const uint32_t p[1] = {0xFF00FF00};
  EXPECT_EQ(position(5, 5), STATUS_UNSUCCESSFUL) << "no shape yet";
  EXPECT_EQ(position(5, 5, false), STATUS_SUCCESS) << "a hidden pointer needs no shape";
  ASSERT_EQ(shape(kColour, 1, 1, 4, p), STATUS_SUCCESS);
  struct Row {
    int32_t x, y;
    bool visible;
    uint8_t r45, r46, r47, r48, r49, r4e, r4f;
  } rows[] = {
      {-10, 5, true, 0x09, 0, 0, 0, 5, 10, 0},
      {7, -63, true, 0x09, 0, 7, 0, 0, 0, 63},
      {300, 200, false, 0x09, 0x0F, 0xFF, 0, 200, 0, 0},
      {-64, 5, true, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
      {5, -70, true, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
  };
  for (const Row& r : rows) {
    for (uint8_t i : {0x45, 0x46, 0x47, 0x48, 0x49, 0x4E, 0x4F}) ztplat::biosSetRegister(CBIOS_REG_CRTC_IGA1, i, 0xEE);
    ASSERT_EQ(position(r.x, r.y, r.visible), STATUS_SUCCESS) << r.x << "," << r.y;
    const uint8_t got[7] = {crtc(0, 0x45), crtc(0, 0x46), crtc(0, 0x47), crtc(0, 0x48),
                            crtc(0, 0x49), crtc(0, 0x4E), crtc(0, 0x4F)};
    const uint8_t want[7] = {r.r45, r.r46, r.r47, r.r48, r.r49, r.r4e, r.r4f};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], want[i]) << r.x << "," << r.y << " register " << i;
  }
  // Outputs turned down by the power DDI refuse a visible pointer.
  ASSERT_EQ(ZtGSetPowerState_mrd(adapter(), 0x100, PowerDeviceD3, PowerActionNone), STATUS_SUCCESS);
  EXPECT_EQ(position(5, 5), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(position(5, 5, false), STATUS_SUCCESS);
  ASSERT_EQ(ZtGSetPowerState_mrd(adapter(), 0x100, PowerDeviceD0, PowerActionNone), STATUS_SUCCESS);
  EXPECT_EQ(position(5, 5), STATUS_SUCCESS);
  // A low mode on the controller or packed-pixel support refuses.
  view(0).modeWidth = 400;
  view(0).modeHeight = 300;
  EXPECT_EQ(position(5, 5), STATUS_UNSUCCESSFUL);
  view(0).modeWidth = 1024;
  view(0).modeHeight = 768;
  adapter()->featureByte |= 0x4;
  EXPECT_EQ(position(5, 5), STATUS_UNSUCCESSFUL);
}

// A position while the dynamic clocks run keeps the pointer's time: the
// lowest clock level (index 0) is not due for ten seconds after it, and a
// position at the lowest level marks the power policy to be chosen again
// (0x0F0F). Clocks off, not supported or held keep no time.
TEST_F(PointerTest, PositionsHoldTheLowestClockLevelOffForTenSeconds) {
  AdapterContext* a = adapter();
  const uint32_t pixels[1] = {0xFF00FF00};
  ASSERT_EQ(shape(kColour, 1, 1, 4, pixels), STATUS_SUCCESS);
  ASSERT_GE(a->osVersion, 0x600u);
  struct Row {
    uint32_t supported, on, frozen;
    bool kept;
  };
  const Row rows[] = {{1, 1, 0, true}, {0, 1, 0, false}, {1, 0, 0, false}, {1, 1, 1, false}};
  for (const Row& k : rows) {
    a->dynamicClockSupported = k.supported;
    a->dynamicClockOn = k.on;
    a->clockFrozen = k.frozen;
    a->currentLevelIndex = 1;
    a->currentPowerPolicy = 1;
    a->lastPointerActivity = 0;
    ztplat::ntosAdvanceClock(20000);
    LARGE_INTEGER now;
    ZtgmQuerySystemTime(&now);
    ASSERT_EQ(position(10, 10), STATUS_SUCCESS);
    EXPECT_EQ(a->lastPointerActivity, k.kept ? now.QuadPart : 0) << k.supported << k.on << k.frozen;
    EXPECT_EQ(a->currentPowerPolicy, 1u);
    EXPECT_EQ(ZtgmIsLevelChangeDue(a, 0), k.kept ? FALSE : TRUE) << k.supported << k.on << k.frozen;
  }
  a->dynamicClockSupported = a->dynamicClockOn = 1;
  a->clockFrozen = 0;
  ASSERT_EQ(position(10, 10), STATUS_SUCCESS);
  ztplat::ntosAdvanceClock(9999);
  EXPECT_FALSE(ZtgmIsLevelChangeDue(a, 0));
  ztplat::ntosAdvanceClock(2);
  EXPECT_TRUE(ZtgmIsLevelChangeDue(a, 0));
  a->currentLevelIndex = 0;
  ASSERT_EQ(position(11, 10), STATUS_SUCCESS);
  EXPECT_EQ(a->currentPowerPolicy, 0x0F0Fu);
}

TEST_F(PointerTest, RotatedSourcesMapTheDesktopPosition) {
  const uint32_t p[1] = {0xFF00FF00};
  ASSERT_EQ(shape(kColour, 1, 1, 4, p), STATUS_SUCCESS);
  view(0).modeWidth = 1024;
  view(0).modeHeight = 768;
  struct Row {
    uint32_t rotation;
    int32_t x, y;
    uint32_t sx, sy;
  } rows[] = {
      {3, 0, 0, 960, 704}, {1, 100, 50, 100, 50}, {2, 100, 50, 50, 604},
      {3, 100, 50, 860, 654}, {4, 100, 50, 910, 100}, {0, 100, 50, 100, 50},
  };
  for (const Row& r : rows) {
    view(0).rotation = r.rotation;
    ASSERT_EQ(position(r.x, r.y), STATUS_SUCCESS);
    EXPECT_EQ(crtc(0, 0x46) << 8 | crtc(0, 0x47), r.sx) << "rotation " << r.rotation;
    EXPECT_EQ(crtc(0, 0x48) << 8 | crtc(0, 0x49), r.sy) << "rotation " << r.rotation;
  }
}

// With the software cursor in force both requests take its path: the
// image goes to the source's software-cursor buffers, no cursor register
// is written.
TEST_F(PointerTest, SoftwareCursorTakesBothRequests) {
  adapter()->softwareCursorEnabled = 1;
  ASSERT_EQ(ZtgmStartSoftwareCursor(adapter()), 1u);
  view(0).bitsPerPixel = 32;
  ZtgmInitSoftwareCursorSlots(adapter());
  const uint32_t p[1] = {0xFF00FF00};
  EXPECT_EQ(shape(kColour, 1, 1, 4, p), STATUS_SUCCESS);
  EXPECT_EQ(position(1, 1), STATUS_SUCCESS);
  EXPECT_EQ(areaWord(0x4000), 0xFF00FF00u);  // image buffer 1 of source 0
  EXPECT_EQ(areaWord(kColourSlot0), 0u);     // not the hardware cursor's colour buffer
  EXPECT_TRUE(writtenIndexes(CBIOS_REG_CRTC_IGA1).empty());
}

}  // namespace
