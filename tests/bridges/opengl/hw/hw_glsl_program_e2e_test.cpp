// Linked GLSL programs on the adapter the process opened over the built
// kernel driver, through the GL entry points: UseProgram builds the hardware
// shaders from the GLSL compiler library's executables once per link, a draw
// runs their code, the uniform values set reach the GPU buffer of the
// program's constant-buffer slot as the words stored, and only the changed
// blocks are copied again; the pixels each program computes, read back with
// glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cil/cil_resource.h"
#include "cil/svc_allocation.h"
#include "compiler/sc_shader_object.h"
#include "context/records/hw_surface_records.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/hw_context.h"
#include "hw/hw_glsl_program.h"
#include "hw/hw_uniform_storage.h"
#include "hw_window_context_fixture.h"
#include "kernel_submission_probe.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {
namespace {

constexpr const char* kPassPosition = R"(#version 120
attribute vec4 position;
void main() { gl_Position = position; }
)";

constexpr const char* kConstantColour = R"(#version 120
void main() { gl_FragColor = vec4(1.0, 0.2, 0.6, 1.0); }
)";

constexpr const char* kUniformColour = R"(#version 120
uniform vec4 colour;
uniform vec4 scale;
void main() { gl_FragColor = colour * scale; }
)";

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA

// The GPU address the chip reads a shader's code from, as the kernel placed
// it.
uint32_t codeAddress(const HwShader* shader) {
  const CilAllocRecord* a = shader->state->codeAllocation;
  return static_cast<uint32_t>(probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset);
}

class HwGlslProgram : public zticd_test::HwWindowContextTest {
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
    imUseProgram(0);
    for (GLuint n : names_) imDeleteObjectARB(n);
    zticd_test::HwWindowContextTest::TearDown();
  }
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  GLuint compiled(GLenum type, const char* text) {
    const GLuint s = imCreateShader(type);
    imShaderSource(s, 1, &text, nullptr);
    imCompileShader(s);
    names_.push_back(s);
    return s;
  }
  // A linked program of the two texts, attributes bound at the given
  // locations; its record.
  GlslProgramObject* link(const char* vertex, const char* fragment, GLuint* name,
                          std::vector<std::pair<GLuint, const char*>> locations = {{0, "position"}}) {
    const GLuint p = imCreateProgram();
    names_.push_back(p);
    imAttachShader(p, compiled(GL_VERTEX_SHADER, vertex));
    imAttachShader(p, compiled(GL_FRAGMENT_SHADER, fragment));
    for (const auto& [index, attribute] : locations) imBindAttribLocation(p, index, attribute);
    imLinkProgram(p);
    *name = p;
    auto* program = static_cast<GlslProgramObject*>(glslLookupObject(gc_, p));
    EXPECT_NE(program, nullptr);
    if (program) EXPECT_EQ(program->linkStatus, 1) << OGL_Compiler_GetInfoLog(program->compilerHandle);
    return program;
  }
  // The same, by name only (0 when it did not link).
  GLuint linked(const char* vertex, const char* fragment,
                std::vector<std::pair<GLuint, const char*>> locations = {}) {
    GLuint name = 0;
    const GlslProgramObject* p = link(vertex, fragment, &name, std::move(locations));
    return p && p->linkStatus ? name : 0;
  }
  void clearGreen() {
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void finish() {
    glFinish();
    runChip();
  }
  // The window's pixels as glReadPixels returns them (RGBA bytes, row 0 at
  // the bottom).
  std::vector<uint32_t> readWindow() {
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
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
  // The triangle drawn over the green window: `pixel` inside, the clear
  // colour outside, no GL error.
  void expectTriangleOf(uint32_t pixel) {
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[0], pixel);
    EXPECT_EQ(px[16 * 2 + 3], pixel);
    EXPECT_EQ(px[16 * 8 - 1], kGreen);
  }
  // The GPU address of a storage's buffer, as the kernel placed it.
  static uint64_t gpuAddress(const UniformStorageHandle* handle) {
    const auto* record = static_cast<const HwUniformStorage*>(handle->storage->backEnd);
    const CilAllocRecord* a = record->resource->resource->allocations;
    return probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset;
  }
  // The words of a storage's GPU buffer as the chip reads them.
  static std::vector<uint32_t> gpuWords(const UniformStorageHandle* handle, size_t words) {
    std::vector<uint32_t> out(words, 0xEEEEEEEEu);
    EXPECT_TRUE(probeChipRead(gpuAddress(handle), out.data(), static_cast<uint32_t>(4 * words)));
    return out;
  }
  HwContext* hw_ = nullptr;
  std::vector<GLuint> names_;
};

