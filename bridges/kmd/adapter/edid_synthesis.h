// EDIDs the driver builds itself: an EDID 1.3 from a monitor configuration
// entry, the generic EDIDs of outputs without a readable one, the timing
// and name builders both use, and the EDID hand-over to the video BIOS.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;
struct EdidTimingTable;
struct MonitorConfigEntry;

// Packed sizes are width << 16 | height; refreshes are whole hertz.
ULONG ZtgmEdidAddEstablishedTiming(uint32_t deviceBit, uint8_t* edid, uint32_t packedSize, uint32_t refresh,
                                   EdidTimingTable* table);
ULONG ZtgmEdidAddStandardTiming(uint32_t deviceBit, uint8_t* edid, uint32_t packedSize, uint32_t refresh,
                                EdidTimingTable* table);
ULONG ZtgmEdidAddDetailedTiming(AdapterContext* adapter, uint32_t deviceBit, uint8_t* edid, uint32_t packedSize,
                                uint32_t refresh, EdidTimingTable* table);
ULONG ZtgmEdidAddMonitorName(uint32_t deviceBit, uint8_t* edid, const char* name);

// 1 built, 0 when a mode's refresh cannot be computed.
ULONG ZtgmSynthesizeMonitorEdid(AdapterContext* adapter, uint8_t* edid, EdidTimingTable* table, ULONG length,
                                uint32_t deviceBit, const MonitorConfigEntry* entry);
// 256, or 0 when the device value is not one bit.
ULONG ZtgmBuildGenericEdid(AdapterContext* adapter, uint8_t* edid, EdidTimingTable* table, ULONG length,
                           uint32_t deviceBit, ULONG fill);
// Reads each output's no-EDID resolution table from "NoEdidFakeResTBL" +
// the output's name (at most 10 entries); a missing value leaves it empty.
void ZtgmInitNoEdidFakeResTables(AdapterContext* adapter);
// Empties the record of modes an output's built EDIDs hold.
void ZtgmClearEdidTimingTable(AdapterContext* adapter, uint32_t deviceBit);
// Gives every supported output its timing record (start) and frees them (removal).
void ZtgmAllocEdidTimingTables(AdapterContext* adapter);
void ZtgmFreeEdidTimingTables(AdapterContext* adapter);

// TRUE when the library offers "CBiosSetEdid".
BOOLEAN ZtgmSetEdid_OLM(AdapterContext* adapter, const UCHAR* edid, ULONG length, uint32_t deviceBit,
                        uint32_t channel, uint32_t flagA, uint32_t flagB);
