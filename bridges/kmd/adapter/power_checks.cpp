// Power-up bus and chip checks: the adapter's identity and configuration
// header after a low-power period, the strapping registers, the re-POST of
// the chip with its retries, the PCI Express MAC reset of a lane change, and
// the chip re-enable at initialisation. Every fault found is recorded under
// the adapter's key so that a power test can count it over many cycles.
#include <cstring>

#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "pci_config.h"
#include "power_management.h"

namespace {

// Offsets of the index ports inside vgaRegWindow; the data port is the byte above each. They
// correspond to the VGA ports 0x3C4 and 0x3D4 counted from 0x3C0.
constexpr uint32_t kSeqIndex = 0x04;
constexpr uint32_t kCrtcIndex = 0x14;
constexpr uint32_t kMmioChipEnable = 0x850C;
constexpr uint32_t kPostWindowBytes = 0x2000000;
// ZtgmStrapRestoreList is laid over a block of this size, so the block must stay at least as large
// as that structure.
constexpr uint32_t kWorkBlockBytes = 256;

// The codes bracket the steps below, so the last one shown tells how far a resume got before it
// stopped.
void port80(AdapterContext* adapter, UCHAR code) { ZtgmWritePort80Code(adapter, code); }

// Index and data are separate accesses: nothing may select another index on the same port between
// them.
uint8_t vgaRead(AdapterContext* adapter, uint32_t indexPort, uint8_t index) {
  WRITE_REGISTER_UCHAR(adapter->vgaRegWindow + indexPort, index);
  return READ_REGISTER_UCHAR(adapter->vgaRegWindow + indexPort + 1);
}

void vgaWrite(AdapterContext* adapter, uint32_t indexPort, uint8_t index, uint8_t value) {
  WRITE_REGISTER_UCHAR(adapter->vgaRegWindow + indexPort, index);
  WRITE_REGISTER_UCHAR(adapter->vgaRegWindow + indexPort + 1, value);
}

// The callers here start from zeroed variables and compare the contents with the saved header;
// none of them looks at the result.
bool readCfg(AdapterContext* adapter, ULONG offset, ULONG length, void* buffer) {
  return ZtgmReadPciCfgSpace(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, offset, length, buffer) != FALSE;
}

void writeCfg(AdapterContext* adapter, ULONG offset, ULONG length, const void* buffer) {
  ZtgmWritePciCfgSpace(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, offset, length,
                       const_cast<void*>(buffer));
}

// powerSavedConfig is a byte array, and copying avoids a misaligned or wrongly typed dword access.
// The header must have been saved before any of the checks run.
uint32_t savedDword(const AdapterContext* adapter, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, adapter->powerSavedConfig + offset, sizeof(value));
  return value;
}

// Returns a zeroed block or null; the caller releases it with ZtgmFreePool on every path.
void* allocWorkBlock() {
  void* block = ZtgmAllocPool(ZTGM_POOL_NONPAGED, kWorkBlockBytes, ZTGM_POOL_TAG);
  if (block) std::memset(block, 0, kWorkBlockBytes);
  return block;
}

// BAR1 against the saved header: rewrite it once when it changed.
void checkBar1(AdapterContext* adapter, UCHAR writeCode) {
  uint32_t bar1 = 0;
  readCfg(adapter, 0x14, 4, &bar1);
  const uint32_t saved = savedDword(adapter, 0x14);
  if (bar1 == saved) {
    ZTG_PRINT(0, "ZtgmCheckAndRestoreStrapReg: Repaired claimed memsize but no need to restore BAR1!\n");
    return;
  }
  port80(adapter, writeCode);
  writeCfg(adapter, 0x14, 4, &saved);
  readCfg(adapter, 0x14, 4, &bar1);
  // The rewrite is tried once. If it did not hold, this code is the only report and the caller
  // carries on.
  if (bar1 != saved) port80(adapter, 0x85);
}

}  // namespace