TEST_F(HwGlslProgram, UseProgramBuildsTheStagesOnceAndADrawRunsTheirCode) {
  GLuint name = 0;
  GlslProgramObject* p = link(kPassPosition, kConstantColour, &name);
  ASSERT_TRUE(p && p->linkStatus);
  EXPECT_EQ(p->hwProgram, nullptr);
  imUseProgram(name);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  GlslHwProgram* r = p->hwProgram;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->built, 1);
  EXPECT_EQ(r->builtSerial, 1u);
  ASSERT_NE(r->vertexShader, nullptr);
  ASSERT_NE(r->pixelShader, nullptr);
  EXPECT_EQ(r->geometryShader, nullptr);
  EXPECT_EQ(gc_->hw.hasGlslProgram(gc_, p), 1);
  // Each executable made the shader of its own kind (version words 0xFFFE
  // vertex, 0xFFFF pixel).
  EXPECT_EQ(r->vertexShader->compileState->kind, 0xFFFEu);
  EXPECT_EQ(r->pixelShader->compileState->kind, 0xFFFFu);
  // A second build without a relink builds nothing and keeps the shaders.
  HwShader* vertex = r->vertexShader;
  uint8_t built = 7;
  gc_->hw.buildGlslProgram(gc_, p, &built);
  EXPECT_EQ(built, 0);
  EXPECT_EQ(r->vertexShader, vertex);
  // No uniforms: no constant block on either stage; each stage's state
  // reads its own record and sampler-unit map.
  ASSERT_NE(r->pixelShader->state, nullptr);
  ASSERT_NE(r->vertexShader->state, nullptr);
  EXPECT_EQ(r->pixelShader->state->glsl, r->stagePrograms[2]);
  EXPECT_EQ(r->vertexShader->state->glsl, r->stagePrograms[0]);
  EXPECT_EQ(r->vertexShader->state->hasSamplerUnitMap, 1);
  EXPECT_EQ(r->pixelShader->state->hasSamplerUnitMap, 1);
  EXPECT_EQ(r->stagePrograms[2]->blocks[0].flags, 0u);
  // The pixel record's outputs: register o the colour (kind 10) of draw
  // buffer o, eight of them.
  EXPECT_EQ(r->stagePrograms[2]->outputMask, 0xFFu);
  EXPECT_EQ(r->stagePrograms[2]->outputs[1].kind, 10u);
  EXPECT_EQ(r->stagePrograms[2]->outputs[1].reg, 1u);
  EXPECT_EQ(r->stagePrograms[0]->outputMask, 0u);
  probeClearChipLogs();
  drawTriangle();
  EXPECT_EQ(hw_->drawStages.vertex.bound, r->vertexShader);
  EXPECT_EQ(hw_->drawStages.pixel.bound, r->pixelShader);
  EXPECT_EQ(hw_->vertexPipelineMode, 3u);
  EXPECT_EQ(hw_->fragmentPipelineMode, 3u);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().stop, "");
  // The draw reads the two programs' code where the kernel placed it:
  // vertex at 10:82, pixel at 13:14.
  const std::vector<uint32_t>& regs = draws.back().registers;
  EXPECT_EQ(regs[10 * 256 + 82], codeAddress(r->vertexShader));
  EXPECT_EQ(regs[13 * 256 + 14], codeAddress(r->pixelShader));
  // Another context stops using it: the stages must bind it again.
  gc_->hw.releaseGlslProgram(gc_, p);
  EXPECT_EQ(hw_->drawStages.vertex.boundId, 0xFFFFFFFFu);
  EXPECT_EQ(hw_->drawStages.pixel.boundId, 0xFFFFFFFFu);
  drawTriangle();
  EXPECT_EQ(hw_->drawStages.vertex.boundId, r->vertexShader->serial);
  // Relinking the program in use builds it again at once.
  imLinkProgram(name);
  EXPECT_EQ(p->linkSerial, 2u);
  EXPECT_EQ(r->builtSerial, 2u);
  drawTriangle();
  // Deleting the bound program lets the stages go of its shaders.
  const HwShaderState* vertexState = r->vertexShader->state;
  imUseProgram(0);
  imDeleteProgram(name);
  EXPECT_EQ(glslLookupObject(gc_, name), nullptr);
  EXPECT_EQ(hw_->drawStages.vertex.bound, nullptr);
  EXPECT_EQ(hw_->drawStages.pixel.bound, nullptr);
  EXPECT_NE(hw_->vertexShaderState, vertexState);
}

