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

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cil/cil_resource.h"
#include "cil/svc_allocation.h"
#include "compiler/driver/sc_shader_object.h"
#include "context/records/hw_surface_records.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/programs/hw_glsl_program.h"
#include "hw/buffers/hw_uniform_storage.h"
#include "glcore/name_table.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"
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
  // The GPU address of the context's scratch buffer (0 when it has none),
  // and how many address packets (0x25002BA0 <address>) and size packets
  // (0x25002B89 <v << 28> 0xF0000000) the submissions from `first` on carry.
  uint32_t scratchPackets(size_t first, uint32_t v, uint32_t* addressPackets, uint32_t* sizePackets) {
    *addressPackets = *sizePackets = 0;
    const CilAllocRecord& block = hw_->scratchBlock.block;
    if (!block.allocation) return 0;
    const uint32_t address =
        static_cast<uint32_t>(probeAllocationAddress(block.allocation->kernelHandle) + block.allocation->baseOffset);
    const std::vector<KernelSubmission> all = probeSubmissions();
    for (size_t k = first; k < all.size(); ++k) {
      std::vector<uint32_t> w(all[k].dma.size() / 4);
      std::memcpy(w.data(), all[k].dma.data(), 4 * w.size());
      for (size_t i = 0; i + 2 < w.size(); ++i) {
        if (w[i] == 0x25002BA0u && w[i + 1] == address) ++*addressPackets;
        if (w[i] == 0x25002B89u && w[i + 1] == v << 28 && w[i + 2] == 0xF0000000u) ++*sizePackets;
      }
    }
    return address;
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
  // The pixel record's outputs: output o the colour (kind 10) of draw
  // buffer o, eight of them, in the register (counted in components) the
  // compile put it, register o for one the shader does not write; the
  // shader state declares the components of the written one.
  EXPECT_EQ(r->stagePrograms[2]->outputMask, 0xFFu);
  EXPECT_EQ(r->stagePrograms[2]->outputs[1].kind, 10u);
  EXPECT_EQ(r->stagePrograms[2]->outputs[0].reg, 0u);
  EXPECT_EQ(r->stagePrograms[2]->outputs[1].reg, 4u);
  EXPECT_EQ(r->stagePrograms[2]->outputs[7].reg, 28u);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r->pixelShader->state->outputDecl[0][k], 1u) << k;
    EXPECT_EQ(r->pixelShader->state->outputDecl[4][k], 0u) << k;
  }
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
    GLenum shadeModel;
    const char* fragment = kVaryingColour;
    int want[4] = {104, 72, 80, 255};
  };
  const Case cases[] = {
      {"gl_Color", "#version 120\nvarying vec4 shade;\nvoid main() { shade = gl_Color; gl_Position = gl_Vertex; }\n",
       -1, GL_SMOOTH},
      {"generic attribute at location 1",
       "#version 120\nattribute vec4 tint;\nvarying vec4 shade;\n"
       "void main() { shade = tint; gl_Position = gl_Vertex; }\n",
       1, GL_SMOOTH},
      {"generic attribute at location 6",
       "#version 120\nattribute vec4 tint;\nvarying vec4 shade;\n"
       "void main() { shade = tint; gl_Position = gl_Vertex; }\n",
       6, GL_SMOOTH},
      // GL_FLAT flattens the colours only: the program's own varying stays
      // interpolated, not the last (provoking) corner's blue.
      {"gl_Color in a varying under GL_FLAT",
       "#version 120\nvarying vec4 shade;\nvoid main() { shade = gl_Color; gl_Position = gl_Vertex; }\n", -1,
       GL_FLAT},
      // One component of the varying beside literal lanes in a constructor.
      {"the varying's red beside literals",
       "#version 120\nvarying vec4 shade;\nvoid main() { shade = gl_Color; gl_Position = gl_Vertex; }\n", -1,
       GL_SMOOTH, "#version 120\nvarying vec4 shade;\nvoid main() { gl_FragColor = vec4(shade.r, 0.0, 0.0, 1.0); }\n",
       {104, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<GLuint, const char*>> locations;
    if (c.generic >= 0) locations.push_back({static_cast<GLuint>(c.generic), "tint"});
    const GLuint p = linked(c.vertex, c.fragment, locations);
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    glShadeModel(c.shadeModel);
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
    glShadeModel(GL_SMOOTH);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(px[16 * 2 + 4] >> (8 * k) & 0xFF), c.want[k], 1) << k;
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


// gl_Vertex through unchanged; each case's fragment colour.
constexpr const char* kVertexAsGiven = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";

void lightColour(GLenum light, GLenum pname, float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  glLightfv(light, pname, v);
}
void frontMaterial(GLenum pname, float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  glMaterialfv(GL_FRONT, pname, v);
}
void textureTranslate(float x, float y, float z) {
  imActiveTexture(GL_TEXTURE1);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(x, y, z);
  glMatrixMode(GL_MODELVIEW);
  imActiveTexture(GL_TEXTURE0);
}

// A fragment program's colour made of built-in state follows the GL state:
// the value after the first setter, then after a second setter while the
// program stays in use (pixel 0, RGBA bytes little-endian).
TEST_F(HwGlslProgram, BuiltInStateFollowsTheGlStateBetweenDraws) {
  struct Case {
    const char* what;
    const char* colour;
    void (*first)();
    uint32_t firstPixel;
    void (*second)();
    uint32_t secondPixel;
  };
  const Case cases[] = {
      {"light 0 diffuse", "gl_LightSource[0].diffuse",
       [] { lightColour(GL_LIGHT0, GL_DIFFUSE, 0.2f, 0.4f, 0.6f, 1.0f); }, 0xFF996633u,
       [] { lightColour(GL_LIGHT0, GL_DIFFUSE, 0.8f, 0.6f, 0.4f, 1.0f); }, 0xFF6699CCu},
      {"light 0 position, in eye space", "gl_LightSource[0].position",
       [] { lightColour(GL_LIGHT0, GL_POSITION, 0.2f, 0.4f, 0.6f, 1.0f); }, 0xFF996633u,
       [] {
         glPushMatrix();
         glTranslatef(0.2f, 0.2f, 0.2f);
         lightColour(GL_LIGHT0, GL_POSITION, 0.2f, 0.2f, 0.2f, 1.0f);
         glPopMatrix();
       },
       0xFF666666u},
      {"light 0 spot exponent and attenuations",
       "vec4(gl_LightSource[0].spotExponent * 0.01, gl_LightSource[0].linearAttenuation, "
       "gl_LightSource[0].quadraticAttenuation, 1.0)",
       [] {
         glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 20.0f);
         glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.4f);
         glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.6f);
       },
       0xFF996633u, [] { glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 80.0f); }, 0xFF9966CCu},
      {"front material ambient", "gl_FrontMaterial.ambient",
       [] { frontMaterial(GL_AMBIENT, 0.2f, 0.4f, 0.6f, 1.0f); }, 0xFF996633u,
       [] { frontMaterial(GL_AMBIENT, 0.0f, 0.8f, 0.2f, 1.0f); }, 0xFF33CC00u},
      {"back material specular and shininess",
       "vec4(gl_BackMaterial.specular.rgb, gl_BackMaterial.shininess / 128.0)",
       [] {
         const float v[4] = {0.2f, 0.4f, 0.6f, 1.0f};
         glMaterialfv(GL_BACK, GL_SPECULAR, v);
         glMaterialf(GL_BACK, GL_SHININESS, 102.4f);
       },
       0xCC996633u, [] { glMaterialf(GL_BACK, GL_SHININESS, 25.6f); }, 0x33996633u},
      {"light model ambient", "gl_LightModel.ambient",
       [] {
         const float v[4] = {0.2f, 0.4f, 0.6f, 1.0f};
         glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
       },
       0xFF996633u,
       [] {
         const float v[4] = {0.6f, 0.4f, 0.2f, 1.0f};
         glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
       },
       0xFF336699u},
      {"light 1 front diffuse product follows the material", "gl_FrontLightProduct[1].diffuse",
       [] {
         lightColour(GL_LIGHT1, GL_DIFFUSE, 0.5f, 0.5f, 1.0f, 1.0f);
         frontMaterial(GL_DIFFUSE, 0.4f, 0.8f, 0.6f, 1.0f);
       },
       0xFF996633u, [] { frontMaterial(GL_DIFFUSE, 0.8f, 0.4f, 0.2f, 1.0f); }, 0xFF333366u},
      {"front scene colour follows the light-model ambient", "gl_FrontLightModelProduct.sceneColor",
       [] {
         frontMaterial(GL_EMISSION, 0.2f, 0.0f, 0.4f, 0.0f);
         frontMaterial(GL_AMBIENT, 1.0f, 1.0f, 1.0f, 1.0f);
         const float v[4] = {0.0f, 0.4f, 0.2f, 1.0f};
         glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
       },
       0xFF996633u,
       [] {
         const float v[4] = {0.6f, 0.2f, 0.0f, 1.0f};
         glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
       },
       0xFF6633CCu},
      {"fog colour, clamped to [0, 1]", "gl_Fog.color",
       [] {
         const float v[4] = {0.2f, 0.4f, 0.6f, 1.0f};
         glFogfv(GL_FOG_COLOR, v);
       },
       0xFF996633u,
       [] {
         const float v[4] = {1.5f, -0.5f, 0.2f, 1.0f};
         glFogfv(GL_FOG_COLOR, v);
       },
       0xFF3300FFu},
      {"fog density, start, end and scale", "vec4(gl_Fog.density, gl_Fog.start * 0.4, gl_Fog.end * 0.1, gl_Fog.scale)",
       [] {
         glFogf(GL_FOG_DENSITY, 0.2f);
         glFogf(GL_FOG_START, 1.0f);
         glFogf(GL_FOG_END, 6.0f);
       },
       0x33996633u, [] { glFogf(GL_FOG_END, 3.5f); }, 0x66596633u},
      {"texture matrix column 3 of unit 1", "gl_TextureMatrix[1][3]", [] { textureTranslate(0.2f, 0.4f, 0.6f); },
       0xFF996633u, [] { textureTranslate(0.6f, 0.2f, 0.0f); }, 0xFF9999CCu},
      {"texture environment colour of unit 0", "gl_TextureEnvColor[0]",
       [] {
         const float v[4] = {0.2f, 0.4f, 0.6f, 1.0f};
         glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
       },
       0xFF996633u,
       [] {
         const float v[4] = {0.8f, 0.0f, 0.4f, 0.2f};
         glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
       },
       0x336600CCu},
      {"eye plane S and object plane T of unit 0", "vec4(gl_EyePlaneS[0].xy, gl_ObjectPlaneT[0].zw)",
       [] {
         const float s[4] = {0.2f, 0.4f, 0.0f, 0.0f}, t[4] = {0.0f, 0.0f, 0.6f, 1.0f};
         glTexGenfv(GL_S, GL_EYE_PLANE, s);
         glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
       },
       0xFF996633u,
       [] {
         const float s[4] = {0.8f, 0.6f, 0.0f, 0.0f};
         glTexGenfv(GL_S, GL_EYE_PLANE, s);
       },
       0xFF9999CCu},
      {"depth range", "vec4(gl_DepthRange.near, gl_DepthRange.far, gl_DepthRange.diff, 1.0)",
       [] { glDepthRange(0.2, 0.8); }, 0xFF99CC33u, [] { glDepthRange(0.0, 0.4); }, 0xFF666600u},
      {"clip plane 2", "gl_ClipPlane[2]",
       [] {
         const double v[4] = {0.2, 0.4, 0.6, 0.8};
         glClipPlane(GL_CLIP_PLANE2, v);
       },
       0xCC996633u,
       [] {
         const double v[4] = {0.8, 0.0, 0.2, 1.0};
         glClipPlane(GL_CLIP_PLANE2, v);
       },
       0xFF3300CCu},
      {"point size, maximum and linear attenuation",
       "vec4(gl_Point.size * 0.1, gl_Point.sizeMax * 0.01, gl_Point.distanceLinearAttenuation, 1.0)",
       [] {
         glPointSize(2.0f);
         imPointParameterf(GL_POINT_SIZE_MAX, 40.0f);
         const float v[3] = {1.0f, 0.6f, 0.0f};
         imPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, v);
       },
       0xFF996633u, [] { glPointSize(8.0f); }, 0xFF9966CCu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fragment = std::string("#version 120\nvoid main() { gl_FragColor = ") + c.colour + "; }\n";
    const GLuint p = linked(kVertexAsGiven, fragment.c_str());
    ASSERT_NE(p, 0u);
    c.first();
    imUseProgram(p);
    clearGreen();
    drawTriangle();
    EXPECT_EQ(readWindow()[0], c.firstPixel);
    c.second();
    clearGreen();
    drawTriangle();
    EXPECT_EQ(readWindow()[0], c.secondPixel);
    imUseProgram(0);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glDepthRange(0.0, 1.0);
}

