// The 152 bytes of private data the client driver writes for each kind of
// allocation, checked word by word, and what the built kernel driver makes
// of each when the create thunk hands it over; the pool variant; the create
// and lock thunks' one retry and the aperture tag.
#include "alloc_kernel_fixture.h"
#include "cil_settings_values.h"
#include "cil/profile_lookup.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// One expected 32-bit word of the private data. The offset is in bytes and must be a multiple of 4
// below 152, because the test divides it by 4 to index an array of 38 words: offset 96 becomes
// index 24.
struct Word {
  uint32_t offset;
  uint32_t value;
};

// The device state a row starts from, copied into a fresh device, chip record and settings. The
// defaults stand for one GPU, so a set-up names only what it changes. A profile of 0 means that
// the device gets a null profile pointer, not a record whose rule is 0.
struct DeviceSetUp {
  uint32_t profile = 0;
  uint32_t gpuCount = 1;
  uint32_t memorySize = 0x10000000;
  uint32_t segmentMode = 0;
  uint32_t flagWord = 0;
  uint32_t extraSegment = 0;
  uint32_t partnerSegment = 0;
  uint32_t defaultPoolSettings = 0;
  uint32_t useCpuBlt = 0;
};

// Besides giving the build a resource, present turns on the checks of the placement word and
// creation flags and picks what the kernel's view must show. While it is false the other fields
// are not read.
struct ResourceSetUp {
  bool present = false;
  uint32_t usage = 0, layout = 0, state = 0, creation = 0;
};

// One build and its expected outcome. The values from kind to keepPlacement reach the build
// unchanged through CilAllocDesc. The two after-values are compared only when the row has a
// resource, so rows without one leave them 0.
struct Case {
  const char* name;
  DeviceSetUp device;
  ResourceSetUp resource;
  uint32_t kind, size, flags, placement, keepPlacement;
  // The word at offset 32 packs segment preferences of six bits each, five for the segment and one
  // for the direction. 0xA1 is segment 1 with its direction bit, then segment 2; 0x861 is segment
  // 1 twice, both with the bit. The words at 36 and 40 are sets with bit n - 1 for segment n, so 3
  // allows segments 1 and 2.
  std::vector<Word> words;      // every word not listed is 0
  uint32_t placementWord;       // the resource's placement word after the build
  uint32_t creationAfter;       // the resource's creation flags after the build
  // False for the two-GPU rows and the row with an extra segment. Their bytes are still compared;
  // only the create, the view checks and the destroy are skipped.
  bool kernel;                  // also created through the kernel driver
};

// kLevel is the row pitch in bytes and agrees with the others: 64 pixels of 32 bits take 64 * 4 =
// 256. A new width or bit count needs a new pitch too.
constexpr uint32_t kFormat = 0x20, kWidth = 64, kHeight = 32, kLevel = 256, kBits = 32;

// The resource fields every resource row carries, as they land in the record.
std::vector<Word> withResource(std::vector<Word> words) {
  // These five offsets must stay out of a row's own list. The words are applied in order, so a
  // value appended here would silently replace one the row had set.
  words.insert(words.end(), {{60, kFormat}, {72, kWidth}, {76, kHeight}, {80, kLevel}, {92, kBits}});
  return words;
}

