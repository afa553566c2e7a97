// The video path's 32-byte escapes through the escape DDI: shared blocks
// stored and returned, the video owner, the stream table and the video
// clock it raises, the colour state record, the chip class, mismatched
// lengths and addresses outside the caller's user space.
#include "control_fixture.h"
#include "gpu/kmd_gpu.h"

namespace {

constexpr NTSTATUS kMismatch = static_cast<NTSTATUS>(0xC01E0009u);
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000Du);

class VideoEscapes : public ControlTest {
 protected:
  NTSTATUS send(uint32_t* record, D3DKMT_HANDLE device = ~0u) {
    return ztplat::dxgkEscape(hAdapter_, device == ~0u ? hDevice_ : device, 0, 0, record, 32);
  }
};

TEST_F(VideoEscapes, BlocksAreStoredAndReturnedAsSent) {
  LowBuffer in(4096, 0), out(4096);
  for (uint32_t i = 0; i < 18; ++i) in.words()[i] = 0x100 + i;
  struct Row {
    uint32_t store, fetch, bytes;
  };
  for (const Row& r : {Row{8, 9, 16}, Row{28, 29, 72}, Row{37, 38, 16}}) {
    uint32_t put[8] = {r.store, in.address(), 0, r.bytes};
    EXPECT_EQ(send(put), STATUS_SUCCESS) << r.store;
    uint32_t get[8] = {r.fetch, 0, 0, 0, out.address(), 0, r.bytes};
    EXPECT_EQ(send(get), STATUS_SUCCESS) << r.fetch;
    EXPECT_EQ(std::memcmp(out.bytes(), in.bytes(), r.bytes), 0) << r.fetch;
    EXPECT_TRUE(out.untouchedFrom(r.bytes)) << r.fetch;
    std::memset(out.bytes(), 0xA5, 4096);
  }
  // Blocks 1 insists on 16-byte lengths.
  uint32_t shortPut[8] = {8, in.address(), 0, 12};
  EXPECT_EQ(send(shortPut), kMismatch);
  uint32_t longGet[8] = {9, 0, 0, 0, out.address(), 0, 20};
  EXPECT_EQ(send(longGet), kMismatch);
  EXPECT_TRUE(out.untouchedFrom(0));
}

// Addresses outside the caller's user space end the escape; nothing is
// stored.
TEST_F(VideoEscapes, AddressesOutsideUserSpaceAreRefused) {
  uint8_t before[16];
  std::memcpy(before, adapter()->control.video.block3, 16);
  const uint32_t bad[] = {0, 0x7FFFFFF8u, 0xFFFFFF00u};
  for (uint32_t address : bad) {
    uint32_t put[8] = {37, address, 0, 16};
    EXPECT_EQ(send(put), kInvalidParameter) << std::hex << address;
    uint32_t get[8] = {29, 0, 0, 0, address, 0, 72};
    EXPECT_EQ(send(get), kInvalidParameter) << std::hex << address;
    uint32_t stream[8] = {24, address};
    EXPECT_EQ(send(stream), kInvalidParameter) << std::hex << address;
    for (uint32_t code : {30u, 36u, 40u, 45u}) {
      uint32_t capability[8] = {code, 0, 0, 0, address};
      EXPECT_EQ(send(capability), kInvalidParameter) << code << " " << std::hex << address;
    }
  }
  EXPECT_EQ(std::memcmp(before, adapter()->control.video.block3, 16), 0);
  // Codes outside 3 to 46 and the unused ones.
  for (uint32_t code : {0u, 2u, 22u, 26u, 27u, 47u, 0xFFFFFFFFu}) {
    uint32_t record[8] = {code};
    EXPECT_EQ(send(record), kInvalidParameter) << code;
  }
}

