// The video overlay through DxgkDdiCreateOverlay, DxgkDdiUpdateOverlay,
// DxgkDdiFlipOverlay, DxgkDdiDestroyOverlay and the escape interface's
// enable and disable entries: the controller's engine switch in its own
// register bank, the control-word reset, the user counts, the hardware
// cursor kept off on the escape interface's overlay controller, and the
// descriptor the client driver reads.
#include <dxgk/dxgk_present.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter/ddi_table.h"
#include "adapter/display_options.h"
#include "adapter_control.h"
#include "gpu_fixture.h"

namespace {

constexpr uint32_t kDescriptorBytes = 0x8C;

class OverlayTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    // The descriptor lives in the client driver's memory (a user address).
    low_ = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    ASSERT_NE(low_, MAP_FAILED);
    ASSERT_LT(reinterpret_cast<uintptr_t>(low_), 0x7FFF0000u);
    chip_ = ztplat::adapterDefault();
  }
  void TearDown() override {
    if (low_ != MAP_FAILED) munmap(low_, 4096);
    GpuAdapterTest::TearDown();
  }
  uint8_t* descriptor() { return static_cast<uint8_t*>(low_); }
  uint32_t word(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, descriptor() + offset, 4);
    return v;
  }
  NTSTATUS create(uint32_t source, HANDLE* overlay, uint32_t address = 0xFFFFFFFFu) {
    DXGKARG_CREATEOVERLAY a{};
    a.VidPnSourceId = source;
    uint32_t privateData = address == 0xFFFFFFFFu ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low_)) : address;
    a.OverlayInfo.pPrivateDriverData = &privateData;
    a.OverlayInfo.PrivateDriverDataSize = sizeof privateData;
    const NTSTATUS status = ZtgCreateOverlay(adapter(), &a);
    *overlay = a.hOverlay;
    return status;
  }
  uint32_t mmio(uint32_t offset) { return ztplat::adapterRegPeek(chip_, ztplat::kAdapterMmio, offset, 4); }
  void setMmio(uint32_t offset, uint32_t value) { ztplat::adapterRegPoke(chip_, ztplat::kAdapterMmio, offset, 4, value); }
  uint32_t bankSelect() { return ztplat::adapterRegPeek(chip_, ztplat::kAdapterVgaSeq, 0x26, 1); }
  bool stubCalled(const char* name) {
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i)
      if (std::string(ZtgmStubLogEntry(i)) == name) return true;
    return false;
  }

  void* low_ = MAP_FAILED;
  ztplat::ZtAdapter* chip_ = nullptr;
};

std::vector<uint32_t> g_bankWrites;
uint32_t RecordBank(void*, ztplat::ZtAdapter*, ztplat::AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  g_bankWrites.push_back(value);
  return value;
}