// Compares vendor and device ID, subsystem ID and revision with the saved header. Returns 1 when
// they match or when the family is exempt. A mismatch returns 0 even if the rewrite then succeeds,
// so 0 means "a change was seen", not "still wrong".
ULONG ZtgmCheckHwIdsOfPciCfg(AdapterContext* adapter) {
  if (adapter->familyDeviceId == 0x6122) return 1;
  // The record goes to the registry as raw bytes; the explicit padding, zeroed with the rest,
  // keeps the last three bytes defined.
  struct Ids {
    uint32_t ids;
    uint32_t subsystem;
    uint8_t revision;
    uint8_t pad[3];
  } now = {}, saved = {};
  static_assert(sizeof(Ids) == 12, "the identity record is 12 bytes");
  readCfg(adapter, 0, 4, &now.ids);
  readCfg(adapter, 0x2C, 4, &now.subsystem);
  readCfg(adapter, 8, 1, &now.revision);
  saved.ids = savedDword(adapter, 0);
  saved.subsystem = savedDword(adapter, 0x2C);
  saved.revision = adapter->powerSavedConfig[8];
  // Captures by reference, so the second call judges the values read back after the rewrite.
  auto same = [&] {
    return now.ids == saved.ids && now.subsystem == saved.subsystem && now.revision == saved.revision;
  };
  if (same()) return 1;
  ZTG_PRINT(0, "ZtgmCheckHwIdsOfPciCfg: Hardware ID changed to: 0x%x, 0x%x, 0x%x!\n", now.ids, now.subsystem,
            now.revision);
  // Must come before the read-back below, which overwrites the changed identity in now.
  ZtgmRegSetValue(adapter, ZT_WSTR("PowerTestHwIdsOfPciCfg"), &now, sizeof(now));
  ZtgmIncrementRegistryCounter(adapter, ZT_WSTR("PowerTestHwIdsFailCount"));
  port80(adapter, 0x94);
  // PCI defines these fields as read-only to ordinary software, so the writes may have no effect;
  // only the read-back tells.
  writeCfg(adapter, 0, 4, &saved.ids);
  writeCfg(adapter, 0x2C, 4, &saved.subsystem);
  writeCfg(adapter, 8, 1, &saved.revision);
  readCfg(adapter, 0, 4, &now.ids);
  readCfg(adapter, 0x2C, 4, &now.subsystem);
  readCfg(adapter, 8, 1, &now.revision);
  if (!same()) {
    ZTG_PRINT(0, "Hardware ID is not correct, please consider reset bus link!\n");
    port80(adapter, 0x95);
  }
  return 0;
}

// Only the low command byte and BAR0 decide whether the header was lost. As with the identity
// check, 0 reports that a difference was found, whether or not it was repaired.
ULONG ZtgmCheckPciCfgAfterResume(AdapterContext* adapter) {
  if (adapter->familyDeviceId == 0x6122) return 1;
  uint8_t command = 0;
  uint32_t bar0 = 0;
  readCfg(adapter, 4, 1, &command);
  readCfg(adapter, 0x10, 4, &bar0);
  const uint8_t savedCommand = adapter->powerSavedConfig[4];
  const uint32_t savedBar0 = savedDword(adapter, 0x10);
  if (command == savedCommand && bar0 == savedBar0) return 1;
  // All 256 bytes are captured before anything is rewritten, so the registry shows the header as
  // the resume left it, next to the saved one.
  uint8_t current[256];
  for (uint32_t i = 0; i < 256; ++i)
    current[i] = ZtgmReadPciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, i);
  ZtgmRegSetValue(adapter, ZT_WSTR("PowerTestPciCfgLast"), adapter->powerSavedConfig, 256);
  ZtgmRegSetValue(adapter, ZT_WSTR("PowerTestPciCfgCurrent"), current, 256);
  ZtgmIncrementRegistryCounter(adapter, ZT_WSTR("PowerTestPciCfgFailCount"));
  port80(adapter, 0x91);
  writeCfg(adapter, 4, 1, &savedCommand);
  writeCfg(adapter, 0x10, 4, &savedBar0);
  readCfg(adapter, 4, 1, &command);
  readCfg(adapter, 0x10, 4, &bar0);
  if (command != savedCommand || bar0 != savedBar0) {
    port80(adapter, 0x92);
    // Reached only when one rewrite did not bring back both values. The result of the reset is not
    // examined; a hang inside it leaves code 0x92 showing instead of 0x93.
    ZtgmResetBusLink(adapter);
    port80(adapter, 0x93);
  }
  return 0;
}

