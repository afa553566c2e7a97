// Engine initialisation: the words written through the BCI command window
// for a generic chip, the default-state image and built-in tables in local
// memory, the chip variants, the FIFO space wait with its stall check, the
// chip-14 form through the ring, and the re-initialisation on resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <dxgk/dxgk_submit.h>

#include "adapter_control.h"
#include "command_window_control.h"
#include "gpu/blit_builder.h"
#include "gpu/engine_init.h"
#include "gpu/gart_buffers.h"
#include "gpu/render_patch.h"
#include "gpu/submission.h"
#include "gpu_fixture.h"
#include "shader_core.h"

namespace {

using namespace ztplat;

// Layout bursts: header, sixteen offset pairs, eight size-byte words.
const uint32_t kLayoutFirst[25] = {
    0x241700F4, 0x00300020, 0x01C40104, 0x01E001D0, 0x020801F0, 0x0240022C, 0x03980340, 0x04BC041C, 0x05C005BC,
    0x06CC05E8, 0x07D00750, 0x07E007D8, 0x09500870, 0x09580954, 0x09B809B4, 0x0AE00AB8, 0x0AF80AF4, 0xBCD10F1F,
    0x150D0F0B, 0x54FC1122, 0x00FF9D80, 0x7F83E327, 0xDF8D0407, 0x015B0000, 0x001325FF};
const uint32_t kLayoutFinal[25] = {
    0x241700F4, 0x00300020, 0x01B000F0, 0x01CC01BC, 0x01F401DC, 0x022C0218, 0x0384032C, 0x04A80408, 0x063005A8,
    0x073C0658, 0x084007C0, 0x08500848, 0x09C008E0, 0x09C809C4, 0x0A280A24, 0x0B500B28, 0x0B680B64, 0xBCBF0F1F,
    0x150D0F0B, 0x54FC1122, 0x84FF9D80, 0x7F83E327, 0xDF8D0407, 0x015B0000, 0x001325FF};
const uint32_t kLayoutChip14[28] = {
    0x241A0078, 0x00200010, 0x01D00110, 0x01EC01DC, 0x021401FC, 0x023C0238, 0x0394033C, 0x04B80418, 0x05BC05B8, 0x06C805E4,
    0x07CC074C, 0x07DC07D4, 0x094C086C, 0x09540950, 0x09B409B0, 0x0AD80AB4, 0x0AF00AEC, 0x0AF00AF0, 0x0AF00AF0, 0xBCEF0F0F,
    0x150D0F0B, 0x54FC0022, 0x00FF9D80, 0x7F83E327, 0xDF8D0407, 0x005B0000, 0x001320FF, 0};

std::vector<uint32_t> Layout(const uint32_t (&words)[25]) {
  std::vector<uint32_t> v(words, words + 25);
  v.insert(v.end(), {0x400000, 0x400000, 0x400000, 0x400000, 0, 0, 0});
  return v;
}

class EngineInit : public GpuAdapterTest {
 protected:
  ZtAdapter* hw() { return adapterDefault(); }
  uint32_t Fence(uint32_t page) {
    return static_cast<uint32_t>(MmGetMdlPfnArray(adapter()->gartBuffers.fence.mdl)[page] * 4096);
  }
  // What a generic chip of 256 MB writes (the 768 KB GART table and 256 KB
  // of page tables of the default board).
  std::vector<uint32_t> Expected(uint32_t firstGartValue, bool powerManagement, bool fixup) {
    AdapterContext* a = adapter();
    std::vector<uint32_t> v = Layout(kLayoutFirst);
    const std::vector<uint32_t> registers = {
        0x24000000, 0x39,       0x24000090, 0x30000000, 0x2400000C, Fence(2),   0x240000D0, Fence(3),
        0x24000E94, 0x40,       0x2400100C, 0x80000000, 0x24001400, 0x20,
        0x24060B10, firstGartValue, 0, 0, (a->gartTableOffset >> 5) << 6, 0x3FFFE001, 0, 0,
        0x24000B30, 0x80000001};
    v.insert(v.end(), registers.begin(), registers.end());
    const std::vector<uint32_t> final = Layout(kLayoutFinal);
    v.insert(v.end(), final.begin(), final.end());
    v.insert(v.end(), {0x25000003, a->gartBuffers.defaultStateOffset, 0, 0});
    if (fixup) {
      v.insert(v.end(), {0x25016830, 0, 0x503FC0, 0x25006804, 0xFFFFFFFF, 0x11CC2600, 0, 0x2004, 0x14000004, 0, 0, 0,
                         0, 0, 0, 0});
    }
    if (powerManagement) v.insert(v.end(), {0x24060174, 0x1FF, 0, 0, 1023, 1023, 1023, 2047});
    return v;
  }
  // Shader-area programs on the shader core, read from the shader area at
  // their GPU address (B + the byte offset) as the engine reads them, each run
  // for one live pixel whose texel is in r0-r3.
  const uint32_t* Area() { return reinterpret_cast<const uint32_t*>(adapter()->gartBuffers.shaderArea); }
  // The program at B + byteOffset into `program`; false when it does not load.
  bool Load(uint32_t byteOffset) {
    ShaderFault fault;
    const uint64_t address = adapter()->gartBuffers.shaderBase + 0x10000 + byteOffset;
    const bool loaded = adapterLoadShader(hw(), address, kShaderScalar, program.get(), &fault);
    EXPECT_TRUE(loaded) << fault.text;
    return loaded;
  }
  const ShaderInvocation& Run(const float (&in)[4], const uint32_t* constantFile) {
    inv = std::make_unique<ShaderInvocation>();
    shaderResetPredicates(inv.get());  // a live pixel
    inv->constants = constantFile;
    std::memcpy(inv->general, in, sizeof(in));
    ShaderFault fault;
    EXPECT_TRUE(adapterRunShader(hw(), *program, inv.get(), &fault)) << fault.text;
    return *inv;
  }
  float Out(uint32_t j) const {
    float f;
    std::memcpy(&f, &inv->general[j], 4);
    return f;
  }
  std::unique_ptr<ShaderProgram> program = std::make_unique<ShaderProgram>();
  std::unique_ptr<ShaderInvocation> inv;
  std::unique_ptr<uint32_t[]> constants = std::make_unique<uint32_t[]>(kShaderRegisterWords);
};

TEST_F(EngineInit, GenericChipWritesTheSequenceThroughTheCommandWindow) {
  AdapterContext* a = adapter();
  ASSERT_EQ(a->genericChipId, 13u);
  ASSERT_EQ(a->videoMemorySize, 256u << 20);
  // This board starts with BCI power management off.
  ASSERT_EQ(a->bciPowerEnable && a->bciPowerConfig, false);
  EXPECT_EQ(adapterCommandWindowValues(hw()), Expected(0xFFFFF261, false, false));
  // Each burst starts again at the window's base: layout, registers,
  // layout, default-state load.
  const std::vector<CommandWindowWrite> writes = adapterCommandWindowWrites(hw());
  ASSERT_EQ(writes.size(), 92u);
  const uint32_t bursts[] = {32, 24, 32, 4};
  size_t i = 0;
  for (uint32_t length : bursts) {
    for (uint32_t k = 0; k < length; ++k, ++i) {
      ASSERT_LT(i, writes.size());
      EXPECT_EQ(writes[i].offset, 4 * k) << i;
    }
  }
  EXPECT_EQ(a->engineInit.engineModeWord, 0x30000000u);
  EXPECT_NE(a->flags & kAdapterFlagEngineReinit, 0u);
  EXPECT_EQ(adapterRegPeek(hw(), kAdapterMmio, 0x8540, 4) & 0x4000001u, 0x4000001u) << "snooping on";
}

TEST_F(EngineInit, DefaultStateImageAndBuiltinTables) {
  AdapterContext* a = adapter();
  const uint32_t* slot = reinterpret_cast<const uint32_t*>(a->gartBuffers.defaultStateCpu);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(a->engineInit.defaultStateValid, 1);
  // Block starts of the final layout.
  const uint32_t* b3 = slot + 240;
  const uint32_t* b10 = slot + 556;
  struct Row {
    const char* name;
    uint32_t dword, value;
  } rows[] = {
      {"block 0 word 0", 0, 0x3C},
      {"block 3 word 64 (0.0)", 240 + 64, 0},
      {"block 3 word 80 (1.0)", 240 + 80, 0x3F800000},
      {"block 3 word 95 (1.0)", 240 + 95, 0x3F800000},
      {"block 3 word 162", 240 + 162, 0x7F000000},
      {"block 3 word 188", 240 + 188, 0x1FFF1FFF},
      {"block 10 word 185", 556 + 185, 0xE4E4E4E4},
      {"block 10 word 191", 556 + 191, 0xE4E4E4E4},
      {"block 10 word 192 stays 0", 556 + 192, 0},
      {"block 10 word 193", 556 + 193, 0xE4E4E4E4},
      {"block 10 word 224: revision 1", 556 + 224, 0xA2},
      {"block 10 word 226: revision 1", 556 + 226, 0xA9},
      {"block 17 word 1", 1624 + 1, 0x08140401},
      {"block 19 word 0", 1984, 0x080000C0},
      {"block 19 word 4", 1984 + 4, 0x100000C0},
      {"block 22 word 131", 2128 + 131, 0x2E415C82},
      {"block 26 word 1", 2504 + 1, 0xFFFFFFFF},
      {"block 1 stays 0", 32, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(slot[r.dword], r.value) << r.name;
  EXPECT_EQ(slot[3], Fence(2));
  EXPECT_EQ(b10[233], a->gartBuffers.shaderBase);
  EXPECT_EQ(b3[79], 0u);
  for (uint32_t s = 1; s < 16; ++s)
    EXPECT_EQ(std::memcmp(slot, a->gartBuffers.defaultStateCpu + s * 0x3000, 0x3000), 0) << s;

  const uint32_t* area = reinterpret_cast<const uint32_t*>(a->gartBuffers.shaderArea);
  ASSERT_NE(area, nullptr);
  const uint32_t constants3392[12] = {0, 0, 0, 0, 0x437F0000, 0x3F800000, 0, 255, 1, 0x7FFFFF, 0, 0xFFFFFFFF};
  EXPECT_EQ(std::memcmp(area + 3392, constants3392, sizeof(constants3392)), 0);
  // The same four dwords at 64 and 128: the blits' vertex program and the
  // present's plain copy, each the end word alone (the texel arrives in
  // r0-r3 by the blit's input fetch).
  const uint32_t endOnly[4] = {0, 0x003E0048, 0, 0};
  EXPECT_EQ(std::memcmp(area + 64, endOnly, sizeof(endOnly)), 0);
  EXPECT_EQ(std::memcmp(area + 128, endOnly, sizeof(endOnly)), 0);
  EXPECT_EQ(area[193], 0x3F04C0u);
  EXPECT_EQ(area[384], 0x3EE8BA2Fu);
  EXPECT_EQ(area[512 + 8], 0x42700000u);
  EXPECT_EQ(area[2688 + 7], 3u);
  EXPECT_EQ(area[3328 + 8], 65280u);
  EXPECT_EQ(area[4992 + 9], 0x437F0000u);
}

// The present's linear-to-sRGB copy (shader-area dword 384, the pixel
// program at B + 0x600): its fixed leading words, its end word closing the
// 52-dword block, and on the shader core the colour it finds in r0-r2
// raised to the power 1/2.2, alpha (r3) kept.
TEST_F(EngineInit, TheSrgbCopyProgramEncodesTheColourOnTheShaderCore) {
  const uint32_t* area = Area();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area[384], 0x3EE8BA2Fu);
  EXPECT_EQ(area[385], 0x003F03C0u);
  EXPECT_EQ(area[434], 0u);
  EXPECT_EQ(area[435], 0x003E0048u);
  ASSERT_TRUE(Load(0x600));
  EXPECT_EQ(program->count, 26u) << "25 words and the end word";
  struct Case {
    float in[4];
    float out[3];
  } cases[] = {
      {{0.5f, 0.25f, 1.0f, 0.5f}, {0.729740f, 0.532521f, 1.0f}},
      {{0.0f, 0.75f, 0.01f, 1.0f}, {0.0f, 0.877424f, 0.123285f}},
  };
  for (const Case& c : cases) {
    Run(c.in, nullptr);
    for (uint32_t j = 0; j < 3; ++j) EXPECT_NEAR(Out(j), c.out[j], 1e-4f) << c.in[j];
    EXPECT_EQ(Out(3), c.in[3]);
  }
}

// The colour-keyed copy that honours alpha (shader-area dword 3136, the
// pixel program at B + 0x3100): constant-file words 0-3 hold the key's red,
// green, blue and alpha / 255, as the blit writes them; a texel within the
// tolerance of the key in all four channels is discarded, any other copied.
TEST_F(EngineInit, TheAlphaColourKeyProgramDiscardsTheKeyOnTheShaderCore) {
  const uint32_t* area = Area();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area[3136], 0x048C0200u);
  EXPECT_EQ(area[3190], 0u);
  EXPECT_EQ(area[3191], 0x003E0048u);
  EXPECT_EQ(area[3192], 0u);
  ASSERT_TRUE(Load(0x3100));
  // The key 0x80FF4020: red 255, green 64, blue 32, alpha 128.
  const uint32_t key[4] = {0x3F800000, 0x3E808081, 0x3E008081, 0x3F008081};
  std::memcpy(constants.get(), key, sizeof(key));
  struct Case {
    const char* name;
    float in[4];
    bool killed;
  } cases[] = {
      {"the key", {1.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f}, true},
      {"within the tolerance", {1.0f, 64 / 255.0f + 0.001f, 32 / 255.0f - 0.001f, 128 / 255.0f}, true},
      {"alpha one step off", {1.0f, 64 / 255.0f, 32 / 255.0f, 127 / 255.0f}, false},
      {"red one step off", {254 / 255.0f, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f}, false},
      {"green one step off", {1.0f, 65 / 255.0f, 32 / 255.0f, 128 / 255.0f}, false},
      {"blue one step off", {1.0f, 64 / 255.0f, 31 / 255.0f, 128 / 255.0f}, false},
      {"opaque black", {0.0f, 0.0f, 0.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.in, constants.get()).killed, c.killed);
    if (c.killed) continue;
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(Out(j), c.in[j]) << j;
  }
}

// The alpha blend of the 3D GDI operations (shader-area dword 3264, the
// pixel program at B + 0x3300): the texel it finds in r0-r3 scaled in all
// four components by constant-file words 0-3, where the blit puts
// SourceConstantAlpha / 255; the blend unit does the source-over.
TEST_F(EngineInit, TheAlphaBlendProgramScalesTheTexelByTheConstantAlphaOnTheShaderCore) {
  const uint32_t* area = Area();
  ASSERT_NE(area, nullptr);
  const uint32_t words[12] = {0x808C0200, 0x00110000, 0x809C0201, 0x00110080, 0x80AC0202, 0x00110100,
                              0x80BC0203, 0x00110180, 0x00000000, 0x003E0048, 0, 0};
  EXPECT_EQ(std::memcmp(area + 3264, words, sizeof(words)), 0);
  ASSERT_TRUE(Load(0x3300));
  EXPECT_EQ(program->count, 5u) << "four multiplies and the end word";
  struct Case {
    uint32_t alpha;  // the constant-file word (SourceConstantAlpha / 255)
    float in[4];
    float out[4];
  } cases[] = {
      {0x3F008081, {0.5f, 0.25f, 1.0f, 0.8f}, {0.250980f, 0.125490f, 0.501961f, 0.401569f}},  // 128
      {0x3F800000, {0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f, 1.0f}},                       // 255
      {0x00000000, {0.2f, 0.4f, 0.6f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},                       // 0
      {0x3E808081, {1.0f, 0.0f, 0.5f, 0.5f}, {0.250980f, 0.0f, 0.125490f, 0.125490f}},        // 64
  };
  // The second constant register is not read.
  constants[4] = 0x40000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    for (uint32_t j = 0; j < 4; ++j) constants[j] = c.alpha;
    Run(c.in, constants.get());
    for (uint32_t j = 0; j < 4; ++j) EXPECT_NEAR(Out(j), c.out[j], 1e-5f) << j;
  }
}

// Chip, revision, power management and memory size change what is written.
TEST_F(EngineInit, ChipVariants) {
  struct Row {
    const char* name;
    uint32_t chip, revision, pmEnable, memoryMb;
    uint32_t firstGartValue;
    bool fixup, pm;
    uint32_t w224, w226;
  } rows[] = {
      {"chip 13 revision 1", 13, 1, 1, 256, 0xFFFFF261, false, true, 0xA2, 0xA9},
      {"chip 16 revision 0: the fix-up", 16, 0, 1, 256, 0xFFFFF261, true, true, 0xA4, 0x55},
      {"chip 16 revision 1", 16, 1, 1, 256, 0xFFFFF261, false, true, 0xA2, 0xA9},
      {"chip 13 revision 0", 13, 0, 1, 256, 0xFFFFF261, false, true, 0xA4, 0x55},
      {"power management off", 13, 1, 0, 256, 0xFFFFF261, false, false, 0xA2, 0xA9},
      {"32 MB", 13, 1, 1, 32, 0xFFFFF201, false, true, 0xA2, 0xA9},
      {"2 GB", 13, 1, 1, 2048, 0xFFFFF2C1, false, true, 0xA2, 0xA9},
  };
  AdapterContext* a = adapter();
  const uint32_t memory = a->videoMemorySize;
  a->bciPowerConfig = 0x1FF;
  a->bciSurgeCounts[0] = a->bciSurgeCounts[1] = 0;
  const uint32_t values[4] = {1023, 1023, 1023, 2047};
  std::memcpy(a->bciPowerValues, values, sizeof(values));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->genericChipId = r.chip;
    a->revision32 = r.revision;
    a->bciPowerEnable = r.pmEnable;
    a->videoMemorySize = r.memoryMb << 20;
    adapterCommandWindowClear(hw());
    ASSERT_EQ(ZtgmEmitEngineInitTable(a), STATUS_SUCCESS);
    a->videoMemorySize = memory;
    EXPECT_EQ(adapterCommandWindowValues(hw()), Expected(r.firstGartValue, r.pm, r.fixup));
    const uint32_t* slot = reinterpret_cast<const uint32_t*>(a->gartBuffers.defaultStateCpu);
    EXPECT_EQ(slot[556 + 224], r.w224);
    EXPECT_EQ(slot[556 + 226], r.w226);
  }
}

