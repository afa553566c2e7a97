// Hardware shaders made from token programs drawing on the adapter the
// process opened over the built kernel driver: a vertex and a pixel program
// created by the back end, chosen for the stages as the program selection
// hands them over, reach the chip's draw with their code in GPU memory at
// the addresses the chip reads, their constants in the stage's constant
// buffer and the vertex attribute they read mapped to its element; the
// window then holds the pixels GL defines, read back with glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "compiler/driver/sc_shader_object.h"
#include "ffshader/hwp_shaders.h"
#include "hw/device/hw_context.h"
#include "compiler/driver/sc_shader_object.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {
// The vertex program the program selection hands over; null: the
// fixed-function selection's own.
HwShader* gChosenVertex = nullptr;
HwShader* gChosenPixel = nullptr;
}  // namespace
}  // namespace zticd

// The fixed-function selection, wrapped at link time: with a chosen program
// the stage takes it, as the selection of a program stage gives it.
extern "C" void __real__ZN5zticd21ffeSelectShaderForKeyEPNS_9HwContextEPNS_9GlContextE(zticd::HwContext* hw,
                                                                                       zticd::GlContext* gc);
extern "C" void __wrap__ZN5zticd21ffeSelectShaderForKeyEPNS_9HwContextEPNS_9GlContextE(zticd::HwContext* hw,
                                                                                       zticd::GlContext* gc) {
  __real__ZN5zticd21ffeSelectShaderForKeyEPNS_9HwContextEPNS_9GlContextE(hw, gc);
  if (zticd::gChosenVertex) hw->drawStages.vertex.chosen = zticd::gChosenVertex;
}

extern "C" void __real__ZN5zticd29ffeSelectFragmentShaderForKeyEPNS_9HwContextEPNS_9GlContextE(zticd::HwContext* hw,
                                                                                               zticd::GlContext* gc);
extern "C" void __wrap__ZN5zticd29ffeSelectFragmentShaderForKeyEPNS_9HwContextEPNS_9GlContextE(zticd::HwContext* hw,
                                                                                               zticd::GlContext* gc) {
  __real__ZN5zticd29ffeSelectFragmentShaderForKeyEPNS_9HwContextEPNS_9GlContextE(hw, gc);
  if (zticd::gChosenPixel) hw->drawStages.pixel.chosen = zticd::gChosenPixel;
}