// The twelve members of light 0 sit in registers 0-11 of the fragment
// stage's buffer as the GL state holds them; a later change of the diffuse
// colour copies its register alone.
TEST_F(HwGlslProgram, ALightsRegistersHoldItsStateAndOnlyTheChangedOneIsCopied) {
  GLuint name = 0;
  GlslProgramObject* p = link(kVertexAsGiven, "#version 120\nvoid main() { gl_FragColor = gl_LightSource[0].diffuse; }\n",
                              &name);
  ASSERT_TRUE(p && p->linkStatus);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 60.0f);
  glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 2.0f);
  imUseProgram(name);
  drawTriangle();
  UniformStorageHandle* handle = p->constantBuffers[2][0];
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(handle->storage->size, 12 * 16);
  // Light 0's defaults: ambient (0, 0, 0, 1), diffuse and specular white,
  // position (0, 0, 1, 0), half vector (0, 0, 1, 1) as the estimate of the
  // reciprocal square root leaves it, spot direction
  // (0, 0, -1), exponent 2, cut-off 60 and its cosine (0.5 in float less
  // one unit of the last place), attenuations
  // 1, 0, 0.
  const std::vector<uint32_t> words = gpuWords(handle, 48);
  const uint32_t expected[12][4] = {
      {0x00000000, 0x00000000, 0x00000000, 0x3F800000}, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
      {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}, {0x00000000, 0x00000000, 0x3F800000, 0x00000000},
      {0x00000000, 0x00000000, 0x3F7FFFB8, 0x3F800000}, {0x00000000, 0x00000000, 0xBF800000, 0},
      {0x40000000, 0, 0, 0}, {0x42700000, 0, 0, 0}, {0x3EFFFFFF, 0, 0, 0}, {0x3F800000, 0, 0, 0}, {0, 0, 0, 0},
      {0, 0, 0, 0}};
  for (int r = 0; r < 12; ++r)
    for (int k = 0; k < (r < 5 ? 4 : r == 5 ? 3 : 1); ++k) EXPECT_EQ(words[4 * r + k], expected[r][k]) << r << "," << k;
  const std::vector<uint32_t> marker(48, 0xDEADBEEFu);
  ASSERT_TRUE(probeChipWrite(gpuAddress(handle), marker.data(), 4 * 48));
  lightColour(GL_LIGHT0, GL_DIFFUSE, 0.2f, 0.4f, 0.6f, 1.0f);
  drawTriangle();
  std::vector<uint32_t> after(48, 0xDEADBEEFu);
  const uint32_t diffuse[4] = {0x3E4CCCCD, 0x3ECCCCCD, 0x3F19999A, 0x3F800000};
  std::memcpy(after.data() + 4, diffuse, sizeof diffuse);
  EXPECT_EQ(gpuWords(handle, 48), after);
  EXPECT_EQ(readWindow()[0], 0xFF996633u);
  // A new position: its register and the half vector's alone.
  ASSERT_TRUE(probeChipWrite(gpuAddress(handle), marker.data(), 4 * 48));
  lightColour(GL_LIGHT0, GL_POSITION, 0.0f, 1.0f, 0.0f, 0.0f);
  drawTriangle();
  std::vector<uint32_t> moved(48, 0xDEADBEEFu);
  const uint32_t position[8] = {0, 0x3F800000, 0, 0, 0, 0x3F3504F3, 0x3F3504F3, 0x3F800000};
  std::memcpy(moved.data() + 12, position, sizeof position);
  const std::vector<uint32_t> words2 = gpuWords(handle, 48);
  for (int w = 0; w < 48; ++w)
    if (w < 17 || w > 18) EXPECT_EQ(words2[w], moved[w]) << w;
  // The half vector (0, 1, 1) normalised, as the estimate leaves it.
  EXPECT_NEAR(static_cast<double>(std::bit_cast<float>(words2[17])), 0.7071068, 1e-4);
  EXPECT_NEAR(static_cast<double>(std::bit_cast<float>(words2[18])), 0.7071068, 1e-4);
}

// Two samplers on units 2 and 5, no target enabled for fixed-function
// texturing: each reads the texel of its own unit's texture, and after the
// units are swapped while the program stays in use, the other one.
TEST_F(HwGlslProgram, SamplersReadTheTexturesOfTheirUnits) {
  const GLuint p = linked(kVertexAsGiven, R"(#version 120
uniform sampler2D a;
uniform sampler2D b;
void main() { gl_FragColor = vec4(texture2D(a, vec2(0.5)).rg, texture2D(b, vec2(0.5)).ba); }
)");
  ASSERT_NE(p, 0u);
  const uint8_t texels[2][4] = {{0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  const GLenum units[2] = {GL_TEXTURE2, GL_TEXTURE5};
  for (int i = 0; i < 2; ++i) {
    imActiveTexture(units[i]);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
  }
  imActiveTexture(GL_TEXTURE0);
  imUseProgram(p);
  imUniform1i(imGetUniformLocation(p, "a"), 2);
  imUniform1i(imGetUniformLocation(p, "b"), 5);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0x88772211u);
  imUniform1i(imGetUniformLocation(p, "a"), 5);
  imUniform1i(imGetUniformLocation(p, "b"), 2);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0x44336655u);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  imUseProgram(0);
  glDeleteTextures(2, textures);
}

