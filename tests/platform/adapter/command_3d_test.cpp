// The engine's 3D streams: command words and draw triggers decoded by their
// fields, the draw packet with the register file it fires with and the
// target addresses it references (local memory, the GART, unmapped), the
// inline memory write and its stop before unmapped memory, unknown words
// skipped by their length, and the register-store trace.
#include <gtest/gtest.h>

#include <vector>

#include "adapter_control.h"
#include "ntos_control.h"

using namespace ztplat;

namespace {

constexpr uint32_t kRing = 0x100000;
constexpr uint32_t kBuffer = 0x200000;
constexpr uint32_t kTarget = 0x340000;
constexpr uint32_t kData = 0x380000;
constexpr uint32_t kTable = 0x400000;

class Engine3d : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    a_ = adapterCreate(adapterDefaultBoard());
    ASSERT_NE(a_, nullptr);
    put(kRing, {128, 64, 0x1000});
  }
  // The front end's decode read no register outside the kept decode's
  // ranges (debug builds count them).
  void TearDown() override {
    uint32_t first = 0;
    EXPECT_EQ(adapterFrontStrayReads(a_, &first), 0u) << "first " << (first >> 8) << ":" << (first & 0xFF);
    adapterDestroy(a_);
  }
  uint32_t* local(uint32_t offset) { return reinterpret_cast<uint32_t*>(adapterVideoMemory(a_) + offset); }
  void put(uint32_t offset, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      *local(offset) = w;
      offset += 4;
    }
  }
  void fifo(std::initializer_list<uint32_t> words) {
    uint32_t at = 0x10000;
    for (uint32_t w : words) {
      adapterRegWrite(a_, kAdapterMmio, at, 4, w);
      at += 4;
    }
  }
  // Calls `words` from the ring and runs the engine.
  void run(const std::vector<uint32_t>& words) {
    uint32_t at = kBuffer;
    for (uint32_t w : words) {
      *local(at) = w;
      at += 4;
    }
    put(kRing + 128, {0x20000000u | ((static_cast<uint32_t>(words.size()) - 1) << 2), kBuffer});
    fifo({0x2C000000, kRing, 0, 0});
    fifo({0x240000C8, 136, 0, 0});
    adapterRunCommands(a_);
  }
  std::vector<AdapterCommand> commands(AdapterCommandSource source = kFromBuffer) {
    std::vector<AdapterCommand> log;
    for (const AdapterCommand& c : adapterExecutedCommands(a_))
      if (c.kind != kCmdNop && c.source == source) log.push_back(c);
    return log;
  }
  ZtAdapter* a_ = nullptr;
};

TEST_F(Engine3d, CommandWordsAndDrawTriggersAreDecodedByTheirFields) {
  run({0x54001408, 0x54005803, 0x54401001, 0xd4401001, 0x54005c01});
  ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
  struct Row {
    AdapterCommandKind kind;
    uint32_t word, group, index, opFlags;
  };
  const Row rows[] = {
      {kCmdCommandWord, 0x54001408, 5, 2, 0},     {kCmdCommandWord, 0x54005803, 22, 0, 3},
      {kCmdCommandWord, 0x54401001, 4, 0, 0x4001}, {kCmdDraw, 0xd4401001, 4, 0, 0x4001},
      {kCmdCommandWord, 0x54005c01, 23, 0, 1},
  };
  const std::vector<AdapterCommand> log = commands();
  ASSERT_EQ(log.size(), std::size(rows));
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].kind, rows[i].kind);
    EXPECT_EQ(log[i].word, rows[i].word);
    EXPECT_EQ(log[i].a, rows[i].group);
    EXPECT_EQ(log[i].b, rows[i].index);
    EXPECT_EQ(log[i].c, rows[i].opFlags);
    EXPECT_EQ(log[i].position, kBuffer + 4 * i);
  }
  const std::vector<AdapterDraw> draws = adapterDrawLog(a_);
  ASSERT_EQ(draws.size(), 1u) << "only the trigger draws";
  EXPECT_EQ(draws[0].kind, kDrawTrigger);
  EXPECT_EQ(draws[0].position, kBuffer + 12);
  EXPECT_EQ(draws[0].group, 4u);
  EXPECT_EQ(draws[0].op, 1u);
  EXPECT_EQ(draws[0].flags, 0x40u);
  EXPECT_TRUE(draws[0].references.empty()) << "no target enabled";
}

