// Scoring formats against request lists and choosing the best ones.
#include <climits>
#include <vector>

#include "pixel_format_support.h"

namespace zticd_test {
namespace {

using zticd::icdMatchPixelFormat;
using zticd::kPixelFormatBestScore;

using PixelFormatMatch = PixelFormatTest;

// Runs the fixture's six records through scoring and choosing. The match cases score one record
// against an attribute list: the score starts at the best value, each excess over a requested
// minimum is subtracted, and 0 means rejected. The choose cases go through a helper that builds
// the lists, makes the call and collects the numbers written. There a format's key is the total
// subtracted, so the smallest key comes first and rejected formats drop out.
TEST_F(PixelFormatMatch, RulesOfIntegerLists) {
  struct Case {
    const char* name;
    std::vector<int> list;  // without the terminating 0
    uint32_t score;         // against format 1: RGBA8, depth 24, stencil 8, double-buffered, exchange
  };
  const uint32_t best = kPixelFormatBestScore;
  // The last two rows rest on a best score of 0xFFFFFFFF. Depth exceeds by 24 + 2^31 and stencil
  // by 2^31 - 25, together 2^32 - 1, which leaves 0; a stencil minimum one higher leaves 1.
  // Excesses must therefore be computed unsigned, since 24 - INT_MIN does not fit an int.
  const Case cases[] = {
      {"empty", {}, best},
      {"minimum met exactly", {WGL_DEPTH_BITS_ARB, 24}, best},
      {"minimum exceeded lowers by the excess", {WGL_DEPTH_BITS_ARB, 16}, best - 8},
      {"excesses add up", {WGL_DEPTH_BITS_ARB, 16, WGL_COLOR_BITS_ARB, 24}, best - 16},
      {"minimum missed", {WGL_DEPTH_BITS_ARB, 32}, 0},
      {"negative minimum", {WGL_STENCIL_BITS_ARB, -2}, best - 10},
      {"equal met", {WGL_DOUBLE_BUFFER_ARB, 1, WGL_SWAP_METHOD_ARB, WGL_SWAP_EXCHANGE_ARB}, best},
      {"equal missed", {WGL_DOUBLE_BUFFER_ARB, 0}, 0},
      {"equal takes no other true value", {WGL_DRAW_TO_WINDOW_ARB, 2}, 0},
      {"acceleration", {WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB}, best},
      {"no acceleration", {WGL_ACCELERATION_ARB, WGL_NO_ACCELERATION_ARB}, 0},
      {"pixel type", {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB}, best},
      {"other pixel type", {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ARB}, 0},
      {"stereo against the flag", {WGL_STEREO_ARB, 0}, best},
      {"share must be 0", {WGL_SHARE_DEPTH_ARB, 1}, 0},
      {"share 0", {WGL_SHARE_STENCIL_ARB, 0, WGL_SHARE_ACCUM_ARB, 0}, best},
      {"underlays must be 0", {WGL_NUMBER_UNDERLAYS_ARB, 1}, 0},
      {"ignored", {WGL_RED_SHIFT_ARB, 99, WGL_DRAW_TO_PBUFFER_ARB, 0, WGL_NUMBER_PIXEL_FORMATS_ARB, 5}, best},
      {"overlays against the reserved byte", {WGL_NUMBER_OVERLAYS_ARB, 1}, 0},
      {"aux against the descriptor", {WGL_AUX_BUFFERS_ARB, 0}, best},
      {"sample buffers", {WGL_SAMPLE_BUFFERS_ARB, 0, WGL_SAMPLES_ARB, 0}, best},
      {"rgba texture", {WGL_BIND_TO_TEXTURE_RGBA_ARB, 1}, best},
      {"srgb", {WGL_FRAMEBUFFER_SRGB_CAPABLE_EXT, 1}, 0},
      {"rejection ends the scan", {WGL_DEPTH_BITS_ARB, 32, 0x7777, 1}, 0},
      // Two excesses that together take the score exactly to 0 reject.
      {"score reaching 0", {WGL_DEPTH_BITS_ARB, INT_MIN, WGL_STENCIL_BITS_ARB, INT_MIN + 33}, 0},
      {"score just above 0", {WGL_DEPTH_BITS_ARB, INT_MIN, WGL_STENCIL_BITS_ARB, INT_MIN + 34}, 1},
  };
  for (const Case& c : cases) {
    std::vector<int> list = c.list;
    list.push_back(0);
    // The second 0 completes a pair, so reading a value beside the terminating attribute stays
    // inside the vector.
    list.push_back(0);
    EXPECT_EQ(icdMatchPixelFormat(list.data(), &records_[0], 0), c.score) << c.name;
  }
  // A null list asks for nothing and scores like an empty one.
  EXPECT_EQ(icdMatchPixelFormat(nullptr, &records_[0], 0), kPixelFormatBestScore);
}

// Values are cut to integers before they are compared: -0.9 becomes 0 and costs 8 stencil bits,
// where rounding down to -1 would cost 9. Attribute names are cut too, which is why 0.5 reads as
// the terminator.
TEST_F(PixelFormatMatch, FloatListsTruncateTowardsZero) {
  struct Case {
    std::vector<FLOAT> list;
    uint32_t score;
  };
  const Case cases[] = {
      {{WGL_DEPTH_BITS_ARB, 16.7f}, kPixelFormatBestScore - 8},
      {{WGL_DEPTH_BITS_ARB, 24.99f}, kPixelFormatBestScore},
      {{WGL_DEPTH_BITS_ARB, 25.0f}, 0},
      {{WGL_STENCIL_BITS_ARB, -0.9f}, kPixelFormatBestScore - 8},
      {{0.5f, 99.0f, WGL_DEPTH_BITS_ARB, 99.0f}, kPixelFormatBestScore},  // 0.5 ends the list
      {{WGL_DEPTH_BITS_ARB, 1e30f}, 0},  // saturates, no overflow
  };
  for (const Case& c : cases) {
    std::vector<FLOAT> list = c.list;
    list.push_back(0.0f);
    list.push_back(0.0f);
    // The last argument selects the list's element type: 1 for FLOAT, 0 for int as in the other
    // cases.
    EXPECT_EQ(icdMatchPixelFormat(list.data(), &records_[0], 1), c.score) << c.list[0] << " " << c.list[1];
  }
}

TEST_F(PixelFormatMatch, UnrecognisedAttributeRejectsAndReports) {
  for (int attribute : {WGL_MAX_PBUFFER_PIXELS_ARB, WGL_MAX_PBUFFER_WIDTH_ARB, 0x200B, 0x7777}) {
    // The attribute's value is 0, so it is the name alone that causes the rejection.
    const int list[] = {attribute, 0, 0};
    SetLastError(0);
    EXPECT_EQ(icdMatchPixelFormat(list, &records_[0], 0), 0u) << attribute;
    EXPECT_EQ(GetLastError(), 0xC0070000u) << attribute;
  }
}

using PixelFormatChoose = PixelFormatTest;

// An empty format list is ambiguous by itself: ok tells a successful call without matches from a
// refused one.
struct Chosen {
  BOOL ok;
  std::vector<int> formats;
};

Chosen choose(HDC hdc, const std::vector<int>& ints, const std::vector<FLOAT>& floats, UINT maxFormats) {
  std::vector<int> intList = ints;
  std::vector<FLOAT> floatList = floats;
  // An empty vector stands for a null list pointer, so a case cannot pass a list that holds just
  // the terminator.
  if (!intList.empty()) intList.insert(intList.end(), {0, 0});
  if (!floatList.empty()) floatList.insert(floatList.end(), {0.0f, 0.0f});
  // One slot more than the callee is told about, so that formats[count] exists even when the
  // result is full and still shows -1 if nothing was written past the count.
  std::vector<int> formats(maxFormats + 1, -1);
  // A start value above every maxFormats used here, so a count that is never written fails the
  // check below.
  UINT count = 12345;
  BOOL ok = zticd::wglChoosePixelFormatARB(hdc, intList.empty() ? nullptr : intList.data(),
                                           floatList.empty() ? nullptr : floatList.data(), maxFormats,
                                           formats.data(), &count);
  Chosen result = {ok, {}};
  if (ok) {
    EXPECT_LE(count, maxFormats);
    EXPECT_EQ(formats[count], -1) << "written past the count";
    result.formats.assign(formats.begin(), formats.begin() + count);
  }
  return result;
}

TEST_F(PixelFormatChoose, KeysAndOrdering) {
  struct Case {
    const char* name;
    std::vector<int> ints;
    std::vector<FLOAT> floats;
    UINT maxFormats;
    std::vector<int> expected;
  };
  // Keys are listed in the order 1, 2, 3, 4, 7, 8. For a depth minimum of 16 the depths 24, 32,
  // 16, 24, 24, 24 give 8, 16, 0, 8, 8, 8. In the row with both lists the int list drops
  // single-buffered format 4 and the float list drops format 3, whose depth is 16.
  const Case cases[] = {
      // Every key 0: the non-generic formats in number order.
      {"no lists", {}, {}, 10, {1, 2, 3, 4, 7, 8}},
      {"no lists, capped", {}, {}, 3, {1, 2, 3}},
      // Keys 8, 16, 0, 8, 8, 8.
      {"best one", {WGL_DEPTH_BITS_ARB, 16}, {}, 1, {3}},
      // Keys 0, -, -, 0, 0, 0: a later equal key does not replace the first.
      {"first of equal keys", {WGL_DEPTH_BITS_ARB, 24}, {}, 1, {1}},
      {"float list", {}, {WGL_DEPTH_BITS_ARB, 16.7f}, 1, {3}},
      {"both lists add", {WGL_DOUBLE_BUFFER_ARB, 1}, {WGL_STENCIL_BITS_ARB, 0.0f, WGL_DEPTH_BITS_ARB, 24.0f}, 10,
       {1, 7, 8, 2}},
      // Keys 8, 8, 0, 8, 8, 8: the exchange sort moves 1 behind 2.
      {"exchange order", {WGL_STENCIL_BITS_ARB, 0}, {}, 10, {3, 2, 1, 4, 7, 8}},
      // Keys 24, 32, 16: once full, format 3 replaces the first kept entry
      // with a greater key (format 1), not the greatest one.
      {"replacement", {WGL_DEPTH_BITS_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB}, {}, 2,
       {3, 2}},
      {"multisample", {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 2}, {}, 10, {3}},
      {"float pixels", {WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ARB}, {}, 10, {7}},
      {"share depth", {WGL_SHARE_DEPTH_ARB, TRUE}, {}, 10, {}},
      {"unrecognised", {WGL_MAX_PBUFFER_WIDTH_ARB, 1}, {}, 10, {}},
  };
  for (const Case& c : cases) {
    Chosen chosen = choose(hdc_, c.ints, c.floats, c.maxFormats);
    // A request that no format meets still succeeds, with a count of 0.
    EXPECT_TRUE(chosen.ok) << c.name;
    EXPECT_EQ(chosen.formats, c.expected) << c.name;
  }
}

TEST_F(PixelFormatChoose, RefusedCalls) {
  std::vector<int> formats(4);
  UINT count = 99;
  EXPECT_FALSE(zticd::wglChoosePixelFormatARB(hdc_, nullptr, nullptr, 0, formats.data(), &count));
  // However many the caller claims room for, the work is sized by the
  // formats that exist (no 4 GB work area for one call).
  for (UINT claimed : {0x40000000u, 0xFFFFFFFFu}) {
    // Sixteen slots are enough despite the claimed size, because just six formats are written. The
    // claim 0x40000000 times 4 bytes is 2^32, which would wrap to 0 in a 32-bit size.
    std::vector<int> many(16, -1);
    UINT manyCount = 0;
    EXPECT_TRUE(zticd::wglChoosePixelFormatARB(hdc_, nullptr, nullptr, claimed, many.data(), &manyCount));
    EXPECT_EQ(std::vector<int>(many.begin(), many.begin() + 7), (std::vector<int>{1, 2, 3, 4, 7, 8, -1}));
    EXPECT_EQ(manyCount, 6u);
  }
  EXPECT_FALSE(zticd::wglChoosePixelFormatARB(foreignDc(), nullptr, nullptr, 4, formats.data(), &count));
  EXPECT_FALSE(zticd::wglChoosePixelFormatARB(hdc_, nullptr, nullptr, 4, nullptr, &count));
  EXPECT_FALSE(zticd::wglChoosePixelFormatARB(hdc_, nullptr, nullptr, 4, formats.data(), nullptr));
  // The refused calls above that received this pointer left the count alone; the successful ones
  // wrote to manyCount.
  EXPECT_EQ(count, 99u);
  // An empty list chooses nothing.
  adapter_->pixelFormatLists[0].total = 0;
  // Kept last because the zeroed total spoils the list for the rest of the case; SetUp fills it
  // again for the next one.
  EXPECT_FALSE(zticd::wglChoosePixelFormatARB(hdc_, nullptr, nullptr, 4, formats.data(), &count));
}

}  // namespace
}  // namespace zticd_test