// Depth comparison on the unit of the second sampler: the pixel variant
// key marks the program's sampler slot that reads the unit, not the unit
// (bit 5 for unit 5 without the program's map).
TEST_F(HwGlslProgram, TheShadowCompareSlotsOfTheVariantKeyFollowTheProgramsSamplers) {
  const GLuint p = linked(kVertexAsGiven, R"(#version 120
uniform sampler2D a;
uniform sampler2D b;
void main() { gl_FragColor = vec4(texture2D(a, vec2(0.5)).rg, texture2D(b, vec2(0.5)).ba); }
)");
  ASSERT_NE(p, 0u);
  const uint8_t texel[4] = {0x11, 0x22, 0x33, 0x44};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  const GLenum units[2] = {GL_TEXTURE2, GL_TEXTURE5};
  for (int i = 0; i < 2; ++i) {
    imActiveTexture(units[i]);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);  // unit 5
  imActiveTexture(GL_TEXTURE0);
  imUseProgram(p);
  imUniform1i(imGetUniformLocation(p, "a"), 2);
  imUniform1i(imGetUniformLocation(p, "b"), 5);
  drawTriangle();
  const HwContext* hw = gc_->hw.device.hwContext;
  EXPECT_EQ(hw->variantKey.shadowCompareSlots, 0x2) << "slot 1, sampler b";
  // The slots are recomputed when a unit's sampler words change: the swap
  // and a new compare function on unit 5.
  imUniform1i(imGetUniformLocation(p, "a"), 5);
  imUniform1i(imGetUniformLocation(p, "b"), 2);
  imActiveTexture(GL_TEXTURE5);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_GEQUAL);
  imActiveTexture(GL_TEXTURE0);
  drawTriangle();
  EXPECT_EQ(hw->variantKey.shadowCompareSlots, 0x1) << "slot 0, sampler a";
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  imUseProgram(0);
  glDeleteTextures(2, textures);
}

// A sampler2D and a samplerCube set to one unit: the program's lists mark
// the conflict and the draw's validation of the units raises the context's
// target-conflict flag (0x80000); another unit for one of them clears both. (The code generation has no cube reads: the
// fragment stage has no code, and a texture bound on unit 3 makes the draw
// validate the units.)
TEST_F(HwGlslProgram, TwoTargetsOnOneUnitAreAConflictUntilOneMoves) {
  GLuint p = 0;
  GlslProgramObject* program = link(kVertexAsGiven, R"(#version 120
uniform sampler2D flat;
uniform samplerCube cube;
void main() { gl_FragColor = texture2D(flat, vec2(0.5)) + textureCube(cube, vec3(1.0)); }
)", &p);
  ASSERT_TRUE(program && program->linkStatus);
  imUseProgram(p);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  auto bindOnUnit3 = [&] {
    imActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    imActiveTexture(GL_TEXTURE0);
  };
  imUniform1i(imGetUniformLocation(p, "flat"), 3);
  imUniform1i(imGetUniformLocation(p, "cube"), 3);
  bindOnUnit3();
  drawTriangle();
  EXPECT_EQ(program->textureConflict, 1u);
  EXPECT_EQ(program->unitTargets[2][3], 4u) << "the last sampler's target";
  EXPECT_EQ(program->unitSamplerLists[3].counts[2], 2u);
  EXPECT_EQ(gc_->flags & 0x80000u, 0x80000u);
  imUniform1i(imGetUniformLocation(p, "cube"), 4);
  bindOnUnit3();
  drawTriangle();
  EXPECT_EQ(program->textureConflict, 0u);
  EXPECT_EQ(program->unitSamplerLists[3].counts[2], 1u);
  EXPECT_EQ(program->unitSamplerLists[4].samplers[2][0], 1u) << "fragment sampler 1";
  EXPECT_EQ(gc_->flags & 0x80000u, 0u);
  glDeleteTextures(1, &texture);
  imUseProgram(0);
}

// A buffer bound to a bindable uniform with glUniformBufferEXT is the
// uniform's storage on the chip: its own slot (1) of the fragment stage is
// bound to the buffer's allocation from offset 0, the pixel takes its
// words, a glBufferSubData while the program stays in use the new ones, and
// another buffer bound in its place its words.
TEST_F(HwGlslProgram, ABufferBoundToABindableUniformIsItsStorage) {
  GLuint name = 0;
  GlslProgramObject* p = link(kVertexAsGiven, R"(#version 120
#extension GL_EXT_bindable_uniform : enable
bindable uniform vec4 tint;
uniform vec4 scale;
void main() { gl_FragColor = tint * scale; }
)", &name);
  ASSERT_TRUE(p && p->linkStatus);
  const GLint tint = imGetUniformLocation(name, "tint");
  ASSERT_GE(tint, 0);
  EXPECT_EQ(imGetUniformBufferSizeEXT(name, tint), 16);
  EXPECT_EQ(imGetUniformOffsetEXT(name, tint), 0);
  const float first[4] = {0.2f, 0.4f, 0.6f, 1.0f}, second[4] = {0.8f, 0.6f, 0.0f, 1.0f};
  const float other[4] = {0.0f, 0.2f, 1.0f, 1.0f};
  GLuint buffers[2] = {};
  imGenBuffers(2, buffers);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, buffers[0]);
  imBufferData(GL_UNIFORM_BUFFER_EXT, sizeof first, first, GL_DYNAMIC_DRAW);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, buffers[1]);
  imBufferData(GL_UNIFORM_BUFFER_EXT, sizeof other, other, GL_DYNAMIC_DRAW);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, 0);
  imUseProgram(name);
  imUniform4f(imGetUniformLocation(name, "scale"), 1.0f, 1.0f, 1.0f, 1.0f);
  imUniformBufferEXT(name, tint, buffers[0]);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0xFF996633u);
  auto allocationOf = [&](GLuint buffer) {
    auto* object = static_cast<BufferObject*>(gcNameTableLookup(gc_->names[kNamesBuffers], buffer));
    return object ? hwBufferResource(static_cast<const HwBuffer*>(object->backEnd))->allocations : nullptr;
  };
  const HwStageBufferBinding& slot = hw_->stageBufferBindings[2][1];
  EXPECT_EQ(slot.buffer, allocationOf(buffers[0]));
  EXPECT_EQ(slot.offset, 0u);
  EXPECT_EQ(slot.size, 16u);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, buffers[0]);
  imBufferSubData(GL_UNIFORM_BUFFER_EXT, 0, sizeof second, second);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, 0);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0xFF0099CCu);
  imUniformBufferEXT(name, tint, buffers[1]);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0xFFFF3300u);
  EXPECT_EQ(slot.buffer, allocationOf(buffers[1]));
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  imUseProgram(0);
  imDeleteBuffers(2, buffers);
}

// The fog colour reaches the buffer clamped to [0, 1] while fragment colour
// clamping is in force, and as set once it is turned off while the program
// stays in use.
TEST_F(HwGlslProgram, TheFogColourIsClampedOnlyWhileFragmentColoursAre) {
  GLuint name = 0;
  GlslProgramObject* p = link(kVertexAsGiven, "#version 120\nvoid main() { gl_FragColor = gl_Fog.color; }\n", &name);
  ASSERT_TRUE(p && p->linkStatus);
  const float colour[4] = {1.5f, -0.5f, 0.25f, 1.0f};
  glFogfv(GL_FOG_COLOR, colour);
  imUseProgram(name);
  drawTriangle();
  UniformStorageHandle* handle = p->constantBuffers[2][0];
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(gpuWords(handle, 4), (std::vector<uint32_t>{0x3F800000, 0x00000000, 0x3E800000, 0x3F800000}));
  imClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
  drawTriangle();
  EXPECT_EQ(gpuWords(handle, 4), (std::vector<uint32_t>{0x3FC00000, 0xBF000000, 0x3E800000, 0x3F800000}));
  imClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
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

// A program using a construct the GLSL library does not translate fails
// its link: the log names the stage, the construct and its line; using it
// is an invalid operation that leaves no program in use, and validation
// fails; a program with code drawn next is not held back by it.
TEST_F(HwGlslProgram, AProgramWithAConstructNotTranslatedFailsItsLinkAndIsNotUsed) {
  // Calls nested 18 deep (main, f17 down to f0): f2's call of f1, on line
  // 5, is the seventeenth.
  std::string untranslated = "#version 120\nuniform float u;\nfloat f0(float x) { return x * u; }\n";
  for (int k = 1; k <= 17; ++k)
    untranslated += "float f" + std::to_string(k) + "(float x) { return f" + std::to_string(k - 1) + "(x) + 0.01; }\n";
  untranslated += "void main() { gl_FragColor = vec4(f17(0.5)); }\n";
  const GLuint name = imCreateProgram();
  names_.push_back(name);
  imAttachShader(name, compiled(GL_VERTEX_SHADER, kPassPosition));
  imAttachShader(name, compiled(GL_FRAGMENT_SHADER, untranslated.c_str()));
  imBindAttribLocation(name, 0, "position");
  imLinkProgram(name);
  GLint status = 7;
  imGetProgramiv(name, GL_LINK_STATUS, &status);
  EXPECT_EQ(status, 0);
  char log[256] = {};
  imGetProgramInfoLog(name, sizeof log, nullptr, log);
  EXPECT_STREQ(log,
               "ERROR: Linking: the fragment shader uses calls nested more than 16 deep (line 5): it has no hardware "
               "code\n");
  imUseProgram(name);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_INVALID_OPERATION));
  GLint current = 7;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  clearGreen();
  finish();
  probeClearChipLogs();
  imValidateProgram(name);
  status = 7;
  imGetProgramiv(name, GL_VALIDATE_STATUS, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  const GLuint good = linked(kPassPosition, kConstantColour, {{0, "position"}});
  ASSERT_NE(good, 0u);
  imUseProgram(good);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, static_cast<GLint>(good));
  clearGreen();
  drawTriangle();
  EXPECT_EQ(readWindow()[0], 0xFF9933FFu);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
}

