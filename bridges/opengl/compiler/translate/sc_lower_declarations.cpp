// Lowering of the declarations: they emit no machine code; they record in
// the compile state and the workspace what the program declares (the input
// and output register maps, samplers, resources, constant buffers, index
// ranges, geometry settings and compute tables). The scan pass calls the
// map handlers before translation without a cursor, translation calls them
// again through the opcode table; the second call leaves the records as the
// first one made them.
#include "compiler/translate/sc_lower_declarations.h"

#include "compiler/input/sc_check.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {
namespace {

constexpr uint16_t kDeclared = 0x10;
constexpr uint16_t kInterpolated = 0x20;
constexpr uint16_t kCentroid = 0x40;
constexpr uint16_t kPerspective = 0x100;
constexpr uint16_t kPerSample = 0x200;
constexpr uint16_t kUsageIndexMask = 0xFC00;
// Clearing all of these before recording lets a repeated declaration replace the earlier one
// instead of mixing with it, while the other bits in the flags stay. The usage index takes the top
// six bits, 10 to 15.
constexpr uint16_t kDeclarationBits = kDeclared | kInterpolated | kCentroid | kPerspective | kPerSample | kUsageIndexMask;

constexpr uint32_t kUsagePosition = 0;
constexpr uint32_t kUsageTexCoord = 5;
constexpr uint32_t kUsageColor = 10;
constexpr uint32_t kUsageDepth = 12;
constexpr uint32_t kUsageClipDistance = 20;
constexpr uint32_t kUsageCullDistance = 21;
constexpr uint32_t kUsageInstanceId = 24;
constexpr uint32_t kUsagePrimitiveId = 26;
constexpr uint32_t kUsageGeneric = 27;
constexpr uint32_t kUsageGenericConstant = 28;
constexpr uint32_t kUsageFace = 29;
constexpr uint32_t kUsageCoverageMask = 34;
constexpr uint32_t kUsageSampleIndex = 35;

constexpr uint32_t kWsTexCoordOutput = 0x1000;

constexpr uint32_t kFlagSampleIndexInput = 0x800;
constexpr uint32_t kFlagOutputRange = 0x80;
constexpr uint32_t kFlagInputIndexRange = 0x8000;
constexpr uint32_t kFlagOutputIndexRange = 0x10000;
constexpr uint32_t kOutputRegisterType = 41;
constexpr uint32_t kFlagPerSampleInput = 0x1000;

// The system-value table: names below 256 index it directly, the system's
// own names from 256 on index it at name - 245.
constexpr uint8_t kSystemValueUsage[22] = {27, 0, 20, 21, 22, 23, 25, 26, 24, 29, 35,
                                           4,  33, 10, 10, 10, 10, 54, 0, 1, 2, 3};
// Interpolation modes: interpolated, centroid, perspective, per sample.
constexpr uint8_t kInterpolation[8][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0},
                                          {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 1}, {1, 0, 0, 1}};
// Indexed by the primitive code of the geometry input: 3 gives 3 vertices, 6 gives 4 and 7 gives
// 6. Codes with no entry of their own hold 0.
constexpr uint8_t kPrimitiveVertices[8] = {0, 1, 2, 3, 0, 0, 4, 6};

// The usage of system-value name n; names outside the table are generic.
uint32_t systemValueUsage(uint32_t n) {
  // Name 258 becomes index 13, which is colour, and 266 becomes 21, the last entry. Names 22 to
  // 255 fall past the end and come out generic.
  const uint32_t i = n < 256 ? n : n - 245;
  return i < sizeof kSystemValueUsage ? kSystemValueUsage[i] : kUsageGeneric;
}

// What a declaration says about an input. The defaults hold for declarations that carry no
// interpolation mode: generic, interpolated, but neither perspective nor centroid.
struct Declared {
  uint32_t usage = kUsageGeneric;
  uint32_t index = 0;
  bool interpolated = true;
  bool centroid = false;
  bool perspective = false;
  bool perSample = false;
};

