// The linked state's outputs of a vertex program. After the program: the
// constants the units read, loaded as literals into fresh vectors above the
// outputs (a draw-time fixup keeps those the state does not define
// current), then per unit in use a new output of its texture coordinates and
// its instructions, one word per written component.
#include "compiler/patch/sc_patch_linked.h"

#include <algorithm>
#include <cstring>

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_patch_rebuild.h"
#include "compiler/patch/sc_patch_vertex.h"
#include "compiler/patch/sc_state_fixups.h"

namespace zticd {

namespace {

// Word shapes for the four operations. instruction() overwrites their result and source fields for
// each component, so the register numbers left in them have no effect.
constexpr ScCodeWord kMove = scMakeWord(0x00000200, 0x00270015);
constexpr ScCodeWord kAdd = scMakeWord(0x00080200, 0x00110000);
constexpr ScCodeWord kMultiplyAdd = scMakeWord(0x40080229, 0x00011801);
constexpr ScCodeWord kMultiply = scMakeWord(0x80080200, 0x00110000);
constexpr uint32_t kUsageTexCoord = 5;
constexpr uint32_t kUsageGeneric = 255;
constexpr uint32_t kFirstUnitIndex = 12;
constexpr uint32_t kReplaceInputs = 1u << 7;
constexpr uint32_t kNoUserClipPlanes = 0x2;
constexpr uint32_t kFloatOne = 0x3F800000;
constexpr uint32_t kConstantUsed = 0x1;
constexpr uint32_t kConstantRegisterShift = 1;   // 10 bits
constexpr uint32_t kConstantComponentShift = 11; // 4 bits
constexpr uint32_t kModifier0 = 24, kModifier1 = 26, kNegate2 = 28;
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
// Negative like the error codes, so the caller's test for rc < 0 passes it on too.
constexpr int32_t kNotBuilt = -1;  // a source form without its sequence

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// None, negate, absolute, negated absolute; -1 for any other.
int32_t modifierBits(uint32_t m) {
  // Bit 0 negates and bit 1 takes the absolute value, so 12 becomes 3.
  switch (m) {
    case 0: return 0;
    case 1: return 1;
    case 11: return 2;
    case 12: return 3;
    default: return -1;
  }
}

struct Emitter {
  ScCompileState* s;
  ScPatchContext* p;
  const ScLinkedRecords* linked;
  ScPatchWriter out;
  // Counted in vectors, while freshVector() returns a register number. If the highest output
  // register is 7, next starts at 2 and the first fresh vector is registers 8-11.
  uint32_t next;  // the next fresh vector
  bool noRoom = false;

  uint32_t freshVector() { return 4 * next++; }
  void literal(uint32_t reg, uint32_t bits) { out.put(scLiteralWord(reg, bits)); }

  // The four registers a source reads; false for a form that is not built
  // or a constant the use words do not name.
  bool sourceRegisters(const ScLinkedSource& src, uint32_t regs[4]) {
    switch (src.type) {
      case kScLinkedConstant: {
        if (src.index >= linked->constantCount) return false;
        const uint32_t use = linked->constants[src.index].use;
        if (!(use & kConstantUsed)) return false;
        // The register was stored in the use word by scEmitLinkedStateOutputs, so its loop over
        // the constants has to run before any instruction is built.
        const uint32_t base = use >> kConstantRegisterShift & 0x3FF;
        for (uint32_t c = 0; c < 4; ++c) regs[c] = base + c;
        return true;
      }
      case kScLinkedInput: {
        const uint32_t* key = s->result->key;
        // With the key bit set, the usage index is looked up in key word 2, four bits per input:
        // index 2 with key[2] = 0x500 reads usage index 5. The mask with 7 keeps the shift inside
        // the word.
        const uint32_t index = (key[0] & kReplaceInputs) ? key[2] >> (4 * (src.index & 7)) & 0xF : src.index;
        for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
          const ScMapEntry* entry = s->outputMap.entries[e];
          if (!entry || !(s->outputMap.header.presence >> e & 1)) continue;
          const ScMapComponent& c0 = entry->component[0];
          // Component 0 alone decides whether an entry matches; the registers of all four
          // components are then taken from it.
          if (!(c0.flags & kScComponentUsed) || c0.usage != src.usage || (c0.flags >> 10) != index) continue;
          for (uint32_t c = 0; c < 4; ++c) regs[c] = static_cast<uint32_t>(entry->component[c].link);
          return true;
        }
        // Not written by the vertex program: (0, 0, 0, 1).
        const uint32_t v = freshVector();
        for (uint32_t c = 0; c < 4; ++c) {
          literal(v + c, c == 3 ? kFloatOne : 0);
          regs[c] = v + c;
        }
        return true;
      }
      case kScLinkedImmediate: {
        // Each use of an immediate loads its own vector; equal values are not shared between
        // sources.
        const uint32_t v = freshVector();
        for (uint32_t c = 0; c < 4; ++c) {
          literal(v + c, bitsOf(src.immediate[c]));
          regs[c] = v + c;
        }
        return true;
      }
      // The window position ends up here too, which makes the whole emission return kNotBuilt.
      default:
        return false;
    }
  }

