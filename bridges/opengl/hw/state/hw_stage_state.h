// The per-stage state of a draw: each stage's prepared register image and
// program words, its constants and constant buffers, and the samplers and
// border colours of the slots it samples.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// Stage dirty-word bits.
constexpr uint32_t kHwStageShader = 1u << 0;
constexpr uint32_t kHwStageVariant = 1u << 1;
constexpr uint32_t kHwStageProgram = 1u << 2;
constexpr uint32_t kHwStageConstants = 1u << 3;
constexpr uint32_t kHwStageConstantValues = 1u << 4;
constexpr uint32_t kHwStageOutputMapping = 1u << 5;
constexpr uint32_t kHwStageFeedbackBits = 0xE0;
constexpr uint32_t kHwStageFeedbackControl = 1u << 5;  // geometry: the stream-out control list
constexpr uint32_t kHwStageFeedbackBuffers = 1u << 6;  // geometry: the stream-out buffers

// Slot kinds of the code allocations and the constant-buffer slots.
constexpr uint32_t kHwSlotVertexCode = 18;
constexpr uint32_t kHwSlotGeometryCode = 24;
constexpr uint32_t kHwSlotPixelCode = 33;
constexpr uint32_t kHwSlotVertexConstants = 21;
constexpr uint32_t kHwSlotPixelConstants = 36;
constexpr uint32_t kHwSlotStreamOutBase = 30;
constexpr uint32_t kHwSlotStreamOutEnd = 31;

// Context creation: the three stage records (false when one of them could
// not get its constant memory) and the context register block; context
// destruction gives the stage memory and the scratch buffer back.
bool hwInitShaderStates(HwContext* hw, GlContext* gc);
void hwFreeShaderStates(HwContext* hw);

void hwEmitVertexStage(GlContext* gc, HwContext* hw);
void hwEmitGeometryStage(GlContext* gc, HwContext* hw);
void hwEmitPixelStage(GlContext* gc, HwContext* hw);

// Assembly and fixed-function paths (vertex or pixel stage): the dirty
// registers of the shader's constant buffers; returns the buffers written.
uint32_t hwUploadStageConstants(HwContext* hw, uint32_t stage, bool full);
void hwBindStageConstantBuffers(HwContext* hw, uint32_t stage, uint32_t mask);
void hwResetStageConstantCounts(HwContext* hw, uint32_t stage);
void hwEmitStageSamplers(GlContext* gc, HwContext* hw, uint32_t stage, bool full);
// GLSL stages: the default uniform block's windows and the used constant
// blocks (full), or only the blocks marked to bind again.
void hwBindGlslConstantBuffers(GlContext* gc, HwContext* hw, uint32_t stage, bool full);
// Refreshes the stage's texture-size table from the units' views; 0 when its
// buffer cannot be created (nothing is written then).
uint32_t hwUploadTextureSizes(HwContext* hw, uint32_t stage);
// The same between full bindings, when a unit one of the table's rows reads
// is among `units` (its view changed, or a sampler now reads it).
void hwRefreshTextureSizes(HwContext* hw, uint32_t stage, uint64_t units);
// Texture bindings (all units in full mode, the changed ones otherwise): the
// vertex or geometry stage's descriptors; the pixel stage's descriptors and
// texture-slot registers for the fixed-function, ATI and ARB paths and for
// GLSL.
void hwBindStageTextures(GlContext* gc, HwContext* hw, uint32_t stage, bool full);
void hwBindPixelTextures(GlContext* gc, HwContext* hw, bool full);
void hwBindGlslPixelTextures(GlContext* gc, HwContext* hw, bool full);
// GLSL pixel shaders: the export table of the output packet (extra exports,
// then each colour target's output), the export count; writes the packet.
void hwEmitPixelOutputMapping(GlContext* gc, HwContext* hw);
// The texture type (format class) of each pixel input marked for retyping.
void hwEmitPixelInputTypes(GlContext* gc, HwContext* hw);
// Geometry dirty bits 5-7: the stream-out control list (or the off words),
// the four stream-out buffers' bounds.
void hwEmitTransformFeedbackBuffers(GlContext* gc, HwContext* hw, uint32_t dirty);
void hwEmitPixelSamplers(GlContext* gc, HwContext* hw, bool full);

}  // namespace zticd