void declareInput(ScCompileState* s, uint32_t entry, uint32_t mask, const Declared& d) {
  // An entry past the map, or one with no record allocated, is passed over without an error.
  if (entry >= kScInputMapEntries || !s->inputMap.entries[entry]) return;
  ScMapEntry* e = s->inputMap.entries[entry];
  for (uint32_t c = 0; c < 4; ++c) {
    // Only the components in the mask are rewritten, so several declarations can share one
    // register with different usages.
    if (!(mask >> c & 1)) continue;
    ScMapComponent& m = e->component[c];
    uint16_t f = static_cast<uint16_t>(m.flags & ~kDeclarationBits);
    // The index is cut to six bits. Index 3 with interpolation and perspective gives 0xC00 + 0x10
    // + 0x20 + 0x100 = 0xD30.
    f |= kDeclared | static_cast<uint16_t>((d.index & 0x3F) << 10);
    if (d.interpolated) f |= kInterpolated;
    if (d.centroid) f |= kCentroid;
    if (d.perspective) f |= kPerspective;
    if (d.perSample) f |= kPerSample;
    m.flags = f;
    m.usage = d.usage;
  }
  // The flag is for the whole program and is never cleared here; an empty mask does not set it.
  if (d.perSample && (mask & 0xF)) s->programFlags |= kFlagPerSampleInput;
}

// The counterpart of declareInput for outputs: components are always marked interpolated, and an
// earlier centroid or per-sample mark is removed.
void declareOutput(ScCompileState* s, uint32_t entry, uint32_t mask, uint32_t usage, uint32_t index,
                   bool perspective) {
  if (entry >= kScOutputMapEntries || !s->outputMap.entries[entry]) return;
  ScMapEntry* e = s->outputMap.entries[entry];
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(mask >> c & 1)) continue;
    ScMapComponent& m = e->component[c];
    uint16_t f = static_cast<uint16_t>(m.flags & ~kDeclarationBits);
    f |= kDeclared | kInterpolated | static_cast<uint16_t>((index & 0x3F) << 10);
    if (perspective) f |= kPerspective;
    m.flags = f;
    m.usage = usage;
  }
}

// Pixel shader versions have 0xFFFF in the high half and the model in the low half, so the range
// ends at 3.0 and takes in neither vertex shaders nor model 4.
bool isPixelUpToModel3(uint32_t version) { return version >= 0xFFFF0000 && version <= 0xFFFF0300; }

}  // namespace

