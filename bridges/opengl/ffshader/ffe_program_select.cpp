// Per-draw program selection and the fixed-function pipeline switches.
#include "ffshader/ffe_program_select.h"

#include <cstring>

#include "context/gl_context.h"
#include "context/records/dirty_state.h"
#include "ffshader/afs_select.h"
#include "ffshader/ffe_fragment_key.h"
#include "ffshader/ffe_pixel_cache.h"
#include "ffshader/ffe_vertex_constants.h"
#include "ffshader/ffe_vertex_key.h"
#include "ffshader/ffe_vertex_program.h"
#include "hw/programs/hw_arb_select.h"
#include "hw/device/hw_context.h"
#include "hw/programs/hw_evs_select.h"
#include "hw/programs/hw_glsl_builtins.h"
#include "hw/programs/hw_glsl_program.h"
#include "icd/icd_log.h"

namespace zticd {

namespace {

constexpr uint32_t kArbVertex = 0;
constexpr uint32_t kArbFragment = 1;
// Every unit's coordinate count 4: a program writes four-component sets.
constexpr uint32_t kCoordinatesAllFour = 0x924924;
// The low 24 bits hold eight fields of three bits. The all-four value is binary 100 repeated eight
// times, which gives 0x924924. The byte above the fields belongs to other data in the same word
// and has to survive each update.
constexpr uint32_t kCoordinateFieldBits = 0xFFFFFF;
constexpr uint32_t kKeyFogCoordinateWritten = 1u << 30;
constexpr uint32_t kArbReadsFogCoordinate = 0x20;
constexpr uint32_t kArbReadsSecondaryColor = 0x10;
constexpr uint32_t kKeyLightingEnabled = 1u << 31;
constexpr uint32_t kKeySecondaryPassedThrough = 1u << 25;
constexpr uint32_t kPixelStageEmitAgain = 0x20;
// The unit change bits that re-derive the environment and resend its colour.
constexpr uint32_t kUnitEnvironment = 0x4;
constexpr uint32_t kUnitEnvColor = 0x4000;
constexpr uint32_t kLightAllChanged = 0x7FE;

inline bool any(uint32_t word, uint32_t bits) { return (word & bits) != 0; }

void setCoordinatesAllFour(HwContext* hw) {
  // Only the low 24 bits are replaced. The changed flag makes the fragment key count as new, and
  // ffeSelectFragmentShaderForKey clears it once the pixel program has been looked up.
  uint32_t& c = hw->ffeFragment.key.coordinates;
  c = (c & ~kCoordinateFieldBits) | kCoordinatesAllFour;
  hw->ffeFragment.keyChanged = 1;
}

// Tries the sources in a fixed order: GLSL, ARB program, EXT object, fixed function. The first one
// in use wins and returns, so an enabled ARB program has no effect while a GLSL program with a
// vertex shader is in use.
void selectVertex(GlContext* gc, HwContext* hw, uint32_t d) {
  HwDrawStages& st = hw->drawStages;
  FfeProgramSelection& sel = hw->programSelection;
  if (gc->glslInUse.program && gc->glslInUse.hasVertexShader) {
    // Without one of these bits the shader and the pipeline mode from an earlier call stay in
    // force, so a change of the GLSL vertex stage has to arrive with its dirty bit.
    if (any(d, kFfeProgGlslVertex)) {
      // A failed bind clears the slot instead of leaving the former shader there. The mode still
      // becomes GLSL, which is how noteMissingStages recognises the stage as missing.
      if (!glslHwBindVertexShader(gc, hw)) st.vertex.chosen = nullptr;
      setCoordinatesAllFour(hw);
      hw->vertexPipelineMode = kHwPipelineGlsl;
    }
    return;
  }
  if (gc->enables.vertexProgram) {
    if (any(d, kFfeProgArbVertexEnable | kFfeProgVertexString)) {
      FfeArbProgramView r = {};
      hwpArbDescribeProgram(gc, kArbVertex, &r);
      st.vertex.chosen = r.shader;
      sel.vertexInputMap = r.inputMap;
      sel.samplerTables[0] = nullptr;
      // A newly selected program needs its whole parameter set. The env and local bits are
      // therefore tested only in the other branch, where the program stays and just the changed
      // group is sent.
      hwpArbUploadAllParameters(gc, kArbVertex);
      uint32_t& c = hw->ffeFragment.key.coordinates;
      // The program's own coordinate fields replace the low 24 bits. Masking them first keeps
      // stray high bits out of the rest of the key word.
      c = (c & ~kCoordinateFieldBits) | (r.texCoordFields & kCoordinateFieldBits);
      hw->ffeFragment.keyChanged = 1;
      hw->vertexPipelineMode = kHwPipelineArbProgram;
    } else {
      if (any(d, kFfeProgVertexEnv)) hwpArbUploadEnvParameters(gc, kArbVertex);
      if (any(d, kFfeProgVertexLocal)) hwpArbUploadLocalParameters(gc, kArbVertex);
    }
    return;
  }
  if (gc->enables.vertexShaderExt) {
    // The select call stands first in the condition so that it runs for any dirty word. Its false
    // result empties the stage only when the enable or the binding changed; otherwise the shader
    // chosen earlier stays.
    if (!evsHwSelectShader(gc, d) && any(d, kFfeProgEvsEnable | kFfeProgEvsBinding)) {
      st.vertex.chosen = nullptr;
      setCoordinatesAllFour(hw);
    }
    hw->vertexPipelineMode = kHwPipelineExtObject;
    return;
  }
  // Only the mode is set here. The shader of a fixed-function stage comes from the vertex key,
  // through ffeSelectShaderForKey.
  hw->vertexPipelineMode = kHwPipelineFixed;
}

void selectGeometry(GlContext* gc, HwContext* hw, uint32_t d) {
  HwDrawStages& st = hw->drawStages;
  // A geometry shader comes only from GLSL, and its absence is applied on each call without a
  // dirty test, so no earlier geometry shader stays bound.
  if (!(gc->glslInUse.program && gc->glslInUse.hasGeometryShader)) {
    hw->geometryShaderBinding = nullptr;
    st.geometry.chosen = nullptr;
    return;
  }
  if (any(d, kFfeProgGlslGeometry)) {
    const void* samplers = nullptr;
    st.geometry.chosen = glslHwGeometryShader(gc, &samplers);
    hw->programSelection.samplerTables[1] = samplers;
    setCoordinatesAllFour(hw);
  }
  hw->geometryShaderBinding = st.geometry.chosen;
}

// Mirrors selectVertex for the pixel stage, and also updates the fixed-function vertex key,
// because a generated vertex program has to write what the chosen pixel program reads.
void selectFragment(GlContext* gc, HwContext* hw, uint32_t d) {
  HwDrawStages& st = hw->drawStages;
  FfeProgramSelection& sel = hw->programSelection;
  if (gc->glslInUse.program && gc->glslInUse.hasFragmentShader) {
    if (any(d, kFfeProgGlslFragment)) {
      if (!glslHwBindPixelShader(gc, hw)) st.pixel.chosen = nullptr;
      ffeUpdateTexCoordOutputsGlsl(gc, &hw->ffeVertex);
      ffeUpdateFragmentInputKey(gc, &hw->ffeVertex);
      hw->fragmentPipelineMode = kHwPipelineGlsl;
    }
    return;
  }
  if (gc->enables.fragmentProgram) {
    if (any(d, kFfeProgArbFragmentEnable | kFfeProgFragmentString)) {
      FfeArbProgramView r = {};
      hwpArbDescribeProgram(gc, kArbFragment, &r);
      st.pixel.chosen = r.shader;
      sel.samplerTables[2] = nullptr;
      sel.pixelInputMap = nullptr;
      hwpArbUploadAllParameters(gc, kArbFragment);
      // The coordinate sets that the fragment program reads decide which ones a generated vertex
      // program has to output.
      ffeUpdateTexCoordOutputsProgram(gc, &hw->ffeVertex, r.texCoordInputMask);
      uint32_t& w0 = hw->ffeVertex.key.words[0];
      // The bit is set or cleared to match this program, so the fog need of a previously selected
      // program does not linger in the key.
      w0 = (r.inputUsage & kArbReadsFogCoordinate) ? w0 | kKeyFogCoordinateWritten : w0 & ~kKeyFogCoordinateWritten;
      // Unlit, the vertex program passes the secondary colour through only
      // when the key says so; the colour-sum enable does not apply here.
      if ((r.inputUsage & kArbReadsSecondaryColor) && !(w0 & kKeyLightingEnabled))
        hw->ffeVertex.key.words[2] |= kKeySecondaryPassedThrough;
      hw->ffeVertex.keyChanged = 1;
      hw->fragmentPipelineMode = kHwPipelineArbProgram;
    } else {
      if (any(d, kFfeProgFragmentEnv)) hwpArbUploadEnvParameters(gc, kArbFragment);
      if (any(d, kFfeProgFragmentLocal)) hwpArbUploadLocalParameters(gc, kArbFragment);
    }
    return;
  }
  // The object is usable once the back end has built it.
  const AfsShaderObject* ati = gc->afs.current;
  // An enabled object that has no hardware record, or whose low error bit is set, falls through to
  // fixed function. This differs from an ARB program without a shader, which keeps its mode and
  // leaves the stage missing.
  if (gc->enables.fragmentShaderAti && ati && ati->hwRecord && !(ati->hwError & 1)) {
    if (!afsHwSelectShader(gc, d) && any(d, kFfeProgAfsEnable | kFfeProgAfsBinding)) st.pixel.chosen = nullptr;
    ffeUpdateTexCoordOutputsFixed(gc, &hw->ffeVertex);
    hw->fragmentPipelineMode = kHwPipelineExtObject;
    return;
  }
  hw->fragmentPipelineMode = kHwPipelineFixed;
}

// A program stage whose kind gave no hardware shader draws nothing; the log
// says so once per change.
void noteMissingStages(GlContext* gc, HwContext* hw) {
  FfeProgramSelection& sel = hw->programSelection;
  uint8_t missing = 0;
  // Fixed-function stages are left out, since their shader is chosen separately from the key and
  // an empty slot says nothing at this point.
  if (hw->vertexPipelineMode != kHwPipelineFixed && !hw->drawStages.vertex.chosen) missing |= kFfeMissingVertex;
  if (hw->fragmentPipelineMode != kHwPipelineFixed && !hw->drawStages.pixel.chosen) missing |= kFfeMissingPixel;
  sel.missingStages = missing;
  // Logs only when the set of missing stages differs from the last one. A vertex stage missing on
  // two calls in a row (1, 1) is logged once; if the pixel stage then goes missing too, 1 becomes
  // 5 and is logged. A call with nothing missing resets the memory to 0.
  if (missing && missing != sel.missingLogged)
    icdWarning(gc, "draws skipped: no hardware program for the %s stage (vertex mode %u, fragment mode %u)\n",
               (missing & kFfeMissingVertex) ? "vertex" : "fragment", hw->vertexPipelineMode,
               hw->fragmentPipelineMode);
  sel.missingLogged = missing;
}

}  // namespace

void ffeSelectShaderForKey(HwContext* hw, GlContext* gc) {
  FfeVertexState* s = &hw->ffeVertex;
  FfeProgramSelection& sel = hw->programSelection;
  FfeCacheEntry* entry = nullptr;
  // The lookup returns true on a miss, so only a freshly inserted entry is built and a hit reuses
  // its shader. A miss can also give a null entry, which must not reach the build.
  if (ffeLookupShader(hw, s, &entry) && entry) ffeBuildVertexShader(gc, hw, entry);
  s->currentEntry = entry;
  s->keyChanged = 0;
  if (!entry) {
    // No entry block: the stage has no generated program.
    hw->drawStages.vertex.chosen = nullptr;
    sel.vertexInputMap = nullptr;
    return;
  }
  // Only the 24 size bits are compared and copied. The outputs are flagged as changed just when
  // the sizes differ, so switching between programs with equal sizes raises no flag.
  if ((sel.texCoordSizeWord & kCoordinateFieldBits) != (entry->texCoordSizes & kCoordinateFieldBits)) {
    sel.texCoordSizeWord = (sel.texCoordSizeWord & ~kCoordinateFieldBits) | (entry->texCoordSizes & kCoordinateFieldBits);
    sel.vertexOutputsChanged = 1;
  }
  // With the vertex colour clamp off the program draws with its twin that
  // keeps its colours; a twin that did not build leaves the stage without
  // a program.
  HwShader* shader = entry->shader;
  if (shader && !gc->validation.vertexClampInForce) {
    // The twin is built on first need and kept in the entry. The failed flag stops a twin that did
    // not build from being compiled again at each selection.
    if (!entry->unclampedShader && !entry->unclampedFailed && !ffeBuildUnclampedVertexShader(hw, entry))
      entry->unclampedFailed = 1;
    shader = entry->unclampedShader;
  }
  hw->drawStages.vertex.chosen = shader;
  sel.vertexInputMap = entry->attributeMap;
  sel.samplerTables[0] = nullptr;
}

void ffeSelectFragmentShaderForKey(HwContext* hw, GlContext* gc) {
  FfeFragmentState& f = hw->ffeFragment;
  // Leaves its result in the state's current entry and current shader, which the lines below read.
  // A null shader goes into the stage slot as it is.
  ffeGetFragmentShader(hw);
  f.keyChanged = 0;
  hw->drawStages.pixel.chosen = f.currentShader;
  // The entry keeps no shader until it is evicted: said once per entry.
  if (!f.currentShader && f.currentEntry && f.currentEntry != f.unbuiltLogged) {
    icdWarning(gc, "fixed-function pixel program of key %08x %08x did not compile\n", f.key.control,
               f.key.units[0][0]);
    f.unbuiltLogged = f.currentEntry;
  }
}

// Expects the pipeline mode to be up to date already, as it redirects the fixed-function constant
// writes according to that mode.
void ffeSwitchVertexPipeline(GlContext* gc, HwContext* hw) {
  FfeVertexState* s = &hw->ffeVertex;
  GcDirtySide& dirty = gc->dirty.gl;
  if (hw->vertexPipelineMode != kHwPipelineFixed) {
    // The values and their dirty bits move together. With only one redirected, fixed-function
    // writes would either overwrite the program's constants or mark registers that did not change.
    s->constants = hw->programSelection.vertexDiscard;
    s->constantDirty = hw->programSelection.vertexDiscardDirty;
    gcDirtyMark(dirty, 8, kFfeProgTwoSide);
  } else {
    // Writes made while a program drove the stage went to the discard area and never reached the
    // real file. All lights, the key and the matrices are therefore marked for derivation again.
    for (int i = 0; i < kGcDirtyLights; ++i) gcDirtyMarkLight(dirty, i, kLightAllChanged);
    s->keyChanged = 1;
    hw->drawStages.ffVertexKeyChanged = 1;
    s->constants = hw->vertexConstantFile;
    s->constantDirty = hw->vertexConstantBufferDirty;
    // Has to follow the two pointer assignments, because the upload writes through them and would
    // otherwise fill the discard area.
    ffeUploadAllConstants(gc, s);
    gcDirtyMark(dirty, 3, kGcDirty3Modelview | kGcDirty3Projection);
  }
  ffeUpdateSpecularKey(hw, gc);
}

void ffeSwitchFragmentPipeline(GlContext* gc, HwContext* hw) {
  FfeFragmentState& f = hw->ffeFragment;
  if (hw->fragmentPipelineMode != kHwPipelineFixed) {
    f.constantFile = hw->programSelection.pixelDiscard;
    f.constantDirty = hw->programSelection.pixelDiscardDirty;
    return;
  }
  // Returning to fixed function rebuilds the coordinate key of all eight units and marks their
  // environment and its colour, since colours written in the meantime were discarded.
  for (uint32_t u = 0; u < 8; ++u) {
    ffeUpdateTexCoordKey(gc, &hw->ffeVertex, u);
    gcDirtyMarkUnit(gc->dirty.gl, static_cast<int>(u), 0, kUnitEnvironment | kUnitEnvColor);
  }
  f.keyChanged = 1;
  hw->drawStages.ffFragmentKeyChanged = 1;
  f.stagedMask |= 0xFF;
  f.constantFile = hw->pixelConstantFile;
  f.constantDirty = hw->pixelConstantDirty;
  // Drops the tables a GLSL pixel shader may have left, which do not describe a generated program.
  hw->programSelection.samplerTables[2] = nullptr;
  hw->programSelection.pixelInputMap = nullptr;
}

// Selects the stages first, because the switches and the missing-stage check read the modes and
// shaders that the selection sets. Without a hardware context it does nothing.
void hwpSelectPrograms(GlContext* gc, uint32_t d) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return;
  selectVertex(gc, hw, d);
  selectGeometry(gc, hw, d);
  selectFragment(gc, hw, d);
  if (gc->glslInUse.program) {
    if (any(d, kFfeProgGlslProgram)) {
      glslHwUploadAllBuiltins(gc);
      glslHwBindConstantBuffers(gc);
    }
    if (any(d, kFfeProgGlslSamplers)) glslHwUpdateSamplerMasks(gc);
    if (any(d, kFfeProgGlslPixelAgain)) hw->dirty.pixelStageDirty |= kPixelStageEmitAgain;
  }
  // The switch mask 0x10801 combines the ARB enable 0x1, the EXT enable 0x800 and one GLSL vertex
  // bit, 0x10000. A new program string (0x10) thus selects a shader again without redirecting the
  // constants. The fragment mask 0x22008 is built the same way from 0x8, 0x2000 and 0x20000.
  if (any(d, kFfeProgVertexSwitch)) ffeSwitchVertexPipeline(gc, hw);
  if (any(d, kFfeProgFragmentSwitch)) ffeSwitchFragmentPipeline(gc, hw);
  if (any(d, kFfeProgGlslFragment)) {
    for (int u = 0; u < kGcDirtyTextureUnits; ++u) {
      gcDirtyMarkUnit(gc->dirty.gl, u, 0, 0x80000000u);
      gcDirtyMarkUnit(gc->dirty.gl, u, 1, 0x2000);
    }
  }
  noteMissingStages(gc, hw);
}

void ffeClearStateBlock(GlContext* gc) {
  HwContext* hw = gc->hw.device.hwContext;
  if (!hw) return;
  HwArbDerivedValues& d = hw->arbDerived;
  // Each array is cleared by its own size. Clearing the block as a whole would also wipe the
  // pending word and the pending-light mask.
  std::memset(d.sceneColors, 0, sizeof d.sceneColors);
  std::memset(d.halfVectors, 0, sizeof d.halfVectors);
  std::memset(d.lightProducts, 0, sizeof d.lightProducts);
  std::memset(d.transposed, 0, sizeof d.transposed);
  std::memset(d.mvpInverse, 0, sizeof d.mvpInverse);
}

}  // namespace zticd
