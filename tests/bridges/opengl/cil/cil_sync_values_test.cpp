// Sync objects (creation, reads, write packets for both chip generations,
// destruction, refusals) and the per-draw timestamp dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sandbox.h"
#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<uint32_t>;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);

class CilSyncValues : public CilDeviceTest {};

TEST_F(CilSyncValues, CreateReadAndDestroy) {
  struct Row {
    const char* name;
    uint32_t onDemand;
    uint32_t locksAfterCreate;
  };
  const Row rows[] = {{"mapped at once", 0, 1}, {"mapped on demand", 1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    kernel.createdAllocations.clear();
    kernel.destroyedAllocations.clear();
    kernel.locks.clear();
    kernel.unlocks.clear();
    readSettings({{"ZTGDW_DefaultPoolSettings", r.onDemand}});
    CilSyncObject* object = nullptr;
    ASSERT_EQ(cilCreateSyncObject(device.get(), &object, 1), 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->engine, 1u);
    ASSERT_EQ(kernel.createdAllocations.size(), 1u);
    ASSERT_NE(object->allocation.allocation, nullptr);
    EXPECT_EQ(object->allocation.allocation->kernelHandle, kernel.createdAllocations[0]);
    EXPECT_EQ(object->allocation.size, 8u);
    EXPECT_EQ(privateDataOf(&object->allocation).size, 8u);
    EXPECT_EQ(privateDataOf(&object->allocation).flags & 0x1, 0x1u);  // CPU-visible: the CPU maps it
    EXPECT_EQ(kernel.locks.size(), r.locksAfterCreate);
    EXPECT_EQ(object->mapped != nullptr, r.onDemand == 0);
    // Made mapped, the value starts at 0 in both of its words.
    if (r.onDemand == 0) {
      uint64_t fresh = ~0ull;
      EXPECT_EQ(cilReadSyncObject(device.get(), object, &fresh), 0);
      EXPECT_EQ(fresh, 0u);
    }

    const uint64_t value = 0x123456789ABCDEFull;
    std::memcpy(memoryOf(&object->allocation), &value, 8);
    uint64_t read = 0;
    EXPECT_EQ(cilReadSyncObject(device.get(), object, &read), 0);
    EXPECT_EQ(read, value);
    // On demand the value is mapped for the read alone.
    EXPECT_EQ(kernel.locks.size(), 1u);
    EXPECT_EQ(kernel.unlocks.size(), r.onDemand);

    const uint32_t id = object->allocation.allocation->kernelHandle;
    EXPECT_EQ(cilDestroySyncObject(device.get(), object), 0);
    EXPECT_EQ(kernel.unlocks.size(), 1u);
    EXPECT_EQ(destroyedHandles(), Words({id}));
    EXPECT_TRUE(kernel.allocations.empty());
  }
}

// The chip writes a 64-bit value as two words, the low word first. A read
// while the value climbs past a multiple of 2^32 may see the new low word
// under the old high one (a smaller value, which only says "not yet"), but
// never the new high word over an old low word: no read is ever larger than
// the value the writer has begun to store. The writer climbs from just below
// each multiple of 2^32 to the multiple, many times over.
TEST(ChipWords, AClimbingValueNeverReadsLargerThanWhatWasStored) {
  alignas(8) static uint32_t words[2];
  constexpr uint64_t kCrossings = 100000;
  std::atomic<uint64_t> begun{0};
  std::atomic<bool> done{false};
  osWriteChipWord(&words[0], 0);
  osWriteChipWord(&words[1], 0);
  std::thread chip([&] {
    for (uint64_t k = 1; k <= kCrossings; ++k) {
      for (const uint64_t v : {(k << 32) - 1, k << 32}) {
        begun.store(v);
        osWriteChipWord(&words[0], static_cast<uint32_t>(v));
        osWriteChipWord(&words[1], static_cast<uint32_t>(v >> 32));
      }
    }
    done.store(true);
  });
  uint64_t larger = 0, reads = 0;
  while (!done.load()) {
    const uint64_t read = osReadChipValue64(words);
    if (read > begun.load()) larger = read;
    ++reads;
  }
  chip.join();
  EXPECT_EQ(larger, 0u) << "after " << reads << " reads";
  EXPECT_EQ(osReadChipValue64(words), kCrossings << 32);
}

// Bytes copied into memory the chip reads arrive exactly, whatever the
// alignment of their start and end, and the bytes around them stay.
TEST(ChipWords, CopiesIntoChipMemoryLandExactly) {
  struct Row {
    size_t offset, length;
  } const rows[] = {{0, 0}, {0, 1}, {0, 4}, {0, 16}, {1, 3}, {1, 4}, {2, 9}, {3, 1}, {3, 13}, {4, 7}, {5, 20}};
  uint8_t source[32];
  for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<uint8_t>(0x40 + i);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "offset " << r.offset << ", length " << r.length);
    alignas(4) uint8_t target[40];
    std::memset(target, 0xEE, sizeof target);
    osCopyToChipMemory(target + r.offset, source, r.length);
    for (size_t i = 0; i < sizeof target; ++i) {
      const bool inside = i >= r.offset && i < r.offset + r.length;
      EXPECT_EQ(target[i], inside ? source[i - r.offset] : 0xEE) << "byte " << i;
    }
  }
}