TEST_F(OverlayTest, CreateSwitchesTheDescriptorsControllerOnAndDestroySwitchesItOff) {
  adapter()->views[0].litIgas[0] = 1;  // source 0 is shown by IGA2
  setMmio(0x8190, 0xFFFFFFFFu);
  HANDLE first = nullptr;
  ASSERT_EQ(create(0, &first), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x8190), 0xF180FFFFu);
  ASSERT_EQ(ZtgDestroyOverlay(first), STATUS_SUCCESS);
  descriptor()[0x7A] = 0;
  // The bank select as the engine switch writes it: IGA2's bank, the busy
  // test (0x4F, then back to 0x40), IGA2's bank again, and IGA1's at the end.
  ztplat::adapterRegPoke(chip_, ztplat::kAdapterVgaSeq, 0x26, 1, 0x40);
  g_bankWrites.clear();
  const uint32_t hook = ztplat::adapterAddHook(chip_, ztplat::kAdapterVgaSeq, 0x26, 1, nullptr, RecordBank, nullptr);
  setMmio(0x8190, 0);
  setMmio(0x81AC, 0x1234);
  HANDLE overlay = nullptr;
  ASSERT_EQ(create(0, &overlay), STATUS_SUCCESS);
  ztplat::adapterRemoveHook(chip_, hook);
  EXPECT_EQ(g_bankWrites, (std::vector<uint32_t>{0x4F, 0x4F, 0x40, 0x4F, 0x40}));
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(descriptor()[0x7A], 1);
  EXPECT_EQ(word(0x70), 1u);
  EXPECT_EQ(word(0x74), 0u);
  EXPECT_TRUE(ztplat::adapterOverlayEngineOn(chip_, 1));
  EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 0));
  EXPECT_EQ(mmio(0x8190), 0x1800000u);
  EXPECT_EQ(mmio(0x81AC), 0u);
  EXPECT_EQ(bankSelect() & 0x0F, 0u);
  EXPECT_TRUE(ZtgmOverlayInUseOnIga(adapter(), 1));
  EXPECT_FALSE(ZtgmOverlayInUseOnIga(adapter(), 0));
  // A second overlay on the same controller, also through the escape entry.
  HANDLE second = nullptr;
  EXPECT_EQ(create(0, &second), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(ZtgmEnableOverlayCallback(adapter(), 1), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(ZtgmEnableOverlayCallback(adapter(), 2), STATUS_INVALID_PARAMETER) << "two controllers only";
  // The first controller is independent of it.
  setMmio(0x8190, 0xFFFFFFFFu);
  EXPECT_EQ(ZtgmEnableOverlayCallback(adapter(), 0), STATUS_SUCCESS);
  EXPECT_TRUE(ztplat::adapterOverlayEngineOn(chip_, 0));
  EXPECT_EQ(mmio(0x8190), 0xFFFFFFFFu);  // the enable entry resets nothing
  EXPECT_EQ(ZtgmDisableOverlayCallback(adapter(), 0), STATUS_SUCCESS);
  EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 0));
  EXPECT_EQ(mmio(0x8190), 0xFFFFF180u);
  EXPECT_TRUE(ztplat::adapterOverlayEngineOn(chip_, 1));
  // Flip touches nothing.
  DXGKARG_FLIPOVERLAY flip{};
  EXPECT_EQ(ZtgFlipOverlay(overlay, &flip), STATUS_SUCCESS);
  EXPECT_TRUE(ztplat::adapterOverlayEngineOn(chip_, 1));
  EXPECT_EQ(ZtgDestroyOverlay(overlay), STATUS_SUCCESS);
  EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 1));
  EXPECT_FALSE(ZtgmOverlayInUseOnIga(adapter(), 1));
  EXPECT_EQ(bankSelect() & 0x0F, 0u);
  EXPECT_EQ(extraBlocks(), 0);
  // Off twice changes nothing.
  setMmio(0x8190, 0x55);
  EXPECT_EQ(ZtgmDisableOverlayCallback(adapter(), 1), STATUS_SUCCESS);
  EXPECT_EQ(mmio(0x8190), 0x55u);
  EXPECT_NE(g_gpuPrinted.find("ZtgCreateOverlay() entered.\n"), std::string::npos);
}

// The split-channel path switches write the same register of each
// controller through the video-BIOS library: the second-channel path on
// (0x0D, keep 0xF2) sets bit 2, which the chip reads as that controller's
// overlay engine on, and off (0x09) clears it; the first-channel values
// (keep 0xF4) leave it; nothing of the other controller changes.
TEST_F(OverlayTest, TheSplitChannelPathsShareTheOverlayEnginesBit) {
  for (uint32_t iga : {0u, 1u}) {
    SCOPED_TRACE(iga);
    ZtgmSetIgaCr67Bit2(adapter(), iga, TRUE);
    EXPECT_TRUE(ztplat::adapterOverlayEngineOn(chip_, iga));
    EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 1 - iga));
    ZtgmSetIgaCr67Bit1(adapter(), iga, TRUE);
    ZtgmSetIgaCr67Bit1(adapter(), iga, FALSE);
    EXPECT_TRUE(ztplat::adapterOverlayEngineOn(chip_, iga)) << "the first-channel values keep bit 2";
    ZtgmSetIgaCr67Bit2(adapter(), iga, FALSE);
    EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, iga)) << "path off (0x09) clears bit 2";
  }
}

TEST_F(OverlayTest, DescriptorsTheDriverMayNotWriteAreRefusedWithNothingChanged) {
  HANDLE overlay = nullptr;
  DXGKARG_CREATEOVERLAY none{};
  EXPECT_EQ(ZtgCreateOverlay(adapter(), &none), STATUS_GRAPHICS_DRIVER_MISMATCH);
  EXPECT_EQ(create(0, &overlay, 0), STATUS_GRAPHICS_DRIVER_MISMATCH);
  EXPECT_EQ(create(0, &overlay, 0x7FFFF000u), STATUS_GRAPHICS_DRIVER_MISMATCH);  // past user space
  // A filled descriptor whose controller word names no controller.
  descriptor()[0x7A] = 1;
  const uint32_t bad = 5;
  std::memcpy(descriptor() + 0x70, &bad, 4);
  EXPECT_EQ(create(0, &overlay, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(low_))),
            STATUS_GRAPHICS_DRIVER_MISMATCH);
  EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 0));
  EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 1));
  EXPECT_FALSE(ZtgmOverlayInUseOnIga(adapter(), 0));
  EXPECT_EQ(extraBlocks(), 0);
  // No pool for the record.
  descriptor()[0x7A] = 0;
  ztplat::ntosFailPoolAllocation(1);
  EXPECT_EQ(create(0, &overlay), STATUS_INSUFFICIENT_RESOURCES);
  ztplat::ntosFailPoolAllocation(0);
  EXPECT_FALSE(ztplat::adapterOverlayEngineOn(chip_, 0));
}