  // The words of one instruction into the output vector o.
  int32_t instruction(const ScLinkedInstruction& in, uint32_t o) {
    uint32_t sources = 0;
    ScCodeWord shape = 0;
    switch (in.id) {
      case 1: case 182: shape = kMove, sources = 1; break;
      case 2: case 128: shape = kAdd, sources = 2; break;
      case 4: case 178: shape = kMultiplyAdd, sources = 3; break;
      case 5: case 184: shape = kMultiply, sources = 2; break;
      default: return kNotBuilt;
    }
    uint32_t regs[3][4] = {};
    // Resolving a source may itself emit literal loads, so all sources come before the wait word
    // and the arithmetic that reads them.
    for (uint32_t k = 0; k < sources; ++k)
      if (!sourceRegisters(in.source[k], regs[k])) return kNotBuilt;
    out.put(scWaitWord(5));
    for (uint32_t c = 0; c < 4; ++c) {
      // A component outside the mask gets no word, so its register keeps what an earlier
      // instruction of the unit put there.
      if (!(in.writeMask >> c & 1)) continue;
      ScCodeWord w = scSetWordBits(shape, kScWordResult, 8, o + c);
      const uint32_t fields[3] = {kScWordSource0, kScWordSource1, kScWordSource2};
      // The swizzle is indexed by the written component. With registers 20-23 and swizzle 3, 3, 3,
      // 3, every written component reads register 23.
      for (uint32_t k = 0; k < sources; ++k)
        w = scSetWordBits(w, fields[k], 8, regs[k][in.source[k].swizzle[c] & 3] & 0xFF);
      for (uint32_t k = 0; k < sources; ++k) {
        const int32_t m = modifierBits(in.source[k].modifier);
        // The third source has a single negate bit, so its absolute forms, 2 and 3, are refused
        // along with unknown modifiers.
        if (m < 0 || (k == 2 && m > 1)) return kNotBuilt;
        w = scSetWordBits(w, k == 0 ? kModifier0 : k == 1 ? kModifier1 : kNegate2, k == 2 ? 1 : 2,
                          static_cast<uint32_t>(m));
      }
      out.put(w);
    }
    return 0;
  }
};

}  // namespace

int32_t scEmitLinkedStateOutputs(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const ScCompileState* linkedState = fc ? fc->linkedState : nullptr;
  const ScLinkedRecords* linked = linkedState ? linkedState->linkedRecords : nullptr;
  if (!linked) return kNotBuilt;
  s->secondCompileFlags &= ~kNoUserClipPlanes;
  // Writing starts right after the program's last word. Fresh vectors begin above the highest
  // output register so that no existing output is overwritten.
  Emitter e{s, p, linked, scPatchWriterAt(p, p->words), p->maxOutputRegister / 4 + 1};
  e.out.put(scWaitWord(5));
  // The constants the units read.
  for (uint32_t m = 0; m < linked->constantCount; ++m) {
    ScLinkedConstant& k = linked->constants[m];
    // A constant that no unit reads takes neither a vector nor any words.
    if (!(k.use & kConstantUsed)) continue;
    const uint32_t v = e.freshVector();
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(k.use >> (kConstantComponentShift + c) & 1)) continue;
      const bool defined = (k.defined >> c & 1) != 0;
      // The fixup records the writer's current position, so it has to be appended before the
      // literal is written there. Until draw time the undefined component holds 0.
      if (!defined && !scAppendStateFixup(s, {kScFixupConstant, e.out.at, 1, 0, m, c})) return kScPatchOverrun;
      e.literal(v + c, defined ? bitsOf(k.value[c]) : 0);
    }
    // Any register from an earlier emission is cleared first. For vector register 20 the field
    // adds 40, so with bit 0 the low eleven bits read 41.
    k.use = (k.use & ~(0x3FFu << kConstantRegisterShift)) | (v << kConstantRegisterShift);
  }
  // The units' outputs.
  const uint32_t usage = ((s->version >> 8) & 0xFF) < 4 ? kUsageTexCoord : kUsageGeneric;
  for (uint32_t i = 0; i < linked->unitCount; ++i) {
    ScLinkedUnit& unit = linked->units[i];
    if (!unit.inUse) continue;
    uint32_t index = 0;
    ScMapEntry* entry = scNewOutputEntry(s, &index);
    if (!entry) return kOutOfMemory;
    // Literals loaded for one unit's instructions take vectors from the same counter, so the
    // outputs of successive units need not be adjacent.
    const uint32_t o = e.freshVector();
    for (uint32_t c = 0; c < 4; ++c) scClaimOutputComponent(&entry->component[c], usage, kFirstUnitIndex + unit.unit, o + c);
    // This must equal the index claimed in the output map above, or the unit's input would not
    // find its output. Unit 2 gets 14.
    unit.outputIndex = kFirstUnitIndex + unit.unit;
    for (uint32_t j = 0; j < unit.count; ++j)
      if (const int32_t rc = e.instruction(unit.list[j], o); rc < 0) return rc;
    p->outputCount += 1;
    p->maxOutputRegister = std::max(p->maxOutputRegister, o + 3);
  }
  // The writer remembers an overrun, so a single test covers all the words put. The program's
  // length is raised only after it, so words from a failed emission are not counted as part of the
  // program.
  if (e.out.overrun) return kScPatchOverrun;
  p->words = e.out.at;
  // next is one past the last vector handed out, so it covers the literal vectors as well as the
  // outputs. The maximum keeps a program that already needs more temporaries at its own count.
  p->tempCount = std::max(p->tempCount, e.next);
  return 0;
}

}  // namespace zticd
