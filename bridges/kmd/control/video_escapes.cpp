// The 32-byte video escapes of the Direct3D video path: small state blocks
// the path shares between its processes, the video stream table that
// raises the video clock while streams play, the colour enhancement state,
// the flip pacing set-up and a few queries. Every address in a record is
// checked for the calling process's user space before it is read or written
// (a failed check raises and ends the escape).
#include <algorithm>
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/power_management.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"
#include "gpu/kmd_gpu.h"

#include <dxgk/dxgk_memory.h>

namespace {

// Answers one escape per call by switching on the first word of the caller's record, then copies a
// small block to or from the adapter's control state or hands the record to a helper. A block
// stored by one call stays in the adapter until another call reads it, which is how processes
// exchange data here. The stream slots follow an order: a device registers a slot, updates it and
// releases it, and the count of taken slots decides when the video clock level changes.
// ZtgmReleaseVideoStreams shares the release step with the escape, so owners, count and clock
// level stay in step on both paths.
constexpr NTSTATUS kMismatch = STATUS_GRAPHICS_DRIVER_MISMATCH;
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002u);
constexpr uint32_t kCinematicOutputs = 0x720C;
constexpr uint32_t kVideoClockFeature = 0x1000000;
constexpr uint16_t kNoVideoClockChip = 0x10CF;
constexpr uint32_t kStreamSlots = 32;
constexpr ULONG kIoctlPackedPixelMonitorInfo = 0x232D20;

// Positions of the eight 32-bit words in a record. The meaning depends on the code: kOutput is an
// address for most codes, but codes 7 and 20 put their answer straight into that word.
enum Word { kCode = 0, kInput = 1, kValue2 = 2, kInputLength = 3, kOutput = 4, kValue5 = 5, kOutputLength = 6, kExtra = 7 };

// Addresses travel as 32-bit words, so they are zero-extended and can name just the low 4 GB of
// the process.
void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }
const void* readable(uint32_t address, uint32_t length) {
  // An alignment of 1 accepts any byte address. The probe runs while the arguments of the copy are
  // evaluated, so it comes before the copy touches memory.
  ProbeForRead(userAddress(address), length, 1);
  return userAddress(address);
}
void* writable(uint32_t address, uint32_t length) {
  ProbeForWrite(userAddress(address), length, 1);
  return userAddress(address);
}

bool bivista(const AdapterContext* adapter) {
  return adapter->igaCurrentDevices[0] && adapter->igaCurrentDevices[1] && !adapter->gpu.sammFlag;
}

// Both conditions gate the raise and the drop of the clock alike, so a chip that never had its
// level raised here is not lowered either.
bool videoClockFollowsStreams(const AdapterContext* adapter) {
  return adapter->deviceId != kNoVideoClockChip && (adapter->featureFlags & kVideoClockFeature) != 0;
}

NTSTATUS colourState(AdapterContext* adapter, const uint32_t* rec) {
  const uint32_t length = rec[kOutputLength];
  // A length of 0 is a valid request: it skips the copy and still refreshes overlayColourState
  // below.
  if (length != 24 && length != 0) return kMismatch;
  const TintraState& t = adapter->control.tintra;
  const uint32_t cinematicActive = t.cinematicMode && bivista(adapter) && !adapter->gpu.sammFlag &&
                                   (adapter->activeDevices & kCinematicOutputs) != 0;
  if (length == 24) {
    const uint32_t words[6] = {t.colour, t.level, t.mode, cinematicActive, adapter->control.overlay.tonalAdjustment,
                               t.nonlinearScaling};
    std::memcpy(writable(rec[kOutput], 24), words, sizeof(words));
  }
  // Recomputed on each accepted call, so the flag falls back to 0 once cinematic mode, the second
  // display or both overlays are gone.
  adapter->control.video.overlayColourState =
      cinematicActive && (ZtgmOverlayInUseOnIga(adapter, 0) || ZtgmOverlayInUseOnIga(adapter, 1)) ? 1 : 0;
  return STATUS_SUCCESS;
}