// Builds the table by value on each call. A set-up shared by several rows is copied into each of
// them, so a change to one, such as plain, affects every row that names it.
std::vector<Case> cases() {
  DeviceSetUp plain;
  DeviceSetUp twoGpus;
  twoGpus.gpuCount = 2;
  DeviceSetUp smallMemory;
  // Kinds 86 and 90 run with the same size and flags, and both end in class 25. With the default
  // memory size the word at 52 is 1 and the one at 48 is 4; with this smaller size they are 0 and
  // 10.
  smallMemory.memorySize = 0x4000000;
  DeviceSetUp keep;
  // The row that uses this also sets keepPlacement, which has to win: placement 4 still yields
  // preference 2 and segment set 2.
  keep.defaultPoolSettings = 1;
  DeviceSetUp extra;
  // Segment 3 goes in front of its partner, segment 1, and segment 2 comes last. That makes the
  // preference word 0x2863, read from the low bits as 3, 1, 2, and the segment sets 7.
  extra.extraSegment = 3;
  extra.partnerSegment = 1;
  DeviceSetUp profile152;
  // The rule shows up as one added bit in the word at 56: 0x80 becomes 0x880.
  profile152.profile = 152;
  DeviceSetUp cpuBlt;
  cpuBlt.useCpuBlt = 1;
  DeviceSetUp moved;
  moved.flagWord = 0x40000;
  DeviceSetUp mode1;
  mode1.segmentMode = 1;
  DeviceSetUp renaming0;
  // The row with this rule lists no word at offset 48, so it demands 0 there, where the other
  // single-GPU rows expect a nonzero value.
  renaming0.profile = 194;
  ResourceSetUp none;
  ResourceSetUp vertex{true, 0x1, 0, 0, 0};
  ResourceSetUp primary{true, 0x100, 0, 0x40, 0x10};
  ResourceSetUp texture{true, 0x2020, 0x8, 0x80 | 0x200 | 0x800 | 0x4000 | 0x100, 0x20 | 0x10};
  // The build also writes back to the resource. On two GPUs this one enters with creation 0x800
  // and leaves with 0x400, while the layered one below enters with 0 and leaves with 0x800.
  ResourceSetUp sampled{true, 0x20, 0, 0, 0x800};
  ResourceSetUp layered{true, 0x20, 0x1000, 0, 0};
  return {
      {"kind 14: class 1, both segments", plain, none, 14, 0x1000, 0, 2, 0,
       {{16, 64}, {20, 0x1000}, {32, 0xA1}, {36, 3}, {40, 3}, {44, 2}, {48, 16}, {56, 0x80}, {96, 0x28000000}, {100, 1}},
       0, 0, true},
      {"kind 55: class 16 pinned to segment 1", plain, none, 55, 0x2000, 0x41, 6, 0,
       {{16, 64}, {20, 0x2000}, {28, 0x80}, {32, 0x21}, {36, 1}, {40, 1}, {44, 2}, {48, 16}, {96, 0xA0001000}, {100, 16}},
       0, 0, true},
      {"kind 47: class 38, 64 KB aligned, CPU-visible", plain, none, 47, 0x10000, 0x46, 4, 0,
       {{16, 0x10000}, {20, 0x10000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 16}, {52, 1}, {56, 0x180},
        {96, 0xA0001000}, {100, 38}},
       0, 0, true},
      {"kind 101: class 35 stays in segment 1", plain, none, 101, 0x800, 0x20, 2, 0,
       {{16, 0x4000}, {20, 0x800}, {32, 0x21}, {36, 1}, {40, 1}, {44, 2}, {48, 16}, {56, 0x480}, {96, 0xA0001000},
        {100, 35}},
       0, 0, true},
      {"kind 86: class 25 with large memory", plain, none, 86, 0x3000, 0x40, 4, 0,
       {{16, 4096}, {20, 0x3000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 4}, {52, 1}, {56, 0x80}, {96, 0xA0001000},
        {100, 25}},
       0, 0, true},
      {"kind 88 at placement 6: class 26", smallMemory, none, 88, 0x3000, 0, 6, 0,
       {{16, 4096}, {20, 0x3000}, {32, 0xA1}, {36, 3}, {40, 3}, {44, 2}, {48, 4}, {56, 0x80}, {96, 0xA0000000},
        {100, 26}},
       0, 0, true},
      {"kind 90: class 25 with small memory loses CPU access", smallMemory, none, 90, 0x3000, 0x40, 2, 0,
       {{16, 4096}, {20, 0x3000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 10}, {56, 0x80}, {96, 0xA0001000},
        {100, 25}},
       0, 0, true},
      {"kind 18 on two GPUs: segment 2, linked mirrored", twoGpus, none, 18, 0x1000, 0, 2, 0,
       {{16, 256}, {20, 0x1000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 32}, {52, 0x1000}, {56, 0x80},
        {96, 0xA0000000}, {100, 17}},
       0, 0, false},
      {"kind 19 on two GPUs: linked instanced", twoGpus, none, 19, 0x1000, 0, 2, 0,
       {{16, 2048}, {20, 0x1000}, {32, 0x861}, {36, 1}, {40, 1}, {44, 2}, {48, 32}, {52, 0x2000}, {56, 0x80},
        {96, 0x78000000}, {100, 20}},
       0, 0, false},
      {"vertex resource: class 7 keeps one preference", plain, vertex, 0, 0x8000, 0, 2, 0,
       withResource({{16, 0x4000}, {20, 0x8000}, {32, 0x21}, {36, 3}, {40, 3}, {44, 2}, {48, 16}, {52, 1}, {56, 1},
                     {96, 0xA0000000}, {100, 7}}),
       2, 0, true},
      {"primary resource: class 30, no direction bit", plain, primary, 0, 0x40000, 0, 6, 0,
       withResource({{16, 0x4000}, {20, 0x40000}, {32, 1}, {36, 1}, {40, 1}, {44, 2}, {48, 16}, {52, 0x1000000},
                     {56, 1}, {96, 0xA0001000}, {100, 30}}),
       2, 0x10, true},
      {"texture resource: state flags force segment 2, cached", plain, texture, 0, 0x4000, 0, 2, 0,
       withResource({{16, 64}, {20, 0x4000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 16}, {52, 0x08A80285},
                     {56, 0x181}, {96, 0x28000000}, {100, 1}}),
       4, 0x30, true},
      {"sampled resource with layout 0x1000 on two GPUs: linked instanced", twoGpus, layered, 0, 0x4000, 0, 2, 0,
       withResource({{16, 64}, {20, 0x4000}, {32, 0x861}, {36, 1}, {40, 1}, {44, 2}, {48, 32}, {52, 0x2001},
                     {56, 1}, {96, 0x28000000}, {100, 1}}),
       2, 0x800, false},
      {"sampled resource on two GPUs: linked mirrored, creation 0x800 becomes 0x400", twoGpus, sampled, 0, 0x4000, 0,
       2, 0,
       withResource({{16, 64}, {20, 0x4000}, {32, 0xA1}, {36, 3}, {40, 3}, {44, 2}, {48, 32}, {52, 0x1001},
                     {56, 1}, {96, 0x28000000}, {100, 1}}),
       2, 0x400, false},
      {"pool setting 1 gives way to keepPlacement", keep, none, 14, 0x1000, 0, 4, 1,
       {{16, 64}, {20, 0x1000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 16}, {56, 0x80}, {96, 0x28000000}, {100, 1}},
       0, 0, true},
      {"extra segment replaces its partner first", extra, none, 32, 0x1000, 0, 2, 0,
       {{16, 64}, {20, 0x1000}, {32, 0x2863}, {36, 7}, {40, 7}, {44, 2}, {48, 16}, {56, 0x80}, {96, 0x78000000},
        {100, 14}},
       0, 0, false},
      {"profile 152 sets driver bit 11", profile152, none, 30, 0x100, 0, 4, 0,
       {{16, 4}, {20, 0x100}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {48, 16}, {56, 0x880}, {96, 0x28000000}, {100, 13}},
       0, 0, true},
      {"CPU blits make any kind CPU-visible", cpuBlt, none, 200, 0x1000, 0, 2, 0,
       {{16, 0x4000}, {20, 0x1000}, {32, 0xA1}, {36, 3}, {40, 3}, {44, 2}, {48, 16}, {52, 1}, {56, 0x80},
        {96, 0x28000000}, {100, 0}},
       0, 0, true},
      {"flag word 0x40000 moves class 17 to segment 2", moved, none, 24, 0x1000, 0, 6, 0,
       {{16, 256}, {20, 0x1000}, {32, 0xA2}, {36, 2}, {40, 2}, {44, 2}, {48, 16}, {56, 0x80}, {96, 0xA0000000},
        {100, 17}},
       0, 0, true},
      {"segment mode 1 keeps class 3 in segment 1", mode1, none, 22, 0x1000, 0, 4, 0,
       {{16, 256}, {20, 0x1000}, {32, 0x21}, {36, 1}, {40, 1}, {44, 2}, {48, 16}, {56, 0x80}, {96, 0xA0000000},
        {100, 3}},
       0, 0, true},
      {"profile 194 turns renaming off", renaming0, none, 33, 0x1000, 0, 4, 0,
       {{16, 256}, {20, 0x1000}, {32, 2}, {36, 2}, {40, 2}, {44, 2}, {56, 0x80}, {96, 0xA0000000}, {100, 18}},
       0, 0, true},
  };
}