// The static table gives the registers, and each value is then filled with what that register held
// at boot. Type 0 goes with the CRTC registers and type 8 with the extended ones, the same pairing
// ZtgmRestorePciLinkWidth uses for 0x37 and 0xF1.
void ZtgmFillStrapRestoreList(AdapterContext* adapter, ZtgmStrapRestoreList* list) {
  static const ZtgmStrapEntry kEntries[6] = {{0, 0x40, 0x36, 0}, {0, 0x67, 0x37, 0}, {0, 0x38, 0x68, 0},
                                             {0, 0x00, 0x6F, 0}, {8, 0x01, 0xF0, 0}, {8, 0x80, 0xF1, 0}};
  for (int i = 0; i < 6; ++i) {
    list->entries[i] = kEntries[i];
    list->entries[i].value = ZtgmBootRegisterValue(adapter, kEntries[i].type, kEntries[i].index);
  }
  list->count = 6;
}

ULONG ZtgmLinkWidthFromStraps(UCHAR strap37, UCHAR strapF1) {
  // Bit 4 of strap37 becomes 8 and bit 2 of strapF1 stays 4, so the key can only be 0, 4, 8 or 12
  // and the default case is exactly 4. For example, 0x10 with 0x04 gives 12, one lane; 0x10 with
  // 0x00 gives 8 lanes.
  const uint32_t key = ((strap37 >> 4) & 1u) << 3 | (strapF1 & 0x4u);
  switch (key) {
    case 0: return 16;
    case 8: return 8;
    case 12: return 1;
    default: return 4;
  }
}

// Runs the library's check, repairs what its status names and runs the check again. The entry
// point is looked up at run time; without it nothing is done.
void ZtgmCheckAndRestoreStrapReg(AdapterContext* adapter) {
  auto check = reinterpret_cast<PFN_CBiosCheckAndRestoreStrapReg>(ZtgmCBiosGetProc("CBiosCheckAndRestoreStrapReg"));
  if (!check) return;
  void* block = allocWorkBlock();
  if (!block) return;
  if (adapter->chipFamily != 2) {
    ZTG_PRINT(0, "ZTGMCHECKANDRESTORESTRAPREG: STRAPPING CHECKING FOR THIS CHIP FAMILY IS NOT IMPLEMENTED YET!!!!\n");
    ZtgmFreePool(block);
    return;
  }
  auto* list = static_cast<ZtgmStrapRestoreList*>(block);
  ZtgmFillStrapRestoreList(adapter, list);
  port80(adapter, 0x82);
  CBIOS_STATUS r = check(adapter->cbiosExtension, list);
  // Each repair stores the new status in r, so a check that first reports the memory size can go
  // on to report the link width and enter the next branch.
  if (r == CBIOS_POST_MEMORY_SIZE_REPAIRED) {
    port80(adapter, 0x83);
    checkBar1(adapter, 0x84);
    port80(adapter, 0x86);
    r = check(adapter->cbiosExtension, list);
  }
  // One repair only: if the width is still reported wrong, 0x89 is posted and the status goes on
  // to the general test below.
  if (r == CBIOS_POST_LINK_WIDTH_WRONG) {
    port80(adapter, 0x87);
    ZtgmRestorePciLinkWidth(adapter);
    port80(adapter, 0x88);
    r = check(adapter->cbiosExtension, list);
    if (r == CBIOS_POST_LINK_WIDTH_WRONG) port80(adapter, 0x89);
  }
  if (r != CBIOS_STATUS_SUCCESS && r != CBIOS_POST_ACCEPTED) {
    port80(adapter, 0x8B);
    ZTG_PRINT(0, "ZtgmCheckAndRestoreStrapReg: Fatal error occured even after reset PCI link!\n");
  }
  ZtgmFreePool(block);
}

