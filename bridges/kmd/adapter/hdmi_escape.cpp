// The HDMI utility escape 0x4004: register reads of the HDMI engines for the
// control utility, the module's kind, the HD-audio switch and state, and the
// status refresh of the outputs behind the second engine. The request and
// reply are the caller's buffers with their lengths; a sub-command that
// would read past the request or write past the reply fails before it
// touches the chip or the reply.
#include <cstring>
#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "device_context.h"
#include "hd_audio_codecs.h"
#include "hdmi_module.h"

namespace {

constexpr uint32_t kChipMeridal = 0x900F, kChipKorvu = 0x6122;
constexpr uint32_t kOptionHdAudio = 0x800;
constexpr uint32_t kCodecControl1 = 0x82A0, kCodecControl2 = 0x33040;
constexpr uint32_t kVgaPorts = 0x8000;  // the VGA ports in the MMIO window
constexpr uint32_t kSequencer = 0x3C4, kCrtc = 0x3D4;
constexpr uint32_t kBlockWords = 9;

// The furthest byte each sub-command reads or writes (one past it).
constexpr uint32_t kRegisterReadRequestBytes = 42;  // byte 41: the bank
constexpr uint32_t kRegisterReplyBytes = 16;         // word 3
constexpr uint32_t kRegisterBlocksReplyBytes = 100;  // words 7-24
constexpr uint32_t kKindReplyBytes = 104;            // word 25
constexpr uint32_t kAudioSwitchRequestBytes = 52;    // word 12
constexpr uint32_t kAudioStateReplyBytes = 28;       // word 6

bool hdmiChip(const AdapterContext* a) { return a->familyDeviceId == kChipMeridal || a->familyDeviceId == kChipKorvu; }

// The word is copied byte by byte because the caller's buffer may not be aligned. Nothing is
// bounds-checked here, so the request length must already cover 4 * index + 4 bytes.
uint32_t requestWord(const uint8_t* request, uint32_t index) {
  uint32_t value;
  std::memcpy(&value, request + 4 * index, 4);
  return value;
}
void replyWord(void* reply, uint32_t index, uint32_t value) {
  std::memcpy(static_cast<uint8_t*>(reply) + 4 * index, &value, 4);
}

// Reads an indexed VGA register (index port, data port one above).
UCHAR readIndexed(AdapterContext* a, uint32_t port, UCHAR index) {
  // The index write must come directly before the data access, since both go through one port pair
  // and another index write in between would redirect the read. mmioBase is not tested here;
  // registerRead does that before its first call.
  volatile UCHAR* ports = a->mmioBase + kVgaPorts;
  WRITE_REGISTER_UCHAR(ports + port, index);
  return READ_REGISTER_UCHAR(ports + port + 1);
}
void writeIndexed(AdapterContext* a, uint32_t port, UCHAR index, UCHAR value) {
  volatile UCHAR* ports = a->mmioBase + kVgaPorts;
  WRITE_REGISTER_UCHAR(ports + port, index);
  WRITE_REGISTER_UCHAR(ports + port + 1, value);
}

// Sub-command 9.
bool registerRead(AdapterContext* a, const uint8_t* request, uint32_t requestLength, void* reply,
                  uint32_t replyLength) {
  if (!hdmiChip(a) || requestLength < kRegisterReadRequestBytes) return false;
  const uint32_t bank = request[41];
  // Past this test bank - 1 is 0 or 1, which makes it a valid index into registerBlocks and a
  // one-bit select value further down.
  if (bank != 1 && bank != 2) return false;
  const uint32_t kind = requestWord(request, 8);
  const uint32_t offset = requestWord(request, 9);
  // Byte 36 is also the first byte of word 9, so index and offset overlap in the request. Kind 0
  // uses the whole word as an MMIO offset, while kinds 1 and 2 use just this byte as a register
  // index.
  const UCHAR index = request[36];
  // Kind 3 is answered from the module's memory, so it needs no MMIO mapping and is handled before
  // that check. The first block fills words 7 to 15 and the second words 16 to 24, hence 4 * 25 =
  // 100 reply bytes.
  if (kind == 3) {
    if (replyLength < kRegisterBlocksReplyBytes || !a->hdmiModule) return false;
    const uint32_t (*blocks)[kBlockWords] = a->hdmiModule->registerBlocks[bank - 1];
    for (uint32_t i = 0; i < kBlockWords; ++i) {
      replyWord(reply, 7 + i, blocks[0][i]);
      replyWord(reply, 16 + i, blocks[1][i]);
    }
    return true;
  }
  if (kind > 3 || replyLength < kRegisterReplyBytes || !a->mmioBase) return false;
  uint32_t value = 0;
  switch (kind) {
    case 0:
      // The sum is taken in 64 bits so that a large offset cannot wrap: 0xFFFFFFFE + 4 would be 2
      // in 32 bits and pass the test.
      if (uint64_t{offset} + 4 > a->mmioLength) return false;
      value = READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + offset));
      break;
    case 1: {
      // Bit 0 of sequencer register 0x26 selects the bank for the CRTC read that follows: bank 1
      // writes 0, bank 2 writes 1. The other seven bits are written back as read.
      const UCHAR select = readIndexed(a, kSequencer, 0x26);
      writeIndexed(a, kSequencer, 0x26, static_cast<UCHAR>((select & 0xFE) | (bank - 1)));
      value = readIndexed(a, kCrtc, index);
      break;
    }
    // Kinds above 3 were refused and 3 has returned, so this is kind 2. It sets bit 0x80 of
    // register 0x8F first, then uses bit 0x08 of 0xA8 to choose the bank, and reads the sequencer
    // register last.
    default: {
      writeIndexed(a, kSequencer, 0x8F, static_cast<UCHAR>(readIndexed(a, kSequencer, 0x8F) | 0x80));
      const UCHAR path = readIndexed(a, kSequencer, 0xA8);
      writeIndexed(a, kSequencer, 0xA8, static_cast<UCHAR>(bank == 2 ? path | 0x08 : path & 0xF7));
      value = readIndexed(a, kSequencer, index);
      break;
    }
  }
  replyWord(reply, 3, value);
  return true;
}

