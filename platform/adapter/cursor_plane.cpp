// The hardware cursor of the two display controllers: the cursor registers
// of each controller's CRTC bank (sequencer 0x26 picks the bank) and the
// 64x64 cursor image the scan-out draws over the picture at the cursor's
// position; the bank also holds each controller's overlay engine switch.
#include <cstring>

#include "adapter_control.h"
#include "adapter_engine.h"

namespace ztplat {

namespace {

constexpr uint8_t kBankSelect = 0x26;  // sequencer: low nibble 0xF = IGA2's CRTC bank
constexpr uint32_t kSide = 64;
constexpr uint32_t kImageBytes = 0x4000;

// CRTC registers of the cursor.
constexpr uint8_t kControl = 0x45;  // bit 0 on, bits 2-3 image format
constexpr uint8_t kXHigh = 0x46, kXLow = 0x47, kYHigh = 0x48, kYLow = 0x49;
constexpr uint8_t kAddress13 = 0x4C, kAddress5 = 0x4D, kXOffset = 0x4E, kYOffset = 0x4F;
constexpr uint8_t kAddress21 = 0x54, kAddress29 = 0x57;

uint32_t selectedBank(ZtAdapter* adapter) {
  return (adapterRegPeek(adapter, kAdapterVgaSeq, kBankSelect, 1) & 0x0F) == 0x0F ? 1 : 0;
}

constexpr uint8_t kOverlayEngine = 0x67;  // bit 2: the controller's overlay engine on

// IGA1's bank is the CRTC register file itself; IGA2 has its own copies.
uint8_t& secondBank(AdapterEngine* e, uint32_t index) {
  if (index == kOverlayEngine) return e->iga2OverlayEngine;
  return e->iga2CursorRegs[index - kAdapterCursorFirstRegister];
}

uint8_t bankRegister(AdapterEngine* e, uint32_t controller, uint32_t index) {
  return controller ? secondBank(e, index) : static_cast<uint8_t>(adapterRegPeek(e->adapter, kAdapterVgaCrtc, index, 1));
}

// A banked register reads from the bank selected now.
uint32_t bankRead(void* context, ZtAdapter* adapter, AdapterRegSpace, uint32_t offset, uint32_t size, uint32_t stored) {
  auto* e = static_cast<AdapterEngine*>(context);
  if (size != 1 || !selectedBank(adapter)) return stored;
  return secondBank(e, offset);
}

// A write lands in the selected bank.
uint32_t bankWrite(void* context, ZtAdapter* adapter, AdapterRegSpace, uint32_t offset, uint32_t size, uint32_t stored,
                   uint32_t value) {
  auto* e = static_cast<AdapterEngine*>(context);
  if (size != 1 || !selectedBank(adapter)) return value;
  secondBank(e, offset) = static_cast<uint8_t>(value);
  return stored;
}

struct CursorState {
  bool on;
  uint32_t format;  // 0 mono, 1 masked colour, 2 colour
  uint64_t address;
  uint32_t x, y, xOffset, yOffset;
};

CursorState cursorState(AdapterEngine* e, uint32_t controller) {
  auto r = [&](uint8_t index) -> uint32_t { return bankRegister(e, controller, index); };
  CursorState s{};
  s.on = r(kControl) & 1;
  s.format = (r(kControl) >> 2) & 3;
  s.address = uint64_t{r(kAddress29) & 1u} << 29 | uint64_t{r(kAddress21)} << 21 | uint64_t{r(kAddress13)} << 13 |
              uint64_t{r(kAddress5)} << 5;
  s.x = r(kXHigh) << 8 | r(kXLow);
  s.y = r(kYHigh) << 8 | r(kYLow);
  s.xOffset = r(kXOffset);
  s.yOffset = r(kYOffset);
  return s;
}

bool monoBit(const uint8_t* image, uint32_t row, uint32_t column, uint32_t half) {
  const uint8_t byte = image[row * 16 + (column / 16) * 4 + half * 2 + (column % 16) / 8];
  return (byte >> (7 - column % 8)) & 1;
}

// One cursor pixel over one screen pixel (colour in bits 0-23; the screen
// pixel's top byte stays).
uint32_t composePixel(uint32_t format, const uint8_t* image, uint32_t row, uint32_t column, uint32_t screen) {
  const uint32_t keep = screen & 0xFF000000u;
  if (format == 0) {
    const bool andBit = monoBit(image, row, column, 0), xorBit = monoBit(image, row, column, 1);
    uint32_t c = andBit ? screen & 0xFFFFFFu : 0;
    if (xorBit) c ^= 0xFFFFFFu;
    return keep | c;
  }
  uint32_t p;
  std::memcpy(&p, image + row * 256 + column * 4, 4);
  if (format == 1) {
    // Bit 25: the colour is combined (exclusive or) with the screen; else it replaces it.
    const uint32_t colour = p & 0xFFFFFFu;
    return keep | ((p & 0x02000000u) ? (screen & 0xFFFFFFu) ^ colour : colour);
  }
  const uint32_t a = p >> 24;
  uint32_t c = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t s = (p >> shift) & 0xFF, d = (screen >> shift) & 0xFF;
    c |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return keep | c;
}

}  // namespace

void adapterAttachCursorPlane(AdapterEngine* e) {
  e->hooks.push_back(adapterAddHook(e->adapter, kAdapterVgaCrtc, kAdapterCursorFirstRegister,
                                    kAdapterCursorRegisterCount, bankRead, bankWrite, e));
  e->hooks.push_back(adapterAddHook(e->adapter, kAdapterVgaCrtc, kOverlayEngine, 1, bankRead, bankWrite, e));
}

void adapterComposeCursorPlane(AdapterEngine* e, uint32_t controller, uint32_t width, uint32_t height,
                               uint32_t bitsPerPixel, std::vector<uint32_t>* pixels) {
  const CursorState s = cursorState(e, controller);
  if (!s.on || s.format == 3 || bitsPerPixel != 32 || s.xOffset >= kSide || s.yOffset >= kSide) return;
  uint8_t image[kImageBytes];
  if (!adapterGpuRead(e->adapter, s.address, image, kImageBytes)) return;
  for (uint32_t row = s.yOffset; row < kSide; ++row) {
    const uint32_t y = s.y + row - s.yOffset;
    if (y >= height) break;
    for (uint32_t column = s.xOffset; column < kSide; ++column) {
      const uint32_t x = s.x + column - s.xOffset;
      if (x >= width) break;
      uint32_t& screen = (*pixels)[size_t{y} * width + x];
      screen = composePixel(s.format, image, row, column, screen);
    }
  }
}

uint8_t adapterCursorRegister(ZtAdapter* adapter, uint32_t controller, uint8_t index) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || controller > 1 || index < kAdapterCursorFirstRegister ||
      index >= kAdapterCursorFirstRegister + kAdapterCursorRegisterCount)
    return 0;
  std::lock_guard g(e->lock);
  return bankRegister(e, controller, index);
}

}  // namespace ztplat

namespace ztplat {

bool adapterOverlayEngineOn(ZtAdapter* adapter, uint32_t controller) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || controller > 1) return false;
  std::lock_guard g(e->lock);
  return (bankRegister(e, controller, kOverlayEngine) & 0x04) != 0;
}

}  // namespace ztplat