// The escape interface's overlay keeps the hardware cursor off on its
// controller; switching the overlay off turns the cursor on again.
TEST_F(OverlayTest, TheEscapeInterfacesOverlayKeepsTheCursorOffOnItsController) {
  const uint32_t pixels[1] = {0xFF00FF00};
  DXGKARG_SETPOINTERSHAPE shape{};
  shape.Flags = DXGK_POINTERSHAPE_COLOR;
  shape.Width = shape.Height = 1;
  shape.Pitch = 4;
  shape.pPixels = pixels;
  shape.VidPnSourceId = 1;
  adapter()->gpu.present.views[1].igaWord = 1;
  ASSERT_EQ(ZtGSetPointerShape_mrd(adapter(), &shape), STATUS_SUCCESS);
  ASSERT_EQ(ZtgmEnableOverlayCallback(adapter(), 1), STATUS_SUCCESS);
  adapter()->gpu.overlays.stateByte = 1;
  adapter()->gpu.overlays.controllerByte = 1;
  DXGKARG_SETPOINTERPOSITION position{};
  position.VidPnSourceId = 1;
  position.X = 10;
  position.Y = 20;
  position.Flags = DXGK_POINTERPOSITION_VISIBLE;
  ASSERT_EQ(ZtGSetPointerPosition_mrd(adapter(), &position), STATUS_SUCCESS);
  EXPECT_EQ(ztplat::adapterCursorRegister(chip_, 1, 0x45), 0x08);
  ASSERT_EQ(ZtgmDisableOverlayCallback(adapter(), 1), STATUS_SUCCESS);
  EXPECT_EQ(ztplat::adapterCursorRegister(chip_, 1, 0x45), 0x09);
  EXPECT_EQ(adapter()->gpu.overlays.stateByte, 2);
  // Another controller's overlay leaves this cursor alone.
  adapter()->gpu.overlays.stateByte = 1;
  adapter()->gpu.overlays.controllerByte = 0;
  ASSERT_EQ(ZtGSetPointerPosition_mrd(adapter(), &position), STATUS_SUCCESS);
  EXPECT_EQ(ztplat::adapterCursorRegister(chip_, 1, 0x45), 0x09);
}

