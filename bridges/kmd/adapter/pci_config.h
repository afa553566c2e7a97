// PCI configuration space of the adapter and of the bridge above it, and the
// PCI Express link: access classes, root-port discovery, capability walk,
// configuration restore, link reset and the Gen1/Gen2 speed switch.
//
// Access classes: the adapter itself (function 0) and bus 0 device 0 go
// through the graphics kernel's device-space calls; the recorded root port
// goes through the HAL; raw configuration mechanism 1 (ports 0xCF8/0xCFC) is
// used only to find the root port and for its link registers. Any other
// target is refused with a fixed message.
#pragma once

#include <cstdint>

#include "adapter_context.h"

// Link status word of a PCI Express capability at 0x40, as a dword read.
constexpr uint32_t kPciLinkStatusOffset = 0x52;
constexpr uint32_t kPciCapabilityIdExpress = 0x10;
// MMIO byte that holds the negotiated link width code.
constexpr uint32_t kPciLinkWidthRegister = 0x8052;

BOOLEAN ZtgmReadPciCfgSpace(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                            ULONG length, PVOID buffer);
BOOLEAN ZtgmWritePciCfgSpace(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                             ULONG length, PVOID buffer);
UCHAR ZtgmReadPciCfgByte(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset);
BOOLEAN ZtgmWritePciCfgByte(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                            UCHAR value);
BOOLEAN ZtgmbReadPciConfig(AdapterContext* adapter, ULONG bus, ULONG offset, PULONG value);
BOOLEAN ZtgmReadBridgeConfigDword(AdapterContext* adapter, ULONG offset, PULONG value);
BOOLEAN ZtgmReadOwnPciCfgSpace(AdapterContext* adapter, PUCHAR buffer);
BOOLEAN ZtgmGetPcieLinkInfo(AdapterContext* adapter);
ULONG ZtgmGetPcieLinkWidth(AdapterContext* adapter);
// Pure decode of the link width byte: 1, 4, 8, 16 lanes or 0.
ULONG ZtgmDecodePcieLinkWidth(UCHAR code);
BOOLEAN ZtgmSetPciMemoryDecode(AdapterContext* adapter, ULONG enable);
BOOLEAN ZtgmDisablePciIoDecode(AdapterContext* adapter);

USHORT ZtgmRawPciRead16(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset);
BOOLEAN ZtgmRawPciWrite16(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                          USHORT value);
ULONG ZtgmRawPciRead32(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset);
BOOLEAN ZtgmRawPciWrite32(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, ULONG offset,
                          ULONG value);

BOOLEAN ZtgmFindParentBridge(AdapterContext* adapter, PULONG bus, PULONG device, PULONG function);
BOOLEAN ZtgmFindPcieCapability(AdapterContext* adapter, ULONG bus, ULONG device, ULONG function, PULONG offset);
BOOLEAN ZtgmSaveRootPortConfig(AdapterContext* adapter);
// mask: null, or 256 entries; a non-zero entry selects its byte.
BOOLEAN ZtgmRestorePciCfgSpace(AdapterContext* adapter, const UCHAR* saved, const UCHAR* mask);
BOOLEAN ZtgmResetBusLink(AdapterContext* adapter);
BOOLEAN ZtgmSwitchToPcieGen2(AdapterContext* adapter);
BOOLEAN ZtgmSwitchToPcieGen1(AdapterContext* adapter);
