// PCI configuration space and the PCI Express link of the adapter.
#include "pci_config.h"

#include "bios_services.h"
#include "ztgm_os.h"

namespace {

// Reads and writes PCI configuration space by three routes and uses them to inspect, reset and
// retrain the adapter's PCI Express link. The checked calls sort each address with ClassOf and go
// through the bus-data helpers for the adapter and the bridge, or through the HAL for the recorded
// root port. The raw calls drive the address and data ports directly, under one lock, and reach
// any bus. ZtgmSaveRootPortConfig has to run before the checked calls accept the root port and
// before ZtgmSwitchToPcieGen2 can succeed, since it fills the rootPort fields that both rely on.
constexpr ULONG kConfigAddressPort = 0xCF8;
constexpr ULONG kConfigDataPort = 0xCFC;
constexpr ULONG kPciBusTypeHal = 4;  // PCIConfiguration
// Bounds a capability walk so that a looping list cannot hang the driver.
constexpr ULONG kMaxCapabilities = 48;

// Raw configuration mechanism 1 writes the address port and then uses the
// data port: one lock for the whole driver keeps the pair together.
KSPIN_LOCK g_rawConfigLock = 0;

// Bit 31 enables the configuration cycle, and the offset is cut to its dword. Bus 0, device 28,
// function 0, offset 0x12 gives 0x8000E010.
ULONG RawAddress(ULONG bus, ULONG device, ULONG function, ULONG offset) {
  return 0x80000000u | (bus & 0xFF) << 16 | (device & 0x1F) << 11 | (function & 7) << 8 | (offset & 0xFC);
}

// Returns the whole dword that contains the offset; picking out a byte or a half is left to the
// caller. The spin lock limits callers to DISPATCH_LEVEL or below.
ULONG RawRead32(ULONG bus, ULONG device, ULONG function, ULONG offset) {
  KIRQL old;
  KeAcquireSpinLock(&g_rawConfigLock, &old);
  WRITE_PORT_ULONG(reinterpret_cast<PULONG>(static_cast<uintptr_t>(kConfigAddressPort)),
                   RawAddress(bus, device, function, offset));
  ULONG value = READ_PORT_ULONG(reinterpret_cast<PULONG>(static_cast<uintptr_t>(kConfigDataPort)));
  KeReleaseSpinLock(&g_rawConfigLock, old);
  return value;
}

void RawWrite32(ULONG bus, ULONG device, ULONG function, ULONG offset, ULONG value) {
  KIRQL old;
  KeAcquireSpinLock(&g_rawConfigLock, &old);
  WRITE_PORT_ULONG(reinterpret_cast<PULONG>(static_cast<uintptr_t>(kConfigAddressPort)),
                   RawAddress(bus, device, function, offset));
  WRITE_PORT_ULONG(reinterpret_cast<PULONG>(static_cast<uintptr_t>(kConfigDataPort)), value);
  KeReleaseSpinLock(&g_rawConfigLock, old);
}

enum class AccessClass { kRefused, kAdapter, kBridge, kRootPort };

// The order matters: an adapter that itself sits at bus 0, device 0 is classed as the adapter, not
// as the bridge. Functions other than 0 are refused outright, and the root port is accepted only
// once rootPortKnown is set.
AccessClass ClassOf(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function) {
  if (function != 0) return AccessClass::kRefused;
  if (bus == adapter->busNumber && device == adapter->pciDeviceNumber) return AccessClass::kAdapter;
  if (bus == 0 && device == 0) return AccessClass::kBridge;
  if (adapter->rootPortKnown && bus == adapter->rootPortBus && device == adapter->rootPortDevice &&
      adapter->rootPortFunction == 0)
    return AccessClass::kRootPort;
  return AccessClass::kRefused;
}

// The link speed of the adapter's own link status word.
ULONG CurrentLinkSpeed(AdapterContext* adapter) {
  ULONG value = 0;
  // A failed read gives speed 0, which both switch functions reject because it is neither 1 nor 2.
  if (!ZtgmbReadPciConfig(adapter, adapter->busNumber, kPciLinkStatusOffset, &value)) return 0;
  return value & 0xF;
}

// True when the recorded root port's link capabilities report 5 GT/s.
BOOLEAN RootPortSupportsGen2(AdapterContext* adapter) {
  // Without a recorded root port or its capability offset there is no register to read, so the
  // answer is no.
  if (!adapter->rootPortKnown || !adapter->rootPortPcieCap) return FALSE;
  // Offset 0x0C in the PCI Express capability is the link capabilities register; its low four bits
  // hold the highest link speed.
  ULONG caps = ZtgmRawPciRead32(adapter, adapter->rootPortBus, adapter->rootPortDevice, adapter->rootPortFunction,
                                adapter->rootPortPcieCap + 0x0C);
  return (caps & 0xF) == 2;
}

}  // namespace