// The language's families through the GL entry points, each computing
// literal channels from k = (1, 0.25, 0.5, 2) and j = 2: integers, booleans
// and conversions; unary operators and increments; loops bound when
// running with break, continue and returns anywhere; local arrays read and
// written at any index; matrices built and multiplied; structs nested,
// copied and compared; in, out and inout parameters; globals and uniform
// initializers; trigonometric and rounding built-ins; the bit operators,
// switch and uint (wrapping) of 1.30; a varying array at a run-time index;
// and a vertex stage with the same constructs.
TEST_F(HwGlslProgram, TheLanguagesFamiliesDrawThePixelsTheyCompute) {
  constexpr const char* kVarying = R"(#version 120
varying vec4 v;
void main() { gl_FragColor = v; }
)";
  const struct {
    const char* name;
    const char* vertex;  // null: the position passed through
    const char* fragment;
    uint32_t pixel;
  } cases[] = {
      {"integers, booleans and conversions", nullptr, R"(#version 120
uniform vec4 k;
void main() {
  ivec2 a = ivec2(k.wx) * 3;
  int q = a.x / a.y;
  bool b = q == 2 && a != ivec2(0);
  bvec2 c = bvec2(k.x > 0.5, k.y > 0.5);
  gl_FragColor = vec4(b ? 0.2 : 0.8, float(q) * 0.2, float(c.x) * 0.6 + float(c.y), float(int(k.w * 1.9)) * 0.5);
})",
       0xFF996633u},
      {"unary operators and increments", nullptr, R"(#version 120
uniform vec4 k;
void main() {
  int i = int(k.w);
  int j = i++;
  ++i;
  float f = -k.y;
  f--;
  vec2 v = -k.xy;
  gl_FragColor = vec4(float(i) * 0.2 - 0.6, float(j) * 0.1, -f - 0.65, -v.x);
})",
       0xFF993333u},
      {"loops bound when running, break, continue and returns", nullptr, R"(#version 120
uniform vec4 k;
float f(float x) {
  if (x > 0.5) return 0.8;
  for (int i = 0; i < 4; ++i) { if (float(i) >= x * 4.0) return float(i) * 0.2; }
  return 0.0;
}
void main() {
  float s = 0.0;
  int n = int(k.w) + 2;
  for (int i = 0; i < n; ++i) {
    if (i == 1) continue;
    if (i == 3) break;
    s += 0.2;
  }
  float w = 0.0;
  while (w < k.z) w += 0.2;
  gl_FragColor = vec4(s, w, f(k.x), f(k.y));
})",
       0x33CC9966u},
      {"local and uniform arrays at any index", nullptr, R"(#version 120
uniform vec4 k;
uniform int j;
void main() {
  float a[4];
  for (int i = 0; i < 4; ++i) a[i] = float(i) * 0.2;
  int at = int(k.w);
  a[at + 1] = 1.0;
  vec2 b[2] = vec2[2](vec2(0.8, 0.2), k.zy);
  gl_FragColor = vec4(a[at], a[j + 1], b[at - 2].x, b[1].y * 0.8);
})",
       0x33CCFF66u},
      // b = 3, 2, 1, 0: a[int(b[2])] = a[1] = 0.2, a[int(b[1])] = a[2] = 0.4;
      // both arrays have four registers, so reading b may not disturb a.
      {"an array read at an index read from an array of its size", nullptr, R"(#version 120
uniform int j;
void main() {
  float a[4];
  float b[4];
  for (int i = 0; i < 4; ++i) { a[i] = float(i) * 0.2; b[i] = float(3 - i); }
  gl_FragColor = vec4(a[int(b[j])], a[int(b[j - 1])], 0.0, 1.0);
})",
       0xFF006633u},
      // The loop runs i = 0, 1, 2: a[2].z = 0.6, a[1].y = a[2].y = 0.8;
      // a[7] lies outside and is not written.
      {"a local array written under a condition in a loop bound when running", nullptr, R"(#version 120
uniform vec4 k;
uniform int j;
void main() {
  vec4 a[3];
  for (int i = 0; i < 3; ++i) a[i] = vec4(float(i) * 0.2);
  for (int i = 0; i < j + 1; ++i) { if (float(i) > k.z) a[i].y = k.x * 0.8; else a[2 - i].z = 0.6; }
  a[j + 5] = vec4(1.0);
  gl_FragColor = vec4(a[j - 1].y, a[j].z, a[int(k.w)].x, a[0].w + 0.2);
})",
       0x336699CCu},
      {"matrices built and multiplied", nullptr, R"(#version 120
uniform vec4 k;
void main() {
  mat2 m = mat2(k.x, 0.0, 0.0, k.z);
  mat2 n = mat2(2.0) * m;
  mat3 t = mat3(m);
  vec2 v = n * vec2(0.1, 0.4);
  vec2 u = vec2(0.4, 0.8) * m;
  mat2x3 r = mat2x3(1.0);
  gl_FragColor = vec4(v.x, v.y, u.x + t[1][1] * 0.4, transpose(n)[1][1] * 0.6 + r[1][2]);
})",
       0x99996633u},
      {"structs nested, copied and compared", nullptr, R"(#version 120
struct Inner { vec2 p; float w; };
struct Outer { Inner in1; float s[2]; };
uniform vec4 k;
void main() {
  Outer o;
  o.in1 = Inner(k.zy, 0.8);
  o.s[0] = 0.2;
  o.s[1] = 0.4;
  Outer c = o;
  c.in1.p.x = 0.6;
  bool same = c == o;
  bool copied = c.s[1] == o.s[1] && c.in1.w == o.in1.w;
  gl_FragColor = vec4(c.in1.p.x, same ? 1.0 : o.s[1], copied ? c.in1.w : 0.0, o.s[0]);
})",
       0x33CC6699u},
      {"in, out and inout parameters", nullptr, R"(#version 120
uniform vec4 k;
void split(in vec2 v, out float a, inout float b) { a = v.x * 0.2; b += v.y; }
float twice(float x) { return x * 2.0; }
void main() {
  float a = 0.0, b = 0.1;
  split(k.xz, a, b);
  float c = twice(twice(k.y)) * 0.2;
  gl_FragColor = vec4(a, b, c, 1.0);
})",
       0xFF339933u},
      {"globals and uniform initializers", nullptr, R"(#version 120
uniform vec4 k;
uniform float u = 0.6;
float g = 0.2;
const float h[2] = float[2](0.4, 0.8);
void main() { g *= 2.0; gl_FragColor = vec4(g, u, h[1], h[0] * 0.5); }
)",
       0x33CC9966u},
      {"trigonometric and rounding built-ins", nullptr, R"(#version 130
uniform vec4 k;
void main() {
  float z = k.x - 1.0;
  gl_FragColor = vec4(sin(z) + cos(z) * 0.2, atan(k.x, k.x) / 3.14159265 * 1.6,
                      tan(z) + sinh(z) + cosh(z) * 0.6, asin(k.x) / 1.5707963 * 0.8 + trunc(-k.x * 1.5) + round(k.x * 1.2));
})",
       0xCC996633u},
      {"bit operators, switch and uint", nullptr, R"(#version 130
uniform vec4 k;
uniform int j;
void main() {
  uint u = uint(j) << 3u;
  int m = (j | 5) ^ 1;
  int b = ~j & 7;
  float r = 0.0;
  switch (j) {
    case 1: r = 0.8; break;
    case 2: r = 0.2;
    case 3: r += 0.2; break;
    default: r = 1.0;
  }
  gl_FragColor = vec4(float(u) / 80.0, float(m) / 30.0, float(b) * 0.12, r);
})",
       0x66993333u},
      {"uint arithmetic wrapping", nullptr, R"(#version 130
uniform vec4 k;
uniform int j;
void main() {
  uint w = 3u - uint(j) * 2u;
  uint z = -uint(j);
  gl_FragColor = vec4(float(w) / 4294967296.0 * 0.2, float(z) > 4.0e9 ? 0.4 : 0.0, float(w > 100u) * 0.6, k.x);
})",
       0xFF996633u},
      {"a uniform initializer given in the stage that does not read it", R"(#version 120
attribute vec4 position;
uniform vec4 c;
varying vec4 v;
void main() { gl_Position = position; v = c; }
)",
       R"(#version 120
uniform vec4 c = vec4(0.2, 0.4, 0.6, 0.8);
varying vec4 v;
void main() { gl_FragColor = v; }
)",
       0xCC996633u},
      {"a varying array read at a run-time index", R"(#version 120
attribute vec4 position;
varying vec2 m[3];
void main() { gl_Position = position; m[0] = vec2(0.2, 0.4); m[1] = vec2(0.6, 0.8); m[2] = vec2(1.0, 0.0); }
)",
       R"(#version 120