namespace zticd {
namespace {

// vs_2_0: dcl_position v0; mov oPos, v0.
const uint32_t kPassPosition[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000,
                                  0x02000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
// ps_2_0: mov oC0, c0.
const uint32_t kConstantColour[] = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
// vs_2_0: dcl_position v0; dcl_color v1; mov oPos, v0; mov oD0, v1.
const uint32_t kPassColour[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x0200001F, 0x8000000A,
                                0x900F0001, 0x02000001, 0xC00F0000, 0x90E40000, 0x02000001, 0xD00F0000,
                                0x90E40001, 0x0000FFFF};
// ps_2_0: dcl v0; mov oC0, v0.
const uint32_t kInterpolatedColour[] = {0xFFFF0200, 0x0200001F, 0x80000000, 0x900F0000,
                                        0x02000001, 0x800F0800, 0x90E40000, 0x0000FFFF};

class HwShaderDraw : public zticd_test::HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    zticd_test::HwWindowContextTest::SetUp();
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    glFinish();
    runChip();
    probeClearChipLogs();
  }
  void TearDown() override {
    gChosenPixel = nullptr;
    gChosenVertex = nullptr;
    if (hw_) {
      // The stages let go of the shaders before they are destroyed.
      hw_->drawStages.vertex.chosen = hw_->drawStages.pixel.chosen = nullptr;
      hwpDestroyShader(vertex_, hw_);
      hwpDestroyShader(pixel_, hw_);
    }
    zticd_test::HwWindowContextTest::TearDown();
  }
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  // The lower left half of the window: (-1, -1), (1, -1), (-1, 1).
  void drawTriangle() {
    static const float kCorners[12] = {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, kCorners);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
    runChip();
  }
  // After a clear to blue and a fixed-function draw that settles the
  // stages' keys, the back end creates the two programs and the program
  // selection hands them to the stages.
  void choosePrograms(const uint32_t* vertexTokens, size_t vertexCount, const uint32_t* pixelTokens,
                      size_t pixelCount) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTriangle();
    ASSERT_TRUE(hwpCreateVertexShader(hw_, vertexTokens, static_cast<uint32_t>(vertexCount), &vertex_));
    ASSERT_TRUE(hwpCreatePixelShader(hw_, pixelTokens, static_cast<uint32_t>(pixelCount), &pixel_));
    gChosenVertex = vertex_;
    hw_->drawStages.vertex.chosen = vertex_;
    gChosenPixel = pixel_;
    hw_->drawStages.ffFragmentKeyChanged = 1;
  }
  // The triangle with a colour array beside the positions.
  void drawColouredTriangle(const float colours[12], const float* corners = nullptr) {
    static const float kCorners[12] = {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, corners ? corners : kCorners);
    glColorPointer(4, GL_FLOAT, 0, colours);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
    runChip();
  }
  // How often the context register block's 235 words stand in the submitted
  // command buffers (the last one only, or all).
  uint32_t linkageBlocksInSubmissions(bool lastOnly) {
    const std::vector<KernelSubmission> subs = probeSubmissions();
    std::vector<uint32_t> block(235);
    std::memcpy(block.data(), hw_->contextRegisterBlock + 80, 4 * block.size());
    uint32_t found = 0;
    for (size_t n = lastOnly && !subs.empty() ? subs.size() - 1 : 0; n < subs.size(); ++n) {
      std::vector<uint32_t> words(subs[n].dma.size() / 4);
      std::memcpy(words.data(), subs[n].dma.data(), 4 * words.size());
      for (size_t i = 0; i + block.size() <= words.size(); ++i)
        found += std::equal(block.begin(), block.end(), words.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return found;
  }
  // The window's pixels as glReadPixels returns them (RGBA bytes, row 0 at
  // the bottom).
  std::vector<uint32_t> readWindow() {
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The lower left triangle's pixels take `inside`, every other pixel
  // `outside`: pixel (x, y) is covered when its centre lies below the edge
  // from (16, 0) to (0, 8), that is x + 0.5 + 2 (y + 0.5) < 16; no centre
  // lies on it.
  static std::vector<uint32_t> triangleOver(uint32_t inside, uint32_t outside) {
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) pixels[16 * y + x] = 2 * x + 1 + 4 * y + 2 < 32 ? inside : outside;
    return pixels;
  }
  HwContext* hw_ = nullptr;
  HwShader* vertex_ = nullptr;
  HwShader* pixel_ = nullptr;
};

// The code words the chip loads from a program address: the compiled words
// followed by the all-ones end marker.
std::vector<uint64_t> codeAt(uint32_t address, size_t words) {
  std::vector<uint64_t> code(words + 1, 0);
  EXPECT_TRUE(probeChipRead(address, code.data(), static_cast<uint32_t>(8 * code.size())));
  return code;
}

TEST_F(HwShaderDraw, TheProgramsCodeConstantsAndInputsReachTheChipsDraw) {
  choosePrograms(kPassPosition, std::size(kPassPosition), kConstantColour, std::size(kConstantColour));
  ASSERT_FALSE(HasFatalFailure());
  // c0 as a program parameter leaves it in the stage's constant file.
  const float colour[4] = {1.0f, 0.2f, 0.6f, 1.0f};
  std::memcpy(hw_->pixelConstantFile[0], colour, sizeof colour);
  hw_->pixelConstantBufferDirty[0] |= 1;
  // A second clear, in another command buffer than the first draw's.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  probeClearChipLogs();
  drawTriangle();
  EXPECT_EQ(hw_->drawStages.vertex.bound, vertex_);
  EXPECT_EQ(hw_->drawStages.pixel.bound, pixel_);
  // The program reads position only: attribute 0 feeds element 0, nothing
  // else is fetched.
  EXPECT_EQ(hw_->attributeElements[0], 0);
  for (int a = 1; a < 17; ++a) EXPECT_EQ(hw_->attributeElements[a], -1) << a;

  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  const ProbeDraw& d = draws.back();
  EXPECT_EQ(d.word, 0x8900000Cu);
  EXPECT_EQ(d.count, 3u);
  EXPECT_EQ(d.stop, "");
  auto reg = [&](uint32_t group, uint32_t index) { return d.registers[group * 256 + index]; };
  // The vertex program at its code address (10:82), in the scalar form: a
  // wait, the moves of y, z and w in place (x is in place already), the end.
  ASSERT_NE(reg(10, 82), 0u);
  EXPECT_EQ(codeAt(reg(10, 82), 5), (std::vector<uint64_t>{0x003E007800000000, 0x0027009500000201, 0x0027011500000202,
                                                           0x0027019500000203, 0x003E004800000000, ~uint64_t{0}}));
  // One input register, element byte 0 for it.
  EXPECT_EQ(reg(23, 5) >> 16 & 0x1F, 0u);
  EXPECT_EQ(reg(23, 120) & 0xFF, 0u);
  // The pixel program at 13:14: c0's four components into r0-r3.
  ASSERT_NE(reg(13, 14), 0u);
  ASSERT_NE(reg(13, 14), reg(10, 82));
  EXPECT_EQ(codeAt(reg(13, 14), 5), (std::vector<uint64_t>{0x0027001500400300, 0x0027009500500300, 0x0027011500600300,
                                                           0x0027019500700300, 0x003E004800000000, ~uint64_t{0}}));
  // Constant buffer 0 of the pixel stage (13:52) holds c0 as the draw
  // reads it.
  ASSERT_NE(reg(13, 52), 0u);
  float c0[4] = {};
  ASSERT_TRUE(probeChipRead(reg(13, 52), c0, sizeof c0));
  EXPECT_EQ(c0[0], 1.0f);
  EXPECT_EQ(c0[1], 0.2f);
  EXPECT_EQ(c0[2], 0.6f);
  EXPECT_EQ(c0[3], 1.0f);
  // The vertex fetch: element 0 at offset 0 of stream 0, four floats
  // (format 2), the stream bound with its 16-byte stride.
  EXPECT_EQ(reg(23, 8) & 0xFFFF, 0x0802u);
  EXPECT_EQ(reg(23, 16), 0u);
  EXPECT_EQ(reg(23, 80) & 0xFFFF, 0x8010u);
  // Half the window's 128 pixels are covered; they take c0 = (1, 0.2, 0.6,
  // 1) as bytes (255, 51, 153, 255), the others keep the green clear.
  EXPECT_EQ(d.fragments, 64u);
  const uint32_t kC0 = 0xFF9933FFu, kGreen = 0xFF00FF00u;  // little-endian RGBA
  EXPECT_EQ(readWindow(), triangleOver(kC0, kGreen));
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// A pixel program that reads the colour the vertex program writes: the
// stage linkage built for the pair reaches the chip's draw, slot 1 carrying
// the vertex program's colour register to the pixel program's first input.
TEST_F(HwShaderDraw, TheLinkageOfTheStagesReachesTheChipsDraw) {
  choosePrograms(kPassColour, std::size(kPassColour), kInterpolatedColour, std::size(kInterpolatedColour));
  ASSERT_FALSE(HasFatalFailure());
  glClear(GL_COLOR_BUFFER_BIT);
  probeClearChipLogs();
  const float kSame[12] = {0.2f, 0.4f, 0.8f, 1.0f, 0.2f, 0.4f, 0.8f, 1.0f, 0.2f, 0.4f, 0.8f, 1.0f};
  drawColouredTriangle(kSame);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  const ProbeDraw& d = draws.back();
  EXPECT_EQ(d.stop, "");
  auto reg = [&](uint32_t group, uint32_t index) { return d.registers[group * 256 + index]; };
  // Two inputs: the position from element 0, the colour from element 1 in
  // stream 1.
  EXPECT_EQ(hw_->attributeElements[3], 1);
  EXPECT_EQ(reg(23, 5) >> 16 & 0x1F, 1u);
  EXPECT_EQ(reg(23, 120) & 0xFFFF, 0x0100u);
  EXPECT_EQ(reg(23, 8) >> 16, 0x1802u);
  // Two slots: the position, then output register 1 at positions 4-7, the
  // last slot.
  EXPECT_EQ(reg(10, 72) >> 20 & 0x3F, 2u);
  EXPECT_EQ(reg(10, 74) & 0xFFFF, 0x0100u);
  EXPECT_EQ(reg(11, 46), 0x23222120u);
  EXPECT_EQ(reg(11, 47), 0xA7262524u);
  // The pixel input's attribute word: a new group, selectors x, y, z, w =
  // 0, 1, 2, 3, the end of the list.
  const uint32_t attribute = reg(8, 1);
  EXPECT_EQ(attribute >> 16 & 1, 1u);
  EXPECT_EQ(attribute >> 15 & 1, 1u);
  EXPECT_EQ(attribute >> 2 & 0xFFF, 0x688u);  // 0 | 1 << 3 | 2 << 6 | 3 << 9
  // The block's 235 words went to the chip once, with the first work after
  // the programs were chosen; the draw and a second draw of the same
  // programs select the same block and send it no more.
  EXPECT_EQ(linkageBlocksInSubmissions(false), 1u);
  EXPECT_EQ(linkageBlocksInSubmissions(true), 0u);
  // The pixel program's input 0 is the colour (0.2, 0.4, 0.8, 1) as bytes
  // (51, 102, 204, 255) in every covered pixel; the rest keep the blue clear.
  EXPECT_EQ(d.fragments, 64u);
  EXPECT_EQ(readWindow(), triangleOver(0xFFCC6633u, 0xFFFF0000u));
  drawColouredTriangle(kSame);
  EXPECT_EQ(linkageBlocksInSubmissions(true), 0u);
  EXPECT_EQ(linkageBlocksInSubmissions(false), 1u);
}

// Red, green and blue at the corners (0, 0), (16, 0) and (0, 8) of the
// window: pixel (4, 2), centre (4.5, 2.5), lies at the window weights
// 0.40625, 0.28125, 0.3125. With w = 1 everywhere the colour is those
// weights; with w = 2 at the green corner (its position doubled, the same
// place on the window) the perspective-correct weights divide each by its
// w: (0.40625, 0.140625, 0.3125) / 0.859375. Bytes within 1 of the value x 255.
TEST_F(HwShaderDraw, ThePixelProgramsInputIsTheVertexColourInterpolated) {
  choosePrograms(kPassColour, std::size(kPassColour), kInterpolatedColour, std::size(kInterpolatedColour));
  ASSERT_FALSE(HasFatalFailure());
  const float kCorners[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  struct Case {
    const char* what;
    float positions[12];
    int want[4];  // red, green, blue, alpha of pixel (4, 2)
  } const cases[] = {
      {"w = 1", {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1}, {104, 72, 80, 255}},
      {"w = 2 at the second corner", {-1, -1, 0, 1, 2, -2, 0, 2, -1, 1, 0, 1}, {121, 42, 93, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClear(GL_COLOR_BUFFER_BIT);
    probeClearChipLogs();
    drawColouredTriangle(kCorners, c.positions);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
    EXPECT_EQ(draws.back().fragments, 64u);
    const std::vector<uint32_t> pixels = readWindow();
    const uint32_t p = pixels[16 * 2 + 4];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(p >> (8 * k) & 0xFF), c.want[k], 1) << k;
    // Outside the triangle the blue clear stays.
    EXPECT_EQ(pixels[16 * 7 + 15], 0xFFFF0000u);
  }
}

// A program's own constant definitions reach the chip in the stage's
// constant buffer at their registers, next to the registers the draw
// writes: c0 from the constant file, c1 and c3 from the program.
TEST_F(HwShaderDraw, AProgramsLiteralConstantsReachTheChipsConstantBuffer) {
  // vs_2_0: dcl_position v0; def c2, 0.5, 0.5, 0.5, 1; add oPos, v0, c2.
  const uint32_t vertex[] = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x05000051, 0xA00F0002,
                             0x3F000000, 0x3F000000, 0x3F000000, 0x3F800000, 0x03000002, 0xC00F0000,
                             0x90E40000, 0xA0E40002, 0x0000FFFF};
  // ps_2_0: def c1, 0.25, 0.5, 0.75, 1; def c3, -2, 8, 0, 0.125;
  // add r0, c0, c1; add oC0, r0, c3.
  const uint32_t pixel[] = {0xFFFF0200, 0x05000051, 0xA00F0001, 0x3E800000, 0x3F000000, 0x3F400000, 0x3F800000,
                            0x05000051, 0xA00F0003, 0xC0000000, 0x41000000, 0x00000000, 0x3E000000,
                            0x03000002, 0x800F0000, 0xA0E40000, 0xA0E40001, 0x03000002, 0x800F0800,
                            0x80E40000, 0xA0E40003, 0x0000FFFF};
  choosePrograms(vertex, std::size(vertex), pixel, std::size(pixel));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(vertex_->literals.block.allocation, nullptr);
  EXPECT_NE(pixel_->literals.block.allocation, nullptr);
  const float c0[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  std::memcpy(hw_->pixelConstantFile[0], c0, sizeof c0);
  hw_->pixelConstantBufferDirty[0] |= 1;
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  probeClearChipLogs();
  drawTriangle();
  EXPECT_EQ(hw_->drawStages.pixel.bound, pixel_);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  const ProbeDraw& d = draws.back();
  EXPECT_EQ(d.stop, "");
  auto reg = [&](uint32_t group, uint32_t index) { return d.registers[group * 256 + index]; };
  struct Case {
    const char* what;
    uint32_t group, index;  // the stage's constant buffer 0 register
    uint32_t offset;        // the constant's byte offset in it
    float want[4];
  } const cases[] = {
      {"pixel c0, the draw's", 13, 52, 0, {0.5f, 0.25f, 0.125f, 1.0f}},
      {"pixel c1, the program's", 13, 52, 16, {0.25f, 0.5f, 0.75f, 1.0f}},
      {"pixel c3, the program's", 13, 52, 48, {-2.0f, 8.0f, 0.0f, 0.125f}},
      {"vertex c2, the program's", 10, 128, 32, {0.5f, 0.5f, 0.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float v[4] = {};
    const uint32_t base = reg(c.group, c.index);
    ASSERT_NE(base, 0u);
    ASSERT_TRUE(probeChipRead(base + c.offset, v, sizeof v));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.want[i]) << i;
  }
}

}  // namespace
}  // namespace zticd
