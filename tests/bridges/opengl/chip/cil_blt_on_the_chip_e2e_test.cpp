// Blits between resources created on the built kernel driver and run by the
// chip: a known pattern copied by the 2D engine and by the linear copy reads
// back byte for byte, and nothing outside the target box changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cil_link_doubles.h"
#include "chip/cil_blt.h"
#include "cil/cil_resource_lock.h"
#include "cil/profile_lookup.h"
#include "cil/cil_neighbours.h"
#include "bridges/opengl/cil/cil_resource_fixture.h"
#include "bridges/opengl/cil/kernel_submission_probe.h"

namespace zticd {
namespace {

// Byte of pixel (x, y) inside a 16 KB tile: above the byte bits the address
// bits are, from the lowest upward, x0 x1 y0 y1 x2 y2 x3 y3 x4 y4 x5 y5 for
// 32-bit pixels and x0 x1 x2 y0 y1 y2 x3 x4 y3 x5 y4 x6 y5 for 16-bit ones.
uint32_t tileByte(uint32_t bytes, uint32_t x, uint32_t y) {
  static const char* const k32[] = {"x0", "x1", "y0", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "x5", "y5"};
  static const char* const k16[] = {"x0", "x1", "x2", "y0", "y1", "y2", "x3", "x4", "y3", "x5", "y4", "x6", "y5"};
  const bool wide = bytes == 4;
  const size_t n = wide ? 12 : 13;
  uint32_t a = 0;
  for (size_t i = 0; i < n; ++i) {
    const char* b = wide ? k32[i] : k16[i];
    const uint32_t v = b[0] == 'x' ? x : y;
    a |= ((v >> (b[1] - '0')) & 1u) << ((wide ? 2 : 1) + i);
  }
  return a;
}

// Blits from system memory allowed, as the fixture's adapter key holds it.
constexpr SettingValue kBltFromSystem = {"ZTGDW_EnableBltFromSysSrc", 1};

class CilBltOnTheChip : public ResourceOnTheKernel {
 protected:
  void SetUp() override {
    ResourceOnTheKernel::SetUp();
    probePointChipAtGart();
    profileBlock.assign(8, 0);
    device.profile = reinterpret_cast<ProfileRecord*>(profileBlock.data());
    readSettings({kBltFromSystem});
  }
  // A 64 x 32 texture (pitch-aligned unless asked for tiled) filled with a
  // pattern.
  CilResource* surface(Block& b, uint32_t seed, uint32_t format = 30, uint32_t placement = 2, bool tiled = false) {
    b = block({kTex2D, format, 64, 32, 1, 1, 1, 0x8, 0, placement});
    EXPECT_EQ(create(b, tiled ? 0 : kCilRequestPitchAligned), 0);
    CilResource* r = b.r();
    EXPECT_EQ((r->layout & 0x8) != 0, tiled);
    void* out = nullptr;
    uint32_t pitch = 0;
    CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
    EXPECT_EQ(cilLockSubresource(&device, &lock), 0);
    auto* p = static_cast<uint8_t*>(out);
    const uint32_t bytes = tiled ? r->subresources[0].sliceSize : pitch * 32;
    for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    CilUnlockRequest unlock = {r, 0, 0};
    EXPECT_EQ(cilUnlockSubresource(&device, &unlock), 0);
    return r;
  }
  std::vector<uint8_t> readBack(CilResource* r) {
    const CilSubresource& s = r->subresources[0];
    std::vector<uint8_t> bytes((r->layout & 0x8) ? s.sliceSize : s.rowPitch * s.height);
    const SvcAllocation* a = r->allocations[0].allocation;
    const uint64_t address = probeAllocationAddress(a->kernelHandle) + a->baseOffset + s.slices[0].byteOffset;
    EXPECT_TRUE(probeChipRead(address, bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }
  void runToCompletion() {
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // Every dword of the DMA buffers submitted since the last clear.
  static std::vector<uint32_t> submittedWords() {
    std::vector<uint32_t> words;
    for (const KernelSubmission& k : probeSubmissions()) {
      const size_t at = words.size();
      words.resize(at + k.dma.size() / 4);
      std::memcpy(words.data() + at, k.dma.data(), k.dma.size() / 4 * 4);
    }
    return words;
  }
  // The last occurrence of a word (the packet of the latest blit).
  static size_t findLast(const std::vector<uint32_t>& words, uint32_t word) {
    for (size_t i = words.size(); i-- > 0;)
      if (words[i] == word) return i;
    return words.size();
  }
  static size_t find(const std::vector<uint32_t>& words, uint32_t word, size_t from = 0) {
    for (size_t i = from; i < words.size(); ++i)
      if (words[i] == word) return i;
    return words.size();
  }
  std::vector<uint64_t> profileBlock;
};

TEST_F(CilBltOnTheChip, PatternsCopiedByEachGpuPathReadBackExactly) {
  struct Row {
    const char* name;
    uint32_t profileId;
    CilBltBox source, target;
  };
  const Row rows[] = {
      {"2D engine, a sub-rectangle", 57, {3, 2, 40, 20, 0, 1}, {10, 5, 47, 23, 0, 1}},
      {"2D engine, profiled form", 72, {0, 0, 64, 32, 0, 1}, {0, 0, 64, 32, 0, 1}},
      {"linear copy, one request per row", 0, {3, 2, 40, 20, 0, 1}, {10, 5, 47, 23, 0, 1}},
      {"linear copy, the whole surface at once", 0, {0, 0, 64, 32, 0, 1}, {0, 0, 64, 32, 0, 1}},
      {"2D engine, clipped at the target's right edge", 57, {0, 0, 30, 8, 0, 1}, {40, 0, 70, 8, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.profile->ruleId = row.profileId;
    Block sb, tb;
    CilResource* s = surface(sb, 1);
    CilResource* t = surface(tb, 99);
    const std::vector<uint8_t> source = readBack(s);
    std::vector<uint8_t> want = readBack(t);
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceBox = row.source;
    d.targetBox = row.target;
    const size_t seen = probeSubmissions().size();
    ASSERT_EQ(cilBlt(&device, &d), 0);
    runToCompletion();
    // The 2D copies' command words, or none for the linear copies.
    uint32_t commands = 0;
    const std::vector<KernelSubmission> all = probeSubmissions();
    for (size_t k = seen; k < all.size(); ++k)
      for (size_t i = 0; i + 4 <= all[k].dma.size(); i += 4) {
        uint32_t w = 0;
        std::memcpy(&w, &all[k].dma[i], 4);
        if (w == (row.profileId == 57 ? 0x11CCB100u : 0x59CCB100u)) ++commands;
      }
    EXPECT_EQ(commands, row.profileId ? 1u : 0u);
    // What the clip leaves of the boxes.
    int32_t sl = row.source.left, sr = row.source.right, tl = row.target.left, tr = row.target.right;
    cilClipBltAxis(&sl, &sr, &tl, &tr, 64, 64);
    const uint32_t pitch = s->subresources[0].rowPitch;
    for (int32_t y = 0; y < row.source.bottom - row.source.top; ++y)
      std::memcpy(&want[(row.target.top + y) * pitch + tl * 4], &source[(row.source.top + y) * pitch + sl * 4],
                  static_cast<size_t>(tr - tl) * 4);
    EXPECT_EQ(readBack(t), want);
    EXPECT_EQ(readBack(s), source);
    EXPECT_EQ(cilDestroyResource(&device, s), 0);
    EXPECT_EQ(cilDestroyResource(&device, t), 0);
  }
}

// A system-memory source reaches the 2D engine as host data from memory; a
// 16-bit one starts on an even pixel and keeps an odd width off odd heights,
// under a clip of the real target box.
TEST_F(CilBltOnTheChip, SystemMemorySourcesGoThroughTheHostDataBlit) {
  struct Row {
    const char* name;
    uint32_t format, bytes;
    CilBltBox source, target;
    uint32_t command;
    std::vector<uint32_t> words;  // after the command word, up to the source address
  };
  const Row rows[] = {
      {"32-bit", 30, 4, {3, 2, 8, 5, 0, 1}, {10, 4, 15, 7, 0, 1}, 0x59CC2E00, {4u << 16 | 10, 3u << 16 | 5, 0x80000003}},
      {"16-bit, odd source left: moved left and widened under the clip", 82, 2, {3, 2, 8, 5, 0, 1}, {10, 4, 15, 7, 0, 1},
       0x59CC2DE0, {4u << 16 | 10, 6u << 16 | 14, 4u << 16 | 9, 3u << 16 | 6, 0x80000003}},
      {"16-bit, even left, odd width and height: widened under the clip", 82, 2, {4, 2, 9, 5, 0, 1},
       {10, 4, 15, 7, 0, 1}, 0x59CC2DE0, {4u << 16 | 10, 6u << 16 | 14, 4u << 16 | 10, 3u << 16 | 6, 0x80000003}},
      {"16-bit, even left, odd width, even height: as it is", 82, 2, {4, 2, 9, 6, 0, 1}, {10, 4, 15, 8, 0, 1},
       0x59CC2D80, {4u << 16 | 10, 4u << 16 | 5, 0x80000004}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block sb, tb;
    CilResource* s = surface(sb, 5, row.format);
    s->placement = 1;  // a system-memory resource with its kernel allocation
    CilResource* t = surface(tb, 77, row.format, 2, true);
    const std::vector<uint8_t> source = readBack(s);
    std::vector<uint8_t> want = readBack(t);
    probeClearChipLogs();
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceBox = row.source;
    d.targetBox = row.target;
    const size_t before = probeSubmissions().size();
    ASSERT_EQ(cilBlt(&device, &d), 0);
    ASSERT_GT(probeSubmissions().size(), before) << "submitted at once";
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    // The target is one tile whose pixels are interleaved.
    const uint32_t pitch = s->subresources[0].rowPitch;
    const uint32_t width = static_cast<uint32_t>(row.source.right - row.source.left);
    for (int32_t y = 0; y < row.source.bottom - row.source.top; ++y)
      for (uint32_t x = 0; x < width; ++x)
        std::memcpy(&want[tileByte(row.bytes, row.target.left + x, row.target.top + y)],
                    &source[(row.source.top + y) * pitch + (row.source.left + x) * row.bytes], row.bytes);
    EXPECT_EQ(readBack(t), want);
    const std::vector<uint32_t> words = submittedWords();
    const size_t at = findLast(words, row.command);
    ASSERT_LT(at, words.size());
    ASSERT_GE(at, 7u);
    EXPECT_EQ(words[at - 7], 0x25000424u);
    EXPECT_EQ(words[at - 6], 0u);
    EXPECT_EQ(words[at - 5], 0x25006804u);
    EXPECT_EQ(words[at - 4], 0xFFFFFFFFu);
    EXPECT_EQ(words[at - 3], 0x25016830u);
    EXPECT_EQ(words[at - 1] & 0xFFFF0000u, (row.bytes == 4 ? 80u : 82u) << 16 | 1u << 24) << "tiled target";
    for (size_t i = 0; i < row.words.size(); ++i) EXPECT_EQ(words[at + 1 + i], row.words[i]) << i;
    EXPECT_EQ(words[at + 2 + row.words.size()] & 0xFFFF, (row.words.size() == 5 ? 6u : width) * row.bytes);
    EXPECT_EQ(words[at + 2 + row.words.size()] >> 16, pitch);
    EXPECT_EQ(cilDestroyResource(&device, s), 0);
    EXPECT_EQ(cilDestroyResource(&device, t), 0);
  }
}

// The surface copy of profile 57 with a colour fill keys out the source
// pixels of the fill colour; its packet carries the mask of format 81.
TEST_F(CilBltOnTheChip, TheColourFillOfThe2DCopyKeysOutItsColour) {
  device.profile->ruleId = 57;
  Block sb, tb;
  CilResource* s = surface(sb, 3, 81);
  CilResource* t = surface(tb, 44, 81);
  const std::vector<uint8_t> source = readBack(s);
  std::vector<uint8_t> want = readBack(t);
  const uint32_t pitch = s->subresources[0].rowPitch;
  // The key is the colour of the source's sixth pixel under the mask.
  uint32_t key = 0;
  std::memcpy(&key, &source[5 * 4], 3);
  CilBltDesc d = {};
  d.source = s;
  d.target = t;
  d.sourceBox = {0, 0, 64, 2, 0, 1};
  d.targetBox = d.sourceBox;
  d.flags = 0x800;
  d.fillColor = key;
  ASSERT_EQ(cilBlt(&device, &d), 0);
  runToCompletion();
  uint32_t keyed = 0;
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, &source[y * pitch + x * 4], 4);
      if ((v & 0x00FFFFFF) == key) {
        ++keyed;
        continue;
      }
      std::memcpy(&want[y * pitch + x * 4], &v, 4);
    }
  EXPECT_GE(keyed, 1u);
  EXPECT_EQ(readBack(t), want);
  const std::vector<uint32_t> words = submittedWords();
  const size_t at = find(words, 0x11CCB110);
  ASSERT_LT(at, words.size());
  ASSERT_GE(at, 8u);
  const std::vector<uint32_t> head = {0x25006820, 0x00FFFFFF, 0x25006824, key, 0x25000424, 0, 0x25006804, 0xFFFFFFFF};
  EXPECT_EQ(std::vector<uint32_t>(words.begin() + static_cast<long>(at) - 8, words.begin() + static_cast<long>(at)), head);
  EXPECT_EQ(words[at + 2], 81u << 16 | pitch);
  EXPECT_EQ(words[at + 5], 0u);
  EXPECT_EQ(words[at + 6], 0u);
  EXPECT_EQ(words[at + 7], 2u << 13 | 64);
  EXPECT_EQ(words[at + 8], 0x54005803u) << "the 2D engine's closing word";
  EXPECT_EQ(cilDestroyResource(&device, s), 0);
  EXPECT_EQ(cilDestroyResource(&device, t), 0);
}

// The fast-clear enables of colour targets 0 and 1 are off around a 2D
// packet and back on after it; with two GPUs both are off and stay off.
TEST_F(CilBltOnTheChip, FastClearEnablesAreOffAroundThe2DPacket) {
  struct Row {
    const char* name;
    uint32_t enables[2];
    uint32_t gpus;
    std::vector<uint32_t> before, after;
  };
  const Row rows[] = {
      {"target 0 on", {1u << 18, 0}, 1, {0x250059A5, 0, 0x40000}, {0x250059A5, 0xFFFFFFFF, 0x40000}},
      {"target 1 on", {0, 1u << 18}, 1, {0x250059A9, 0, 0x40000}, {0x250059A9, 0xFFFFFFFF, 0x40000}},
      {"two GPUs, both off", {0, 0}, 2, {0x250059A5, 0, 0x40000, 0x250059A9, 0, 0x40000}, {}},
      {"neither on", {0, 0}, 1, {}, {}},
  };
  device.profile->ruleId = 72;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block sb, tb;
    CilResource* s = surface(sb, 1);
    CilResource* t = surface(tb, 2);
    device.fastClearEnables[0] = row.enables[0];
    device.fastClearEnables[1] = row.enables[1];
    device.gpuCount = row.gpus;
    const size_t seen = probeSubmissions().size();
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceBox = {0, 0, 8, 8, 0, 1};
    d.targetBox = d.sourceBox;
    ASSERT_EQ(cilBlt(&device, &d), 0);
    device.gpuCount = 1;
    device.fastClearEnables[0] = device.fastClearEnables[1] = 0;
    std::vector<uint32_t> words;
    const std::vector<KernelSubmission> all = probeSubmissions();
    for (size_t k = seen; k < all.size(); ++k) {
      const size_t n = words.size();
      words.resize(n + all[k].dma.size() / 4);
      std::memcpy(words.data() + n, all[k].dma.data(), all[k].dma.size() / 4 * 4);
    }
    const size_t at = find(words, 0x59CCB100);
    ASSERT_LT(at, words.size());
    const size_t packet = at - 4;
    ASSERT_GE(packet, row.before.size());
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + static_cast<long>(packet - row.before.size()),
                                    words.begin() + static_cast<long>(packet)),
              row.before);
    EXPECT_EQ(words[at + 5], 0u);
    EXPECT_EQ(words[at + 7], 8u << 16 | 8);
    // After the closing sequence (idle word, fences of engines 5 and 8) the restores follow.
    const size_t close = find(words, 0x54005803u, at);
    ASSERT_LT(close, words.size());
    const size_t flush8 = find(words, 0x18040000u, find(words, 0x18040000u, close) + 1);
    ASSERT_LT(flush8 + row.after.size(), words.size());
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + static_cast<long>(flush8 + 1),
                                    words.begin() + static_cast<long>(flush8 + 1 + row.after.size())),
              row.after);
    if (row.after.empty() && flush8 + 1 < words.size()) EXPECT_NE(words[flush8 + 1], 0x250059A5u);
    runToCompletion();
    EXPECT_EQ(cilDestroyResource(&device, s), 0);
    EXPECT_EQ(cilDestroyResource(&device, t), 0);
  }
}

// With ZTGDW_UseCPUBlt the processor copies through locks of both
// allocations; a failed lock fails the blit with the target unchanged and
// nothing left locked.
TEST_F(CilBltOnTheChip, CpuCopiesGoThroughLocksAndStopAtAFailedOne) {
  readSettings({kBltFromSystem, {"ZTGDW_UseCPUBlt", 1}});
  struct Row {
    const char* name;
    CilBltBox source, target;
    uint32_t failLock;  // 1 the source's, 2 the target's, 0 none
  };
  const Row rows[] = {
      {"sub-rectangle", {3, 2, 40, 20, 0, 1}, {10, 5, 47, 23, 0, 1}, 0},
      {"flipped source", {0, 8, 64, 0, 0, 1}, {0, 0, 64, 8, 0, 1}, 0},
      {"source lock fails", {0, 0, 64, 32, 0, 1}, {0, 0, 64, 32, 0, 1}, 1},
      {"target lock fails", {0, 0, 64, 32, 0, 1}, {0, 0, 64, 32, 0, 1}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block sb, tb;
    CilResource* s = surface(sb, 8);
    CilResource* t = surface(tb, 9);
    const std::vector<uint8_t> source = readBack(s);
    std::vector<uint8_t> want = readBack(t);
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceBox = row.source;
    d.targetBox = row.target;
    d.flags = 0x2000;  // the target locked for discard; no linear copy takes it
    // The kernel refuses the chosen lock for want of memory.
    static uint32_t failAt;
    failAt = row.failLock ? kernelCalls.lock + row.failLock : 0;
    osKernelThunks.D3DKMTLock = [](D3DKMT_LOCK* args) -> NTSTATUS {
      ++kernelCalls.lock;
      if (kernelCalls.lock == failAt) return static_cast<NTSTATUS>(0xC0000017);
      return kernelCalls.real.D3DKMTLock(args);
    };
    const int status = cilBlt(&device, &d);
    osKernelThunks.D3DKMTLock = countedLock;
    if (row.failLock) {
      EXPECT_LT(status, 0);
    } else {
      ASSERT_EQ(status, 0);
      const uint32_t pitch = s->subresources[0].rowPitch;
      const bool flipped = row.source.bottom < row.source.top;
      const int32_t rows = std::abs(row.source.bottom - row.source.top);
      const int32_t top = std::min(row.source.top, row.source.bottom);
      for (int32_t y = 0; y < rows; ++y)
        std::memcpy(&want[(row.target.top + y) * pitch + row.target.left * 4],
                    &source[(flipped ? top + rows - 1 - y : top + y) * pitch + row.source.left * 4],
                    static_cast<size_t>(row.source.right - row.source.left) * 4);
    }
    EXPECT_EQ(readBack(t), want);
    EXPECT_EQ(s->allocations[0].lockCount, 0u);
    EXPECT_EQ(t->allocations[0].lockCount, 0u);
    EXPECT_EQ(cilDestroyResource(&device, s), 0);
    EXPECT_EQ(cilDestroyResource(&device, t), 0);
  }
}


// The sub-image entry copies boxes of volume textures by linear copies:
// the whole volume at once, whole planes slice by slice, or rows per slice.
TEST_F(CilBltOnTheChip, VolumeBoxesCopyLinearlyByTheChip) {
  struct Row {
    const char* name;
    CilBltBox source, target;
  };
  const Row rows[] = {
      {"whole volume", {0, 0, 16, 16, 0, 4}, {0, 0, 16, 16, 0, 4}},
      {"whole planes, two slices", {0, 0, 16, 16, 1, 3}, {0, 0, 16, 16, 2, 4}},
      {"a box", {2, 3, 9, 11, 0, 2}, {5, 1, 12, 9, 1, 3}},
  };
  auto volume = [&](Block& b, uint32_t seed) {
    b = block({kCilDimVolume, 30, 16, 16, 4, 1, 1, 0x8, 0, 2});
    EXPECT_EQ(create(b, kCilRequestPitchAligned), 0);
    CilResource* r = b.r();
    const CilSubresource& sub = r->subresources[0];
    void* out = nullptr;
    CilLockRequest lock = {r, 0, 0, nullptr, &out, nullptr, nullptr};
    EXPECT_EQ(cilLockSubresource(&device, &lock), 0);
    auto* p = static_cast<uint8_t*>(out);
    const uint32_t bytes = sub.slices[sub.sliceCount - 1].byteOffset - sub.slices[0].byteOffset + sub.sliceSize;
    for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 11 + seed + (i >> 9));
    CilUnlockRequest unlock = {r, 0, 0};
    EXPECT_EQ(cilUnlockSubresource(&device, &unlock), 0);
    return r;
  };
  auto read = [&](CilResource* r) {
    const CilSubresource& sub = r->subresources[0];
    const uint32_t bytes = sub.slices[sub.sliceCount - 1].byteOffset - sub.slices[0].byteOffset + sub.sliceSize;
    std::vector<uint8_t> out(bytes);
    const SvcAllocation* a = r->allocations[0].allocation;
    EXPECT_TRUE(probeChipRead(probeAllocationAddress(a->kernelHandle) + a->baseOffset + sub.slices[0].byteOffset,
                              out.data(), bytes));
    return out;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block sb, tb;
    CilResource* s = volume(sb, 3);
    CilResource* t = volume(tb, 200);
    const std::vector<uint8_t> source = read(s);
    std::vector<uint8_t> want = read(t);
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceBox = row.source;
    d.targetBox = row.target;
    ASSERT_EQ(cilBltSubresourceRegion(&d, &device), 0);
    runToCompletion();
    const CilSubresource& ss = s->subresources[0];
    const CilSubresource& ts = t->subresources[0];
    for (int32_t z = 0; z < row.source.back - row.source.front; ++z)
      for (int32_t y = 0; y < row.source.bottom - row.source.top; ++y)
        std::memcpy(&want[ts.slices[row.target.front + z].byteOffset - ts.slices[0].byteOffset +
                          (row.target.top + y) * ts.rowPitch + row.target.left * 4],
                    &source[ss.slices[row.source.front + z].byteOffset - ss.slices[0].byteOffset +
                            (row.source.top + y) * ss.rowPitch + row.source.left * 4],
                    static_cast<size_t>(row.source.right - row.source.left) * 4);
    EXPECT_EQ(read(t), want);
    EXPECT_EQ(cilDestroyResource(&device, s), 0);
    EXPECT_EQ(cilDestroyResource(&device, t), 0);
  }
}


// A system-memory source without a kernel allocation is staged into a GPU
// copy (by the processor on chip family 0x40000) that the 2D engine reads;
// the staging copy is gone afterwards.
TEST_F(CilBltOnTheChip, UserMemorySourcesAreStagedForThe2DEngine) {
  device.clientKind = 0x40000;
  Block sb = block({kTex2D, 30, 64, 32, 1, 1, 1, 0x8, 0x20, 1});
  std::vector<uint8_t> memory(64 * 4 * 32);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 3 + 17 + (i >> 8));
  const CilUserMemory user = {64, 32, 1, memory.data(), 256, 256 * 32};
  CilResourceCreateRequest request = {};
  request.resource = sb.r();
  request.userMemory = &user;
  ASSERT_EQ(cilCreateResource(&device, &request), 0);
  CilResource* s = sb.r();
  ASSERT_EQ(s->placement, 1u);
  Block tb;
  CilResource* t = surface(tb, 61, 30, 2, true);
  std::vector<uint8_t> want = readBack(t);
  CilBltDesc d = {};
  d.source = s;
  d.target = t;
  d.sourceBox = {4, 3, 36, 27, 0, 1};
  d.targetBox = {20, 5, 52, 29, 0, 1};
  ASSERT_EQ(cilBlt(&device, &d), 0);
  EXPECT_EQ(s->linked, nullptr) << "the staging copy is released";
  runToCompletion();
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x)
      std::memcpy(&want[tileByte(4, 20 + x, 5 + y)], &memory[(3 + y) * 256 + (4 + x) * 4], 4);
  EXPECT_EQ(readBack(t), want);
  EXPECT_EQ(cilDestroyResource(&device, t), 0);
  EXPECT_EQ(cilDestroyResource(&device, s), 0);
  device.clientKind = 0;
}


