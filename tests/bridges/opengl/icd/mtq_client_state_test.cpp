// The client-side state of the command queue on its own: name ranges, the
// vertex-array shadow table, the glGet conversions and the bytes a pixel
// upload copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "mtqueue/mtq_queue.h"
#include "mtqueue/mtq_shadows.h"

namespace {

using namespace zticd;

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;  // start, count

Ranges rangesOf(const MtNameRange* head) {
  Ranges r;
  for (; head; head = head->next) r.emplace_back(head->start, head->count);
  return r;
}

class NameRanges : public ::testing::Test {
 protected:
  void TearDown() override { mtqFreeRanges(&head_); }
  MtNameRange* head_ = nullptr;
};

TEST_F(NameRanges, AllocationFillsTheGapBeforeAMarkedNameExactlyOrPassesIt) {
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 3), 1u);
  icdMtRangeMarkUsed(&head_, 7);
  EXPECT_EQ(rangesOf(head_), (Ranges{{1, 3}, {7, 1}}));
  // Three names end exactly at 7: the run fills the gap and the ranges join.
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 3), 4u);
  EXPECT_EQ(rangesOf(head_), (Ranges{{1, 7}}));
}

TEST_F(NameRanges, ARunThatWouldReachIntoTheNextRangeGoesPastIt) {
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 3), 1u);
  icdMtRangeMarkUsed(&head_, 7);
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 4), 8u);
  EXPECT_EQ(rangesOf(head_), (Ranges{{1, 3}, {7, 5}}));
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 0), 0u);
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, -2), 0u);
  EXPECT_EQ(rangesOf(head_), (Ranges{{1, 3}, {7, 5}}));
}

TEST_F(NameRanges, NamesBelowTheFirstRangeAreNeverHandedOut) {
  icdMtRangeMarkUsed(&head_, 5);
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 1), 6u);
  EXPECT_FALSE(mtqRangeHas(head_, 1));
}

// Marking: below a range extends it down, at its end up (joining the next
// range), inside changes nothing, elsewhere makes a range at its place.
TEST_F(NameRanges, MarkingJoinsExtendsOrInsertsInOrder) {
  icdMtRangeMarkUsed(&head_, 0);
  EXPECT_EQ(head_, nullptr);
  for (uint32_t n : {10u, 4u, 12u, 9u, 11u, 4u, 5u, 2u}) icdMtRangeMarkUsed(&head_, n);
  EXPECT_EQ(rangesOf(head_), (Ranges{{2, 1}, {4, 2}, {9, 4}}));
}

TEST_F(NameRanges, ReleaseSplitsCutsAndFrees) {
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 10), 1u);  // 1..10
  icdMtRangeRelease(&head_, 4, 2);                 // split
  EXPECT_EQ(rangesOf(head_), (Ranges{{1, 3}, {6, 5}}));
  EXPECT_FALSE(mtqRangeHas(head_, 4));
  EXPECT_TRUE(mtqRangeHas(head_, 6));
  icdMtRangeRelease(&head_, 3, 4);  // cuts the first's end and the second's start
  EXPECT_EQ(rangesOf(head_), (Ranges{{1, 2}, {7, 4}}));
  icdMtRangeRelease(&head_, 0, 100);
  EXPECT_EQ(head_, nullptr);
}

TEST_F(NameRanges, TheLastNameIsTheEndOfTheSpace) {
  icdMtRangeMarkUsed(&head_, 0xFFFFFFFEu);
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 1), 0xFFFFFFFFu);
  EXPECT_EQ(icdMtFreeRangeAlloc(&head_, 1), 0u);
  EXPECT_TRUE(mtqRangeHas(head_, 0xFFFFFFFFu));
}