using AllocPrivateData = AllocKernelTest;

// Each row has two stages. The build fills 152 bytes, which are compared with the row's words; the
// same bytes then go through the create thunk, and the resulting allocation is compared with the
// expected words again. Live handles are counted around the whole loop to show that each create
// was paired with a destroy.
TEST_F(AllocPrivateData, EveryKindBuildsItsBytesAndTheKernelDriverAgrees) {
  const uint32_t handlesBefore = liveHandles();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    CilDevice device = {};
    device.cmContext = &context;
    ProfileRecord profile = {};
    profile.ruleId = c.device.profile;
    // The pointer refers to a local of this pass, as do the chip record and the resource, so the
    // device must not be used after the pass ends.
    device.profile = c.device.profile ? &profile : nullptr;
    device.gpuCount = c.device.gpuCount;
    CilChipClassRecord chip = {};
    chip.memorySize = c.device.memorySize;
    chip.segmentMode = c.device.segmentMode;
    chip.flagWord = c.device.flagWord;
    chip.extraSegmentA = c.device.extraSegment;
    chip.partnerSegmentB = c.device.partnerSegment;
    device.chipClass = &chip;
    readSettingsFromKey(&device, {{"ZTGDW_DefaultPoolSettings", c.device.defaultPoolSettings},
                                  {"ZTGDW_UseCPUBlt", c.device.useCpuBlt}});
    CilResource resource = {};
    CilSubresource level = {};
    if (c.resource.present) {
      resource.usage = c.resource.usage;
      resource.layout = c.resource.layout;
      resource.state = c.resource.state;
      resource.creation = c.resource.creation;
      resource.format = kFormat;
      resource.width = kWidth;
      resource.height = kHeight;
      level.rowPitch = kLevel;
      resource.subresources = &level;
      resource.bitsPerElement = kBits;
    }
    uint8_t bytes[152];
    // The filler makes a word the build leaves unwritten visible: it would read 0xCCCCCCCC where
    // the row expects 0.
    std::memset(bytes, 0xCC, sizeof(bytes));
    CilAllocDesc desc = {c.size, c.flags, c.placement, c.kind, c.resource.present ? &resource : nullptr, bytes, 1,
                         c.keepPlacement};
    cilBuildAllocationPrivateData(&device, &desc);
    // 152 bytes are 38 words. Starting from zero is what makes every word missing from a row an
    // expectation of 0.
    uint32_t expected[38] = {};
    for (const Word& w : c.words) expected[w.offset / 4] = w.value;
    for (uint32_t i = 0; i < 38; ++i) {
      uint32_t got;
      std::memcpy(&got, bytes + 4 * i, 4);
      EXPECT_EQ(got, expected[i]) << "offset " << 4 * i;
    }
    if (c.resource.present) {
      EXPECT_EQ(resource.placement, c.placementWord);
      EXPECT_EQ(resource.creation, c.creationAfter);
    }
    if (!c.kernel) continue;

    auto* data = reinterpret_cast<AllocationPrivateData*>(bytes);
    D3DKMT_HANDLE handle = 0;
    ASSERT_EQ(amiKMCreateAllocation(&context, data, &handle), 0);
    ASSERT_NE(handle, 0u);
    D3dkmtAllocationView view = {};
    ASSERT_TRUE(d3dkmtAllocationView(handle, &view));
    EXPECT_EQ(view.size, c.size);
    // From here on an index is the byte offset divided by 4: 4 is offset 16, 8 to 10 are offsets
    // 32 to 40, 13 is 52 and 24 is 96.
    EXPECT_EQ(view.alignment, expected[4]);
    EXPECT_EQ(view.preferredSegment, expected[8]);
    EXPECT_EQ(view.readSegmentSet, expected[9]);
    EXPECT_EQ(view.writeSegmentSet, expected[10]);
    // Only the low 14 bits of the flag word are expected in the view. The texture row's 0x08A80285
    // leaves 0x285, and the primary row's 0x1000000 leaves 0.
    EXPECT_EQ(view.flags, expected[13] & 0x3FFF);
    EXPECT_EQ(view.priority, expected[24]);
    EXPECT_NE(view.segmentId, 0u);
    // Segment ids count from 1, hence the shift by id - 1. With a set of 3 either segment 1 or 2
    // is accepted; with a set of 2 it must be segment 2.
    EXPECT_TRUE((expected[9] >> (view.segmentId - 1)) & 1) << "placed in segment " << view.segmentId;
    if (c.resource.present) {
      EXPECT_EQ(view.format, kFormat);
      EXPECT_EQ(view.width, kWidth);
      EXPECT_EQ(view.height, kHeight);
      EXPECT_EQ(view.pitch, kLevel);
    } else {
      EXPECT_EQ(view.format, 0u);
      EXPECT_EQ(view.pitch, c.size);  // a buffer is one row of bytes
    }
    EXPECT_EQ(amiKMDestroyAllocation(&context, handle), 0);
  }
  // Seen after the loop, this covers the last create that reached the kernel driver, not each one.
  EXPECT_EQ(kernelCalls.lastCreateResourceMarker, kResourcePrivateMarker);
  EXPECT_EQ(liveHandles(), handlesBefore);
  clearSettingValues();
}

