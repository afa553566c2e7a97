// The back end's ARB program slots: the record of a program object, the
// assembly of its text with the ARB assembler, and the hardware shader
// compiled from the tokens.
#include "hw/programs/hw_arb_programs.h"

#include <cstddef>
#include <cstring>

#include "context/gl_context.h"
#include "context/records/arb_programs.h"
#include "ffshader/hwp_shaders.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "hw/programs/hw_arb_select.h"
#include "shaderfe/pasm_context.h"

namespace zticd {

namespace {

// Application-feature bits: built-in fragment texts, and the assembler's
// request option 0x1 for fragment programs.
constexpr uint32_t kArbFeatureBuiltinPrograms = 0x1000;
constexpr uint32_t kArbFeatureRequestOption = 0x400;

// Returns the record to its state before an assembly, both for a new text and for deletion.
// Pointers and flags are reset as their objects go, so a second call, or a call on a freshly
// zeroed record, releases nothing.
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
  // The shaders are tested by their own pointers and not by the assembled flag, since an assembly
  // can succeed without leaving a shader.
  if (r->shader) {
    hwpDestroyShader(r->shader, hw);
    r->shader = nullptr;
  }
  if (r->unclampedShader) {
    hwpDestroyShader(r->unclampedShader, hw);
    r->unclampedShader = nullptr;
  }
  r->unclampedFailed = 0;
}

// Runs the assembler of the record's target over the program's text; the
// results stay in the record, the message and the limits flag in the program.
bool assemble(ArbHwProgram* r, ArbProgramObject* p, uint32_t features) {
  // The assembler is handed just one of these two lists, depending on the target; clearing both
  // keeps the other from holding entries of an earlier assembly.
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
  if (r->target == kArbTargetFragment && (features & kArbFeatureRequestOption)) request.options |= 0x1;
  // Starts as a failure, so a target that is neither vertex nor fragment runs no assembler and
  // takes the error path below.
  uint32_t result = 1;
  if (r->target == kArbTargetVertex) result = pasmAssembleVertexProgram(&request);
  else if (r->target == kArbTargetFragment) result = pasmAssembleFragmentProgram(&request);
  r->assemblerStatus = request.errorIndex;
  // Running out of constants, temporaries or address registers clears the flag. Any other outcome
  // sets it to 1, a failure for another reason included.
  p->underNativeLimits = request.errorIndex == kPasmErrConstants || request.errorIndex == kPasmErrTemporaries ||
                                 request.errorIndex == kPasmErrAddress
                             ? 0
                             : 1;
  if (result != 0) {
    // A failure with a negative message index has no position of its own, so the end of the text
    // is reported: 120 for a text of 120 characters.
    p->errorPosition = request.errorIndex >= 0 ? request.errorPosition : static_cast<int32_t>(p->length);
    // The record has not taken the tokens yet and assembled is still 0, so they are released here
    // and freeAssembly will not free them again.
    pasmFree(request.tokens);
    return false;
  }
  // From here the record owns the token block, and the assembled flag is what makes freeAssembly
  // release it. The counts must be stored before the steps below, which walk the inputs, output
  // masks and bindings by them.
  r->bindingCount = request.bindingCount;
  r->inputCount = request.inputCount;
  r->tokens = request.tokens;
  r->tokenBytes = request.tokenBytes;
  r->texcoordMask = request.texcoordMask;
  r->outputUsageCount = request.outputMaskCount;
  r->assembled = 1;
  hwpArbBuildInputMap(r, p);
  if (r->target == kArbTargetFragment) hwpArbSamplerTargets(r, p);
  else hwpArbTexCoordFields(r, p);
  hwpArbResolveBindings(r);
  return true;
}

// Where a declaration usage begins in the two input tables; the usage index is then added to the
// slot and shifts the bit.
struct InputUsage {
  uint32_t bit;
  uint32_t base;
};

// By declaration usage: the input-usage bit of index 0 and the first slot.
InputUsage inputUsage(uint32_t usage) {
  // Texture coordinates 0 to 7 take slots 8 to 15 and bits 0x100 to 0x8000; colour 1 takes slot 4
  // and bit 0x10. Blend indices and tangent share slot 16 and bit 0x10000, so they are
  // alternatives for one slot.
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

// An input word holds the usage in its low byte and the usage index in bits 16-23. For example
// 0x00020005 is texture coordinate 2: it sets usage bit 0x400 and stores the input's number in
// slot 10. If two inputs reach one slot, the later one stays.
void hwpArbBuildInputMap(ArbHwProgram* r, ArbProgramObject* p) {
  // All ones marks an empty slot because 0 is a valid input number.
  std::memset(r->inputMap, 0xFF, sizeof(r->inputMap));
  uint32_t used = 0;
  for (uint32_t i = 0; i < r->inputCount && i < kArbHwInputRecords; ++i) {
    const uint32_t usage = r->inputs[i] & 0xFF;
    const uint32_t index = (r->inputs[i] >> 16) & 0xFF;
    const InputUsage u = inputUsage(usage);
    used |= u.bit << index;
    if (u.base + index < 32) r->inputMap[u.base + index] = i;
  }
  p->inputUsage = used;
}

// Folds the assembler's sampler codes into the program object's target numbers, with 7 joining 2
// and 8 joining 5.
void hwpArbSamplerTargets(const ArbHwProgram* r, ArbProgramObject* p) {
  for (uint32_t unit = 0; unit < 16; ++unit) {
    const uint32_t value = r->samplerTargets[unit] & 0xFF;
    switch (value) {
      case 0: p->samplerTargets[unit] = 0; break;
      case 2: case 7: p->samplerTargets[unit] = 2; break;
      case 3: p->samplerTargets[unit] = 3; break;
      case 4: p->samplerTargets[unit] = 4; break;
      case 5: case 8: p->samplerTargets[unit] = 5; break;
      default:
        // Codes 1 and 6 arrive here and become 1; a code above 8 leaves the unit's previous target
        // in place.
        if (value <= 8) p->samplerTargets[unit] = 1;
        break;
    }
  }
}

// Packs a component count into three bits per texture coordinate output. With output 1 writing all
// four components, field 1 changes from 2 to 4, so 0x10 is replaced by 0x20.
void hwpArbTexCoordFields(const ArbHwProgram* r, ArbProgramObject* p) {
  uint32_t fields = 0x492492;  // two components in every field
  for (uint32_t u = 0; u < 8 && u < r->outputUsageCount; ++u) {
    const uint32_t mask = r->outputUsage[u] & 0xF;
    if (!mask) continue;
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(mask));
    // Clearing bit 0x2 is enough, as each field still holds its initial 2 when it is reached. If
    // the bit stayed, a count of 1 would read as 3 and a count of 4 as 6.
    fields = (fields & ~(0x2u << (3 * u))) | count << (3 * u);
  }
  p->texcoordFields = fields;
}

namespace {

// A row selector: kind 1 one index (bits 8-15), kind 2 a range (bits 16-23
// to bits 24-31).
bool selectorOf(uint32_t argument, uint32_t* first, uint32_t* last) {
  const uint32_t kind = argument & 0xFF;
  // For example 0x0501 selects index 5 alone.
  if (kind == 1) {
    *first = *last = (argument >> 8) & 0xFF;
    return true;
  }
  // For example 0x05020002 selects 2 to 5. A range that runs backwards is refused, so callers can
  // loop from first to last and meet at least one index.
  if (kind == 2) {
    *first = (argument >> 16) & 0xFF;
    *last = (argument >> 24) & 0xFF;
    return *first <= *last;
  }
  return false;
}

// The bound check also catches the "no row" result of stateSlot, which equals the table size, so
// that result can be passed in untested.
bool mapSlot(ArbHwProgram* r, uint32_t slot, uint32_t reg) {
  if (slot >= kArbHwParameterSlots) return false;
  r->slotMap[slot] = static_cast<int32_t>(reg);
  return true;
}

void countLight(ArbHwProgram* r, uint32_t n) {
  if (n + 1 > r->lightCount) r->lightCount = n + 1;
}

// Bits accumulate over the bindings, and the count is the highest unit seen plus one: unit 2 sets
// mask bit 0x4 and makes the count at least 3. The mask needs a 64-bit one because there are 48
// units.
void markUnit(ArbHwProgram* r, uint32_t u, uint64_t bits) {
  r->unitWords[u] |= bits;
  r->unitMask |= uint64_t{1} << u;
  if (u + 1 > r->unitCount) r->unitCount = u + 1;
}

// One GL state binding of index n (light, unit or plane): its slot, or
// kArbHwParameterSlots when the table has no row for it; the usage bits are
// set as the slot is found.
uint32_t stateSlot(ArbHwProgram* r, uint32_t group, uint32_t p1, uint32_t p2, uint32_t n) {
  constexpr uint32_t kNone = kArbHwParameterSlots;
  // A first property of 8 or 9 names the face; the second is then the value.
  const bool faced = p1 == 8 || p1 == 9;
  const uint32_t face = faced ? p1 - 8 : 0;
  const uint32_t value = faced ? p2 : p1;
  // The groups fill the slots after the 512 env and local ones without gaps: materials from 512,
  // lights from 522, light model from 746, light products from 749, texture environment from 941,
  // fog from 989, depth range at 991, matrices from 992, texture generation from 1440, clip planes
  // from 1504, point from 1510. A wider group would move those behind it.
  switch (group) {
    case 7: {  // state.material
      static const uint32_t kFront[5] = {0x400, 0x800, 0x100, 0x80, 0x200};
      static const uint32_t kBack[5] = {0x10000, 0x20000, 0x4000, 0x2000, 0x8000};
      if (value < 3 || value > 7) return kNone;
      const uint32_t k = value - 3;
      r->materialWord |= face ? kBack[k] : kFront[k];
      // Five values per face: face 1 with value 5 gives k = 2, usage bit 0x4000 and slot 512 + 5 +
      // 2 = 519.
      return 512 + 5 * face + k;
    }
    case 8: {  // state.light[n]
      if (n >= kArbHwLights) return kNone;
      static const uint32_t kOffset[14] = {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 3, 4, 5, 6};
      static const uint32_t kBits[14] = {0, 0, 0, 0x2, 0x4, 0x8, 0, 0, 0, 0, 0x10, 0x2E0, 0x500, 0};
      // Properties 6 to 9 have zero filler in both tables and must be refused, or they would alias
      // the light's first row.
      if (p1 < 3 || p1 > 13 || (p1 >= 6 && p1 <= 9)) return kNone;
      if (p1 == 13) r->lightProductWords[n] |= 0x40;
      else r->lightWords[n] |= kBits[p1];
      r->lightMask |= 1u << n;
      countLight(r, n);
      // Seven rows per light: light 2 with property 11 lands on 522 + 14 + 4 = 540.
      return 522 + 7 * n + kOffset[p1];
    }
    case 9:  // state.lightmodel
      if (!faced && p1 == 3) {
        r->materialWord |= 0x4;
        return 746;
      }
      if (faced && p2 == 9) {
        r->sceneWord |= face ? 0x2 : 0x1;
        return 747 + face;
      }
      return kNone;
    case 10: {  // state.lightprod[n]
      if (n >= kArbHwLights || !faced || value < 3 || value > 5) return kNone;
      const uint32_t k = value - 3;
      // Front products use bits 0x1 to 0x4 and back ones 0x8 to 0x20. Light 1, back face, value 4
      // sets 0x10 and takes slot 749 + 6 + 3 + 1 = 759.
      r->lightProductWords[n] |= (0x1u << k) << (3 * face);
      countLight(r, n);
      return 749 + 6 * n + 3 * face + k;
    }
    case 11:  // state.texenv[n].color
      if (p1 != 14 || n >= kArbHwUnits) return kNone;
      markUnit(r, n, 0x4000);
      return 941 + n;
    case 12:  // state.fog
      if (p1 == 14) {
        r->specialWord |= 0x1;
        return 989;
      }
      if (p1 == 15) {
        r->sceneWord |= 0x4;
        return 990;
      }
      return kNone;
    case 13:  // state.depth.range
      if (p1 != 16) return kNone;
      r->depthWord |= 0x2;
      return 991;
    case 15: {  // state.texgen[n]
      if ((p1 != 23 && p1 != 24) || p2 < 14 || p2 > 17 || n >= 8) return kNone;
      const uint32_t c = p2 - 14;
      markUnit(r, n, 0x200u << c);
      // Eight rows per unit, four for each of the two plane kinds: unit 2 with p1 24 and p2 15
      // marks 0x400 and takes slot 1440 + 16 + 4 + 1 = 1461.
      return 1440 + 8 * n + (p1 == 24 ? 4 : 0) + c;
    }
    case 16:  // state.clip[n].plane
      if (p1 != 25 || n >= 6) return kNone;
      r->clipMask |= 1u << n;
      return 1504 + n;
    case 17:  // state.point
      if (p1 == 26) {
        r->specialWord |= 0xE800000;
        return 1510;
      }
      if (p1 == 11) {
        r->specialWord |= 0x10000000;
        return 1511;
      }
      return kNone;
    default:
      return kNone;
  }
}

// state.matrix: the first row's slot of the variant, with the usage bits.
uint32_t matrixSlot(ArbHwProgram* r, uint32_t which, uint32_t variant, uint32_t index) {
  constexpr uint32_t kNone = kArbHwParameterSlots;
  // The caller passes its property minus 10 in unsigned arithmetic, so a property below 10 wraps
  // to a huge value and is refused here too.
  if (variant > 3) return kNone;
  const uint32_t bit = 1u << variant;
  switch (which) {
    case 17:  // modelview
      r->matrixWord |= bit << ((index % 8) * 4);
      return 992 + 4 * variant;
    case 18:  // projection
      r->matrixWord |= bit << 16;
      return 1008 + 4 * variant;
    case 19:  // modelview-projection
      r->matrixWord |= bit << 20;
      return 1024 + 4 * variant;
    case 20:  // texture
      if (index >= 8) return kNone;
      r->textureMatrixWord |= bit << ((index % 8) * 4);
      // Sixteen rows per matrix, four per variant: texture matrix 2 in variant 1 sets bit 0x200
      // and starts at 1040 + 32 + 4 = 1076.
      return 1040 + 16 * index + 4 * variant;
    case 21:  // palette
      r->matrixWord |= bit << 24;
      return 1168 + 4 * variant;
    case 22:  // program
      if (index >= 16) return kNone;
      // Eight matrices share a word: program matrix 9 in variant 0 sets bit 0x10 of word 1, and
      // its rows start at slot 1328.
      r->programMatrixWords[index / 8] |= bit << ((index % 8) * 4);
      return 1184 + 16 * index + 4 * variant;
    default:
      return kNone;
  }
}

}  // namespace

// Unpacks the class (4 bits), the group and two properties (8 bits each) from the code and enters
// the registers in the slot map. Code 0x4082 with value2 0x0301 and register 20 is light 3,
// property 4: slot 522 + 21 + 1 = 544 maps to register 20. A false result can follow partial work,
// since slots and usage bits are written along the way.
bool hwpArbResolveBinding(ArbHwProgram* r, const ArbParamBinding& b) {
  const uint32_t bindingClass = b.code & 0xF;
  const uint32_t group = (b.code >> 4) & 0xFF;
  const uint32_t p1 = (b.code >> 12) & 0xFF;
  const uint32_t p2 = (b.code >> 20) & 0xFF;
  uint32_t first = 0, last = 0;
  if (bindingClass == 1) {
    if (group != 5 && group != 6) return false;
    if (!selectorOf(b.value2, &first, &last)) return false;
    uint32_t* mask = group == 5 ? r->envMask : r->localMask;
    const uint32_t base = group == 5 ? 0 : 256;
    // Consecutive parameters take consecutive registers: env 2 to 5 at register 10 map to 10 to 13
    // and set mask bits 0x3C. The selector's indices are single bytes, so they stay inside the 256
    // rows of either kind.
    for (uint32_t i = first; i <= last; ++i) {
      r->slotMap[base + i] = static_cast<int32_t>(b.reg + (i - first));
      mask[i >> 5] |= 1u << (i & 31);
    }
    return true;
  }
  if (bindingClass != 2) return false;
  if (group == 14) {
    // Rows of one matrix variant; the matrix index rides in the first property.
    const uint32_t index = (b.value3 >> 8) & 0xFF;
    if (!selectorOf(b.value5, &first, &last) || last > 3) return false;
    const uint32_t slot = matrixSlot(r, p1, p2 - 10, index);
    if (slot >= kArbHwParameterSlots) return false;
    for (uint32_t row = first; row <= last; ++row)
      if (!mapSlot(r, slot + row, b.reg + (row - first))) return false;
    r->hasStateBindings = 1;
    return true;
  }
  // Lights, units and planes carry their index (or a run of them) in the
  // group's argument; the other groups have none.
  const bool indexed = group == 8 || group == 10 || group == 11 || group == 15 || group == 16;
  if (indexed && !selectorOf(b.value2, &first, &last)) return false;
  // Groups without an index keep first and last at 0, so the loop runs once for them.
  for (uint32_t n = first; n <= last; ++n) {
    const uint32_t slot = stateSlot(r, group, p1, p2, n);
    if (!mapSlot(r, slot, b.reg + (n - first))) return false;
  }
  // The two flags choose which evaluator a full parameter upload runs: fog, depth range and point
  // go to the special one, the remaining groups to the ordinary one.
  if (group == 12 || group == 13 || group == 17) r->hasSpecialState = 1;
  else r->hasStateBindings = 1;
  return true;
}

// Gives no result, so an unresolved binding does not fail the assembly; slots not reached keep the
// -1 that hwProgramString stored beforehand.
void hwpArbResolveBindings(ArbHwProgram* r) {
  r->constantsWritten = 0;
  for (uint32_t n = 0; n < r->bindingCount && n < kArbHwBindingRecords; ++n)
    if (!hwpArbResolveBinding(r, r->bindings[n])) break;
}

void hwpArbClearUsage(ArbHwProgram* r) {
  std::memset(r->envMask, 0, sizeof(r->envMask));
  std::memset(r->localMask, 0, sizeof(r->localMask));
  r->hasStateBindings = 0;
  r->hasSpecialState = 0;
  // Everything from lightCount to the end of the record is cleared as one block, so field order
  // matters: a usage field belongs after lightCount, while the tokens and shaders must stay before
  // it, or freeAssembly would lose its pointers.
  const size_t from = offsetof(ArbHwProgram, lightCount);
  std::memset(reinterpret_cast<uint8_t*>(r) + from, 0, sizeof(ArbHwProgram) - from);
}

// Takes a program's new text through assembly to a hardware shader. The result reflects the
// assembly alone: 1 can be returned with no shader in the record when the shader's creation
// failed.
int32_t hwProgramString(GlContext* gc, ArbProgramObject* program) {
  auto* r = static_cast<ArbHwProgram*>(program->hwRecord);
  if (!r) {
    // The bind slot creates the record but returns 0 either way, so success shows only in the
    // record pointer read again below.
    hwBindProgram(gc, program, 0);
    r = static_cast<ArbHwProgram*>(program->hwRecord);
    if (!r) {
      std::strcpy(program->errorString, "out of memory");
      program->errorPosition = static_cast<int32_t>(program->length);
      return 0;
    }
  }
  HwContext* hw = gc->hw.device.hwContext;
  const uint32_t features = hw && hw->appFeatures ? hw->appFeatures->flags : 0;
  // Must come before the assembly, which reads the object's text and length.
  if (features & kArbFeatureBuiltinPrograms) hwpArbSubstituteProgram(gc, program);
  // Resolving bindings only adds bits, so leftovers of the previous text would make the new
  // program appear to read state it does not.
  hwpArbClearUsage(r);
  for (int32_t& slot : r->slotMap) slot = -1;
  // The old tokens and shaders go first because assemble overwrites the token pointer. A text that
  // then fails to assemble leaves the program with no shader, not with its former one.
  freeAssembly(hw, r);
  program->errorString[0] = 0;
  const bool good = assemble(r, program, features);
  if (good) {
    // The shader creators take the length in 32-bit tokens: 48 bytes are 12.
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

// Creates the record on first use and leaves an existing one alone. If the allocation fails the
// pointer stays null, and a later call tries again.
int32_t hwBindProgram(GlContext* gc, ArbProgramObject* program, int32_t) {
  if (!program->hwRecord) {
    // Zeroed memory is a valid empty record: no assembly and no shaders, so freeAssembly can run
    // on it at once.
    auto* r = static_cast<ArbHwProgram*>(gc->services.calloc(gc, 1, sizeof(ArbHwProgram)));
    if (r) r->target = program->target;
    program->hwRecord = r;
  }
  return 0;
}

// Takes the address of the owner's pointer so that it can be nulled; a record that was never
// created is accepted.
void hwDeleteProgram(GlContext* gc, void** record) {
  auto* r = static_cast<ArbHwProgram*>(*record);
  if (r) {
    // Has to precede the release of the record, which holds the only pointers used here to reach
    // the tokens and shaders.
    freeAssembly(gc->hw.device.hwContext, r);
    gc->services.free(gc, r);
  }
  *record = nullptr;
}

}  // namespace zticd