// A draw copies the register file as it fires: writes after it do not
// change the copy. Its colour target in local memory, its depth surface
// through the GART and a stencil address nothing maps are translated.
TEST_F(Engine3d, ADrawKeepsTheRegistersItFiredWithAndItsTranslatedTargets) {
  PHYSICAL_ADDRESS low{}, high{}, skip{};
  high.QuadPart = 0xFFFFFFFF;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, 4096);
  ASSERT_NE(mdl, nullptr);
  const PFN_NUMBER* pages = MmGetMdlPfnArray(mdl);
  const auto memory = static_cast<uint32_t>(adapterVideoMemorySize(a_));
  // GART entry 0 maps the system page at GPU address `memory` (a multiple of 16 KB).
  put(kTable, {static_cast<uint32_t>(pages[0]) * 16 + 4});
  adapterSetGart(a_, adapterVideoMemoryPhysical(a_) + kTable, 1, 0, memory);

  run({0x2400587c, kTarget + 0x3F,          // colour target 0 base (low bits dropped)
       0x240059a4, 0x3C01,                  // its format word, bit 0 on
       0x24005880, 0x123440,                // target 1 base, format word off
       0x24011c28, 1, memory >> 14,         // depth on, at the GART page
       0x24001c1c, 0x3FFFF, 0x24001c20, 1,  // stencil on, unmapped
       0x0900000D, 0, 3, 1,                 // the draw
       0x2400587c, 0x999940});
  ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
  const std::vector<AdapterCommand> log = commands();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[6].kind, kCmdDraw);
  EXPECT_EQ(log[6].a, 0u);
  EXPECT_EQ(log[6].b, 3u);
  EXPECT_EQ(log[6].c, 1u);
  const std::vector<AdapterDraw> draws = adapterDrawLog(a_);
  ASSERT_EQ(draws.size(), 1u);
  const AdapterDraw& d = draws[0];
  EXPECT_EQ(d.kind, kDrawPacket);
  EXPECT_EQ(d.start, 0u);
  EXPECT_EQ(d.count, 3u);
  EXPECT_EQ(d.instances, 1u);
  ASSERT_EQ(d.registers.size(), 32u * 256);
  EXPECT_EQ(d.registers[22 * 256 + 31], kTarget + 0x3F);
  EXPECT_EQ(d.registers[7 * 256 + 11], memory >> 14);
  EXPECT_EQ(adapterEngineRegister(a_, 22, 31), 0x999940u) << "the file itself moved on";
  ASSERT_EQ(d.references.size(), 3u);
  EXPECT_EQ(d.references[0].role, kRefColour0);
  EXPECT_EQ(d.references[0].gpuAddress, kTarget);
  EXPECT_EQ(d.references[0].place, kGpuLocal);
  EXPECT_EQ(d.references[0].location, kTarget);
  EXPECT_EQ(d.references[1].role, kRefDepth);
  EXPECT_EQ(d.references[1].gpuAddress, memory);
  EXPECT_EQ(d.references[1].place, kGpuSystem);
  EXPECT_EQ(d.references[1].location, uint64_t{pages[0]} << 12);
  EXPECT_EQ(d.references[2].role, kRefStencil);
  EXPECT_EQ(d.references[2].gpuAddress, uint64_t{0x3FFFF} << 14);
  EXPECT_EQ(d.references[2].place, kGpuUnmapped);
  adapterClearDrawLog(a_);
  EXPECT_TRUE(adapterDrawLog(a_).empty());
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

