// Pixel store, zoom, transfer and pixel maps through the runtime: the
// defaults of a new context, refused calls as a table (they flush and change
// nothing), the conversions of the store, transfer and map setters and
// getters, map sizes from 1 to the largest and failed allocations, and the
// pixel-mode attribute group carrying the transfer state.
#include "gl_state_support.h"

#include <functional>
#include <vector>

namespace {

// The notification slots take plain functions that can capture nothing, so their counts sit in
// this one file-level object, which the tests read and reset. Counts add up until a reset, while
// mapType keeps just the type from the latest map call.
struct SlotLog {
  int store = 0, transfer = 0, zoom = 0, map = 0;
  uint32_t mapType = 0;
};
SlotLog slotLog;
void logStore(zticd::GlContext*) { ++slotLog.store; }
void logTransfer(zticd::GlContext*) { ++slotLog.transfer; }
void logZoom(zticd::GlContext*) { ++slotLog.zoom; }
// The type follows the entry point that loaded the map: the tests expect 0x1406 after the fv call,
// 0x1403 after usv and 0x1405 after uiv.
void logMap(zticd::GlContext*, uint32_t type) {
  ++slotLog.map;
  slotLog.mapType = type;
}
// Takes the place of services.alloc and returns null for any size, so a setter that needs memory
// meets an allocation failure at once.
void* failingAlloc(zticd::GlContext*, uint32_t) { return nullptr; }

// Fixture that hooks the four pixel slots to the log and gives the tests direct access to the
// context's pixel state, so stored values can be checked without going through the getters.
class PixelStateTest : public GlStateTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines below write through gc_.
    GlStateTest::SetUp();
    // The log outlives each test, so without this reset the counts of an earlier test would leak
    // into the next one.
    slotLog = {};
    gc_->hw.pixelStoreChanged = logStore;
    gc_->hw.pixelTransferChanged = logTransfer;
    gc_->hw.pixelZoomChanged = logZoom;
    gc_->hw.pixelMapChanged = logMap;
  }
  zticd::PixelState& p() { return gc_->pixel; }
  // Maps are indexed by their distance from 0x0C70, so GL_PIXEL_MAP_R_TO_R (0x0C76) is entry 6.
  // Nothing checks the range: m must lie in 0x0C70 to 0x0C79.
  const zticd::PixelMap& map(GLenum m) { return gc_->pixel.maps[m - 0x0C70]; }
  // Copies the raw bytes of the whole context, dirty words included. Memory reached through a
  // pointer, such as the entries of a map, is not copied; only a changed pointer or count would
  // show.
  std::vector<unsigned char> snapshot() const {
    const auto* c = reinterpret_cast<const unsigned char*>(gc_);
    return std::vector<unsigned char>(c, c + sizeof(zticd::GlContext));
  }
  // Exactly bits in software word 7 (with its summary bit) and nothing else.
  ::testing::AssertionResult onlySw7(uint32_t bits) const {
    zticd::GcDirtyState expected = {};
    expected.sw.words[7] = bits;
    // The summary bit for word n is bit n of word 0, so word 7 gives 1 << 7 = 0x80.
    expected.sw.words[0] = 0x80;
    // The whole dirty structure is compared, so a stray mark in any other group fails too. The
    // message prints word 7 alone, which can look right when the extra mark is elsewhere.
    if (std::memcmp(&gc_->dirty, &expected, sizeof expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sw word 7 = 0x" << std::hex << swWords()[7];
  }
};

TEST_F(PixelStateTest, NewContextHasTheDefaults) {
  for (const zticd::PixelStoreRecord* r : {&p().store.pack, &p().store.unpack}) {
    // Alignment 4 is the one store default that is not zero, and pack and unpack start out alike.
    const zticd::PixelStoreRecord expected = {4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r, &expected, sizeof expected), 0);
  }
  const zticd::PixelTransferState& t = p().transfer;
  // Five entries, because depth follows red, green, blue and alpha at index 4. The
  // post-convolution and post-colour-matrix arrays below have no depth entry and stop at four.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.scale[i], 1.0f);
    EXPECT_EQ(t.bias[i], 0.0f);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.postConvolutionScale[i], 1.0f);
    EXPECT_EQ(t.postColorMatrixScale[i], 1.0f);
    EXPECT_EQ(t.postConvolutionBias[i], 0.0f);
    EXPECT_EQ(t.postColorMatrixBias[i], 0.0f);
  }
  EXPECT_EQ(t.zoomX, 1.0f);
  EXPECT_EQ(t.zoomY, 1.0f);
  EXPECT_EQ(t.indexShift, 0);
  EXPECT_EQ(t.indexOffset, 0);
  EXPECT_EQ(t.mapColor, 0);
  EXPECT_EQ(t.mapStencil, 0);
  for (GLenum m = 0x0C70; m <= 0x0C79; ++m) {
    ASSERT_EQ(map(m).count, 1) << m;
    // Reading the entry as an integer works for the float colour maps too, since 0.0f has all bits
    // clear.
    EXPECT_EQ(*static_cast<const int32_t*>(map(m).entries), 0) << m;
  }
  const uint32_t tables[] = {0x80D0, 0x80D1, 0x80D2}, proxies[] = {0x80D3, 0x80D4, 0x80D5},
                 filters[] = {0x8010, 0x8011, 0x8012};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p().colorTables[i].target, tables[i]);
    EXPECT_EQ(p().proxyColorTables[i].target, proxies[i]);
    EXPECT_EQ(p().colorTables[i].internalFormat, 0x1908u);
    EXPECT_EQ(p().colorTables[i].scale[3], 1.0f);
    EXPECT_EQ(p().filters[i].target, filters[i]);
    EXPECT_EQ(p().filters[i].internalFormat, 0x1908u);
    EXPECT_EQ(p().filters[i].borderMode, 0x8016u);
    EXPECT_EQ(p().filters[i].image, nullptr);
  }
  EXPECT_EQ(p().histogram.internalFormat, 0x1908u);
  EXPECT_EQ(p().minmax.internalFormat, 0x1908u);
  EXPECT_EQ(p().imagingType, 0x1406u);
  // The lookup tables follow the visual's channel masks (8 bits each here).
  ASSERT_NE(p().lookup[0], nullptr);
  EXPECT_EQ(p().lookupStale, 0);
  // Entries hold the plain index as a float, not a fraction of the range: 255 gives 255.0f, not
  // 1.0f.
  EXPECT_EQ(p().lookup[0][255], 255.0f);
  EXPECT_EQ(p().lookup[1][128], 128.0f);
  EXPECT_EQ(p().lookup[4][200], 200.0f);
}

