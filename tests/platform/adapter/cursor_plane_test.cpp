// The hardware cursor as the scan-out shows it: the CRTC cursor registers of
// each controller's bank reached through the VGA ports of the MMIO window,
// the three image formats over a known picture, the image's offsets and the
// screen's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kScreen = 0x400000;  // picture of 128 x 96, pitch 512
constexpr uint32_t kWidth = 128, kHeight = 96;
constexpr uint32_t kImage = 0x123460;   // a cursor image (32-byte aligned)
constexpr uint32_t kBackground = 0xAA102030;

class CursorPlane : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) word(kScreen + i * 4) = kBackground;
    for (uint32_t k : {0u, 1u}) {
      adapterRegWrite(a_, kAdapterMmio, k ? 0x81B0 : 0x81C0, 4, kScreen >> 2);
      adapterRegWrite(a_, kAdapterMmio, k ? 0x81B8 : 0x81C8, 4, kWidth * 4);
    }
  }
  void TearDown() override { adapterDestroy(a_); }
  uint32_t& word(uint32_t offset) { return *reinterpret_cast<uint32_t*>(adapterVideoMemory(a_) + offset); }
  // One CRTC register of a controller, as the driver writes it: the bank
  // through sequencer 0x26, then the CRTC index and data ports.
  void crtc(uint32_t controller, uint8_t index, uint8_t value) {
    adapterRegWrite(a_, kAdapterMmio, 0x83C4, 2, controller ? 0x4F26 : 0x4026);
    adapterRegWrite(a_, kAdapterMmio, 0x83D4, 1, index);
    adapterRegWrite(a_, kAdapterMmio, 0x83D5, 1, value);
    adapterRegWrite(a_, kAdapterMmio, 0x83C4, 2, 0x4026);
  }
  void place(uint32_t controller, uint32_t address, uint32_t x, uint32_t y, uint8_t mode, uint8_t xOffset = 0,
             uint8_t yOffset = 0) {
    crtc(controller, 0x4C, static_cast<uint8_t>(address >> 13));
    crtc(controller, 0x4D, static_cast<uint8_t>(address >> 5));
    crtc(controller, 0x54, static_cast<uint8_t>(address >> 21));
    crtc(controller, 0x57, static_cast<uint8_t>(address >> 29 & 1));
    crtc(controller, 0x46, static_cast<uint8_t>(x >> 8));
    crtc(controller, 0x47, static_cast<uint8_t>(x));
    crtc(controller, 0x49, static_cast<uint8_t>(y));
    crtc(controller, 0x4E, xOffset);
    crtc(controller, 0x4F, yOffset);
    crtc(controller, 0x48, static_cast<uint8_t>(y >> 8));
    crtc(controller, 0x45, mode);
  }
  std::vector<uint32_t> frame(uint32_t controller) {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(adapterReadScanout(a_, controller, kWidth, kHeight, 32, &pixels));
    return pixels;
  }
  ZtAdapter* a_ = nullptr;
};

TEST_F(CursorPlane, EachControllerKeepsItsOwnCursorRegisters) {
  crtc(0, 0x47, 0x11);
  crtc(1, 0x47, 0x22);
  EXPECT_EQ(adapterCursorRegister(a_, 0, 0x47), 0x11);
  EXPECT_EQ(adapterCursorRegister(a_, 1, 0x47), 0x22);
  crtc(0, 0x44, 0x33);
  crtc(0, 0x58, 0x44);
  for (uint8_t outside : {0x44, 0x58}) EXPECT_EQ(adapterCursorRegister(a_, 0, outside), 0) << int{outside};
  EXPECT_EQ(adapterCursorRegister(a_, 2, 0x47), 0);
  // A read through the ports answers from the bank selected.
  adapterRegWrite(a_, kAdapterMmio, 0x83C4, 2, 0x4F26);
  adapterRegWrite(a_, kAdapterMmio, 0x83D4, 1, 0x47);
  EXPECT_EQ(adapterRegRead(a_, kAdapterMmio, 0x83D5, 1), 0x22u);
  adapterRegWrite(a_, kAdapterMmio, 0x83C4, 2, 0x4026);
  EXPECT_EQ(adapterRegRead(a_, kAdapterMmio, 0x83D5, 1), 0x11u);
  // A cursor on IGA2 leaves IGA1's picture alone.
  for (uint32_t i = 0; i < 1024; ++i) word(kImage + i * 16) = 0, word(kImage + i * 16 + 4) = 0;
  place(1, kImage, 0, 0, 0x01);
  EXPECT_EQ(frame(0)[0], kBackground);
  EXPECT_EQ(frame(1)[0], 0xAA000000u);  // mono AND 0, XOR 0: black
}

