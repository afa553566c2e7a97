// The software cursor's side of DxgkDdiSetPointerShape and
// DxgkDdiSetPointerPosition: the per-source records in the shared status
// block, the two image buffers a new shape alternates between (mono shapes
// as 32-bit pixels with alpha, colour and masked colour as they come, turned
// to the source's rotation), the refusals that leave no valid shape, and
// the visible, moved and hidden flags a position sets for the redraw.
#include <dxgk/dxgk_present.h>

#include <cstring>
#include <vector>

#include "adapter/ddi_table.h"
#include "adapter_control.h"
#include "adapter/adapter_lifecycle.h"
#include "gpu/engine_2d.h"
#include "gpu/software_cursor.h"
#include "gpu_fixture.h"

namespace {

constexpr uint32_t kMono = 0x1, kColour = 0x2, kMasked = 0x4;

class SoftwareCursorTest : public GpuAdapterTest {
 protected:
  void SetUp() override {
    GpuAdapterTest::SetUp();
    adapter()->softwareCursorEnabled = 1;
    ASSERT_EQ(ZtgmStartSoftwareCursor(adapter()), 1u);
    for (uint32_t s = 0; s < 3; ++s) {
      adapter()->gpu.present.views[s].bitsPerPixel = 32;
      adapter()->gpu.present.views[s].modeWidth = 1024;
      adapter()->gpu.present.views[s].modeHeight = 768;
    }
    ASSERT_NE(adapter()->shareInfo, nullptr);
    ZtgmInitSoftwareCursorSlots(adapter());
  }
  // Word w of source s's record (from byte 92 of the status block, 15 words each).
  uint32_t& record(uint32_t s, uint32_t w) { return adapter()->shareInfo[23 + s * 15 + w]; }
  // Pixel (row, column) of image buffer `index` of source s, as video memory holds it.
  uint32_t image(uint32_t s, uint32_t index, uint32_t row, uint32_t column) {
    uint32_t v;
    std::memcpy(&v,
                ztplat::adapterVideoMemory(ztplat::adapterDefault()) + adapter()->cursorBase + s * 0xC000 +
                    index * 0x4000 + row * 256 + column * 4,
                4);
    return v;
  }
  NTSTATUS shape(uint32_t flags, uint32_t width, uint32_t height, uint32_t pitch, const void* pixels,
                 uint32_t source = 0) {
    DXGKARG_SETPOINTERSHAPE a{};
    a.Flags = flags;
    a.Width = width;
    a.Height = height;
    a.Pitch = pitch;
    a.pPixels = pixels;
    a.VidPnSourceId = source;
    a.XHot = 3;
    a.YHot = 5;
    return ZtGSetPointerShape_mrd(adapter(), &a);
  }
  NTSTATUS position(int32_t x, int32_t y, bool visible, uint32_t source = 0) {
    DXGKARG_SETPOINTERPOSITION a{};
    a.VidPnSourceId = source;
    a.X = x;
    a.Y = y;
    a.Flags = visible ? DXGK_POINTERPOSITION_VISIBLE : 0;
    return ZtGSetPointerPosition_mrd(adapter(), &a);
  }
};

TEST_F(SoftwareCursorTest, ShapesAlternateBetweenTheTwoImageBuffers) {
  const uint32_t area = adapter()->cursorBase;
  const auto cpu = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(adapter()->gpu.pointer.areaCpu));
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(record(s, 8), cpu + s * 0xC000) << s;
    EXPECT_EQ(record(s, 9), cpu + s * 0xC000 + 0x4000) << s;
    EXPECT_EQ(record(s, 10), area + s * 0xC000) << s;
    EXPECT_EQ(record(s, 11), area + s * 0xC000 + 0x4000) << s;
    EXPECT_EQ(record(s, 12), area + s * 0xC000 + 0x8000) << s;
  }
  const uint32_t colour[2] = {0xFF112233, 0x80445566};
  ASSERT_EQ(shape(kColour, 2, 1, 8, colour), STATUS_SUCCESS);
  EXPECT_EQ(record(0, 0), 1u);
  EXPECT_EQ(record(0, 7), 4u);
  EXPECT_EQ(record(0, 3), 3u);
  EXPECT_EQ(record(0, 4), 5u);
  EXPECT_EQ(record(0, 13) & 1, 1u);
  EXPECT_EQ(image(0, 1, 0, 0), 0xFF112233u);
  EXPECT_EQ(image(0, 1, 0, 1), 0x80445566u);
  EXPECT_EQ(image(0, 1, 0, 2), 0u);
  // Masked colour goes to the other buffer as it comes.
  const uint32_t masked[1] = {0xFFFFFFFF};
  ASSERT_EQ(shape(kMasked, 1, 1, 4, masked), STATUS_SUCCESS);
  EXPECT_EQ(record(0, 0), 0u);
  EXPECT_EQ(record(0, 7), 2u);
  EXPECT_EQ(image(0, 0, 0, 0), 0xFFFFFFFFu);
  // Mono: each AND and XOR bit pair becomes a 32-bit pixel.
  const uint8_t mono[4] = {0x30, 0x00,   // AND: pixels 2, 3
                           0x50, 0x80};  // XOR: pixels 1, 3, 8
  ASSERT_EQ(shape(kMono, 16, 1, 2, mono), STATUS_SUCCESS);
  EXPECT_EQ(record(0, 0), 1u);
  EXPECT_EQ(record(0, 7), 1u);
  EXPECT_EQ(image(0, 1, 0, 0), 0xFF000000u);  // AND 0 XOR 0: black
  EXPECT_EQ(image(0, 1, 0, 1), 0xFFFFFFFFu);  // AND 0 XOR 1: white
  EXPECT_EQ(image(0, 1, 0, 2), 0x00000000u);  // AND 1 XOR 0: transparent
  EXPECT_EQ(image(0, 1, 0, 3), 0x80000000u);  // AND 1 XOR 1: inverting
  EXPECT_EQ(image(0, 1, 0, 4), 0xFF000000u);
  EXPECT_EQ(image(0, 1, 0, 8), 0xFFFFFFFFu);  // the second byte of the row
  EXPECT_EQ(image(0, 1, 0, 9), 0xFF000000u);
  EXPECT_EQ(image(0, 1, 0, 16), 0u);          // the rest of the buffer was zeroed
  EXPECT_EQ(extraBlocks(), 0);                // the temporary image is freed
  // A source shown through a packed-pixel surface takes the shape turned by
  // the surface's rotation (2: a quarter, 3: half, 4: three quarters): the
  // first two pixels land here; a rotation outside 2-4, or one of a source
  // without a packed-pixel surface, turns nothing.
  struct Turn {
    uint32_t valid, rotation;
    uint32_t firstRow, firstColumn, secondRow, secondColumn;
  } turns[] = {
      {0, 3, 0, 0, 0, 1},   {1, 2, 63, 0, 62, 0}, {1, 3, 63, 63, 63, 62},
      {1, 4, 0, 63, 1, 63}, {1, 5, 0, 0, 0, 1},   {1, 1, 0, 0, 0, 1},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(testing::Message() << t.valid << " " << t.rotation);
    adapter()->gpu.packedRecords[2].valid = t.valid;
    adapter()->gpu.packedRecords[2].sourceRotation = t.rotation;
    ASSERT_EQ(shape(kColour, 2, 1, 8, colour, 2), STATUS_SUCCESS);
    const uint32_t buffer = record(2, 0);
    EXPECT_EQ(image(2, buffer, t.firstRow, t.firstColumn), 0xFF112233u);
    EXPECT_EQ(image(2, buffer, t.secondRow, t.secondColumn), 0x80445566u);
  }
}