// Handles the declarations of models up to 3. The declaration token gives the usage and its index,
// while the register type decides which map, and which entry in it, receives them. Unknown
// register types are accepted and ignored.
uint32_t scLowerDcl(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  if (!s) return 1;
  const ScResultOperand& r = instr->result[0];
  const uint32_t v = instr->operands[0].immediate[0];
  // The usage is in bits 0 to 3 and its index in bits 16 to 19, so neither can exceed 15.
  const uint32_t usage = v & 0xF, index = v >> 16 & 0xF, n = r.registerNumber;
  const uint32_t major = s->version >> 8 & 0xFF;
  // Up to model 2 the written mask is ignored and the declaration covers the whole register.
  uint32_t mask = major <= 2 ? 0xF : r.writeMask & 0xF;
  const bool centroid = (r.modifiers & 0x4) != 0;
  Declared in;
  in.index = index;
  in.centroid = centroid;
  in.perspective = true;
  switch (r.registerType) {
    case 1:
      in.usage = usage;
      // Colours in these pixel shaders are sampled at the centroid even without the modifier.
      if (usage == kUsageColor && isPixelUpToModel3(s->version)) in.centroid = true;
      declareInput(s, n, mask, in);
      return 1;
    case 3:
      in.usage = kUsageTexCoord;
      // Texture coordinate registers lie two entries up in the input map: register 0 goes to entry
      // 2.
      declareInput(s, n + 2, mask, in);
      return 1;
    case 17:
      if (n == 0) {
        in.usage = kUsagePosition;
      } else if (n == 1) {
        in.usage = kUsageFace;
        // The face value is a single number, so only x is declared. Registers of this type start
        // at entry 10, which puts position at 10 and face at 11.
        mask = 0x1;
      } else {
        in.usage = usage;
      }
      declareInput(s, n + 10, mask, in);
      return 1;
    case 21:
      in.usage = usage;
      declareInput(s, n, mask, in);
      return 1;
    case 4:
    case 6:
    case 5: {
      // Type 5 is shifted by three entries so that it does not land on entries 0 to 2 of the other
      // output types.
      const uint32_t entry = r.registerType == 5 ? n + 3 : n;
      if (entry >= kScOutputMapEntries) return 1;
      if (usage == kUsageTexCoord && s->workspace) {
        ScWorkspace* ws = s->workspace;
        ws->flags |= kWsTexCoordOutput;
        // Usage indices past the eight coordinate sets have no entry to fill.
        if (index < 8) {
          uint8_t* t = ws->texCoordOutputs[index];
          for (uint32_t c = 0; c < 4; ++c) {
            // The first byte holds a presence bit in bit 0, the component mask in bits 1 to 4 and
            // the component count from bit 5 up. A component already in the mask is skipped, or
            // the second call for the same declaration would count it twice. Mask 0x7 gives 0x0E +
            // 3 * 32, and with the presence bit 0x6F.
            if (!(mask >> c & 1) || (t[0] >> (1 + c) & 1)) continue;
            t[0] = static_cast<uint8_t>(t[0] | 1u << (1 + c));
            t[0] = static_cast<uint8_t>(t[0] + 32);
          }
          t[0] |= 1;
          // The second byte leads from the coordinate set back to its output map entry; a later
          // declaration of the same set overwrites it.
          t[1] = static_cast<uint8_t>(entry);
        }
      }
      declareOutput(s, entry, mask, usage, index, true);
      return 1;
    }
    case kScRegSampler:
      // The texture type sits in bits 27 to 30 of the token; samplers from 16 on are not recorded.
      if (n < 16) s->samplerTypes[n] = v >> 27 & 0xF;
      return 1;
    default:
      return 1;
  }
}

namespace {

// The primitive id a system-value input declares: register 8 of the
// special type 38 (x) copied into vertices 0, 1 and 2 of the input.
uint32_t copyPrimitiveId(ScCompileOptions* options, const ScInstr* instr, ScMachineInstr** cursor) {
  constexpr uint32_t kTypeSpecial = 38, kPrimitiveIdRegister = 8;
  const ScResultOperand& r = instr->result[0];
  for (uint32_t vertex = 0; vertex < 3; ++vertex) {
    ScInstr mov = scStepInstr(instr, r.registerType, r.registerNumber, r.writeMask & 0xF, kScHasResult | kScHasSource0);
    // The first index of the result selects the vertex, so the three moves fill the same register
    // for vertices 0, 1 and 2.
    mov.result[0].firstIndex = vertex;
    mov.operands[0].registerType = kTypeSpecial;
    mov.operands[0].registerNumber = kPrimitiveIdRegister;
    if (!scLowerMov(options, &mov, cursor)) return 0;
  }
  return 1;
}

}  // namespace

