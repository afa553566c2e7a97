// Video memory size and the top-down reservation layout.
#include "vram_layout.h"

#include "bios_services.h"
#include "ztgm_os.h"

namespace {

// Every subtraction of the layout goes through this: a board whose memory
// is smaller than the regions asked for ends at 0 instead of wrapping to an
// offset near 4 GB.
uint32_t Below(uint32_t top, uint32_t size) { return top > size ? top - size : 0; }
// Works for any non-zero unit, not just powers of two, which the GART table alignment relies on.
// With unit 0x4000, 0x12345 becomes 0x10000.
uint32_t RoundDown(uint32_t value, uint32_t unit) { return value - value % unit; }

bool IsEmulation(AdapterContext* adapter) { return (adapter->featureFlags & kFeatureFlagEmulation) != 0; }

// Falls back to the second memory range while no aperture length is set, and caps the result so
// that a 64-bit length is not cut to its low half.
uint32_t ApertureLength(AdapterContext* adapter) {
  uint64_t length = adapter->apertureLength ? adapter->apertureLength : adapter->memoryRanges[1].length;
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
}

ULONG ReadDword(AdapterContext* adapter, const char16_t* name, ULONG* value) {
  return ZtgmRegQueryDword(adapter, reinterpret_cast<PCWSTR>(name), value);
}

PVOID MapAperture(AdapterContext* adapter, uint32_t offset, uint32_t length) {
  return ZtgmMapPhysicalRange(adapter, static_cast<LONGLONG>(adapter->apertureAddress + offset), length, 0);
}

}  // namespace

ULONG ZtgmQueryVideoMemorySize(AdapterContext* adapter) {
  CBiosInt10Regs regs;
  RtlZeroMemory(&regs, sizeof(regs));
  regs.Eax = 0x4F14;
  uint32_t size;
  ULONG status = ZtgmCBiosInt10(adapter, &regs);
  if (status != 0 || (regs.Eax & 0xFFFF) != kBiosCallOk) {
    ZTGM_PRINT_BOTH(0, "Query memory size failed, assume 64MB memory size!!!!\n");
    size = kVramDefaultSize;
  } else {
    // The call reports the size in 64 KB units in the low half of Esi: 0x1000 << 16 is 0x10000000,
    // or 256 MB.
    size = IsEmulation(adapter) ? kVramEmulationSize : (regs.Esi & 0xFFFF) << 16;
  }
  // Comes after the BIOS result, so this chip takes the aperture length even if the call failed.
  if (adapter->genericChipId == 14) size = ApertureLength(adapter);
  ULONG override = 0;
  // The override can only shrink the memory and must be at least 64 MB: on a 256 MB board 128 MB
  // is taken, while 32 MB and 512 MB are ignored.
  if (ReadDword(adapter, u"ZTGDW_VideoMemorySizeOverride", &override) == 0 && override > 0x3FFFFFF &&
      override < size)
    size = override;
  return size;
}

// Returns a size, not an offset. The last branch reads seqAddress[0], which
// ZtgmSaveSeqAddressRegisters fills: memory of 0x10000000 with address 0xFF00000 reserves
// 0x100000.
ULONG ZtgmComputeReservedTop(AdapterContext* adapter) {
  uint32_t top;
  if (adapter->genericChipId == 14) {
    top = 0;
  } else if (IsEmulation(adapter) || adapter->genericChipId == 16) {
    top = 0x40000;
  } else {
    top = Below(adapter->videoMemorySize, adapter->seqAddress[0]);
  }
  if (adapter->genericChipId == 14 && adapter->useShadowVbios) top += 0x20000;
  return top;
}