TEST_F(SoftwareCursorTest, RefusedShapesLeaveNoValidShape) {
  const uint32_t pixels[64 * 65] = {};
  struct Row {
    uint32_t width, height, bitsPerPixel, modeWidth, modeHeight, linkedAdapters;
    NTSTATUS status;
  } rows[] = {
      {65, 4, 32, 1024, 768, 1, STATUS_NO_MEMORY},
      {4, 65, 32, 1024, 768, 1, STATUS_NO_MEMORY},
      {4, 4, 8, 1024, 768, 1, STATUS_UNSUCCESSFUL},
      {4, 4, 24, 1024, 768, 1, STATUS_UNSUCCESSFUL},
      {4, 4, 32, 400, 300, 1, STATUS_UNSUCCESSFUL},
      {4, 4, 32, 1024, 768, 3, STATUS_UNSUCCESSFUL},  // a chained set of more than two
      {4, 4, 32, 1024, 768, 2, STATUS_SUCCESS},
      {4, 4, 16, 1024, 768, 1, STATUS_SUCCESS},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width * 1000 + r.bitsPerPixel * 10 + r.linkedAdapters);
    adapter()->linked = 0;
    ASSERT_EQ(shape(kColour, 4, 4, 16, pixels), STATUS_SUCCESS);
    adapter()->linked = r.linkedAdapters > 1;
    adapter()->linkedCount = r.linkedAdapters;
    adapter()->gpu.present.views[0].bitsPerPixel = r.bitsPerPixel;
    adapter()->gpu.present.views[0].modeWidth = r.modeWidth;
    adapter()->gpu.present.views[0].modeHeight = r.modeHeight;
    EXPECT_EQ(shape(kColour, r.width, r.height, 256, pixels), r.status);
    EXPECT_EQ(record(0, 13) & 1, r.status == STATUS_SUCCESS ? 1u : 0u);
    adapter()->gpu.present.views[0].bitsPerPixel = 32;
    adapter()->gpu.present.views[0].modeWidth = 1024;
    adapter()->gpu.present.views[0].modeHeight = 768;
  }
  adapter()->linked = 0;
  adapter()->linkedCount = 1;
}

