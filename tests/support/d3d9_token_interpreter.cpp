// Reference interpreter of Direct3D-9 token programs (see the header).
// Arithmetic is single precision; the multiply-add rounds once and the dot
// products are summed in double precision and rounded once, as the chip's
// words do, so that results the arithmetic pins compare bit for bit.
#include "d3d9_token_interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zttest {

namespace {

// Type 3 means the address register in a vertex program but an ordinary float register in a pixel
// program. readRaw and write choose between the two by r.vertex, so a new use of this type needs
// the same test.
constexpr uint32_t kTypeTemp = 0, kTypeInput = 1, kTypeConst = 2, kTypeAddrTex = 3, kTypeIntConst = 7,
                   kTypeSampler = 10, kTypeBoolConst = 14, kTypeLoop = 15, kTypeLabel = 18, kTypePredicate = 19;

// `swizzle` packs four 2-bit selectors with x lowest, so 0xE4 (binary 11 10 01 00) leaves the
// order unchanged. The rel fields are filled in only when `relative` is set.
struct Src {
  uint32_t type, num, swizzle, mod;
  bool relative;
  uint32_t relType, relNum, relComp;
};
// Bit 0 of `mask` is x and bit 3 is w. `shift` is a signed power of two that write applies to the
// result.
struct Dst {
  uint32_t type, num, mask;
  bool saturate;
  int32_t shift;
};

// The type is split in the token: its low three bits sit at bits 28-30 and its high two at bits
// 11-12. A sampler token 0x20000800 gives 2 | 1 << 3 = 10.
uint32_t regType(uint32_t t) { return ((t >> 28) & 7) | ((t >> 11) & 3) << 3; }

struct Run {
  const uint32_t* tokens;
  TokenMachine* m;
  bool vertex;
  uint32_t major;
  // Returns false so that a caller can report and leave in one statement. Formats may use up to
  // two unsigned values, and snprintf cuts a long message to the error buffer.
  bool fail(const char* fmt, uint32_t a = 0, uint32_t b = 0) {
    snprintf(m->error, sizeof(m->error), fmt, a, b);
    return false;
  }
};

// Returns the number of tokens the source takes: one, or two when bit 13 says that a token naming
// the index register follows. The operand loop advances by this result.
uint32_t parseSrc(const uint32_t* t, Src* s) {
  s->type = regType(t[0]);
  s->num = t[0] & 0x7FF;
  s->swizzle = (t[0] >> 16) & 0xFF;
  s->mod = (t[0] >> 24) & 0xF;
  s->relative = (t[0] >> 13) & 1;
  if (!s->relative) return 1;
  s->relType = regType(t[1]);
  s->relNum = t[1] & 0x7FF;
  s->relComp = (t[1] >> 16) & 3;
  return 2;
}

void parseDst(uint32_t t, Dst* d) {
  d->type = regType(t);
  d->num = t & 0x7FF;
  d->mask = (t >> 16) & 0xF;
  d->saturate = (t >> 20) & 1;
  // The four-bit field is two's complement: 1 stays 1 (times two), while 15 becomes -1 (halved).
  int32_t s = static_cast<int32_t>((t >> 24) & 0xF);
  d->shift = s >= 8 ? s - 16 : s;
}

// Reads a register before swizzle and modifiers. Integers and booleans become floats so that every
// source has one form. The scalar files repeat their value in all four components, which makes the
// swizzle irrelevant for them.
bool readRaw(Run& r, uint32_t type, uint32_t num, float out[4]) {
  TokenMachine* m = r.m;
  if (type >= kTokenRegisterTypes || num >= kTokenRegisters) return r.fail("register type %u number %u out of range", type, num);
  switch (type) {
    case kTypeIntConst:
      if (num >= 16) return r.fail("integer constant %u out of range", num);
      for (int c = 0; c < 4; c++) out[c] = static_cast<float>(m->intConst[num][c]);
      return true;
    case kTypeBoolConst:
      if (num >= 16) return r.fail("boolean constant %u out of range", num);
      for (int c = 0; c < 4; c++) out[c] = m->boolConst[num] ? 1.0f : 0.0f;
      return true;
    case kTypeLoop:
      for (int c = 0; c < 4; c++) out[c] = static_cast<float>(m->loopCounter);
      return true;
    case kTypePredicate:
      for (int c = 0; c < 4; c++) out[c] = m->predicate[c] ? 1.0f : 0.0f;
      return true;
    default:
      if (type == kTypeAddrTex && r.vertex) {
        for (int c = 0; c < 4; c++) out[c] = static_cast<float>(m->address[c]);
        return true;
      }
      memcpy(out, m->reg[type][num], 16);
      return true;
  }
}

// Resolves a relative index first, then swizzles, then applies the modifier to each selected
// component.
bool readSrc(Run& r, const Src& s, float out[4]) {
  uint32_t num = s.num;
  if (s.relative) {
    float rel[4];
    if (!readRaw(r, s.relType, s.relNum, rel)) return false;
    // The sum is made with signed integers and then turned unsigned, so an index below zero
    // becomes huge and readRaw refuses it: number 2 with an offset of -3 gives 0xFFFFFFFF.
    num = static_cast<uint32_t>(static_cast<int32_t>(num) + static_cast<int32_t>(rel[s.relComp]));
  }
  float raw[4];
  if (!readRaw(r, s.type, num, raw)) return false;
  for (uint32_t c = 0; c < 4; c++) {
    float v = raw[(s.swizzle >> (2 * c)) & 3];
    // The modifiers act on the swizzled value. For example, 4 maps 0.75 to 0.5 and 0.0 to -1.0,
    // and 13 is a logical not that turns 0 into 1 and other values into 0.
    switch (s.mod) {
      case 0: break;
      case 1: v = -v; break;
      case 2: v = v - 0.5f; break;
      case 3: v = 0.5f - v; break;
      case 4: v = 2.0f * (v - 0.5f); break;
      case 5: v = -2.0f * (v - 0.5f); break;
      case 6: v = 1.0f - v; break;
      case 7: v = 2.0f * v; break;
      case 8: v = -2.0f * v; break;
      case 11: v = std::fabs(v); break;
      case 12: v = -std::fabs(v); break;
      case 13: v = v != 0.0f ? 0.0f : 1.0f; break;
      case 9: case 10:  // _dz, _dw of pixel 1.4: below
        if (r.major != 1) return r.fail("source modifier %u not run", s.mod);
        break;
      default: return r.fail("source modifier %u not run", s.mod);
    }
    out[c] = v;
  }
  // The divide waits until the loop is done because the divisor is itself a swizzled component.
  // Only x and y change, so z and w keep their values.
  if (s.mod == 9 || s.mod == 10) {
    const float divisor = out[s.mod == 9 ? 2 : 3];
    out[0] /= divisor;
    out[1] /= divisor;
  }
  return true;
}

// Components outside the mask keep their old contents. Shift comes before saturate, and the file
// conversion comes last: 0.75 with shift 1 is 1.5 and saturates to 1.0.
bool write(Run& r, const Dst& d, const float v[4]) {
  TokenMachine* m = r.m;
  if (d.type >= kTokenRegisterTypes || d.num >= kTokenRegisters) return r.fail("target type %u number %u out of range", d.type, d.num);
  for (uint32_t c = 0; c < 4; c++) {
    if (!(d.mask & (1u << c))) continue;
    float x = v[c];
    if (d.shift > 0) x *= static_cast<float>(1 << d.shift);
    if (d.shift < 0) x /= static_cast<float>(1 << -d.shift);
    // Written so that a NaN fails the first test and saturates to 0.
    if (d.saturate) x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    if (d.type == kTypeAddrTex && r.vertex) {
      // Address registers hold integers, rounded to the nearest with halves going up: 1.5 becomes
      // 2 and -1.5 becomes -1. A result that opcode 101 has floored, such as 2.0, stays 2.
      m->address[c] = static_cast<int32_t>(std::floor(x + 0.5f));
    } else if (d.type == kTypePredicate) {
      m->predicate[c] = x != 0.0f;
    } else {
      m->reg[d.type][d.num][c] = x;
    }
  }
  return true;
}

// The product of two floats is exact in double, so rounding to single precision happens once, at
// the return. `n` is the number of components that take part.
float dot(const float* a, const float* b, int n) {
  double s = 0;
  for (int i = 0; i < n; i++) s += static_cast<double>(a[i]) * b[i];
  return static_cast<float>(s);
}

// The relation is in the low three bits of the instruction's control field; 0 and 7 never hold.
// With a NaN operand only 5 (not equal) is true.
bool compare(uint32_t control, float a, float b) {
  switch (control & 7) {
    case 1: return a > b;
    case 2: return a == b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a != b;
    case 6: return a <= b;
    default: return false;
  }
}

// Parameter tokens of a pixel 1.x instruction, whose token leaves its length
// field 0: result and sources by opcode (def its register and four words);
// 0xFF for an opcode the interpreter does not run.
uint32_t lengthOf1x(uint32_t opcode) {
  // 0xFF cannot be mistaken for a real length, since the token's own field ends at 15. Texld
  // counts two, not three, because its sampler is given by the target's number.
  switch (opcode) {
    case 0: return 0;                                       // nop
    case 65: return 1;                                      // texkill
    case 1: case 64: case 66: return 2;                     // mov, texcrd, texld
    case 2: case 3: case 5: case 8: case 9: return 3;       // add, sub, mul, dp3, dp4
    case 4: case 18: case 80: case 88: return 4;            // mad, lrp, cnd, cmp
    case 81: return 5;                                      // def
    default: return 0xFF;
  }
}

// Builds the instruction list and matches the flow-control instructions.
bool parse(Run& r, uint32_t count) {
  TokenMachine* m = r.m;
  m->count = 0;
  // Holds the instruction indices of the blocks still open, innermost last. The end token is
  // accepted only when it is empty.
  uint32_t stack[64], depth = 0;
  // Token 0 is the version, which tokenRun has already checked.
  uint32_t i = 1;
  for (;;) {
    if (i >= count) return r.fail("no end token");
    uint32_t t = r.tokens[i];
    if (t == 0x0000FFFF) return depth == 0 ? true : r.fail("unclosed flow control");
    uint32_t opcode = t & 0xFFFF;
    // The length field of a comment has 15 bits and its contents are jumped over unread:
    // 0x0003FFFE skips four tokens, itself and three more. The test precedes the instruction
    // checks, which do not apply to a comment.
    if (opcode == 0xFFFE) {  // comment
      i += 1 + ((t >> 16) & 0x7FFF);
      continue;
    }
    if (t & 0x80000000u) return r.fail("parameter token 0x%08x where an instruction was expected", t);
    const bool coIssue = r.major == 1 && (t & 0x40000000u);
    // Bit 28 is predication and bit 30 co-issue. In a 1.x program bit 30 is allowed, so only bit
    // 28 is refused there; elsewhere either one stops the parse.
    if (t & (coIssue ? 0x10000000u : 0x50000000u)) return r.fail("predication or co-issue not run (token 0x%08x)", t);
    if (r.major == 1 && t == 0x0000FFFD) {  // the phase marker: the registers carry over
      ++i;
      continue;
    }
    if (m->count >= kTokenMaxInstructions) return r.fail("more than %u instructions", kTokenMaxInstructions);
    uint32_t length = (t >> 24) & 0xF;
    if (r.major == 1 && length == 0) {
      length = lengthOf1x(opcode);
      if (length == 0xFF) return r.fail("opcode %u not run (instruction %u)", opcode, m->count);
    }
    // Keeps the parameter tokens inside the program, so that the definitions can later copy their
    // words straight from `tokens`.
    if (i + 1 + length > count) return r.fail("instruction at token %u runs past the end", i);
    uint32_t k = m->count++;
    // Co-issue forms pairs only. A third instruction in a row with the bit is refused, which is
    // why one pending write is enough in tokenRun.
    if (coIssue && (k == 0 || m->code[k - 1].coIssue)) return r.fail("co-issue without an instruction before it at %u", k);
    // `match` is 0 until the closing instruction is found and fills it in.
    m->code[k] = {opcode, (t >> 16) & 0xFF, i + 1, length, 0, coIssue ? 1u : 0u};
    switch (opcode) {
      case 40: case 41: case 27: case 38:  // if, ifc, loop, rep
        if (depth == 64) return r.fail("flow control nested too deep");
        stack[depth++] = k;
        break;
      case 42:  // else
        if (depth == 0 || (m->code[stack[depth - 1]].opcode != 40 && m->code[stack[depth - 1]].opcode != 41))
          return r.fail("else without if");
        // The if points to its else, and the else then takes its place on the stack so that endif
        // closes the else. With if at 2, else at 5 and endif at 8, a false condition goes on at 6,
        // and the taken part jumps from 5 to 9.
        m->code[stack[depth - 1]].match = k;
        stack[depth - 1] = k;
        break;
      case 43:  // endif
        if (depth == 0) return r.fail("endif without if");
        m->code[stack[--depth]].match = k;
        break;
      case 29: case 39: {  // endloop, endrep
        if (depth == 0) return r.fail("end of a loop without its start");
        uint32_t s = stack[--depth];
        // An endloop has to close a loop and an endrep a rep, otherwise the run would restore the
        // wrong kind of frame.
        if (m->code[s].opcode != (opcode == 29 ? 27u : 38u)) return r.fail("loop end %u does not match", opcode);
        m->code[s].match = k;
        m->code[k].match = s;
        break;
      }
      default:
        break;
    }
    i += 1 + length;
  }
}

// One active loop during the run. `remaining` includes the pass in progress, and `savedCounter` is
// the enclosing counter value to put back on leaving. `hasCounter` is false for rep, which leaves
// the loop counter alone.
struct Loop {
  uint32_t start, end;
  int32_t remaining, step, savedCounter;
  bool hasCounter;
};

// Finds the innermost loop's end for break.
}  // namespace