TEST_F(EngineInit, FifoWaitReadsTheLevelAndStopsOnAStalledEngine) {
  AdapterContext* a = adapter();
  struct Row {
    const char* name;
    uint32_t used, progress;
    uint32_t expectFree, stalls;
    uint64_t minReads, maxReads;
  } rows[] = {
      {"room at once", 400, 0, 112, 0, 1, 1},
      {"a full FIFO and a standing engine", 512, 7, 0, 1, 2 * 65536, 2 * 65536 + 2},
      {"more used than the FIFO holds", 1020, 7, 0, 1, 2 * 65536, 2 * 65536 + 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    a->engineInit.bciFifoFree = 0;
    a->engineInit.bciStalls = 0;
    adapterSetCommandFifoUsed(hw(), r.used);
    adapterSetEngineProgress(hw(), r.progress);
    adapterCommandWindowClear(hw());
    ZtgmWaitBciFifoSpace(a, 40);
    EXPECT_EQ(a->engineInit.bciFifoFree, r.expectFree);
    EXPECT_EQ(a->engineInit.bciStalls, r.stalls);
    EXPECT_GE(adapterCommandFifoStatusReads(hw()), r.minReads);
    EXPECT_LE(adapterCommandFifoStatusReads(hw()), r.maxReads);
  }
  // The writes go out after a stall all the same.
  adapterCommandWindowClear(hw());
  ZtgmEmitStateBlockLayout(a, 1);
  EXPECT_EQ(adapterCommandWindowValues(hw()), Layout(kLayoutFirst));
  adapterSetCommandFifoUsed(hw(), 0);
}

TEST_F(EngineInit, ResumeFromStandbyWritesTheSequenceAgain) {
  adapterCommandWindowClear(hw());
  ASSERT_EQ(dxgkSetPowerState(dxgk_, 0xFFFFFFFF, PowerDeviceD1, PowerActionSleep), STATUS_SUCCESS);
  // Going down only turns the engine's interrupt word off.
  EXPECT_EQ(adapterCommandWindowValues(hw()), (std::vector<uint32_t>{0x25000090, 0, 0, 0}));
  adapterCommandWindowClear(hw());
  adapter()->flags &= ~kAdapterFlagEngineReinit;
  ASSERT_EQ(dxgkSetPowerState(dxgk_, 0xFFFFFFFF, PowerDeviceD0, PowerActionNone), STATUS_SUCCESS);
  EXPECT_EQ(adapterCommandWindowValues(hw()), Expected(0xFFFFF261, false, false));
  EXPECT_NE(adapter()->flags & kAdapterFlagEngineReinit, 0u);
}

TEST(EngineInitHelpers, HighestSetBitAndStateBlocks) {
  struct Row {
    uint32_t x;
    int32_t bit;
  } rows[] = {{0, -1}, {1, 0}, {32, 5}, {256, 8}, {0x80000000u, 31}, {0xFFFFFFFFu, 31}};
  for (const Row& r : rows) EXPECT_EQ(ZtgmHighestSetBit(r.x), r.bit) << r.x;
  uint32_t slot[8];
  const uint16_t table[kStateBlockCount] = {4, 8, 12};
  EXPECT_EQ(ZtgmGetStateBlock(slot, table, 0), slot);
  EXPECT_EQ(ZtgmGetStateBlock(slot, table, 1), slot + 4);
  EXPECT_EQ(ZtgmGetStateBlock(slot, table, 3), slot + 12);
}

// ---------------------------------------------------------------- chip 14
// Engine soft resets seen at the reset register: each opens with 0x8020.
uint32_t g_softResets = 0;
uint32_t countSoftReset(void*, ZtAdapter*, AdapterRegSpace, uint32_t, uint32_t, uint32_t, uint32_t value) {
  if (value == 0x8020) ++g_softResets;
  return value;
}

class EngineInitChip14 : public GpuAdapterTest {
 protected:
  void SetUp() override {
    // The chip-14 board is the only one, so the adapter is added on it.
    hw_ = plugOwnBoard(0x6122);
    ASSERT_NE(hw_, nullptr);
    g_softResets = 0;
    hook_ = adapterAddHook(hw_, kAdapterMmio, 0x8524, 4, nullptr, countSoftReset, nullptr);
    GpuAdapterTest::SetUp();
  }
  void TearDown() override {
    GpuAdapterTest::TearDown();
    adapterRemoveHook(hw_, hook_);
    adapterDestroy(hw_);
  }
  uint32_t stubCount(const char* name) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < ZtgmStubLogCount(); ++i) n += std::string(ZtgmStubLogEntry(i)) == name;
    return n;
  }
  ZtAdapter* hw_ = nullptr;
  uint32_t hook_ = 0;
};