TEST_F(CilSyncValues, RefusalsAndFailures) {
  uint64_t value = 0;
  EXPECT_EQ(cilCreateSyncObject(device.get(), nullptr, 0), kFail);
  EXPECT_EQ(cilDestroySyncObject(device.get(), nullptr), kFail);
  EXPECT_EQ(cilReadSyncObject(device.get(), nullptr, &value), kFail);
  EXPECT_EQ(cilEmitSyncWrite(device.get(), nullptr, 1, 0, nullptr), kFail);

  // An output that already holds an object is left as it is.
  CilSyncObject held = {};
  CilSyncObject* object = &held;
  EXPECT_EQ(cilCreateSyncObject(device.get(), &object, 0), kFail);
  EXPECT_EQ(object, &held);
  EXPECT_TRUE(kernel.createdAllocations.empty());

  // GPU memory refused: its status; the record goes back.
  object = nullptr;
  // (a refused creation is tried once more after a submission)
  kernel.createAllocationStatuses = {static_cast<NTSTATUS>(0xC0000017u), static_cast<NTSTATUS>(0xC0000017u)};
  EXPECT_EQ(cilCreateSyncObject(device.get(), &object, 0), static_cast<HRESULT>(0xC0000017u));
  EXPECT_EQ(object, nullptr);
  // The value cannot be mapped: out of memory, and the GPU memory is freed.
  kernel.lockStatuses = {static_cast<NTSTATUS>(0xC01E0005u)};
  EXPECT_EQ(cilCreateSyncObject(device.get(), &object, 0), kOutOfMemory);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(kernel.destroyedAllocations.size(), 1u);
  EXPECT_TRUE(kernel.allocations.empty());
}

TEST_F(CilSyncValues, WritePackets) {
  CilSyncObject* object = nullptr;
  ASSERT_EQ(cilCreateSyncObject(device.get(), &object, 0), 0);
  object->gpuAddress = 0x1000;
  ASSERT_EQ(cilEmitSyncWrite(device.get(), object, 0x11, 0x22, nullptr), 0);
  cmSubmitBuffer(&context);
  EXPECT_EQ(submitted(), (Words{0x43000001, 0x1000, 0x11, 0x22}));
  const RenderCall* r = &kernel.renders.back();
  ASSERT_EQ(r->patchCount, 1u);
  EXPECT_EQ(r->patches[0].DriverId, 100u);
  EXPECT_EQ(r->patches[0].PatchOffset, 4u);

  // Chip class 14 writes the two halves apart, with two engine fences between.
  useClass(14);
  device->fenceValue[5] = 0x10;
  ASSERT_EQ(cilEmitSyncWrite(device.get(), object, 0x11, 0x22, nullptr), 0);
  cmSubmitBuffer(&context);
  EXPECT_EQ(submitted(), (Words{0x42005801, 0x1000, 0x11, 0x44020011, 0x44030011, 0x44020012, 0x44030012,
                                0x42005801, 0x1004, 0x22}));
  r = &kernel.renders.back();
  ASSERT_EQ(r->patchCount, 2u);
  EXPECT_EQ(r->patches[1].PatchOffset, 32u);
  EXPECT_EQ(r->patches[1].AllocationOffset - r->patches[0].AllocationOffset, 4u);

  // At a caller's cursor nothing is reserved and the cursor moves on.
  useClass(16);
  uint32_t buffer[8] = {};
  uint32_t* cursor = buffer;
  ASSERT_EQ(cilEmitSyncWrite(device.get(), object, 5, 6, &cursor), 0);
  EXPECT_EQ(cursor, buffer + 4);
  EXPECT_EQ(Words(buffer, buffer + 4), (Words{0x43000001, 0x1000, 5, 6}));
  cilDestroySyncObject(device.get(), object);
}