TEST_F(VideoEscapes, FirstProcessOwnsTheVideoPath) {
  uint32_t ask[8] = {7};
  EXPECT_EQ(send(ask), STATUS_SUCCESS);
  const uint32_t owner = adapter()->control.video.ownerProcessId;
  EXPECT_NE(owner, 0u);
  EXPECT_EQ(ask[4], 0u);
  uint32_t same[8] = {7};
  EXPECT_EQ(send(same), STATUS_SUCCESS);
  EXPECT_EQ(same[4], 0u) << "the owner asking again";
  // The kernel stand-in reports one process id for the whole test program:
  // the owner is made another process by hand.
  adapter()->control.video.ownerProcessId = owner + 4;
  uint32_t again[8] = {7};
  EXPECT_EQ(send(again), STATUS_SUCCESS);
  EXPECT_EQ(again[4], 1u) << "another process owns it";
  EXPECT_EQ(adapter()->control.video.ownerProcessId, owner + 4);
}

TEST_F(VideoEscapes, StreamTableRaisesTheVideoClockWhileStreamsPlay) {
  adapter()->featureFlags |= 0x1000000;
  LowBuffer req(4096, 0);
  uint32_t* w = req.words();
  auto request = [&](uint32_t command, uint32_t slot, uint32_t selected = 0xFFFFFFFFu) {
    std::memset(req.bytes(), 0, 60);
    for (uint32_t i = 0; i <= 10; ++i) w[i] = 0x10 + i;
    w[11] = selected;
    w[12] = 0x77;
    w[13] = command;
    w[14] = slot;
    uint32_t record[8] = {24, req.address()};
    EXPECT_EQ(send(record), STATUS_SUCCESS);
    return w[14];
  };
  EXPECT_EQ(request(1, 99), 0u);
  EXPECT_EQ(adapter()->control.video.streamCount, 1u);
  EXPECT_EQ(adapter()->videoStateWord, 1u) << "the playback clocks";
  EXPECT_EQ(request(1, 99), 1u);
  // A description update copies words 0 to 10 and 12.
  request(3, 1);
  EXPECT_EQ(adapter()->videoStreams[1][10], 0x1Au);
  EXPECT_EQ(adapter()->videoStreams[1][12], 0x77u);
  EXPECT_NE(adapter()->videoStreams[1][11], 0x10u);
  // The selected-stream word alone.
  request(2, 0, 5);
  EXPECT_EQ(adapter()->videoStreams[0][11], 5u);
  EXPECT_EQ(adapter()->control.video.streamCount, 2u);
  // Slots past the table do nothing.
  request(2, 32);
  EXPECT_EQ(adapter()->control.video.streamCount, 2u);
  request(2, 0);
  request(2, 1);
  EXPECT_EQ(adapter()->control.video.streamCount, 0u);
  EXPECT_EQ(adapter()->videoStateWord, 2u) << "back to the normal clocks";
  // Unregistering a free slot does not lower the count below 0.
  request(2, 1);
  EXPECT_EQ(adapter()->control.video.streamCount, 0u);

  // A 33rd stream gets no slot.
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(request(1, 0), i);
  EXPECT_EQ(request(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(adapter()->control.video.streamCount, 32u);
}

// Without the video-clock feature registering streams leaves the clocks.
TEST_F(VideoEscapes, StreamsWithoutTheClockFeatureLeaveTheClocks) {
  adapter()->featureFlags &= ~0x1000000u;
  const uint32_t before = adapter()->videoStateWord;
  LowBuffer req(4096, 0);
  req.words()[11] = 0xFFFFFFFFu;
  req.words()[13] = 1;
  uint32_t record[8] = {24, req.address()};
  EXPECT_EQ(send(record), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.video.streamCount, 1u);
  EXPECT_EQ(adapter()->videoStateWord, before);
}

// Escape 20 answers two overlay registers in the record itself.
TEST_F(VideoEscapes, OverlayRegistersComeBackInTheRecord) {
  *reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + 0x8190) = 0x11223344u;
  *reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + 0x81DC) = 0x55667788u;
  uint32_t record[8] = {20, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(send(record), STATUS_SUCCESS);
  EXPECT_EQ(record[4], *reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + 0x8190));
  EXPECT_EQ(record[5], *reinterpret_cast<volatile uint32_t*>(adapter()->mmioBase + 0x81DC));
  EXPECT_EQ(record[6], 0u);
}