// What reaches the GPU buffer: the values set, as the words stored, at the
// registers the library laid the uniforms out in (colour 0, scale 1); a
// later set copies only its own block. The buffers are bound whether or not
// the stages' shaders could be built.
TEST_F(HwGlslProgram, UniformValuesReachTheSlotsGpuBufferAsStored) {
  GLuint name = 0;
  GlslProgramObject* p = link(kPassPosition, kUniformColour, &name);
  ASSERT_TRUE(p && p->linkStatus);
  imUseProgram(name);
  const GLint colour = imGetUniformLocation(name, "colour");
  const GLint scale = imGetUniformLocation(name, "scale");
  ASSERT_GE(colour, 0);
  ASSERT_GE(scale, 0);
  imUniform4f(colour, 1.0f, 0.2f, 0.6f, 1.0f);
  imUniform4f(scale, 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  // The vertex stage reads no uniform: no storage there.
  for (int k = 0; k < 15; ++k) EXPECT_EQ(p->constantBuffers[0][k], nullptr) << k;
  UniformStorageHandle* handle = p->constantBuffers[2][0];
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(handle->storage->size, 32);
  const auto* record = static_cast<const HwUniformStorage*>(handle->storage->backEnd);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->resource, nullptr);
  EXPECT_EQ(record->size, 32u);
  // A buffer resource (dimension 1, use 0x80) of the 32 bytes.
  const CilResource* res = record->resource->resource;
  EXPECT_EQ(res->dimension, 1u);
  EXPECT_EQ(res->width, 32u);
  EXPECT_EQ(res->height, 1u);
  EXPECT_EQ(res->usage & 0x80u, 0x80u);
  uint8_t* dirty = handle->storage->uniformUsers->dirtyMap;
  EXPECT_EQ(dirty[0], 1);
  EXPECT_EQ(dirty[1], 1);
  drawTriangle();
  // The slot's binding: the buffer's allocation, from offset 0, 32 bytes;
  // the other slots of the stage unbound.
  const HwStageBufferBinding& b = hw_->stageBufferBindings[2][0];
  EXPECT_EQ(b.buffer, res->allocations);
  EXPECT_EQ(b.offset, 0u);
  EXPECT_EQ(b.size, 32u);
  EXPECT_EQ(hw_->stageBufferBindings[2][1].buffer, nullptr);
  EXPECT_EQ(handle->dirty, 0);
  EXPECT_EQ(dirty[0], 0);
  EXPECT_EQ(dirty[1], 0);
  EXPECT_EQ(gpuWords(handle, 8), (std::vector<uint32_t>{0x3F800000, 0x3E4CCCCD, 0x3F19999A, 0x3F800000, 0x3F800000,
                                                        0x3F800000, 0x3F800000, 0x3F800000}));
  // Only scale changes: its block alone is dirty and copied; the words of
  // colour's block in the GPU buffer, overwritten behind the driver's back,
  // stay as they are.
  const uint32_t marker[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  ASSERT_TRUE(probeChipWrite(gpuAddress(handle), marker, sizeof marker));
  imUniform4f(scale, 0.5f, 0.25f, 2.0f, 1.0f);
  EXPECT_EQ(dirty[0], 0);
  EXPECT_EQ(dirty[1], 1);
  drawTriangle();
  EXPECT_EQ(dirty[1], 0);
  EXPECT_EQ(gpuWords(handle, 8), (std::vector<uint32_t>{0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0x3F000000,
                                                        0x3E800000, 0x40000000, 0x3F800000}));
  // Setting the same value again marks nothing and copies nothing.
  imUniform4f(scale, 0.5f, 0.25f, 2.0f, 1.0f);
  EXPECT_EQ(dirty[1], 0);
  EXPECT_EQ(handle->dirty, 0);
}

// The copy of a storage's dirty blocks, on storages made through the
// function table: each run of dirty blocks is one copy, a storage whose size
// is not a whole block copies only its own bytes, clean blocks keep what the
// GPU buffer holds, and the dirty map ends all zero.
TEST_F(HwGlslProgram, OnlyTheDirtyBlocksOfAStorageAreCopied) {
  struct Case {
    const char* what;
    uint32_t bytes;
    std::vector<uint8_t> dirty;
    std::vector<uint32_t> words;  // the buffer's words afterwards (16 per block)
    uint32_t copies;              // 2D-engine blits (header 0x11CC2600) submitted
  };
  constexpr uint32_t M = 0xDEADBEEF;
  const Case cases[] = {
      {"three floats: 12 bytes copied", 12, {1}, {0x3F800000, 0x40000000, 0x40400000, M}, 1},
      {"blocks 0, 1 and 3 dirty", 64, {1, 1, 0, 1},
       {0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000, 0x40E00000, 0x41000000, M, M, M, M,
        0x41500000, 0x41600000, 0x41700000, 0x41800000},
       2},
      {"nothing dirty", 32, {0, 0}, {M, M, M, M, M, M, M, M}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* record = gc_->hw.createUniformStorage(gc_, c.bytes);
    ASSERT_NE(record, nullptr);
    const auto* storage = static_cast<const HwUniformStorage*>(record);
    ASSERT_NE(storage->resource, nullptr);
    EXPECT_EQ(storage->size, c.bytes);
    const uint32_t words = static_cast<uint32_t>(c.words.size());
    // The system copy holds 1, 2, 3 ... as floats.
    std::vector<float> shadow(words);
    for (uint32_t i = 0; i < words; ++i) shadow[i] = static_cast<float>(i + 1);
    std::vector<uint8_t> dirty = c.dirty;
    BufferUniformUsers users = {dirty.data(), nullptr};
    BufferObject buffer = {};
    buffer.size = static_cast<int32_t>(c.bytes);
    buffer.shadow = reinterpret_cast<uint8_t*>(shadow.data());
    buffer.uniformUsers = &users;
    buffer.backEnd = record;
    UniformStorageHandle handle = {0, 1, &buffer};
    const std::vector<uint32_t> marker(words, M);
    ASSERT_TRUE(probeChipWrite(gpuAddress(&handle), marker.data(), 4 * words));
    const size_t submitted = probeSubmissions().size();
    gc_->hw.updateUniformStorage(gc_, &handle);
    glFinish();
    runChip();
    EXPECT_EQ(gpuWords(&handle, words), c.words);
    uint32_t blits = 0;
    const std::vector<KernelSubmission> subs = probeSubmissions();
    for (size_t i = submitted; i < subs.size(); ++i)
      for (size_t w = 0; w + 4 <= subs[i].dma.size(); w += 4) {
        uint32_t word = 0;
        std::memcpy(&word, subs[i].dma.data() + w, 4);
        blits += word == 0x11CC2600u;
      }
    EXPECT_EQ(blits, c.copies);
    EXPECT_EQ(dirty, std::vector<uint8_t>(c.dirty.size(), 0));
    gc_->hw.releaseUniformStorage(gc_, record);
  }
}

// The lower left half of the window, (0, 0), (16, 0) and (0, 8) in window
// coordinates; pixel (x, y) is covered when x + 0.5 + 2 (y + 0.5) < 16.
bool lowerLeft(int x, int y) { return x + 0.5 + 2 * (y + 0.5) < 16; }

constexpr float kLowerLeft[12] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};

constexpr const char* kPlainUniformColour = R"(#version 120
uniform vec4 colour;
void main() { gl_FragColor = colour; }
)";

