// The caller's arrays behind value records, with page tracking on: a record
// of glColor3fv, glColor4fv, glTexCoord2fv .. glTexCoord4fv,
// glSecondaryColor3fv, glFogCoordfv or glVertexAttrib4fv holds the
// page-state word of every page its array touches, and a replayed call with
// the recorded array matches without its values only while none of those
// pages was written; and the limits every value record keeps.
#include <sys/mman.h>

#include <map>

#include "cil/cm_context.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_page_tracking.h"
#include "immediate/vc_value_records.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr uint32_t kSlots = 1024;  // 2 MB a slot: the low 2 GB
constexpr uint64_t kPresent = 0x01;
constexpr uint64_t kWritten = 0x40;

// Memory the 32-bit escape words can name.
std::map<void*, size_t> gLowBlocks;
void* lowAlloc(uint32_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  gLowBlocks[p] = bytes;
  return p;
}
void lowFree(void* p) {
  auto it = gLowBlocks.find(p);
  if (it == gLowBlocks.end()) return;
  munmap(p, it->second);
  gLowBlocks.erase(it);
}

// The kernel driver's tracking: one table of 512 page words for the slot
// that holds the test's client pages.
uint64_t gSlot = 0;
uint64_t* gTable = nullptr;
int gAttaches = 0;  // attach and refresh escapes

NTSTATUS fakeEscape(const D3DKMT_ESCAPE* args) {
  uint32_t words[10] = {};
  std::memcpy(words, args->pPrivateDriverData, args->PrivateDriverDataSize);
  if (words[1] == 25) {  // layout
    words[4] = kSlots;
    words[6] = 8;
    std::memcpy(args->pPrivateDriverData, words, args->PrivateDriverDataSize);
  } else if (words[1] == 3) {  // attach or refresh
    ++gAttaches;
    auto* directory = reinterpret_cast<uint64_t*>(static_cast<uintptr_t>(words[4]));
    directory[gSlot] = reinterpret_cast<uintptr_t>(gTable);
  }
  return 0;
}

class ValueRecordTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    // Three client pages below 2 GB; two of them lie in one slot.
    pages_ = static_cast<uint8_t*>(
        mmap(nullptr, 3 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    ASSERT_NE(pages_, MAP_FAILED);
    first_ = pages_;
    if ((reinterpret_cast<uintptr_t>(first_) >> 21) != (reinterpret_cast<uintptr_t>(first_ + 4096) >> 21))
      first_ += 4096;
    gSlot = reinterpret_cast<uintptr_t>(first_) >> 21;
    gTable = static_cast<uint64_t*>(lowAlloc(512 * 8));
    ASSERT_NE(gTable, nullptr);
    for (int page = 0; page < 512; ++page) gTable[page] = kPresent;
    osKernelThunks.D3DKMTEscape = fakeEscape;
    gAttaches = 0;
    hwPageTrackingAlloc = lowAlloc;
    hwPageTrackingFree = lowFree;
    context_.adapter = &head_;
    adapterContext_.cmContext = &context_;
    ASSERT_EQ(hwStartPageTracking(&adapterContext_), TRUE);
    ASSERT_EQ(hwPageTracking.available, 1u);
  }
  void TearDown() override {
    vcReplayCursor = nullptr;
    vcRecordedVertexData = nullptr;
    hwStopPageTracking(&adapterContext_);
    lowFree(gTable);
    gTable = nullptr;
    EXPECT_TRUE(gLowBlocks.empty());
    osKernelThunks = {};
    hwPageTrackingAlloc = nullptr;
    hwPageTrackingFree = nullptr;
    munmap(pages_, 3 * 4096);
    ImmediateTest::TearDown();
  }
  // The kernel notes a write to the page that holds `address`.
  void written(const void* address) { gTable[(reinterpret_cast<uintptr_t>(address) >> 12) & 511] |= kWritten; }

  uint8_t* pages_ = nullptr;
  uint8_t* first_ = nullptr;  // the first of two pages in one slot
  AdapterRecordHead head_ = {};
  CmContext context_ = {};
  HwContextHead adapterContext_ = {};
};