// Needs videoMemorySize and reservedTop beforehand. The variable t marks the lowest address taken
// so far and moves down with each region, so changing one size or the order shifts everything
// after it. Returns 0 when a mapping fails, with the earlier fields already written.
ULONG ZtgmLayoutVideoMemory(AdapterContext* adapter) {
  const uint32_t v = adapter->videoMemorySize;
  const uint32_t r = adapter->reservedTop;
  const uint32_t l = ApertureLength(adapter);
  const bool chip14 = adapter->genericChipId == 14;
  const bool packedPixel = (adapter->featureByte & kFeaturePackedPixel) != 0;

  // 1. CPU-visible size: a forced value is normalised and written back, the
  // visible size stays the aperture length.
  ULONG forced = 0;
  if (ReadDword(adapter, u"ZTGDW_ForcedFBCPUVisibleSize", &forced) == 0) {
    // The value is in megabytes, and the 64-bit shift matters: 4096 << 20 would wrap to 0 in 32
    // bits. With a 256 MB aperture, 300 becomes 256, 10 becomes 32, and 0 stays.
    if (static_cast<uint64_t>(forced) << 20 > l) {
      forced = l >> 20;
    } else if (forced != 0 && forced < 32) {
      forced = 32;
    }
    ZtgmRegSetValue(adapter, reinterpret_cast<PCWSTR>(u"ZTGDW_ForcedFBCPUVisibleSize"), &forced, sizeof(forced));
  }
  adapter->cpuVisibleSize = l;

  // 2. Invisible memory and the packed-pixel buffers.
  uint32_t t;
  if (v <= l) {
    adapter->invisibleSize = 0;
    t = Below(v, r);
  } else {
    // The layout then starts at the end of the aperture, so later regions stay within the CPU's
    // reach. With 512 MB of memory, a 256 MB aperture and 1 MB reserved, 255 MB are invisible.
    adapter->invisibleSize = Below(Below(v, r), l);
    t = l;
    if (packedPixel) {
      uint32_t previous = Below(v, r);
      for (int i = 0; i < 6; ++i) {
        // Subtracting 0x13FC001 from a 16 KB boundary and rounding down lands exactly 0x1400000
        // lower; 0xFFC001 likewise gives 0x1000000. These match the sizes stored below.
        uint32_t step = (i == 2 || i == 5) ? 0xFFC001u : 0x13FC001u;
        previous = RoundDown(Below(previous, step), 0x4000);
        adapter->packedPixelOffsets[i] = previous;
      }
      adapter->packedPixelSizes[0] = 0x1400000;
      adapter->packedPixelSizes[1] = 0x1400000;
      adapter->packedPixelSizes[2] = 0x1000000;
      // The six buffers add up to 2 * (0x1400000 + 0x1400000 + 0x1000000) = 0x7000000.
      adapter->invisibleSize = Below(adapter->invisibleSize, 0x7000000);
    }
  }

  // 3. GART table.
  uint32_t k = ZtgmComputeGartMemorySize(adapter);
  uint32_t n = adapter->linkedCount ? adapter->linkedCount : 1;
  // Caps the total over all linked adapters at 4096 MB. Each megabyte costs 1024 bytes of table,
  // so a single adapter gets at most 4 MB here.
  if (static_cast<uint64_t>(k) * n >= 4096) k = 4096 / n;
  uint32_t g = k * 1024;
  // Adds four bytes for each 4 KB page of video memory: 256 MB needs another 256 KB.
  if (chip14) g += v / 1024;
  adapter->gartTableSize = g;
  ZTGM_PRINT_BOTH(0, "Miniport assumes GART Table size to be: 0x%08lx.\n", static_cast<unsigned long>(g));

  // 4. Page tables of the linked adapters.
  uint32_t p = (Below(v, adapter->invisibleSize) / 4096) * 4;
  if (n >= 2) p *= (n - 1);
  adapter->pageTableSize = p;

  // 5. GART table offset.
  uint32_t offset = Below(Below(t, g), p);
  // Aligns the table to its own size. The test also keeps a size of 0 away from the modulo in
  // RoundDown.
  if (g > 1) offset = RoundDown(offset, g);
  adapter->gartTableOffset = offset;
  adapter->gartTablePhysical = adapter->apertureAddress + offset;
  ZTGM_PRINT_BOTH(0, "Miniport reserved GART Table from 0x%x to 0x%x\n", offset, Below(t, 1));
  t = offset;

  // 6. Ring of the memory-sharing chip.
  if (chip14) {
    uint32_t s = adapter->ringInPcieMemory ? 0x1000 : 0x40000;
    adapter->ringSize = s;
    // Up to 512 MB the ring is mapped at its own offset. Above that a fixed window is mapped as
    // well, and the ring's own offset only if the ring is not in PCIe memory.
    if (v <= 0x20000000u) {
      adapter->ringOffset = Below(t, s);
      adapter->ringMapped = MapAperture(adapter, adapter->ringOffset, s);
      if (!adapter->ringMapped) return 0;
    } else {
      adapter->ringWindowMapped = MapAperture(adapter, kVramRingWindowOffset, s);
      if (!adapter->ringWindowMapped) return 0;
      adapter->ringOffset = Below(t, s);
      if (!adapter->ringInPcieMemory) {
        adapter->ringMapped = MapAperture(adapter, adapter->ringOffset, 0x40000);
        if (!adapter->ringMapped) return 0;
      }
    }
    t = Below(t, s);

    // 7. Marker page of the emulation platform.
    if (IsEmulation(adapter)) {
      adapter->emulationPageOffset = Below(t, 4096);
      PULONG page = static_cast<PULONG>(MapAperture(adapter, adapter->emulationPageOffset, 4096));
      if (!page) return 0;
      RtlZeroMemory(page, 4096);
      // Four marker words go at the start of the page and the rest stays zero; the mapping is kept
      // in emulationPage.
      for (int i = 0; i < 4; ++i) page[i] = 0xDEADBEEF;
      adapter->emulationPage = page;
      t = adapter->emulationPageOffset;
    }
  }

  // 8. Scratch area of the chip's C model.
  ULONG cmodel = 0;
  if (ReadDword(adapter, u"ZTGDW_CModelNPHOnOLM", &cmodel) == 0 && cmodel == 5) {
    t = RoundDown(Below(t, 2048), 2048);
    adapter->cmodelScratchOffset = t;
    adapter->cmodelScratchSize = 2048;
  }

  // 9. Hardware pointer buffer.
  uint32_t b = RoundDown(Below(t, 0x40000), 0x4000);
  adapter->cursorBase = b;
  // The offsets lie inside the 256 KB just reserved, the highest at b + 0x30000. Without their
  // feature bits entries 1 and 2 share the base, while 0 and 3 become 0.
  adapter->cursorAddresses[0] = (adapter->featureFlags & 0x2) ? b + 0x20000 : 0;
  adapter->cursorAddresses[1] = (adapter->featureFlags & 0x100) ? b + 0x8000 : b;
  adapter->cursorAddresses[2] = (adapter->featureFlags & 0x100) ? b + 0x10000 : b;
  adapter->cursorAddresses[3] = (adapter->featureFlags & 0x200) ? b + 0x30000 : 0;
  ZTGM_PRINT_BOTH(0, "Miniport reserved HW pointer buffer from 0x%x to 0x%x\n", b, Below(t, 1));
  t = b;

  // 10. Bus mastering off.
  if (!(adapter->pciCommand & 0x4)) adapter->busMasterOff = 1;

  // 11. 1 MB region.
  t = Below(t, 0x100000);
  adapter->region1MOffset = t;

  // 12. 20 MB region.
  if (adapter->featureFlags & 0x400) {
    // Boards with 32 MB or less do not get the region, and the option bit records that.
    if (v > 0x2000000u) {
      t = RoundDown(Below(t, 0x13FC001), 0x4000);
      adapter->region20MOffset = t;
      adapter->displayOptionWord &= ~0x400u;
    } else {
      adapter->displayOptionWord |= 0x400u;
    }
  }

  // 13. The 0xC9C4-byte region, two 2 MB regions and a 4 KB region.
  adapter->regionC9C4Offset = RoundDown(Below(t, 0xC9C4), 0x1000);
  adapter->region2MOffsets[0] = RoundDown(Below(adapter->regionC9C4Offset, 0x200000), 0x1000);
  adapter->region2MOffsets[1] = RoundDown(Below(adapter->region2MOffsets[0], 0x200000), 0x1000);
  adapter->region4KOffset = RoundDown(Below(adapter->region2MOffsets[1], 0x1000), 0x1000);

  // 14. Available adapter memory.
  adapter->availableMemory = RoundDown(adapter->region4KOffset, 0x4000);
  adapter->availableMemory2 = adapter->availableMemory;
  ZTGM_PRINT_BOTH(0, "Miniport defined AvailAdapterMemorySize as 0x%x\n", adapter->availableMemory);
  return 1;
}