// Mono: per 16-pixel pair an AND and an XOR word, each byte's top bit first.
TEST_F(CursorPlane, MonoPixelsFollowTheirAndAndXorBits) {
  std::memset(adapterVideoMemory(a_) + kImage, 0, 0x4000);
  for (uint32_t row = 0; row < 64; ++row)
    for (uint32_t pair = 0; pair < 4; ++pair) word(kImage + row * 16 + pair * 4) = 0x0000FFFF;  // transparent
  // Row 0, pixels 0-3: AND 1 XOR 0 screen, AND 0 XOR 0 black, AND 0 XOR 1 white, AND 1 XOR 1 inverted.
  adapterVideoMemory(a_)[kImage + 0] = 0x9F;  // AND bits 1001 1111
  adapterVideoMemory(a_)[kImage + 2] = 0x30;  // XOR bits 0011 0000
  // Row 1, pixel 24 (pair 1, second byte, top bit): black.
  adapterVideoMemory(a_)[kImage + 16 + 4 + 1] = 0x7F;
  place(0, kImage, 10, 20, 0x01);
  const std::vector<uint32_t> f = frame(0);
  auto at = [&](uint32_t x, uint32_t y) { return f[y * kWidth + x]; };
  EXPECT_EQ(at(10, 20), kBackground);
  EXPECT_EQ(at(11, 20), 0xAA000000u);
  EXPECT_EQ(at(12, 20), 0xAAFFFFFFu);
  EXPECT_EQ(at(13, 20), 0xAAEFDFCFu);
  EXPECT_EQ(at(10 + 24, 21), 0xAA000000u);
  EXPECT_EQ(at(10 + 25, 21), kBackground);
  EXPECT_EQ(at(9, 20), kBackground);
  // Off: the picture as it is.
  crtc(0, 0x45, 0x00);
  EXPECT_EQ(frame(0)[20 * kWidth + 11], kBackground);
}

TEST_F(CursorPlane, ColourFormatsDrawBlendAndCombine) {
  struct Row {
    uint8_t mode;
    uint32_t image;
    uint32_t shown;
  } rows[] = {
      {0x09, 0xFF112233, 0xAA112233},  // colour, opaque
      {0x09, 0x00112233, kBackground},  // colour, transparent
      {0x09, 0x80FF0000, 0xAA881018},   // colour, half: (255 x 128 + 16 x 127 + 127) / 255 = 0x88, ...
      {0x05, 0x00112233, 0xAA112233},  // masked: drawn
      {0x05, 0x02000000, kBackground},  // masked: the transparent fill
      {0x05, 0x03FFFFFF, 0xAAEFDFCF},  // masked: inverted
      {0x05, 0x02112233, 0xAA010203},  // masked: combined with the screen
      {0x0D, 0xFF112233, kBackground},  // format 3: nothing
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.image);
    for (uint32_t i = 0; i < 4096; ++i) word(kImage + i * 4) = r.mode == 0x05 ? 0x02000000 : 0;
    word(kImage + 2 * 256 + 3 * 4) = r.image;  // row 2, column 3
    place(0, kImage, 40, 50, r.mode);
    const std::vector<uint32_t> f = frame(0);
    EXPECT_EQ(f[52 * kWidth + 43], r.shown);
    EXPECT_EQ(f[52 * kWidth + 44], kBackground);
  }
}

// Offsets hide the image's first rows and columns (a pointer partly off the
// top-left edge); the right and bottom edges cut it; a high address bit.
TEST_F(CursorPlane, OffsetsAndEdgesCutTheImage) {
  constexpr uint32_t kHigh = 0x0F000000;  // address bits 21-28 only
  for (uint32_t i = 0; i < 4096; ++i) word(kHigh + i * 4) = 0xFF000000u | i;  // pixel (r, c) = r * 64 + c
  place(0, kHigh, 0, 0, 0x09, 10, 5);
  std::vector<uint32_t> f = frame(0);
  EXPECT_EQ(f[0] & 0xFFFFFF, 5u * 64 + 10);
  EXPECT_EQ(f[1 * kWidth + 53] & 0xFFFFFF, 6u * 64 + 63);
  EXPECT_EQ(f[1 * kWidth + 54], kBackground);
  EXPECT_EQ(f[59 * kWidth], kBackground);
  place(0, kHigh, kWidth - 2, kHeight - 1, 0x09);
  f = frame(0);
  EXPECT_EQ(f[(kHeight - 1) * kWidth + kWidth - 1] & 0xFFFFFF, 1u);
  EXPECT_EQ(f[(kHeight - 1) * kWidth + kWidth - 2] & 0xFFFFFF, 0u);
  // The hidden pointer sits at X 4095, past every screen.
  place(0, kHigh, 4095, 0, 0x09);
  f = frame(0);
  for (uint32_t x = 0; x < kWidth; ++x) ASSERT_EQ(f[x], kBackground);
}

}  // namespace