// Another device cannot unregister a stream it does not hold; destroying
// the device that holds streams releases them.
TEST_F(VideoEscapes, StreamsBelongToTheirDevice) {
  adapter()->featureFlags |= 0x1000000;
  LowBuffer req(4096, 0);
  req.words()[11] = 0xFFFFFFFFu;
  req.words()[13] = 1;
  D3DKMT_HANDLE second = device();
  uint32_t record[8] = {24, req.address()};
  ASSERT_EQ(send(record, second), STATUS_SUCCESS);
  const uint32_t slot = req.words()[14];
  ASSERT_EQ(slot, 0u);
  req.words()[13] = 2;
  EXPECT_EQ(send(record), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.video.streamCount, 1u) << "not the first device's stream";
  ASSERT_EQ(ztplat::dxgkDestroyDevice(second), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.video.streamCount, 0u);
  EXPECT_EQ(adapter()->videoStreams[slot][14], 0u);
  EXPECT_EQ(adapter()->videoStateWord, 2u);
}

TEST_F(VideoEscapes, StreamTableCopyIsBounded) {
  const uint32_t rows[][2] = {{4000, 1920}, {1921, 1920}, {1920, 1920}, {100, 100}, {0, 0}};
  for (const auto& r : rows) {
    LowBuffer out(8192);
    uint32_t record[8] = {25, out.address(), 0, 0, 0, 0, r[0]};
    EXPECT_EQ(send(record), STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(out.bytes(), adapter()->videoStreams, r[1]), 0) << r[0];
    EXPECT_TRUE(out.untouchedFrom(r[1])) << r[0];
  }
}

TEST_F(VideoEscapes, ColourStateRecordAndChipClass) {
  TintraState& t = adapter()->control.tintra;
  t.colour = 0x00508080u;
  t.level = 2;
  t.mode = 0x401;
  t.nonlinearScaling = 1;
  LowBuffer out(4096);
  uint32_t record[8] = {3, 0, 0, 0, out.address(), 0, 24};
  EXPECT_EQ(send(record), STATUS_SUCCESS);
  EXPECT_EQ(std::vector<uint32_t>(out.words(), out.words() + 6),
            (std::vector<uint32_t>{0x00508080u, 2, 0x401, 0, 0x1EE11E, 1}));
  EXPECT_TRUE(out.untouchedFrom(24));
  uint32_t wrong[8] = {3, 0, 0, 0, out.address(), 0, 16};
  EXPECT_EQ(send(wrong), kMismatch);

  const uint32_t classes[][2] = {{675, 0}, {676, 1}, {875, 1}, {876, 2}, {1000, 2}, {1001, 3}};
  for (const auto& c : classes) {
    adapter()->ulMaxIclk = c[0];
    uint32_t query[8] = {23, 0, 0, 0, out.address(), 0, 4};
    EXPECT_EQ(send(query), STATUS_SUCCESS);
    EXPECT_EQ(out.words()[0], c[1]) << c[0];
  }
  std::memset(out.bytes(), 0xA5, 64);
  uint32_t other[8] = {23, 0, 0, 0, out.address(), 0, 8};
  EXPECT_EQ(send(other), STATUS_SUCCESS);
  EXPECT_TRUE(out.untouchedFrom(0));
}

// Overlay kinds feed the overlay colour escape; an index past the two
// overlays writes nothing.
TEST_F(VideoEscapes, OverlayKindsAndThePerformanceStamp) {
  uint32_t kind[8] = {6, 0, 1, 0, 0, 0, 0, 0x102A};
  EXPECT_EQ(send(kind), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.overlayVideoKinds[1], 0x102Au);
  const uint32_t before[2] = {adapter()->control.overlayVideoKinds[0], adapter()->control.overlayVideoKinds[1]};
  uint32_t bad[8] = {6, 0, 2, 0, 0, 0, 0, 0x80A};
  EXPECT_EQ(send(bad), STATUS_SUCCESS);
  EXPECT_EQ(adapter()->control.overlayVideoKinds[0], before[0]);
  EXPECT_EQ(adapter()->control.overlayVideoKinds[1], before[1]);

  // The stamp taken by the utility's escape is read back here.
  LowBuffer in(64, 0), out(64), stamp(4096), count(64);
  in.words()[1] = 4;
  UtilEscape h = header(0x3100, in, 8, &out, 4);
  utility(&h);
  ASSERT_EQ(h.code, 0x40000001u);
  uint32_t read[8] = {10, stamp.address(), 0, 256, count.address(), 0, 4};
  EXPECT_EQ(send(read), STATUS_SUCCESS);
  EXPECT_EQ(count.words()[0], 4u);
  EXPECT_EQ(stamp.words()[0], out.words()[0]);
  EXPECT_TRUE(stamp.untouchedFrom(4));
  uint32_t wrong[8] = {10, stamp.address(), 0, 255, count.address(), 0, 4};
  EXPECT_EQ(send(wrong), kMismatch);
}