// Where the software cursor is not drawn: a linked set spanning one
// desktop, clone mode (the clone-scaling option 0x20000000 with a
// multi-path set, SAMM off) and a utility escape in progress refuse a
// visible position and hide the cursor at its old position; clone mode also
// refuses a shape. A multi-path set in SAMM, or without the option, is no
// clone.
TEST_F(SoftwareCursorTest, PositionsAreRefusedWhileSpanningInCloneModeOrDuringAnEscape) {
  AdapterContext* a = adapter();
  GpuAdapterState& g = a->gpu;
  const uint32_t pixels[1] = {0xFF00FF00};
  struct Row {
    const char* what;
    uint32_t surround, views, option, multiPath, samm, escape;
    NTSTATUS result;
  };
  const Row rows[] = {
      {"spanning", 1, 3, 0, 0, 0, 0, STATUS_UNSUCCESSFUL},
      {"surround over two views", 1, 2, 0, 0, 0, 0, STATUS_SUCCESS},
      {"clone", 0, 1, 0x20000000, 1, 0, 0, STATUS_UNSUCCESSFUL},
      {"multi-path in SAMM", 0, 1, 0x20000000, 1, 1, 0, STATUS_SUCCESS},
      {"multi-path without the option", 0, 1, 0, 1, 0, 0, STATUS_SUCCESS},
      {"escape in progress", 0, 1, 0, 0, 0, 1, STATUS_UNSUCCESSFUL},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.what);
    g.present.surround = g.present.viewCount = g.present.optionWord = g.multiPathFlag = g.sammFlag = 0;
    a->control.utilityEscapeInProgress = 0;
    ASSERT_EQ(shape(kColour, 1, 1, 4, pixels), STATUS_SUCCESS);
    ASSERT_EQ(position(10, 20, true), STATUS_SUCCESS);
    g.present.surround = k.surround;
    g.present.viewCount = k.views;
    g.present.optionWord = k.option;
    g.multiPathFlag = k.multiPath;
    g.sammFlag = k.samm;
    a->control.utilityEscapeInProgress = k.escape;
    EXPECT_EQ(position(30, 40, true), k.result);
    const bool shown = k.result == STATUS_SUCCESS;
    EXPECT_EQ(record(0, 13) & 0x2, shown ? 0x2u : 0u);
    EXPECT_EQ(record(0, 1), shown ? 30u : 10u);
    const bool clone = k.option && k.multiPath && !k.samm;
    EXPECT_EQ(shape(kColour, 1, 1, 4, pixels), clone ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS);
    EXPECT_EQ(record(0, 13) & 0x1, clone ? 0u : 0x1u);
  }
  // The pointer's time is kept for the dynamic clocks whether the position
  // is shown or refused.
  a->dynamicClockSupported = a->dynamicClockOn = 1;
  a->clockFrozen = 0;
  for (uint32_t escape : {0u, 1u}) {
    a->lastPointerActivity = 0;
    a->control.utilityEscapeInProgress = escape;
    EXPECT_EQ(position(12, 22, true), escape ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS);
    EXPECT_NE(a->lastPointerActivity, 0) << escape;
  }
  g.present.surround = g.present.viewCount = g.present.optionWord = g.multiPathFlag = g.sammFlag = 0;
  a->control.utilityEscapeInProgress = 0;
}