// Posts the chip up to four times: the first try, one after each of the two repairs, and a last
// one after a recorded error. Returns 0 only when the work block can't be allocated; 1 means that
// the sequence ran, not that the chip came up.
ULONG ZtgmCbiosPost(AdapterContext* adapter) {
  void* block = allocWorkBlock();
  if (!block) return 0;
  auto* list = static_cast<ZtgmStrapRestoreList*>(block);
  // Unlike the strap check, other chip families go on to the POST; their list has no entries and a
  // count of zero, because the block was cleared.
  if (adapter->chipFamily == 2) {
    ZtgmFillStrapRestoreList(adapter, list);
  } else {
    ZTG_PRINT(0, "ZtgmCbiosPost: STRAPPING CHECKING FOR THIS CHIP FAMILY IS NOT IMPLEMENTED YET!!!!\n");
  }
  list->word0 = 52;
  list->word1 = 1;

  // The request carries the first 32 MB of the frame-buffer aperture,
  // mapped for the call (the library reaches it through the mapping).
  PVOID window =
      adapter->apertureAddress
          ? ZtgmMapPhysicalRange(adapter, static_cast<LONGLONG>(adapter->apertureAddress), kPostWindowBytes, 0)
          : nullptr;
  CBiosPostRequest request = {};
  request.Size = sizeof(request);
  request.Flags = 0;
  // The pointer is copied byte for byte from Reserved[0] on, and the length goes to Reserved[2],
  // which leaves room for a pointer wider than one element.
  std::memcpy(&request.Reserved[0], &window, sizeof(window));
  request.Reserved[2] = kPostWindowBytes;
  // Without a library extension this yields 0 and calls nothing.
  auto post = [&] { return adapter->cbiosExtension ? CBiosPost(adapter->cbiosExtension, &request, list) : 0u; };

  port80(adapter, 0x97);
  CBIOS_STATUS r = post();
  port80(adapter, 0x45);
  if (r == CBIOS_POST_MEMORY_SIZE_REPAIRED) {
    port80(adapter, 0x98);
    checkBar1(adapter, 0x99);
    port80(adapter, 0x9A);
    r = post();
  }
  if (r == CBIOS_POST_LINK_WIDTH_WRONG) {
    port80(adapter, 0x9B);
    ZtgmRestorePciLinkWidth(adapter);
    port80(adapter, 0x9C);
    r = post();
    if (r == CBIOS_POST_LINK_WIDTH_WRONG) port80(adapter, 0x9D);
  }
  if (r != CBIOS_STATUS_SUCCESS && r != CBIOS_POST_ACCEPTED) {
    port80(adapter, 0x46);
    // Records the status that made the sequence give up. The last attempt below discards its own
    // result, so the registry never reflects it.
    uint32_t error = r;
    ZtgmRegSetValue(adapter, ZT_WSTR("PowerTestCBPostErr"), &error, sizeof(error));
    ZtgmIncrementRegistryCounter(adapter, ZT_WSTR("PowerTestCBPostFailCount"));
    ZTG_PRINT(0, "ZtgmCbiosPost: error can't be recovered, please consider reset pci link!\n");
    port80(adapter, 0x9F);
    post();
    port80(adapter, 0xA0);
  }
  // The request holds this mapping, so it may be released only after the last post().
  if (window) ZtgmUnmapPhysicalRange(adapter, window);
  ZtgmFreePool(block);
  return 1;
}