// Handles the model-4 input and output declarations, opcode ids 223 to 231. Each case fills a
// Declared record and may pick another map entry; the record then goes to declareInput or
// declareOutput at the end. The primitive-id input of 223 returns early, and other ids do nothing.
uint32_t scLowerD3D10DclRange(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (!s) return 1;
  const ScResultOperand& r = instr->result[0];
  const uint32_t id = instr->opcodeId, n = r.registerNumber, mask = r.writeMask & 0xF;
  // The first value is the interpolation mode and the second the system-value name; each case
  // reads only those that apply to it.
  const uint32_t control = instr->operands[0].immediate[0], name = instr->operands[0].immediate[1];
  Declared d;
  bool output = false;
  uint32_t entry = n;
  const bool colorByName = options && options->chipType == 0x40000;
  auto interpolate = [&](uint32_t mode) {
    // A mode past the table falls back to row 0, which has no interpolation at all.
    const uint8_t* bits = kInterpolation[mode < 8 ? mode : 0];
    d.interpolated = bits[0];
    d.centroid = bits[1];
    d.perspective = bits[2];
    d.perSample = bits[3];
  };
  auto colorIndex = [&]() {
    // Names 258 to 261 are the four that the table maps to colour, so on this chip type they
    // become colour indices 0 to 3. Elsewhere the index stays 0.
    if (colorByName && d.usage == kUsageColor && name >= 258 && name <= 261) d.index = name - 258;
  };
  switch (id) {
    case 223:
      // The primitive-id input is not recorded in the maps.
      if (r.registerType == 45) {
        s->primitiveId[0] |= 1;
        s->primitiveId[1] = static_cast<uint8_t>(n);
        return 1;
      }
      d.index = n;
      break;
    case 224:
    case 225:
      d.usage = systemValueUsage(name);
      // The copies are made when translating (the scan declares only).
      if (d.usage == kUsagePrimitiveId) {
        // Bit 0 marks the primitive id as present and the register number lies above it: register
        // 3 gives 7. Case 223 instead keeps the number in the second byte.
        s->primitiveId[0] = static_cast<uint8_t>(2 * n + 1);
        if (cursor && !copyPrimitiveId(options, instr, cursor)) return 0;
      }
      break;
    case 226:
      interpolate(control);
      // Mode 1 is constant interpolation, and such inputs get the constant form of the generic
      // usage.
      d.usage = control == 1 ? kUsageGenericConstant : kUsageGeneric;
      // Generic inputs and outputs carry their register number as usage index.
      d.index = n;
      break;
    case 227:
    case 228:
      interpolate(control);
      d.usage = systemValueUsage(name);
      if (d.usage == kUsageInstanceId) {
        // The instance id arrives here as an ordinary constant input, told apart by its register
        // number.
        d.usage = kUsageGenericConstant;
        d.index = n;
      } else if (d.usage == kUsageClipDistance || d.usage == kUsageCullDistance) {
        d.index = n;
      } else if (d.usage == kUsageSampleIndex) {
        s->programFlags |= kFlagSampleIndexInput;
      }
      colorIndex();
      break;
    case 229:
      output = true;
      if (r.registerType == 47) {
        // Coverage and depth have fixed output entries, 7 and 8, whatever register number the
        // operand holds.
        entry = 7;
        d.usage = kUsageCoverageMask;
      } else if (r.registerType == 9) {
        entry = 8;
        d.usage = kUsageDepth;
      } else {
        d.index = n;
      }
      break;
    case 230:
    case 231:
      output = true;
      d.usage = systemValueUsage(name);
      if (d.usage == kUsageInstanceId) {
        d.usage = kUsageGenericConstant;
        d.index = n;
      } else if (d.usage == kUsageClipDistance || d.usage == kUsageCullDistance) {
        d.index = n;
        // The compile result records that distances are written; the flag is only set here, never
        // cleared.
        if (s->result) s->result->writesDistances = 1;
      }
      colorIndex();
      break;
    default:
      return 1;
  }
  if (output)
    declareOutput(s, entry, mask, d.usage, d.index, false);
  else
    declareInput(s, entry, mask, d);
  return 1;
}

uint32_t scLowerD3D10Dcl216(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  const uint32_t n = instr->result[0].registerNumber;
  if (!s || !s->resourceTable || n >= kScResourceEntries) return 1;
  uint16_t& w = s->resourceTable[n].words[0];
  const uint32_t dimension = instr->operands[0].immediate[0] & 0xF;
  const uint32_t samples = instr->operands[0].immediate[2] & 0xF;
  // Clears the low byte and bit 12, then puts the dimension in bits 0 to 3 and the sample count in
  // bits 4 to 7: dimension 4 with 4 samples gives 0x44. The remaining bits of the word are kept.
  w = static_cast<uint16_t>((w & ~0x10FFu) | dimension | samples << 4);
  return 1;
}

