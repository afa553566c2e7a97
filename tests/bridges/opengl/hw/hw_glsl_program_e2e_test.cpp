// Linked GLSL programs on the adapter the process opened over the built
// kernel driver, through the GL entry points: UseProgram builds the hardware
// shaders from the GLSL compiler library's executables once per link, a draw
// runs their code, the uniform values set reach the GPU buffer of the
// program's constant-buffer slot as the words stored, and only the changed
// blocks are copied again.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>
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
  // A linked program of the two texts; its record.
  GlslProgramObject* link(const char* vertex, const char* fragment, GLuint* name) {
    const GLuint p = imCreateProgram();
    names_.push_back(p);
    imAttachShader(p, compiled(GL_VERTEX_SHADER, vertex));
    imAttachShader(p, compiled(GL_FRAGMENT_SHADER, fragment));
    imBindAttribLocation(p, 0, "position");
    imLinkProgram(p);
    *name = p;
    auto* program = static_cast<GlslProgramObject*>(glslLookupObject(gc_, p));
    EXPECT_NE(program, nullptr);
    if (program) EXPECT_EQ(program->linkStatus, 1) << OGL_Compiler_GetInfoLog(program->compilerHandle);
    return program;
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
  auto codeAddress = [](const HwShader* shader) {
    const CilAllocRecord* a = shader->state->codeAllocation;
    return static_cast<uint32_t>(probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset);
  };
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

}  // namespace
}  // namespace zticd