TEST_F(OverlayTest, TheDescriptorDescribesEachControllersPicture) {
  PresentViewWords& view = adapter()->gpu.present.views[0];
  view.modeWidth = 1024;
  view.modeHeight = 600;
  view.bitsPerPixel = 32;
  view.rotation = 3;
  adapter()->views[0].litDevices[0] = 0x2;
  adapter()->views[0].litDevices[1] = 0x4000;  // an HDMI output
  adapter()->views[0].litIgas[0] = 0;
  adapter()->views[0].litIgas[1] = 1;
  // IGA1 drives a 1366 x 768 panel unscaled, IGA2 scales.
  // The controllers' mode records as the mode setter leaves them (source
  // sizes from the parameters last set; scaling state 2: up-scaled).
  struct Iga {
    uint32_t viewport[2], source[2], target[2], scaling;
  } igas[2] = {{{1366, 768}, {1020, 600}, {1366, 768}, 1}, {{1280, 720}, {1024, 600}, {1280, 720}, 2}};
  for (uint32_t c = 0; c < 2; ++c) {
    IgaModeRecord& g = adapter()->modeSet.igas[c];
    g.inUse = 1;
    g.viewportWidth = igas[c].viewport[0];
    g.viewportHeight = igas[c].viewport[1];
    g.lastSet.sourceWidth = igas[c].source[0];
    g.lastSet.sourceHeight = igas[c].source[1];
    g.targetWidth = igas[c].target[0];
    g.targetHeight = igas[c].target[1];
    g.scalingState = igas[c].scaling;
  }
  struct Row {
    uint32_t offset, value;
  } unscaled[] = {
      {0x00, 1024}, {0x04, 600}, {0x08, 32},              // IGA1's triple
      {0x18, 0x2}, {0x1C, 1366}, {0x20, 768},            // device, viewport
      {0x24, 168}, {0x28, 84},                           // (1366 - 1020) / 2 & 0xFFF8, (768 - 600) / 2
      {0x2C, 1020}, {0x30, 600}, {0x3C, 0}, {0x40, 0},   // source, not scaled, no window
      {0x0C, 1024},                                      // IGA2's triple
      {0x44, 0x4000}, {0x48, 1280}, {0x50, 0}, {0x54, 0}, {0x68, 1},  // scaled: no offsets
      {0x70, 0}, {0x74, 1}, {0x7C, 3},
  };
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 0);
  for (const Row& r : unscaled) EXPECT_EQ(word(r.offset), r.value) << std::hex << r.offset;
  EXPECT_EQ(descriptor()[0x7A], 1);
  EXPECT_EQ(descriptor()[0x79], 0);
  // A controller whose record drives nothing is not described.
  adapter()->modeSet.igas[1].inUse = 0;
  std::memset(descriptor(), 0, kDescriptorBytes);
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 0);
  EXPECT_EQ(word(0x44), 0u);
  EXPECT_EQ(word(0x48), 0u);
  EXPECT_EQ(word(0x1C), 1366u);
  adapter()->modeSet.igas[1].inUse = 1;
  // Clone mode: the overlay goes to the HDMI output's controller.
  adapter()->gpu.multiPathFlag = 1;
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 1);
  EXPECT_EQ(descriptor()[0x79], 1);
  EXPECT_EQ(word(0x80), 1u);
  EXPECT_EQ(adapter()->gpu.overlays.controllerByte, 1);
  adapter()->views[0].litIgas[1] = 0;
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 1);
  EXPECT_EQ(word(0x80), 0u);
  // A CRT (bit 0) second device is no reason to move the overlay.
  adapter()->views[0].litDevices[1] = 0x1;
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 1);
  EXPECT_EQ(word(0x80), 1u);
  // Without clone mode each source describes its own view.
  adapter()->gpu.multiPathFlag = 0;
  adapter()->views[1].litIgas[0] = 1;
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 1);
  EXPECT_EQ(word(0x74), 1u);
  EXPECT_EQ(word(0x70), 0u);
  adapter()->views[1].litIgas[0] = 0;
  // One view per controller: only the view's own controller is described.
  std::memset(descriptor(), 0, kDescriptorBytes);
  adapter()->gpu.multiPathFlag = 0;
  adapter()->gpu.sammFlag = 1;
  adapter()->views[1].litIgas[0] = 1;
  adapter()->views[1].litDevices[0] = 0x8;
  adapter()->gpu.present.views[1].modeWidth = 800;
  EXPECT_EQ(ZtgmFillOverlayDescriptor(adapter(), descriptor(), 1), 0u);
  EXPECT_EQ(word(0x74), 1u);
  EXPECT_EQ(word(0x70), 0u);
  EXPECT_EQ(word(0x0C), 800u);
  EXPECT_EQ(word(0x44), 0x8u);
  EXPECT_EQ(word(0x00), 0u);
  EXPECT_EQ(descriptor()[0x78], 1);
  adapter()->views[0].litIgas[0] = 1;
  ZtgmFillOverlayDescriptor(adapter(), descriptor(), 0);
  EXPECT_EQ(word(0x70), 1u);
  EXPECT_EQ(word(0x74), 0u);
  // UpdateOverlay refills the descriptor it is given and copies the two
  // overlay registers.
  setMmio(0x8190, 0x11223344);
  setMmio(0x81DC, 0x55667788);
  adapter()->gpu.sammFlag = 0;
  HANDLE overlay = nullptr;
  ASSERT_EQ(create(0, &overlay), STATUS_SUCCESS);
  std::vector<uint8_t> update(kDescriptorBytes, 0);
  DXGKARG_UPDATEOVERLAY u{};
  u.OverlayInfo.pPrivateDriverData = update.data();
  u.OverlayInfo.PrivateDriverDataSize = kDescriptorBytes;
  EXPECT_EQ(ZtgUpdateOverlay(overlay, &u), STATUS_SUCCESS);
  uint32_t control, status;
  std::memcpy(&control, update.data() + 0x84, 4);
  std::memcpy(&status, update.data() + 0x88, 4);
  EXPECT_EQ(control, mmio(0x8190));
  EXPECT_EQ(status, 0x55667788u);
  EXPECT_EQ(update[0x7A], 1);
  EXPECT_EQ(ZtgDestroyOverlay(overlay), STATUS_SUCCESS);
}

}  // namespace