uint32_t scLowerDclConstantBuffer(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  const ScResultOperand& r = instr->result[0];
  // For this declaration the first index is the buffer slot, 0 to 16, and the register number
  // carries the size.
  if (!s || !s->constantBuffers || r.firstIndex >= 17) return 1;
  ScConstantBufferRecord& b = s->constantBuffers[r.firstIndex];
  // Both bits are cleared first, so 0x4 reflects this declaration alone and is set only for a
  // first value of 1.
  b.flags &= ~0x5u;
  if (instr->operands[0].immediate[0] == 1) b.flags |= 0x4;
  b.bindingCount = static_cast<uint16_t>(r.registerNumber);
  return 1;
}

uint32_t scLowerDclIndexableTemp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr**) {
  constexpr uint32_t kBased = 0x1, kDeclared = 0x2, kRelative = 0x4, kPlaced = 0x8;
  constexpr uint32_t kPlaceArrays = 0x100000;
  ScCompileState* s = instr->owner;
  if (!s || !s->workspace) return 1;
  ScWorkspace* ws = s->workspace;
  ScGrowTable& table = ws->tables[0];
  // Without a table, or with a full one, the declaration fails, as there would be nowhere to keep
  // the array.
  if (!table.items || table.count >= table.capacity) return 0;
  // Fills the record at the table's current count. Unlike the map handlers, this one also takes
  // from running totals, so handling a declaration again would reserve its registers again.
  ScIndexableArray& a = static_cast<ScIndexableArray*>(table.items)[table.count];
  const uint32_t x = instr->result[0].firstIndex;
  const uint32_t r = instr->result[0].registerNumber;
  a.id = static_cast<int32_t>(x);
  a.size = r;
  a.flags &= ~(kBased | kDeclared | kRelative | kPlaced);
  a.words[0] = 0;
  a.base = 0;
  a.offset = 0;
  a.slot = 0;
  // The bit test covers array ids 0 to 31; higher ids take the fixed-base branch.
  const bool relative = x < 32 && (ws->relativeArrays >> x & 1);
  if (relative) {
    a.flags |= kRelative;
    const uint32_t placeOption = options ? options->optionsB & kPlaceArrays : 0;
    // A relatively indexed array is placed in a slot only if the option is on, the program is not
    // a geometry one and the remaining budget holds all its registers. Otherwise it keeps just the
    // relative flag, without kDeclared or a base.
    if (placeOption && s->kind != kScKindGeometry && ws->arrayRegisterBudget >= r) {
      a.flags |= kDeclared | kPlaced;
      ws->arrayRegisterBudget -= r;
      a.slot = ws->nextArraySlot++;
    }
  } else {
    a.flags |= kDeclared;
    // Arrays without relative indexing are laid end to end in the temporaries: with the base at
    // 10, an array of 4 registers gets 10 and the next one starts at 14.
    a.base = ws->arrayTempBase;
    ws->arrayTempBase += r;
  }
  return scNewCounterValueC(s) == kScOk ? 1 : 0;
}

uint32_t scLowerDclGsOutputPrimitiveTopology(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  // geometryInfo is shared by three declarations that may come in any order, so each replaces only
  // its own bits: the output vertex limit in 0 to 15, the output topology in 16 to 21 and the
  // input primitive in 22 to 27.
  if (s) s->geometryInfo = (s->geometryInfo & ~0x3F0000u) | (instr->operands[0].immediate[0] & 0x3F) << 16;
  return 1;
}

uint32_t scLowerDclGsInputPrimitive(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  if (!s) return 1;
  const uint32_t p = instr->operands[0].immediate[0];
  // Code 7, for example, stores 0x1C00000 here and makes the input multiplier 6.
  s->geometryInfo = (s->geometryInfo & ~0xFC00000u) | (p & 0x3F) << 22;
  // Primitive codes past the table (patches) carry no vertex count.
  s->inputMultiplier = p < sizeof kPrimitiveVertices ? kPrimitiveVertices[p] : 0;
  return 1;
}

uint32_t scLowerDclMaxOutputVertexCount(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  // This count comes from the second value, not the first, and is cut to 16 bits.
  if (s) s->geometryInfo = (s->geometryInfo & ~0xFFFFu) | (instr->operands[0].immediate[1] & 0xFFFF);
  return 1;
}

