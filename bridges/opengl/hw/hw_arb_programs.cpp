// The back end's ARB program slots: the record of a program object, the
// assembly of its text with the ARB assembler, and the hardware shader
// compiled from the tokens.
#include "hw/hw_arb_programs.h"

#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "ffshader/hwp_shaders.h"
#include "ffshader/stub_ffshader_neighbours.h"
#include "shaderfe/pasm_context.h"

namespace zticd {

namespace {

// Brings the record back to the state before an assembly. The shader is tested apart from
// `assembled`, because tokens can exist without a shader. A second call finds both cleared and
// does nothing.
void freeAssembly(HwContext* hw, ArbHwProgram* r) {
  if (r->assembled) {
    pasmFree(r->tokens);
    r->tokens = nullptr;
    r->tokenBytes = 0;
    r->bindingCount = 0;
    r->inputCount = 0;
    r->outputUsageCount = 0;
    r->assembled = 0;
  }
  if (r->shader) {
    hwpDestroyShader(r->shader, hw);
    r->shader = nullptr;
  }
}

// Runs the assembler of the record's target over the program's text; the
// results stay in the record, the message and the limits flag in the program.
bool assemble(ArbHwProgram* r, ArbProgramObject* p) {
  // The request carries only one of these two arrays, chosen by target, so both are cleared here;
  // otherwise entries of an earlier text would survive.
  std::memset(r->samplerTargets, 0, sizeof(r->samplerTargets));
  std::memset(r->outputUsage, 0, sizeof(r->outputUsage));
  PasmRequest request{};
  request.text = p->text;
  request.textLength = p->length;
  request.message = p->errorString;
  request.messageCapacity = kArbMessageBytes;
  request.bindings = r->bindings;
  request.inputs = r->inputs;
  if (r->target == kArbTargetVertex) request.outputMasks = r->outputUsage;
  else request.textureUnits = r->samplerTargets;
  // Starting from 1 makes a target that is neither vertex nor fragment fail without running an
  // assembler.
  uint32_t result = 1;
  if (r->target == kArbTargetVertex) result = pasmAssembleVertexProgram(&request);
  else if (r->target == kArbTargetFragment) result = pasmAssembleFragmentProgram(&request);
  r->assemblerStatus = request.errorIndex;
  // Set before the result is tested, so a failed assembly updates it too. The three limit errors
  // give 0; every other outcome, including other errors, gives 1.
  p->underNativeLimits = request.errorIndex == kPasmErrConstants || request.errorIndex == kPasmErrTemporaries ||
                                 request.errorIndex == kPasmErrAddress
                             ? 0
                             : 1;
  if (result != 0) {
    // The tokens have not reached the record yet, so freeAssembly could not release them later.
    pasmFree(request.tokens);
    return false;
  }
  r->bindingCount = request.bindingCount;
  r->inputCount = request.inputCount;
  // From here the record owns the tokens, and freeAssembly releases them as long as `assembled` is
  // set.
  r->tokens = request.tokens;
  r->tokenBytes = request.tokenBytes;
  r->texcoordMask = request.texcoordMask;
  r->outputUsageCount = request.outputMaskCount;
  r->assembled = 1;
  // These helpers read the counts and arrays of the record, so they have to follow the assignments
  // above.
  hwpArbBuildInputMap(r, p);
  if (r->target == kArbTargetFragment) hwpArbSamplerTargets(r, p);
  else hwpArbTexCoordFields(r, p);
  hwpArbResolveBindings(r);
  return true;
}

struct InputUsage {
  uint32_t bit;
  uint32_t base;
};

// By declaration usage: the input-usage bit of index 0 and the first slot.
InputUsage inputUsage(uint32_t usage) {
  switch (usage) {
    case 0: return {0x1, 0};         // position
    case 1: return {0x2, 1};         // blend weight
    case 2: return {0x10000, 16};    // blend indices
    case 3: return {0x4, 2};         // normal
    case 5: return {0x100, 8};       // texture coordinate
    case 6: return {0x10000, 16};    // tangent
    case 10: return {0x8, 3};        // colour
    case 11: return {0x20, 5};       // fog
    case 18: return {0x400000, 0};
    default: return {0, 0};
  }
}

}  // namespace

void hwpArbBuildInputMap(ArbHwProgram* r, ArbProgramObject* p) {
  // Slots that no input claims keep all bits set, which tells them apart from input number 0.
  std::memset(r->inputMap, 0xFF, sizeof(r->inputMap));
  uint32_t used = 0;
  for (uint32_t i = 0; i < r->inputCount && i < kArbHwInputRecords; ++i) {
    // The usage is in bits 0-7 and its index in bits 16-23. For example, 0x00020005 is usage 5
    // with index 2: it sets bit 0x100 << 2 = 0x400 and fills slot 8 + 2 = 10.
    const uint32_t usage = r->inputs[i] & 0xFF;
    const uint32_t index = (r->inputs[i] >> 16) & 0xFF;
    const InputUsage u = inputUsage(usage);
    used |= u.bit << index;
    if (u.base + index < 32) r->inputMap[u.base + index] = i;
  }
  p->inputUsage = used;
}

void hwpArbSamplerTargets(const ArbHwProgram* r, ArbProgramObject* p) {
  for (uint32_t unit = 0; unit < 16; ++unit) {
    const uint32_t value = r->samplerTargets[unit] & 0xFF;
    // Several assembler values fold into one program value: 7 joins 2, 8 joins 5, and 1 and 6 both
    // become 1 through the default case. A value above 8 leaves the program's entry as it was.
    switch (value) {
      case 0: p->samplerTargets[unit] = 0; break;
      case 2: case 7: p->samplerTargets[unit] = 2; break;
      case 3: p->samplerTargets[unit] = 3; break;
      case 4: p->samplerTargets[unit] = 4; break;
      case 5: case 8: p->samplerTargets[unit] = 5; break;
      default:
        if (value <= 8) p->samplerTargets[unit] = 1;
        break;
    }
  }
}

void hwpArbTexCoordFields(const ArbHwProgram* r, ArbProgramObject* p) {
  uint32_t fields = 0x492492;  // two components in every field
  for (uint32_t u = 0; u < 8 && u < r->outputUsageCount; ++u) {
    const uint32_t mask = r->outputUsage[u] & 0xF;
    // An output with no component written keeps the preset count of two.
    if (!mask) continue;
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(mask));
    // Each field is three bits wide and still holds the preset 2, so clearing that one bit empties
    // it. For example, u = 1 with mask 0x7 counts 3: bit 0x10 is cleared, 0x18 is set, and
    // 0x492492 becomes 0x49249A.
    fields = (fields & ~(0x2u << (3 * u))) | count << (3 * u);
  }
  p->texcoordFields = fields;
}