// Each pointer form over an array whose first word ends the first page:
// recorded, then replayed against vertex data that differs from the array,
// so that only the recorded pointer with its pages unwritten can match.
TEST_F(ValueRecordTest, ARecordedArrayMatchesByItsPagesOnlyWhileNoneOfThemWasWritten) {
  current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  const struct {
    const char* name;
    uint32_t words;
    uint32_t opcode;
    void (*record)(const GLfloat*);
    void (*compare)(const GLfloat*);
  } forms[] = {
      {"glColor3fv", 3, 1027, [](const GLfloat* v) { zticd::glColor3fv(v); }, [](const GLfloat* v) { cmpColor3fv(v); }},
      {"glColor4fv", 4, 1028, [](const GLfloat* v) { zticd::glColor4fv(v); }, [](const GLfloat* v) { cmpColor4fv(v); }},
      {"glTexCoord2fv", 2, 0x407, [](const GLfloat* v) { zticd::glTexCoord2fv(v); },
       [](const GLfloat* v) { cmpTexCoord2fv(v); }},
      {"glMultiTexCoord3fv unit 1", 3, 0x410, [](const GLfloat* v) { zticd::glMultiTexCoord3fv(GL_TEXTURE1, v); },
       [](const GLfloat* v) { cmpMultiTexCoord3fv(GL_TEXTURE1, v); }},
      {"glMultiTexCoord4fv unit 0", 4, 0x417, [](const GLfloat* v) { zticd::glMultiTexCoord4fv(GL_TEXTURE0, v); },
       [](const GLfloat* v) { cmpMultiTexCoord4fv(GL_TEXTURE0, v); }},
      {"glSecondaryColor3fv", 3, 0x420, [](const GLfloat* v) { zticd::glSecondaryColor3fv(v); },
       [](const GLfloat* v) { cmpSecondaryColor3fv(v); }},
      {"glFogCoordfv", 1, 0x421, [](const GLfloat* v) { zticd::glFogCoordfv(v); },
       [](const GLfloat* v) { cmpFogCoordfv(v); }},
      {"glVertexAttrib4fv attribute 3", 4, 0x425, [](const GLfloat* v) { zticd::glVertexAttrib4fv(3, v); },
       [](const GLfloat* v) { cmpVertexAttrib4fv(3, v); }},
  };
  enum Write { kNone, kFirstPage, kSecondPage, kOtherPage };
  const struct {
    const char* what;
    Write write;
    bool hit;
  } cases[] = {
      {"no page written", kNone, true},
      {"the first page written", kFirstPage, false},
      {"the second page written", kSecondPage, false},
      {"a page outside the array written", kOtherPage, true},
  };
  for (const auto& f : forms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ", " + c.what);
      auto* array = reinterpret_cast<GLfloat*>(first_ + 4096 - 4);  // one word on the first page
      for (uint32_t i = 0; i < 4; ++i) array[i] = 0.5f + static_cast<float>(i);
      batch().consumedMask = 0xFF09 | 0x30 | (1u << 19);
      zticd::glBegin(GL_POINTS);
      const VcStreamRecord* const at = batch().recordCursor;
      f.record(array);
      ASSERT_EQ(batch().recordCursor, at + 1);
      const VcStreamRecord recorded = *at;
      zticd::glEnd();
      zticd::glFlush();
      EXPECT_EQ(recorded.opcode, f.opcode);
      EXPECT_EQ(recorded.pointer, array);
      ASSERT_NE(recorded.extra, 0u) << "tracked";

      if (c.write == kFirstPage) written(first_);
      if (c.write == kSecondPage) written(first_ + 4096);
      if (c.write == kOtherPage) written(first_ + 4096 * 2);
      const uint32_t data[4] = {0, 0, 0, 0};  // not the array's values
      VcStreamRecord records[2] = {recorded, {kVcOpcodeEndOfBatch, 0, nullptr, 0}};
      records[0].offset = 0;
      zticd::glBegin(GL_POINTS);
      batch().recordStart = records;
      batch().cacheEntry = nullptr;
      vcReplayCursor = records;
      vcRecordedVertexData = data;
      batch().comparing = 1;
      f.compare(array);
      // A one-word array lies on the first page only.
      const bool hit = c.hit || (c.write == kSecondPage && f.words == 1);
      if (hit) EXPECT_EQ(vcReplayCursor, records + 1);
      EXPECT_EQ(batch().comparing, hit ? 1 : 0) << "a miss hands the batch back";
      batch().comparing = 0;
      vcReplayCursor = nullptr;
      zticd::glEnd();
      zticd::glFlush();
    }
  }
}

