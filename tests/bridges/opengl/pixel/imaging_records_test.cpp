// The imaging records as a new context has them, their release with the
// context, and the filter storage size.
#include <cstdlib>
#include <set>

#include "glcore/pixel_state.h"
#include "pixel/imaging_records.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Checks the pixel state that gcInitPixelState sets up and gcFreePixelState releases, using an
// allocator that tracks its blocks. A block enters this set when allocated and leaves it when
// freed, so a leak or a double free shows up as a failed expectation. The set outlives each test,
// so every test has to leave it empty for the next.
std::set<void*> liveBlocks;
void* recordAlloc(GlContext*, uint32_t bytes) {
  void* p = std::calloc(1, bytes);
  liveBlocks.insert(p);
  return p;
}
void recordFree(GlContext*, void* p) {
  // A null pointer is not in the set either, so releasing an empty record must not reach this
  // function.
  EXPECT_EQ(liveBlocks.erase(p), 1u) << "freed a block not allocated";
  std::free(p);
}

class ImagingRecords : public ::testing::Test {
 protected:
  ImagingRecords() : gc(std::make_unique<GlContext>()) {
    // Installed before any test initialises the pixel state, so that blocks are allocated and
    // freed by the same pair.
    gc->services.alloc = recordAlloc;
    gc->services.free = recordFree;
  }
  ~ImagingRecords() override {
    // Runs after every test, even one that has already freed the state, so a second release must
    // find nothing left to free.
    gcFreePixelState(gc.get());
    EXPECT_TRUE(liveBlocks.empty());
  }
  std::unique_ptr<GlContext> gc;
};

TEST_F(ImagingRecords, ANewContextHasEmptyRgbaRecords) {
  ASSERT_EQ(gcInitPixelState(gc.get()), 1);
  const PixelState& p = gc->pixel;
  const uint32_t tables[3] = {0x80D0, 0x80D1, 0x80D2}, proxies[3] = {0x80D3, 0x80D4, 0x80D5},
                 filters[3] = {0x8010, 0x8011, 0x8012};
  for (int i = 0; i < 3; ++i) {
    for (const ColorTableRecord* t : {&p.colorTables[i], &p.proxyColorTables[i]}) {
      EXPECT_EQ(t->target, t == &p.colorTables[i] ? tables[i] : proxies[i]);
      EXPECT_EQ(t->internalFormat, 0x1908u);
      EXPECT_EQ(t->storage, nullptr);
      EXPECT_EQ(t->width, 0);
      EXPECT_EQ(t->storageType, 0x1406u);
      EXPECT_EQ(t->storageFormat, 0x1908u);
      EXPECT_EQ(t->readFormat, 0x1908u);
      EXPECT_EQ(t->redSize + t->greenSize + t->blueSize + t->alphaSize + t->luminanceSize + t->intensitySize, 0);
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t->scale[c], 1.0f);
        EXPECT_EQ(t->bias[c], 0.0f);
      }
    }
    const ConvolutionFilterRecord& f = p.filters[i];
    EXPECT_EQ(f.target, filters[i]);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 0);
    EXPECT_EQ(f.format, 0x1908u);
    EXPECT_EQ(f.internalFormat, 0x1908u);
    EXPECT_EQ(f.readFormat, 0x1908u);
    EXPECT_EQ(f.storageType, 0x1406u);
    EXPECT_EQ(f.image, nullptr);
    EXPECT_EQ(f.borderMode, 0x8016u);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(f.scale[c], 1.0f);
      EXPECT_EQ(f.bias[c], 0.0f);
      EXPECT_EQ(f.borderColor[c], 0.0f);
    }
  }
  EXPECT_EQ(p.histogram.width, 0);
  EXPECT_EQ(p.histogram.counts, nullptr);
  EXPECT_EQ(p.histogram.internalFormat, 0x1908u);
  EXPECT_EQ(p.histogram.baseFormat, 0x1908u);
  EXPECT_EQ(p.histogram.readFormat, 0x1908u);
  EXPECT_EQ(p.histogram.storageType, 0x1405u);
  EXPECT_EQ(p.histogram.sink, 0);
  EXPECT_EQ(p.minmax.internalFormat, 0x1908u);
  EXPECT_EQ(p.minmax.baseFormat, 0x1908u);
  EXPECT_EQ(p.minmax.readFormat, 0x1908u);
  EXPECT_EQ(p.minmax.storageType, 0x1406u);
  EXPECT_EQ(p.minmax.sink, 0);
  // A new record holds zeros, not the extreme floats that a minmax reset writes.
  for (float v : p.minmax.values) EXPECT_EQ(v, 0.0f);
}

TEST_F(ImagingRecords, DestroyingTheContextReleasesTheirStorage) {
  ASSERT_EQ(gcInitPixelState(gc.get()), 1);
  PixelState& p = gc->pixel;
  // Storage is planted by hand through the tracked allocator, in some records only, so the release
  // meets both filled and empty ones.
  p.colorTables[0].storage = static_cast<float*>(recordAlloc(gc.get(), 64));
  p.colorTables[2].storage = static_cast<float*>(recordAlloc(gc.get(), 16));
  p.histogram.counts = static_cast<uint32_t*>(recordAlloc(gc.get(), 32));
  p.filters[1].image = recordAlloc(gc.get(), pxFilterStorageBytes(3, 3));
  gcFreePixelState(gc.get());
  EXPECT_TRUE(liveBlocks.empty());
  // The pointers must be cleared as well as freed, because the fixture's destructor releases the
  // state again.
  EXPECT_EQ(p.colorTables[0].storage, nullptr);
  EXPECT_EQ(p.histogram.counts, nullptr);
  EXPECT_EQ(p.filters[1].image, nullptr);
}

// The size is width x height x 16, so 3 x 3 gives 144. A size that does not fit 32 bits gives 0
// instead of wrapping: 16384 x 16384 x 16 is exactly 2^32, while one row less still fits. A zero
// or negative side gives 0 too.
TEST(ImagingStorage, FilterStorageIsSixteenBytesAnEntryWithoutOverflow) {
  struct Case {
    int32_t width, height;
    uint32_t bytes;
  } cases[] = {{3, 3, 144},       {3, 1, 48},         {65535, 1, 1048560}, {65535, 65535, 0},
               {16384, 16384, 0}, {16384, 16383, 4294705152u}, {0, 5, 0}, {5, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(pxFilterStorageBytes(c.width, c.height), c.bytes) << c.width << "x" << c.height;
}

}  // namespace
}  // namespace zticd