class CilTimestampDump : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    root = fs::temp_directory_path() / ("cil_dump_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "C" / "DUMP");
    ztplat::sandboxSetRoot(root.string());
    std::strcpy(device->settings.ZTGSZ_ChipImage_Command_Dump_Path, "c:\\");
    ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  }
  void TearDown() override {
    cilSlotPoolDestroy(device.get(), &device->queryPool);
    CilDeviceTest::TearDown();
    fs::remove_all(root);
  }
  std::string readHost(const fs::path& rel) {
    std::ifstream in(root / rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A recorded draw whose timestamps landed at `begin` and `end`.
  CilTimestampRecord draw(uint32_t frame, uint32_t number, uint32_t type, uint64_t begin, uint64_t end) {
    CilTimestampRecord r = {-1, 0, 0, 0, 0, frame, number, type};
    EXPECT_EQ(cilSlotAlloc(device.get(), device->queryPool, &r.beginBlock, &r.beginSlot), 0);
    EXPECT_EQ(cilSlotAlloc(device.get(), device->queryPool, &r.endBlock, &r.endSlot), 0);
    uint8_t* memory = memoryOf(&device->queryPool->blocks[0]->allocation);
    std::memcpy(memory + r.beginSlot * 32 + 16, &begin, 8);
    std::memcpy(memory + r.endSlot * 32 + 16, &end, 8);
    return r;
  }
  void record(const std::vector<CilTimestampRecord>& draws) {
    void* memory = nullptr;
    ASSERT_EQ(osAllocMem(sizeof(CilTimestampList), kOsTagPool, &memory), kOsMemOk);
    auto* list = static_cast<CilTimestampList*>(memory);
    ASSERT_EQ(osAllocMem(static_cast<uint32_t>(draws.size() * sizeof(CilTimestampRecord)), kOsTagPool, &memory),
              kOsMemOk);
    list->records = static_cast<CilTimestampRecord*>(memory);
    list->count = static_cast<uint32_t>(draws.size());
    for (uint32_t i = 0; i < list->count; ++i) {
      list->records[i] = draws[i];
      list->records[i].next = i + 1 < list->count ? static_cast<int32_t>(i + 1) : -1;
    }
    list->head = 0;
    device->timestamps = list;
  }
  fs::path root;
};

TEST_F(CilTimestampDump, FrameSevenWritesItsCsvUnderTheDefaultPath) {
  device->frameNumber = 7;
  record({draw(7, 0, 0, 1000, 1100), draw(7, 1, 35, 2000, 2050), draw(7, 2, 45, 0x100000000ull, 0x100000009ull)});
  cilDumpTimestamps(device.get());
  EXPECT_EQ(readHost("C/DUMP/BRIDGE0007.CSV"),
            "FrameNum,DrawNum,Type,TimeStamp\r\n7,0,DrawIndexed,100\r\n7,1,Clear_DZS,50\r\n7,2,Dispatch,9\r\n");
  EXPECT_EQ(device->timestamps, nullptr);
  // Every slot went back to the pool cleared; only the device slot is held.
  EXPECT_EQ(device->queryPool->blocks[0]->used, 1u);
  const uint8_t* memory = memoryOf(&device->queryPool->blocks[0]->allocation);
  for (uint32_t i = 32; i < 7 * 32; ++i) ASSERT_EQ(memory[i], 0) << i;
  EXPECT_EQ(kernel.renders.size(), 0u);  // nothing was pending to submit
  cilDumpTimestamps(device.get());        // no list: nothing happens
}

TEST_F(CilTimestampDump, PathOfTheFullSettingLengthDoesNotOverflow) {
  // 259 characters of path (the most the setting holds): the joined name is
  // built whole within its bounds; its folder does not exist, so no file is
  // written, and the records are consumed all the same.
  std::string path = "c:\\";
  path.append(259 - path.size(), 'a');
  std::memcpy(device->settings.ZTGSZ_ChipImage_Command_Dump_Path, path.c_str(), 260);
  device->frameNumber = 12;
  record({draw(12, 0, 7, 10, 20)});
  cilDumpTimestamps(device.get());
  EXPECT_EQ(device->timestamps, nullptr);
  EXPECT_EQ(device->queryPool->blocks[0]->used, 1u);
  EXPECT_FALSE(fs::exists(root / "C" / "DUMP" / "BRIDGE0012.CSV"));
}

}  // namespace
}  // namespace zticd