// Maps the parameter rows of one binding to consecutive registers. Group 5 uses envMask and slots
// from 0, group 6 localMask and slots from 256. For example, code 0x61, value2 0x07040002 and reg
// 10 select rows 4 to 7: slots 260 to 263 receive 10 to 13, and localMask[0] gains 0xF0. A refused
// binding writes nothing.
bool hwpArbResolveBinding(ArbHwProgram* r, const ArbParamBinding& b) {
  const uint32_t bindingClass = b.code & 0xF;
  const uint32_t group = (b.code >> 4) & 0xFF;
  if (bindingClass != 1 || (group != 5 && group != 6)) return false;  // GL state: not evaluated here yet
  // Row selector: kind 1 one row (bits 8-15), kind 2 a range (bits 16-23 to 24-31).
  const uint32_t kind = b.value2 & 0xFF;
  uint32_t first = 0, last = 0;
  if (kind == 1) {
    first = last = (b.value2 >> 8) & 0xFF;
  } else if (kind == 2) {
    first = (b.value2 >> 16) & 0xFF;
    last = (b.value2 >> 24) & 0xFF;
    if (last < first) return false;
  } else {
    return false;
  }
  uint32_t* mask = group == 5 ? r->envMask : r->localMask;
  const uint32_t base = group == 5 ? 0 : 256;
  for (uint32_t i = first; i <= last; ++i) {
    r->slotMap[base + i] = static_cast<int32_t>(b.reg + (i - first));
    mask[i >> 5] |= 1u << (i & 31);
  }
  return true;
}

