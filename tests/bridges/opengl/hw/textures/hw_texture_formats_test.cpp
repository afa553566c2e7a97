// The texture format choice for every internal format, with and without
// GL_GENERATE_MIPMAP, the chip format of each chosen id, and the adapter's
// format table by chip class.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "chip/cil_views.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/textures/hw_texture_formats.h"
#include "pixel/texture_formats.h"

namespace zticd_test {
namespace {

using namespace zticd;

// One expectation per internal format. The rows are filled by position and the fields share one
// type, so two swapped values still compile. In {GL_LUMINANCE4_ALPHA4, 33, 92, 69, 28, 8} the
// choice is id 33 with chip format 92, and id 69 with chip format 28 once mipmaps are generated.
struct Row {
  uint32_t internalFormat;
  // Id 0 is a real answer here: GL_ALPHA gives id 0, whose chip format is 65. In a chip format, 0
  // is instead what the lookup returns for an id without an entry.
  uint32_t id, cil;          // flag clear
  // Formats whose choice does not depend on the flag repeat id and cil here. Others move to
  // another id, as 0x83F1 goes from 56 to 46, the id GL_RGB5_A1 has.
  uint32_t mipId, mipCil;    // GL_GENERATE_MIPMAP on
  // Belongs to id, not to mipId: GL_LUMINANCE has 8 for id 11, although its mipmap id 69 has 32 in
  // the GL_RGBA8 row. A block figure of 64 comes to 4 bits a texel.
  uint32_t bits;             // bits per texel (per 4x4 block) of the id
};

// Every internal format the choice names, in the order of its table.
const Row kRows[] = {
    {1, 11, 89, 69, 28, 8}, {GL_LUMINANCE, 11, 89, 69, 28, 8}, {GL_LUMINANCE4, 11, 89, 69, 28, 8},
    {GL_LUMINANCE8, 11, 89, 69, 28, 8},
    {2, 34, 117, 69, 28, 16}, {GL_LUMINANCE_ALPHA, 34, 117, 69, 28, 16},
    {GL_LUMINANCE6_ALPHA2, 34, 117, 69, 28, 16}, {GL_LUMINANCE8_ALPHA8, 34, 117, 69, 28, 16},
    {GL_STENCIL_INDEX, 90, 132, 90, 132, 8}, {GL_STENCIL_INDEX1, 90, 132, 90, 132, 8},
    {GL_STENCIL_INDEX4, 90, 132, 90, 132, 8}, {GL_STENCIL_INDEX8, 90, 132, 90, 132, 8},
    {GL_STENCIL_INDEX16, 90, 132, 90, 132, 8},
    {GL_DEPTH_COMPONENT24, 52, 45, 52, 45, 32},
    {GL_ALPHA, 0, 65, 0, 65, 8}, {GL_ALPHA4, 0, 65, 0, 65, 8}, {GL_ALPHA8, 0, 65, 0, 65, 8},
    {GL_R3_G3_B2, 44, 82, 44, 82, 16}, {GL_RGB4, 44, 82, 44, 82, 16}, {GL_RGB5, 44, 82, 44, 82, 16},
    {GL_RGB565, 44, 82, 44, 82, 16},
    {GL_ALPHA12, 3, 121, 3, 121, 16}, {GL_ALPHA16, 3, 121, 3, 121, 16},
    {GL_LUMINANCE12, 14, 91, 69, 28, 16}, {GL_LUMINANCE16, 14, 91, 69, 28, 16},
    {GL_LUMINANCE4_ALPHA4, 33, 92, 69, 28, 8},
    {GL_LUMINANCE12_ALPHA4, 37, 120, 69, 28, 32}, {GL_LUMINANCE12_ALPHA12, 37, 120, 69, 28, 32},
    {GL_LUMINANCE16_ALPHA16, 37, 120, 69, 28, 32},
    {GL_INTENSITY, 22, 126, 69, 28, 8}, {GL_INTENSITY4, 22, 126, 69, 28, 8}, {GL_INTENSITY8, 22, 126, 69, 28, 8},
    {GL_INTENSITY12, 25, 127, 48, 11, 16}, {GL_INTENSITY16, 25, 127, 48, 11, 16},
    {GL_RGBA2, 45, 85, 45, 85, 16}, {GL_RGBA4, 45, 85, 45, 85, 16},
    {GL_RGB5_A1, 46, 84, 46, 84, 16},
    {GL_RGB10_A2, 89, 24, 89, 24, 32},
    {GL_RGBA12, 48, 11, 48, 11, 64}, {GL_RGBA16, 48, 11, 48, 11, 64},
    {GL_DEPTH_COMPONENT16, 51, 55, 51, 55, 16},
    {GL_DEPTH_COMPONENT32, 54, 40, 54, 40, 32}, {GL_DEPTH_COMPONENT32F, 54, 40, 54, 40, 32},
    {GL_R8, 91, 61, 91, 61, 8}, {GL_R16, 92, 56, 92, 56, 16}, {GL_RG8, 101, 49, 101, 49, 16},
    {GL_RG16, 102, 35, 102, 35, 32}, {GL_R16F, 93, 54, 93, 54, 16}, {GL_R32F, 94, 41, 94, 41, 32},
    {GL_RG16F, 103, 34, 103, 34, 32}, {GL_RG32F, 104, 16, 104, 16, 64},
    {GL_R8I, 95, 64, 95, 64, 8}, {GL_R8UI, 96, 62, 96, 62, 8}, {GL_R16I, 97, 59, 97, 59, 16},
    {GL_R16UI, 98, 57, 98, 57, 16}, {GL_R32I, 99, 43, 99, 43, 32}, {GL_R32UI, 100, 42, 100, 42, 32},
    {GL_RG8I, 105, 52, 105, 52, 16}, {GL_RG8UI, 106, 50, 106, 50, 16}, {GL_RG16I, 107, 38, 107, 38, 32},
    {GL_RG16UI, 108, 36, 108, 36, 32}, {GL_RG32I, 109, 18, 109, 18, 64}, {GL_RG32UI, 110, 17, 110, 17, 64},
    {0x83A0, 55, 70, 44, 82, 64}, {0x83A1, 55, 70, 44, 82, 64}, {0x83F0, 55, 70, 44, 82, 64},
    {0x83A2, 58, 74, 69, 28, 128}, {0x83A5, 58, 74, 69, 28, 128}, {0x83F3, 58, 74, 69, 28, 128},
    {0x83A3, 61, 1, 69, 28, 64}, {0x8C70, 61, 1, 69, 28, 64},
    {0x83A4, 63, 9, 69, 28, 128}, {0x8C72, 63, 9, 69, 28, 128},
    {0x83A6, 57, 72, 46, 84, 128}, {0x83F2, 57, 72, 46, 84, 128},
    {0x83F1, 56, 70, 46, 84, 64},
    {GL_DEPTH_STENCIL, 60, 149, 60, 149, 32}, {GL_DEPTH24_STENCIL8, 60, 149, 60, 149, 32},
    {GL_RGBA32F, 80, 2, 80, 2, 128}, {GL_LUMINANCE_ALPHA32F_ARB, 80, 2, 80, 2, 128},
    {GL_RGB32F, 87, 6, 87, 6, 96},
    {GL_ALPHA32F_ARB, 10, 123, 80, 2, 32}, {GL_INTENSITY32F_ARB, 32, 53, 80, 2, 32},
    {GL_LUMINANCE32F_ARB, 21, 125, 80, 2, 32},
    {GL_RGBA16F, 79, 10, 79, 10, 64}, {GL_RGB16F, 79, 10, 79, 10, 64}, {GL_LUMINANCE_ALPHA16F_ARB, 79, 10, 79, 10, 64},
    {GL_ALPHA16F_ARB, 10, 123, 79, 10, 32}, {GL_INTENSITY16F_ARB, 32, 53, 79, 10, 32},
    {GL_LUMINANCE16F_ARB, 21, 125, 79, 10, 32},
    {GL_R11F_G11F_B10F, 88, 26, 88, 26, 32},
    {GL_RGB9_E5, 86, 67, 69, 28, 32},
    {GL_SRGB, 81, 29, 69, 28, 32}, {GL_SRGB8, 81, 29, 69, 28, 32}, {GL_SRGB_ALPHA, 81, 29, 69, 28, 32},
    {GL_SRGB8_ALPHA8, 81, 29, 69, 28, 32}, {GL_SLUMINANCE_ALPHA, 81, 29, 69, 28, 32},
    {GL_SLUMINANCE8_ALPHA8, 81, 29, 69, 28, 32}, {GL_SLUMINANCE, 81, 29, 69, 28, 32},
    {GL_SLUMINANCE8, 81, 29, 69, 28, 32},
    {0x8C4C, 82, 71, 44, 82, 64}, {0x8C4D, 83, 71, 46, 84, 64}, {0x8C4E, 84, 73, 46, 84, 128},
    {0x8C4F, 85, 75, 69, 28, 128},
    {0x8C71, 62, 5, 70, 31, 64}, {0x8C73, 64, 15, 70, 31, 128},
    {GL_DEPTH32F_STENCIL8, 111, 20, 111, 20, 64},
    {GL_RGBA32UI, 71, 3, 71, 3, 128}, {GL_ALPHA32UI_EXT, 71, 3, 71, 3, 128},
    {GL_INTENSITY32UI_EXT, 71, 3, 71, 3, 128}, {GL_LUMINANCE32UI_EXT, 71, 3, 71, 3, 128},
    {GL_LUMINANCE_ALPHA32UI_EXT, 71, 3, 71, 3, 128},
    {GL_RGB32UI, 77, 7, 77, 7, 96},
    {GL_RGBA16UI, 73, 12, 73, 12, 64}, {GL_RGB16UI, 73, 12, 73, 12, 64}, {GL_ALPHA16UI_EXT, 73, 12, 73, 12, 64},
    {GL_INTENSITY16UI_EXT, 73, 12, 73, 12, 64}, {GL_LUMINANCE16UI_EXT, 73, 12, 73, 12, 64},
    {GL_LUMINANCE_ALPHA16UI_EXT, 73, 12, 73, 12, 64},
    {GL_RGBA8UI, 75, 30, 75, 30, 32}, {GL_RGB8UI, 75, 30, 75, 30, 32}, {GL_ALPHA8UI_EXT, 75, 30, 75, 30, 32},
    {GL_INTENSITY8UI_EXT, 75, 30, 75, 30, 32}, {GL_LUMINANCE8UI_EXT, 75, 30, 75, 30, 32},
    {GL_LUMINANCE_ALPHA8UI_EXT, 75, 30, 75, 30, 32},
    {GL_RGBA32I, 72, 4, 72, 4, 128}, {GL_ALPHA32I_EXT, 72, 4, 72, 4, 128}, {GL_INTENSITY32I_EXT, 72, 4, 72, 4, 128},
    {GL_LUMINANCE32I_EXT, 72, 4, 72, 4, 128}, {GL_LUMINANCE_ALPHA32I_EXT, 72, 4, 72, 4, 128},
    {GL_RGB32I, 78, 8, 78, 8, 96},
    {GL_RGBA16I, 74, 14, 74, 14, 64}, {GL_RGB16I, 74, 14, 74, 14, 64}, {GL_ALPHA16I_EXT, 74, 14, 74, 14, 64},
    {GL_INTENSITY16I_EXT, 74, 14, 74, 14, 64}, {GL_LUMINANCE16I_EXT, 74, 14, 74, 14, 64},
    {GL_LUMINANCE_ALPHA16I_EXT, 74, 14, 74, 14, 64},
    {GL_RGBA8I, 76, 32, 76, 32, 32}, {GL_RGB8I, 76, 32, 76, 32, 32}, {GL_ALPHA8I_EXT, 76, 32, 76, 32, 32},
    {GL_INTENSITY8I_EXT, 76, 32, 76, 32, 32}, {GL_LUMINANCE8I_EXT, 76, 32, 76, 32, 32},
    {GL_LUMINANCE_ALPHA8I_EXT, 76, 32, 76, 32, 32},
    {GL_COMPRESSED_RED_RGTC1, 65, 76, 69, 28, 64}, {GL_COMPRESSED_SIGNED_RED_RGTC1, 66, 77, 70, 31, 64},
    {GL_COMPRESSED_RG_RGTC2, 67, 78, 69, 28, 128}, {GL_COMPRESSED_SIGNED_RG_RGTC2, 68, 79, 70, 31, 128},
    {0xAFFFF, 47, 80, 47, 80, 32},
    // Everything else is RGBA8.
    {GL_RGB, 69, 28, 69, 28, 32}, {GL_RGBA, 69, 28, 69, 28, 32}, {3, 69, 28, 69, 28, 32}, {4, 69, 28, 69, 28, 32},
    {GL_RGB8, 69, 28, 69, 28, 32}, {GL_RGBA8, 69, 28, 69, 28, 32}, {0x12345, 69, 28, 69, 28, 32},
};

// Runs without a context, which works because no row's answer depends on one. GL_DEPTH_COMPONENT
// is the format that does depend on it, so it is left out of kRows and has its own tests below.
TEST(HwTextureFormatChoice, EveryInternalFormatGivesItsIdAndChipFormat) {
  for (const Row& r : kRows) {
    // The checks are non-fatal, so one wrong row does not hide the later ones; the trace says
    // which format a failure belongs to.
    SCOPED_TRACE(testing::Message() << "internal format 0x" << std::hex << r.internalFormat);
    EXPECT_EQ(hwChooseTextureFormat(nullptr, r.internalFormat, 0, 0), r.id);
    EXPECT_EQ(hwChooseTextureFormat(nullptr, r.internalFormat, 1, 0), r.mipId);
    // The third word changes nothing.
    EXPECT_EQ(hwChooseTextureFormat(nullptr, r.internalFormat, 0, 0x1401), r.id);
    // Looks up the expected id rather than the one returned above, so a wrong choice does not also
    // show up as a wrong table entry.
    EXPECT_EQ(hwFormatTableEntry(r.id), r.cil);
    EXPECT_EQ(hwFormatTableEntry(r.mipId), r.mipCil);
    // The id indexes the table directly, so a new row must keep its id inside it; the highest in
    // kRows is 111.
    EXPECT_EQ(textureFormatTable[r.id].bitsPerTexel, r.bits);
  }
}

// With no context there is no depth view to follow, and the choice falls back to 52, the id
// GL_DEPTH_COMPONENT24 has, whatever the mipmap flag.
TEST(HwTextureFormatChoice, DepthComponentWithoutAContextIsD24) {
  EXPECT_EQ(hwChooseTextureFormat(nullptr, GL_DEPTH_COMPONENT, 0, 0), 52u);
  EXPECT_EQ(hwChooseTextureFormat(nullptr, GL_DEPTH_COMPONENT, 1, 0), 52u);
}

// GL_DEPTH_COMPONENT takes the layout of the context's depth view.
TEST(HwTextureFormatChoice, DepthComponentFollowsTheDepthView) {
  // Three views lead to the id with the same chip format: 55 to 51, 40 to 54 and 45 to 52. A view
  // of 149 gives 52 as well, not id 60, which is the choice for GL_DEPTH24_STENCIL8.
  const struct {
    uint32_t viewFormat;
    uint32_t id;
  } cases[] = {{55, 51}, {40, 54}, {45, 52}, {149, 52}};
  // Both start zeroed and outlive the test, while the view they lead to is a local. The pointers
  // are therefore cleared again before the test ends.
  static GlContext gc{};
  static HwContext hw{};
  CilViewDesc view{};
  // The choice reaches the view's format through this chain: GL context, back-end context, depth
  // view.
  gc.hw.device.hwContext = &hw;
  hw.depthStencilView = &view;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.viewFormat);
    // The same view object is changed in place, so an answer remembered from the previous turn
    // would fail here.
    view.format = c.viewFormat;
    EXPECT_EQ(hwChooseTextureFormat(&gc, GL_DEPTH_COMPONENT, 0, 0), c.id);
    EXPECT_EQ(hwChooseTextureFormat(&gc, GL_DEPTH_COMPONENT, 1, 0), c.id);
    // With the view at 40 the unsized format gives 54, yet this one must still give 51.
    EXPECT_EQ(hwChooseTextureFormat(&gc, GL_DEPTH_COMPONENT16, 0, 0), 51u) << "a sized format keeps its own";
  }
  // The chain is taken apart from its far end. Clearing hwContext first would leave the case of a
  // context without a depth view untested.
  hw.depthStencilView = nullptr;
  EXPECT_EQ(hwChooseTextureFormat(&gc, GL_DEPTH_COMPONENT, 0, 0), 52u) << "no depth view";
  gc.hw.device.hwContext = nullptr;
  EXPECT_EQ(hwChooseTextureFormat(&gc, GL_DEPTH_COMPONENT, 0, 0), 52u) << "no back-end context";
}