TEST_F(EngineInitChip14, TheSequenceGoesThroughTheRing) {
  AdapterContext* a = adapter();
  ASSERT_EQ(a->genericChipId, 14u);
  const ZtgmGartBufferSet& set = a->gartBuffers;
  EXPECT_TRUE(adapterCommandWindowValues(hw_).empty()) << "no BCI writes on chip 14";
  // The local ring, reset: its header, then layout and init words.
  const uint32_t* ring = a->gpu.ring.base;
  ASSERT_EQ(ring, a->ringMapped);
  EXPECT_EQ(a->gpu.ring.gpuAddress, a->ringOffset);
  EXPECT_EQ(ring[0], 64u);
  EXPECT_EQ(ring[1], 64u);
  EXPECT_EQ(ring[2], 0x40000u);
  for (uint32_t i = 0; i < 28; ++i) EXPECT_EQ(ring[16 + i], kLayoutChip14[i]) << i;
  for (uint32_t i = 28; i < 32; ++i) EXPECT_EQ(ring[16 + i], 0u) << i;
  const uint32_t local = static_cast<uint32_t>(a->apertureAddress);
  const uint32_t init[32] = {
      0x24000000, 0x39, 0x24000E94, 0x40, 0x2400100C, 0x80000000, 0x24001400, 0x20,
      0x24040B10, 0xFFFFF261, 0, 0, (local + a->gartTableOffset) >> 5,
      1u | ((((a->gartTableSize + a->pageTableSize) >> 2) - 2) & 0xFFFFF) << 12,
      0x240309F0, 0, 0x10000000, local >> 4, (local >> 12) << 4 | 5,
      0x24030A00, 0, 0x10000000, local >> 4, (local >> 12) << 4 | 5,
      0x24000B30, 1,
      0x29800000, set.defaultStateOffset,
      0x4300D801, static_cast<uint32_t>(set.fence.gpuAddress), 1, 0};
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(ring[48 + i], init[i]) << i;
  EXPECT_EQ(a->gpu.ring.write, a->gpu.ring.base + 80);

  // Ring registers (the tail behind the layout and the init words) and the
  // closing register writes.
  struct Reg {
    uint32_t offset, value;
  } regs[] = {{0x300E4, 2},   {0x30048, 64},   {0x3004C, 320},   {0x30050, 0x40000}, {0x30054, (a->ringOffset & ~0xFFFu) | 3},
              {0x30128, 495}, {0x30134, 1023}, {0x30138, 1023}, {0x3013C, 0},       {0x30140, 1023}};
  for (const Reg& r : regs) EXPECT_EQ(adapterRegPeek(hw_, kAdapterMmio, r.offset, 4), r.value) << std::hex << r.offset;

  // Slots of 0x4200 bytes laid out with the chip's own table.
  EXPECT_EQ(set.slotBytes, 0x4200u);
  const uint32_t* slot = reinterpret_cast<const uint32_t*>(set.defaultStateCpu);
  EXPECT_EQ(slot[0], 0x3Cu);
  EXPECT_EQ(slot[272 + 188], 0x1FFF1FFFu);
  EXPECT_EQ(slot[1868], 0x080000C0u);
  EXPECT_EQ(std::memcmp(slot, set.defaultStateCpu + 15 * 0x4200, 0x4200), 0);

  // The shader area: the vertex program at 64 is the end word alone as on
  // other chips; the copy at 128 is not filled in (chip 14's blit has no
  // input fetch, so its copy must sample for itself).
  const uint32_t* area = reinterpret_cast<const uint32_t*>(set.shaderArea);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area[64], 0u);
  EXPECT_EQ(area[65], 0x003E0048u);
  for (uint32_t i = 128; i < 132; ++i) EXPECT_EQ(area[i], 0u) << i;

  // Nothing answers the fence handshake here: each of the two runs gives up
  // after its bound, resetting the engine on every poll after the 1,000th,
  // and puts the fence word back.
  EXPECT_EQ(a->engineInit.fencePollTimeouts, 2u);
  EXPECT_GT(g_softResets, 0u);
  EXPECT_EQ(static_cast<const uint32_t*>(set.fence.cpu)[0], 0xDEADBEEFu);
}

