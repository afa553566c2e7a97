#include "hw/stub_hw_draw_neighbours.h"

#include "context/gl_context.h"
#include "hw/hw_context.h"

namespace zticd {

std::vector<HwDrawNeighbourCall> hwDrawNeighbourCalls;
HwDrawStubControl hwDrawStubs = {1, false, 0, true, nullptr, false};

namespace {

void record(const char* name, uint32_t value = 0) {
  if (!hwDrawStubs.quiet) hwDrawNeighbourCalls.push_back({name, value});
}

uint32_t drawMode = 0;

void recordingEncoder(GlContext* gc) {
  record("drawEncoder", drawMode);
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw || !hw->cmdCursor) return;
  const DrawRequest& d = gc->drawRequest;
  uint32_t* p = hw->cmdCursor;
  p[0] = kHwStubDrawPacket | drawMode;
  p[1] = 0;
  p[2] = d.indexCount ? d.indexCount : d.endVertex - d.firstVertex;
  p[3] = 1;
  hw->cmdCursor = p + 4;
}

}  // namespace

void hwResetDrawStubs() {
  hwDrawNeighbourCalls.clear();
  hwDrawStubs = {1, false, 0, true, nullptr, false};
}

void hwChooseDrawEncoder(GlContext* gc) {
  record("hwChooseDrawEncoder");
  drawMode = gc->batch.primitiveMode;
  gc->hw.device.drawEncoder = hwDrawStubs.encoder ? hwDrawStubs.encoder : recordingEncoder;
}
void hwLoadDrawParameters(GlContext* gc, HwContext* hw) {
  record("hwLoadDrawParameters");
  const DrawRequest& d = gc->drawRequest;
  hw->draw.count = d.indexCount ? d.indexCount : d.endVertex - d.firstVertex;
  hw->draw.indexSize = d.indexCount ? hw->indexElementSize : 0;
}
bool hwRasterises(GlContext*, HwContext*) { return hwDrawStubs.rasterises; }
HwProc hwDrawEncoderEntry(GlContext*, uint32_t index) {
  record("hwDrawEncoderEntry", index);
  drawMode = index % 14;
  return hwDrawStubs.encoder ? hwDrawStubs.encoder : recordingEncoder;
}
HwProc hwQuadTriangleEntry(GlContext*, uint32_t mode) {
  record("hwQuadTriangleEntry", mode);
  drawMode = mode;
  return hwDrawStubs.encoder ? hwDrawStubs.encoder : recordingEncoder;
}
uint8_t hwEdgeFlagRow(HwContext*) { return 0; }
void hwBindShaderStages(GlContext*, HwContext* hw) {
  record("hwBindShaderStages");
  // Until the stage binding lands every attribute is its own element.
  for (int32_t a = 0; a < 16; ++a) hw->attributeElements[a] = a;
  hw->attributeElements[16] = -1;
}
void hwFinalizeShaderStages(GlContext*, HwContext*) { record("hwFinalizeShaderStages"); }
void hwFoldAlphaTest(GlContext*, HwContext*) { record("hwFoldAlphaTest"); }
void hwBindRenderTargets(GlContext*, HwContext*) { record("hwBindRenderTargets"); }
bool hwRenderTargetsChanged(HwContext*) { return false; }
void hwBeginFeedbackCapture(GlContext*, HwContext*) { record("hwBeginFeedbackCapture"); }
void hwReadFeedbackCapture(GlContext*, HwContext*) { record("hwReadFeedbackCapture"); }
void hwEndFeedbackCapture(GlContext*, HwContext*) { record("hwEndFeedbackCapture"); }
void hwSaveTransformFeedbackOffsets(GlContext*, HwContext*) { record("hwSaveTransformFeedbackOffsets"); }
void hwMarkRenderedTextures(GlContext*, HwContext*) { record("hwMarkRenderedTextures"); }
bool hwDrawsToFrontBuffer(GlContext*) { return hwDrawStubs.drawsToFront; }
uint8_t* hwFrontWrittenByte(GlContext*) { return &hwDrawStubs.frontWritten; }
void ffeApplyDirtyStateGroups(GlContext*) { record("ffeApplyDirtyStateGroups"); }
uint32_t vcBoundContextCount() { return hwDrawStubs.boundContexts; }

}  // namespace zticd

namespace zticd {
void cilEmitDrawSync(CilDevice*, CmEngine*, uint32_t**) {
  if (!hwDrawStubs.quiet) hwDrawNeighbourCalls.push_back({"cilEmitDrawSync", 0});
}
void cilSubmitIfPending(CilDevice*) {
  if (!hwDrawStubs.quiet) hwDrawNeighbourCalls.push_back({"cilSubmitIfPending", 0});
}
}  // namespace zticd