// Checks the range first, then lets ClassOf pick the route. A refused address is logged and
// returns FALSE with the buffer untouched.
BOOLEAN ZtgmReadPciCfgSpace(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                            ULONG length, PVOID buffer) {
  // The offset is tested before it is subtracted, so 256 - offset cannot wrap. Offset 0xFC with
  // length 4 passes, with length 5 it fails.
  if (!buffer || !length || offset >= 256 || length > 256 - offset) return FALSE;
  switch (ClassOf(adapter, bus, device, function)) {
    case AccessClass::kAdapter:
      return ZtgmGetBusData(adapter, ZTGM_BUS_DATA_CONFIG, 0, buffer, offset, length) != 0;
    case AccessClass::kBridge:
      return ZtgmGetBusData(adapter, ZTGM_BUS_DATA_BRIDGE, 0, buffer, offset, length) != 0;
    case AccessClass::kRootPort: {
      // The HAL answers 2 bytes (vendor id 0xFFFF) for a slot without a
      // device and may transfer fewer bytes than asked; only a full transfer
      // counts as read.
      ULONG count = HalGetBusDataByOffset(static_cast<BUS_DATA_TYPE>(kPciBusTypeHal), bus, device, buffer, offset,
                                          length);
      return count == length;
    }
    case AccessClass::kRefused:
      break;
  }
  ZTGM_PRINT_BOTH(0, "ZtgmReadPciCfgSpace: This call is not valid in Vista O/S.  Returning FALSE;\n");
  return FALSE;
}

// Takes the same range check and the same routes as ZtgmReadPciCfgSpace. For the root port a short
// transfer counts as a failure.
BOOLEAN ZtgmWritePciCfgSpace(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                             ULONG length, PVOID buffer) {
  if (!buffer || !length || offset >= 256 || length > 256 - offset) return FALSE;
  switch (ClassOf(adapter, bus, device, function)) {
    case AccessClass::kAdapter:
      return ZtgmSetBusData(adapter, ZTGM_BUS_DATA_CONFIG, 0, buffer, offset, length) != 0;
    case AccessClass::kBridge:
      return ZtgmSetBusData(adapter, ZTGM_BUS_DATA_BRIDGE, 0, buffer, offset, length) != 0;
    case AccessClass::kRootPort:
      return HalSetBusDataByOffset(static_cast<BUS_DATA_TYPE>(kPciBusTypeHal), bus, device, buffer, offset,
                                   length) == length;
    case AccessClass::kRefused:
      break;
  }
  ZTGM_PRINT_BOTH(0, "ZtgmWritePciCfgSpace: This call is not valid in Vista O/S.  Returning FALSE;\n");
  return FALSE;
}

// A failed read returns 0 and looks the same as a register that holds 0; use ZtgmReadPciCfgSpace
// where the difference matters.
UCHAR ZtgmReadPciCfgByte(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset) {
  UCHAR value = 0;
  if (!ZtgmReadPciCfgSpace(adapter, bus, device, function, offset, 1, &value)) return 0;
  return value;
}

BOOLEAN ZtgmWritePciCfgByte(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                            UCHAR value) {
  return ZtgmWritePciCfgSpace(adapter, bus, device, function, offset, 1, &value);
}