void ZtgmFillShareInfo(AdapterContext* adapter) {
  uint32_t* share = adapter->shareInfo;
  // Word 12 doubles as the mark that the block is filled. The layout must have run first, since
  // words 14 and 15 copy its results.
  if (!share || share[12] != 0) return;
  share[11] = adapter->systemMemorySize;
  // A megabyte holds 256 pages: 64 MB is 16384 pages, and with 384 in use 16000 * 4096 bytes
  // remain.
  share[12] = Below(adapter->gartMemoryMb * 256u, adapter->gartPagesInUse) * 4096u;
  share[14] = adapter->availableMemory;
  share[15] = adapter->invisibleSize;
  // Sets aside 512 MB of system memory and takes half of the rest, or 64 MB if the rest is small:
  // 2 GB gives 0x60000000 / 2 = 0x30000000. Word 13 is the smaller of this and word 12.
  uint32_t budget = Below(share[11], 0x20000000);
  budget = budget > 0x8000001u ? budget / 2 : 0x4000000u;
  if (adapter->genericChipId == 14) budget = Below(budget, adapter->videoMemorySize);
  share[13] = share[12] < budget ? share[12] : budget;
  if (adapter->featureByte & kFeaturePackedPixel) share[18] = 1;
}

namespace {

// The VGA register window: sequencer index/data at +4/+5 (ports 0x3C4 and
// 0x3C5), CRT controller index at +0x14 (port 0x3D4).
constexpr uint32_t kSeqIndex = 0x04;
constexpr uint32_t kSeqData = 0x05;
constexpr uint32_t kCrtcIndex = 0x14;

// Leaves the index register pointing at the register it read, so callers must save and restore it.
uint8_t ReadSequencer(volatile UCHAR* window, uint8_t index) {
  WRITE_REGISTER_UCHAR(window + kSeqIndex, index);
  return READ_REGISTER_UCHAR(window + kSeqData);
}

// One 30-bit address spread over four sequencer registers: the first holds
// bits 25-27 in its bits 5-7, the second bits 5-8 in its bits 4-7 (and, on
// the known families, bits 28-29 in its bits 0-1), the third bits 9-16 and
// the fourth bits 17-24.
uint32_t ComposeSeqAddress(AdapterContext* adapter, volatile UCHAR* window, const uint8_t registers[4]) {
  const uint32_t r0 = ReadSequencer(window, registers[0]);
  const uint32_t r1 = ReadSequencer(window, registers[1]);
  const uint32_t r2 = ReadSequencer(window, registers[2]);
  const uint32_t r3 = ReadSequencer(window, registers[3]);
  // Bits 0 to 4 stay 0, so addresses move in steps of 32 bytes. Values 0xE0, 0xF0, 0xFF and 0xFF
  // give 0xFFFFFE0.
  uint32_t address = ((r0 >> 5) & 7u) << 25 | ((r1 >> 4) & 0xFu) << 5 | r2 << 9 | r3 << 17;
  const uint32_t family = adapter->familyDeviceId;
  if (family == 0x900F || family == 0x6122 || family == 0x110F) address |= (r1 & 3u) << 28;
  return address;
}

}  // namespace

// Borrows the shared VGA index registers and puts their values back at the end, so code in the
// middle of an indexed access finds them unchanged. Without a register window seqAddress keeps its
// old contents.
void ZtgmSaveSeqAddressRegisters(AdapterContext* adapter) {
  volatile UCHAR* window = adapter->vgaRegWindow;
  if (!window) return;
  const uint8_t savedSeqIndex = READ_REGISTER_UCHAR(window + kSeqIndex);
  const uint8_t savedCrtcIndex = READ_REGISTER_UCHAR(window + kCrtcIndex);
  static const uint8_t kFirst[4] = {0x94, 0x96, 0x97, 0x98};
  static const uint8_t kSecond[4] = {0x95, 0x99, 0x9A, 0x9B};
  adapter->seqAddress[0] = ComposeSeqAddress(adapter, window, kFirst);
  adapter->seqAddress[1] = ComposeSeqAddress(adapter, window, kSecond);
  WRITE_REGISTER_UCHAR(window + kSeqIndex, savedSeqIndex);
  WRITE_REGISTER_UCHAR(window + kCrtcIndex, savedCrtcIndex);
}