TEST_F(Engine3d, MemoryWritesStoreTheirDataOrStopBeforeUnmappedMemory) {
  put(kData, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE});
  run({0x41440002, kData, 1, 2, 3, 0x54005803});
  ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
  EXPECT_EQ(*local(kData), 1u);
  EXPECT_EQ(*local(kData + 8), 3u);
  EXPECT_EQ(*local(kData + 12), 0xEEEEEEEEu) << "three dwords only";
  std::vector<AdapterCommand> log = commands();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, kCmdMemoryWrite);
  EXPECT_EQ(log[0].a, kData);
  EXPECT_EQ(log[0].b, 3u);
  EXPECT_EQ(log[1].kind, kCmdCommandWord) << "the data dwords are not run";

  // A target whose last dword lies past local memory (no GART): nothing is
  // written and the engine stops.
  adapterResetEngine(a_);
  adapterClearExecutedCommands(a_);
  const auto end = static_cast<uint32_t>(adapterVideoMemorySize(a_));
  *local(end - 4) = 0xEEEEEEEE;
  run({0x41440001, end - 4, 7, 8});
  std::string text;
  EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineTransferUnmapped);
  EXPECT_NE(text.find("memory write"), std::string::npos) << text;
  EXPECT_EQ(*local(end - 4), 0xEEEEEEEEu);
  log = commands();
  ASSERT_EQ(log.size(), 1u) << "the stopped write is logged once";
  EXPECT_EQ(log[0].kind, kCmdMemoryWrite);

  // Two dwords that end exactly at the end of local memory are all mapped.
  adapterResetEngine(a_);
  run({0x41440001, end - 8, 0x11111111, 0x22222222});
  EXPECT_EQ(adapterEngineStatus(a_), kEngineRunning);
  EXPECT_EQ(*local(end - 8), 0x11111111u);
  EXPECT_EQ(*local(end - 4), 0x22222222u);
}

// Words the engine does not know are logged and skipped by the count in
// their header; a register write's stores are traced register by register.
TEST_F(Engine3d, UnknownWordsAreSkippedAndRegisterStoresAreTraced) {
  run({0x7A020000, 0x24001408, 0x24001408, 0x24015804, 5, 6, 0x25001c29, 0x30, 0xF0});
  ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
  const std::vector<AdapterCommand> log = commands();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, kCmdUnknown);
  EXPECT_EQ(log[0].a, 3u);
  EXPECT_EQ(adapterEngineRegister(a_, 5, 2), 0u) << "the skipped words did not run";
  EXPECT_EQ(adapterEngineRegister(a_, 22, 1), 5u);
  EXPECT_EQ(adapterEngineRegister(a_, 22, 2), 6u);
  EXPECT_EQ(adapterEngineRegister(a_, 7, 10), 0x30u);
  std::vector<AdapterRegisterStore> stores;
  for (const AdapterRegisterStore& s : adapterRegisterStores(a_))
    if (s.group != 0) stores.push_back(s);  // the ring's tail kicks write group 0
  ASSERT_EQ(stores.size(), 3u);
  EXPECT_EQ(stores[0].group, 22u);
  EXPECT_EQ(stores[0].index, 1u);
  EXPECT_EQ(stores[0].value, 5u);
  EXPECT_EQ(stores[0].mask, 0xFFFFFFFFu);
  EXPECT_EQ(stores[1].index, 2u);
  EXPECT_EQ(stores[2].group, 7u);
  EXPECT_EQ(stores[2].index, 10u);
  EXPECT_EQ(stores[2].mask, 0xF0u);
  const std::vector<AdapterCommand> all = adapterExecutedCommands(a_);
  ASSERT_LT(stores[2].command, all.size());
  EXPECT_EQ(all[stores[2].command].word, 0x25001c29u) << "a store names its command";

  // A packet whose length runs past its buffer stops the engine.
  adapterResetEngine(a_);
  run({0x41440007, kData, 1});
  EXPECT_EQ(adapterEngineStatus(a_), kEngineLengthPastBuffer);
}