// Each refused call is made with a batch open, and the context is compared byte by byte before and
// after. Calls inside glBegin/glEnd follow separately, because there even the flush must not
// happen.
TEST_F(PixelStateTest, RefusedCallsFlushRecordTheirErrorAndChangeNothing) {
  const GLfloat f3[3] = {0.1f, 0.2f, 0.3f};
  // The float rows depend on the conversion that runs before the check: alignment 2.6 rounds to 3,
  // which is not 1, 2, 4 or 8, and image height -1.5 is still negative once converted. Zoom names
  // are refused because zoom is set through glPixelZoom, not through the transfer calls.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"store pname", [] { glPixelStorei(0x0D06, 1); }, GL_INVALID_ENUM},
      {"unpack alignment 3", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 3); }, GL_INVALID_VALUE},
      {"pack alignment 0", [] { glPixelStorei(GL_PACK_ALIGNMENT, 0); }, GL_INVALID_VALUE},
      {"pack alignment 16", [] { glPixelStorei(GL_PACK_ALIGNMENT, 16); }, GL_INVALID_VALUE},
      {"row length -1", [] { glPixelStorei(GL_UNPACK_ROW_LENGTH, -1); }, GL_INVALID_VALUE},
      {"skip rows -1", [] { glPixelStorei(GL_PACK_SKIP_ROWS, -1); }, GL_INVALID_VALUE},
      {"skip pixels -1", [] { glPixelStorei(GL_UNPACK_SKIP_PIXELS, -1); }, GL_INVALID_VALUE},
      {"skip images -1", [] { glPixelStorei(0x806B, -1); }, GL_INVALID_VALUE},
      {"image height -1", [] { glPixelStorei(0x806E, -1); }, GL_INVALID_VALUE},
      {"storef alignment 2.6", [] { glPixelStoref(GL_UNPACK_ALIGNMENT, 2.6f); }, GL_INVALID_VALUE},
      {"storef image height -1.5", [] { glPixelStoref(0x806C, -1.5f); }, GL_INVALID_VALUE},
      {"storef pname", [] { glPixelStoref(0x0D06, 1.0f); }, GL_INVALID_ENUM},
      {"transfer zoom x", [] { glPixelTransferf(GL_ZOOM_X, 2.0f); }, GL_INVALID_ENUM},
      {"transfer zoom y", [] { glPixelTransferi(GL_ZOOM_Y, 2); }, GL_INVALID_ENUM},
      {"transfer 0x8024", [] { glPixelTransferf(0x8024, 2.0f); }, GL_INVALID_ENUM},
      {"map 0x0C6F", [&f3] { glPixelMapfv(0x0C6F, 1, f3); }, GL_INVALID_ENUM},
      {"map 0x0C7A", [&f3] { glPixelMapfv(0x0C7A, 1, f3); }, GL_INVALID_ENUM},
      {"I_TO_R size 0", [&f3] { glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 0, f3); }, GL_INVALID_VALUE},
      {"I_TO_I size 3", [&f3] { glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 3, f3); }, GL_INVALID_VALUE},
      {"S_TO_S size -2", [&f3] { glPixelMapfv(GL_PIXEL_MAP_S_TO_S, -2, f3); }, GL_INVALID_VALUE},
      {"R_TO_R size -1", [&f3] { glPixelMapfv(GL_PIXEL_MAP_R_TO_R, -1, f3); }, GL_INVALID_VALUE},
      {"uiv I_TO_A size 6", [] {
         // The array really has six entries, so the size is the one thing wrong: maps indexed by
         // colour index or stencil need a power of two, and 6 is not one.
         const GLuint v[6] = {};
         glPixelMapuiv(GL_PIXEL_MAP_I_TO_A, 6, v);
       }, GL_INVALID_VALUE},
      {"usv map 0", [] {
         const GLushort v[1] = {};
         glPixelMapusv(0, 1, v);
       }, GL_INVALID_ENUM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A dirty bit that is already set would hide a second marking, so the words are cleared before
    // the snapshot.
    clearDirty();
    slotLog = {};
    openBatch();
    const std::vector<unsigned char> before = snapshot();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_FALSE(batchOpen()) << "an invalid argument still flushes";
    // The flush closed the batch that the snapshot saw open. Reopening it removes that expected
    // difference, so whatever still differs was changed by the refused call.
    openBatch();
    EXPECT_TRUE(snapshot() == before);
    // The log lies outside the context, so the snapshot cannot show a slot call and the counts
    // need their own check.
    EXPECT_EQ(slotLog.store + slotLog.transfer + slotLog.map + slotLog.zoom, 0);
  }
  // Inside glBegin/glEnd every setter and getter refuses without flushing.
  GLfloat out[4] = {};
  // The arguments here are valid, so the begin mode alone causes the refusal.
  const std::function<void()> inBegin[] = {
      [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }, [] { glPixelStoref(GL_PACK_SWAP_BYTES, 1.0f); },
      [] { glPixelZoom(2, 2); },  [] { glPixelTransferf(GL_RED_SCALE, 2.0f); },
      [&f3] { glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 3, f3); }, [&out] { glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, out); },
  };
  for (const auto& call : inBegin) {
    // The mode is set before the snapshot so that it is part of both sides. No batch is reopened
    // in this loop: equal bytes also show that nothing was flushed.
    gc_->batch.DeferredMode = zticd::kDeferredInBegin;
    const std::vector<unsigned char> before = snapshot();
    call();
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    EXPECT_TRUE(snapshot() == before);
  }
  // Begin mode has to end here, or the getter below would report GL_INVALID_OPERATION before it
  // looked at the map name.
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_EQ(out[0], 0.0f);
  // A getter with a bad map records GL_INVALID_ENUM and writes nothing.
  glGetPixelMapfv(0x0C7A, out);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(out[0], 0.0f);
}

