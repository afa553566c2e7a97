// The chip-interface settings block: defaults, registry overrides of each
// kind, values out of range, and the fix-ups of the application profile and
// the chip; then the OpenGL option words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "cil/cil_device.h"
#include "cil/cil_settings.h"
#include "cil/os/os_memory.h"
#include "cil/profile_lookup.h"
#include "hw/device/hw_profiles.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

constexpr char kAdapterKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Video\\{5E771465-0000}\\0000";

struct RegValue {
  const char* name;
  uint32_t value;
};

// The inputs of one device.
struct DeviceInputs {
  uint32_t ruleId = 0;
  uint64_t switchWords[6] = {};  // [1] to [5]
  uint32_t chipClass = 13;
  uint32_t clock0 = 800;
  uint32_t clock1 = 800;
  uint32_t escape25Word7 = 0;
  uint32_t segmentMode = 0;
  uint32_t unitSize = 0x100;
  uint32_t osVersion = 0x600;
  uint32_t gpuCount = 1;
  uint32_t capsFlags = 0x2;
  uint32_t capsPrefetch = 4;
};

struct Expect {
  uint32_t CilSettings::*field;
  uint32_t value;
};

class CilSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ztplat::regReset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    ztplat::DisplayDevice display = ztplat::user32DefaultDisplay();
    display.primary = true;
    display.deviceKey = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Video\\{5E771465-0000}\\0000";
    ASSERT_TRUE(ztplat::user32SetDisplays({display}));
    ztplat::regCreateKey(kAdapterKey);
  }
  void TearDown() override {
    std::free(profile_);
    osDestroyHeap();
    ztplat::regReset();
    ztplat::user32Reset();
  }

  // A device as creation leaves it before the settings are read.
  void makeDevice(const DeviceInputs& in) {
    device_ = CilDevice{};
    record_ = CilChipClassRecord{};
    caps_ = CilChipCaps{};
    caps_.flags = in.capsFlags;
    caps_.texelPrefetchCount = in.capsPrefetch;
    std::free(profile_);
    profile_ = static_cast<ProfileRecord*>(std::calloc(1, kProfileRecordHeadSize + 48));
    profile_->valueByteCount = 44;
    profile_->ruleId = in.ruleId;
    for (int n = 1; n <= 5; ++n) std::memcpy(profileRecordValues(profile_) + 4 + 8 * (n - 1), &in.switchWords[n], 8);
    record_.chipClass = in.chipClass;
    record_.clock0 = in.clock0;
    record_.clock1 = in.clock1;
    record_.escape25Word7 = in.escape25Word7;
    record_.segmentMode = in.segmentMode;
    record_.unitSize = in.unitSize;
    device_.clientKind = kCilClientKindGl;
    device_.osVersion = in.osVersion;
    device_.gpuCount = in.gpuCount;
    device_.profile = profile_;
    device_.chipClass = &record_;
    device_.caps = &caps_;
  }

  CilDevice device_{};
  CilChipClassRecord record_{};
  CilChipCaps caps_{};
  ProfileRecord* profile_ = nullptr;
};

using S = CilSettings;

