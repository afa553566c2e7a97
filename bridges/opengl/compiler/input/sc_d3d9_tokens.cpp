// Counting and parsing Direct3D-9 token programs.
#include "compiler/input/sc_d3d9_tokens.h"

#include <bit>

#include "compiler/input/sc_check.h"
#include "compiler/ir/sc_ir_lists.h"

namespace zticd {

namespace {

// Turns Direct3D-9 token streams into figures and instruction records in two separate walks:
// scCountD3D9Tokens adds up counts and scParseD3D9Tokens builds the ScInstr list. For an
// instruction the parser appends a record, lets the opcode's parse handler read the result or
// definition tokens, then reads the predicate token and the sources itself. Reads go through a
// cursor that stops at the stream's end. Both walks share the relative-address rules and
// scD3D9SourceTokenCount, so a change in how many tokens an instruction takes must reach both, or
// they fall out of step.
constexpr uint32_t kParamBit = 0x80000000;
constexpr uint32_t kRelativeBit = 0x2000;
constexpr uint32_t kPredicatedBit = 0x10000000;
constexpr uint32_t kCoIssueBit = 0x40000000;
// Added to a predicate register's number both by registerNumber() and by scDecodeD3D9Predicate, so
// register 0 is 0x4000 whichever kind of token names it.
constexpr uint32_t kPredicateBase = 0x4000;
constexpr uint32_t kAttributeOutput = 5;
constexpr uint32_t kFrc = 19;
constexpr uint32_t kMov = 1;
constexpr uint32_t kDcl = 31;
constexpr uint32_t kDefb = 47;
constexpr uint32_t kDefi = 48;
constexpr uint32_t kDef = 81;
constexpr uint32_t kTexcoord = 64;
constexpr uint32_t kTex = 66;
constexpr uint32_t kInternal104 = 104;
constexpr uint32_t kInternal113 = 113;
constexpr uint32_t kLabel = 30;
constexpr uint32_t kModel4Label = 172;

uint32_t kindOf(uint32_t version) { return version >> 16; }
bool vertexFrom(uint32_t version, uint32_t least) { return kindOf(version) == kScKindVertex && version >= least; }
bool pixelFrom(uint32_t version, uint32_t least) { return kindOf(version) == kScKindPixel && version >= least; }

// The type is split within the token: bits 28-30 are its low three bits and bits 11-12 its high
// two. Token 0xB00F0801 gives 3 | 1 << 3 = 11, with register number 1.
uint32_t registerType(uint32_t token) { return (token >> 28 & 7) | (token >> 11 & 3) << 3; }
uint32_t registerNumber(uint32_t token) {
  const uint32_t n = token & 0x7FF;
  return registerType(token) == kScRegPredicate ? kPredicateBase + n : n;
}

// A result token's relative-address token follows in vertex 3.0 and later.
bool destRelativeFollows(uint32_t version, uint32_t token) {
  return (token & kRelativeBit) && vertexFrom(version, 0xFFFE0300);
}
// A source's follows in vertex 2.0 and later and pixel 3.0 and later.
bool sourceRelativeFollows(uint32_t version, uint32_t token) {
  // The relative bit alone is not enough: vertex 1.x sets it with no token behind it, and taking
  // one there would swallow the next operand.
  return (token & kRelativeBit) && (vertexFrom(version, 0xFFFE0200) || pixelFrom(version, 0xFFFF0300));
}

bool take(ScTokenCursor* cursor, uint32_t* token) {
  // The end test comes before the read, so a stream cut off in mid-instruction gives false and
  // leaves the cursor where it was.
  if (cursor->at >= cursor->end) return false;
  *token = *cursor->at++;
  return true;
}

// A relative-address token into an operand slot.
void decodeRelative(uint32_t token, ScOperand* slot) {
  slot->registerNumber = token & 0x7FF;
  slot->registerType = registerType(token);
  // An address is a single component, so bits 16-17 are repeated in all four selectors.
  const uint32_t component = token >> 16 & 3;
  for (uint32_t& s : slot->selector) s = component;
}

// Without an owner the version is 0, which is below each version limit tested here, so no
// relative-address token is expected.
uint32_t versionOf(const ScInstr* instr) { return instr->owner ? instr->owner->version : 0; }

// A result register token of a declaration or definition: no relative
// addressing.
bool takeDefinitionRegister(ScTokenCursor* cursor, ScInstr* instr) {
  uint32_t token = 0, relative = 0;
  return take(cursor, &token) && !(token & kRelativeBit) && scDecodeD3D9Dest(token, instr, &relative);
}

// Pixel 1.x co-issue: when `instr` reads the register the previous
// instruction writes, the previous one writes a new temporary instead and a
// MOV after the pair carries it to the register. 0 or out of memory.
int32_t splitCoIssue(ScCompileState* state, ScInstr* prev, ScInstr* instr, int32_t sources) {
  // Operand flag bit 0 means that result 0 was decoded. Without a previous result there is nothing
  // the pair could clash over.
  if (!prev || !(prev->operandFlags & 1)) return kScOk;
  const ScResultOperand& written = prev->result[0];
  int32_t k = 0;
  while (k < sources && !(instr->operands[k].registerNumber == written.registerNumber &&
                          instr->operands[k].registerType == written.registerType))
    ++k;
  if (k == sources) return kScOk;
  // Co-issued instructions run as a pair, so the second must see the register's old value. For a
  // pair that writes r0 and reads r0, the first now writes the temporary, the second still reads
  // the old r0, and the MOV then fills r0.
  const uint32_t temp = scNewTempRegister(state);
  ScInstr* cursor = instr;
  if (scInsertInstr(nullptr, state, &cursor, 0) != kScOk) return kScOutOfMemory;
  ScInstr* mov = cursor;
  mov->opcodeId = kMov;
  // Bit 0 is result 0 and bit 3 is source 0, the same bits that the operand decoders set.
  mov->operandFlags = 9;
  mov->instrFlags &= ~3u;
  // This copy must come before the previous result is redirected below, because `written` refers
  // to that same record. The write mask comes along, so the MOV touches just the components the
  // instruction would have written.
  mov->result[0] = written;
  // The previous instruction keeps its modifiers and shift and applies them on the way into the
  // temporary; repeating them in the MOV would scale the value twice.
  mov->result[0].modifiers = 0;
  mov->result[0].shiftScale = 0;
  ScOperand& source = mov->operands[0];
  for (uint32_t c = 0; c < 4; ++c) source.selector[c] = c;
  source.registerNumber = temp;
  source.registerType = kScRegTemp;
  prev->result[0].registerNumber = temp;
  prev->result[0].registerType = kScRegTemp;
  return kScOk;
}

}  // namespace

// ---- operand tokens ----

uint32_t scDecodeD3D9Dest(uint32_t token, ScInstr* instr, uint32_t* relativeFollows) {
  // A register token has bit 31 set. The test comes first, so a refused token leaves the record as
  // it was.
  if (!(token & kParamBit)) return 0;
  const uint32_t version = versionOf(instr);
  instr->operandFlags |= 1;
  ScResultOperand& r = instr->result[0];
  r.registerNumber = registerNumber(token);
  r.registerType = registerType(token);
  r.writeMask = token >> 16 & 0xF;
  r.modifiers = token >> 20 & 0xF;
  r.shiftScale = token >> 24 & 0xF;
  // Records the bit for all versions, whereas relativeFollows depends on the version too.
  r.relative = token >> 13 & 1;
  *relativeFollows = destRelativeFollows(version, token);
  const ScCompileOptions* options = instr->owner ? instr->owner->options : nullptr;
  // Writes to this register type are saturated (modifier bit 0) whatever the token says, unless
  // the option takes the bit away, even one set in the token.
  if (r.registerType == kAttributeOutput) {
    if (options && (options->flags & kScOptionKeepAttributeOutputs)) r.modifiers &= ~1u;
    else r.modifiers |= 1;
  }
  if (options && (options->optionsC & 0x300) && instr->opcodeId == kFrc &&
      ((kindOf(version) == kScKindPixel && version < 0xFFFF0300) ||
       (kindOf(version) == kScKindVertex && version < 0xFFFE0300)))
    r.modifiers |= 1;
  return 1;
}

// The slot limit matters because the length field can ask for up to 15 sources, while slots from 5
// up hold the relative addresses.
uint32_t scDecodeD3D9Source(uint32_t token, ScInstr* instr, uint32_t k, uint32_t* address) {
  if (!(token & kParamBit) || k >= kScMaxSources) return 0;
  instr->operandFlags |= 1u << (3 + k);
  ScOperand& o = instr->operands[k];
  // Two bits per component from bit 16: a swizzle byte of 0xE4 gives selectors 0, 1, 2, 3.
  for (uint32_t c = 0; c < 4; ++c) o.selector[c] = token >> (16 + 2 * c) & 3;
  o.modifier = token >> 24 & 0xF;
  o.relativeKind = token >> 14 & 3;
  o.registerNumber = registerNumber(token);
  o.registerType = registerType(token);
  o.flags = (o.flags & ~kScOperandRelative) | ((token & kRelativeBit) ? kScOperandRelative : 0);
  o.word = 0;
  if (sourceRelativeFollows(versionOf(instr), token)) *address = 1;
  return 1;
}

uint32_t scDecodeD3D9Predicate(ScInstr* instr, uint32_t token) {
  if (!(token & kParamBit)) return 0;
  instr->predicateFlags |= 1;
  instr->predicateRegister = kPredicateBase + (token & 0x7FF);
  // Kept packed, two bits per component. rebuildFunction in the function split unpacks it in this
  // layout.
  instr->predicateComponent = token >> 16 & 0xFF;
  // Flag 2 stands for the negated predicate: source modifier 13 sets it and modifier 0 leaves it
  // clear.
  if ((token >> 24 & 0xF) & 0xD) instr->predicateFlags |= 2;
  return 1;
}

// Works out how many tokens the parser's source loop has to read. From model 2 the length field
// counts all operand tokens, so the result part is taken off: an ADD of length 3 with one result
// token leaves 2. A predicate token is still in the figure, and the callers subtract it. Model 1
// has no length, so there the table's source count decides.
int32_t scD3D9SourceTokenCount(uint32_t instrToken, uint32_t sourceCount, uint32_t version, uint32_t resultTokens) {
  // Its own handler has read all three of its tokens by now.
  if (instrToken == kInternal104) return 0;
  if ((version & 0xFFFF) >= 0x200)
    return static_cast<int32_t>(instrToken >> 24 & 0xF) - static_cast<int32_t>(resultTokens);
  const uint32_t id = instrToken & 0xFFFF;
  // In model 1 these ids take a source token in pixel 1.4 alone; in the other versions the result
  // token is the whole operand list.
  if (id == kTexcoord || id == kTex || id == kInternal113)
    return version == 0xFFFF0104 ? static_cast<int32_t>(sourceCount) : 0;
  return static_cast<int32_t>(sourceCount);
}

// ---- parse handlers ----

uint32_t scParseD3D9Operands(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*,
                             uint32_t* extraResultTokens) {
  uint32_t token = 0, relative = 0;
  *extraResultTokens = 0;
  if (!take(cursor, &token) || !scDecodeD3D9Dest(token, instr, &relative)) return 0;
  if (relative) {
    if (!take(cursor, &token)) return 0;
    // The slot lies beyond the sources' relative slots 5-9, so a relative result and relative
    // sources can be held together.
    decodeRelative(token, &instr->operands[kScResultRelativeSlot]);
    *extraResultTokens = 1;
  }
  return 1;
}

// Takes no tokens: any operands are sources, which the parser's loop reads by the descriptor's
// source count.
uint32_t scParseD3D9FlowControl(ScCompileOptions*, ScTokenCursor*, ScInstr*, uint32_t*, uint32_t*) { return 1; }

uint32_t scParseD3D9Dcl(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  uint32_t declaration = 0;
  // The declaration token stands before the register token, so the two reads cannot be swapped.
  if (!take(cursor, &declaration) || !takeDefinitionRegister(cursor, instr)) return 0;
  instr->operands[0].immediate[0] = declaration;
  const ScResultOperand& r = instr->result[0];
  // Sampler numbers past the table have no entry to record.
  if (r.registerType == kScRegSampler && r.registerNumber < kScSamplerTypes && instr->owner)
    instr->owner->samplerTypes[r.registerNumber] = declaration >> 27 & 0xF;
  return 1;
}

uint32_t scParseD3D9Def(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  if (!takeDefinitionRegister(cursor, instr)) return 0;
  // One token for each element, kept as raw bits with no conversion, so float and integer
  // definitions can share the handler.
  for (uint32_t& value : instr->operands[0].immediate)
    if (!take(cursor, &value)) return 0;
  return 1;
}

uint32_t scParseD3D9Defb(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t*, uint32_t*) {
  return takeDefinitionRegister(cursor, instr) && take(cursor, &instr->operands[0].immediate[0]);
}

uint32_t scParseInternal104(ScCompileOptions*, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                            uint32_t* extraResultTokens) {
  uint32_t result = 0, source = 0, selectors = 0;
  if (!take(cursor, &result) || !take(cursor, &source) || !take(cursor, &selectors)) return 0;
  if (!scDecodeD3D9Dest(result, instr, extraResultTokens) || !scDecodeD3D9Source(source, instr, 0, sourceAddress))
    return 0;
  // Must follow the source decoder, which fills the selectors from two-bit fields. The third token
  // replaces them with a full byte per component.
  for (uint32_t c = 0; c < 4; ++c) instr->operands[0].selector[c] = selectors >> (8 * c) & 0xFF;
  return 1;
}

// ---- the parser ----

int32_t scParseD3D9Tokens(ScCompileOptions* options, ScCompileState* state, const uint32_t* tokens,
                          uint32_t tokenCount) {
  if (state->workspace) state->workspace->declaredTemps = 32;
  if (tokenCount == 0) return kScInvalidArgument;
  // The version comes from the state; the stream's own version token is just stepped over.
  const uint32_t version = state->version;
  ScTokenCursor cursor{tokens + 1, tokens + tokenCount};
  ScInstr* prev = nullptr;
  for (;;) {
    uint32_t token = 0;
    if (!take(&cursor, &token)) return kScInvalidArgument;  // no end token
    const uint32_t low = token & 0xFFFF;
    if (low == kScD3D9EndToken) return kScOk;
    if (low == kScD3D9CommentToken) {
      const uint32_t length = token >> 16 & 0x7FFF;
      // The length is compared with what is left before the cursor moves, so the cursor cannot
      // pass the end.
      if (length > static_cast<uint32_t>(cursor.end - cursor.at)) return kScInvalidArgument;
      cursor.at += length;
      continue;
    }
    if (low == kScD3D9PhaseToken) continue;
    // Starting from the tail appends the record. That also puts it after a MOV that splitCoIssue
    // added for the pair before.
    ScInstr* instr = state->lastInstr;
    if (scInsertInstr(nullptr, state, &instr, 0) != kScOk) return kScOutOfMemory;
    instr->predicateFlags = token >> 28 & 1;
    instr->opcodeControls = token >> 16 & 0xFF;
    instr->opcodeId = low;
    instr->operandFlags = 0;
    // Bit 0 takes the token's co-issue bit and bit 1 is cleared; the other flags keep what the new
    // record came with.
    instr->instrFlags = (instr->instrFlags & ~3u) | (token >> 30 & 1);
    const ScOpcodeDesc* desc = nullptr;
    if (scGetOpcodeDescForD3D9(low, &desc) != kScOk) return kScInvalidArgument;
    uint32_t address = 0, extraResult = 0;
    if (!desc->parse(options, &cursor, instr, &address, &extraResult)) return kScInvalidArgument;
    const bool predicated = token & kPredicatedBit;
    // The predicate token lies between the result part and the sources, hence its place after the
    // handler and before the source loop.
    if (predicated) {
      uint32_t predicate = 0;
      if (!take(&cursor, &predicate) || !scDecodeD3D9Predicate(instr, predicate)) return kScInvalidArgument;
    }
    int32_t n = 0;
    if (desc->sourceCount) {
      n = scD3D9SourceTokenCount(token, desc->sourceCount, version, desc->resultCount + extraResult);
      if (predicated) --n;
      // The limit shrinks as relative-address tokens turn up, since the length counts them too. A
      // vertex 2.0 ADD of length 4 with a relative first source starts at n = 3; source 0 takes
      // two tokens and drops n to 2, then source 1 takes the last.
      for (int32_t k = 0; k < n; ++k) {
        uint32_t source = 0;
        // More sources than operand slots: a malformed length.
        if (!take(&cursor, &source) || !scDecodeD3D9Source(source, instr, k, &address)) return kScInvalidArgument;
        ScOperand& relative = instr->operands[kScRelativeSlotBase + k];
        if (address) {
          uint32_t relativeToken = 0;
          if (!take(&cursor, &relativeToken)) return kScInvalidArgument;
          decodeRelative(relativeToken, &relative);
          // The decoder sets this but does not clear it, so without the reset the next source
          // would claim a relative token too.
          address = 0;
          --n;
        } else if ((instr->operands[k].flags & kScOperandRelative) && kindOf(version) == kScKindVertex &&
                   version <= 0xFFFE0101) {
          // Vertex 1.x indexes through a0.x implicitly.
          relative.registerNumber = 0;
          relative.registerType = kScRegAddress;
          for (uint32_t& s : relative.selector) s = 0;
        }
      }
    }
    // Co-issue counts for pixel 1.x alone. The call waits until the sources are decoded, because
    // it compares them with the previous result.
    if ((token & kCoIssueBit) && kindOf(version) == kScKindPixel && version < 0xFFFF0200 && version >= 0xFFFF0000)
      if (const int32_t rc = splitCoIssue(state, prev, instr, n); rc != kScOk) return rc;
    // Stays the instruction read from the stream, even when a MOV was just added behind it.
    prev = instr;
  }
}

// ---- counting ----

uint32_t scD3D9DestWriteMask(uint32_t version, uint32_t* relative, uint32_t token) {
  *relative = 0;
  if (!(token & kParamBit)) return 0;
  *relative = destRelativeFollows(version, token);
  return token >> 16 & 0xF;
}

void scCountD3D9SourceCounts(uint32_t token, ScStreamCounts* counts, uint32_t version, uint32_t* relative) {
  *relative = sourceRelativeFollows(version, token);
  // The address register: type 3 without the high type bits.
  if ((token >> 28 & 7) == kScRegAddress && !(token >> 11 & 3)) {
    counts->machine += 4;
    counts->values += 4;
    counts->smallItems += 8;
  }
}

void scAccumulateOpcodeCounts(uint32_t writeMask, const ScOpcodeInfo* info, ScStreamCounts* counts) {
  counts->instructions += info->flow ? 4 * info->weight : info->weight;
  counts->results += info->resultCount;
  counts->sources += info->sourceCount;
  // A label opens a function, so it adds to the function and label counts and takes three flow
  // entries where other flow instructions take one.
  if (info->id == kLabel || info->id == kModel4Label) {
    counts->functions += 1;
    counts->flow += 3;
    counts->labels += 1;
  } else if (info->flow) {
    counts->flow += 1;
  }
  // With a write mask of 0x7 and 2 machine instructions per component this gives 6 machine
  // instructions, 6 values and 12 small items. A mask of 0 adds none for a per-component opcode.
  const uint32_t components = info->perComponent ? static_cast<uint32_t>(std::popcount(writeMask & 0xF)) : 1;
  const uint32_t machine = info->machinePerComponent * components;
  counts->machine += machine;
  counts->smallItems += 2 * machine;
  counts->values += machine;
}

void scCountD3D9Tokens(ScStreamCounts* counts, const uint32_t* tokens, uint32_t tokenCount, uint32_t version) {
  if (tokenCount == 0) return;
  const uint32_t* at = tokens + 1;
  const uint32_t* const end = tokens + tokenCount;
  // Tokens still unread; each advance below is checked against it first.
  auto left = [&] { return static_cast<uint32_t>(end - at); };
  while (at < end) {
    const uint32_t token = *at++;
    const uint32_t low = token & 0xFFFF;
    if (low == kScD3D9EndToken) return;
    if (low == kScD3D9CommentToken) {
      const uint32_t length = token >> 16 & 0x7FFF;
      if (length > left()) return;
      at += length;
      continue;
    }
    if (low == kScD3D9PhaseToken) continue;
    const ScOpcodeInfo* info = scLookupOpcodeInfo(low);
    if (!info) return;
    // Operand tokens of the opcodes that have their own parse handlers: DCL and DEFB take 2, DEF
    // and DEFI a register and four values, id 104 three. These must match what the handlers read.
    const uint32_t fixed = low == kDcl || low == kDefb ? 2 : low == kDef || low == kDefi ? 5 : low == kInternal104 ? 3 : 0;
    uint32_t mask = 0;
    if (fixed) {
      if (fixed > left()) return;
      at += fixed;
    } else {
      uint32_t extra = 0, relative = 0;
      if (info->resultCount) {
        if (!left()) return;
        mask = scD3D9DestWriteMask(version, &relative, *at++);
        if (relative) {
          if (!left()) return;
          ++at;
          // A relative address fills an operand of its own, so it counts as one more source.
          ++counts->sources;
          extra = 1;
        }
      }
      const bool predicated = token & kPredicatedBit;
      if (predicated) {
        if (!left()) return;
        ++at;
      }
      if (info->sourceCount) {
        int32_t n = scD3D9SourceTokenCount(token, info->sourceCount, version, info->resultCount + extra);
        if (predicated) --n;
        for (int32_t k = 0; k < n; ++k) {
          if (!left()) return;
          scCountD3D9SourceCounts(*at++, counts, version, &relative);
          if (relative) {
            if (!left()) return;
            ++at;
            ++counts->sources;
            // Keeps the loop's limit in step with the parser, which also drops one for each
            // relative-address token.
            --n;
          }
        }
      }
    }
    scAccumulateOpcodeCounts(mask, info, counts);
  }
}

}  // namespace zticd