// Successful setters are checked for three things together: the converted value, the exact dirty
// bit and the one slot that is called. Store changes mark 0x4, transfer changes 0x8 and zoom 0x10.
TEST_F(PixelStateTest, StoreZoomAndTransferKeepTheirConvertedValues) {
  // Row order matters, since values carry over: swap bytes is set to 1 by the integer call before
  // 0.0 clears it, and row length is 3 before -0.4 brings it to 0. Most float values round half
  // away from zero (2.5 to 3, -2.5 to -3), but image height and skip images drop the fraction (2.9
  // to 2, 5.7 to 5).
  const struct {
    const char* what;
    std::function<void()> call;
    const int32_t* field;
    int32_t expected;
  } stores[] = {
      {"unpack alignment 8", [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 8); }, &p().store.unpack.alignment, 8},
      {"pack alignment 1", [] { glPixelStorei(GL_PACK_ALIGNMENT, 1); }, &p().store.pack.alignment, 1},
      {"swap bytes 7", [] { glPixelStorei(GL_UNPACK_SWAP_BYTES, 7); }, &p().store.unpack.swapBytes, 1},
      {"lsb first -1", [] { glPixelStorei(GL_PACK_LSB_FIRST, -1); }, &p().store.pack.lsbFirst, 1},
      {"storef swap 0.0", [] { glPixelStoref(GL_UNPACK_SWAP_BYTES, 0.0f); }, &p().store.unpack.swapBytes, 0},
      {"storef lsb 0.25", [] { glPixelStoref(GL_UNPACK_LSB_FIRST, 0.25f); }, &p().store.unpack.lsbFirst, 1},
      {"storef row length 2.5", [] { glPixelStoref(GL_UNPACK_ROW_LENGTH, 2.5f); }, &p().store.unpack.rowLength, 3},
      {"storef row length -0.4", [] { glPixelStoref(GL_UNPACK_ROW_LENGTH, -0.4f); }, &p().store.unpack.rowLength, 0},
      {"storef alignment 1.6", [] { glPixelStoref(GL_PACK_ALIGNMENT, 1.6f); }, &p().store.pack.alignment, 2},
      {"storef image height 2.9", [] { glPixelStoref(0x806E, 2.9f); }, &p().store.unpack.imageHeight, 2},
      {"storef skip images 5.7", [] { glPixelStoref(0x806B, 5.7f); }, &p().store.pack.skipImages, 5},
      {"skip rows 9", [] { glPixelStorei(GL_PACK_SKIP_ROWS, 9); }, &p().store.pack.skipRows, 9},
      {"skip pixels 4", [] { glPixelStorei(GL_UNPACK_SKIP_PIXELS, 4); }, &p().store.unpack.skipPixels, 4},
      {"transfer index shift 3", [] { glPixelTransferi(GL_INDEX_SHIFT, 3); }, &p().transfer.indexShift, 3},
      {"transfer index offset -2.5", [] { glPixelTransferf(GL_INDEX_OFFSET, -2.5f); }, &p().transfer.indexOffset,
       -3},
  };
  for (const auto& c : stores) {
    SCOPED_TRACE(c.what);
    clearDirty();
    slotLog = {};
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(*c.field, c.expected);
    // The table mixes two kinds of setter, told apart by the address of the field. The index shift
    // and offset rows expect the transfer bit and slot, the others those of the store.
    const bool transfer = c.field == &p().transfer.indexShift || c.field == &p().transfer.indexOffset;
    EXPECT_TRUE(onlySw7(transfer ? 0x8 : 0x4));
    EXPECT_EQ(slotLog.store, transfer ? 0 : 1);
    EXPECT_EQ(slotLog.transfer, transfer ? 1 : 0);
  }
  // Float transfer parameters are stored unclamped; the map flags as 0 or 1.
  const struct {
    GLenum pname;
    const float* field;
  } floats[] = {
      {GL_RED_SCALE, &p().transfer.scale[0]},  {GL_GREEN_SCALE, &p().transfer.scale[1]},
      {GL_BLUE_SCALE, &p().transfer.scale[2]}, {GL_ALPHA_SCALE, &p().transfer.scale[3]},
      {GL_DEPTH_SCALE, &p().transfer.scale[4]}, {GL_RED_BIAS, &p().transfer.bias[0]},
      {GL_GREEN_BIAS, &p().transfer.bias[1]},  {GL_BLUE_BIAS, &p().transfer.bias[2]},
      {GL_ALPHA_BIAS, &p().transfer.bias[3]},  {GL_DEPTH_BIAS, &p().transfer.bias[4]},
      {0x801C, &p().transfer.postConvolutionScale[0]}, {0x801F, &p().transfer.postConvolutionScale[3]},
      {0x8020, &p().transfer.postConvolutionBias[0]},  {0x8023, &p().transfer.postConvolutionBias[3]},
      {0x80B4, &p().transfer.postColorMatrixScale[0]}, {0x80B7, &p().transfer.postColorMatrixScale[3]},
      {0x80B8, &p().transfer.postColorMatrixBias[0]},  {0x80BB, &p().transfer.postColorMatrixBias[3]},
  };
  for (const auto& c : floats) {
    SCOPED_TRACE(c.pname);
    clearDirty();
    // -7.25 lies outside 0 to 1, so clamping would show, and it is exact in binary, so plain
    // equality is enough.
    glPixelTransferf(c.pname, -7.25f);
    EXPECT_EQ(*c.field, -7.25f);
    EXPECT_TRUE(onlySw7(0x8));
  }
  // Any non-zero value counts as true: 0.5 must give 1, where a cast to integer would give 0.
  glPixelTransferf(GL_MAP_COLOR, 0.5f);
  glPixelTransferi(GL_MAP_STENCIL, 3);
  EXPECT_EQ(p().transfer.mapColor, 1);
  EXPECT_EQ(p().transfer.mapStencil, 1);
  glPixelTransferf(GL_MAP_COLOR, 0.0f);
  EXPECT_EQ(p().transfer.mapColor, 0);
  // The transfer calls above left bit 0x8 set, which would make the exact check for 0x10 fail.
  clearDirty();
  slotLog = {};
  glPixelZoom(-2.0f, 0.5f);
  EXPECT_EQ(p().transfer.zoomX, -2.0f);
  EXPECT_EQ(p().transfer.zoomY, 0.5f);
  EXPECT_TRUE(onlySw7(0x10));
  EXPECT_EQ(slotLog.zoom, 1);
  EXPECT_EQ(takeError(), 0u);
}