// gl_Vertex and a generic attribute at location 0 (the position's slot) each
// carry the corners; the uniform colour fills the triangle.
TEST_F(HwGlslProgram, ConventionalAndGenericPositionsDrawTheUniformColour) {
  struct Case {
    const char* what;
    const char* vertex;
    bool generic;  // the corners through glVertexAttribPointer(0)
  };
  const Case cases[] = {
      {"gl_Vertex", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n", false},
      {"attribute at location 0", "#version 120\nattribute vec4 corner;\nvoid main() { gl_Position = corner; }\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GLuint p = linked(c.vertex, kPlainUniformColour, {{0, "corner"}});
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    imUniform4f(imGetUniformLocation(p, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
    clearGreen();
    if (c.generic) {
      imVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, kLowerLeft);
      imEnableVertexAttribArray(0);
    } else {
      glVertexPointer(4, GL_FLOAT, 0, kLowerLeft);
      glEnableClientState(GL_VERTEX_ARRAY);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (c.generic) imDisableVertexAttribArray(0);
    else glDisableClientState(GL_VERTEX_ARRAY);
    finish();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(px[y * 16 + x], lowerLeft(x, y) ? 0xFFFF00FFu : kGreen) << x << "," << y;
  }
}

constexpr float kRedGreenBlue[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};

constexpr const char* kVaryingColour = R"(#version 120
varying vec4 shade;
void main() { gl_FragColor = shade; }
)";

// A colour per corner, red, green and blue, interpolated: pixel (4, 2),
// centre (4.5, 2.5), weighs the corners 0.40625, 0.28125, 0.3125, so
// (104, 72, 80, 255) within 1. The colour comes before the position in the
// shader text, so its input register is not its attribute's number.
TEST_F(HwGlslProgram, AVaryingColourIsInterpolatedBetweenTheCorners) {
  struct Case {
    const char* what;
    const char* vertex;
    int generic;  // location of the colour's generic array, -1: glColorPointer
  };
  const Case cases[] = {
      {"gl_Color", "#version 120\nvarying vec4 shade;\nvoid main() { shade = gl_Color; gl_Position = gl_Vertex; }\n",
       -1},
      {"generic attribute at location 1",
       "#version 120\nattribute vec4 tint;\nvarying vec4 shade;\n"
       "void main() { shade = tint; gl_Position = gl_Vertex; }\n",
       1},
      {"generic attribute at location 6",
       "#version 120\nattribute vec4 tint;\nvarying vec4 shade;\n"
       "void main() { shade = tint; gl_Position = gl_Vertex; }\n",
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<GLuint, const char*>> locations;
    if (c.generic >= 0) locations.push_back({static_cast<GLuint>(c.generic), "tint"});
    const GLuint p = linked(c.vertex, kVaryingColour, locations);
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    clearGreen();
    glVertexPointer(4, GL_FLOAT, 0, kLowerLeft);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (c.generic >= 0) {
      imVertexAttribPointer(c.generic, 4, GL_FLOAT, GL_FALSE, 0, kRedGreenBlue);
      imEnableVertexAttribArray(c.generic);
    } else {
      glColorPointer(4, GL_FLOAT, 0, kRedGreenBlue);
      glEnableClientState(GL_COLOR_ARRAY);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (c.generic >= 0) imDisableVertexAttribArray(c.generic);
    else glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    finish();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    const int want[4] = {104, 72, 80, 255};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(px[16 * 2 + 4] >> (8 * k) & 0xFF), want[k], 1) << k;
    // Pixel (0, 0) weighs the red corner 0.90625.
    EXPECT_NEAR(static_cast<int>(px[0] & 0xFF), 231, 1) << std::hex << px[0];
    EXPECT_EQ(px[16 * 7 + 15], kGreen);
  }
}

// After a fixed-function draw, each GLSL draw hands the chip the GLSL
// programs' code (vertex at 10:82, pixel at 13:14) and leaves their pixels;
// a fixed-function draw after it is the fixed-function one again.
TEST_F(HwGlslProgram, SwitchingFromFixedFunctionDrawsTheProgramsCode) {
  const GLuint p = linked("#version 120\nvoid main() { gl_Position = gl_Vertex; }\n", kPlainUniformColour);
  ASSERT_NE(p, 0u);
  bool immediate = false;
  auto draw = [&] {
    clearGreen();
    probeClearChipLogs();
    if (immediate) {
      glBegin(GL_TRIANGLES);
      for (int v = 0; v < 3; ++v) glVertex4fv(&kLowerLeft[4 * v]);
      glEnd();
    } else {
      glVertexPointer(4, GL_FLOAT, 0, kLowerLeft);
      glEnableClientState(GL_VERTEX_ARRAY);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    finish();
    const std::vector<ProbeDraw> draws = probeDraws();
    return draws.empty() ? ProbeDraw{} : draws.back();
  };
  for (bool each : {false, true}) {
  immediate = each;
  SCOPED_TRACE(immediate ? "glBegin/glEnd" : "glDrawArrays");
  glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
  ProbeDraw d = draw();
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(readWindow()[0], 0xFFCC6633u);
  imUseProgram(p);
  imUniform4f(imGetUniformLocation(p, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  const GlslHwProgram* r = static_cast<GlslProgramObject*>(glslLookupObject(gc_, p))->hwProgram;
  ASSERT_NE(r, nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "second GLSL draw" : "first GLSL draw");
    d = draw();
    EXPECT_EQ(d.stop, "");
    ASSERT_FALSE(d.registers.empty());
    EXPECT_EQ(d.registers[10 * 256 + 82], codeAddress(r->vertexShader));
    EXPECT_EQ(d.registers[13 * 256 + 14], codeAddress(r->pixelShader));
    EXPECT_EQ(d.fragments, 64u);
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[0], 0xFFFF00FFu);
    EXPECT_EQ(px[16 * 7 + 15], kGreen);
  }
  imUseProgram(0);
  d = draw();
  EXPECT_EQ(d.fragments, 64u);
  EXPECT_EQ(readWindow()[0], 0xFFCC6633u);
  }
}

// gl_ModelViewProjectionMatrix follows the GL matrices: an orthographic
// projection of the window's pixels puts the corners (0, 0), (16, 0), (0, 8)
// on the lower left half; a modelview that mirrors them about the window's
// centre, set while the program stays in use, moves them to the upper right
// half, for ftransform() too; a program of the projection alone ignores it.
TEST_F(HwGlslProgram, BuiltInMatricesFollowTheGlMatrices) {
  const GLuint p = linked(
      "#version 120\nuniform mat4 own;\n"
      "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + own * vec4(0.0); }\n",
      kPlainUniformColour);
  ASSERT_NE(p, 0u);
  const GLuint q = linked("#version 120\nvoid main() { gl_Position = gl_ProjectionMatrix * gl_Vertex; }\n",
                        kPlainUniformColour);
  ASSERT_NE(q, 0u);
  const GLuint f = linked("#version 120\nvoid main() { gl_Position = ftransform(); }\n", kPlainUniformColour);
  ASSERT_NE(f, 0u);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 16, 0, 8, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  static const float kWindowCorners[12] = {0, 0, 0, 1, 16, 0, 0, 1, 0, 8, 0, 1};
  auto draw = [&] {
    clearGreen();
    glVertexPointer(4, GL_FLOAT, 0, kWindowCorners);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    finish();
    return readWindow();
  };
  auto expectHalf = [&](const std::vector<uint32_t>& px, bool mirrored) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = mirrored ? lowerLeft(15 - x, 7 - y) : lowerLeft(x, y);
        EXPECT_EQ(px[y * 16 + x], in ? 0xFFFF00FFu : kGreen) << x << "," << y;
      }
  };
  imUseProgram(p);
  imUniform4f(imGetUniformLocation(p, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  {
    SCOPED_TRACE("identity modelview");
    expectHalf(draw(), false);
  }
  glTranslatef(16, 8, 0);
  glScalef(-1, -1, 1);
  {
    SCOPED_TRACE("mirrored by the modelview");
    expectHalf(draw(), true);
  }
  imUseProgram(f);
  imUniform4f(imGetUniformLocation(f, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  {
    SCOPED_TRACE("ftransform with the mirroring modelview");
    expectHalf(draw(), true);
  }
  imUseProgram(q);
  imUniform4f(imGetUniformLocation(q, "colour"), 1.0f, 0.0f, 1.0f, 1.0f);
  {
    SCOPED_TRACE("the projection alone");
    expectHalf(draw(), false);
  }
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
}



// Flow control and user functions, as the library generates them: each
// program with its uniform k and the pixel it leaves inside the triangle.
TEST_F(HwGlslProgram, BranchesLoopsAndFunctionsDrawThePixelsTheyCompute) {
  struct Case {
    const char* what;
    const char* vertex;
    const char* fragment;
    float k;
    uint32_t pixel;
  };
  constexpr const char* kBranch = R"(#version 120
uniform float k;
void main() {
  vec4 c;
  if (k > 0.5) c = vec4(1.0, 0.2, 0.6, 1.0);
  else c = vec4(0.2, 0.4, 0.8, 1.0);
  gl_FragColor = c;
}
)";
  constexpr const char* kNested = R"(#version 120
uniform float k;
void main() {
  vec4 c = vec4(0.0, 0.0, 0.0, 1.0);
  if (k > 0.25) {
    c.r = 0.2;
    if (k > 0.75) c.g = 0.4;
    else c.b = 0.8;
  }
  gl_FragColor = c;
}
)";
  constexpr const char* kLoops = R"(#version 120
uniform float k;
void main() {
  vec4 s = vec4(0.0, 0.0, 0.0, 1.0);
  for (int i = 0; i < 3; ++i) s.r += 0.2;
  for (int j = 4; j > 0; j -= 2) s.g += 0.4 * float(j) * 0.25;
  for (int i = 0; i < 4; i++) { if (float(i) < k) s.b += 0.2; }
  gl_FragColor = s;
}
)";
  constexpr const char* kFunctions = R"(#version 120
uniform float k;
vec4 tint(vec4 c, float f) { vec4 r = c * f; return r; }
float halve(float x) { return x * 0.5; }
void main() { gl_FragColor = tint(tint(vec4(0.4, 0.8, 1.6, 2.0), halve(k)), 0.5); }
)";
  constexpr const char* kChoice = R"(#version 120
uniform float k;
void main() { gl_FragColor = k > 0.5 || k < -0.5 ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0); }
)";
  constexpr const char* kVertexLoop = R"(#version 120
attribute vec4 position;
uniform float k;
varying vec4 shade;
void main() {
  shade = vec4(0.0, 0.0, 0.0, 1.0);
  for (int i = 0; i < 2; ++i) shade.g += 0.4;
  if (!(k <= 0.5)) shade.r = 1.0;
  gl_Position = position;
}
)";
  constexpr const char* kWhileAndFloatCounters = R"(#version 120
uniform float k;
void main() {
  vec4 s = vec4(0.0, 0.0, 0.0, 1.0);
  int i = 0;
  while (i < 3) { s.r += 0.2; i++; }
  for (float x = 0.0; x < 1.0; x += 0.25) s.g += 0.2;
  float y = 0.0;
  while (y < k) { s.b += 0.2; y += 1.0; }
  gl_FragColor = s;
}
)";
  constexpr const char* kBreakAndContinue = R"(#version 120
