// Chip classes of the chip-interface layer: classifying a PCI device id, the
// process-wide chip-class and caps records with their fixed per-class data,
// and the chip-class fixes of a device's application profile.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"

namespace zticd {

// Heap tag of the two process-wide blocks of chip-class records: "DZt1".
constexpr uint32_t kCilTagChipClass = 0x31745A44;
// One record of each kind per chip class 13, 14 and 16.
constexpr uint32_t kCilChipClassCount = 3;
// A device's chip class has no record (class 2, or an unknown class).
constexpr HRESULT kCilChipClassUnsupported = static_cast<HRESULT>(0x80070032);
// The profile rule id that chip-class fixing replaces, and its replacement.
constexpr uint32_t kCilProfileRuleRenamed = 341;
constexpr uint32_t kCilProfileRuleRenamedTo = 342;

// Chip class of a PCI device id: high byte 0x61 gives 14; otherwise bits 4-7
// of the low byte: 0 gives 2, 6 or 7 give 16, any other value 13.
uint32_t cilClassifyChip(uint32_t deviceId);

// Place of a class's record in the process-wide chip-class block (13, 14,
// 16) and in the caps block (13, 16, 14); -1 for a class without records.
int32_t cilChipClassRecordIndex(uint32_t chipClass);
int32_t cilChipCapsIndex(uint32_t chipClass);

// Unit size of a class before the adapter's shift: 0x100, 0x1000000 (14),
// 0x10000 (16); 0 for a class without records.
uint32_t cilChipClassUnitBase(uint32_t chipClass);

// Writes the fixed data of a class into its record: the class, the constant
// 2, the unit size shifted left by the adapter's shift byte, and the three
// context-state buffer sizes (other ones while the alternative library is
// in use). kCilChipClassUnsupported for a class without records, with the
// record left alone.
HRESULT cilInitChipClassRecord(CilChipClassRecord* record, uint32_t chipClass, uint8_t shift,
                               bool alternativeLibrary);

// Points the device at the records of its class within the process-wide
// blocks. kCilChipClassUnsupported (and the device's pointers left null) for
// chip class 2 and any other class without records.
HRESULT cilSelectChipClass(CilDevice* device, CilChipClassRecord* records, CilChipCaps* caps, uint32_t chipClass);

// The chip-class fixes of a device profile: only the switch word of the
// device's class survives (class 13 keeps word 2, 16 word 3, 14 word 4), and
// rule 341 becomes 342. Refuses a missing profile (E_POINTER) and a class
// without records (kCilChipClassUnsupported) without touching the record.
HRESULT cilApplyChipClassFixes(ProfileRecord* profile, uint32_t chipClass);

}  // namespace zticd