// The write-back of a staging copy: the resource's user memory goes into the
// staging allocation in chunks of the upload limit (2D copies of the chip),
// then the staging subresource is blitted into the resource.
TEST_F(CilBltOnTheChip, AStagingCopyIsWrittenBackThroughTheChip) {
  device.inlineUploadLimit = 0;  // chunks of the default limit, each staged
  Block rb, sb;
  CilResource* r = surface(rb, 1);
  CilResource* staging = surface(sb, 2);
  std::vector<uint8_t> user(staging->allocations[0].size);
  for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i * 5 + 9 + (i >> 10));
  r->linked = staging;
  r->userCopy = user.data();
  ASSERT_EQ(cilWriteBackStagingCopy(&device, r, 0), 0);
  runToCompletion();
  const CilSubresource& sub = staging->subresources[0];
  const std::vector<uint8_t> want(user.begin() + sub.slices[0].byteOffset,
                                  user.begin() + sub.slices[0].byteOffset + sub.rowPitch * sub.height);
  EXPECT_EQ(readBack(staging), want);
  EXPECT_EQ(readBack(r), want);
  r->linked = nullptr;
  r->userCopy = nullptr;
  EXPECT_EQ(cilDestroyResource(&device, staging), 0);
  EXPECT_EQ(cilDestroyResource(&device, r), 0);
}