// Chooses the target by bus number alone. The adapter's bus is tested first, so an adapter on bus
// 0 reads its own space and not the bridge's.
BOOLEAN ZtgmbReadPciConfig(AdapterContext* adapter, ULONG bus, ULONG offset, PULONG value) {
  if (!value) return FALSE;
  ULONG type;
  if (bus == adapter->busNumber) {
    type = ZTGM_BUS_DATA_CONFIG;
  } else if (bus == 0) {
    type = ZTGM_BUS_DATA_BRIDGE;
  } else {
    ZTGM_PRINT_BOTH(0, "ZtgmbReadPciConfig: This call is not valid in Vista O/S.  Returning FALSE;\n");
    return FALSE;
  }
  // Read into a local, so the caller's value stays unchanged when the read fails.
  ULONG data = 0;
  if (ZtgmGetBusData(adapter, type, 0, &data, offset, sizeof(data)) == 0) return FALSE;
  *value = data;
  return TRUE;
}

BOOLEAN ZtgmReadBridgeConfigDword(AdapterContext* adapter, ULONG offset, PULONG value) {
  if (!value) return FALSE;
  // An adapter at bus 0, device 0 takes the place of the bridge, so its own space is read.
  ULONG type = (adapter->busNumber == 0 && adapter->pciDeviceNumber == 0) ? ZTGM_BUS_DATA_CONFIG
                                                                          : ZTGM_BUS_DATA_BRIDGE;
  ULONG data = 0;
  if (ZtgmGetBusData(adapter, type, 0, &data, offset, sizeof(data)) == 0) return FALSE;
  *value = data;
  return TRUE;
}

// The buffer must hold 256 bytes. Bytes that cannot be read are stored as 0, and the result is
// TRUE either way.
BOOLEAN ZtgmReadOwnPciCfgSpace(AdapterContext* adapter, PUCHAR buffer) {
  for (ULONG offset = 0; offset < 256; ++offset)
    buffer[offset] = ZtgmReadPciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, offset);
  return TRUE;
}

// Walks the adapter's capability list from the pointer at 0x34 until it meets the PCI Express
// entry, then stores that entry's link capabilities and link status in the adapter. Returns FALSE
// when the list ends, a read fails or the walk reaches its bound.
BOOLEAN ZtgmGetPcieLinkInfo(AdapterContext* adapter) {
  ULONG dword = 0;
  ULONG cap = 0;
  if (ZtgmbReadPciConfig(adapter, adapter->busNumber, 0x34, &dword)) cap = dword & 0xFF;
  for (ULONG walked = 0; cap && walked < kMaxCapabilities; ++walked) {
    if (!ZtgmbReadPciConfig(adapter, adapter->busNumber, cap, &dword)) break;
    if ((dword & 0xFF) == kPciCapabilityIdExpress) {
      // Both start at 0, so a register that cannot be read is stored as 0 while the function still
      // returns TRUE.
      ULONG linkCaps = 0, linkStatus = 0;
      ZtgmbReadPciConfig(adapter, adapter->busNumber, cap + 0x0C, &linkCaps);
      // Link status is the 16-bit register at 0x12, so only the low half of this read is kept.
      ZtgmbReadPciConfig(adapter, adapter->busNumber, cap + 0x12, &linkStatus);
      adapter->pcieLinkCaps = linkCaps;
      adapter->pcieLinkStatus = static_cast<uint16_t>(linkStatus & 0xFFFF);
      return TRUE;
    }
    // The second byte of an entry is the offset of the next one; 0 ends the list.
    cap = (dword >> 8) & 0xFF;
  }
  ZTGM_PRINT_BOTH(0, "ERROR! PCI Express caps pointer does not point to PCI Express registers.\n");
  return FALSE;
}

// One of the two lowest bits has to be set and is removed before the lookup. Code 0x81 becomes
// 0x80 and gives 8 lanes, 0x42 becomes 0x40 and gives 4, and 0x80 alone gives 0. With both bits
// set, only bit 0 is removed, so 0x03 also gives 0.
ULONG ZtgmDecodePcieLinkWidth(UCHAR code) {
  ULONG value = code;
  if (value & 1) {
    value -= 1;
  } else if (value & 2) {
    value -= 2;
  } else {
    return 0;
  }
  switch (value) {
    case 0x00: return 16;
    case 0x10: return 1;
    case 0x40: return 4;
    case 0x80: return 8;
    default: return 0;
  }
}

ULONG ZtgmGetPcieLinkWidth(AdapterContext* adapter) {
  // Without mapped registers the width is reported as 0, the same as for an unknown code.
  if (!adapter->mmioBase) return 0;
  return ZtgmDecodePcieLinkWidth(READ_REGISTER_UCHAR(adapter->mmioBase + kPciLinkWidthRegister));
}

