// The shader core's disassembler: one line per instruction word with its
// operation, result and sources as the decoder reads them.
#include <cstdarg>
#include <cstdio>

#include "shader_core.h"

namespace ztplat {

namespace {

// Decodes one instruction word and renders it as a line of text in the caller's buffer. An Out
// cursor carries the write position and the space left through each put call, so the pieces append
// in order and a full buffer cuts the line short, still terminated. The branches follow the
// decoded exec kind: sample words have their own layout, the others list result, sources,
// immediates and flow target. The return value counts the characters stored, without the
// terminator.
struct Out {
  char* p;
  uint32_t left;
  uint32_t used;
};

void put(Out* o, const char* fmt, ...) {
  if (o->left <= 1) return;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(o->p, o->left, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the length the full text would need, so k is capped at what fitted: with
  // left 5 and ten characters wanted, k is 4, left becomes 1 and later calls return at once.
  uint32_t k = static_cast<uint32_t>(n) < o->left - 1 ? static_cast<uint32_t>(n) : o->left - 1;
  o->p += k;
  o->left -= k;
  o->used += k;
}

const char kFileLetter[] = {'p', 'i', 'r', 'c'};
const char kComp[] = {'x', 'y', 'z', 'w'};

void operand(Out* o, const ShaderOperand& s, uint8_t form, bool constComponent) {
  // Bit 0 of the modifier is negate and bit 1 absolute value, so 3 gives "-|"; the closing bar
  // below follows for 2 and 3.
  const char* pre[] = {"", "-", "|", "-|"};
  put(o, "%s%c%u", pre[s.mod & 3], kFileLetter[s.file & 3], s.reg);
  if (form == kShaderVector && s.slot) put(o, ".s%u", s.slot);
  if (constComponent && s.file == kShaderFileConstant) put(o, ".%c", kComp[s.component & 3]);
  if (s.mod >= 2) put(o, "|");
}

}  // namespace

uint32_t shaderDisassemble(uint32_t lo, uint32_t hi, uint8_t form, char* text, uint32_t bytes) {
  if (bytes == 0) return 0;
  Out o{text, bytes, 0};
  text[0] = 0;
  ShaderInstr d;
  bool known = shaderDecodeWord(lo, hi, form, &d);
  // The test is on opcodeWord, not known: a word that has a name but fails to decode is still
  // printed in full and marked at the end.
  if (d.opcodeWord == 0) {
    put(&o, "unknown 0x%08x%08x (field 0x%x)", hi, lo, d.op);
    return o.used;
  }
  put(&o, "%s", shaderOpName(d.opcodeWord));
  if (d.saturate) put(&o, "_sat");
  if (d.shift) put(&o, "_x%u", 1u << d.shift);
  bool first = true;
  auto sep = [&]() {
    put(&o, first ? " " : ", ");
    first = false;
  };
  if (d.exec == kExecSample) {
    sep();
    put(&o, "r%u.", d.dst.reg);
    for (uint32_t c = 0; c < 4; c++)
      if (d.sampleMask & (1u << c)) put(&o, "%c", kComp[c]);
    sep();
    operand(&o, d.src[0], form, false);
    put(&o, ", t%u, s%u", d.texture, d.sampler);
    if (d.texelOffset[0] | d.texelOffset[1] | d.texelOffset[2])
      put(&o, " offset(%d,%d,%d)", d.texelOffset[0], d.texelOffset[1], d.texelOffset[2]);
  } else {
    if (d.hasDst) {
      sep();
      put(&o, "%c%u", kFileLetter[d.dst.file & 3], d.dst.reg);
      if (form == kShaderVector) {
        put(&o, ".");
        for (uint32_t c = 0; c < 4; c++)
          if (d.writeMask & (1u << c)) put(&o, "%c", kComp[c]);
      }
    }
    for (uint32_t k = 0; k < 3; k++) {
      if (!d.src[k].present) continue;
      sep();
      operand(&o, d.src[k], form, form == kShaderScalar);
    }
    if (d.opcodeWord & 0x400000) {
      sep();
      put(&o, "#0x%x", d.immediate);
    }
    if (d.exec == kExecLiteral) {
      sep();
      put(&o, "#0x%08x", d.immediate);
    }
    if (d.exec == kExecWait) {
      sep();
      put(&o, "#%u", d.immediate);
    }
    if (d.exec == kExecJump || d.exec == kExecBranch || d.exec == kExecCall || d.exec == kExecLoopEnd ||
        d.exec == kExecSkip) {
      sep();
      // The offset counts words from this word itself, as shaderRun adds it to pc; a jump of 0
      // ends the run there.
      if (d.exec == kExecJump && d.branch == 0) put(&o, "end");
      else put(&o, "%+d", d.branch);
    }
    if (d.op == 0x818 || d.op == 0x920 || d.op == 0x1020 || d.exec == kExecBranch || d.exec == kExecCall)
      put(&o, " cc%u", d.condition);
    if (d.exec == kExecAlu && d.isSigned) put(&o, " signed");
    // The field holds the count less one, so 3 prints as 4 components.
    if (form == kShaderScalar && (d.exec == kExecAlu || d.exec == kExecDot) && d.scalarComponent)
      put(&o, " (%u components)", d.scalarComponent + 1u);
    if (d.shiftAmount) put(&o, " shift %d", d.shiftAmount);
  }
  if (form == kShaderScalar && d.predReg != 7 && (d.predReg != 0 || d.predNegate)) put(&o, " if %sp%u", d.predNegate ? "!" : "", d.predReg);
  if (d.groupNext) put(&o, " +");
  if (!known) put(&o, " (not modelled)");
  return o.used;
}

}  // namespace ztplat
