// Creation and destruction of hardware shaders.
#include "ffshader/hwp_shaders.h"

#include <cstring>

#include "cil/cil_device.h"
#include "cil/os/os_hash_table.h"
#include "cil/profile_lookup.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/patch/sc_state_words.h"
#include "ffshader/hwp_shader_code.h"
#include "ffshader/hwp_shader_state.h"
#include "hw/programs/hw_arb_select.h"
#include "hw/device/hw_context.h"

namespace zticd {

std::atomic<uint32_t> hwpVertexShaderSerial{1};
std::atomic<uint32_t> hwpGeometryShaderSerial{4};
std::atomic<uint32_t> hwpPixelShaderSerial{1};
void (*hwpTokenProgramObserver)(const uint32_t* tokens, uint32_t count) = nullptr;
void (*hwpCompiledProgramObserver)(const uint32_t* tokens, uint32_t count, uint32_t kind, uint32_t codeBytes) = nullptr;

namespace {

constexpr HRESULT kNoCompiler = static_cast<HRESULT>(0x80004005);
// Creation inserts a single key, so the table starts with room for one variant.
constexpr uint32_t kVariantBuckets = 4;
constexpr uint32_t kVariantCapacity = 1;
// Application profiles whose pixel programs compile with the state variant.
constexpr uint32_t kVariantProfiles[2] = {136, 236};
constexpr uint32_t kNoColourTarget = 7;
// Sixteen groups of sixteen constants, plus the three further groups that computeUsage reads for
// programs below shader model 4.
constexpr uint32_t kMaxUsageGroups = 16 + 3;

// What differs between the three program kinds, so that create() can serve them all from one body.
struct Kind {
  std::atomic<uint32_t>* serial;
  uint32_t recordBytes;
  // The compile state lies inside the shader record at this byte offset, so both share one
  // allocation and go away together.
  size_t compileStateOffset;
  uint32_t keyWords;
  uint32_t stage;  // index of the context's stage record
  bool retry;      // pixel programs compile through scCompileWithRetry
};
const Kind kVertex = {&hwpVertexShaderSerial, sizeof(HwVertexShader), offsetof(HwVertexShader, compileState),
                      kScVertexKeyWords, 0, false};
const Kind kGeometry = {&hwpGeometryShaderSerial, sizeof(HwGeometryShader), offsetof(HwGeometryShader, compileState),
                        kScGeometryKeyWords, 1, false};
const Kind kPixel = {&hwpPixelShaderSerial, sizeof(HwPixelShader), offsetof(HwPixelShader, compileState),
                     kScPixelKeyWords, 2, true};

// The pointer leads into the context's own stage record, so the key is the one in force at the
// moment of the call; create() copies it into the variant entry.
const uint32_t* workingKeyOf(HwContext* hw, uint32_t stage) {
  HwShaderStage& s = hw->shaderStages[stage];
  switch (stage) {
    case 0: return s.tail.vertex.workingKey;
    case 1: return s.tail.geometry.workingKey;
    default: return s.tail.pixel.workingKey;
  }
}

// The usage masks of the compiled program.
void computeUsage(HwShader* shader) {
  const ScCompileState* s = shader->compileState;
  ScConstantMasks groups[kMaxUsageGroups] = {};
  const uint32_t model = s->version >> 8 & 0xFF;
  // Rounds up to whole groups of 16: 20 constants give (20 + 15) / 16 = 2 groups. Below model 4
  // three more follow, so 5 are read.
  uint32_t n = (s->usedConstants + 15u) / 16u;
  // The cap keeps n + 3 within the 19 elements of the local array.
  if (n > 16) n = 16;
  const uint32_t total = model >= 4 ? n : n + 3;
  // Without constant groups the loop does not run, and the source gets a null pointer below
  // instead of the zeroed array.
  for (uint32_t g = 0; s->constantGroups && g < total; ++g)
    groups[g] = {s->constantGroups[g].allocatedMask, s->constantGroups[g].definedMask};
  ScUsageBufferRecord buffers[kScUsageBufferRecords] = {};
  // Below model 4 four buffer records are filled; the others stay zero.
  const uint32_t bufferCount = model >= 4 ? kScUsageBufferRecords : 4;
  for (uint32_t b = 0; s->constantBuffers && b < bufferCount; ++b)
    buffers[b] = {static_cast<uint8_t>(s->constantBuffers[b].flags), 0, s->constantBuffers[b].bindingCount};
  ScUsageSource source = {};
  source.version = s->version;
  source.constantCount = s->usedConstants;
  source.groups = s->constantGroups ? groups : nullptr;
  source.tables[0] = s->indexArrayA;
  source.tables[1] = s->indexArrayB;
  source.tables[2] = s->indexArrayC;
  source.constantBuffers = buffers;
  // The source points at local arrays, so it is valid for this call alone. The result stays in the
  // shader, where the literal record and hwpRefreshStateConstants read it.
  scComputeResourceUsage(&source, &shader->usage, nullptr);
}

// Each step needs the ones before it: the compile fills variant 0, the usage masks come from the
// compile state, and the draw record copies the state words and the code block, so it is filled
// last. A failure after the allocation returns at once and leaves the partly filled record in
// *out.
bool create(HwContext* hw, const Kind& kind, const uint32_t* tokens, uint32_t count, HwShader** out) {
  // 1.
  const uint32_t serial = kind.serial->fetch_add(1);
  // 2.
  GlContext* gc = hw->drawStages.gc;
  void* block = hw->services.calloc ? hw->services.calloc(gc, 1, kind.recordBytes) : nullptr;
  if (!block) {
    *out = nullptr;
    return false;
  }
  // 3.
  std::memset(block, 0, kind.recordBytes);
  auto* shader = static_cast<HwShader*>(block);
  shader->compileState = reinterpret_cast<ScCompileState*>(static_cast<uint8_t*>(block) + kind.compileStateOffset);
  // Index 0 is a real variant, so "none selected" has to be -1 and the zeroed memory will not do.
  shader->selectedIndex = -1;
  *out = shader;
  // 4.
  shader->variants = osHashCreate(kind.keyWords * 4, sizeof(ScCompiledShader), kVariantBuckets, kVariantCapacity,
                                  kOsHashReportFull);
  if (!shader->variants) return false;
  // 5.
  const uint32_t* key = workingKeyOf(hw, kind.stage);
  uint32_t index = kOsHashNoEntry;
  // In a table made a moment ago the first key must be new and must land at index 0, because the
  // steps below address entry 0 directly.
  if (osHashLookupInsert(key, shader->variants, &index) != kOsHashInserted || index != 0) return false;
  ScCompiledShader* entry = scVariantEntry(shader, 0);
  std::memcpy(entry->key, key, kind.keyWords * 4);
  // 6.
  auto* options = static_cast<ScCompileOptions*>(hw->compileOptions);
  ScCompileInput request = {};
  request.options = options;
  request.tokens = tokens;
  request.callerWords[0] = count;
  request.tokenCount = count;
  request.result = entry;
  // 7, 8. A context without compile options has no compiler to run.
  HRESULT rc = kNoCompiler;
  if (hwpTokenProgramObserver && tokens && count) hwpTokenProgramObserver(tokens, count);
  // Missing options, null tokens or a zero count leave rc at kNoCompiler, which is negative, so
  // they end in the same failure return as a failed compile.
  if (options && tokens && count)
    rc = kind.retry ? scCompileWithRetry(shader, &hw->device, &request) : scCompileShader(&request, shader->compileState);
  if (rc < 0) return false;
  // The compile may have grown nothing, but look the entry up again.
  entry = scVariantEntry(shader, 0);
  // 9.
  shader->serial = serial;
  entry->ownerSerial = serial;
  entry->keyCrc = 0;
  entry->compileState = shader->compileState;
  shader->codeSize = entry->codeBytes;
  if (hwpCompiledProgramObserver)
    hwpCompiledProgramObserver(tokens, count, shader->compileState->kind, entry->codeBytes);
  // 10-12.
  computeUsage(shader);
  cilUploadShaderCode(&hw->device, shader->compileState, nullptr);
  scBuildShaderStateBlock(shader, &hw->device);
  ScLiteralConstants& literals = shader->literals;
  literals.programKind = shader->compileState->kind;
  literals.constantCount = shader->compileState->usedConstants;
  // Points into the same shader record, so it needs no release of its own.
  literals.usage = &shader->usage;
  // This sets literals.groupValues, so it has to come before the upload that is handed the literal
  // record.
  if (!hwpCopyLiteralValues(hw, shader)) return false;
  scUploadShaderConstants(&literals, &hw->device);
  // The draw stages' record: the base block, entry 0's words and code.
  if (!hwpFillShaderState(hw, shader, scVariantEntry(shader, 0))) return false;
  // 13. The first draw finalises it against its stage.
  shader->selectedIndex = -1;
  shader->linkageChanged = 1;
  return true;
}

// Pixel programs of two application profiles compile with the state
// variant while a colour target is bound, except on chip class 16.
void chooseStateVariant(HwContext* hw) {
  auto* options = static_cast<ScCompileOptions*>(hw->compileOptions);
  if (!options || cilChipClassOf(&hw->device) == 16) return;
  // A device without a profile counts as rule 0, which matches neither of the two.
  const uint32_t profile = hw->device.profile ? hw->device.profile->ruleId : 0;
  if ((profile == kVariantProfiles[0] || profile == kVariantProfiles[1]) && hw->outputMode != kNoColourTarget)
    options->stateVariant = 1;
}

}  // namespace

bool hwpCreateVertexShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out) {
  return create(hw, kVertex, tokens, count, out);
}

bool hwpCreateUnclampedVertexShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out) {
  auto* options = static_cast<ScCompileOptions*>(hw->compileOptions);
  // The options are shared by all compiles of the context, so the flag is set for this one compile
  // and cleared afterwards whether or not it succeeded. Left set, it would also reach the next
  // ordinary vertex program.
  if (options) options->flags |= kScOptionKeepAttributeOutputs;
  const bool created = create(hw, kVertex, tokens, count, out);
  if (options) options->flags &= static_cast<uint8_t>(~kScOptionKeepAttributeOutputs);
  return created;
}

bool hwpCreateGeometryShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out) {
  return create(hw, kGeometry, tokens, count, out);
}

bool hwpCreatePixelShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** out) {
  // Has to come before create(), whose compile is handed these options.
  chooseStateVariant(hw);
  return create(hw, kPixel, tokens, count, out);
}

void hwpDestroyShader(HwShader* shader, HwContext* hw) {
  if (!shader) return;
  // 1. The release uses this context's allocator and pools.
  auto* options = static_cast<ScCompileOptions*>(hw->compileOptions);
  if (shader->compileState && options) shader->compileState->options = options;
  // 2.
  scReleaseShader(shader, &hw->device);
  // The record itself is freed last, since the compile state and the literal record used by both
  // releases lie inside it.
  hwpReleaseShaderState(hw, shader);
  // 3.
  if (hw->services.free) hw->services.free(hw->drawStages.gc, shader);
}

}  // namespace zticd