uniform int j;
varying vec2 m[3];
void main() { gl_FragColor = vec4(m[j - 1], m[j].y, 1.0); }
)",
       0xFF00CC99u},
      {"a vertex stage with loops, arrays, matrices and a function", R"(#version 120
attribute vec4 position;
uniform vec4 k;
varying vec4 v;
vec2 pick(vec2 c[3], int i) { return c[i]; }
void main() {
  gl_Position = position;
  vec2 c[3];
  for (int i = 0; i < int(k.w) + 1; ++i) c[i] = vec2(float(i) * 0.2, 0.8 - float(i) * 0.2);
  mat2 m = mat2(k.x);
  v = vec4(m * pick(c, 1), pick(c, int(k.w)));
})",
       kVarying, 0x66669933u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GLuint p = linked(c.vertex ? c.vertex : kPassPosition, c.fragment, {{0, "position"}});
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    const GLint kk = imGetUniformLocation(p, "k");
    if (kk >= 0) imUniform4f(kk, 1.0f, 0.25f, 0.5f, 2.0f);
    const GLint j = imGetUniformLocation(p, "j");
    if (j >= 0) imUniform1i(j, 2);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    probeClearChipLogs();
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[16 * 2 + 3], c.pixel) << std::hex << px[16 * 2 + 3];
    EXPECT_EQ(px[16 * 8 - 1], kGreen);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
}

// A large uniform array (500 registers in the vertex stage): its storage,
// more than one reservation of the command buffer holds, is uploaded at the
// first clear and draw without a fault, and holds the values set.
TEST_F(HwGlslProgram, ALargeUniformArrayIsUploadedAndHoldsItsValues) {
  constexpr const char* kVertex = R"(#version 120
attribute vec4 position;
uniform vec4 array[500];
uniform int at;
varying vec4 v;
void main() { gl_Position = position; v = array[at]; }
)";
  constexpr const char* kFragment = R"(#version 120
uniform vec4 arg[64];
uniform int at;
varying vec4 v;
void main() { gl_FragColor = v + arg[at - 400]; }
)";
  const GLuint p = linked(kVertex, kFragment, {{0, "position"}});
  ASSERT_NE(p, 0u);
  imUseProgram(p);
  std::vector<float> a(500 * 4, 0.0f), b(64 * 4, 0.0f);
  for (int i = 0; i < 500; ++i) a[4 * i] = static_cast<float>(i) / 1000.0f;
  for (int i = 0; i < 64; ++i) b[4 * i + 1] = static_cast<float>(i) / 40.0f, b[4 * i + 3] = 1.0f;
  imUniform4fv(imGetUniformLocation(p, "array"), 500, a.data());
  imUniform4fv(imGetUniformLocation(p, "arg"), 64, b.data());
  imUniform1i(imGetUniformLocation(p, "at"), 408);
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  clearGreen();
  drawTriangle();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_FALSE(probeDraws().empty());
  GLfloat got[4] = {};
  imGetUniformfv(p, imGetUniformLocation(p, "array[408]"), got);
  EXPECT_EQ(got[0], 0.408f);
  imGetUniformfv(p, imGetUniformLocation(p, "array[499]"), got);
  EXPECT_EQ(got[0], 0.499f);
}

// discard under a condition leaves the clear colour where it holds and the
// program's colour elsewhere; an unconditional discard inside a loop drops
// every pixel. The draws reach the chip and run to their end.
TEST_F(HwGlslProgram, DiscardedPixelsKeepTheClearColour) {
  constexpr const char* kDiscarding = R"(#version 120
uniform float k;
void main() {
  if (k > 0.5) discard;
  gl_FragColor = vec4(1.0, 0.2, 0.6, 1.0);
}
)";
  constexpr const char* kDiscardingInALoop = R"(#version 120
uniform int n;
void main() {
  vec4 c = vec4(1.0, 0.2, 0.6, 1.0);
  for (int i = 0; i < n; ++i) { c.x -= 0.2; if (c.x < 0.5) discard; }
  gl_FragColor = c;
}
)";
  const GLuint p = linked(kPassPosition, kDiscarding, {{0, "position"}});
  ASSERT_NE(p, 0u);
  imUseProgram(p);
  const struct {
    float k;
    uint32_t pixel;
  } cases[] = {{0.0f, 0xFF9933FFu}, {1.0f, kGreen}, {0.25f, 0xFF9933FFu}, {0.75f, kGreen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    imUniform1f(imGetUniformLocation(p, "k"), c.k);
    clearGreen();
    finish();
    probeClearChipLogs();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[16 * 2 + 3], c.pixel) << std::hex << px[16 * 2 + 3];
    EXPECT_EQ(px[16 * 8 - 1], kGreen);
  }
  const GLuint q = linked(kPassPosition, kDiscardingInALoop, {{0, "position"}});
  ASSERT_NE(q, 0u);
  imUseProgram(q);
  // Each turn takes 0.2 off red (51 of 255); the third drops it below 0.5.
  const struct {
    int n;
    uint32_t pixel;
  } turns[] = {{0, 0xFF9933FFu}, {1, 0xFF9933CCu}, {2, 0xFF993399u}, {3, kGreen}, {6, kGreen}};
  for (const auto& c : turns) {
    SCOPED_TRACE(c.n);
    imUniform1i(imGetUniformLocation(q, "n"), c.n);
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readWindow()[16 * 2 + 3], c.pixel) << std::hex << readWindow()[16 * 2 + 3];
  }
}

// A do-while loop runs its body once before the first test: bounds 0 and 1
// both add the step once.
TEST_F(HwGlslProgram, ADoWhileLoopRunsItsBodyBeforeTheTest) {
  constexpr const char* kCounted = R"(#version 120
uniform float u;
uniform vec4 step;
void main() {
  vec4 c = vec4(0.0, 1.0, 0.4, 1.0);
  float x = 0.0;
  do { c += step; x += 1.0; } while (x < u);
  gl_FragColor = c;
}
)";
  const GLuint p = linked(kPassPosition, kCounted, {{0, "position"}});
  ASSERT_NE(p, 0u);
  imUseProgram(p);
  imUniform4f(imGetUniformLocation(p, "step"), 0.2f, -0.2f, 0.0f, 0.0f);
  const struct {
    float bound;
    uint32_t pixel;
  } cases[] = {{0.0f, 0xFF66CC33u}, {1.0f, 0xFF66CC33u}, {3.0f, 0xFF666699u}, {5.0f, 0xFF6600FFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    imUniform1f(imGetUniformLocation(p, "u"), c.bound);
    expectTriangleOf(c.pixel);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
}

// Element e of a uniform vec4 array: (10e + 5, 250 - 10e, 5e + 3, 255) / 255, and the
// pixel it leaves.
void arrayValues(int elements, std::vector<float>* values) {
  values->clear();
  for (int e = 0; e < elements; ++e) {
    const float v[4] = {(10.0f * e + 5) / 255.0f, (250.0f - 10.0f * e) / 255.0f, (5.0f * e + 3) / 255.0f, 1.0f};
    values->insert(values->end(), v, v + 4);
  }
}
uint32_t arrayPixel(uint32_t e) { return (10 * e + 5) | (250 - 10 * e) << 8 | (5 * e + 3) << 16 | 0xFF000000u; }

std::string indexed(const char* form, int index) {
  std::string text = form;
  const size_t at = text.find('@');
  text.replace(at, 1, std::to_string(index));
  return text;
}

// A uniform array of 24 registers, read at constant indices on both sides of
// the 16-register windows of the constant file, in the fragment and in the
// vertex stage: each element draws its own colour, whatever window the
// compile gave its part. The last cases read all four in one program and
// pick one with a second uniform.
TEST_F(HwGlslProgram, ConstantArrayElementsOnBothSidesOfAWindowDrawTheirValues) {
  constexpr const char* kFragmentRead = R"(#version 120
uniform vec4 a[24];
void main() { gl_FragColor = a[@]; }
)";
  constexpr const char* kVertexRead = R"(#version 120
attribute vec4 position;
uniform vec4 a[24];
varying vec4 shade;
void main() { shade = a[@]; gl_Position = position; }
)";
  constexpr const char* kFragmentPick = R"(#version 120
uniform vec4 a[24];
uniform vec4 pick;
void main() { gl_FragColor = a[0] * pick.x + a[15] * pick.y + a[16] * pick.z + a[23] * pick.w; }
)";
  struct Case {
    bool vertex;
    bool pick;
    int index;
  };
  const Case cases[] = {
      {false, false, 0}, {false, false, 15}, {false, false, 16}, {false, false, 23},
      {true, false, 0},  {true, false, 15},  {true, false, 16},  {true, false, 23},
      {false, true, 0},  {false, true, 15},  {false, true, 16},  {false, true, 23},
  };
  std::vector<float> values;
  arrayValues(24, &values);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vertex ? "vertex" : c.pick ? "fragment, picked" : "fragment") + " element " +
                 std::to_string(c.index));
    const std::string vertex = c.vertex ? indexed(kVertexRead, c.index) : kPassPosition;
    const std::string fragment = c.vertex ? kVaryingColour : c.pick ? kFragmentPick : indexed(kFragmentRead, c.index);
    const GLuint p = linked(vertex.c_str(), fragment.c_str(), {{0, "position"}});
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    imUniform4fv(imGetUniformLocation(p, "a"), 24, values.data());
    if (c.pick) {
      const int slot = c.index == 0 ? 0 : c.index == 15 ? 1 : c.index == 16 ? 2 : 3;
      float pick[4] = {0, 0, 0, 0};
      pick[slot] = 1.0f;
      imUniform4fv(imGetUniformLocation(p, "pick"), 1, pick);
    }
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[0], arrayPixel(c.index)) << std::hex << px[0];
    EXPECT_EQ(px[16 * 2 + 3], arrayPixel(c.index)) << std::hex << px[16 * 2 + 3];
    EXPECT_EQ(px[16 * 8 - 1], kGreen);
  }
}

