// The client driver's escapes: 24- and 40-byte records answered in place,
// nothing written beyond the record, refusals for unknown types and codes,
// a record that needs the long form, and a device of another process.
#include "control_fixture.h"

#include "adapter/bios_services.h"

namespace {

constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);

class UmdEscapes : public ControlTest {
 protected:
  NTSTATUS send(uint32_t* record, uint32_t size, D3DKMT_HANDLE dev = 0) {
    return ztplat::dxgkEscape(hAdapter_, dev ? dev : hDevice_, 0, 1, record, size);
  }
};

TEST_F(UmdEscapes, AnswersLandInTheirWords) {
  struct Row {
    uint32_t type, code;
    uint32_t word;      // the answered word
    uint32_t expected;
  };
  const uint32_t aperture = adapter()->gpu.apertureSegmentId != 0 ? 1 : 0;
  ULONG engine = 0;
  ASSERT_EQ(ZtgmGetClock(adapter(), 4, &engine), 0u);
  const Row rows[] = {
      {1, 12, 4, 1},  // one adapter in the chain
      {1, 24, 4, aperture},
      {1, 28, 4, adapter()->listSlot},
      {1, 13, 4, 0},  // the shared block cannot be named in 32 bits here
      {1, 20, 4, 0},
      {2, 4, 4, engine},
  };
  for (const Row& row : rows) {
    uint32_t record[10] = {row.type, row.code, 0, 0, 0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
    EXPECT_EQ(send(record, 40), STATUS_SUCCESS) << row.type << "/" << row.code;
    EXPECT_EQ(record[row.word], row.expected) << row.type << "/" << row.code << " word " << row.word;
  }
  EXPECT_EQ(adapter()->gpu.apertureSegmentId != 0, true) << "the default board has an aperture";
}

TEST_F(UmdEscapes, FencePageAddressNeedsAPage) {
  uint32_t record[10] = {1, 5};
  const uint32_t gpu = adapter()->gpu.engine.fencePageGpu;
  if (gpu) {
    EXPECT_EQ(send(record, 40), STATUS_SUCCESS);
    EXPECT_EQ(record[4], gpu);
    EXPECT_EQ(record[5], 0u);
  }
  adapter()->gpu.engine.fencePageGpu = 0;
  uint32_t none[10] = {1, 5, 0, 0, 0xA5A5A5A5u};
  EXPECT_EQ(send(none, 40), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(none[4], 0xA5A5A5A5u);
  adapter()->gpu.engine.fencePageGpu = gpu;
}

TEST_F(UmdEscapes, ActivityCountsRiseAndFallButNotBelowZero) {
  const uint32_t* counts = adapter()->control.activityCounts;
  struct Row {
    uint32_t code;
    uint32_t first, second;
  };
  const Row rows[] = {{15, 0, 0}, {14, 1, 0}, {14, 2, 0}, {16, 2, 1}, {15, 1, 1},
                      {17, 1, 0}, {17, 1, 0}, {15, 0, 0}, {15, 0, 0}};
  for (const Row& row : rows) {
    uint32_t record[6] = {1, row.code};
    EXPECT_EQ(send(record, 24), STATUS_SUCCESS);
    EXPECT_EQ(counts[0], row.first) << "after code " << row.code;
    EXPECT_EQ(counts[1], row.second) << "after code " << row.code;
  }
}

// Type 2 code 0 sets bit 2 of MMIO register 0x8540 and keeps the others.
TEST_F(UmdEscapes, DeviceSetupCodeZeroSetsBitTwoOf8540) {
  ASSERT_NE(adapter()->mmioBase, nullptr);
  auto* reg = reinterpret_cast<volatile ULONG*>(adapter()->mmioBase + 0x8540);
  WRITE_REGISTER_ULONG(reg, 0x10);
  uint32_t record[6] = {2, 0};
  EXPECT_EQ(send(record, 24), STATUS_SUCCESS);
  EXPECT_EQ(READ_REGISTER_ULONG(reg), 0x14u);
}

// Malformed and hostile records: refused, nothing written.
TEST_F(UmdEscapes, MalformedRecordsAreRefusedWithNothingWritten) {
  struct Row {
    uint32_t type, code;
    uint32_t size;
    NTSTATUS status;
    const char* what;
  };
  const Row rows[] = {
      {0, 12, 40, kInvalidParameter, "type 0"},
      {3, 12, 40, kInvalidParameter, "type 3"},
      {1, 23, 40, kInvalidParameter, "type 1 code 23"},
      {1, 29, 40, kInvalidParameter, "type 1 code 29"},
      {1, 0x8000000u, 40, kInvalidParameter, "a code far out"},
      {2, 6, 40, kInvalidParameter, "type 2 code 6"},
      {1, 25, 24, kInvalidParameter, "code 25 answers in word 6: 40 bytes needed"},
      {1, 8, 24, kInvalidParameter, "code 8 needs 40 bytes"},
      {2, 5, 24, kInvalidParameter, "type 2 code 5 needs 40 bytes"},
      {2, 1, 24, kInvalidParameter, "type 2 code 1 needs 40 bytes"},
  };
  for (const Row& row : rows) {
    uint32_t record[12];
    std::fill(std::begin(record), std::end(record), 0xA5A5A5A5u);
    record[0] = row.type;
    record[1] = row.code;
    uint32_t copy[12];
    std::memcpy(copy, record, sizeof(record));
    EXPECT_EQ(send(record, row.size), row.status) << row.what;
    EXPECT_EQ(std::memcmp(record, copy, sizeof(record)), 0) << row.what;
  }
  // A 24-byte record is answered within its 24 bytes.
  uint32_t shortRecord[8] = {1, 12, 0, 0, 0, 0, 0xA5A5A5A5u, 0xA5A5A5A5u};
  EXPECT_EQ(send(shortRecord, 24), STATUS_SUCCESS);
  EXPECT_EQ(shortRecord[4], 1u);
  EXPECT_EQ(shortRecord[6], 0xA5A5A5A5u);
}

// Another process's device: the graphics kernel refuses its handle; and a
// device record that names another owner (a forged handle) is refused by
// the driver. Nothing changes either way.
TEST_F(UmdEscapes, AnotherProcesssDeviceIsRefused) {
  uint32_t forged[10] = {1, 14, 0, 0, 0xA5A5A5A5u};
  ztplat::dxgkSetCallingProcess(0x4242);
  EXPECT_EQ(send(forged, 40), static_cast<NTSTATUS>(0xC0000008u)) << "STATUS_INVALID_HANDLE";
  ztplat::dxgkSetCallingProcess(0);
  EXPECT_EQ(adapter()->control.activityCounts[0], 0u);
  auto* device = static_cast<KmdDevice*>(ztplat::dxgkDriverHandle(hDevice_));
  ASSERT_NE(device, nullptr);
  const uint32_t owner = device->ownerProcessId;
  device->ownerProcessId = owner + 1;
  uint32_t record[10] = {1, 14, 0, 0, 0xA5A5A5A5u};
  EXPECT_EQ(send(record, 40), kInvalidParameter);
  EXPECT_EQ(adapter()->control.activityCounts[0], 0u);
  EXPECT_EQ(record[4], 0xA5A5A5A5u);
  device->ownerProcessId = owner;
  EXPECT_EQ(send(record, 40), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.activityCounts[0], 1u);
}

// Code 6 adds a node for the id in word 2 with the context's node ordinal
// and affinity at the head of the device's list; code 7 takes it away.
TEST_F(UmdEscapes, HwContextBufferNodeCarriesTheIdAndTheContextsEngine) {
  D3DKMT_HANDLE context = 0;
  ASSERT_EQ(ztplat::dxgkCreateContext(hDevice_, ztplat::DxgkContextRequest{}, &context, nullptr), STATUS_SUCCESS);
  const auto* kmdContext = static_cast<const KmdContext*>(ztplat::dxgkDriverHandle(context));
  uint32_t add[10] = {1, 6, 9, 4};
  ASSERT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, context, 1, add, 40), STATUS_SUCCESS);
  uint32_t second[10] = {1, 6, 11, 9};
  ASSERT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, context, 1, second, 40), STATUS_SUCCESS);
  const HwContextBuffer* head = kmdContext->device->hwContextBuffers;
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->id, 11u) << "the newest node heads the list";
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->id, 9u);
  EXPECT_EQ(head->ownerNode, kmdContext->nodeOrdinal);
  EXPECT_EQ(head->ownerAffinity, kmdContext->engineAffinity);
  // Without a context neither code touches the list.
  uint32_t noContext[10] = {1, 7, 11};
  EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 1, noContext, 40), STATUS_SUCCESS);
  uint32_t addNoContext[10] = {1, 6, 12};
  EXPECT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 1, addNoContext, 40), STATUS_SUCCESS);
  EXPECT_EQ(kmdContext->device->hwContextBuffers->id, 11u);
  uint32_t remove[10] = {1, 7, 9, 11};
  ASSERT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, context, 1, remove, 40), STATUS_SUCCESS);
  ASSERT_NE(kmdContext->device->hwContextBuffers, nullptr);
  EXPECT_EQ(kmdContext->device->hwContextBuffers->id, 11u);
  EXPECT_EQ(kmdContext->device->hwContextBuffers->next, nullptr);
}