// The second engine's warm-up: one 371-dword blit program into the ring
// behind what was there, its shader-area addresses patched (entry 26 the
// blit itself writes again), the words the
// warm-up does not use cleared; then the pulse on MMIO 0x8AB4-0x8AB7 ends
// with 0 and at least 21 ms of system time have passed.
TEST_F(EngineInitChip14, TheWarmUpBlitGoesIntoTheRing) {
  AdapterContext* a = adapter();
  uint32_t* const before = a->gpu.ring.write;
  std::vector<std::pair<uint32_t, uint32_t>> pulse;
  const uint32_t hook = adapterAddHook(
      hw_, kAdapterMmio, 0x8AB4, 8, nullptr,
      [](void* c, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t, uint32_t value) {
        static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(c)->push_back({offset, value});
        return value;
      },
      &pulse);
  LARGE_INTEGER start, end;
  KeQuerySystemTime(&start);
  ZtgmInitEngine2Context(a);
  KeQuerySystemTime(&end);
  adapterRemoveHook(hw_, hook);
  ASSERT_EQ(a->gpu.ring.write, before + 371);
  EXPECT_GE(end.QuadPart - start.QuadPart, 210000);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x8AB4, 0xFF}, {0x8AB5, 0xFF}, {0x8AB6, 0xFF}, {0x8AB7, 0xFF}, {0x8AB4, 0xFF}, {0x8AB5, 0xFF},
      {0x8AB6, 0xFF}, {0x8AB7, 0xFF}, {0x8AB4, 0},    {0x8AB5, 0},    {0x8AB6, 0},    {0x8AB7, 0}};
  EXPECT_EQ(pulse, expected);
  const uint32_t b = a->gartBuffers.shaderBase + 0x10000;
  uint32_t index[86];
  ZtgmGetBlitProgramIndex(index);
  struct Patched {
    uint32_t entry, value;
  } patched[] = {{35, b + 512}, {29, b + 256}, {27, b}, {28, b + 252}, {2, b}, {15, b + 1792}, {39, b + 1792}};
  for (const Patched& p : patched) EXPECT_EQ(before[index[p.entry]], p.value) << p.entry;
  struct Cleared {
    uint32_t entry, dwords;
  } cleared[] = {{0, 5},  {73, 3}, {74, 1}, {76, 2}, {77, 2}, {78, 1}, {81, 1}, {82, 1}, {36, 1}, {38, 1}, {1, 1},
                 {20, 1}, {24, 1}, {67, 1}, {71, 1}, {32, 1}, {34, 1}, {42, 3}, {46, 3}, {47, 3}, {83, 2}, {84, 2},
                 {85, 1}, {59, 1}};
  for (const Cleared& c : cleared)
    for (uint32_t i = 0; i < c.dwords; ++i) EXPECT_EQ(before[index[c.entry] + i], 0u) << c.entry << "+" << i;
  EXPECT_EQ(before[index[17]] & 0x3FFFFu, 0u);
  EXPECT_NE(before[index[17]], 0u) << "the high bits of entry 17 stay";
  EXPECT_EQ(before[342], 0x0900000Du) << "the draw stays";
}