// The table row by row (ids 0-111) as the chip classes with a table hold it.
TEST(HwTextureFormatTable, EntriesByIdAndChipClass) {
  // The position is the id: the first four lines hold 24 ids each and the last holds 96 to 111. A
  // 0 marks an id without a chip format. The table also covers ids that kRows never names, such as
  // 53 with 144.
  const uint32_t kTable[112] = {
      65, 0, 0, 121, 0, 0, 0, 122, 0, 0, 123, 89, 0, 0, 91, 0, 0, 0, 124, 0, 0, 125, 126, 0,
      0, 127, 0, 0, 0, 123, 0, 0, 53, 92, 117, 0, 0, 120, 0, 0, 0, 0, 0, 0, 82, 85, 84, 80,
      11, 81, 88, 55, 45, 144, 40, 70, 70, 72, 74, 0, 149, 1, 5, 9, 15, 76, 77, 78, 79, 28, 31, 3,
      4, 12, 14, 30, 32, 7, 8, 10, 2, 29, 71, 71, 73, 75, 67, 6, 26, 24, 132, 61, 56, 54, 41, 64,
      62, 59, 57, 43, 42, 49, 35, 34, 16, 52, 50, 38, 36, 18, 17, 20,
  };
  for (uint32_t id = 0; id < 112; ++id) EXPECT_EQ(hwFormatTableEntry(id), kTable[id]) << id;
  // The first id past the end and the largest possible one both give 0, the same answer as an
  // empty entry, so a caller cannot tell the two apart. The second would slip through a signed
  // comparison as -1.
  EXPECT_EQ(hwFormatTableEntry(112), 0u);
  EXPECT_EQ(hwFormatTableEntry(0xFFFFFFFFu), 0u);

  struct ClassCase {
    uint32_t chipClass;
    bool hasTable;
  };
  // Class 15 has no table although 14 and 16 do, so a plain range check from 13 upwards would fail
  // here.
  const ClassCase classes[] = {{2, false}, {12, false}, {13, true}, {14, true}, {16, true}, {15, false}};
  for (const ClassCase& c : classes) {
    const uint32_t* table = hwFormatTableOfChipClass(c.chipClass);
    EXPECT_EQ(table != nullptr, c.hasTable) << c.chipClass;
    // Everything but the table pointer stays zero, so the lookup has to manage with that field
    // alone.
    AdapterInfo info = {};
    info.textureFormatTable = table;
    // An adapter without a table answers 0 for every id; one with it the
    // table's entry.
    EXPECT_EQ(hwAdapterFormatEntry(&info, 69), c.hasTable ? 28u : 0u) << c.chipClass;
    EXPECT_EQ(hwAdapterFormatEntry(&info, 60), c.hasTable ? 149u : 0u) << c.chipClass;
    // Id 1 is empty in the table and 112 lies past its end, so the answer is 0 with or without a
    // table.
    EXPECT_EQ(hwAdapterFormatEntry(&info, 1), 0u) << c.chipClass;
    EXPECT_EQ(hwAdapterFormatEntry(&info, 112), 0u) << c.chipClass;
  }
  // A null adapter is accepted and answers like one without a table.
  EXPECT_EQ(hwAdapterFormatEntry(nullptr, 69), 0u);
}

}  // namespace
}  // namespace zticd_test