// A lock of a subresource that goes through a staging copy hands out the
// resource's user memory when it has one; the unlock writes that memory
// back through the staging copy into the resource.
TEST_F(CilBltOnTheChip, AnUnlockWritesTheUserMemoryBackThroughTheStagingCopy) {
  Block rb;
  CilResource* r = surface(rb, 1);
  r->subresources[0].flags |= kCilSubCompressed;  // the lock goes through a copy
  std::vector<uint8_t> user(1 << 16, 0);
  r->userCopy = user.data();
  void* out = nullptr;
  uint32_t pitch = 0;
  CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
  ASSERT_EQ(cilLockSubresource(&device, &lock), 0);
  ASSERT_NE(r->linked, nullptr);
  const CilSubresource& sub = r->subresources[0];
  ASSERT_EQ(out, user.data() + sub.slices[0].byteOffset);
  ASSERT_EQ(pitch, 256u);
  auto* p = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < 256 * 32; ++i) p[i] = static_cast<uint8_t>(i * 3 + 11 + (i >> 9));
  const std::vector<uint8_t> want(p, p + 256 * 32);
  CilUnlockRequest unlock = {r, 0, 0};
  ASSERT_EQ(cilUnlockSubresource(&device, &unlock), 0);
  EXPECT_EQ(sub.lockRedirect, 0u);
  runToCompletion();
  EXPECT_EQ(readBack(r->linked), want);
  EXPECT_EQ(readBack(r), want);
  r->userCopy = nullptr;
  r->subresources[0].flags &= ~kCilSubCompressed;
  EXPECT_EQ(cilDestroyResource(&device, r), 0);
}