// Returns TRUE on every path, so the result does not tell whether the decode bit was changed.
BOOLEAN ZtgmSetPciMemoryDecode(AdapterContext* adapter, ULONG enable) {
  USHORT command = 0;
  // Two bytes cover the command register alone. The status register shares the dword and has bits
  // that clear when 1 is written to them.
  if (!ZtgmReadPciCfgSpace(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, 4, sizeof(command), &command))
    return TRUE;
  if (((command >> 1) & 1) == (enable ? 1u : 0u)) return TRUE;
  // Reached only when bit 1 differs from the wanted state, so a toggle sets it correctly both
  // ways.
  command ^= 0x2;
  ZtgmWritePciCfgSpace(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, 4, sizeof(command), &command);
  return TRUE;
}

BOOLEAN ZtgmDisablePciIoDecode(AdapterContext* adapter) {
  UCHAR command = ZtgmReadPciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, 4);
  return ZtgmWritePciCfgByte(adapter, adapter->busNumber, adapter->pciDeviceNumber, 0, 4,
                             static_cast<UCHAR>(command & ~1u));
}

USHORT ZtgmRawPciRead16(AdapterContext*, ULONG bus, ULONG device, ULONG function, ULONG offset) {
  ULONG dword = RawRead32(bus, device, function, offset);
  // Any offset not on a dword boundary selects the upper half: 0x12 reads the dword at 0x10 and
  // returns bits 16 to 31.
  return static_cast<USHORT>((offset & 3) ? dword >> 16 : dword & 0xFFFF);
}

BOOLEAN ZtgmRawPciWrite16(AdapterContext*, ULONG bus, ULONG device, ULONG function, ULONG offset, USHORT value) {
  // Read, replace one half and write back under one hold of the lock, so no
  // other raw access slips between the read and the write.
  KIRQL old;
  // RawRead32 and RawWrite32 cannot be used here: they take this same lock, and a spin lock taken
  // twice by one processor deadlocks.
  KeAcquireSpinLock(&g_rawConfigLock, &old);
  PULONG address = reinterpret_cast<PULONG>(static_cast<uintptr_t>(kConfigAddressPort));
  PULONG data = reinterpret_cast<PULONG>(static_cast<uintptr_t>(kConfigDataPort));
  WRITE_PORT_ULONG(address, RawAddress(bus, device, function, offset));
  ULONG dword = READ_PORT_ULONG(data);
  if (offset & 3) {
    dword = (dword & 0x0000FFFFu) | static_cast<ULONG>(value) << 16;
  } else {
    dword = (dword & 0xFFFF0000u) | value;
  }
  WRITE_PORT_ULONG(address, RawAddress(bus, device, function, offset));
  WRITE_PORT_ULONG(data, dword);
  KeReleaseSpinLock(&g_rawConfigLock, old);
  return TRUE;
}

ULONG ZtgmRawPciRead32(AdapterContext*, ULONG bus, ULONG device, ULONG function, ULONG offset) {
  return RawRead32(bus, device, function, offset);
}

BOOLEAN ZtgmRawPciWrite32(AdapterContext*, ULONG bus, ULONG device, ULONG function, ULONG offset, ULONG value) {
  RawWrite32(bus, device, function, offset, value);
  return TRUE;
}

// Tries buses 0 to 254 in order and returns the first bridge whose secondary bus is the adapter's
// bus. The three outputs are written only on success. A search without a match goes through 65,280
// functions, each with its own locked port access.
BOOLEAN ZtgmFindParentBridge(AdapterContext* adapter, PULONG bus, PULONG device, PULONG function) {
  for (ULONG b = 0; b < 255; ++b) {
    for (ULONG d = 0; d < 32; ++d) {
      for (ULONG f = 0; f < 8; ++f) {
        // The header type is byte 0x0E: 0x01 is a PCI-to-PCI bridge, 0x81 the same in a
        // multi-function device. An absent function reads as all ones and fails the test.
        ULONG headerType = (RawRead32(b, d, f, 0x0C) >> 16) & 0xFF;
        if (headerType != 0x01 && headerType != 0x81) continue;
        // Byte 0x19 of a bridge header is the number of the bus directly behind it.
        ULONG secondary = (RawRead32(b, d, f, 0x18) >> 8) & 0xFF;
        if (secondary != adapter->busNumber) continue;
        *bus = b;
        *device = d;
        *function = f;
        return TRUE;
      }
    }
  }
  return FALSE;
}