uniform float k;
void main() {
  vec4 s = vec4(0.0, 0.0, 0.0, 1.0);
  for (int i = 0; i < 8; ++i) { if (float(i) >= k) break; s.r += 0.2; }
  for (int j = 0; j < 4; ++j) { if (float(j) < k - 1.0) continue; s.g += 0.2; }
  for (float x = 0.0; x < 10.0; x += 1.0) { s.b += 0.2; if (x >= 1.0) break; }
  gl_FragColor = s;
}
)";
  const Case cases[] = {
      {"while and float-counter loops unrolled, a float while loop bound by k: three turns", kPassPosition,
       kWhileAndFloatCounters, 2.5f, 0xFF99CC99u},
      {"while and float-counter loops unrolled, a float while loop bound by k: no turn", kPassPosition,
       kWhileAndFloatCounters, 0.0f, 0xFF00CC99u},
      {"break after three turns, continue over two, an unconditional-bound loop left by break", kPassPosition,
       kBreakAndContinue, 2.5f, 0xFF666699u},
      {"break at once, no continue taken", kPassPosition, kBreakAndContinue, 0.0f, 0xFF66CC00u},
      {"if taken", kPassPosition, kBranch, 1.0f, 0xFF9933FFu},
      {"else taken", kPassPosition, kBranch, 0.0f, 0xFFCC6633u},
      {"nested, both taken", kPassPosition, kNested, 1.0f, 0xFF006633u},
      {"nested, inner else", kPassPosition, kNested, 0.5f, 0xFFCC0033u},
      {"nested, none taken", kPassPosition, kNested, 0.0f, 0xFF000000u},
      {"unrolled loops, three turns of the branch", kPassPosition, kLoops, 2.5f, 0xFF999999u},
      {"unrolled loops, no turn of the branch", kPassPosition, kLoops, 0.0f, 0xFF009999u},
      {"inlined calls, nested, sharing their locals", kPassPosition, kFunctions, 2.0f, 0xFFCC6633u},
      {"choice, true", kPassPosition, kChoice, -1.0f, 0xFFFFFFFFu},
      {"choice, false", kPassPosition, kChoice, 0.0f, 0xFF000000u},
      {"vertex stage loop and negated condition", kVertexLoop, kVaryingColour, 1.0f, 0xFF00CCFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GLuint p = linked(c.vertex, c.fragment, {{0, "position"}});
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    imUniform1f(imGetUniformLocation(p, "k"), c.k);
    expectTriangleOf(c.pixel);
  }
}