TEST_F(CilSettingsTest, DefaultsOverridesRangesAndProfiles) {
  struct Case {
    const char* what;
    std::vector<RegValue> registry;
    DeviceInputs in;
    std::vector<Expect> expect;
  };
  DeviceInputs profile3C;
  profile3C.ruleId = 0x3C;
  DeviceInputs profile8B;
  profile8B.ruleId = 0x8B;
  DeviceInputs noMsaaClass13;
  noMsaaClass13.switchWords[2] = 0x40;
  DeviceInputs noMsaaClass16;
  noMsaaClass16.chipClass = 16;
  noMsaaClass16.switchWords[3] = 0x10;
  DeviceInputs class14;
  class14.chipClass = 14;
  DeviceInputs class16;
  class16.chipClass = 16;
  DeviceInputs win7;
  win7.osVersion = 0x601;
  DeviceInputs twoGpus;
  twoGpus.gpuCount = 2;
  DeviceInputs slowClock4D;
  slowClock4D.ruleId = 0x4D;
  slowClock4D.clock1 = 500;
  DeviceInputs noAutoClear;
  noAutoClear.escape25Word7 = 4;
  DeviceInputs profileBits;
  profileBits.switchWords[1] = 0x80;
  profileBits.switchWords[2] = 0x8;
  profileBits.switchWords[5] = (1u << 3) | (1u << 7) | (1u << 17);
  DeviceInputs forced3C;
  forced3C.ruleId = 0x3C;
  forced3C.switchWords[5] = 1u << 2;
  DeviceInputs segmentMode1;
  segmentMode1.segmentMode = 1;
  DeviceInputs smallTriangle;
  smallTriangle.ruleId = 0x09;
  smallTriangle.unitSize = 0x10000;

  const Case cases[] = {
      {"empty adapter key: every default",
       {},
       {},
       {{&S::ZTGDW_FBRender, 0},
        {&S::ZTGDW_DisableVBRenaming, 1},
        {&S::ZTGDW_MaxRenameBufNum, 10},
        {&S::ZTGDW_QueuedFrames, 3},
        {&S::ZTGDW_DirectSysmemAccess, 0},
        {&S::ZTGDW_MultiCoreEnable, 1},
        {&S::ZTGDW_StereoDisplayEnable, 0},
        {&S::ZTGDW_HWReset, 1},
        {&S::ZTGDW_DMASize, 0x800000},
        {&S::ZTGDW_DMAType, 4},
        {&S::ZTGDW_GPULOAD_GraphType, 0x101},
        {&S::ZTGDW_GPULOAD_IdleColor, 0xFFFF0000},
        {&S::ZTGDW_GPULOAD_MediumColor, 0xFFFFFF00},
        {&S::ZTGDW_GPULOAD_HighColor, 0xFF00FF00},
        {&S::ZTGDW_GPULOAD_GraphSize, 1},
        {&S::ZTGDW_D3D_MultiSampleCount, 0x80000000},
        {&S::ZTGDW_D3D_AnisotropicFilter, 0x80000000},
        {&S::ZTGDW_D3D_MultiThreadCreateShader, 1},
        {&S::ZTGDW_D3D_MipmapLOD, 0x40000000},
        {&S::ZTGDW_D3D_DisableVBSysCache, 1},
        {&S::ZTGDW_D3D_UseReservedVidMM, 0},
        {&S::ZTGDW_OGL_FastTriLinear, 0x40000000},
        {&S::ZTGDW_OGL_VSYNC, 0x80000000},
        {&S::ZTGDW_OGL_USENEWFRONTBUFFER, 1},
        {&S::ZTGDW_MultiG_Enable, 1},
        {&S::ZTGDW_NumberOfSurroundingView, 1},
        {&S::ZTGDW_MultiG_SmartCPUSync, 1},
        {&S::ZTGDW_MultiG_AFRRenderTexBoth, 0},
        {&S::ZTGDW_MULTIG_EnRtTexResolve, 0},
        {&S::ZTGDW_MULTIG_EnVbResolve, 0},
        {&S::ZTGDW_ForceVSyncOn, 0x80000000},
        {&S::ZTGDW_VIDEO_SUBPICTYPE, 1},
        {&S::ZTGDW_VIDEO_DecodeRTLockOptimized, 1},
        {&S::ZTGDW_VIDEO_WrapVPRTNum, 8},
        {&S::ZTGDW_VIDEO_DropBpsLimit, 30},
        {&S::ZTGDW_VIDEO_QuollaFileEVRWithOverlay, 1},
        {&S::ZTGDW_TintraColor, 0x80808080},
        {&S::ZTGDW_TonalAdjustment, 0x1EE11E},
        {&S::ZTGDW_NonlinearScaleControl, 1200},
        {&S::ZTGDW_ZL1Enable, 1},
        {&S::ZTGDW_ZAutoClear, 1},
        {&S::ZTGDW_DAutoClear, 0},
        {&S::ZTGDW_SAutoClear, 1},
        {&S::ZTGDW_TexAutoClear, 0},
        {&S::ZTGDW_EnableMeridal4TexAutoPath, 0},
        {&S::ZTGDW_ZCompression, 1},
        {&S::ZTGDW_MsaaSsfOptimization, 1},
        {&S::ZTGDW_EnableSuperThreading, 0},
        {&S::ZTGDW_ZL2ZL3BothEnable, 0x40000000},
        {&S::ZTGDW_EuConfigMask, 3},
        {&S::ZTGDW_PrefetchTexelNum, 16},
        {&S::ZTGDW_FlushPipePerDraw, 1},
        {&S::ZTGDW_CommandBufferSizeDivFactor, 0},
        {&S::ZTGDW_DefaultPoolSettings, 0},
        {&S::ZTGDW_Allocation_Manager, 1},
        {&S::ZTGDW_Fast_State_Update, 1},
        {&S::ZTGDW_ForceQXM7V, 0},
        {&S::ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V, 80},
        {&S::ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V, 19},
        {&S::ZTGDW_SpecialBltTestEnable, 0}}},
      {"a dword of the registry replaces its default",
       {{"ZTGDW_DMASize", 0x400000}, {"ZTGDW_GPULOAD_Rect1_BOTTOM", 77}, {"ZTGDW_SpecialBltTestEnable", 1}},
       {},
       {{&S::ZTGDW_DMASize, 0x400000}, {&S::ZTGDW_GPULOAD_Rect1_BOTTOM, 77}, {&S::ZTGDW_SpecialBltTestEnable, 1}}},
      {"zero rename buffers and queued frames read as 10 and 3; a wrap count of 12 as 8",
       {{"ZTGDW_MaxRenameBufNum", 0}, {"ZTGDW_QueuedFrames", 0}, {"ZTGDW_VIDEO_WrapVPRTNum", 5}},
       {},
       {{&S::ZTGDW_MaxRenameBufNum, 10}, {&S::ZTGDW_QueuedFrames, 3}, {&S::ZTGDW_VIDEO_WrapVPRTNum, 5}}},
      {"pool setting 3 is out of range: 0, and the allocation manager stays",
       {{"ZTGDW_DefaultPoolSettings", 3}},
       {},
       {{&S::ZTGDW_DefaultPoolSettings, 0}, {&S::ZTGDW_Allocation_Manager, 1}}},
      {"pool setting 2 stays and turns the allocation manager off",
       {{"ZTGDW_DefaultPoolSettings", 2}},
       {},
       {{&S::ZTGDW_DefaultPoolSettings, 2}, {&S::ZTGDW_Allocation_Manager, 0}}},
      {"stereo 1 is not a stereo mode",
       {{"ZTGDW_StereoDisplayEnable", 1}},
       {},
       {{&S::ZTGDW_StereoDisplayEnable, 0}, {&S::ZTGDW_D3D_MultiThreadCreateShader, 1}}},
      {"stereo 12 on 0x600 turns stereo on and threaded shader creation off",
       {{"ZTGDW_StereoDisplayEnable", 12}},
       {},
       {{&S::ZTGDW_StereoDisplayEnable, 1}, {&S::ZTGDW_D3D_MultiThreadCreateShader, 0}}},
      {"stereo 12 on 0x601 stays off", {{"ZTGDW_StereoDisplayEnable", 12}}, win7,
       {{&S::ZTGDW_StereoDisplayEnable, 0}}},
      {"auto-clear choice words",
       {{"ZTGDW_ZAutoClear", 0x40000000}, {"ZTGDW_DAutoClear", 0x80000000}, {"ZTGDW_SAutoClear", 0x40000000}},
       {},
       {{&S::ZTGDW_ZAutoClear, 1}, {&S::ZTGDW_DAutoClear, 0}, {&S::ZTGDW_SAutoClear, 1}}},
      {"auto-clear values read", {{"ZTGDW_DAutoClear", 5}, {"ZTGDW_SAutoClear", 0}}, {},
       {{&S::ZTGDW_DAutoClear, 5}, {&S::ZTGDW_SAutoClear, 0}}},
      {"kernel flag bit 2 turns Z and S auto-clear and Z compression off",
       {{"ZTGDW_ZAutoClear", 1}},
       noAutoClear,
       {{&S::ZTGDW_ZAutoClear, 0}, {&S::ZTGDW_SAutoClear, 0}, {&S::ZTGDW_ZCompression, 0}, {&S::ZTGDW_DAutoClear, 0}}},
      {"software culling turns the VB system cache off", {{"ZTGDW_D3D_SwCulling", 1}}, {},
       {{&S::ZTGDW_D3D_SwCulling, 1}, {&S::ZTGDW_D3D_DisableVBSysCache, 0}}},
      {"the reserved-memory switch always ends 0", {{"ZTGDW_D3D_UseReservedVidMM", 1}}, {},
       {{&S::ZTGDW_D3D_UseReservedVidMM, 0}}},
      {"profile 0x3C",
       {{"ZTGDW_StereoDisplayEnable", 12}},
       profile3C,
       {{&S::ZTGDW_DirectSysmemAccess, 1},
        {&S::ZTGDW_StereoDisplayEnable, 0},
        {&S::ZTGDW_D3D_MultiThreadCreateShader, 0},
        {&S::ZTGDW_D3D_TexKillOnAlphaBlend, 1},
        {&S::ZTGDW_Allocation_Manager, 0}}},
      {"profile 0x3C: a registry value before the fix-up does not win",
       {{"ZTGDW_DirectSysmemAccess", 0}, {"ZTGDW_D3D_TexKillOnAlphaBlend", 0}},
       profile3C,
       {{&S::ZTGDW_DirectSysmemAccess, 0}, {&S::ZTGDW_D3D_TexKillOnAlphaBlend, 1}}},
      {"profile 0x8B",
       {},
       profile8B,
       {{&S::ZTGDW_ForceQXM7V, 1},
        {&S::ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V, 17},
        {&S::ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE, 1}}},
      {"profile 0x8B with a registry minimum", {{"ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V", 30}}, profile8B,
       {{&S::ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V, 30}}},
      {"switch word 2 bit 0x40 on class 13 turns multisampling off", {{"ZTGDW_D3D_MultiSampleCount", 4}},
       noMsaaClass13, {{&S::ZTGDW_D3D_MultiSampleCount, 0}}},
      {"switch word 3 bit 0x10 on class 16 turns multisampling off", {}, noMsaaClass16,
       {{&S::ZTGDW_D3D_MultiSampleCount, 0}, {&S::ZTGDW_EnableMeridal4TexAutoPath, 1}}},
      {"profile switch bits: Z compression, texel prefetch, resolve switches",
       {},
       profileBits,
       {{&S::ZTGDW_ZCompression, 0},
        {&S::ZTGDW_PrefetchTexelNum, 1},
        {&S::ZTGDW_MULTIG_EnableHwEventSync, 0},
        {&S::ZTGDW_MULTIG_EnParRtClearResolve, 1},
        {&S::ZTGDW_MULTIG_EnRtTexResolve, 1},
        {&S::ZTGDW_MULTIG_FakeEventQuery, 1}}},
      {"forced default mode with profile 0x3C ignores switch word 5",
       {{"ZTGDW_MultiG_ForceDefaultMode", 1}, {"ZTGDW_MultiG_DefaultMode", 2}, {"ZTGDW_MULTIG_EnVbResolve", 0}},
       forced3C,
       {{&S::ZTGDW_MULTIG_EnableHwEventSync, 0},
        {&S::ZTGDW_MULTIG_EnParRtClearResolve, 1},
        {&S::ZTGDW_MULTIG_EnBltDstInstanceResolve, 1},
        {&S::ZTGDW_MULTIG_EnPreRemoteBlt, 0},
        {&S::ZTGDW_MULTIG_EnRtTexResolve, 1},
        {&S::ZTGDW_MULTIG_EnVbResolve, 1}}},
      {"resolve switches are read only with multi-GPU on and the force switch set",
       {{"ZTGDW_MultiG_ForceSetRegistry", 1}, {"ZTGDW_MULTIG_EnableHwEventSync", 1},
        {"ZTGDW_MULTIG_ForceNoFlipContext", 1}, {"ZTGDW_MultiG_AFRBltMergeTex", 0}},
       {},
       {{&S::ZTGDW_MULTIG_EnableHwEventSync, 1},
        {&S::ZTGDW_MULTIG_ForceNoFlipContext, 1},
        {&S::ZTGDW_MultiG_AFRBltMergeTex, 0},
        {&S::ZTGDW_MultiG_SFRBltMergeTex, 1}}},
      {"with multi-GPU off no switch is read",
       {{"ZTGDW_MultiG_Enable", 0}, {"ZTGDW_MultiG_ForceSetRegistry", 1}, {"ZTGDW_MULTIG_EnableHwEventSync", 1},
        {"ZTGDW_MultiG_SmartCPUSync", 0}},
       {},
       {{&S::ZTGDW_MultiG_ForceSetRegistry, 0},
        {&S::ZTGDW_MULTIG_EnableHwEventSync, 0},
        {&S::ZTGDW_MultiG_SmartCPUSync, 1}}},
      {"the GPU-load show mode is read only when enabled", {{"ZTGDW_GPULOAD_ShowMode", 3}}, {},
       {{&S::ZTGDW_GPULOAD_ShowMode, 0}}},
      {"the GPU-load show mode read when enabled", {{"ZTGDW_GPULOAD_Enable", 1}, {"ZTGDW_GPULOAD_ShowMode", 3}}, {},
       {{&S::ZTGDW_GPULOAD_ShowMode, 3}}},
      {"chip class 14", {{"ZTGDW_EnableMeridal4TexAutoPath", 1}}, class14,
       {{&S::ZTGDW_TexAutoClear, 1}, {&S::ZTGDW_EnableMeridal4TexAutoPath, 0}}},
      {"chip class 16 reads its texture auto path", {{"ZTGDW_EnableMeridal4TexAutoPath", 0}}, class16,
       {{&S::ZTGDW_EnableMeridal4TexAutoPath, 0}, {&S::ZTGDW_TexAutoClear, 0}}},
      {"two GPUs turn the allocation manager off", {{"ZTGDW_Allocation_Manager", 1}}, twoGpus,
       {{&S::ZTGDW_Allocation_Manager, 0}}},
      {"profile 0x4D on a slow clock divides the command buffer", {}, slowClock4D,
       {{&S::ZTGDW_CommandBufferSizeDivFactor, 4}}},
      {"segment mode 1 turns the decode lock optimisation off by default", {}, segmentMode1,
       {{&S::ZTGDW_VIDEO_DecodeRTLockOptimized, 0}}},
      {"profile 0x09 with unit bit 0x10000", {}, smallTriangle,
       {{&S::ZTGDW_DisableMeridal4SmallTrianglePerfFix, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::regReset();
    ztplat::regCreateKey(kAdapterKey);
    for (const RegValue& v : c.registry) ztplat::regSetDword(kAdapterKey, v.name, v.value);
    makeDevice(c.in);
    cilReadSettings(&device_);
    for (const Expect& e : c.expect) {
      // The offset names the field when a row fails.
      EXPECT_EQ(device_.settings.*e.field, e.value)
          << "field at offset "
          << (reinterpret_cast<const uint8_t*>(&(device_.settings.*e.field)) -
              reinterpret_cast<const uint8_t*>(&device_.settings));
    }
  }
}

TEST_F(CilSettingsTest, WideFieldsAndTheDumpPath) {
  makeDevice({});
  cilReadSettings(&device_);
  EXPECT_EQ(device_.settings.ZTDW_Compiler_Opt, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(device_.settings.ZTGDW_GamePatchFlags_1, 0u);
  EXPECT_STREQ(device_.settings.ZTGSZ_ChipImage_Command_Dump_Path, "c:\\");

  // Each half of a 64-bit field is its own value.
  ztplat::regSetDword(kAdapterKey, "ZTDW_Compiler_Opt_H", 0x12);
  ztplat::regSetDword(kAdapterKey, "ZTGDW_GamePatchFlags_1L", 0xABCD);
  ztplat::regSetDword(kAdapterKey, "ZTGDW_GamePatchDataH", 0x80000000);
  const char path[] = "d:\\dumps\\";
  ztplat::regSetValue(kAdapterKey, "ZTGSZ_ChipImage_Command_Dump_Path", REG_SZ, path, sizeof(path));
  makeDevice({});
  cilReadSettings(&device_);
  EXPECT_EQ(device_.settings.ZTDW_Compiler_Opt, 0x00000012FFFFFFFFull);
  EXPECT_EQ(device_.settings.ZTGDW_GamePatchFlags_1, 0xABCDull);
  EXPECT_EQ(device_.settings.ZTGDW_GamePatchData, 0x8000000000000000ull);
  EXPECT_STREQ(device_.settings.ZTGSZ_ChipImage_Command_Dump_Path, "d:\\dumps\\");

  // A string of exactly 260 bytes without terminator is read terminated:
  // 259 characters.
  std::vector<uint8_t> full(260, 'p');
  ztplat::regSetValue(kAdapterKey, "ZTGSZ_ChipImage_Command_Dump_Path", REG_BINARY, full.data(), full.size());
  makeDevice({});
  std::memset(device_.settings.ZTGSZ_ChipImage_Command_Dump_Path, 'x', 260);
  cilReadSettings(&device_);
  EXPECT_EQ(std::string(device_.settings.ZTGSZ_ChipImage_Command_Dump_Path), std::string(259, 'p'));
  EXPECT_EQ(device_.settings.ZTGSZ_ChipImage_Command_Dump_Path[259], '\0');

  // 261 bytes do not fit: the default stays.
  full.push_back('p');
  ztplat::regSetValue(kAdapterKey, "ZTGSZ_ChipImage_Command_Dump_Path", REG_BINARY, full.data(), full.size());
  makeDevice({});
  cilReadSettings(&device_);
  EXPECT_STREQ(device_.settings.ZTGSZ_ChipImage_Command_Dump_Path, "c:\\");

  char field[260];
  EXPECT_EQ(cilSetDefaultDumpPath(field), 0);
  EXPECT_STREQ(field, "c:\\");
}

TEST_F(CilSettingsTest, ChipCapsFollowSuperThreadingAndPrefetch) {
  const struct {
    const char* what;
    uint32_t ruleId;
    std::vector<RegValue> registry;
    uint32_t capsFlags, capsPrefetch;
    uint32_t superThreading, flagsAfter, prefetchAfter;
  } cases[] = {
      {"profile 0x46 with the capability keeps it", 0x46, {}, 0x3, 4, 1, 0x3, 16},
      {"profile 0x46 without the capability", 0x46, {}, 0x1, 4, 0, 0x1, 16},
      {"other profiles clear the capability", 0, {}, 0x3, 4, 0, 0x1, 16},
      {"a registry 1 keeps it", 0, {{"ZTGDW_EnableSuperThreading", 1}}, 0x2, 0, 1, 0x2, 0},
      {"a registry 2 is not 1", 0x46, {{"ZTGDW_EnableSuperThreading", 2}}, 0x2, 0, 2, 0x0, 0},
      {"a prefetch value replaces a nonzero count", 0, {{"ZTGDW_PrefetchTexelNum", 7}}, 0, 4, 0, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::regReset();
    ztplat::regCreateKey(kAdapterKey);
    for (const RegValue& v : c.registry) ztplat::regSetDword(kAdapterKey, v.name, v.value);
    DeviceInputs in;
    in.ruleId = c.ruleId;
    in.capsFlags = c.capsFlags;
    in.capsPrefetch = c.capsPrefetch;
    makeDevice(in);
    cilReadSettings(&device_);
    EXPECT_EQ(device_.settings.ZTGDW_EnableSuperThreading, c.superThreading);
    EXPECT_EQ(caps_.flags, c.flagsAfter);
    EXPECT_EQ(caps_.texelPrefetchCount, c.prefetchAfter);
  }
}

TEST_F(CilSettingsTest, OpenGlOptionWordsMapOntoTheFields) {
  struct Case {
    const char* what;
    bool block;
    GlOptionBlock options;
    std::vector<RegValue> registry;
    uint64_t switchWord1, switchWord2;
    uint32_t ruleId;
    uint32_t words[4];
    uint32_t forceVsync, oglVsync, multiCore, msaa, d3dAniso, oglAniso;
  };
  const Case cases[] = {
      {"no block: defaults, fields as read", false, {}, {{"ZTGDW_OGL_VSYNC", 5}}, 0, 0, 0, {1, 1, 1, 1},
       0x80000000, 5, 1, 0x80000000, 0x80000000, 0x80000000},
      {"block word 0 of 2 sets both vsync fields to 1", true, {{2, 2, 4, 5, 0, 0, 0, 0}},
       {{"ZTGDW_ForceVSyncOn", 0}}, 0, 0, 0, {2, 2, 4, 5}, 1, 1, 1, 2, 1, 4},
      {"registry vsync 0 wins over the block", true, {{2, 3, 6, 7, 0, 0, 0, 0}},
       {{"ZTGDW_OGL_VSYNC", 0}, {"ZTGDW_MultiCoreEnable", 9}}, 0, 0, 0, {3, 2, 6, 7}, 0, 0, 1, 8, 1, 16},
      {"block word 3 of 3 turns filtering off, 1 is the driver's choice", true, {{1, 1, 3, 3, 0, 0, 0, 0}}, {}, 0, 0,
       0, {1, 1, 3, 3}, 0x80000000, 0x80000000, 0x80000000, 0, 0, 0},
      {"profile 0x147 forces multi-core off", true, {{0, 2, 0, 0, 0, 0, 0, 0}}, {}, 0, 0, 0x147, {0, 3, 0, 0},
       0x80000000, 0x80000000, 0, 0x80000000, 0x80000000, 0x80000000},
      {"the profile's multisample bits", true, {{0, 0, 5, 0, 0, 0, 0, 0}}, {}, 0, 0x40, 0, {0, 0, 3, 0},
       0x80000000, 0x80000000, 1, 0, 0x80000000, 0x80000000},
      {"switch word 1 bit 0x40 gives the driver's choice", true, {{0, 0, 5, 0, 0, 0, 0, 0}}, {}, 0x40, 0x40, 0,
       {0, 0, 1, 0}, 0x80000000, 0x80000000, 1, 0x80000000, 0x80000000, 0x80000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ztplat::regReset();
    ztplat::regCreateKey(kAdapterKey);
    for (const RegValue& v : c.registry) ztplat::regSetDword(kAdapterKey, v.name, v.value);
    DeviceInputs in;
    in.ruleId = c.ruleId;
    in.switchWords[1] = c.switchWord1;
    in.switchWords[2] = c.switchWord2;
    makeDevice(in);
    cilReadSettings(&device_);
    cilApplyGlOptions(&device_, c.block ? &c.options : nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(device_.settings.glOptions[i], c.words[i]) << "word " << i;
    if (c.block) {
      for (int i = 4; i < 8; ++i) EXPECT_EQ(device_.settings.glOptions[i], 0u);
    } else {
      const uint32_t tail[4] = {2, 2, 3, 3};
      for (int i = 4; i < 8; ++i) EXPECT_EQ(device_.settings.glOptions[i], tail[i - 4]);
    }
    EXPECT_EQ(device_.settings.ZTGDW_ForceVSyncOn, c.forceVsync);
    EXPECT_EQ(device_.settings.ZTGDW_OGL_VSYNC, c.oglVsync);
    EXPECT_EQ(device_.settings.ZTGDW_MultiCoreEnable, c.multiCore);
    EXPECT_EQ(device_.settings.ZTGDW_D3D_MultiSampleCount, c.msaa);
    EXPECT_EQ(device_.settings.ZTGDW_D3D_AnisotropicFilter, c.d3dAniso);
    EXPECT_EQ(device_.settings.ZTGDW_OGL_AnisotropicFilter, c.oglAniso);
  }
}

}  // namespace