void hwpArbResolveBindings(ArbHwProgram* r) {
  r->constantsWritten = 0;
  // Bindings are taken in order and the walk ends at the first one refused; what earlier ones
  // wrote stays.
  for (uint32_t n = 0; n < r->bindingCount && n < kArbHwBindingRecords; ++n)
    if (!hwpArbResolveBinding(r, r->bindings[n])) break;
}

// Replaces whatever the program held with the result of its current text. The return value reports
// the assembly alone: when only the shader creation fails, it is still 1 and the record has a null
// shader.
int32_t hwProgramString(GlContext* gc, ArbProgramObject* program) {
  auto* r = static_cast<ArbHwProgram*>(program->hwRecord);
  if (!r) {
    hwBindProgram(gc, program, 0);
    // hwBindProgram returns 0 whether or not it got memory, so the record pointer itself has to be
    // read again.
    r = static_cast<ArbHwProgram*>(program->hwRecord);
    if (!r) {
      std::strcpy(program->errorString, "out of memory");
      return 0;
    }
  }
  HwContext* hw = gc->hw.device.hwContext;
  std::memset(r->envMask, 0, sizeof(r->envMask));
  std::memset(r->localMask, 0, sizeof(r->localMask));
  r->hasStateBindings = 0;
  r->hasSpecialState = 0;
  // Resolving bindings only adds slots and mask bits, so the masks and this map must be reset
  // before assembling. A slot of -1 has no register.
  for (int32_t& slot : r->slotMap) slot = -1;
  // Has to come before assemble, which overwrites the token pointer and would lose the old block.
  freeAssembly(hw, r);
  program->errorString[0] = 0;
  const bool good = assemble(r, program);
  if (good) {
    // The shader creation takes a count of 32-bit tokens, so 40 bytes are passed as 10.
    const uint32_t count = r->tokenBytes / 4;
    const bool created = r->target == kArbTargetVertex ? hwpCreateVertexShader(hw, r->tokens, count, &r->shader)
                                                       : hwpCreatePixelShader(hw, r->tokens, count, &r->shader);
    // A failed creation hands back its record for destruction: the program
    // keeps no shader then.
    if (!created && r->shader) {
      hwpDestroyShader(r->shader, hw);
      r->shader = nullptr;
    }
  }
  r->programName = program->name;
  return good ? 1 : 0;
}

// Creates the record on first use and keeps an existing one. The target is copied only then.
// freeAssembly tests `assembled` and `shader` even on a new record, so the block must start
// zeroed. When memory runs out, hwRecord stays null.
int32_t hwBindProgram(GlContext* gc, ArbProgramObject* program, int32_t) {
  if (!program->hwRecord) {
    auto* r = static_cast<ArbHwProgram*>(gc->services.calloc(gc, 1, sizeof(ArbHwProgram)));
    if (r) r->target = program->target;
    program->hwRecord = r;
  }
  return 0;
}

void hwDeleteProgram(GlContext* gc, void** record) {
  // The tokens and the shader are reachable only through the record, so they are released before
  // it.
  auto* r = static_cast<ArbHwProgram*>(*record);
  if (r) {
    freeAssembly(gc->hw.device.hwContext, r);
    gc->services.free(gc, r);
  }
  *record = nullptr;
}

}  // namespace zticd
