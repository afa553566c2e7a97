// The chip-interface settings reader: every value under the adapter key with
// its default, in reading order, and the fix-ups that depend on the device's
// application profile, chip and kernel-driver answers; then the mapping of the
// back end's OpenGL option words onto the same fields.
#include "cil/cil_settings.h"

#include <cstring>
#include <initializer_list>

#include "cil/cil_device.h"
#include "cil/os/os_debug.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_registry.h"
#include "cil/profile_lookup.h"
#include "hw/device/hw_profiles.h"

namespace zticd {

// Fills a device's settings from the registry, driven by one table of names, byte offsets,
// defaults and kinds. cilReadSettings gathers profile, chip and system facts into ReadInputs, then
// goes through the settings by id: a default is stored, the registry is read over it, and fix-ups
// may override the result. A fix-up therefore beats the registry, while a profile-dependent
// default yields to it. Ids index the table and ranges cover consecutive ids, so table order is
// part of the logic. cilApplyGlOptions writes some of the same fields and has to run after
// cilReadSettings, which would overwrite them.
const CilSettingEntry kCilSettingTable[kCilSettingCount] = {
#define ZT_CIL_ENTRY_DW(name, def, note) \
  {#name, static_cast<uint32_t>(offsetof(CilSettings, name)), def, 4, CilSettingKind::kDword, note},
#define ZT_CIL_ENTRY_QW(name, field, half, def, note)                                              \
  {#name, static_cast<uint32_t>(offsetof(CilSettings, field)) + 4u * (half), def, 4,              \
   (half) ? CilSettingKind::kQwordHigh : CilSettingKind::kQwordLow, note},
#define ZT_CIL_ENTRY_SZ(name, size, note) \
  {#name, static_cast<uint32_t>(offsetof(CilSettings, name)), 0, size, CilSettingKind::kString, note},
    ZT_CIL_SETTINGS(ZT_CIL_ENTRY_DW, ZT_CIL_ENTRY_QW, ZT_CIL_ENTRY_SZ)
#undef ZT_CIL_ENTRY_DW
#undef ZT_CIL_ENTRY_QW
#undef ZT_CIL_ENTRY_SZ
};

// The copy takes four bytes including the terminator and leaves the rest of the field as it was.
// 0x8007007A is the HRESULT form of the insufficient-buffer error.
HRESULT cilSetDefaultDumpPath(char* field) {
  static constexpr char kDefaultPath[] = "c:\\";
  if (sizeof(kDefaultPath) > kCilDumpPathSize) return 0x8007007A;
  std::memcpy(field, kDefaultPath, sizeof(kDefaultPath));
  return 0;
}

namespace {

// What the fix-ups look at, gathered once from the device.
struct ReadInputs {
  // Stays 0 without a profile record; the ids tested below are all non-zero, so no profile rule
  // then applies.
  uint32_t ruleId;
  uint64_t switchWords[6];  // [1] to [5]; [0] unused
  uint32_t chipClass;
  uint32_t unitSize;
  uint32_t clock0;
  uint32_t clock1;
  uint32_t segmentMode;
  // Bit 2 (mask 4) makes readDepthAndClear force ZAutoClear, SAutoClear and ZCompression to 0.
  uint32_t escape25Word7;
  uint32_t osVersion;
  uint32_t gpuCount;
  bool alternativeLibrary;
};

struct Reader {
  CilSettings* s;
  // Non-zero prints a debug line for a value that is not found; it does not change what is stored.
  uint32_t reportMissing;  // ZTGDW_WriteRegOptions
};

// Both halves of a 64-bit setting have their own id and offset, four bytes apart, so each is
// reached here as a separate 32-bit word. String fields are cast back to char* by the callers.
uint32_t* field(CilSettings* s, CilSettingId id) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(s) + kCilSettingTable[id].offset);
}

// The entry macro puts 0 in the default column of a string, so a string setting takes the dump
// path instead of a table value.
void storeDefault(Reader& r, CilSettingId id) {
  const CilSettingEntry& e = kCilSettingTable[id];
  if (e.kind == CilSettingKind::kString) {
    cilSetDefaultDumpPath(reinterpret_cast<char*>(field(r.s, id)));
  } else {
    *field(r.s, id) = e.defaultValue;
  }
}

// Reads the value over what the field holds; true when it was found.
bool readOnly(Reader& r, CilSettingId id) {
  const CilSettingEntry& e = kCilSettingTable[id];
  bool found = false;
  if (e.kind == CilSettingKind::kString) {
    // A stored string of the field's full size may lack its terminator: it
    // is read through a buffer one byte longer and cut to fit terminated.
    char text[kOsStringValueSize + 1] = {};
    found = osReadRegistryDword(text, e.name) == 0;
    if (found) {
      char* out = reinterpret_cast<char*>(field(r.s, id));
      // At most e.size - 1 characters are kept, and the memset then clears at least one byte. That
      // terminates the field and removes what is left of a longer default.
      const size_t length = strnlen(text, e.size - 1);
      std::memcpy(out, text, length);
      std::memset(out + length, 0, e.size - length);
    }
  } else {
    found = osReadRegistryDword(field(r.s, id), e.name) == 0;
  }
  if (!found && r.reportMissing) osDebugPrint(1, "setting %s not found, default kept\n", e.name);
  return found;
}

// Stores the table default, so any override has to come after this call or it is lost.
void read(Reader& r, CilSettingId id) {
  storeDefault(r, id);
  readOnly(r, id);
}

// For defaults that depend on profile or chip. A registry value still wins over them, unlike an
// assignment placed after read().
void readWithDefault(Reader& r, CilSettingId id, uint32_t value) {
  *field(r.s, id) = value;
  readOnly(r, id);
}

// Both ends are included. A setting added to the table between first and last is read by this
// range too, and one moved outside it is no longer read here.
void readRange(Reader& r, CilSettingId first, CilSettingId last) {
  for (uint32_t id = first; id <= last; ++id) read(r, static_cast<CilSettingId>(id));
}

bool isProfile(const ReadInputs& in, std::initializer_list<uint32_t> ids) {
  for (uint32_t id : ids)
    if (in.ruleId == id) return true;
  return false;
}

// word runs from 1 to 5, and bit is a mask rather than a bit number: 0x80 tests bit 7.
bool switchBit(const ReadInputs& in, int word, uint64_t bit) { return (in.switchWords[word] & bit) != 0; }

ReadInputs gatherInputs(const CilDevice* device) {
  ReadInputs in = {};
  // A device without a profile is accepted: rule id and switch words stay 0, so every switch reads
  // as off.
  if (const ProfileRecord* p = device->profile) {
    in.ruleId = p->ruleId;
    const uint8_t* values = profileRecordValues(p);
    // Switch word n sits at value bytes 4 + 8 (n - 1); a shorter value area
    // leaves the words beyond it 0.
    for (int n = 1; n <= 5; ++n) {
      const uint32_t offset = 4 + 8 * (n - 1);
      // Word 1 takes bytes 4 to 11 and word 5 bytes 36 to 43, so a value area of 20 bytes fills
      // words 1 and 2 only. memcpy is used because these offsets are not multiples of 8.
      if (p->valueByteCount >= offset + 8) std::memcpy(&in.switchWords[n], values + offset, 8);
    }
  }
  if (const CilChipClassRecord* c = device->chipClass) {
    in.chipClass = c->chipClass;
    in.unitSize = c->unitSize;
    in.clock0 = c->clock0;
    in.clock1 = c->clock1;
    in.segmentMode = c->segmentMode;
    in.escape25Word7 = c->escape25Word7;
  } else {
    // Only the class gets a stand-by value here; the clocks stay 0 and so count as below 600 in
    // the CommandBufferSizeDivFactor test.
    in.chipClass = kCilChipClass13;
  }
  in.osVersion = device->osVersion;
  in.gpuCount = device->gpuCount;
  in.alternativeLibrary = osAlternativeHook != nullptr;
  return in;
}

// Multi-GPU resolve switches: the fixed value, whether profile 0x3C turns it
// on when fixed, and the bit of switch word 5 it takes otherwise (-1: none).
struct ResolveSwitch {
  CilSettingId id;
  uint32_t fixed;
  bool forcedOn3C;
  int bit;
};
// The bit numbers do not follow row order (EnPreRemoteBlt takes 15 between 11 and 12). A row with
// bit -1 becomes 0 when the mode is not fixed, even if its fixed value is 1, as for EnVbResolve.
constexpr ResolveSwitch kResolveSwitches[] = {
    {kCilSet_ZTGDW_MULTIG_EnableHwEventSync, 0, false, 2},
    {kCilSet_ZTGDW_MULTIG_EnParRtClearResolve, 0, true, 3},
    {kCilSet_ZTGDW_MULTIG_EnParZSClearResolve, 0, true, 4},
    {kCilSet_ZTGDW_MULTIG_EnParRtDrawResolve, 0, true, 5},
    {kCilSet_ZTGDW_MULTIG_EnParZSDrawResolve, 0, true, 6},
    {kCilSet_ZTGDW_MULTIG_EnRtTexResolve, 1, false, 7},
    {kCilSet_ZTGDW_MULTIG_EnZsTexResolve, 1, false, 8},
    {kCilSet_ZTGDW_MULTIG_EnLockResolve, 1, false, 9},
    {kCilSet_ZTGDW_MULTIG_EnColorFillResolve, 1, false, 10},
    {kCilSet_ZTGDW_MULTIG_EnDepthFillResolve, 1, false, 11},
    {kCilSet_ZTGDW_MULTIG_EnPreRemoteBlt, 0, false, 15},
    {kCilSet_ZTGDW_MULTIG_EnBltSrcResolve, 1, false, 12},
    {kCilSet_ZTGDW_MULTIG_EnBltDstMirrorResolve, 1, false, 13},
    {kCilSet_ZTGDW_MULTIG_EnBltDstInstanceResolve, 0, true, 14},
    {kCilSet_ZTGDW_MULTIG_EnVbResolve, 1, false, -1},
    {kCilSet_ZTGDW_MULTIG_EnSoResolve, 1, false, -1},
    {kCilSet_ZTGDW_MULTIG_BroadcastSODraw, 0, false, -1},
    {kCilSet_ZTGDW_MULTIG_PreResolveVB, 0, false, -1},
    {kCilSet_ZTGDW_MULTIG_DeferSignal, 0, false, -1},
    {kCilSet_ZTGDW_MULTIG_FakeEventQuery, 0, false, 17},
};

// Works in layers: the enable and mode values, then defaults for the switches, then the computed
// resolve switches. The registry is read over the switches only when MultiG_Enable is non-zero,
// and over the resolve switches only when ForceSetRegistry is non-zero as well.
void readMultiGpu(Reader& r, const ReadInputs& in) {
  CilSettings* s = r.s;
  read(r, kCilSet_ZTGDW_MultiG_Enable);
  read(r, kCilSet_ZTGDW_SurroundingModes);
  read(r, kCilSet_ZTGDW_NumberOfSurroundingView);
  static constexpr CilSettingId kSwitches[] = {
      kCilSet_ZTGDW_MultiG_SmartCPUSync,     kCilSet_ZTGDW_MultiG_SFRSplitTex,
      kCilSet_ZTGDW_MultiG_SFRBltMergeTex,   kCilSet_ZTGDW_MultiG_SFRNotSplitMiplevel,
      kCilSet_ZTGDW_MultiG_SFRAlternateCube, kCilSet_ZTGDW_MultiG_AFRRenderTexBoth,
      kCilSet_ZTGDW_MultiG_AFRBltMergeTex,   kCilSet_ZTGDW_MultiG_AFRRenderMipBoth,
      kCilSet_ZTGDW_MultiG_AFRTripleBuffer,  kCilSet_ZTGDW_MULTIG_SkipFMerge,
      kCilSet_ZTGDW_MultiG_TwoPassUpload,    kCilSet_ZTGDW_MultiG_ForceSetRegistry,
  };
  // Stored ahead of the early returns, so these fields hold their defaults when multi-GPU is off.
  for (CilSettingId id : kSwitches) storeDefault(r, id);
  read(r, kCilSet_ZTGDW_MultiG_ForceDefaultMode);
  read(r, kCilSet_ZTGDW_MultiG_DefaultMode);
  // Both values must be non-zero; forcing a default mode of 0 still takes the profile's switch
  // bits.
  const bool fixed = s->ZTGDW_MultiG_ForceDefaultMode != 0 && s->ZTGDW_MultiG_DefaultMode != 0;
  for (const ResolveSwitch& sw : kResolveSwitches) {
    uint32_t value = 0;
    if (fixed) {
      value = (sw.forcedOn3C && in.ruleId == 0x3C) ? 1 : sw.fixed;
    } else if (sw.bit >= 0) {
      // With word 5 equal to 0x200, EnLockResolve (bit 9) becomes 1 and the other rows that take a
      // bit become 0.
      value = static_cast<uint32_t>((in.switchWords[5] >> sw.bit) & 1);
    }
    *field(s, sw.id) = value;
  }
  storeDefault(r, kCilSet_ZTGDW_MULTIG_ForceNoFlipContext);
  if (s->ZTGDW_MultiG_Enable == 0) return;
  for (CilSettingId id : kSwitches) readOnly(r, id);
  // ForceSetRegistry is itself one of kSwitches, so this test sees the value the loop above has
  // just read.
  if (s->ZTGDW_MultiG_ForceSetRegistry == 0) return;
  for (const ResolveSwitch& sw : kResolveSwitches) readOnly(r, sw.id);
  readOnly(r, kCilSet_ZTGDW_MULTIG_ForceNoFlipContext);
}

// An auto-clear value of 0x40000000 or 0x80000000 means "driver's choice".
bool isChoiceWord(uint32_t v) { return v == 0x40000000u || v == 0x80000000u; }

// Changes the chip capabilities as well as the settings, so code that uses the capability flags or
// the texel prefetch count has to look at them after this call. caps may be null; the settings are
// then still filled.
void readDepthAndClear(Reader& r, const ReadInputs& in, CilChipCaps* caps) {
  CilSettings* s = r.s;
  const bool noAutoClear = (in.escape25Word7 & 4) != 0;
  read(r, kCilSet_ZTGDW_ZL1Enable);
  if (in.ruleId == 0x97) s->ZTGDW_ZL1Enable = 0;
  read(r, kCilSet_ZTGDW_ZL2Enable);
  read(r, kCilSet_ZTGDW_ForceZL2);
  read(r, kCilSet_ZTGDW_ZAutoClear);
  // For Z a choice word turns into 1, whereas the loop below falls back to the table default.
  if (isChoiceWord(s->ZTGDW_ZAutoClear)) s->ZTGDW_ZAutoClear = 1;
  if (noAutoClear) s->ZTGDW_ZAutoClear = 0;
  // D and S: a choice word read leaves the default.
  for (CilSettingId id : {kCilSet_ZTGDW_DAutoClear, kCilSet_ZTGDW_SAutoClear}) {
    // The registry is read into a local instead of through readOnly, so that a choice word never
    // reaches the field.
    uint32_t value = kCilSettingTable[id].defaultValue;
    *field(s, id) = value;
    if (osReadRegistryDword(&value, kCilSettingTable[id].name) == 0) {
      if (!isChoiceWord(value)) *field(s, id) = value;
    } else if (r.reportMissing) {
      osDebugPrint(1, "setting %s not found, default kept\n", kCilSettingTable[id].name);
    }
  }
  if (noAutoClear) s->ZTGDW_SAutoClear = 0;
  readWithDefault(r, kCilSet_ZTGDW_TexAutoClear, in.chipClass == kCilChipClass14 ? 1 : 0);
  if (in.chipClass == kCilChipClass16) {
    readWithDefault(r, kCilSet_ZTGDW_EnableMeridal4TexAutoPath, 1);
  } else {
    // Outside class 16 the registry is not consulted, so the value cannot be turned on there.
    s->ZTGDW_EnableMeridal4TexAutoPath = 0;
  }
  readWithDefault(r, kCilSet_ZTGDW_UseAutoClearForRtPartialClear, in.ruleId == 0x44 ? 1 : 0);
  readWithDefault(r, kCilSet_ZTGDW_ZCompression, in.ruleId == 0x24 ? 0 : 1);
  // Comes after the read, so a registry value of 1 cannot bring compression back in these cases.
  if (switchBit(in, 1, 0x80) || noAutoClear || (in.ruleId == 0x18 && in.chipClass == kCilChipClass14))
    s->ZTGDW_ZCompression = 0;
  read(r, kCilSet_ZTGDW_MsaaSsfOptimization);
  if (isProfile(in, {0x57, 0xEE})) s->ZTGDW_MsaaSsfOptimization = 0;
  read(r, kCilSet_ZTGDW_XRGBPacking);
  const uint32_t capsFlags = caps ? caps->flags : 0;
  readWithDefault(r, kCilSet_ZTGDW_EnableSuperThreading,
                  (in.ruleId == 0x46 && (capsFlags & kCilCapsSuperThreading)) ? 1 : 0);
  // Any value but 1 clears the capability. The flag is never set here, so a registry value of 1
  // does not add it to a chip that lacks it.
  if (caps && s->ZTGDW_EnableSuperThreading != 1) caps->flags &= ~kCilCapsSuperThreading;
  readRange(r, kCilSet_ZTGDW_EnableTAA, kCilSet_ZTGDW_DynamicEupPowerManagement);
  readWithDefault(r, kCilSet_ZTGDW_PrefetchTexelNum, (switchBit(in, 2, 0x8) || switchBit(in, 3, 0x20)) ? 1 : 16);
  // A count of 0 stays 0; only a chip that already has a prefetch count takes the setting, which
  // defaults to 1 or 16.
  if (caps && caps->texelPrefetchCount != 0) caps->texelPrefetchCount = s->ZTGDW_PrefetchTexelNum;
  read(r, kCilSet_ZTGDW_IlaDebugMode);
  readWithDefault(r, kCilSet_ZTGDW_DisableMeridal4SmallTrianglePerfFix,
                  (in.ruleId == 0x09 && (in.unitSize & 0x10000)) ? 1 : 0);
}

}  // namespace

// The device's profile, chip class record, OS version, GPU count and caps must be filled in before
// the call. Several fix-ups use settings handled earlier, so order counts: StereoDisplayEnable
// before MultiThreadCreateShader, and DefaultPoolSettings before Allocation_Manager.
void cilReadSettings(CilDevice* device) {
  CilSettings* s = &device->settings;
  const ReadInputs in = gatherInputs(device);
  Reader r = {s, 0};
  // Read ahead of the settings so that misses in all later reads can be reported.
  osReadRegistryDword(&r.reportMissing, kCilWriteRegOptionsName);

  // General.
  readRange(r, kCilSet_ZTGDW_FBRender, kCilSet_ZTGDW_DisableVBRenaming);
  read(r, kCilSet_ZTGDW_MaxRenameBufNum);
  // A 0, whether stored in the registry or the default, is replaced by 10; QueuedFrames below
  // likewise turns 0 into 3.
  if (s->ZTGDW_MaxRenameBufNum == 0) s->ZTGDW_MaxRenameBufNum = 10;
  readRange(r, kCilSet_ZTGDW_UseCPUBlt, kCilSet_ZTGDW_UseCPUClearViews);
  read(r, kCilSet_ZTGDW_QueuedFrames);
  if (s->ZTGDW_QueuedFrames == 0) s->ZTGDW_QueuedFrames = 3;
  readRange(r, kCilSet_ZTGDW_ResourceSwapEnable, kCilSet_ZTGDW_ForceTextureMultisample);
  readWithDefault(r, kCilSet_ZTGDW_DirectSysmemAccess, isProfile(in, {0x3C, 0x48}) ? 1 : 0);
  readRange(r, kCilSet_ZTGDW_ConstSystemCache, kCilSet_ZTGDW_AllocVideoMemoryRightNow);

  // Time stamps, multi-core, stereo.
  readRange(r, kCilSet_ZTGDW_DumpTimeStamp, kCilSet_ZTGDW_DumpFrameBase);
  read(r, kCilSet_ZTGDW_MultiCoreEnable);
  if (in.ruleId == 0x147) s->ZTGDW_MultiCoreEnable = 0;
  read(r, kCilSet_ZTGDW_StereoDisplayEnable);
  // Only the value 12 counts as on, so a registry value of 1 gives 0. From here on the field holds
  // 0 or 1.
  s->ZTGDW_StereoDisplayEnable = s->ZTGDW_StereoDisplayEnable == 12 ? 1 : 0;
  if (in.ruleId == 0x3C || in.osVersion >= 0x601) s->ZTGDW_StereoDisplayEnable = 0;
  readRange(r, kCilSet_ZTGDW_StereoBidirectional, kCilSet_ZTGDW_StereoZBufferCount);
  readRange(r, kCilSet_ZTGDW_HWHangDumpEnable, kCilSet_ZTGDW_DMAOff);

  // GPU-load display: every default first, the show mode only when enabled.
  for (uint32_t id = kCilSet_ZTGDW_GPULOAD_Enable; id <= kCilSet_ZTGDW_GPULOAD_Rect1_BOTTOM; ++id)
    storeDefault(r, static_cast<CilSettingId>(id));
  // The loop starts at GPULOAD_Enable, so that value has been read by the time ShowMode is
  // reached. When it is 0, ShowMode keeps its default whatever the registry holds.
  for (uint32_t id = kCilSet_ZTGDW_GPULOAD_Enable; id <= kCilSet_ZTGDW_GPULOAD_Rect1_BOTTOM; ++id) {
    if (id == kCilSet_ZTGDW_GPULOAD_ShowMode && s->ZTGDW_GPULOAD_Enable == 0) continue;
    readOnly(r, static_cast<CilSettingId>(id));
  }

  // Direct3D side.
  readRange(r, kCilSet_ZTGDW_D3D_Enable, kCilSet_ZTGDW_D3D_ForceRTTextureInAGP);
  read(r, kCilSet_ZTGDW_D3D_MultiSampleCount);
  // The same two switch bits make cilApplyGlOptions set option word 2 to 3, which also gives 0;
  // keep the two places in step.
  if (switchBit(in, 2, 0x40) || switchBit(in, 3, 0x10)) s->ZTGDW_D3D_MultiSampleCount = 0;
  read(r, kCilSet_ZTGDW_D3D_AnisotropicFilter);
  if (switchBit(in, 1, 0x400000)) s->ZTGDW_D3D_AnisotropicFilter = 0x80000000u;
  read(r, kCilSet_ZTGDW_D3D_BoxFilterCheck);
  if (isProfile(in, {0x53, 0x70, 0xCC, 0x11B})) s->ZTGDW_D3D_BoxFilterCheck = 1;
  read(r, kCilSet_ZTGDW_D3D_TextureCompress);
  // Rule 0x49 forces this on every chip class except 14, while 0xBB and 0xE8 do so on any class.
  if (isProfile(in, {0xBB, 0xE8}) || (in.ruleId == 0x49 && in.chipClass != kCilChipClass14))
    s->ZTGDW_D3D_TextureCompress = 1;
  readRange(r, kCilSet_ZTGDW_D3D_PS1XTexDimension, kCilSet_ZTGDW_D3D_UMDManagedDMABuffer);
  read(r, kCilSet_ZTGDW_D3D_MultiThreadCreateShader);
  // Relies on StereoDisplayEnable having been reduced to 0 or 1 and its own fix-ups applied above.
  if (s->ZTGDW_StereoDisplayEnable != 0 || isProfile(in, {0x3C, 0x49, 0x15A}))
    s->ZTGDW_D3D_MultiThreadCreateShader = 0;
  read(r, kCilSet_ZTGDW_D3D_StaticBranch);
  if (in.ruleId == 0x11D) s->ZTGDW_D3D_StaticBranch = 0;
  read(r, kCilSet_ZTGDW_D3D_TexKillOnAlphaBlend);
  if (in.ruleId == 0x3C) s->ZTGDW_D3D_TexKillOnAlphaBlend = 1;
  readRange(r, kCilSet_ZTGDW_D3D_MipmapLOD, kCilSet_ZTGDW_D3D_ForceVBSysCacheToUserMem);
  // One profile test serves both settings, but each can still be changed separately in the
  // registry.
  const uint32_t tmpProfiles = isProfile(in, {0x4A, 0x4B, 0x4C}) ? 1 : 0;
  readWithDefault(r, kCilSet_ZTGDW_D3D_SwCulling, tmpProfiles);
  readWithDefault(r, kCilSet_ZTGDW_D3D_EnableTMPBuffer, tmpProfiles);
  readRange(r, kCilSet_ZTGDW_D3D_SwCullingFactor, kCilSet_ZTGDW_D3D_FastAlphaBlend);
  readWithDefault(r, kCilSet_ZTGDW_D3D_FastAlphaTest, isProfile(in, {0x11B, 0x12B}) ? 1 : 0);
  readWithDefault(r, kCilSet_ZTGDW_D3D_TimeStampEnable, in.ruleId == 0x59 ? 1 : 0);
  read(r, kCilSet_ZTGDW_D3D_UseReservedVidMM);
  // The video-memory manager reads this value itself.
  s->ZTGDW_D3D_UseReservedVidMM = 0;
  read(r, kCilSet_ZTGDW_D3D_FastGlowEnable);
  if (in.ruleId == 0xA9) s->ZTGDW_D3D_FastGlowEnable = 1;

  // Shader compiler and patches (64-bit fields read as two halves).
  readRange(r, kCilSet_ZTDW_Compiler_Opt_L, kCilSet_ZTGDW_GamePatchDataH);

  // OpenGL.
  readRange(r, kCilSet_ZTGDW_OGL_FastTriLinear, kCilSet_ZTGDW_OGL_OPTIMIZEDBITMAP);
  read(r, kCilSet_ZTGDW_OGL_ALPHATESTOPTIMIZATION);
  if (in.ruleId == 0xEC) s->ZTGDW_OGL_ALPHATESTOPTIMIZATION = 1;
  read(r, kCilSet_ZTGDW_OGL_ENABLEOVERLAY);
  if (in.ruleId == 0x51) s->ZTGDW_OGL_ENABLEOVERLAY = 1;
  read(r, kCilSet_ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE);
  if (isProfile(in, {0x8B, 0xF1})) s->ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE = 1;
  read(r, kCilSet_ZTGDW_OGL_ENABLEDRAWABLESPAWN);

  // Compute side, multi-GPU, GDI.
  readRange(r, kCilSet_ZTGDW_OCL_ENABLE_HW_NULL, kCilSet_ZTGDW_OCL_MEMORY_NO_OVERLAP);
  readMultiGpu(r, in);
  readRange(r, kCilSet_ZTGDW_GDI_PuntGDIControl, kCilSet_ZTGDW_ForceVSyncOn);

  // Video.
  readRange(r, kCilSet_ZTGDW_VIDEO_SUBPICTYPE, kCilSet_ZTGDW_VIDEO_DXVADumpOnPlay);
  // The default is 0 only in segment mode 1; without a chip record the mode is 0 and the default
  // is 1.
  readWithDefault(r, kCilSet_ZTGDW_VIDEO_DecodeRTLockOptimized, in.segmentMode == 1 ? 0 : 1);
  readRange(r, kCilSet_ZTGDW_VIDEO_MPEG2VLDEnable, kCilSet_ZTGDW_VIDEO_3DMovieConfig);
  read(r, kCilSet_ZTGDW_VIDEO_WrapVPRTNum);
  if (s->ZTGDW_VIDEO_WrapVPRTNum == 12) s->ZTGDW_VIDEO_WrapVPRTNum = 8;
  readRange(r, kCilSet_ZTGDW_VIDEO_EnableDrop, kCilSet_ZTGDW_VIDEO_QuollaSkipEmptyTextureDraw);
  readWithDefault(r, kCilSet_ZTGDW_VIDEO_QuollaFileEVRWithOverlay, in.ruleId == 0x158 ? 0 : 1);
  readRange(r, kCilSet_ZTGDW_VIDEO_QuollaDisableDWM, kCilSet_ZTGDW_NonlinearScaleControl);

  // Performance experiments; depth and auto-clear.
  readRange(r, kCilSet_ZTGDW_PERF_ClipAll, kCilSet_ZTGDW_PERF_NoDependentRead);
  readDepthAndClear(r, in, device->caps);

  // Per-draw diagnostics.
  read(r, kCilSet_ZTGDW_FlushPipePerDraw);
  if (in.ruleId == 0x2D) s->ZTGDW_FlushPipePerDraw = 1;
  read(r, kCilSet_ZTGDW_KickOffPerDraw);
  if (isProfile(in, {0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x3A, 0x3B, 0x41})) s->ZTGDW_KickOffPerDraw = 1;
  read(r, kCilSet_ZTGDW_WaitChipIdlePerDraw);
  read(r, kCilSet_ZTGDW_CommandBufferSizeDivFactor);
  // Only a 0 is replaced, so a non-zero registry value wins. With rule 0x4D on class 13, clocks of
  // 500 and 700 give 4, because one clock below 600 is enough; 600 and 700 leave 0.
  if (s->ZTGDW_CommandBufferSizeDivFactor == 0 && in.ruleId == 0x4D &&
      (in.chipClass == kCilChipClass13 || in.chipClass == kCilChipClass16) && (in.clock0 < 600 || in.clock1 < 600))
    s->ZTGDW_CommandBufferSizeDivFactor = 4;
  readRange(r, kCilSet_ZTGDW_DumpChipImagePerDraw, kCilSet_ZTGDW_Dump_Resource);

  // Memory management.
  read(r, kCilSet_ZTGDW_DefaultPoolSettings);
  // The field is unsigned, so a value such as 0xFFFFFFFF also falls back to 0.
  if (s->ZTGDW_DefaultPoolSettings > 2) s->ZTGDW_DefaultPoolSettings = 0;
  read(r, kCilSet_ZTGDW_Allocation_Manager);
  // Needs DefaultPoolSettings after its range check: an out-of-range value has become 0 by now and
  // does not turn the allocation manager off.
  if (in.gpuCount > 1 || s->ZTGDW_DefaultPoolSettings != 0 || in.alternativeLibrary ||
      isProfile(in, {0x1E, 0x1F, 0x3C, 0x57, 0x73, 0x74, 0x7E, 0x99}))
    s->ZTGDW_Allocation_Manager = 0;
  read(r, kCilSet_ZTGDW_Fast_State_Update);
  if (in.ruleId == 0x4C) s->ZTGDW_Fast_State_Update = 0;
  readRange(r, kCilSet_ZTGDW_D3D_DX10FastStateUpdate, kCilSet_ZTGDW_ForceTwoThreads);

  // Shader patches: the three defaults first, then the reads.
  s->ZTGDW_ForceQXM7V = isProfile(in, {0x7A, 0x8B}) ? 1 : 0;
  storeDefault(r, kCilSet_ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V);
  s->ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V = in.ruleId == 0x8B ? 17 : 19;
  // Reads over the three values just stored, so here the registry wins over the profile, and the
  // minimum of 17 or 19 is only a default.
  for (uint32_t id = kCilSet_ZTGDW_ForceQXM7V; id <= kCilSet_ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V; ++id)
    readOnly(r, static_cast<CilSettingId>(id));

  read(r, kCilSet_ZTGDW_SRGB_2_PS);
  readWithDefault(r, kCilSet_ZTGDW_TrySingleThreadRender, in.ruleId == 0xB4 ? 1 : 0);
  read(r, kCilSet_ZTGDW_AvoidMemoryOverlap);

  // Has to stay below the Direct3D reads, because it tests the SwCulling value that was finally
  // chosen, from registry or profile.
  if (s->ZTGDW_D3D_ForceSWTL != 0 || s->ZTGDW_D3D_SwCulling != 0) s->ZTGDW_D3D_DisableVBSysCache = 0;
  readRange(r, kCilSet_ZTGDW_D3D_CreateInternalBackBuffer, kCilSet_ZTGDW_SpecialBltTestEnable);
}

// Settles the option words first, in rising priority: caller, registry, then profile. The switches
// then turn words 0 to 3 into settings; words 4 to 7 are only kept in glOptions. With null options
// the words get their defaults and no other setting changes.
void cilApplyGlOptions(CilDevice* device, const GlOptionBlock* options) {
  CilSettings* s = &device->settings;
  static constexpr uint32_t kDefaults[kCilGlOptionWords] = {1, 1, 1, 1, 2, 2, 3, 3};
  std::memcpy(s->glOptions, kDefaults, sizeof(kDefaults));
  if (!options) return;
  static_assert(sizeof(options->words) == sizeof(s->glOptions));
  std::memcpy(s->glOptions, options->words, sizeof(s->glOptions));

  const ReadInputs in = gatherInputs(device);
  uint32_t value = 0;
  // In words 0 and 1 a 2 means on and a 3 means off. A registry value of 0 thus becomes word 3,
  // which the switch below turns into 0 for both vsync settings.
  if (osReadRegistryDword(&value, "ZTGDW_OGL_VSYNC") == 0) s->glOptions[0] = value == 0 ? 3 : 2;
  if (osReadRegistryDword(&value, "ZTGDW_MultiCoreEnable") == 0) s->glOptions[1] = value == 0 ? 3 : 2;
  // Placed after the registry read so that it wins, matching the fix-up for this rule in
  // cilReadSettings.
  if (in.ruleId == 0x147) s->glOptions[1] = 3;
  if (switchBit(in, 2, 0x40) || switchBit(in, 3, 0x10)) s->glOptions[2] = 3;
  // Tested last, so it beats the line above when both apply: the word becomes 1 and the sample
  // count 0x80000000 instead of 0.
  if (switchBit(in, 1, 0x40)) s->glOptions[2] = 1;

  // A word outside 1 to 3 leaves both settings as cilReadSettings stored them.
  switch (s->glOptions[0]) {
    case 1: s->ZTGDW_ForceVSyncOn = s->ZTGDW_OGL_VSYNC = 0x80000000u; break;
    case 2: s->ZTGDW_ForceVSyncOn = s->ZTGDW_OGL_VSYNC = 1; break;
    case 3: s->ZTGDW_ForceVSyncOn = s->ZTGDW_OGL_VSYNC = 0; break;
    default: break;
  }
  switch (s->glOptions[1]) {
    case 1: s->ZTGDW_MultiCoreEnable = 0x80000000u; break;
    case 2: s->ZTGDW_MultiCoreEnable = 1; break;
    case 3: s->ZTGDW_MultiCoreEnable = 0; break;
    default: break;
  }
  // Words 4, 5 and 6 give 2, 4 and 8 samples. Word 2 has no case, so the count read earlier stays.
  switch (s->glOptions[2]) {
    case 1: s->ZTGDW_D3D_MultiSampleCount = 0x80000000u; break;
    case 3: s->ZTGDW_D3D_MultiSampleCount = 0; break;
    case 4: s->ZTGDW_D3D_MultiSampleCount = 2; break;
    case 5: s->ZTGDW_D3D_MultiSampleCount = 4; break;
    case 6: s->ZTGDW_D3D_MultiSampleCount = 8; break;
    default: break;
  }
  switch (s->glOptions[3]) {
    case 1: s->ZTGDW_D3D_AnisotropicFilter = s->ZTGDW_OGL_AnisotropicFilter = 0x80000000u; break;
    case 3: s->ZTGDW_D3D_AnisotropicFilter = s->ZTGDW_OGL_AnisotropicFilter = 0; break;
    case 4:
    case 5:
    case 6:
    case 7:
      // Words 4 to 7 give 2, 4, 8 and 16: word 6 is 2 shifted left by 2, which is 8. The Direct3D
      // setting gets a plain 1 for all four.
      s->ZTGDW_OGL_AnisotropicFilter = 2u << (s->glOptions[3] - 4);
      s->ZTGDW_D3D_AnisotropicFilter = 1;
      break;
    default: break;
  }
}

}  // namespace zticd
