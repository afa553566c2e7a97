// Stand-ins for what the draw slots, the vertex streams and the linear
// buffers call in modules not built yet: the draw-command encoders and
// their tables, the shader stages of a draw, the vertex capture of
// feedback and selection, transform-feedback offsets, render-to-texture
// marks, the drawable's front-buffer record, the fixed-function state
// groups, the bound-context count of the vertex cache, and the header the
// back end keeps in front of its chip resources. Each records its call by
// name in order; the later module replaces its stand-ins by deleting them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hw/hw_function_table.h"

namespace zticd {

struct CilResource;
struct GlContext;
struct HwContext;

struct HwDrawNeighbourCall {
  std::string name;
  uint32_t value;  // the call's mode, else 0
};
extern std::vector<HwDrawNeighbourCall> hwDrawNeighbourCalls;

struct HwDrawStubControl {
  uint32_t boundContexts;   // what vcBoundContextCount answers (1 after a reset)
  bool drawsToFront;        // the context draws to the front buffer
  uint8_t frontWritten;     // the drawable's front-written byte
  bool rasterises;          // the encoders' hwRasterises byte
  HwProc encoder;           // the encoder every choice installs (null: the recording one)
  bool quiet;               // record no calls (benchmarks)
};
// The recording encoder writes one draw packet as the chip takes it:
// {0x09000000 | mode, 0, count, 1}, count the draw's indices or vertices.
constexpr uint32_t kHwStubDrawPacket = 0x09000000;
extern HwDrawStubControl hwDrawStubs;
void hwResetDrawStubs();

// The header in front of a chip resource the back end creates.
struct HwResource {
  uint32_t openedAllocation;
  void* listHead[2];
  CilResource* resource;
  uint32_t syncObject;
  HwResource* companion;
};

// Draw-command encoders.
void hwChooseDrawEncoder(GlContext* gc);
void hwLoadDrawParameters(GlContext* gc, HwContext* hw);
bool hwRasterises(GlContext* gc, HwContext* hw);
// The entry of DrawEncoderTable at an index, and of QuadTriangleTable for
// a mode; whether the quads of this draw go as triangles.
HwProc hwDrawEncoderEntry(GlContext* gc, uint32_t index);
HwProc hwQuadTriangleEntry(GlContext* gc, uint32_t mode);
uint8_t hwEdgeFlagRow(HwContext* hw);
// Shader stages of a draw.
void hwBindShaderStages(GlContext* gc, HwContext* hw);
void hwFinalizeShaderStages(GlContext* gc, HwContext* hw);
void hwFoldAlphaTest(GlContext* gc, HwContext* hw);
void hwBindRenderTargets(GlContext* gc, HwContext* hw);
bool hwRenderTargetsChanged(HwContext* hw);
// Vertex capture for feedback and selection.
void hwBeginFeedbackCapture(GlContext* gc, HwContext* hw);
void hwReadFeedbackCapture(GlContext* gc, HwContext* hw);
void hwEndFeedbackCapture(GlContext* gc, HwContext* hw);
// Transform feedback, framebuffer objects, drawables.
void hwSaveTransformFeedbackOffsets(GlContext* gc, HwContext* hw);
void hwMarkRenderedTextures(GlContext* gc, HwContext* hw);
bool hwDrawsToFrontBuffer(GlContext* gc);
uint8_t* hwFrontWrittenByte(GlContext* gc);
// Fixed-function emulation and the vertex cache.
void ffeApplyDirtyStateGroups(GlContext* gc);
uint32_t vcBoundContextCount();

}  // namespace zticd

namespace zticd {
struct CilDevice;
struct CmEngine;
// Chip rendering layer: the per-draw synchronisation of a new command
// buffer, and the submission of pending commands.
void cilEmitDrawSync(CilDevice* device, CmEngine* engine, uint32_t** cursor);
void cilSubmitIfPending(CilDevice* device);
}  // namespace zticd