// The 520-byte counter read on a family-2 chip: counter k (0 to 10) of step
// j lands at byte 8 + 128 g + 8 k + j of group g; bytes 88 to 127 of each
// group stay; request 0 resets the selection and reads nothing.
TEST_F(UmdEscapes, PerformanceCountersLandInTheirGroupsAndSteps) {
  ASSERT_EQ(adapter()->chipFamily, 2u);
  uint8_t* mmio = adapter()->mmioBase;
  ASSERT_NE(mmio, nullptr);
  const uint32_t counters[11] = {0x8B6D, 0x8B6E, 0x8B6F, 0x8B70, 0x8B71, 0x8B72,
                                 0x8B73, 0x8B74, 0x8B75, 0x8B76, 0x8B7F};
  for (uint32_t k = 0; k < 11; ++k) WRITE_REGISTER_UCHAR(mmio + counters[k], static_cast<UCHAR>(0x30 + k));
  std::vector<uint8_t> record(520, 0xEE);
  record[0] = 1;
  record[1] = record[2] = record[3] = 0;
  ASSERT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 1, record.data(), 520), STATUS_SUCCESS);
  for (uint32_t g = 0; g < 4; ++g) {
    for (uint32_t k = 0; k < 11; ++k) {
      for (uint32_t j = 0; j < 8; ++j) {
        const uint8_t want = READ_REGISTER_UCHAR(mmio + counters[k]);
        ASSERT_EQ(record[8 + 128 * g + 8 * k + j], want) << "group " << g << " counter " << k << " step " << j;
      }
    }
    for (uint32_t b = 88; b < 128; ++b) ASSERT_EQ(record[8 + 128 * g + b], 0xEE) << "group " << g << " byte " << b;
  }
  EXPECT_EQ(record[4], 0xEE) << "bytes 4 to 7 are not written";
  EXPECT_EQ(READ_REGISTER_UCHAR(mmio + 0x8B6C), 7) << "the last step selected";
  EXPECT_EQ(READ_REGISTER_UCHAR(mmio + 0x862A), 2) << "every group selects 2";

  std::vector<uint8_t> reset(520, 0xEE);
  reset[0] = reset[1] = reset[2] = reset[3] = 0;
  ASSERT_EQ(ztplat::dxgkEscape(hAdapter_, hDevice_, 0, 1, reset.data(), 520), STATUS_SUCCESS);
  EXPECT_EQ(READ_REGISTER_UCHAR(mmio + 0x862A), 0x42);
  EXPECT_EQ(READ_REGISTER_UCHAR(mmio + 0x8B6C), 0x80);
  for (size_t i = 4; i < 520; ++i) ASSERT_EQ(reset[i], 0xEE) << i;
}