// A uniform array read at an index known only when the program runs: int()
// of a float uniform, and the counter of a hardware loop summing the
// elements. Each index draws its own element; the sum draws the elements up
// to the bound.
TEST_F(HwGlslProgram, ArrayElementsAtIndicesKnownWhenRunningDrawTheirValues) {
  constexpr const char* kPicked = R"(#version 120
uniform vec4 a[24];
uniform float k;
void main() { gl_FragColor = a[int(k)]; }
)";
  constexpr const char* kSummed = R"(#version 120
uniform vec4 a[24];
uniform int n;
void main() {
  vec4 s = vec4(0.0);
  for (int i = 0; i < n; ++i) s += a[i];
  gl_FragColor = s;
}
)";
  std::vector<float> values;
  arrayValues(24, &values);
  const GLuint picked = linked(kPassPosition, kPicked, {{0, "position"}});
  ASSERT_NE(picked, 0u);
  imUseProgram(picked);
  imUniform4fv(imGetUniformLocation(picked, "a"), 24, values.data());
  for (const float k : {0.0f, 5.0f, 16.0f, 23.0f, 16.75f}) {
    SCOPED_TRACE(k);
    imUniform1f(imGetUniformLocation(picked, "k"), k);
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[16 * 2 + 3], arrayPixel(static_cast<uint32_t>(k))) << std::hex << px[16 * 2 + 3];
    EXPECT_EQ(px[16 * 8 - 1], kGreen);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
  // Small elements so that sums stay below 1: element e = (e, 2e, 3e, 0) / 255, element 0 alpha 1.
  std::vector<float> small;
  for (int e = 0; e < 24; ++e)
    for (const float v : {1.0f * e, 2.0f * e, 3.0f * e, 0.0f}) small.push_back(v / 255.0f);
  small[3] = 1.0f;
  const GLuint summed = linked(kPassPosition, kSummed, {{0, "position"}});
  ASSERT_NE(summed, 0u);
  imUseProgram(summed);
  imUniform4fv(imGetUniformLocation(summed, "a"), 24, small.data());
  // n turns add e = 0..n-1: (t, 2t, 3t) with t = n(n-1)/2, alpha from element 0.
  const struct {
    int n;
    uint32_t pixel;
  } sums[] = {{1, 0xFF000000u}, {3, 0xFF090603u}, {6, 0xFF2D1E0Fu}, {10, 0xFF875A2Du}};
  for (const auto& c : sums) {
    SCOPED_TRACE(c.n);
    imUniform1i(imGetUniformLocation(summed, "n"), c.n);
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readWindow()[16 * 2 + 3], c.pixel) << std::hex << readWindow()[16 * 2 + 3];
  }
  // An int uniform index and an array of matrices read at an index known
  // when running: m[0] = ((0.2, 0.4), ...), m[1] = ((0.6, 0.8), ...).
  const struct {
    const char* fragment;
    int index;
    uint32_t pixel;
  } read[] = {
      {"#version 120\nuniform float k;\nuniform mat2 m[2];\nvoid main() { gl_FragColor = vec4(m[int(k)][0], 0.0, 1.0); }\n",
       1, 0xFF00CC99u},
      {"#version 120\nuniform float k;\nuniform mat2 m[2];\nvoid main() { gl_FragColor = vec4(m[int(k)][0], 0.0, 1.0); }\n",
       0, 0xFF006633u},
      {"#version 120\nuniform int k;\nuniform vec4 a[4];\nvoid main() { gl_FragColor = a[k]; }\n", 2, arrayPixel(2)},
      {"#version 120\nuniform int k;\nuniform vec4 a[4];\nvoid main() { gl_FragColor = a[k]; }\n", 3, arrayPixel(3)},
  };
  static const float kMatrices[8] = {0.2f, 0.4f, 0.0f, 0.0f, 0.6f, 0.8f, 0.0f, 0.0f};
  for (const auto& c : read) {
    SCOPED_TRACE(c.fragment);
    const GLuint p = linked(kPassPosition, c.fragment, {{0, "position"}});
    ASSERT_NE(p, 0u);
    imUseProgram(p);
    const GLint m = imGetUniformLocation(p, "m");
    if (m >= 0) imUniformMatrix2fv(m, 2, GL_FALSE, kMatrices);
    const GLint a = imGetUniformLocation(p, "a");
    if (a >= 0) imUniform4fv(a, 4, values.data());
    if (std::string(c.fragment).find("uniform float k") != std::string::npos) {
      imUniform1f(imGetUniformLocation(p, "k"), static_cast<float>(c.index));
    } else {
      imUniform1i(imGetUniformLocation(p, "k"), c.index);
    }
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(readWindow()[16 * 2 + 3], c.pixel) << std::hex << readWindow()[16 * 2 + 3];
  }
  // A built-in array it cannot read at such an index fails the link, with
  // the reason and its line.
  const char* const refused[] = {
      "#version 120\nuniform float k;\nvoid main() { gl_FragColor = gl_TextureEnvColor[int(k)]; }\n",
  };
  for (const char* fragment : refused) {
    SCOPED_TRACE(fragment);
    const GLuint p = imCreateProgram();
    names_.push_back(p);
    imAttachShader(p, compiled(GL_VERTEX_SHADER, kPassPosition));
    imAttachShader(p, compiled(GL_FRAGMENT_SHADER, fragment));
    imBindAttribLocation(p, 0, "position");
    imLinkProgram(p);
    GLint status = 7;
    imGetProgramiv(p, GL_LINK_STATUS, &status);
    EXPECT_EQ(status, 0);
    char log[256] = {};
    imGetProgramInfoLog(p, sizeof log, nullptr, log);
    EXPECT_STREQ(log,
                 "ERROR: Linking: the fragment shader uses an index that is not a constant into 'gl_TextureEnvColor' "
                 "(line 3): it has no hardware code\n");
    imUseProgram(p);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Built-in state laid out behind a program's own array of 32 registers, of
// which only the first 16 are read: the lights' spot values draw as set,
// beside light 0's.
TEST_F(HwGlslProgram, SecondLightsSpotCutOffDrawsAsSet) {
  constexpr const char* kSpots = R"(#version 120
uniform vec4 pad[32];
void main() {
  gl_FragColor = pad[2] + vec4(gl_LightSource[1].spotCutoff / 180.0, gl_LightSource[0].spotCutoff / 180.0,
                               gl_LightSource[1].spotExponent / 128.0, 1.0);
}
)";
  const GLuint p = linked(kPassPosition, kSpots, {{0, "position"}});
  ASSERT_NE(p, 0u);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 72.0f);  // 0.4: 102
  glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 36.0f);  // 0.2: 51
  glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 76.8f);  // 0.6: 153
  imUseProgram(p);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(readWindow()[16 * 2 + 3], 0xFF996633u);
  // Changed while the program is in use.
  glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 18.0f);  // 0.1: 26 (25.5 rounded up)
  clearGreen();
  drawTriangle();
  const uint32_t px = readWindow()[16 * 2 + 3];
  EXPECT_EQ(px & 0xFFFFFF00u, 0xFF996600u) << std::hex << px;
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 26, 1) << std::hex << px;
}