TEST(MtqVertexArrayTable, GrowsToTheSmallerOfTheMaximumAndNamePlus501ThenHashes) {
  MtVertexArrayTable* t = mtqCreateVertexArrayTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->arraySize, 256);
  auto* a = static_cast<MtVertexArrayShadow*>(std::calloc(1, sizeof(MtVertexArrayShadow)));
  auto* b = static_cast<MtVertexArrayShadow*>(std::calloc(1, sizeof(MtVertexArrayShadow)));
  auto* c = static_cast<MtVertexArrayShadow*>(std::calloc(1, sizeof(MtVertexArrayShadow)));
  mtqSetVertexArray(300, t, a);
  EXPECT_EQ(t->arraySize, 801);
  mtqSetVertexArray(700, t, b);
  EXPECT_EQ(t->arraySize, 801) << "name 700 fits";
  EXPECT_NE(t->entries, nullptr);
  mtqSetVertexArray(1023, t, c);  // would need all 1024 entries: the table hashes for good
  EXPECT_EQ(t->entries, nullptr);
  EXPECT_EQ(t->arraySize, 0);
  EXPECT_EQ(mtqFindVertexArray(t, 300), a);
  EXPECT_EQ(mtqFindVertexArray(t, 700), b);
  EXPECT_EQ(mtqFindVertexArray(t, 1023), c);
  EXPECT_EQ(mtqFindVertexArray(t, 1023 + 512), nullptr);  // same bucket, other name
  mtqFreeVertexArrayTable(t);
}

// Element sizes and effective strides of the recorded arrays, and the
// buffer-sourced bit taken from the array-buffer binding.
TEST(MtqArrayShadow, RecordsSizesStridesAndTheBufferOfEachArray) {
  MtVertexArrayShadow s;
  mtqInitVertexArrayShadow(&s);
  EXPECT_EQ(s.arrays[3].type, static_cast<GLenum>(GL_FLOAT));
  struct Case {
    GLenum type;
    GLint size;
    GLsizei stride;
    int32_t elementBytes, effectiveStride;
  } cases[] = {{GL_UNSIGNED_BYTE, 4, 0, 4, 4}, {GL_SHORT, 3, 0, 6, 6},    {GL_HALF_FLOAT, 2, 0, 4, 4},
               {GL_FLOAT, 3, 20, 12, 20},      {GL_DOUBLE, 2, 0, 16, 16}, {0x140D, 4, 0, 4, 4},
               {GL_BITMAP, 2, 0, 0, 0}};
  for (const Case& c : cases) {
    mtqSetArrayShadow(3, &s, c.type, c.size, GL_TRUE, c.stride, reinterpret_cast<const void*>(uintptr_t{64}));
    EXPECT_EQ(s.arrays[3].elementBytes, c.elementBytes) << std::hex << c.type;
    EXPECT_EQ(s.arrays[3].effectiveStride, c.effectiveStride) << std::hex << c.type;
  }
  EXPECT_EQ(s.bufferSourcedMask, 0u);
  s.arrayBuffer = 9;
  mtqSetArrayShadow(3, &s, GL_UNSIGNED_BYTE, 4, GL_FALSE, 0, reinterpret_cast<const void*>(uintptr_t{16}));
  EXPECT_EQ(s.arrays[3].buffer, 9u);
  EXPECT_EQ(s.bufferSourcedMask, 0x8u);
  s.arrayBuffer = 0;
  mtqSetArrayShadow(3, &s, GL_UNSIGNED_BYTE, 4, GL_FALSE, 0, nullptr);
  EXPECT_EQ(s.bufferSourcedMask, 0u);
}

TEST(MtqGetValues, ColoursBecomeIntegersByTheColourRuleAndFloatsRound) {
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.0f};
  GLint out[4] = {};
  mtqConvertGetValues(out, 4, colour, kMtKindInteger, kMtKindColor);
  EXPECT_EQ(std::vector<GLint>(out, out + 4), (std::vector<GLint>{2147483647, 1073741823, 0, 0}));
  const float plain[4] = {2.5f, -2.5f, 0.49f, -0.51f};
  mtqConvertGetValues(out, 4, plain, kMtKindInteger, kMtKindPlainFloat);
  EXPECT_EQ(std::vector<GLint>(out, out + 4), (std::vector<GLint>{3, -3, 0, -1}));
  const int32_t ints[2] = {0, -7};
  GLboolean flags[2] = {9, 9};
  mtqConvertGetValues(flags, 2, ints, kMtKindBoolean, kMtKindInteger);
  EXPECT_EQ(flags[0], GL_FALSE);
  EXPECT_EQ(flags[1], GL_TRUE);
  GLdouble d[2] = {};
  mtqConvertGetValues(d, 2, ints, kMtKindDouble, kMtKindInteger);
  EXPECT_EQ(d[1], -7.0);
}

