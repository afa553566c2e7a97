// The library programs the chip's display controllers: a CRTC register
// written through CBiosWriteReg also reaches the chip through the VGA
// index and data ports of the MMIO window, in the bank of its controller
// (sequencer 0x26: low nibble 0xF for IGA2, 0 for IGA1), and the bank is
// left at IGA1 afterwards; a sequencer register reaches the chip through
// the sequencer's index and data ports.
#include "ztbios_state.h"

namespace ztplat::bios {

namespace {

constexpr uint32_t kSeqIndex = 0x83C4, kSeqData = 0x83C5;
constexpr uint32_t kCrtcIndex = 0x83D4, kCrtcData = 0x83D5;
constexpr uint8_t kBankSelect = 0x26;

void selectBank(const CBiosCallbacks& c, void* adapter, bool second) {
  c.WriteMmio8(adapter, kSeqIndex, kBankSelect);
  const uint8_t old = c.ReadMmio8(adapter, kSeqData);
  c.WriteMmio8(adapter, kSeqData, static_cast<uint8_t>(second ? old | 0x0F : old & 0xF0));
}

}  // namespace

void forwardCrtcWrite(State& s, const Extension& ext, uint8_t type, uint8_t index, uint8_t value) {
  if (type != CBIOS_REG_CRTC_IGA1 && type != CBIOS_REG_CRTC_IGA2 && type != CBIOS_REG_SEQUENCER) return;
  const CBiosCallbacks& c = s.callbacks;
  void* adapter = ext.params.Adapter;
  if (!adapter || !c.WriteMmio8 || !c.ReadMmio8) return;
  if (type == CBIOS_REG_SEQUENCER) {
    c.WriteMmio8(adapter, kSeqIndex, index);
    c.WriteMmio8(adapter, kSeqData, value);
    return;
  }
  selectBank(c, adapter, type == CBIOS_REG_CRTC_IGA2);
  c.WriteMmio8(adapter, kCrtcIndex, index);
  c.WriteMmio8(adapter, kCrtcData, value);
  if (type == CBIOS_REG_CRTC_IGA2) selectBank(c, adapter, false);
}

}  // namespace ztplat::bios