// The binding of a uniform array's buffer split into parts of 16 registers:
// per part its window (slot byte) and the buffer register it starts at, and
// the chip's slot registers holding the buffer's address plus 16 times that
// register. Reading only the later parts puts them in the first windows.
TEST_F(HwGlslProgram, EachPlacedPartOfABufferIsBoundToItsOwnWindow) {
  struct Window {
    uint32_t slotByte, startRegister;
  };
  struct Case {
    const char* what;
    int elements;
    const char* body;
    uint32_t windowCount;
    Window windows[3];
    uint32_t bytes;  // the slot's binding size
  };
  const Case cases[] = {
      {"two parts, both read", 24, "a[0] + a[23]", 2, {{0, 0}, {16, 16}}, 384},
      {"the second part alone", 24, "a[17]", 1, {{0, 16}}, 384},
      {"three parts, all read", 40, "a[3] + a[20] + a[39]", 3, {{0, 0}, {16, 16}, {32, 32}}, 640},
      {"three parts, the last two read", 40, "a[20] + a[39]", 2, {{0, 16}, {16, 32}}, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fragment = std::string("#version 120\nuniform vec4 a[") + std::to_string(c.elements) +
                                 "];\nvoid main() { gl_FragColor = " + c.body + "; }\n";
    GLuint name = 0;
    GlslProgramObject* program = link(kPassPosition, fragment.c_str(), &name);
    ASSERT_TRUE(program && program->linkStatus);
    imUseProgram(name);
    clearGreen();
    drawTriangle();
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_NE(program->hwProgram, nullptr);
    const HwGlslStageProgram* sp = program->hwProgram->stagePrograms[2];
    ASSERT_NE(sp, nullptr);
    const HwGlslConstantBlock& b = sp->blocks[0];
    EXPECT_EQ(b.flags, 1u);
    EXPECT_EQ(b.size, c.bytes / 16);
    ASSERT_EQ(b.windowCount, c.windowCount);
    const HwStageBufferBinding& binding = hw_->stageBufferBindings[2][0];
    EXPECT_EQ(binding.offset, 0u);
    EXPECT_EQ(binding.size, c.bytes);
    const uint32_t address = static_cast<uint32_t>(gpuAddress(program->constantBuffers[2][0]));
    for (uint32_t q = 0; q < c.windowCount; ++q) {
      SCOPED_TRACE(q);
      EXPECT_EQ(b.windows[q].slotByte, c.windows[q].slotByte);
      EXPECT_EQ(b.windows[q].startRegister, c.windows[q].startRegister);
      EXPECT_EQ(probeChipRegister(13, 52 + c.windows[q].slotByte / 16), address + 16 * c.windows[q].startRegister);
    }
    // The other blocks of the stage stay unused.
    for (int k = 1; k < 15; ++k) EXPECT_EQ(sp->blocks[k].flags, 0u) << k;
    imUseProgram(0);
  }
}

// A bindable array of 24 registers read only in its second part: that part
// alone is bound, to the window the compile gave it (1, behind the default
// block's), from the buffer's register 16; the pixel takes element 17.
TEST_F(HwGlslProgram, ABindableArraysSecondPartIsBoundToItsWindow) {
  GLuint name = 0;
  GlslProgramObject* p = link(kPassPosition, R"(#version 120
#extension GL_EXT_bindable_uniform : enable
bindable uniform vec4 tints[24];
uniform vec4 scale;
void main() { gl_FragColor = tints[17] * scale; }
)", &name);
  ASSERT_TRUE(p && p->linkStatus);
  const GLint tints = imGetUniformLocation(name, "tints");
  ASSERT_GE(tints, 0);
  EXPECT_EQ(imGetUniformBufferSizeEXT(name, tints), 384);
  std::vector<float> values;
  arrayValues(24, &values);
  GLuint buffer = 0;
  imGenBuffers(1, &buffer);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, buffer);
  imBufferData(GL_UNIFORM_BUFFER_EXT, 384, values.data(), GL_DYNAMIC_DRAW);
  imBindBuffer(GL_UNIFORM_BUFFER_EXT, 0);
  imUseProgram(name);
  imUniform4f(imGetUniformLocation(name, "scale"), 1.0f, 1.0f, 1.0f, 1.0f);
  imUniformBufferEXT(name, tints, buffer);
  clearGreen();
  drawTriangle();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(readWindow()[16 * 2 + 3], arrayPixel(17));
  const HwGlslConstantBlock& b = p->hwProgram->stagePrograms[2]->blocks[1];
  EXPECT_EQ(b.flags, 1u);
  EXPECT_EQ(b.size, 24u);
  ASSERT_EQ(b.windowCount, 1u);
  EXPECT_EQ(b.windows[0].slotByte, 16u);
  EXPECT_EQ(b.windows[0].startRegister, 16u);
  auto* object = static_cast<BufferObject*>(gcNameTableLookup(gc_->names[kNamesBuffers], buffer));
  ASSERT_NE(object, nullptr);
  const CilAllocRecord* a = hwBufferResource(static_cast<const HwBuffer*>(object->backEnd))->allocations;
  const uint32_t address = static_cast<uint32_t>(probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset);
  EXPECT_EQ(probeChipRegister(13, 53), address + 256);
  imUseProgram(0);
  imDeleteBuffers(1, &buffer);
}

// A point at window (8.25, 4.25) from a vertex stage that writes
// gl_PointSize = 5.0: with GL_VERTEX_PROGRAM_POINT_SIZE enabled it covers
// the 5 x 5 square around (8, 4), else the GL point size (1, then 3) holds.
TEST_F(HwGlslProgram, TheWrittenPointSizeHoldsOnlyWithTheProgramPointSizeEnable) {
  struct Case {
    bool enable;
    float glSize;
    int covered;
  };
  const Case cases[] = {{true, 1, 5}, {false, 1, 1}, {false, 3, 3}, {true, 3, 5}};
  const GLuint p = linked("#version 120\nvoid main() { gl_Position = gl_Vertex; gl_PointSize = 5.0; }\n",
                          kConstantColour);
  ASSERT_NE(p, 0u);
  imUseProgram(p);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enable ? "enabled" : "disabled") + ", glPointSize " + std::to_string(c.glSize));
    if (c.enable) glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glPointSize(c.glSize);
    clearGreen();
    glBegin(GL_POINTS);
    glVertex2f(0.03125f, 0.0625f);
    glEnd();
    finish();
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> px = readWindow();
    const int from = 8 - c.covered / 2, fromY = 4 - c.covered / 2;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = x >= from && x < from + c.covered && y >= fromY && y < fromY + c.covered;
        EXPECT_EQ(px[16 * y + x], in ? 0xFF9933FFu : kGreen) << x << ", " << y;
      }
  }
  glPointSize(1);
}

}  // namespace

}  // namespace zticd