// Checks the version, parses the whole program, indexes its labels, then executes one instruction
// at a time. The register files are not cleared: the caller's inputs are read from them and
// results stay in them, including those written before a failure.
bool tokenRun(const uint32_t* tokens, uint32_t count, TokenMachine* m) {
  m->error[0] = 0;
  m->killed = false;
  m->steps = 0;
  if (count < 2) {
    snprintf(m->error, sizeof(m->error), "program of %u tokens", count);
    return false;
  }
  uint32_t version = tokens[0];
  // The high half of the version tells the program kind and the second byte the major version:
  // 0xFFFE0300 is a vertex program of major 3.
  Run r{tokens, m, (version >> 16) == 0xFFFE, (version >> 8) & 0xFF};
  if (((version >> 16) != 0xFFFE && (version >> 16) != 0xFFFF) || ((r.major < 2 || r.major > 3) && version != 0xFFFF0104))
    return r.fail("version token 0x%08x not run", version);
  if (!parse(r, count)) return false;

  uint32_t labels[2048];
  // All ones marks a label that the program does not define. The label number is masked to 11
  // bits, which matches the 2048 entries; if a number is defined twice the last definition counts.
  for (uint32_t& l : labels) l = 0xFFFFFFFFu;
  for (uint32_t k = 0; k < m->count; k++) {
    if (m->code[k].opcode != 30 || m->code[k].length < 1) continue;
    uint32_t n = tokens[m->code[k].first] & 0x7FF;
    labels[n] = k;
  }
  Loop loops[16];
  uint32_t loopDepth = 0;
  uint32_t calls[16];
  uint32_t callDepth = 0;
  uint32_t pc = 0;
  // The write of an instruction whose successor is co-issued waits until
  // the successor has read its sources.
  bool pending = false;
  Dst pendingDst{};
  float pendingValue[4] = {};
  while (pc < m->count) {
    // Counts executed instructions, not program length, so it also ends endless loops and
    // recursion. With a limit of 3 the fourth instruction fails.
    if (++m->steps > m->stepLimit) return r.fail("step limit reached at instruction %u", pc);
    const TokenInstruction& in = m->code[pc];
    const uint32_t* p = tokens + in.first;
    uint32_t next = pc + 1;
    Dst d{};
    Src s[4] = {};
    float v[4][4] = {};
    float res[4] = {0, 0, 0, 0};
    uint32_t nsrc = 0;
    // Operand layout: most instructions have a target and sources.
    auto operands = [&](bool hasDst) -> bool {
      uint32_t k = 0;
      if (hasDst) {
        parseDst(p[0], &d);
        k = 1;
      }
      // Sources are read in full before anything is written, so an instruction whose target is
      // also a source sees the old value.
      while (k < in.length) {
        if (nsrc == 4) return r.fail("too many sources in instruction %u", pc);
        k += parseSrc(p + k, &s[nsrc]);
        if (!readSrc(r, s[nsrc], v[nsrc])) return false;
        nsrc++;
      }
      return true;
    };
    // Guards the opcode code below, which indexes v by position: a source left out would otherwise
    // count as zeros.
    auto need = [&](uint32_t n) -> bool { return nsrc >= n ? true : r.fail("instruction %u has %u sources", pc, nsrc); };
    bool writes = true;
    switch (in.opcode) {
      case 0: case 31: case 43: writes = false; break;  // nop, dcl, endif
      case 81: {  // def
        Dst t;
        parseDst(p[0], &t);
        // Copies the words bit for bit, so no float conversion can alter them. The definition
        // takes effect when execution reaches it and replaces what the caller put in that
        // constant.
        for (int c = 0; c < 4; c++) memcpy(&m->reg[kTypeConst][t.num & 255][c], &p[1 + c], 4);
        writes = false;
        break;
      }
      case 48: {  // defi
        uint32_t n = p[0] & 0x7FF;
        if (n >= 16) return r.fail("integer constant %u out of range", n);
        for (int c = 0; c < 4; c++) m->intConst[n][c] = static_cast<int32_t>(p[1 + c]);
        writes = false;
        break;
      }
      case 47: {  // defb
        uint32_t n = p[0] & 0x7FF;
        if (n >= 16) return r.fail("boolean constant %u out of range", n);
        m->boolConst[n] = p[1] != 0;
        writes = false;
        break;
      }
      case 1: case 35: case 19: case 46: case 103: case 101:  // mov, abs, frc, mova, floor, arl
        if (!operands(true) || !need(1)) return false;
        for (int c = 0; c < 4; c++) {
          float x = v[0][c];
          // The fraction is measured from the floor, so -0.25 gives 0.75. The rounding of mova is
          // not done here but in write, when the target is an address register.
          res[c] = in.opcode == 35 ? std::fabs(x) : in.opcode == 19 ? x - std::floor(x)
                   : in.opcode == 103 || in.opcode == 101 ? std::floor(x) : x;
        }
        break;
      case 104: {  // extended swizzle: a selector byte per component (0-3, 4 zero, 5 one; bit 4 negates);
                   // the source's own negation applies to the register's components, not to 0 and 1
        if (in.length != 3) return r.fail("extended swizzle %u without its selector token", pc);
        parseDst(p[0], &d);
        parseSrc(p + 1, &s[0]);
        if (s[0].relative) return r.fail("extended swizzle %u of a relative source", pc);
        if (s[0].mod > 1) return r.fail("extended swizzle %u with source modifier %u", pc, s[0].mod);
        float raw[4];
        if (!readRaw(r, s[0].type, s[0].num, raw)) return false;
        for (int c = 0; c < 4; c++) {
          const uint32_t b = p[2] >> (8 * c) & 0xFF, k = b & 7;
          if (k > 5) return r.fail("extended selector %u in instruction %u", b, pc);
          const float x = k < 4 ? raw[k] : k == 4 ? 0.0f : 1.0f;
          // The two negations cancel: with a negated source, selector 0x12 yields +z. For the
          // constants 0 and 1 only the selector's own bit counts, so 0x15 is -1 either way.
          res[c] = ((b & 0x10) != 0) != (k < 4 && s[0].mod == 1) ? -x : x;
        }
        break;
      }
      case 105: case 106:  // sine, cosine of the first component
        if (!operands(true) || !need(1)) return false;
        for (float& c : res) c = in.opcode == 105 ? std::sin(v[0][0]) : std::cos(v[0][0]);
        break;
      case 2: case 3: case 5: case 10: case 11: case 12: case 13: case 107:
        if (!operands(true) || !need(2)) return false;
        for (int c = 0; c < 4; c++) {
          float a = v[0][c], b = v[1][c];
          switch (in.opcode) {
            case 2: res[c] = a + b; break;
            case 3: res[c] = a - b; break;
            case 5: res[c] = a * b; break;
            // When either operand is NaN the comparison fails, so min and max both return the
            // second operand. Swapping the operands would change that.
            case 10: res[c] = a < b ? a : b; break;
            case 11: res[c] = a >= b ? a : b; break;
            case 12: case 107: res[c] = a < b ? 1.0f : 0.0f; break;
            default: res[c] = a >= b ? 1.0f : 0.0f; break;
          }
        }
        break;
      case 4: case 18: case 88: case 80:  // mad, lrp, cmp, cnd
        if (!operands(true) || !need(3)) return false;
        for (int c = 0; c < 4; c++) {
          float a = v[0][c], b = v[1][c], e = v[2][c];
          switch (in.opcode) {
            case 4: res[c] = std::fmaf(a, b, e); break;
            case 18: res[c] = std::fmaf(a, b - e, e); break;  // an add, then a multiply-add
            // Each component chooses for itself. Cmp takes the second source at exactly 0, while
            // cnd takes the third at exactly 0.5; a NaN selects the third in both.
            case 88: res[c] = a >= 0.0f ? b : e; break;
            default: res[c] = a > 0.5f ? b : e; break;
          }
        }
        break;
      case 6: case 7: case 14: case 15: case 78: case 79: case 32: {  // scalar operations
        if (!operands(true) || !need(in.opcode == 32 ? 2 : 1)) return false;
        // Scalar operations take w after the swizzle. A source that repeats one component has it
        // there too, and the result goes to all components for the write mask to choose from.
        float x = v[0][3], y;
        switch (in.opcode) {
          case 6: y = 1.0f / x; break;
          case 7: y = 1.0f / std::sqrt(std::fabs(x)); break;
          case 14: case 78: y = std::exp2(x); break;
          case 15: case 79: y = std::log2(std::fabs(x)); break;
          default: y = std::pow(std::fabs(x), v[1][3]); break;
        }
        for (float& c : res) c = y;
        break;
      }
      case 8: case 9: case 90: case 102: {  // dp3, dp4, dp2add, dph
        if (!operands(true) || !need(in.opcode == 90 ? 3 : 2)) return false;
        float x;
        if (in.opcode == 90) {
          // The third source adds only its x, and the sum stays in double until the single
          // rounding.
          x = static_cast<float>(static_cast<double>(v[0][0]) * v[1][0] + static_cast<double>(v[0][1]) * v[1][1] + v[2][0]);
        } else if (in.opcode == 102) {
          x = static_cast<float>(static_cast<double>(v[0][0]) * v[1][0] + static_cast<double>(v[0][1]) * v[1][1] +
                                 static_cast<double>(v[0][2]) * v[1][2] + v[1][3]);
        } else {
          x = dot(v[0], v[1], in.opcode == 8 ? 3 : 4);
        }
        for (float& c : res) c = x;
        break;
      }
      case 16: {  // lit
        if (!operands(true) || !need(1)) return false;
        float power = v[0][3];
        // The exponent is clamped before pow. For x = 0.5, y = 0.5, w = 2 the result is (1, 0.5,
        // 0.25, 1); an x of 0 or less clears both middle components.
        if (power < -127.9961f) power = -127.9961f;
        if (power > 127.9961f) power = 127.9961f;
        res[0] = 1.0f;
        res[1] = v[0][0] > 0.0f ? v[0][0] : 0.0f;
        res[2] = v[0][0] > 0.0f && v[0][1] > 0.0f ? std::pow(v[0][1], power) : 0.0f;
        res[3] = 1.0f;
        break;
      }
      case 17:  // dst
        if (!operands(true) || !need(2)) return false;
        // With sources (-, d*d, d*d, -) and (-, 1/d, -, 1/d) this gives the distance attenuation
        // vector (1, d, d*d, 1/d).
        res[0] = 1.0f;
        res[1] = v[0][1] * v[1][1];
        res[2] = v[0][2];
        res[3] = v[1][3];
        break;
      case 20: case 21: case 22: case 23: case 24: {  // m4x4, m4x3, m3x4, m3x3, m3x2
        if (!operands(true) || !need(2)) return false;
        // Both tables are indexed by opcode - 20: opcode 21 has three rows of four components,
        // opcode 22 four rows of three.
        static const int rows[] = {4, 3, 4, 3, 2}, cols[] = {4, 4, 3, 3, 3};
        int n = rows[in.opcode - 20];
        for (int row = 0; row < n; row++) {
          // The rows are consecutive registers. Only the number changes, so the swizzle, modifier
          // and relative index of the second source apply to each row.
          Src rs = s[1];
          rs.num += static_cast<uint32_t>(row);
          float rv[4];
          if (!readSrc(r, rs, rv)) return false;
          res[row] = dot(v[0], rv, cols[in.opcode - 20]);
        }
        // Drops the components that have no row, so the target keeps its old values there.
        d.mask &= (1u << n) - 1;
        break;
      }
      case 33:  // crs
        // A multiply and a multiply-add: the first products are rounded,
        // the second ones subtracted from them exactly and the difference
        // rounded once. Two products that round to one value leave what
        // rounding took off the second.
        if (!operands(true) || !need(2)) return false;
        for (int c = 0; c < 3; c++) {
          // For c = 0, i is 1 and j is 2, which gives x = a.y * b.z - a.z * b.y; the other
          // components follow by rotation.
          const int i = (c + 1) % 3, j = (c + 2) % 3;
          res[c] = std::fmaf(v[0][j], -v[1][i], v[0][i] * v[1][j]);
        }
        d.mask &= 7;
        break;
      case 34:  // sgn
        if (!operands(true) || !need(1)) return false;
        for (int c = 0; c < 4; c++) res[c] = v[0][c] > 0 ? 1.0f : v[0][c] < 0 ? -1.0f : 0.0f;
        break;
      case 36: {  // nrm
        if (!operands(true) || !need(1)) return false;
        float inv = 1.0f / std::sqrt(dot(v[0], v[0], 3));
        // The length comes from x, y and z, but w is scaled as well: (3, 0, 4, 10) becomes about
        // (0.6, 0, 0.8, 2).
        for (int c = 0; c < 4; c++) res[c] = v[0][c] * inv;
        break;
      }
      case 37:  // sincos
        if (!operands(true) || !need(1)) return false;
        res[0] = std::cos(v[0][3]);
        res[1] = std::sin(v[0][3]);
        d.mask &= 3;
        break;
      case 91: case 92:  // dsx, dsy: one invocation has no neighbours
        // The operands are still decoded and checked, but `res` keeps its zeros, so both
        // derivatives are 0.
        if (!operands(true) || !need(1)) return false;
        break;
      case 94:  // setp
        if (!operands(true) || !need(2)) return false;
        for (int c = 0; c < 4; c++) res[c] = compare(in.control, v[0][c], v[1][c]) ? 1.0f : 0.0f;
        break;
      case 109: {  // lit with greater-or-equal tests (z is the spot factor of the fixed-function programs)
        if (!operands(true) || !need(1)) return false;
        float power = v[0][3];
        if (power < -127.9961f) power = -127.9961f;
        if (power > 127.9961f) power = 127.9961f;
        res[0] = 1.0f;
        res[1] = v[0][0] >= 0.0f ? v[0][0] : 0.0f;
        // Differs from opcode 16 at zero: for x = 0, y = 0.5, w = 2 this gives 0.25, where opcode
        // 16 gives 0.
        res[2] = v[0][0] >= 0.0f && v[0][1] >= 0.0f ? std::pow(v[0][1], power) : 0.0f;
        res[3] = 1.0f;
        break;
      }
      case 65: {  // texkill
        parseDst(p[0], &d);
        float t[4];
        if (!readRaw(r, d.type, d.num, t)) return false;
        // The register sits in the target position although it is read, so its write mask names
        // the components to test. A 1.x program tests x, y and z whatever the mask. A kill only
        // sets the flag, and the run goes on to the end.
        uint32_t mask = r.major >= 2 ? d.mask : 7;
        for (int c = 0; c < 4; c++)
          if ((mask & (1u << c)) && t[c] < 0.0f) m->killed = true;
        writes = false;
        break;
      }
      case 64:  // texcrd rN, tM of pixel 1.4: the coordinates as they are
        if (r.major != 1) return r.fail("opcode %u not run (instruction %u)", in.opcode, pc);
        if (!operands(true) || !need(1)) return false;
        memcpy(res, v[0], 16);
        break;
      case 66: case 95: case 93: {  // texld (texldp, texldb), texldl, texldd
        if (r.major == 1) {  // texld rN, src of pixel 1.4: sampler N
          if (in.opcode != 66 || !operands(true) || !need(1)) return false;
          // The callback is null by default, so it is checked before the call and a program that
          // samples without one stops with a message.
          if (!m->sampler.sample) return r.fail("no sampler for instruction %u", pc);
          float texel[4];
          if (!m->sampler.sample(m->sampler.context, d.num, v[0], kTokenSampleImplicit, 0, texel))
            return r.fail("sample of instruction %u failed", pc);
          memcpy(res, texel, 16);
          break;
        }
        if (!operands(true) || !need(2)) return false;
        // The sampler is passed as the second source; only its type, number and swizzle matter,
        // not the value that was read for it.
        if (s[1].type != kTypeSampler) return r.fail("texture instruction %u without a sampler", pc);
        if (!m->sampler.sample) return r.fail("no sampler for instruction %u", pc);
        float coord[4];
        memcpy(coord, v[0], 16);
        uint32_t mode = kTokenSampleImplicit;
        float lod = 0;
        if (in.opcode == 95) {
          mode = kTokenSampleLevel;
          lod = coord[3];
        } else if (in.opcode == 93) {
          mode = kTokenSampleGradients;
        } else if (in.control == 1) {
          mode = kTokenSampleProjected;
          // Divides a copy and stops before w, so the divisor stays the same for all three: (2, 4,
          // 6, 2) becomes (1, 2, 3, 2).
          for (int c = 0; c < 3; c++) coord[c] /= coord[3];
        } else if (in.control == 2) {
          mode = kTokenSampleBias;
          lod = coord[3];
        }
        float texel[4];
        if (!m->sampler.sample(m->sampler.context, s[1].num, coord, mode, lod, texel)) return r.fail("sample of instruction %u failed", pc);
        // The swizzle on the sampler operand reorders the fetched texel, not the coordinates.
        for (int c = 0; c < 4; c++) res[c] = texel[(s[1].swizzle >> (2 * c)) & 3];
        break;
      }
      // Flow control.
      case 40: case 41: {  // if b / if_comp
        if (!operands(false)) return false;
        bool taken = in.opcode == 40 ? v[0][0] != 0.0f : compare(in.control, v[0][0], v[1][0]);
        if (!taken) next = in.match + 1;
        writes = false;
        break;
      }
      case 42:  // else: the if part ends here
        next = in.match + 1;
        writes = false;
        break;
      case 27: case 38: {  // loop aL, iN / rep iN
        // Loop names the counter register first and its integer constant second; rep has just the
        // constant.
        uint32_t k = in.opcode == 27 ? 1 : 0;
        uint32_t n = p[k] & 0x7FF;
        if (regType(p[k]) != kTypeIntConst || n >= 16) return r.fail("loop %u without an integer constant", pc);
        if (loopDepth == 16) return r.fail("loops nested too deep at %u", pc);
        int32_t count = m->intConst[n][0];
        // Without a pass to run, no frame is pushed, so the jump must also go beyond the end
        // instruction, which would use one.
        if (count <= 0) {
          next = in.match + 1;
        } else {
          // The constant holds count, start and step in x, y and z: (3, 10, 2) runs with the
          // counter at 10, 12 and 14. The old counter has to be saved before the next line
          // replaces it.
          loops[loopDepth++] = {pc, in.match, count, m->intConst[n][2], m->loopCounter, in.opcode == 27};
          if (in.opcode == 27) m->loopCounter = m->intConst[n][1];
        }
        writes = false;
        break;
      }
      case 29: case 39: {  // endloop, endrep
        Loop& l = loops[loopDepth - 1];
        if (--l.remaining > 0) {
          // The step is added only when another pass follows. On the last pass the enclosing
          // loop's counter comes back instead.
          if (l.hasCounter) m->loopCounter += l.step;
          next = l.start + 1;
        } else {
          m->loopCounter = l.savedCounter;
          loopDepth--;
        }
        writes = false;
        break;
      }
      case 44: case 45: case 96: {  // break, breakc, breakp
        bool taken = true;
        if (in.opcode != 44) {
          if (!operands(false)) return false;
          taken = in.opcode == 45 ? compare(in.control, v[0][0], v[1][0]) : v[0][0] != 0.0f;
        }
        if (taken) {
          if (loopDepth == 0) return r.fail("break outside a loop at %u", pc);
          // Removes the frame here and continues after the end instruction, which would otherwise
          // count down the enclosing loop's frame.
          Loop& l = loops[--loopDepth];
          m->loopCounter = l.savedCounter;
          next = l.end + 1;
        }
        writes = false;
        break;
      }
      case 25: case 26: {  // call l, callnz l, b
        uint32_t n = p[0] & 0x7FF;
        if (regType(p[0]) != kTypeLabel || n >= 2048 || labels[n] == 0xFFFFFFFFu) return r.fail("call of a missing label at %u", pc);
        bool taken = true;
        if (in.opcode == 26) {
          Src b;
          // The condition follows the label token and is decoded by hand, because a label is not a
          // source that readSrc should fetch.
          parseSrc(p + 1, &b);
          float bv[4];
          if (!readSrc(r, b, bv)) return false;
          taken = bv[0] != 0.0f;
        }
        if (taken) {
          if (callDepth == 16) return r.fail("calls nested too deep at %u", pc);
          calls[callDepth++] = pc + 1;
          // Continues after the label, since executing the label itself ends the program.
          next = labels[n] + 1;
        }
        writes = false;
        break;
      }
      case 28:  // ret: the main program ends at its first ret
        if (callDepth == 0) return true;
        next = calls[--callDepth];
        writes = false;
        break;
      case 30:  // label: reached in order, the main program has ended
        return true;
      default:
        return r.fail("opcode %u not run (instruction %u)", in.opcode, pc);
    }
    // The current instruction has read its sources by now, so the held write can land, ahead of
    // its own. For a mov to r0 paired with a co-issued mov from r0 to r1, r1 gets the old r0. If
    // both write one component, the second wins.
    if (pending) {
      pending = false;
      if (!write(r, pendingDst, pendingValue)) return false;
    }
    // The write is held back only if the very next instruction runs next and is marked co-issued;
    // otherwise it is done at once.
    if (writes && next == pc + 1 && next < m->count && m->code[next].coIssue) {
      pending = true;
      pendingDst = d;
      memcpy(pendingValue, res, sizeof res);
    } else if (writes && !write(r, d, res)) {
      return false;
    }
    pc = next;
  }
  // Running past the last instruction without a ret is a normal end.
  return true;
}

}  // namespace zttest