// Compares the lane count decoded from the current straps with the one from boot. Returns 1 when
// the width is unchanged, wider or has been restored, and 0 only when the strap bits did not take
// the boot value.
ULONG ZtgmRestorePciLinkWidth(AdapterContext* adapter) {
  const UCHAR now37 = ZtgmCBiosReadReg(adapter, CBIOS_REG_CRTC_IGA1, 0x37);
  const UCHAR nowF1 = ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT8, 0xF1);
  const UCHAR boot37 = ZtgmBootRegisterValue(adapter, 0, 0x37);
  const UCHAR bootF1 = ZtgmBootRegisterValue(adapter, 8, 0xF1);
  const ULONG current = ZtgmLinkWidthFromStraps(now37, nowF1);
  const ULONG boot = ZtgmLinkWidthFromStraps(boot37, bootF1);
  if (boot < current) {
    ZTG_PRINT(0, "ZtgmRestorePciLinkWidth: PCI link width changed from x%d to x%d, increased, so ignore it!\n",
              static_cast<int>(boot), static_cast<int>(current));
    return 1;
  }
  if (current < boot) {
    ZTG_PRINT(0,
              "ZtgmRestorePciLinkWidth: PCI link width changed from x%d to x%d, decreased, now restore strap and link "
              "switch!\n",
              static_cast<int>(boot), static_cast<int>(current));
    // The last arguments, 0xEF and 0xFB, have clear just bits 0x10 and 0x04, the two that
    // ZtgmLinkWidthFromStraps decodes.
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_CRTC_IGA1, 0x37, boot37, 0xEF);
    ZtgmCBiosWriteReg(adapter, CBIOS_REG_EXT8, 0xF1, bootF1, 0xFB);
    const UCHAR again37 = ZtgmCBiosReadReg(adapter, CBIOS_REG_CRTC_IGA1, 0x37);
    const UCHAR againF1 = ZtgmCBiosReadReg(adapter, CBIOS_REG_EXT8, 0xF1);
    // Only the two width bits are compared; a difference in the other bits of these registers does
    // not count as a failure.
    if (((again37 ^ boot37) & 0x10) || ((againF1 ^ bootF1) & 0x04)) {
      port80(adapter, 0x8D);
      ZTG_PRINT(0, "ZtgmRestorePciLinkWidth: strappings can't be restored, try resetting PCI link!\n");
      return 0;
    }
    port80(adapter, 0x8E);
    // The link is reset only once the straps read back correctly, and boot is the width the reset
    // waits for. The reset reports nothing, so 1 is returned even when its wait runs out.
    ZtMResetMAC_mrd(adapter, boot);
    port80(adapter, 0x8F);
  }
  return 1;
}

void ZtMUnlockExtendedRegisters(AdapterContext* adapter) {
  if (!adapter->vgaRegWindow) return;
  // A 16-bit write puts the low byte in the index port and the high byte in the data port: 0x0608
  // writes 0x06 to sequencer register 0x08, and the next two write 0x48 to CRTC 0x38 and 0xA5 to
  // CRTC 0x39.
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(adapter->vgaRegWindow + kSeqIndex), 0x0608);
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(adapter->vgaRegWindow + kCrtcIndex), 0x4838);
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(adapter->vgaRegWindow + kCrtcIndex), 0xA539);
  vgaWrite(adapter, kCrtcIndex, 0x35, vgaRead(adapter, kCrtcIndex, 0x35) & 0x0F);
  // Bit 7 of CRTC register 0x11 is the VGA write protection of CRTC registers 0 to 7; clearing it
  // opens them.
  vgaWrite(adapter, kCrtcIndex, 0x11, vgaRead(adapter, kCrtcIndex, 0x11) & 0x7F);
}