uint32_t scLowerDclUavStructured(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  const uint32_t n = instr->result[0].registerNumber;
  // The parser keeps the stride in the first value.
  if (s && n < sizeof s->uavRecords / sizeof s->uavRecords[0]) s->uavRecords[n].stride = instr->operands[0].immediate[0];
  return 1;
}

uint32_t scLowerDclResourceStructured(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  const uint32_t n = instr->result[0].registerNumber;
  // The bound comes from the array itself, so a register number past it is ignored and the check
  // follows any change of the array's size.
  if (s && n < sizeof s->structuredRecords / sizeof s->structuredRecords[0])
    s->structuredRecords[n].stride = instr->operands[0].immediate[0];
  return 1;
}

uint32_t scLowerDclSampler(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  const uint32_t n = instr->result[0].registerNumber;
  if (s && n < sizeof s->samplers / sizeof s->samplers[0]) s->samplers[n].word = instr->operands[0].immediate[0];
  return 1;
}

// Widens the indexable range of the input or output map and makes every entry in it usable, since
// an index known only at run time may reach any of them. Unlike the register checks of its
// neighbours, an empty range or one past the map is an error here.
uint32_t scLowerDclIndexRange(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  if (!s) return 1;
  const ScResultOperand& r = instr->result[0];
  const uint32_t a = r.registerNumber, c = instr->operands[0].immediate[0];
  const bool output = r.registerType == kOutputRegisterType;
  const uint32_t entries = output ? kScOutputMapEntries : kScInputMapEntries;
  // Comparing c with entries - a, after a has been checked, avoids a sum a + c that could wrap
  // around.
  if (c == 0 || a >= entries || c > entries - a) return 0;
  ScRegisterMapHeader& h = output ? s->outputMap.header : s->inputMap.header;
  ScMapEntry* const* map = output ? s->outputMap.entries : s->inputMap.entries;
  s->programFlags |= output ? kFlagOutputRange | kFlagOutputIndexRange : kFlagInputIndexRange;
  const uint32_t last = a + c - 1;
  // entryCount is used as the lowest register of the range and zero as the highest. Several ranges
  // merge into one span: 2 to 3 and 6 to 7 give 2 to 7, so entries 4 and 5 are processed too.
  if (a < h.entryCount) h.entryCount = static_cast<uint8_t>(a);
  if (last > h.zero) h.zero = static_cast<uint8_t>(last);
  // The lowest entry serves as the pattern for entries in the span that no declaration has
  // covered.
  const ScMapEntry* low = map[h.entryCount];
  for (uint32_t e = h.entryCount; e <= h.zero; ++e) {
    ScMapEntry* m = map[e];
    if (!m) continue;
    if (low && m != low && !(m->component[0].flags & kDeclared)) {
      *m = *low;
      // The copy brought along the usage index of the lowest entry; each copy gets its own entry
      // number in its place, so that the copies remain distinct.
      for (ScMapComponent& k : m->component)
        k.flags = static_cast<uint16_t>((k.flags & ~kUsageIndexMask) | (e & 0x3F) << 10);
    }
    for (ScMapComponent& k : m->component) k.flags |= kScComponentUsed;
  }
  return 1;
}

uint32_t scLowerDclThreadGroup(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  if (!s || !s->workspace) return 1;
  // The three group sizes are stored in the order in which they are declared, one for each
  // dimension.
  for (uint32_t k = 0; k < 3; ++k) s->workspace->model4.threadGroup[k] = instr->operands[0].immediate[k];
  return 1;
}

uint32_t scLowerDclTgsmStructured(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* s = instr->owner;
  const uint32_t n = instr->result[0].registerNumber;
  // Blocks past the table are ignored; the first two declared values are stored unchanged for the
  // others.
  if (!s || !s->workspace || n >= kScSharedMemoryBlocks) return 1;
  s->workspace->model4.sharedMemory[n][0] = instr->operands[0].immediate[0];
  s->workspace->model4.sharedMemory[n][1] = instr->operands[0].immediate[1];
  return 1;
}

}  // namespace zticd