// The same walk as in ZtgmGetPcieLinkInfo, but over the raw ports, so it works for a device that
// ClassOf would refuse. The offset is written only when the capability is found.
BOOLEAN ZtgmFindPcieCapability(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, PULONG offset) {
  ULONG cap = (RawRead32(bus, device, function, 0x34)) & 0xFF;
  for (ULONG walked = 0; cap && walked < kMaxCapabilities; ++walked) {
    // The low byte is the capability id and the high byte the next offset: 0x7005 is id 5,
    // followed by the entry at 0x70.
    USHORT header = ZtgmRawPciRead16(adapter, bus, device, function, cap);
    if ((header & 0xFF) == kPciCapabilityIdExpress) {
      *offset = cap;
      return TRUE;
    }
    cap = header >> 8;
  }
  return FALSE;
}

BOOLEAN ZtgmSaveRootPortConfig(AdapterContext* adapter) {
  ULONG bus = 0, device = 0, function = 0;
  // Finding no bridge is not an error: the result is TRUE and the rootPort fields stay as they
  // were.
  if (!ZtgmFindParentBridge(adapter, &bus, &device, &function)) return TRUE;
  adapter->rootPortBus = bus;
  adapter->rootPortDevice = device;
  adapter->rootPortFunction = function;
  // Must be set, along with the address above, before the loop: ClassOf refuses the root port
  // until then, and every byte would be saved as 0.
  adapter->rootPortKnown = 1;
  for (ULONG offset = 0; offset < 256; ++offset) {
    UCHAR value = 0;
    ZtgmReadPciCfgSpace(adapter, bus, device, function, offset, 1, &value);
    adapter->rootPortConfig[offset] = value;
  }
  ULONG cap = 0;
  // Left alone when the capability is missing; RootPortSupportsGen2 takes an offset of 0 as not
  // available.
  if (ZtgmFindPcieCapability(adapter, bus, device, function, &cap)) adapter->rootPortPcieCap = cap;
  return TRUE;
}

// Writes a saved 256-byte image back to the adapter in ascending order. A null mask restores every
// byte; otherwise bytes with a mask value of 0 are skipped. The first failed write ends it with
// FALSE, and the bytes before it stay written.
BOOLEAN ZtgmRestorePciCfgSpace(AdapterContext* adapter, const UCHAR* saved, const UCHAR* mask) {
  ZTGM_PRINT_BOTH(0, "ZtgmRestorePciCfgSpace Called!\n");
  if (!saved) return FALSE;
  // The conversion below edits this copy, so the caller's saved image stays as it was.
  UCHAR copy[256];
  ZtgmCopyMemory(copy, saved, sizeof(copy));

  ULONG bus = adapter->busNumber;
  ULONG device = adapter->pciDeviceNumber;
  UCHAR current = ZtgmReadPciCfgByte(adapter, bus, device, 0, 0x14);
  // Bits 1 and 2 of a memory BAR give its type, 0x4 for 64-bit and 0x0 for 32-bit. A saved 0x0C
  // against a current 0x00 is converted and becomes 0x08.
  if ((copy[0x14] & 0x6) == 0x4 && (current & 0x6) == 0x0) {
    // The chip came back with a 32-bit BAR1: rewrite the saved 64-bit form
    // (BAR type and the message-signalled-interrupt layout) as 32-bit.
    ZTGM_PRINT_BOTH(0, "ZtgmRestorePciCfgSpace: Convert 64-bit PCI cfg to 32-bit PCI cfg!\n");
    copy[0x14] &= static_cast<UCHAR>(~0x4u);
    copy[0xC2] &= static_cast<UCHAR>(~0x80u);
    // In the 32-bit layout there is no upper address word, so the message data moves down from
    // 0xCC to 0xC8.
    copy[0xC8] = copy[0xCC];
    copy[0xC9] = copy[0xCD];
    copy[0xCC] = 0;
    copy[0xCD] = 0;
  }

  for (ULONG offset = 0; offset < 256; ++offset) {
    if (mask && !mask[offset]) continue;
    ZTGM_PRINT_BOTH(0, "ZtgmRestorePciCfgSpace: Write PCI %x.%x.0 offset %02x to 0x%02x!\n", bus, device, offset,
                    copy[offset]);
    if (!ZtgmWritePciCfgByte(adapter, bus, device, 0, offset, copy[offset])) return FALSE;
  }
  return TRUE;
}