// Takes the first free slot, marks it in word 14, records the device as its owner and returns the
// slot number in the caller's word 14. With all 32 slots taken the caller gets 0xFFFFFFFF and
// nothing else changes.
void registerStream(AdapterContext* adapter, void* device, uint32_t* request) {
  VideoEscapeState& v = adapter->control.video;
  for (uint32_t slot = 0; slot < kStreamSlots; ++slot) {
    if (adapter->videoStreams[slot][14] != 0) continue;
    adapter->videoStreams[slot][14] = 1;
    v.streamOwners[slot] = device;
    request[14] = slot;
    // The level is raised on the step from 0 to 1 streams; a second or third stream just adds to
    // the count.
    if (++v.streamCount == 1 && videoClockFollowsStreams(adapter)) ZtgmSetVideoClockLevel(adapter, 1);
    return;
  }
  request[14] = 0xFFFFFFFFu;
}

void releaseSlot(AdapterContext* adapter, uint32_t slot) {
  VideoEscapeState& v = adapter->control.video;
  adapter->videoStreams[slot][14] = 0;
  v.streamOwners[slot] = nullptr;
  // The test for a nonzero count keeps it from wrapping below zero, and the clock drops when the
  // last stream goes.
  if (v.streamCount && --v.streamCount == 0 && videoClockFollowsStreams(adapter)) ZtgmSetVideoClockLevel(adapter, 0);
}

// Works on a 60-byte request of 15 words in the caller's memory. Word 11 selects the mode: any
// value but 0xFFFFFFFF is stored in slot 0 and ends the call; otherwise word 13 is the command and
// word 14 the slot.
NTSTATUS streamTable(AdapterContext* adapter, void* device, const uint32_t* rec) {
  auto* request = static_cast<uint32_t*>(writable(rec[kInput], 60));
  if (request[11] != 0xFFFFFFFFu) {
    adapter->videoStreams[0][11] = request[11];
    return STATUS_SUCCESS;
  }
  const uint32_t command = request[13];
  if (command == 1) {
    registerStream(adapter, device, request);
    return STATUS_SUCCESS;
  }
  // The slot is copied to a local so that the range test, the owner test and the table index all
  // use one value, whatever happens to the caller's memory meanwhile.
  const uint32_t slot = request[14];
  // This also absorbs the 0xFFFFFFFF that a failed registration handed out: later calls with it
  // succeed and change nothing.
  if (slot >= kStreamSlots) return STATUS_SUCCESS;
  // A slot is unregistered and described only by the device that holds it.
  if (adapter->videoStreams[slot][14] == 0 || adapter->control.video.streamOwners[slot] != device) {
    return STATUS_SUCCESS;
  }
  if (command == 2) releaseSlot(adapter, slot);
  // Words 11, 13 and 14 are left out of the copy. Word 14 is the in-use mark, so copying it would
  // let a request alter the slot's state behind the stream count.
  for (uint32_t w = 0; w <= 10; ++w) adapter->videoStreams[slot][w] = request[w];
  adapter->videoStreams[slot][12] = request[12];
  return STATUS_SUCCESS;
}

// The lower two limits are exclusive and the last is inclusive: 675 gives 0, 676 gives 1, 876 and
// 1000 give 2, 1001 gives 3.
uint32_t chipClass(uint32_t maxIclk) {
  if (maxIclk < 676) return 0;
  if (maxIclk < 876) return 1;
  if (maxIclk <= 1000) return 2;
  return 3;
}

NTSTATUS packedPixelMonitorInfo(AdapterContext* adapter, const uint32_t* rec) {
  // The multi-function request {497, 16 bytes}: the bridge drops the
  // sub-code word and asks for 16 input and 40 output bytes.
  if (rec[kInputLength] < 16 || rec[kOutputLength] < 40) return STATUS_INVALID_PARAMETER;
  // The input is copied to a local array, so the request handler works on a fixed copy, while the
  // output goes straight to the probed caller buffer.
  uint32_t input[4];
  std::memcpy(input, readable(rec[kInput], sizeof(input)), sizeof(input));
  void* output = writable(rec[kOutput], rec[kOutputLength]);
  STATUS_BLOCK status{};
  VIDEO_REQUEST_PACKET packet{};
  packet.IoControlCode = kIoctlPackedPixelMonitorInfo;
  packet.StatusBlock = &status;
  packet.InputBuffer = input;
  // The length check above keeps the subtraction from wrapping, and the cap keeps the length
  // within the local array: 20 bytes give 16, and 64 bytes give 16 as well.
  packet.InputBufferLength = std::min<uint32_t>(rec[kInputLength] - 4, sizeof(input));
  packet.OutputBuffer = output;
  packet.OutputBufferLength = rec[kOutputLength];
  ZtgmStartIO(adapter, &packet, 0);
  return status.Status;
}

}  // namespace