// Values go in through one entry point and come back through another, so both the conversion to
// the stored form and the one out of it are exercised.
TEST_F(PixelStateTest, MapsConvertBySourceTypeAndReadBackInEveryType) {
  // fv: colour entries clamped, integer entries rounded half away from zero.
  const GLfloat toR[2] = {-1.0f, 2.0f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, toR);
  EXPECT_EQ(slotLog.mapType, 0x1406u);
  // The 9s are markers: the map has two entries, so f[2] must still be 9 after the read.
  GLfloat f[4] = {9, 9, 9, 9};
  glGetPixelMapfv(GL_PIXEL_MAP_I_TO_R, f);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 1.0f);
  EXPECT_EQ(f[2], 9.0f) << "only count entries are written";
  const GLfloat toI[1] = {-2.5f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 1, toI);
  glGetPixelMapfv(GL_PIXEL_MAP_I_TO_I, f);
  EXPECT_EQ(f[0], -3.0f);
  // usv: colour value / 65535 and back; integer entries zero-extended.
  const GLushort a[2] = {65535, 32768};
  clearDirty();
  // 32768 / 65535 is about 0.500008 as a float, and scaling back by 65535 must return exactly
  // 32768.
  glPixelMapusv(GL_PIXEL_MAP_A_TO_A, 2, a);
  EXPECT_EQ(slotLog.mapType, 0x1403u);
  EXPECT_TRUE(onlySw7(0x8));
  GLushort us[2] = {};
  glGetPixelMapusv(GL_PIXEL_MAP_A_TO_A, us);
  EXPECT_EQ(us[0], 65535);
  EXPECT_EQ(us[1], 32768);
  GLuint ui[2] = {};
  glGetPixelMapuiv(GL_PIXEL_MAP_A_TO_A, ui);
  // The stored 1.0 has to reach the full 32-bit maximum. A float cannot hold 4294967295 and rounds
  // it to 4294967296, one past the range, so this is the value where the conversion could
  // overflow.
  EXPECT_EQ(ui[0], 4294967295u);
  const GLushort s[2] = {0xFFFF, 7};
  glPixelMapusv(GL_PIXEL_MAP_S_TO_S, 2, s);
  glGetPixelMapuiv(GL_PIXEL_MAP_S_TO_S, ui);
  // 0xFFFF must come back as 65535; sign extension would give 4294967295 instead.
  EXPECT_EQ(ui[0], 65535u);
  EXPECT_EQ(ui[1], 7u);
  // uiv: integer entries unchanged (low 16 bits through usv); colour / 2^32-1.
  const GLuint big[2] = {0x12345678u, 0xFFFFFFFFu};
  glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 2, big);
  EXPECT_EQ(slotLog.mapType, 0x1405u);
  glGetPixelMapusv(GL_PIXEL_MAP_I_TO_I, us);
  EXPECT_EQ(us[0], 0x5678);
  EXPECT_EQ(us[1], 0xFFFF);
  glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, ui);
  EXPECT_EQ(ui[0], 0x12345678u);
  EXPECT_EQ(ui[1], 0xFFFFFFFFu);
  const GLuint half[1] = {0x80000000u};
  glPixelMapuiv(GL_PIXEL_MAP_B_TO_B, 1, half);
  glGetPixelMapfv(GL_PIXEL_MAP_B_TO_B, f);
  // 0x80000000 / (2^32 - 1) is very slightly above one half, hence the comparison with a
  // tolerance.
  EXPECT_FLOAT_EQ(f[0], 0.5f);
  // An x_TO_x map of size 0 returns to its one-entry default.
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, toR);
  // The two-entry map loaded just before makes the reset visible, as the count has to drop from 2
  // to 1.
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 0, toR);
  ASSERT_EQ(map(GL_PIXEL_MAP_R_TO_R).count, 1);
  glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, f);
  EXPECT_EQ(f[0], 0.0f);
  // Any non-negative size suits an x_TO_x map.
  const GLfloat three[3] = {0.25f, 0.5f, 0.75f};
  // Size 3 is no power of two and would be refused for I_TO_I, but a map indexed by a colour
  // component accepts it.
  glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 3, three);
  EXPECT_EQ(map(GL_PIXEL_MAP_G_TO_G).count, 3);
  EXPECT_EQ(takeError(), 0u);
}