// Takes the link to the adapter down and up again at the bridge above it, then rewrites the
// adapter's configuration space from powerSavedConfig, which must have been filled beforehand.
// Returns TRUE even when no root port was found or the restore failed.
BOOLEAN ZtgmResetBusLink(AdapterContext* adapter) {
  ULONG bus = adapter->busNumber;
  ULONG device = adapter->pciDeviceNumber;
  UCHAR command = ZtgmReadPciCfgByte(adapter, bus, device, 0, 4);
  ULONG bar0 = 0;
  ZtgmReadPciCfgSpace(adapter, bus, device, 0, 0x10, sizeof(bar0), &bar0);
  ULONG savedBar0 = 0;
  ZtgmCopyMemory(&savedBar0, adapter->powerSavedConfig + 0x10, sizeof(savedBar0));

  BOOLEAN interruptsHeld = FALSE;
  UCHAR savedA0 = 0;
  // The interrupt register is touched only while BAR0 still holds its saved address and memory
  // decode, command bit 1, is on.
  if (bar0 == savedBar0 && (command & 0x2)) {
    // Read before the write so that the old value can be put back at the end.
    savedA0 = ZtgmCBiosReadReg(adapter, 8, 0xA0);
    ZtgmCBiosWriteReg(adapter, 8, 0xA0, 0, 0xFE);
    interruptsHeld = TRUE;
  } else {
    ZTGM_PRINT_BOTH(0, "ZtgmResetBusLink: called without interrupt protection!\n");
  }

  ULONG rootBus = 0, rootDevice = 0, rootFunction = 0, cap = 0;
  // Searches for the bridge afresh and does not use the recorded rootPort fields, so it works
  // without ZtgmSaveRootPortConfig.
  if (ZtgmFindParentBridge(adapter, &rootBus, &rootDevice, &rootFunction) &&
      ZtgmFindPcieCapability(adapter, rootBus, rootDevice, rootFunction, &cap)) {
    ULONG linkControl = cap + 0x10;
    ZTGM_PRINT_BOTH(0, "ZtgmResetBusLink: PCI Bridge: Bus:0x%x, Dev:0x%x, Fun: 0x%x, LinkCtrlOffset: 0x%x\n",
                    rootBus, rootDevice, rootFunction, linkControl);
    USHORT value = ZtgmRawPciRead16(adapter, rootBus, rootDevice, rootFunction, linkControl);
    ZTGM_PRINT_BOTH(0, "Read LinkCtlVal: 0x%04x\n", value);
    // Bit 4 of link control disables the link, and the adapter cannot be reached through it until
    // the bit is cleared below.
    ZtgmRawPciWrite16(adapter, rootBus, rootDevice, rootFunction, linkControl, static_cast<USHORT>(value | 0x10));
    // A busy wait of 200 ms, given in microseconds; the processor does no other work on this
    // thread meanwhile.
    KeStallExecutionProcessor(200000);
    value = ZtgmRawPciRead16(adapter, rootBus, rootDevice, rootFunction, linkControl);
    ZTGM_PRINT_BOTH(0, "Read LinkCtlVal: 0x%04x\n", value);
    ZtgmRawPciWrite16(adapter, rootBus, rootDevice, rootFunction, linkControl, static_cast<USHORT>(value & ~0x10u));
    // Gives the link time to train before the adapter's configuration space is used again.
    KeStallExecutionProcessor(200000);
    value = ZtgmRawPciRead16(adapter, rootBus, rootDevice, rootFunction, linkControl);
    ZTGM_PRINT_BOTH(0, "Read LinkCtlVal: 0x%04x\n", value);
  } else {
    // Without the root port's link control register the link cannot be
    // retrained; nothing is written to an unidentified address.
    ZTGM_PRINT_BOTH(0, "ZtgmResetBusLink: PCI Express root port not found, link not reset!\n");
  }

  // Runs whether or not the link was reset. With no mask all 256 bytes are written.
  ZtgmRestorePciCfgSpace(adapter, adapter->powerSavedConfig, nullptr);
  // Comes after the restore, which brings back the BARs and the command register.
  if (interruptsHeld) ZtgmCBiosWriteReg(adapter, 8, 0xA0, savedA0, 0);
  return TRUE;
}