// Dispatches one record, which must hold all eight words because the handlers index up to word 7.
// A wrong block length gives kMismatch in the cases that test it, and an unknown code gives
// STATUS_INVALID_PARAMETER.
NTSTATUS ZtgmVideoEscape(AdapterContext* adapter, const _DXGKARG_ESCAPE* args) {
  auto* rec = static_cast<uint32_t*>(args->pPrivateDriverData);
  VideoEscapeState& v = adapter->control.video;
  switch (rec[kCode]) {
    case 3: return colourState(adapter, rec);
    case 6:
      // Only the two overlays have a kind.
      if (rec[kValue2] < 2) adapter->control.overlayVideoKinds[rec[kValue2]] = rec[kExtra];
      return STATUS_SUCCESS;
    case 7: {
      const auto caller = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(PsGetCurrentProcessId()));
      // Process id 0 stands for no owner yet, and the first caller becomes the owner. Another
      // process finds 1 in its output word; the owner calling again finds that word unchanged, so
      // a caller should clear it beforehand.
      if (v.ownerProcessId == 0) {
        v.ownerProcessId = caller;
      } else if (v.ownerProcessId != caller) {
        rec[kOutput] = 1;
      }
      return STATUS_SUCCESS;
    }
    case 8:
      if (rec[kInputLength] != 16) return kMismatch;
      std::memcpy(v.block1, readable(rec[kInput], 16), 16);
      return STATUS_SUCCESS;
    case 9:
      if (rec[kOutputLength] != 16) return kMismatch;
      std::memcpy(writable(rec[kOutput], 16), v.block1, 16);
      return STATUS_SUCCESS;
    case 10: {
      if (rec[kInputLength] != 256 || rec[kOutputLength] != 4) return kMismatch;
      // The stored size is capped by the array's own size, so the copy can't read past perfStamp.
      const uint32_t count = std::min<uint32_t>(adapter->control.perfStampSize, sizeof(adapter->control.perfStamp));
      // The input address is a destination here. Both buffers are probed before either is written,
      // so a bad second address leaves the first one's contents alone.
      void* stamp = writable(rec[kInput], 256);
      auto* out = static_cast<uint32_t*>(writable(rec[kOutput], 4));
      std::memcpy(stamp, adapter->control.perfStamp, count);
      out[0] = count;
      return STATUS_SUCCESS;
    }
    case 11:
    case 12:
    case 15: return STATUS_SUCCESS;
    case 20:
      // With no register mapping the record's words keep the values the caller sent, and the call
      // still succeeds.
      if (adapter->mmioBase) {
        rec[kOutput] = *reinterpret_cast<volatile uint32_t*>(adapter->mmioBase + 0x8190);
        rec[kValue5] = *reinterpret_cast<volatile uint32_t*>(adapter->mmioBase + 0x81DC);
      }
      return STATUS_SUCCESS;
    case 21: {
      if (rec[kInputLength] != 16) return kMismatch;
      uint32_t words[4];
      std::memcpy(words, readable(rec[kInput], 16), 16);
      ZtgmSetupVideoFlipPacing(adapter, words);
      return STATUS_SUCCESS;
    }
    case 23:
      // Any other length succeeds without an answer, unlike the block cases that return kMismatch.
      if (rec[kOutputLength] == 4) {
        static_cast<uint32_t*>(writable(rec[kOutput], 4))[0] = chipClass(adapter->ulMaxIclk);
        ZTG_PRINT(3, "VIDEO Query ChipInfo, ulMaxIclk=%d.\n", adapter->ulMaxIclk);
      }
      return STATUS_SUCCESS;
    case 24: return streamTable(adapter, args->hDevice, rec);
    case 25: {
      // The output length limits the copy although the input word holds the destination. A shorter
      // buffer gets the start of the table, and a length of 0 skips the copy.
      const uint32_t count = std::min<uint32_t>(rec[kOutputLength], kVideoStreamTableBytes);
      if (count) std::memcpy(writable(rec[kInput], count), adapter->videoStreams, count);
      return STATUS_SUCCESS;
    }
    case 28: std::memcpy(v.block2, readable(rec[kInput], kVideoBlock2Bytes), kVideoBlock2Bytes); return STATUS_SUCCESS;
    case 29: std::memcpy(writable(rec[kOutput], kVideoBlock2Bytes), v.block2, kVideoBlock2Bytes); return STATUS_SUCCESS;
    case 35:
      // Rows are copied only from a kernel mapping of the display surface,
      // which the driver does not keep: the answer is "no mapping".
      readable(rec[kInput], 40);
      static_cast<uint32_t*>(writable(rec[kOutput], 4))[0] = 1;
      return STATUS_SUCCESS;
    case 37: std::memcpy(v.block3, readable(rec[kInput], 16), 16); return STATUS_SUCCESS;
    case 38: std::memcpy(writable(rec[kOutput], 16), v.block3, 16); return STATUS_SUCCESS;
    case 44:
      if (!adapter->dxgkInterface || !adapter->dxgkInterface->DxgkCbGetHandleData) {
        ZTG_PRINT(0, "ZtgEscGetAddrIdx() Invalid Device Handle.\n");
        return STATUS_INVALID_PARAMETER;
      }
      // The allocation record keeps no address index yet.
      return kStatusNotImplemented;
    case 46: return packedPixelMonitorInfo(adapter, rec);
    case 4: return ZtgmEnableOverlayCallback(adapter, 1);
    case 5: ZtgmDisableOverlayCallback(adapter, 1); return STATUS_SUCCESS;
    case 30:
    case 32:
      // The comparison picks the list: code 30 reads count 0 and code 32 reads count 1. Codes 31
      // and 33 pair with them and return the records.
      static_cast<uint32_t*>(writable(rec[kOutput], 4))[0] = v.capabilities.listCounts[rec[kCode] == 32];
      return STATUS_SUCCESS;
    case 31:
    case 33: {
      const uint32_t list = rec[kCode] == 33;
      // The cap keeps the copy inside the stored list. Each record takes 24 bytes, so 3 records
      // write 72 bytes to the output address.
      const uint32_t count = std::min(v.capabilities.listCounts[list], kVideoCapabilityRecords);
      if (count) std::memcpy(writable(rec[kOutput], count * 24), v.capabilities.lists[list], count * 24);
      return STATUS_SUCCESS;
    }
    case 34: {
      const uint32_t count = std::min(v.capabilities.wordCount, kVideoCapabilityWords);
      if (count) std::memcpy(writable(rec[kOutput], count * 4), v.capabilities.words, count * 4);
      return STATUS_SUCCESS;
    }
    case 36: std::memcpy(writable(rec[kOutput], 48), v.capabilities.block48, 48); return STATUS_SUCCESS;
    case 40: std::memcpy(writable(rec[kOutput], 24), v.capabilities.block24, 24); return STATUS_SUCCESS;
    case 45:
      static_cast<uint32_t*>(writable(rec[kOutput], 4))[0] = v.capabilities.capabilityWord;
      return STATUS_SUCCESS;
    default: return STATUS_INVALID_PARAMETER;
  }
}

// Gives back every slot the device still holds. The escape lets none but the owner release a slot,
// so slots left behind by a closed device would stay taken and keep the count above zero, and with
// it the raised clock.
void ZtgmReleaseVideoStreams(AdapterContext* adapter, void* device) {
  if (!adapter || !device) return;
  for (uint32_t slot = 0; slot < kStreamSlots; ++slot) {
    if (adapter->videoStreams[slot][14] != 0 && adapter->control.video.streamOwners[slot] == device) {
      releaseSlot(adapter, slot);
    }
  }
}