namespace zticd {
namespace {

// The built-in functions on the chip: each expression of the uniform
// k = (1, 0.25, 0.5, 2) is 1 by GL's definition; the pixel is red 0.2 times
// it (51), beside green 0.2, blue 0.6 and alpha 1.
TEST_F(HwGlslProgram, BuiltInFunctionsDrawTheValuesGlDefines) {
  const char* const expressions[] = {
      "sqrt(k.x)",
      "inversesqrt(k.x)",
      "pow(k.w, 0.0)",
      "pow(k.z, -1.0) * 0.5",
      "normalize(k.x)",
      "floor(k.w - 0.5)",
      "ceil(k.y)",
      "fract(k.w + 0.25) * 4.0",
      "mod(k.x * 3.0, 2.0)",
      "mix(0.0, 2.0, k.z)",
      "clamp(k.w, 0.0, 1.0)",
      "step(0.5, k.z)",
      "smoothstep(0.0, 0.5, k.z)",
      "abs(-k.x)",
      "sign(k.w)",
      "exp2(k.x - 1.0)",
      "log2(k.w)",
      "exp(k.x - 1.0)",
      "log(k.x) + 1.0",
      "length(vec2(0.6, 0.8) * k.x)",
      "distance(k.xy, vec2(1.0, -0.75))",
      "dot(k.yz, vec2(2.0, 1.0))",
      "normalize(k.yyy).z * sqrt(3.0)",
      "cross(k.xyz, vec3(0.0, 1.0, 0.0)).z",
      "reflect(k.xyz, vec3(0.0, 1.0, 0.0)).y * -4.0",
      "min(k.w, k.x)",
      "max(k.y, k.x)",
  };
  for (const char* expression : expressions) {
    SCOPED_TRACE(expression);
    const std::string fragment = std::string("#version 120\nuniform vec4 k;\nvoid main() { gl_FragColor = vec4(") +
                                 expression + " * 0.2, 0.2, 0.6, 1.0); }\n";
    GLuint name = 0;
    GlslProgramObject* p = link(kPassPosition, fragment.c_str(), &name);
    ASSERT_TRUE(p && p->linkStatus);
    EXPECT_STREQ(OGL_Compiler_GetInfoLog(p->compilerHandle), "");
    imUseProgram(name);
    ASSERT_NE(p->hwProgram, nullptr);
    EXPECT_EQ(p->hwProgram->built, 1);
    imUniform4f(imGetUniformLocation(name, "k"), 1.0f, 0.25f, 0.5f, 2.0f);
    probeClearChipLogs();
    expectTriangleOf(0xFF993333u);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
}

// Built-ins gathered into a vec3 first and written with an alpha: each lane
// lands in its own channel. k = (1, 0.25, 0.5, 2): clamp(2, 0, 1) = 1,
// clamp(0.25, 0.25, 0.75) = 0.25, clamp(0.2, 0.1, 0.9) = 0.2.
TEST_F(HwGlslProgram, BuiltInsGatheredIntoAVec3KeepTheirLanes) {
  const struct {
    const char* fragment;
    uint32_t pixel;
  } cases[] = {
      {"#version 120\nuniform vec4 k;\nvoid main() {\n"
       " vec3 c = vec3(clamp(k.x * 3.0 - 1.0, 0.0, 1.0), clamp(k.y, 0.25, 0.75), clamp(k.z * 0.4, 0.1, 0.9));\n"
       " gl_FragColor = vec4(c, 1.0); }\n",
       0xFF3340FFu},
      {"#version 120\nuniform vec4 k;\nvoid main() {\n"
       " vec3 c = vec3(clamp(k.x * 3.0 - 1.0, 0.0, 1.0), clamp(k.y, 0.25, 0.75), clamp(k.z * 0.4, 0.1, 0.9));\n"
       " gl_FragColor = vec4(c.zxy, k.y); }\n",
       0x4040FF33u},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.fragment);
    GLuint name = 0;
    GlslProgramObject* p = link(kPassPosition, tc.fragment, &name);
    ASSERT_TRUE(p && p->linkStatus);
    EXPECT_STREQ(OGL_Compiler_GetInfoLog(p->compilerHandle), "");
    imUseProgram(name);
    ASSERT_NE(p->hwProgram, nullptr);
    EXPECT_EQ(p->hwProgram->built, 1);
    imUniform4f(imGetUniformLocation(name, "k"), 1.0f, 0.25f, 0.5f, 2.0f);
    probeClearChipLogs();
    expectTriangleOf(tc.pixel);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
}

// The nine-band program of one built-in a band: all nine are computed and
// the band's chosen (the compile now keeps them all in registers; a program
// that spills is SpilledValuesLiveInTheContextsScratchBuffer). v_t stays
// within 1/64 of 0 over the triangle: band 1 (0, 0.25, 0.9), band 2 (0, 0, 1).
TEST_F(HwGlslProgram, AProgramThatSavesRegistersToScratchDrawsTheValuesGlDefines) {
  const char* fragment =
      "#version 110\nuniform int u_func;\nvarying float v_t;\nvoid main() {\n"
      "  float t = v_t;\n"
      "  vec3 c;\n"
      "  if (u_func == 0) c = mix(vec3(0.9, 0.1, 0.2), vec3(0.1, 0.8, 0.7), t);\n"
      "  else if (u_func == 1) c = vec3(clamp(t * 3.0 - 1.0, 0.0, 1.0), clamp(t, 0.25, 0.75),\n"
      "                                 clamp(1.0 - 2.0 * t, 0.1, 0.9));\n"
      "  else if (u_func == 2) c = vec3(step(0.5, t), step(0.25, t), step(t, 0.75));\n"
      "  else if (u_func == 3) c = vec3(smoothstep(0.2, 0.8, t), smoothstep(0.0, 1.0, t),\n"
      "                                 1.0 - smoothstep(0.4, 0.6, t));\n"
      "  else if (u_func == 4) c = vec3(pow(t, 2.2), pow(t, 0.5), pow(t + 0.1, 3.0) / 1.4);\n"
      "  else if (u_func == 5) c = normalize(vec3(t, 1.0 - t, 0.5));\n"
      "  else if (u_func == 6) c = reflect(normalize(vec3(t - 0.5, -1.0, 0.25)), vec3(0.0, 1.0, 0.0)) * 0.5 + 0.5;\n"
      "  else if (u_func == 7) c = vec3(fract(t * 3.0), fract(t * 5.0 + 0.25), fract(-t * 2.0));\n"
      "  else c = vec3(mod(t * 64.0, 10.0) / 10.0, mod(t * 7.0, 2.5) / 2.5, mod(-t * 64.0, 12.0) / 12.0);\n"
      "  gl_FragColor = vec4(c, 1.0);\n"
      "}\n";
  GLuint name = 0;
  const char* vertex =
      "#version 110\nattribute vec4 position;\nvarying float v_t;\n"
      "void main() { v_t = position.x / 64.0; gl_Position = position; }\n";
  GlslProgramObject* p = link(vertex, fragment, &name);
  ASSERT_TRUE(p && p->linkStatus);
  imUseProgram(name);
  ASSERT_NE(p->hwProgram, nullptr);
  EXPECT_EQ(p->hwProgram->built, 1);
  const struct {
    int band;
    uint32_t pixel;
  } bands[] = {{1, 0xFFE64000u}, {2, 0xFFFF0000u}};
  for (const auto& b : bands) {
    SCOPED_TRACE(b.band);
    imUniform1i(imGetUniformLocation(name, "u_func"), b.band);
    probeClearChipLogs();
    expectTriangleOf(b.pixel);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
  }
}

// Two arrays read at a running index that the compiler keeps in scratch
// slots (60 and 5 elements, one 64-byte slot each in the scalar form): the
// compile asks for 65 x 64 = 4160 bytes, the draw raises the context's
// request to 8192 (two 4096-byte units), allocates 64 x 8192 bytes and
// points the chip at them with 0x25002BA0 <address> and 0x25002B89
// <1 << 28> 0xF0000000; the chip keeps the arrays there. The pixels are
// a[i] = i / 16 and b[i] = 1/2 + i / 16.
TEST_F(HwGlslProgram, ArraysKeptInScratchGetTheContextsScratchBuffer) {
  const char* fragment =
      "#version 110\nuniform int u_i;\nuniform vec4 k;\nvoid main() {\n"
      "  float a[60];\n  float b[5];\n"
      "  for (int i = 0; i < 60; i++) a[i] = float(i) * k.x;\n"
      "  for (int i = 0; i < 5; i++) b[i] = k.y + float(i) * k.x;\n"
      "  gl_FragColor = vec4(a[u_i], b[u_i], 0.0, 1.0);\n"
      "}\n";
  GLuint name = 0;
  GlslProgramObject* p = link(kPassPosition, fragment, &name);
  ASSERT_TRUE(p && p->linkStatus);
  imUseProgram(name);
  imUniform4f(imGetUniformLocation(name, "k"), 0.0625f, 0.5f, 0.0f, 0.0f);
  const struct {
    int index;
    uint32_t pixel;
  } cases[] = {{3, 0xFF00AF30u}, {4, 0xFF00BF40u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    imUniform1i(imGetUniformLocation(name, "u_i"), c.index);
    const size_t submitted = probeSubmissions().size();
    probeClearChipLogs();
    expectTriangleOf(c.pixel);
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
    const HwShader* pixel = hw_->shaderStages[2].boundShader;
    ASSERT_NE(pixel, nullptr);
    const ScStateWordSource& src = pixel->compileState->stateSource;
    EXPECT_EQ(src.spillSlots, 0u);
    EXPECT_EQ(src.indexedSlots, 65u);
    EXPECT_EQ(src.scratchBytes, 4160u);
    EXPECT_EQ(hw_->scratchBlock.requestedBytes, 8192u);
    EXPECT_EQ(hw_->scratchBlock.block.size, 524288u);
    uint32_t addressPackets = 0, sizePackets = 0;
    const uint32_t address = scratchPackets(submitted, 1, &addressPackets, &sizePackets);
    ASSERT_NE(address, 0u);
    // The first draw's command buffer carries the packets; the buffer is
    // not made again for the second.
    EXPECT_EQ(addressPackets, c.index == 3 ? 1u : 0u);
    EXPECT_EQ(sizePackets, c.index == 3 ? 1u : 0u);
    // The chip's registers at the draw: the address (10, 0xE8) and the
    // size field in the top four bits of (10, 0xE2).
    EXPECT_EQ(draws.back().registers[10 * 256 + 0xE8], address);
    EXPECT_EQ(draws.back().registers[10 * 256 + 0xE2] >> 28, 1u);
    // The chip kept the arrays there: region 0 (the first invocations'),
    // element e of a in slot e, of b in slot 60 + e, 16 bytes a slot.
    const struct {
      uint32_t slot, word;
    } kept[] = {{1, 0x3D800000u}, {3, 0x3E400000u}, {59, 0x406C0000u}, {60, 0x3F000000u}, {64, 0x3F400000u}};
    for (const auto& k : kept) {
      uint32_t word = 0xEEEEEEEEu;
      EXPECT_TRUE(probeChipRead(address + 16 * k.slot, &word, 4));
      EXPECT_EQ(word, k.word) << "slot " << k.slot;
    }
  }
}

// A chain of 100 vectors, each the last times k.z plus k.w, summed back
// from the last: more values live at once than registers, so the compile
// keeps 46 of them in spill slots 4-49: 50 slots of 64 bytes, 3200 bytes,
// which the draw rounds to one 4096-byte unit (v = 0). With k.x = 0 the sum
// is x0 = (k.y, k.z, k.w).
TEST_F(HwGlslProgram, SpilledValuesLiveInTheContextsScratchBuffer) {
  std::string fragment = "#version 110\nuniform vec4 k;\nvoid main() {\n  vec4 x0 = vec4(k.y, k.z, k.w, 1.0);\n";
  for (int i = 1; i < 100; ++i)
    fragment += "  vec4 x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " * k.z + vec4(k.w);\n";
  fragment += "  vec4 y = x99;\n";
  for (int i = 98; i >= 0; --i) fragment += "  y = y * k.x + x" + std::to_string(i) + ";\n";
  fragment += "  gl_FragColor = vec4(y.xyz, 1.0);\n}\n";
  GLuint name = 0;
  GlslProgramObject* p = link(kPassPosition, fragment.c_str(), &name);
  ASSERT_TRUE(p && p->linkStatus);
  imUseProgram(name);
  imUniform4f(imGetUniformLocation(name, "k"), 0.0f, 0.2f, 0.6f, 0.4f);
  const size_t submitted = probeSubmissions().size();
  probeClearChipLogs();
  expectTriangleOf(0xFF669933u);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().stop, "");
  const ScStateWordSource& src = hw_->shaderStages[2].boundShader->compileState->stateSource;
  EXPECT_EQ(src.spillSlots, 50u);
  EXPECT_EQ(src.indexedSlots, 0u);
  EXPECT_EQ(src.scratchBytes, 3200u);
  EXPECT_EQ(hw_->scratchBlock.requestedBytes, 4096u);
  EXPECT_EQ(hw_->scratchBlock.block.size, 262144u);
  uint32_t addressPackets = 0, sizePackets = 0;
  const uint32_t address = scratchPackets(submitted, 0, &addressPackets, &sizePackets);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(addressPackets, 1u);
  EXPECT_EQ(sizePackets, 1u);
  EXPECT_EQ(draws.back().registers[10 * 256 + 0xE8], address);
  EXPECT_EQ(draws.back().registers[10 * 256 + 0xE2] >> 28, 0u);
}

}  // namespace
}  // namespace zticd