// The parts build on each other: the last accepted size leaves a 32-entry I_TO_I map, which the
// refused sizes must not disturb.
TEST_F(PixelStateTest, MapSizesFromOneToTheMaximumAndNoMore) {
  for (int32_t size : {1, 16, 32}) {
    SCOPED_TRACE(size);
    // The getter takes no length and writes count entries, so the output buffer must be as long as
    // the map.
    std::vector<GLuint> in(size), out(size, 0);
    // Entries 1, 4, 7 and so on are all different and never zero, so a shifted or unwritten entry
    // shows up.
    for (int32_t i = 0; i < size; ++i) in[i] = static_cast<GLuint>(i * 3 + 1);
    glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, size, in.data());
    EXPECT_EQ(takeError(), 0u);
    ASSERT_EQ(map(GL_PIXEL_MAP_I_TO_I).count, size);
    glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, out.data());
    EXPECT_TRUE(in == out);
  }
  // Above GL_MAX_PIXEL_MAP_TABLE (32) a size is refused with
  // GL_INVALID_VALUE before any value is read (a short array is enough):
  // the 32-entry map stays, nothing is marked and the slot is not called.
  const GLuint few[4] = {};
  // The I_TO_I sizes are powers of two, so only the upper limit can refuse them, and 33 is the
  // first size past it. With four-byte entries, 1 << 30 would need 2^32 bytes, which wraps to 0 in
  // 32 bits.
  struct Refused {
    GLenum map;
    GLsizei size;
  } const refused[] = {
      {GL_PIXEL_MAP_I_TO_I, 64},         {GL_PIXEL_MAP_I_TO_I, 1 << 16},  {GL_PIXEL_MAP_I_TO_I, 1 << 30},
      {GL_PIXEL_MAP_R_TO_R, 33},         {GL_PIXEL_MAP_R_TO_R, 1 << 20},  {GL_PIXEL_MAP_R_TO_R, 0x7FFFFFFF},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.size);
    clearDirty();
    slotLog = {};
    glPixelMapuiv(r.map, r.size, few);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_TRUE(dirtyClean());
    EXPECT_EQ(slotLog.map, 0);
  }
  EXPECT_EQ(map(GL_PIXEL_MAP_I_TO_I).count, 32);
  // The last entry from the size 32 pass, 94, is still there, so the old contents survived along
  // with the count.
  EXPECT_EQ(static_cast<const int32_t*>(map(GL_PIXEL_MAP_I_TO_I).entries)[31], 31 * 3 + 1);
  EXPECT_EQ(map(GL_PIXEL_MAP_R_TO_R).count, 1);
  // A failed allocation is reported and keeps the old map, also for the
  // reset to the default.
  const GLfloat two[2] = {0.5f, 0.25f};
  glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 2, two);
  // Loading the two-entry map marked state. Clearing it here lets the final check speak for the
  // failed calls alone.
  clearDirty();
  const auto alloc = gc_->services.alloc;
  gc_->services.alloc = failingAlloc;
  // Going from two entries to one still asks for new memory, so the old block is not reused even
  // when the new map would fit.
  glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 1, two);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 0, two);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  // The real allocator goes back before anything else runs, so the failure is limited to the two
  // calls above.
  gc_->services.alloc = alloc;
  GLfloat f[2] = {};
  ASSERT_EQ(map(GL_PIXEL_MAP_B_TO_B).count, 2);
  glGetPixelMapfv(GL_PIXEL_MAP_B_TO_B, f);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(f[1], 0.25f);
  EXPECT_TRUE(dirtyClean());
}

