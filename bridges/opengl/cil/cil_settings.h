// The chip-interface settings block: one field per registry value of the
// chip-interface layer (see cil_settings_list.h), filled once when a device is
// created, and the eight OpenGL option words of the back end.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "cil/cil_settings_list.h"

namespace zticd {

struct CilDevice;
struct GlOptionBlock;

constexpr uint32_t kCilDumpPathSize = 260;
constexpr uint32_t kCilGlOptionWords = 8;

struct CilSettings {
  // vsync, multi-core, multisample, anisotropic filtering, then four words
  // the back end keeps for itself.
  uint32_t glOptions[kCilGlOptionWords];
#define ZT_CIL_FIELD_DW(name, def, note) uint32_t name;
#define ZT_CIL_FIELD_QW(name, field, half, def, note) ZT_CIL_FIELD_QW_##half(field)
#define ZT_CIL_FIELD_QW_0(field) uint64_t field;
#define ZT_CIL_FIELD_QW_1(field)
#define ZT_CIL_FIELD_SZ(name, size, note) char name[size];
  ZT_CIL_SETTINGS(ZT_CIL_FIELD_DW, ZT_CIL_FIELD_QW, ZT_CIL_FIELD_SZ)
#undef ZT_CIL_FIELD_DW
#undef ZT_CIL_FIELD_QW
#undef ZT_CIL_FIELD_QW_0
#undef ZT_CIL_FIELD_QW_1
#undef ZT_CIL_FIELD_SZ
};
static_assert(sizeof(CilSettings::ZTGSZ_ChipImage_Command_Dump_Path) == kCilDumpPathSize);

// One entry of the reader's table: the value name, where it lands in the
// block, its plain default and its kind.
enum class CilSettingKind : uint8_t { kDword, kQwordLow, kQwordHigh, kString };

struct CilSettingEntry {
  const char* name;
  uint32_t offset;  // byte offset in CilSettings
  uint32_t defaultValue;  // unused for strings
  uint32_t size;          // bytes read: 4, or the string field's size
  CilSettingKind kind;
  const char* note;
};

// Identifiers of the entries, in list order: kCilSet_<value name>.
enum CilSettingId : uint32_t {
#define ZT_CIL_ID_DW(name, def, note) kCilSet_##name,
#define ZT_CIL_ID_QW(name, field, half, def, note) kCilSet_##name,
#define ZT_CIL_ID_SZ(name, size, note) kCilSet_##name,
  ZT_CIL_SETTINGS(ZT_CIL_ID_DW, ZT_CIL_ID_QW, ZT_CIL_ID_SZ)
#undef ZT_CIL_ID_DW
#undef ZT_CIL_ID_QW
#undef ZT_CIL_ID_SZ
      kCilSettingCount
};

extern const CilSettingEntry kCilSettingTable[kCilSettingCount];

// The value read first, into a local: while it is nonzero every value that
// is not found is reported through the debug print. Nothing is written back.
constexpr char kCilWriteRegOptionsName[] = "ZTGDW_WriteRegOptions";

// The device's client kind for every device this driver creates; the
// defaults are those of this kind.
constexpr uint32_t kCilClientKindGl = 0x40000;

// Fills the device's settings block from the adapter key, with the fix-ups
// that depend on the device's profile, chip-class record, caps record, OS
// version code, GPU count and the alternative library. Reads the device's
// profile and chip records; changes the caps record's super-threading flag and
// texel-prefetch count.
void cilReadSettings(CilDevice* device);

// Sets the eight OpenGL option words (built-in defaults, or the back end's
// block when given) and maps them onto the vsync, multi-core, multisample and
// anisotropic-filter fields. Runs right after cilReadSettings.
void cilApplyGlOptions(CilDevice* device, const GlOptionBlock* options);

// Writes "c:\" into a dump-path field of kCilDumpPathSize bytes: 0, or
// 0x8007007A when it does not fit.
HRESULT cilSetDefaultDumpPath(char* field);

// The caps record's flag bit that super-threading needs.
constexpr uint32_t kCilCapsSuperThreading = 0x2;

}  // namespace zticd
