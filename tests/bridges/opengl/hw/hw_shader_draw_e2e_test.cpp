// Hardware shaders made from token programs drawing on the adapter the
// process opened over the built kernel driver: a vertex and a pixel program
// created by the back end, chosen for the stages as the program selection
// hands them over, reach the chip's draw with their code in GPU memory at
// the addresses the chip reads, their constants in the stage's constant
// buffer and the vertex attribute they read mapped to its element.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "compiler/sc_shader_object.h"
#include "ffshader/hwp_shaders.h"
#include "hw/hw_context.h"
#include "hw/stub_hw_draw_stage_neighbours.h"
#include "hw_window_context_fixture.h"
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

class HwShaderDraw : public zticd_test::HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    zticd_test::HwWindowContextTest::SetUp();
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    hwResetDrawStageStubs();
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
  // The triangle drawn with the created programs, the pixel stage's c0 (a
  // program parameter, in the stage's constant file) set to `c0`.
  void drawWithPrograms(const std::array<float, 4>& c0) {
    std::memcpy(hw_->pixelConstantFile[0], c0.data(), sizeof(float) * 4);
    hw_->pixelConstantBufferDirty[0] |= 1;
    gChosenVertex = vertex_;
    hw_->drawStages.vertex.chosen = vertex_;
    gChosenPixel = pixel_;
    hw_->drawStages.ffFragmentKeyChanged = 1;
    probeClearChipLogs();
    drawTriangle();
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
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTriangle();  // fixed function: the stages' keys settle
  ASSERT_TRUE(hwpCreateVertexShader(hw_, kPassPosition, std::size(kPassPosition), &vertex_));
  ASSERT_TRUE(hwpCreatePixelShader(hw_, kConstantColour, std::size(kConstantColour), &pixel_));
  drawWithPrograms({1.0f, 0.2f, 0.6f, 1.0f});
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
}

// A program's own constant definitions reach the chip in the stage's
// constant buffer at their registers, next to the registers the draw
// writes: c0 from the constant file, c1 and c3 from the program.
TEST_F(HwShaderDraw, AProgramsLiteralConstantsReachTheChipsConstantBuffer) {
  drawTriangle();  // fixed function: the stages' keys settle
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
  ASSERT_TRUE(hwpCreateVertexShader(hw_, vertex, std::size(vertex), &vertex_));
  ASSERT_TRUE(hwpCreatePixelShader(hw_, pixel, std::size(pixel), &pixel_));
  EXPECT_NE(vertex_->literals.block.allocation, nullptr);
  EXPECT_NE(pixel_->literals.block.allocation, nullptr);
  drawWithPrograms({0.5f, 0.25f, 0.125f, 1.0f});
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