// The overlay of the second controller is switched on once and off; the
// capability area comes back as stored, each list bounded by its room.
TEST_F(VideoEscapes, OverlaySwitchAndTheCapabilityArea) {
  uint32_t on[8] = {4};
  EXPECT_EQ(send(on), STATUS_SUCCESS);
  EXPECT_TRUE(ZtgmOverlayInUseOnIga(adapter(), 1));
  EXPECT_FALSE(ZtgmOverlayInUseOnIga(adapter(), 0));
  EXPECT_EQ(send(on), static_cast<NTSTATUS>(0xC000009Au)) << "already in use";
  uint32_t off[8] = {5};
  EXPECT_EQ(send(off), STATUS_SUCCESS);
  EXPECT_FALSE(ZtgmOverlayInUseOnIga(adapter(), 1));
  EXPECT_EQ(send(off), STATUS_SUCCESS) << "already off";

  VideoCapabilityArea& area = adapter()->control.video.capabilities;
  for (uint32_t i = 0; i < 48; ++i) area.block48[i] = static_cast<uint8_t>(0x30 + i);
  for (uint32_t i = 0; i < 24; ++i) area.block24[i] = static_cast<uint8_t>(0x90 + i);
  area.capabilityWord = 0x00C0FFEEu;
  area.listCounts[0] = 2;
  area.listCounts[1] = 17;  // more than the list holds
  for (uint32_t l = 0; l < 2; ++l)
    for (uint32_t r = 0; r < 16; ++r) area.lists[l][r] = {0x100 * l + r, 7 * r, 0x1122334455667788ull + r, r};
  area.wordCount = 9;
  for (uint32_t i = 0; i < 8; ++i) area.words[i] = 0xA0 + i;

  struct Row {
    uint32_t code, bytes;
    const void* expected;
  };
  const uint32_t count0 = 2, count1 = 17;
  const Row rows[] = {{30, 4, &count0},          {32, 4, &count1},          {31, 48, area.lists[0]},
                      {33, 384, area.lists[1]},  {34, 32, area.words},       {36, 48, area.block48},
                      {40, 24, area.block24},    {45, 4, &area.capabilityWord}};
  for (const Row& r : rows) {
    LowBuffer out(4096);
    uint32_t record[8] = {r.code, 0, 0, 0, out.address()};
    EXPECT_EQ(send(record), STATUS_SUCCESS) << r.code;
    EXPECT_EQ(std::memcmp(out.bytes(), r.expected, r.bytes), 0) << r.code;
    EXPECT_TRUE(out.untouchedFrom(r.bytes)) << r.code;
  }
  const uint32_t* first = reinterpret_cast<const uint32_t*>(area.lists[0]);
  EXPECT_EQ(first[6], 1u) << "the second record's identifier at byte 24";
  EXPECT_EQ(first[8], 0x55667789u) << "its first 64-bit value at byte 32";

  // Empty lists write nothing.
  area.listCounts[0] = 0;
  area.wordCount = 0;
  for (uint32_t code : {31u, 34u}) {
    LowBuffer out(4096);
    uint32_t record[8] = {code, 0, 0, 0, out.address()};
    EXPECT_EQ(send(record), STATUS_SUCCESS) << code;
    EXPECT_TRUE(out.untouchedFrom(0)) << code;
  }
}

}  // namespace