// A staged source (placement 4) blitted into a tiled target on a device
// whose chip information word is 1 is first copied into a video-memory
// staging copy, which the paths then read.
TEST_F(CilBltOnTheChip, StagedSourcesAreCopiedToVideoMemoryFirst) {
  chip.segmentMode = 1;
  Block sb, tb;
  CilResource* s = surface(sb, 4);
  s->placement = 4;
  CilResource* t = surface(tb, 5, 30, 2, true);
  const std::vector<uint8_t> source = readBack(s);
  cilLinkDoubles = {};
  CilBltDesc d = {};
  d.source = s;
  d.target = t;
  d.sourceBox = {0, 0, 64, 32, 0, 1};
  d.targetBox = d.sourceBox;
  ASSERT_EQ(cilBlt(&device, &d), 0);
  CilResource* staging = s->linked;
  ASSERT_NE(staging, nullptr);
  EXPECT_EQ(staging->placement, 2u) << "video memory";
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[0].source, staging);
  EXPECT_EQ(cilLinkDoubles.blt3ds[0].target, t);
  runToCompletion();
  EXPECT_EQ(readBack(staging), source) << "the staging copy holds the source's pixels";
  // A second blit reuses the staging copy.
  ASSERT_EQ(cilBlt(&device, &d), 0);
  EXPECT_EQ(s->linked, staging);
  ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 2u);
  EXPECT_EQ(cilLinkDoubles.blt3ds[1].source, staging);
  runToCompletion();
  EXPECT_EQ(cilDestroyResource(&device, s), 0) << "the staging copy goes with its source";
  EXPECT_EQ(cilDestroyResource(&device, t), 0);
  chip.segmentMode = 0;
}

}  // namespace
}  // namespace zticd