// Each check returns early, so no register is written until the adapter, the root port's
// capabilities and its target speed all allow 5 GT/s. TRUE means the link already runs at speed 2
// or was read back at it after the switch.
BOOLEAN ZtgmSwitchToPcieGen2(AdapterContext* adapter) {
  ULONG speed = CurrentLinkSpeed(adapter);
  if (speed == 2) {
    ZTGM_PRINT_BOTH(0, "  Grapics already works on Gen2 Speed\n");
    return TRUE;
  }
  if (speed != 1) {
    ZTGM_PRINT_BOTH(0, "  PCIE Gen Speed Error: Gen Speed = 0x%.4x\n", speed);
    return FALSE;
  }
  if (ZtgmCBiosReadReg(adapter, 8, 0xF0) & 1) {
    ZTGM_PRINT_BOTH(0, "  Graphics Only Supports Gen1");
    return FALSE;
  }
  if (!RootPortSupportsGen2(adapter)) {
    ZTGM_PRINT_BOTH(0, "  Host Bridge doesn't support Gen2\n");
    return FALSE;
  }
  // Link control 2, whose low four bits are the target speed. The recorded offset is known to be
  // non-zero here because RootPortSupportsGen2 has checked it.
  ULONG linkControl2 = ZtgmRawPciRead32(adapter, adapter->rootPortBus, adapter->rootPortDevice,
                                        adapter->rootPortFunction, adapter->rootPortPcieCap + 0x30);
  if ((linkControl2 & 0xF) != 2) {
    ZTGM_PRINT_BOTH(0, "  Host Bridge Downstream is limited to Gen1\n");
    return FALSE;
  }
  ZtgmCBiosWriteReg(adapter, 8, 0xA7, 1, 0xFE);
  ZtgmCBiosWriteReg(adapter, 8, 0x56, 0x20, 0xDF);
  KeStallExecutionProcessor(10);
  // The register writes report nothing, so the link status read after 10 microseconds decides the
  // result.
  if (CurrentLinkSpeed(adapter) == 2) return TRUE;
  ZTGM_PRINT_BOTH(0, "Switch to Gen2 Failed\n");
  return FALSE;
}

// The counterpart of ZtgmSwitchToPcieGen2 with looser checks: an adapter limited to Gen1 counts as
// success, and a root port without Gen2 is merely logged before the switch goes on.
BOOLEAN ZtgmSwitchToPcieGen1(AdapterContext* adapter) {
  ULONG speed = CurrentLinkSpeed(adapter);
  if (speed == 1) {
    ZTGM_PRINT_BOTH(0, "Grapics already works on Gen1 Speed\n");
    return TRUE;
  }
  if (speed != 2) {
    ZTGM_PRINT_BOTH(0, "PCIE Gen Speed Error: Gen Speed = 0x%.4x\n", speed);
    return FALSE;
  }
  if (ZtgmCBiosReadReg(adapter, 8, 0xF0) & 1) {
    ZTGM_PRINT_BOTH(0, "Graphics Only Supports Gen1");
    return TRUE;
  }
  if (!RootPortSupportsGen2(adapter)) ZTGM_PRINT_BOTH(0, "Host Bridge doesn't support Gen2\n");
  // This writes the bit of register 0xF0 that ZtgmSwitchToPcieGen2 tests; while it reads as 1,
  // that function refuses to switch up.
  ZtgmCBiosWriteReg(adapter, 8, 0xF0, 1, 0xFE);
  ZtgmCBiosWriteReg(adapter, 8, 0x56, 0x20, 0xDF);
  KeStallExecutionProcessor(10);
  if (CurrentLinkSpeed(adapter) == 1) return TRUE;
  ZTGM_PRINT_BOTH(0, "Switch to Gen1 Failed\n");
  return FALSE;
}