TEST_F(SoftwareCursorTest, PositionsSetTheVisibleAndMovedFlagsAndHideTheOtherSources) {
  const uint32_t pixels[1] = {0xFF00FF00};
  // Without a shape a visible pointer is refused and stays hidden.
  EXPECT_EQ(position(10, 20, true), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(record(0, 13) & 2, 0u);
  ASSERT_EQ(shape(kColour, 1, 1, 4, pixels), STATUS_SUCCESS);
  // Sources 0 and 2 have packed-pixel monitors; source 1 does not.
  adapter()->gpu.present.packedPixelSourceMask = 0x5;
  record(1, 13) |= 0x2;
  record(2, 13) |= 0x2;
  record(0, 13) |= 0x4;
  ASSERT_EQ(position(10, 20, true), STATUS_SUCCESS);
  EXPECT_EQ(record(0, 1), 10u);
  EXPECT_EQ(record(0, 2), 20u);
  EXPECT_EQ(record(0, 13) & 0x6, 0x2u);
  EXPECT_EQ(adapter()->gpu.cursorMovedFlags[0] & 0x4, 0x4u);
  EXPECT_EQ(record(2, 13) & 0x2, 0u);  // hidden for its redraw
  EXPECT_EQ(adapter()->gpu.cursorMovedFlags[2] & 0x4, 0x4u);
  EXPECT_EQ(record(1, 13) & 0x2, 0x2u);
  EXPECT_EQ(adapter()->gpu.cursorMovedFlags[1] & 0x4, 0u);
  // A hidden cursor already taken off the screen is left as it is.
  adapter()->gpu.cursorMovedFlags[2] = 0;
  record(2, 13) |= 0x6;
  ASSERT_EQ(position(10, 20, true), STATUS_SUCCESS);
  EXPECT_EQ(record(2, 13) & 0x2, 0x2u);
  EXPECT_EQ(adapter()->gpu.cursorMovedFlags[2], 0u);
  // Hidden: off, at the position it had.
  adapter()->gpu.cursorMovedFlags[0] = 0;
  ASSERT_EQ(position(30, 40, false), STATUS_SUCCESS);
  EXPECT_EQ(record(0, 13) & 0x2, 0u);
  EXPECT_EQ(record(0, 1), 10u);
  EXPECT_EQ(adapter()->gpu.cursorMovedFlags[0], 0u);
  // A low mode refuses and hides.
  ASSERT_EQ(position(10, 20, true), STATUS_SUCCESS);
  adapter()->gpu.present.views[0].modeWidth = 320;
  adapter()->gpu.present.views[0].modeHeight = 240;
  EXPECT_EQ(position(11, 21, true), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(record(0, 13) & 0x2, 0u);
  EXPECT_EQ(record(0, 1), 10u);
  adapter()->gpu.present.views[0].modeWidth = 1024;
  adapter()->gpu.present.views[0].modeHeight = 768;
  // With the software-cursor word cleared the DDI takes the hardware path;
  // a request that still reaches the software path fails and hides.
  ASSERT_EQ(position(10, 20, true), STATUS_SUCCESS);
  adapter()->softwareCursorEnabled = 0;
  EXPECT_FALSE(ZtgmSoftwareCursorActive(adapter()));
  DXGKARG_SETPOINTERPOSITION late{};
  late.X = 12;
  late.Y = 22;
  late.Flags = DXGK_POINTERPOSITION_VISIBLE;
  EXPECT_EQ(ZtgmSoftwareCursorSetPosition(adapter(), &late), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(record(0, 13) & 0x2, 0u);
}

}  // namespace