// A loop bound by an integer uniform runs as a hardware loop: each count
// of turns adds the step that many times (none for 0), read back through
// glReadPixels, and the draw raises no GL error.
TEST_F(HwGlslProgram, ALoopBoundByAnIntegerUniformAddsItsStepOncePerTurn) {
  constexpr const char* kCounted = R"(#version 120
uniform int u;
uniform vec4 step;
void main() {
  vec4 c = vec4(0.0, 1.0, 0.4, 1.0);
  for (int i = 0; i < u; ++i) c += step;
  gl_FragColor = c;
}
)";
  const GLuint p = linked(kPassPosition, kCounted, {{0, "position"}});
  ASSERT_NE(p, 0u);
  imUseProgram(p);
  const GlslHwProgram* r = static_cast<GlslProgramObject*>(glslLookupObject(gc_, p))->hwProgram;
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->pixelShader, nullptr);
  imUniform4f(imGetUniformLocation(p, "step"), 0.2f, -0.2f, 0.0f, 0.0f);
  const struct {
    int turns;
    uint32_t pixel;
  } cases[] = {{0, 0xFF66FF00u}, {1, 0xFF66CC33u}, {3, 0xFF666699u}, {5, 0xFF6600FFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    imUniform1i(imGetUniformLocation(p, "u"), c.turns);
    expectTriangleOf(c.pixel);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
}

// A program that links but whose fragment stage has no hardware code: the
// link log says why, the draw is skipped without a GL error and leaves the
// clear colour, and validation fails with the reason in the log; a program
// with code drawn next is not held back by it.
TEST_F(HwGlslProgram, AProgramWithoutHardwareCodeSkipsItsDrawsAndFailsValidation) {
  constexpr const char* kDiscarding = R"(#version 120
uniform float k;
void main() {
  if (k > 0.5) discard;
  gl_FragColor = vec4(1.0, 0.2, 0.6, 1.0);
}
)";
  GLuint name = 0;
  GlslProgramObject* p = link(kPassPosition, kDiscarding, &name);
  ASSERT_TRUE(p && p->linkStatus);
  EXPECT_NE(std::string(OGL_Compiler_GetInfoLog(p->compilerHandle)).find("fragment shader"), std::string::npos)
      << OGL_Compiler_GetInfoLog(p->compilerHandle);
  imUseProgram(name);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_NE(p->hwProgram, nullptr);
  EXPECT_EQ(p->hwProgram->built, 0);
  EXPECT_EQ(p->hwProgram->pixelShader, nullptr);
  EXPECT_EQ(gc_->hw.hasGlslProgram(gc_, p), 0);
  clearGreen();
  finish();
  probeClearChipLogs();
  drawTriangle();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(probeDraws().empty());
  const std::vector<uint32_t> px = readWindow();
  EXPECT_EQ(px[0], kGreen);
  EXPECT_EQ(px[16 * 2 + 3], kGreen);
  imValidateProgram(name);
  GLint status = 7;
  imGetProgramiv(name, GL_VALIDATE_STATUS, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p->validateFlags, 2u);
  char log[128] = {};
  imGetProgramInfoLog(name, sizeof log, nullptr, log);
  EXPECT_STREQ(log, "Validation failed : can't creat proper hardware code!\n");
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  const GLuint good = linked(kPassPosition, kConstantColour, {{0, "position"}});
  ASSERT_NE(good, 0u);
  imUseProgram(good);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0xFF9933FFu);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

}  // namespace zticd