// The chip-14 submission's engine re-initialisation writes the chip-14
// context-switch words.
TEST_F(EngineInitChip14, TheFirstSubmissionWritesTheChip14ContextSwitchWords) {
  AdapterContext* a = adapter();
  uint32_t* w = a->engineInit.contextSwitchWords;
  for (uint32_t i = 0; i < 45; ++i) w[i] = 0xEEEEEEEE;
  DmaBufferPrivateData pd{};
  DXGKARG_SUBMITCOMMAND args{};
  args.pDmaBufferPrivateData = &pd;
  args.DmaBufferPrivateDataSize = sizeof(pd);
  args.SubmissionFenceId = 1;
  ASSERT_EQ(ZtgSubmitCommand(a, &args), STATUS_SUCCESS);
  const uint32_t rows[][2] = {{0, 0x5400280E}, {16, 0x29000000}, {17, 0x29800000}, {18, 0x24207402},
                              {19, 0x4D837404}, {25, 0},          {40, 0},          {44, 0x4300D801}};
  for (const auto& r : rows) EXPECT_EQ(w[r[0]], r[1]) << "word " << r[0];
}

TEST_F(EngineInitChip14, AnsweredHandshakeNeedsNoReset) {
  AdapterContext* a = adapter();
  uint32_t* fence = static_cast<uint32_t*>(a->gartBuffers.fence.cpu);
  fence[0] = 1;  // the engine has written its 1
  g_softResets = 0;
  const uint32_t timeouts = a->engineInit.fencePollTimeouts;
  LARGE_INTEGER before, after;
  KeQuerySystemTime(&before);
  ASSERT_EQ(ZtgmEmitEngineInitTable(a), STATUS_SUCCESS);
  KeQuerySystemTime(&after);
  EXPECT_EQ(a->engineInit.fencePollTimeouts, timeouts);
  EXPECT_EQ(g_softResets, 0u);
  EXPECT_LT(after.QuadPart - before.QuadPart, 10000);
  EXPECT_EQ(fence[0], 1u);

  // Unanswered: the bound is 101 ms of virtual time, polls 100 us apart;
  // the polls after the 1,000th reset the engine.
  fence[0] = 0xDEADBEEF;
  KeQuerySystemTime(&before);
  ASSERT_EQ(ZtgmEmitEngineInitTable(a), STATUS_SUCCESS);
  KeQuerySystemTime(&after);
  EXPECT_EQ(a->engineInit.fencePollTimeouts, timeouts + 1);
  EXPECT_GE(after.QuadPart - before.QuadPart, 1010000);
  EXPECT_LT(after.QuadPart - before.QuadPart, 1010000 + 10000);
  EXPECT_GE(g_softResets, 9u);
  EXPECT_LE(g_softResets, 11u);
  EXPECT_EQ(fence[0], 0xDEADBEEFu);
}