// Code 22 counts the calling process only on the chip with PCI device id
// 0x10CF (which the chip table does not start); elsewhere it does nothing
// and succeeds.
TEST_F(UmdEscapes, PerProcessClockAccountingOnlyOn10CF) {
  const uint32_t before = adapter()->processTable.count;
  uint32_t record[6] = {1, 22};
  ASSERT_NE(adapter()->deviceId, 0x10CF);
  EXPECT_EQ(send(record, 24), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->processTable.count, before) << "another chip";
}

// Completion events: code 10 references an event of the process for the
// device, the fence DPC signals it, code 11 with the same handle
// deactivates it, the device's destroy releases it; 32 entries at most.
TEST_F(UmdEscapes, CompletionEventsAreSignalledUntilDeactivated) {
  std::vector<HANDLE> handles;
  std::vector<PKEVENT> events;
  for (int i = 0; i < 33; ++i) {
    std::u16string name = u"\\BaseNamedObjects\\ZtControlTestEvent" + std::u16string(1, u'A' + i);
    UNICODE_STRING unicode;
    RtlInitUnicodeString(&unicode, reinterpret_cast<PCWSTR>(name.c_str()));
    HANDLE h = nullptr;
    PKEVENT ev = IoCreateNotificationEvent(&unicode, &h);
    ASSERT_NE(ev, nullptr);
    ASSERT_LE(reinterpret_cast<uintptr_t>(h), 0xFFFFFFFFu);
    KeClearEvent(ev);
    handles.push_back(h);
    events.push_back(ev);
  }
  auto handleWord = [&](int i) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handles[i])); };
  uint32_t bad[6] = {1, 10, 0x7FFFFFF0u};
  EXPECT_EQ(send(bad, 24), STATUS_UNSUCCESSFUL) << "no such handle";
  EXPECT_EQ(adapter()->control.deviceEventHighWater, 0u);

  uint32_t reg[6] = {1, 10, handleWord(0)};
  ASSERT_EQ(send(reg, 24), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.deviceEventHighWater, 1u);
  ZtgmSignalDeviceEventsDpc(nullptr, adapter(), nullptr, nullptr);
  EXPECT_EQ(KeReadStateEvent(events[0]), 1);
  KeClearEvent(events[0]);
  uint32_t wrong[6] = {1, 11, handleWord(1)};
  EXPECT_EQ(send(wrong, 24), STATUS_SUCCESS);
  ZtgmSignalDeviceEventsDpc(nullptr, adapter(), nullptr, nullptr);
  EXPECT_EQ(KeReadStateEvent(events[0]), 1) << "another handle leaves the entry active";
  KeClearEvent(events[0]);
  uint32_t off[6] = {1, 11, handleWord(0)};
  EXPECT_EQ(send(off, 24), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.deviceEventHighWater, 0u);
  ZtgmSignalDeviceEventsDpc(nullptr, adapter(), nullptr, nullptr);
  EXPECT_EQ(KeReadStateEvent(events[0]), 0) << "deactivated";

  // 32 devices fill the table (the first still holds its inactive entry);
  // the 33rd registration fails.
  std::vector<D3DKMT_HANDLE> devices;
  for (int i = 1; i < 32; ++i) {
    devices.push_back(device());
    uint32_t r[6] = {1, 10, handleWord(i)};
    ASSERT_EQ(send(r, 24, devices.back()), STATUS_SUCCESS) << i;
  }
  EXPECT_EQ(adapter()->control.deviceEventHighWater, 32u);
  const D3DKMT_HANDLE extra = device();
  uint32_t full[6] = {1, 10, handleWord(32)};
  EXPECT_EQ(send(full, 24, extra), STATUS_UNSUCCESSFUL);
  ZtgmSignalDeviceEventsDpc(nullptr, adapter(), nullptr, nullptr);
  EXPECT_EQ(KeReadStateEvent(events[31]), 1);
  EXPECT_EQ(KeReadStateEvent(events[32]), 0) << "not registered";

  // Destroying a device releases its entry for another device.
  ASSERT_EQ(ztplat::dxgkDestroyDevice(devices.back()), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.deviceEventHighWater, 31u);
  EXPECT_EQ(send(full, 24, extra), STATUS_SUCCESS);
  for (HANDLE h : handles) ZwClose(h);
}

}  // namespace