// The back end's draw packets: each form takes its own words, is logged as a
// draw and enters the draw log with its primitive, form, counts and inline
// entries; the command word behind it runs next.
TEST_F(Engine3d, DrawListsOfEveryFormEnterTheDrawLog) {
  struct Row {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t primitive, form, start, count, instances;
    std::vector<uint32_t> indices;
  };
  const Row rows[] = {
      {"triangles", {0x8900000C, 0, 3}, 4, 3, 0, 3, 1, {}},
      {"instanced triangles", {0x8900000D, 2, 6, 5}, 4, 3, 2, 6, 5, {}},
      {"line loop", {0x8800000C, 1, 4}, 0, 3, 1, 4, 1, {}},
      {"polygon", {0x8BA0000E, 0, 5}, 14, 3, 0, 5, 1, {}},
      {"bound 32-bit", {0x89000018, 0, 9}, 4, 6, 0, 9, 1, {}},
      {"bound 16-bit strip, instanced", {0x8B400017, 0, 7, 3}, 13, 5, 0, 7, 3, {}},
      {"quads as triangles",
       {0x89000186, 0x00010000, 0x00000002, 0x00030002, 0x00050004, 0x00040006, 0x00070006},
       4, 1, 0, 12, 1, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
      {"edge-flag triangles", {0x89200064, 0x80010000, 0x00000002}, 4, 1, 0, 3, 1, {0, 0x8001, 2}},
      {"strip adjacency", {0x8AC000C4, 0x00010000, 0x00050002, 0x00030004}, 11, 1, 0, 6, 1, {0, 1, 2, 5, 4, 3}},
      {"32-bit inline", {0x89000068, 7, 0x10000, 0x80000002}, 4, 2, 0, 3, 1, {7, 0x10000, 0x80000002}},
      {"edge-flag quads, 32-bit", {0x89E0008A, 0x12345, 0x80000001, 2, 3}, 7, 2, 0, 4, 1, {0x12345, 0x80000001, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    adapterClearExecutedCommands(a_);
    adapterClearDrawLog(a_);
    std::vector<uint32_t> words = r.words;
    words.push_back(0x54005803);
    run(words);
    ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
    const std::vector<AdapterCommand> log = commands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, kCmdDraw);
    EXPECT_EQ(log[0].word, r.words[0]);
    EXPECT_EQ(log[0].a, r.start);
    EXPECT_EQ(log[0].b, r.count);
    EXPECT_EQ(log[0].c, r.instances);
    EXPECT_EQ(log[1].kind, kCmdCommandWord) << "the packet's words are not run";
    EXPECT_EQ(log[1].position, kBuffer + 4 * r.words.size());
    const std::vector<AdapterDraw> draws = adapterDrawLog(a_);
    ASSERT_EQ(draws.size(), 1u);
    const AdapterDraw& d = draws[0];
    EXPECT_EQ(d.kind, kDrawList);
    EXPECT_EQ(d.word, r.words[0]);
    EXPECT_EQ(d.position, kBuffer);
    EXPECT_EQ(d.primitive, r.primitive);
    EXPECT_EQ(d.form, r.form);
    EXPECT_EQ(d.start, r.start);
    EXPECT_EQ(d.count, r.count);
    EXPECT_EQ(d.instances, r.instances);
    EXPECT_EQ(d.indices, r.indices);
    EXPECT_EQ(d.registers.size(), 32u * 256);
  }
}

// Forms 0, 4 and 7 are no draw packets: they are skipped as unknown words
// and draw nothing. An inline list longer than its buffer stops the engine.
TEST_F(Engine3d, DrawListsOfOtherFormsOrPastTheBufferDrawNothing) {
  struct Row {
    uint32_t header;
  };
  for (const Row r : {Row{0x89000000}, Row{0x89000010}, Row{0x8900001C}}) {
    SCOPED_TRACE(r.header);
    adapterClearExecutedCommands(a_);
    run({r.header, 0x54005803});
    ASSERT_EQ(adapterEngineStatus(a_), kEngineRunning);
    const std::vector<AdapterCommand> log = commands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, kCmdUnknown);
    EXPECT_EQ(log[1].kind, kCmdCommandWord);
  }
  EXPECT_TRUE(adapterDrawLog(a_).empty());
  run({0x89000186, 0x00010000, 0x00000002});
  std::string text;
  EXPECT_EQ(adapterEngineStatus(a_, &text), kEngineLengthPastBuffer);
  EXPECT_NE(text.find("0x89000186 of 7 dwords"), std::string::npos) << text;
  EXPECT_TRUE(adapterDrawLog(a_).empty());
}

}  // namespace