TEST(ContextSwitchWords, GenericAndChip14) {
  auto* a = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
  a->genericChipId = 13;
  a->engineInit.contextSwitchWords[18] = 0x1234;  // the submission path's word
  ZtgmInitContextSwitchWords(a);
  const uint32_t* w = a->engineInit.contextSwitchWords;
  const uint32_t generic[45] = {
      0x5400280E, 0x54003406, 0x54001408, 0x54001804, 0x54001802, 0x54001803, 0x54001808, 0x54001C04, 0x54001C02,
      0x54001C03, 0x54005803, 0x54000802, 0x54000801, 0x54002C01, 0x34000002, 0x34000000, 0x28008000, 0x25000003,
      0x1234,     0x4C977400, 0,          0x4D010000, 0x54000810, 0x18000080, 0x18000100, 0x55000008, 1,
      0x55360004, 1,          0x18040000, 0x55000008, 1,          0x55220004, 1,          0x18040000, 0x55000008,
      1,          0x553D0004, 1,          0x18040000, 0x43205800, 0,          0,          0,          0x43008001};
  for (uint32_t i = 0; i < 45; ++i) EXPECT_EQ(w[i], generic[i]) << i;
  a->genericChipId = 14;
  ZtgmInitContextSwitchWords(a);
  const uint32_t korvu[][2] = {{16, 0x29000000}, {17, 0x29800000}, {18, 0x24207402}, {19, 0x4D837404},
                               {25, 0},          {40, 0},          {44, 0x4300D801}, {0, 0x5400280E}};
  for (const auto& k : korvu) EXPECT_EQ(w[k[0]], k[1]) << k[0];
  std::free(a);
}

}  // namespace