// Only the caller's own arrays are tracked: the scalar forms and the forms
// that convert their array record the call's copy without a page state, so
// that a replay always compares their values; the copy's (untracked) page
// costs no refresh and does not stop tracking.
TEST_F(ValueRecordTest, ConvertedValuesCarryNoPageState) {
  current(true);
  const struct {
    const char* name;
    void (*call)();
  } rows[] = {
      {"glColor3f", [] { zticd::glColor3f(1, 2, 3); }},
      {"glColor4ubv", [] { static const GLubyte c[4] = {1, 2, 3, 4}; zticd::glColor4ubv(c); }},
      {"glTexCoord2f", [] { zticd::glTexCoord2f(1, 2); }},
      {"glMultiTexCoord4f unit 1", [] { zticd::glMultiTexCoord4f(GL_TEXTURE1, 1, 2, 3, 4); }},
      {"glMultiTexCoord1fv unit 2", [] { static const GLfloat s[1] = {5}; zticd::glMultiTexCoord1fv(GL_TEXTURE2, s); }},
      {"glTexCoord3dv", [] { static const GLdouble d[3] = {1, 2, 3}; zticd::glTexCoord3dv(d); }},
      {"glSecondaryColor3f", [] { zticd::glSecondaryColor3f(0.5f, 0.25f, 1); }},
      {"glSecondaryColor3ubv", [] { static const GLubyte c[3] = {1, 2, 3}; zticd::glSecondaryColor3ubv(c); }},
      {"glFogCoordf", [] { zticd::glFogCoordf(2); }},
      {"glFogCoorddv", [] { static const GLdouble d[1] = {2}; zticd::glFogCoorddv(d); }},
      {"glVertexAttrib4f attribute 3", [] { zticd::glVertexAttrib4f(3, 1, 2, 3, 4); }},
      {"glVertexAttrib4Nubv attribute 3", [] { static const GLubyte c[4] = {1, 2, 3, 4}; zticd::glVertexAttrib4Nubv(3, c); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = 0xFF09 | 0x30 | (1u << 19);
    zticd::glBegin(GL_POINTS);
    const VcStreamRecord* const at = batch().recordCursor;
    row.call();
    ASSERT_EQ(batch().recordCursor, at + 1);
    EXPECT_EQ(at->extra, 0u);
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(gAttaches, 1) << "the attach only";
  EXPECT_EQ(hwPageTracking.service->stopped, 0u);
}

// Offsets are 16 bits wide and the record area keeps its last record for the
// end record: a value record that would break either is not written and the
// batch stops being recorded.
TEST(ValueRecordLimits, AValueRecordStaysInsideItsFieldAndTheArea) {
  static VcStreamRecord area[0xEFF10 / sizeof(VcStreamRecord)];
  static uint32_t vertices[0x10010];
  const size_t limit = 0xEFF10 / sizeof(VcStreamRecord) - 1;
  const struct {
    const char* what;
    uint32_t slot;   // the value's word offset
    size_t cursor;   // records already in the area
    bool recorded;
  } rows[] = {
      {"offset 0 at the start", 0, 0, true},
      {"offset 0xFFFF", 0xFFFF, 5, true},
      {"offset 0x10000", 0x10000, 5, false},
      {"the last record before the end record's", 7, limit - 1, true},
      {"the end record's place", 7, limit, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    VertexBatch b = {};
    b.recordBuffer = b.recordStart = area;
    b.recordCursor = area + row.cursor;
    b.vertexStart = vertices;
    b.streams[kVcAttrTexCoord0 + 3].last = vertices + row.slot;
    b.recording = 1;
    area[row.cursor] = {};
    const GLfloat value[2] = {1, 2};
    vcRecordValue(b, kVcAttrTexCoord0 + 3, 10, value, 77);
    EXPECT_EQ(b.recordCursor, area + row.cursor + (row.recorded ? 1 : 0));
    EXPECT_EQ(b.recording, row.recorded ? 1 : 0);
    const VcStreamRecord& r = area[row.cursor];
    EXPECT_EQ(r.opcode, row.recorded ? 0x40Au : 0u);
    EXPECT_EQ(r.offset, row.recorded ? row.slot : 0u);
    EXPECT_EQ(r.pointer, row.recorded ? value : nullptr);
    EXPECT_EQ(r.extra, row.recorded ? 77u : 0u);
  }
  // Without a record area (the cache off) nothing is recorded or changed.
  VertexBatch b = {};
  b.recording = 1;
  vcRecordValue(b, kVcAttrColor, 3, nullptr, 0);
  EXPECT_EQ(b.recordCursor, nullptr);
  EXPECT_EQ(b.recording, 1);
}

}  // namespace
}  // namespace zticd_test