// The bytes a pixel upload reads from the client pointer: up to the last
// pixel of the last row, with the rows between at the aligned row length
// and the skipped rows, pixels and images before.
struct ImageCase {
  const char* name;
  MtUnpackShadow unpack;  // alignment, row length, image height, skips
  GLsizei w, h, d;
  GLenum format, type;
  bool threeD;
  int64_t bytes;
};

const ImageCase kImageCases[] = {
    {"rgb_3x2_align4", {4, 0, 0, 0, 0, 0}, 3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, false, 21},
    {"rgb_3x2_align1", {1, 0, 0, 0, 0, 0}, 3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, false, 18},
    {"rgb_3x2_rowlength5_align4", {4, 5, 0, 0, 0, 0}, 3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, false, 25},
    {"bitmap_13x2_align4", {4, 0, 0, 0, 0, 0}, 13, 2, 1, GL_COLOR_INDEX, GL_BITMAP, false, 6},
    {"empty_bitmap", {4, 0, 0, 0, 0, 0}, 0, 0, 1, GL_COLOR_INDEX, GL_BITMAP, false, 0},
    {"packed_565", {4, 0, 0, 0, 0, 0}, 3, 3, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, 22},
    {"float_rgba", {4, 0, 0, 0, 0, 0}, 2, 2, 1, GL_RGBA, GL_FLOAT, false, 64},
    {"image_height_only_for_3d", {4, 0, 64, 0, 0, 0}, 16, 16, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, 16 * 16 * 4},
    {"image_height_64_3d", {4, 0, 64, 0, 0, 0}, 16, 16, 2, GL_RGBA, GL_UNSIGNED_BYTE, true, (64 + 16) * 64},
    {"skips_are_read", {1, 0, 0, 2, 3, 0}, 4, 2, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, false, 4 * 4 + 6},
    {"skipped_images", {1, 0, 0, 0, 0, 1}, 2, 2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, true, 12},
    {"la_components", {1, 0, 0, 0, 0, 0}, 5, 1, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, false, 10},
    {"bgra_integer", {1, 0, 0, 0, 0, 0}, 1, 1, 1, GL_BGRA_INTEGER, GL_INT, false, 16},
};

class ImageSizeTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageSizeTest, CountsTheBytesTheGlReads) {
  const ImageCase& c = GetParam();
  MtCommandQueue* q = mtqCreate();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->unpack.alignment, 4) << "alignment 4 at creation";
  q->unpack = c.unpack;
  EXPECT_EQ(mtqImageSize(q, c.w, c.h, c.d, c.format, c.type, c.threeD), c.bytes);
  mtqDestroy(q);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageSizeTest, ::testing::ValuesIn(kImageCases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// Types the size table does not know, and negative sizes, are not sized
// here: the call runs after a drain.
TEST(MtqImageSize, UnknownTypesAndNegativeSizesAreNotSized) {
  MtCommandQueue* q = mtqCreate();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(mtqPixelTypeBytes(GL_DOUBLE), 0);
  EXPECT_EQ(mtqImageSize(q, 2, 2, 1, GL_RGBA, GL_DOUBLE, false), -1);
  EXPECT_EQ(mtqImageSize(q, -1, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, false), -1);
  EXPECT_EQ(mtqPixelTypeBytes(GL_FLOAT_32_UNSIGNED_INT_24_8_REV), 8);
  EXPECT_EQ(mtqPixelTypeBytes(0x3FFFFF), 16);
  EXPECT_EQ(mtqPixelTypeBytes(0x5FFFFF), 8);
  EXPECT_EQ(mtqPixelComponents(GL_RGBA, 0x84FA), 1);
  // The driver's packed and block types count one component per element.
  for (GLenum type : {0x1FFFFu, 0x4FFFFu, 0x8035u, 0x8368u, 0x1FFFFFu, 0xCFFFFFu})
    EXPECT_EQ(mtqPixelComponents(GL_RGBA, type), 1) << std::hex << type;
  EXPECT_EQ(mtqPixelComponents(GL_RGBA, GL_UNSIGNED_BYTE), 4);
  struct Bytes {
    GLenum type;
    int32_t bytes;
  } bytes[] = {{0x1FFFF, 1}, {0x2FFFF, 4}, {0x4FFFF, 4}, {0x1FFFFF, 8}, {0x6FFFFF, 8}, {0x9FFFFF, 8},
               {0xAFFFFF, 8}, {0x4FFFFF, 16}, {0x8FFFFF, 16}, {0xCFFFFF, 16}, {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
               {GL_UNSIGNED_INT_5_9_9_9_REV, 4}, {GL_BITMAP, 1}};
  for (const Bytes& b : bytes) EXPECT_EQ(mtqPixelTypeBytes(b.type), b.bytes) << std::hex << b.type;
  mtqDestroy(q);
}

// A new queue's shadows: dither on, every write-mask byte on, clamping
// fixed-only, the default vertex-array shadow current.
TEST(MtqClientState, ANewQueueStartsFromTheGlDefaults) {
  MtCommandQueue* q = mtqCreate();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->currentVertexArray, &q->defaultVertexArray);
  EXPECT_EQ(q->ditherEnabled, 1);
  EXPECT_EQ(q->lightingEnabled, 0);
  for (auto& mask : q->colorWriteMask)
    for (uint8_t b : mask) EXPECT_EQ(b, 1);
  EXPECT_EQ(q->clampFragmentColor, static_cast<uint32_t>(GL_FIXED_ONLY));
  for (MtNameList* list : q->nameLists) EXPECT_EQ(list->refCount, 1);
  GLint viewport[4] = {};
  EXPECT_EQ(mtqGetShadowValue(GL_VIEWPORT, viewport, q, kMtKindInteger), 0) << "known at the first make-current";
  GLboolean lighting = 9;
  EXPECT_EQ(mtqGetShadowValue(GL_LIGHTING, &lighting, q, kMtKindBoolean), 1);
  EXPECT_EQ(lighting, GL_FALSE);
  // Four write-mask values, into a place for four.
  auto* mask = static_cast<GLboolean*>(std::malloc(4));
  q->colorWriteMask[0][2] = 0;
  EXPECT_EQ(mtqGetShadowValue(GL_COLOR_WRITEMASK, mask, q, kMtKindBoolean), 1);
  EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4), (std::vector<GLboolean>{1, 1, 0, 1}));
  std::free(mask);
  mtqDestroy(q);
}

// The clear colour: clamped under GL_TRUE, or under GL_FIXED_ONLY on a
// fixed-point drawable; not answered while a framebuffer is bound.
TEST(MtqClientState, TheClearColourIsClampedAsTheDrawableAndSettingSay) {
  MtCommandQueue* q = mtqCreate();
  ASSERT_NE(q, nullptr);
  q->clearColor[0] = 2.0f;
  struct Case {
    uint32_t clamp;
    uint8_t floatColor;
    float red;
  } cases[] = {{GL_FIXED_ONLY, 0, 1.0f}, {GL_FIXED_ONLY, 1, 2.0f}, {GL_TRUE, 1, 1.0f}, {GL_FALSE, 0, 2.0f}};
  for (const Case& c : cases) {
    q->clampFragmentColor = c.clamp;
    q->floatColor = c.floatColor;
    GLfloat rgba[4] = {};
    ASSERT_EQ(mtqGetShadowValue(GL_COLOR_CLEAR_VALUE, rgba, q, kMtKindFloat), 1);
    EXPECT_EQ(rgba[0], c.red) << c.clamp << " " << int{c.floatColor};
  }
  q->drawFramebuffer = 4;
  GLfloat rgba[4] = {};
  EXPECT_EQ(mtqGetShadowValue(GL_COLOR_CLEAR_VALUE, rgba, q, kMtKindFloat), 0);
  mtqDestroy(q);
}

}  // namespace