// Here the data comes from amiKMInitPoolAllocationData and not from a device and a description.
// All 152 bytes are compared at once, then the allocation is created, looked up and destroyed.
TEST_F(AllocPrivateData, PoolKindsBuildTheirBytesAndAreCreatable) {
  const struct {
    uint32_t kind;
    // bank follows sets: 0x80 goes with segment 1, 0x8000 with segment 2, and kinds 3 and 4, which
    // allow both, carry 0x8080. The preference 0x8A1 reads as segment 1, then 2, both with the
    // direction bit.
    uint32_t sets, bank, preferred, flags, priority;
  } rows[] = {
      {0, 2, 0x8000, 0x22, 1, 0x78000000},  {1, 1, 0x80, 0x21, 0, 0x78000000},
      {2, 1, 0x80, 0x21, 0, 0xA0000000},    {3, 3, 0x8080, 0x8A1, 1, 0x78000000},
      {4, 3, 0x8080, 0x8A1, 1, 0xA0000000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    AllocationPrivateData data;
    std::memset(&data, 0xCC, sizeof(data));
    amiKMInitPoolAllocationData(&context, r.kind, 0x20000, &data);
    uint32_t expected[38] = {};
    expected[4] = 0x4000;
    expected[5] = 0x20000;
    expected[7] = r.bank;
    expected[8] = r.preferred;
    expected[9] = expected[10] = r.sets;
    expected[11] = 2;
    expected[12] = 16;
    expected[13] = r.flags;
    expected[24] = r.priority;
    EXPECT_EQ(std::memcmp(&data, expected, sizeof(expected)), 0);
    D3DKMT_HANDLE handle = 0;
    ASSERT_EQ(amiKMCreateAllocation(&context, &data, &handle), 0);
    D3dkmtAllocationView view = {};
    ASSERT_TRUE(d3dkmtAllocationView(handle, &view));
    EXPECT_EQ(view.size, 0x20000u);
    EXPECT_EQ(view.preferredSegment, r.preferred);
    EXPECT_TRUE((r.sets >> (view.segmentId - 1)) & 1);
    EXPECT_EQ(amiKMDestroyAllocation(&context, handle), 0);
  }
}

// The steps build on each other: the handle from the first create serves both lock parts and the
// final destroys, and the submission count runs on from part to part. A new step that submits or
// prints changes what later lines expect.
TEST_F(AllocPrivateData, CreateAndDiscardLockRetryOnceAfterASubmission) {
  AllocationPrivateData data;
  amiKMInitPoolAllocationData(&context, 0, 0x4000, &data);  // CPU-visible: lockable
  openCommandBuffer();
  queueCommand();
  osDebugOutputEnabled = 1;
  // Throws away text from earlier steps, so the checks below see only what these calls print.
  ztplat::win32TakeDebugOutput();

  // A first create that fails succeeds after one submission: two creates.
  kernelCalls.failCreateAt = 1;
  D3DKMT_HANDLE handle = 0;
  EXPECT_EQ(amiKMCreateAllocation(&context, &data, &handle), 0);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(kernelCalls.create, 2u);
  // The queued command reached the kernel driver in between.
  EXPECT_EQ(probeSubmissions().size(), 1u);
  // A retry that succeeds is silent; the message belongs to a call that fails for good.
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");

  // Two failures: one retry only, the message, no handle.
  kernelCalls.create = 0;
  // Starts nonzero so that the 0 expected below proves the failed call cleared the handle.
  D3DKMT_HANDLE second = 0x1234;
  // This replacement fails every time, unlike failCreateAt, so the count of 2 shows that the retry
  // is not repeated. It captures nothing because it has to convert to a plain function pointer.
  osKernelThunks.D3DKMTCreateAllocation = [](D3DKMT_CREATEALLOCATION*) -> NTSTATUS {
    ++kernelCalls.create;
    return static_cast<NTSTATUS>(0xC0000017);
  };
  EXPECT_EQ(amiKMCreateAllocation(&context, &data, &second), static_cast<NTSTATUS>(0xC0000017));
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(kernelCalls.create, 2u);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMCreateAllocation: create allocation failed ! RetStatus = 0xc0000017\n");
  osKernelThunks.D3DKMTCreateAllocation = countedCreate;

  // A lock that fails with Discard is repeated once with NoExistingReference.
  queueCommand();
  // With the count back at 0, the next lock is number 1, the one that failLockAt picks.
  kernelCalls.lock = 0;
  kernelCalls.failLockAt = 1;
  AmLockRequest lock = {handle, 0, 0, nullptr, kLockDiscard, nullptr};
  EXPECT_EQ(amiKMLockAllocation(&context, &lock), 0);
  EXPECT_NE(lock.cpuAddress, nullptr);
  EXPECT_EQ(kernelCalls.lock, 2u);
  // 0x180 is Discard, 0x80, together with NoExistingReference, 0x100: the repeat adds a flag and
  // keeps the first.
  EXPECT_EQ(kernelCalls.lastLockFlags, 0x180u);
  // One submission came from the create retry and one from this lock. The create that failed twice
  // added none, as no command had been queued for it.
  EXPECT_EQ(probeSubmissions().size(), 2u);
  EXPECT_EQ(amiKMUnlockAllocation(&context, handle), 0);

  // Without Discard a failed lock is not repeated.
  kernelCalls.lock = 0;
  kernelCalls.failLockAt = 1;
  lock = {handle, 0, 0, nullptr, kLockDonotWait, nullptr};
  EXPECT_EQ(amiKMLockAllocation(&context, &lock), static_cast<NTSTATUS>(0xC000000D));
  EXPECT_EQ(kernelCalls.lock, 1u);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMLockAllocation: lock allocation failed ! RetStatus = 0xc000000d\n");

  EXPECT_EQ(amiKMDestroyAllocation(&context, handle), 0);
  EXPECT_EQ(amiKMDestroyAllocation(&context, handle), static_cast<NTSTATUS>(0xC0000008));  // gone
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMDestroyAllocation: destroy allocation failed ! RetStatus = 0xc0000008\n");
  osDebugOutputEnabled = 0;
}

// Each row takes both lock paths with the same flags. Bit 0x40 decides: when set, the tag replaces
// the caller's word, even 0x55; when clear, the extended path sends that word and the plain path
// sends 0.
TEST_F(AllocPrivateData, ApertureLocksCarryTheKindTagOthersTheirPrivateWord) {
  AllocationPrivateData data;
  amiKMInitPoolAllocationData(&context, 0, 0x4000, &data);
  D3DKMT_HANDLE handle = 0;
  ASSERT_EQ(amiKMCreateAllocation(&context, &data, &handle), 0);
  const struct {
    uint32_t flags;
    uint32_t privateWord;
    uint32_t sent;
  } rows[] = {
      {0x40, 0x55, 0xFEEDCAFE},
      {0x44, 0, 0xFEEDCAFE},
      {0x0, 0x55, 0x55},
      {0x4, 0, 0},
  };
  SvcAllocation allocation = {};
  // Only the id is filled in, so the handle in the result and the later unlock must both come from
  // it.
  allocation.allocationId = handle;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.flags);
    MmLockRequest request = {};
    request.allocation = &allocation;
    request.privateWord = r.privateWord;
    request.flags = r.flags;
    AmLockResult result = {};
    EXPECT_EQ(amiKMLockAllocationEx(&context, &request, &result), 0);
    EXPECT_EQ(kernelCalls.lastLockPrivate, r.sent);
    EXPECT_EQ(result.handle, handle);
    EXPECT_NE(result.cpuAddress, nullptr);
    // The unlock request takes a count and an array of pointers, so a single allocation is passed
    // as an array of one.
    SvcAllocation* one = &allocation;
    MmUnlockRequest unlock = {1, &one};
    EXPECT_EQ(amiKMUnlockAllocationEx(&context, &unlock), 0);
    AmLockRequest plain = {handle, 0, 0, nullptr, r.flags, nullptr};
    EXPECT_EQ(amiKMLockAllocation(&context, &plain), 0);
    EXPECT_EQ(kernelCalls.lastLockPrivate, (r.flags & 0x40) ? 0xFEEDCAFEu : 0u);
    EXPECT_EQ(amiKMUnlockAllocation(&context, handle), 0);
  }
  EXPECT_EQ(amiKMDestroyAllocation(&context, handle), 0);
}