// Saves a block of MAC registers, resets the link, waits until it reports the given lane count and
// writes the block back. Without both register windows it returns silently. lanes must be 1, 4, 8
// or 16, the non-zero widths the decode can yield; any other value waits to the limit.
void ZtMResetMAC_mrd(AdapterContext* adapter, ULONG lanes) {
  if (!adapter->vgaRegWindow || !adapter->mmioBase) return;
  auto reg = [&](uint32_t offset) { return reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset); };
  uint32_t saved[48];
  // Three registers per pass, 48 in all, covering 0x48C00 to 0x48CBF without a gap: the last pass
  // reads 0x48C78, 0x48C7C and 0x48CBC. The restore loop must use the same layout.
  for (uint32_t i = 0; i < 16; ++i) {
    saved[i * 3] = READ_REGISTER_ULONG(reg(0x48C00 + 8 * i));
    saved[i * 3 + 1] = READ_REGISTER_ULONG(reg(0x48C04 + 8 * i));
    saved[i * 3 + 2] = READ_REGISTER_ULONG(reg(0x48C80 + 4 * i));
  }
  ZtMUnlockExtendedRegisters(adapter);
  vgaWrite(adapter, kSeqIndex, 0x2A, 4);
  vgaWrite(adapter, kCrtcIndex, 0xF2, vgaRead(adapter, kCrtcIndex, 0xF2) & ~1u);
  vgaWrite(adapter, kCrtcIndex, 0xA7, vgaRead(adapter, kCrtcIndex, 0xA7) | 1u);
  const bool bridgeLink = (adapter->featureFlags & kFeatureBridgeLink) != 0;
  if (bridgeLink) {
    const ULONG bus = adapter->rootPortBus, device = adapter->rootPortDevice, function = adapter->rootPortFunction;
    // Bit 4 of this root-port byte is raised and then the byte is put back as read, so the bit is
    // only pulsed when it was clear before.
    const UCHAR control = ZtgmReadPciCfgByte(adapter, bus, device, function, 0xB0);
    ZtgmWritePciCfgByte(adapter, bus, device, function, 0xB0, control | 0x10);
    ZtgmWritePciCfgByte(adapter, bus, device, function, 0xB0, control);
  } else {
    vgaWrite(adapter, kCrtcIndex, 0xA6, 2);
    KeStallExecutionProcessor(1000);
  }
  uint32_t polls = 0;
  // The width is tested before each stall and the hundredth miss breaks out, so at most 99 stalls
  // of 1 ms are spent. The stall spins the processor rather than yielding it.
  while (ZtgmGetPcieLinkWidth(adapter) != lanes) {
    if (++polls >= 100) {
      ZTG_PRINT(0, "ZtMResetMAC_mrd: reset MAC time > 0.1 seconds, break!\n");
      break;
    }
    KeStallExecutionProcessor(1000);
  }
  // Without the bridge link another 100 ms pass before the registers are written back, whether or
  // not the width was reached.
  if (!bridgeLink) KeStallExecutionProcessor(100000);
  for (uint32_t i = 0; i < 16; ++i) {
    WRITE_REGISTER_ULONG(reg(0x48C00 + 8 * i), saved[i * 3]);
    WRITE_REGISTER_ULONG(reg(0x48C04 + 8 * i), saved[i * 3 + 1]);
    WRITE_REGISTER_ULONG(reg(0x48C80 + 4 * i), saved[i * 3 + 2]);
  }
  // Reached after a timeout as well, so register 0x2A does not stay at 4. It is set to 0, not to
  // an earlier value.
  vgaWrite(adapter, kSeqIndex, 0x2A, 0);
}

// Acts only when bus type, chip and host vendor all match. The width is fixed at 16 instead of
// coming from the boot straps, so a narrower link makes the wait run to its limit.
void ZtgmResetMacAfterResume(AdapterContext* adapter) {
  const uint32_t chip = adapter->genericChipId;
  if (adapter->busType == 2 && (chip == 13 || chip == 14 || chip == 16) && adapter->hostVendorId == 0x1039)
    ZtMResetMAC_mrd(adapter, 16);
}

void ZtgmRestoreActiveDevicePower(AdapterContext* adapter) {
  if (adapter->familyDeviceId != 0x900F && adapter->familyDeviceId != 0x6122) return;
  ULONG iga1 = 0, iga2 = 0;
  // A non-zero status means the active devices are unknown, and no output is touched. Below, an
  // IGA with no active device is skipped.
  if (ZtgmBiosGetActiveDevices(adapter, &iga1, &iga2) != 0) return;
  if (iga1) ZtgmSetDevicePowerState(adapter, 1, 0, iga1, 0);
  if (iga2) ZtgmSetDevicePowerState(adapter, 1, 1, iga2, 0);
}

// Bit 1 of the register is the enable. Returns 1 if it was already set or holds after the write,
// and 0 if it did not hold or the registers are not mapped; the second case prints nothing.
ULONG ZtgmReenableChip(AdapterContext* adapter) {
  if (!adapter->mmioBase) return 0;
  auto* reg = reinterpret_cast<volatile ULONG*>(adapter->mmioBase + kMmioChipEnable);
  const ULONG value = READ_REGISTER_ULONG(reg);
  if (value & 2) return 1;
  // The other bits are written back as read. The stall gives the bit time to settle before the
  // read-back decides the result.
  WRITE_REGISTER_ULONG(reg, value | 2);
  ZtgmStall10us(20);
  if (READ_REGISTER_ULONG(reg) & 2) return 1;
  ZTG_PRINT(0, "Reenable Chip at MM850C failed\n");
  return 0;
}