// Values set before the push differ from those set after it, so each check after the pop tells
// whether that piece of state was restored.
TEST_F(PixelStateTest, PixelModeGroupCarriesTransferAndZoomButNotMapsOrStore) {
  glPixelTransferf(GL_RED_SCALE, 3.0f);
  glPixelZoom(2.0f, 4.0f);
  const GLfloat one[1] = {0.5f};
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPixelTransferf(GL_RED_SCALE, 5.0f);
  // The shift was not set before the push, so the pop must bring back its default of 0.
  glPixelTransferi(GL_INDEX_SHIFT, 2);
  glPixelZoom(1.0f, 1.0f);
  // Store and map are changed between push and pop on purpose. Had the group carried them, the pop
  // would bring back alignment 4 and a map entry of 0.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 1, one);
  glPopAttrib();
  EXPECT_EQ(p().transfer.scale[0], 3.0f);
  EXPECT_EQ(p().transfer.indexShift, 0);
  EXPECT_EQ(p().transfer.zoomX, 2.0f);
  EXPECT_EQ(p().transfer.zoomY, 4.0f);
  EXPECT_EQ(p().store.unpack.alignment, 2);
  // Colour maps keep their entries as floats, so this one is read as a float, unlike the integer
  // entries of I_TO_I.
  EXPECT_EQ(*static_cast<const float*>(map(GL_PIXEL_MAP_R_TO_R).entries), 0.5f);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