// Two allocations go into one call, which must return one resource handle and an id for each entry
// in entry order. The sizes differ, so 0x8000 under the second id shows that the order was kept.
TEST_F(AllocPrivateData, CreatingSeveralMakesTheResourceOnce) {
  AllocationPrivateData data[2];
  amiKMInitPoolAllocationData(&context, 0, 0x4000, &data[0]);
  amiKMInitPoolAllocationData(&context, 3, 0x8000, &data[1]);
  MmAllocationEntry entries[2] = {{nullptr, nullptr, 0, &data[0], 152}, {nullptr, nullptr, 0, &data[1], 152}};
  SvcResource resource = {};
  const ResourcePrivateData marker = {kResourcePrivateMarker, 0};
  MmAllocRequest request = {&resource, &marker, 8, 2, entries, 0, 0};
  MmCreateResult result = {};
  ASSERT_EQ(amiKMCreateAllocations(&context, &request, &result), 0);
  EXPECT_EQ(kernelCalls.lastCreateFlags, 1u);  // CreateResource
  EXPECT_NE(result.resourceHandle, 0u);
  EXPECT_NE(result.allocationIds[0], 0u);
  EXPECT_NE(result.allocationIds[1], 0u);
  D3dkmtAllocationView view = {};
  ASSERT_TRUE(d3dkmtAllocationView(result.allocationIds[1], &view));
  EXPECT_EQ(view.size, 0x8000u);
  // With a resource handle, a null list and a count of 0, the destroy takes the resource and its
  // allocations together, which is why no id is destroyed singly and the second one can no longer
  // be looked up.
  D3DKMT_DESTROYALLOCATION destroy = {record.hDevice, result.resourceHandle, nullptr, 0};
  EXPECT_EQ(osKernelThunks.D3DKMTDestroyAllocation(&destroy), 0);
  EXPECT_FALSE(d3dkmtAllocationView(result.allocationIds[1], &view));
}

}  // namespace
}  // namespace zticd