// Sub-command 17: request word 12 non-zero switches HD audio on.
bool audioSwitch(AdapterContext* a, const uint8_t* request, uint32_t requestLength) {
  if (!hdmiChip(a)) {
    ZTG_PRINT(0, "We can only enable HD audio on Meridal2 or Meridal3 or Tessik!!! \n");
    return false;
  }
  if (requestLength < kAudioSwitchRequestBytes || !a->hdmiModule) return false;
  HdmiModule* m = a->hdmiModule;
  if (requestWord(request, 12) != 0) {
    // The Enable operations of the HDMI module test this flag and return early while it is 0, so
    // the switch also decides what the next Enable programs.
    m->audioOn = 1;
    ZtgmCBiosWriteReg(a, 8, 0xF1, 0x40, 0xBF);
    // The read-back of bit 0x40 chooses the debug message and nothing else. The feature flag, the
    // codec registers and the controller call follow whichever way it reads.
    if (ZtgmCBiosReadReg(a, 8, 0xF1) & 0x40)
      ZTG_PRINT(1, "HD audio is enabled,you should refresh the Device manager !!! \n");
    else
      ZTG_PRINT(0, "HD audio can't be enabled !!! \n");
    a->featureFlags |= kOptionHdAudio;
    if (a->mmioBase) {
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + kCodecControl1), 0x11);
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + kCodecControl2), 0x11);
    }
    ZtgmEnableHdAudioController(a);
  } else {
    m->audioOn = 0;
    ZtgmCBiosWriteReg(a, 8, 0xF1, 0x00, 0xBF);
    if (ZtgmCBiosReadReg(a, 8, 0xF1) & 0x40)
      ZTG_PRINT(0, "HD audio controller can't be disabled,you should refresh the Device manager !!! \n");
    else
      ZTG_PRINT(1, "HD audio controller is disable !!! \n");
    a->featureFlags &= ~kOptionHdAudio;
    if (a->mmioBase) {
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + kCodecControl1), 0);
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(a->mmioBase + kCodecControl2), 0);
    }
  }
  return true;
}

}  // namespace

BOOLEAN ZtgEscHdmiDispatch(AdapterContext* adapter, const void* request, uint32_t requestLength, void* reply,
                           uint32_t replyLength) {
  if (!adapter || !request || requestLength < 4) return FALSE;
  // A null reply counts as zero bytes long, so the length checks below refuse it and no
  // sub-command writes through the null pointer.
  if (!reply) replyLength = 0;
  const auto* in = static_cast<const uint8_t*>(request);
  switch (requestWord(in, 0)) {
    // Sub-commands 2 to 6 are accepted without reading further or writing a reply.
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: return TRUE;
    case 9: return registerRead(adapter, in, requestLength, reply, replyLength) ? TRUE : FALSE;
    case 16: {
      if (replyLength < kKindReplyBytes) return FALSE;
      // Byte 16 is 2 on the two chips hdmiChip accepts and 1 on others. Word 25 ends at byte 104,
      // which sets the length demanded above.
      static_cast<uint8_t*>(reply)[16] = hdmiChip(adapter) ? 2 : 1;
      replyWord(reply, 25, adapter->familyDeviceId);
      return TRUE;
    }
    case 17: return audioSwitch(adapter, in, requestLength) ? TRUE : FALSE;
    case 18:
      if (replyLength < kAudioStateReplyBytes || !adapter->hdmiModule) return FALSE;
      // This is the flag held by the module, as set at initialisation or by sub-command 17, not a
      // fresh reading of the hardware.
      replyWord(reply, 6, adapter->hdmiModule->audioOn);
      return TRUE;
    case 23:
      // Outputs that are not active are skipped, and the status returned in scratch is dropped
      // because the call is made for the refresh. The sub-command succeeds even when none of the
      // four is active.
      for (uint32_t device : {kDevHdmi3, kDevHdmi4, kDevDvi3, kDevDvi4}) {
        if (!(adapter->activeDevices & device)) continue;
        ULONG scratch = 0;
        ZtgmBiosGetDevicesStatusDefault(adapter, device, &scratch, 1);
      }
      return TRUE;
    default: return FALSE;
  }
}
