// Dot products of a product by a uniform value (see sc_dot_uniform.h).
#include "compiler/optimise/sc_dot_uniform.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_source_rewrites.h"

namespace zticd {

namespace {

constexpr int32_t kSplitRefused = static_cast<int32_t>(0x80004005);
constexpr uint32_t kIdMul = 5, kIdMul4 = 184, kIdDp3 = 8, kIdDp4 = 9, kIdDp3Model4 = 144, kIdDp4Model4 = 145;
constexpr uint32_t kIdDp2Add = 90, kIdDp2 = 143;
constexpr uint32_t kTempType = 0;
constexpr uint32_t kRelativeSlots = 5;        // source k's relative address at slot 5 + k
constexpr uint32_t kRelativeArrayType = 42;   // read whole through its relative record
constexpr uint32_t kUniformDepth = 8;         // writers followed back for a uniform temporary
// Marks of a dot product left to the machine-level fusion.
constexpr uint32_t kMarkUniformShift = 6, kMarkOtherShift = 8;

bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }
bool secondResult(uint32_t id) { return id == 37 || id == 166 || id == 205 || id == 206 || id == 209 || id == 640; }
bool isMul(uint32_t id) { return id == kIdMul || id == kIdMul4; }
bool isDot(uint32_t id) { return id == kIdDp3 || id == kIdDp4 || id == kIdDp3Model4 || id == kIdDp4Model4; }
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }

// The components an instruction reads through a source: the dot products'
// fixed masks, else its write mask.
uint32_t readMask(const ScInstr* i) {
  switch (i->opcodeId) {
    case kIdDp3:
    case kIdDp3Model4: return 0x7;
    case kIdDp4:
    case kIdDp4Model4: return 0xF;
    case kIdDp2Add:
    case kIdDp2: return 0x3;
    default: return i->result[0].writeMask & 15;
  }
}

uint32_t lowest(uint32_t mask) {
  for (uint32_t c = 0; c < 4; ++c)
    if (mask >> c & 1) return c;
  return 0;
}

// Operations whose result component c depends only on component c of each
// source (or that replicate one value): a uniform input gives a uniform
// result.
bool componentWise(uint32_t id) {
  switch (id) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 18: case 19: case 35: case 80: case 88: case 128: case 178: case 182: case 184: case 144: case 145:
      return true;
    default: return false;
  }
}

// The components of the register the instruction may write (a relative
// write of the type: all).
uint32_t writes(const ScInstr* i, uint32_t number, uint32_t type) {
  uint32_t written = 0;
  for (uint32_t r = 0; r < (secondResult(i->opcodeId) ? 2u : 1u); ++r) {
    const ScResultOperand& res = i->result[r];
    if (r == 0 && !(i->operandFlags & 1)) continue;
    if (res.registerType != type) continue;
    if (res.relative) written |= 15;
    else if (res.registerNumber == number) written |= res.writeMask & 15;
  }
  return written;
}

// The nearest instruction before `from` in the block that may write the
// register in one of the components; null when none.
ScInstr* nearestWriter(const ScInstr* from, const ScBlock* block, uint32_t components, uint32_t number,
                       uint32_t type) {
  for (ScInstr* i = from->prev; i && from != block->firstInstr; i = i->prev) {
    if (writes(i, number, type) & components) return i;
    if (i == block->firstInstr) break;
  }
  return nullptr;
}

const ScBlock* blockOf(const ScInstr* i) {
  const ScFunction& fn = i->owner->functions[i->functionIndex];
  return fn.blocks ? &fn.blocks[i->blockIndex] : nullptr;
}

bool uniformSource(const ScInstr* i, uint32_t k, uint32_t depth) {
  const ScOperand& op = i->operands[k];
  const uint32_t read = readMask(i);
  uint32_t first = 4;
  bool same = true;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(read >> c & 1)) continue;
    if (first == 4) first = op.selector[c] & 3;
    else if ((op.selector[c] & 3) != first) same = false;
  }
  if (same) return true;
  if (depth == 0 || op.registerType != kTempType || (op.flags & kScOperandRelative)) return false;
  const ScBlock* block = blockOf(i);
  if (!block) return false;
  const uint32_t components = scMaskedSwizzleMask(op.selector, read);
  const ScInstr* w = nearestWriter(i, block, components, op.registerNumber, kTempType);
  if (!w || !componentWise(w->opcodeId) || (w->predicateFlags & 1) || w->result[0].relative ||
      w->result[0].registerNumber != op.registerNumber || (w->result[0].writeMask & components) != components)
    return false;
  for (uint32_t s = 0; s < 3; ++s)
    if (present(w, s) && !uniformSource(w, s, depth - 1)) return false;
  return true;
}

// Does an instruction strictly between `from` and `to` write the source's
// register in a component it reads?
bool writtenBetween(const ScInstr* from, const ScInstr* to, const ScInstr* reader, uint32_t k) {
  const ScOperand& op = reader->operands[k];
  const uint32_t components = (op.flags & kScOperandRelative) ? 15 : scMaskedSwizzleMask(op.selector, readMask(reader));
  for (const ScInstr* i = from->next; i && i != to; i = i->next) {
    if (writes(i, op.registerNumber, op.registerType) & components) return true;
    if (op.flags & kScOperandRelative) {
      const ScOperand& address = reader->operands[kRelativeSlots + k];
      if (writes(i, address.registerNumber, address.registerType)) return true;
    }
  }
  return false;
}

bool readBetween(const ScInstr* from, const ScInstr* to, uint32_t components, uint32_t number) {
  for (const ScInstr* i = from->next; i && i != to; i = i->next)
    if (scReadsRegister(i, components, number, kTempType)) return true;
  return false;
}

void composeSelectors(ScOperand* op, const uint32_t outer[4]) {
  uint32_t inner[4];
  for (uint32_t c = 0; c < 4; ++c) inner[c] = op->selector[c];
  for (uint32_t c = 0; c < 4; ++c) op->selector[c] = inner[outer[c] & 3];
}

void splat(ScOperand* op, uint32_t component) {
  for (uint32_t c = 0; c < 4; ++c) op->selector[c] = component;
}

// The candidate product a dot product reads through source `k`.
struct Candidate {
  ScInstr* mul = nullptr;
  uint32_t components = 0;  // of the product's register the dot product reads
};

// Finds the MUL that defines what the dot product reads through source
// `k` (a temporary). 0 when one is found, 1 when none qualifies.
int32_t findProduct(ScInstr* dot, const ScBlock* block, uint32_t k, Candidate* out) {
  const ScOperand& op = dot->operands[k];
  if (op.registerType != kTempType || (op.flags & kScOperandRelative)) return 1;
  // A modifier other than negation is not linear.
  if (op.modifier > 1) return 1;
  const uint32_t e = scMaskedSwizzleMask(op.selector, readMask(dot));
  ScInstr* m = nearestWriter(dot, block, e, op.registerNumber, kTempType);
  if (!m || !isMul(m->opcodeId) || (m->predicateFlags & 1) || m->result[0].relative ||
      m->result[0].registerNumber != op.registerNumber || (m->result[0].writeMask & e) != e ||
      (m->result[0].modifiers & 1) || m->result[0].shiftScale != 0 || secondResult(m->opcodeId))
    return 1;
  // The other source must not read the product's register, nor may any
  // instruction between the two: the product no longer writes it.
  const uint32_t other = 1 - k;
  if (scSourceReadsRegister(dot, other, m->result[0].writeMask, op.registerNumber, kTempType)) return 1;
  if (readBetween(m, dot, e, op.registerNumber)) return 1;
  // A wider product is split when the rewrite is made; one reading its
  // own result cannot be.
  if ((m->result[0].writeMask & 15) != e && scReadsRegister(m, 15, op.registerNumber, kTempType)) return 1;
  out->mul = m;
  out->components = e;
  return 0;
}

int32_t narrow(ScCompileState* s, const Candidate& c) {
  if ((c.mul->result[0].writeMask & 15) == c.components) return kScOk;
  return scSplitInstr(s, c.mul, c.components);
}

uint32_t mulId(const ScCompileState* s) { return majorModel(s) >= 4 ? kIdMul4 : kIdMul; }

// DP(x * y, u) -> DP(x, y) * u: the product becomes the dot product of its
// own operands, the dot product a multiplication by u.
void rewriteProduct(ScCompileState* s, ScInstr* dot, uint32_t k, ScInstr* m) {
  ScOperand& read = dot->operands[k];
  for (uint32_t j = 0; j < 2; ++j) composeSelectors(&m->operands[j], read.selector);
  const uint32_t c = lowest(m->result[0].writeMask & 15);
  m->opcodeId = dot->opcodeId;
  m->result[0].writeMask = 1u << c;
  dot->opcodeId = mulId(s);
  ScOperand& u = dot->operands[1 - k];
  splat(&u, u.selector[0] & 3);  // a dot product reads x first
  read.registerNumber = m->result[0].registerNumber;
  splat(&read, c);
}

void exchangeOperands(ScInstr* a, uint32_t ka, ScInstr* b, uint32_t kb) {
  const ScOperand t = a->operands[ka];
  a->operands[ka] = b->operands[kb];
  b->operands[kb] = t;
  const bool relative = (a->operands[ka].flags & kScOperandRelative) || (b->operands[kb].flags & kScOperandRelative) ||
                        a->operands[ka].registerType == kRelativeArrayType ||
                        b->operands[kb].registerType == kRelativeArrayType;
  if (relative) {
    const ScOperand r = a->operands[kRelativeSlots + ka];
    a->operands[kRelativeSlots + ka] = b->operands[kRelativeSlots + kb];
    b->operands[kRelativeSlots + kb] = r;
  }
}

// DP(x * u, z) -> DP(x, z) * u: the product's uniform operand and the dot
// product's other operand change places; the product writes a new
// temporary.
void moveUniformFactor(ScCompileState* s, ScInstr* dot, uint32_t k, ScInstr* m, uint32_t uniform) {
  ScOperand& read = dot->operands[k];
  const uint32_t t = scNewTempRegister(s);
  const uint32_t kept = 1 - uniform;
  // The uniform operand's value, taken at a component the product writes.
  const uint32_t at = m->operands[uniform].selector[lowest(m->result[0].writeMask & 15)] & 3;
  composeSelectors(&m->operands[kept], read.selector);
  exchangeOperands(m, uniform, dot, 1 - k);
  splat(&dot->operands[1 - k], at);
  const uint32_t c = lowest(m->result[0].writeMask & 15);
  m->opcodeId = dot->opcodeId;
  m->result[0].registerNumber = t;
  m->result[0].writeMask = 1u << c;
  dot->opcodeId = mulId(s);
  read.registerNumber = t;
  splat(&read, c);
}

struct Factor {
  Candidate product;
  uint32_t uniform = 0;  // the product's uniform source
  uint32_t live = 1;     // scIsReadLater's answer; 1: no candidate
};

void factorCandidate(ScCompileState* s, ScInstr* dot, const ScBlock* block, uint32_t k, Factor* out) {
  out->live = 1;
  if (dot->operands[k].registerType != kTempType || scIsUniformSource(dot, k)) return;
  const uint32_t live = scIsReadLater(dot, scMaskedSwizzleMask(dot->operands[k].selector, readMask(dot)), s,
                                      block->lastInstr, dot->operands[k].registerNumber, kTempType);
  if (live == 1) return;
  Candidate c;
  if (findProduct(dot, block, k, &c) != 0) return;
  const bool u0 = scIsUniformSource(c.mul, 0), u1 = scIsUniformSource(c.mul, 1);
  if (u0 == u1) return;
  const uint32_t u = u0 ? 0 : 1;
  if (writtenBetween(c.mul, dot, dot, 1 - k) || writtenBetween(c.mul, dot, c.mul, 0) ||
      writtenBetween(c.mul, dot, c.mul, 1))
    return;
  // The other operand moves up to the product: it must not read what the
  // product writes.
  if (scSourceReadsRegister(dot, 1 - k, 15, c.mul->result[0].registerNumber, kTempType)) return;
  out->product = c;
  out->uniform = u;
  out->live = live;
}

int32_t rewriteDot(ScCompileState* s, ScInstr* dot, const ScBlock* block) {
  for (uint32_t k : {1u, 0u}) {
    if (!scIsUniformSource(dot, 1 - k)) continue;
    Candidate c;
    if (findProduct(dot, block, k, &c) != 0) continue;
    if (scIsReadLater(dot, c.components, s, block->lastInstr, c.mul->result[0].registerNumber, kTempType) != 0)
      continue;
    ScInstr* m = c.mul;
    if (narrow(s, c) != kScOk) return kScOutOfMemory;
    if (scReadsRegister(m, c.components, m->result[0].registerNumber, kTempType))
      m->result[0].registerNumber = scNewTempRegister(s);
    rewriteProduct(s, dot, k, m);
    return kScOk;
  }
  Factor f[2];
  for (uint32_t k = 0; k < 2; ++k) factorCandidate(s, dot, block, k, &f[k]);
  for (uint32_t k = 0; k < 2; ++k)
    if (f[k].live == 0) {
      if (narrow(s, f[k].product) != kScOk) return kScOutOfMemory;
      moveUniformFactor(s, dot, k, f[k].product.mul, f[k].uniform);
      return kScOk;
    }
  for (uint32_t k = 0; k < 2; ++k)
    if (f[k].live == 255) {
      if (narrow(s, f[k].product) != kScOk) return kScOutOfMemory;
      dot->instrFlags = (dot->instrFlags & ~(0xFu << kMarkUniformShift)) | kScInstrExpandDot |
                        (k == 0 ? 1u : 0u) << kMarkOtherShift | (f[k].uniform == 0 ? 0u : 1u) << kMarkUniformShift;
      return kScOk;
    }
  return kScOk;
}

int32_t rewriteBlock(ScCompileState* s, ScBlock* block, void*) {
  for (ScInstr* i = block->firstInstr; i; i = i->next) {
    if (isDot(i->opcodeId) && (i->operandFlags & 0x19) == 0x19 && !(i->instrFlags & kScInstrExpandDot)) {
      const int32_t r = rewriteDot(s, i, block);
      if (r != kScOk) return r;
    }
    if (i == block->lastInstr) break;
  }
  return kScOk;
}

}  // namespace

bool scIsUniformSource(const ScInstr* instr, uint32_t source) { return uniformSource(instr, source, kUniformDepth); }

int32_t scSplitInstr(ScCompileState* s, ScInstr* instr, uint32_t keep) {
  const ScResultOperand& res = instr->result[0];
  if (scReadsRegister(instr, 15, res.registerNumber, res.registerType)) return kSplitRefused;
  ScInstr* copy = scNewInstr(s);
  if (!copy) return kScOutOfMemory;
  scCopyInstrContent(copy, instr);
  copy->functionIndex = instr->functionIndex;
  copy->blockIndex = instr->blockIndex;
  ScInstr* cursor = instr;
  if (scInsertInstr(copy, s, &cursor, 0) != kScOk) return kScOutOfMemory;
  ScFunction& fn = s->functions[instr->functionIndex];
  if (fn.lastInstr == instr) fn.lastInstr = copy;
  if (fn.blocks && fn.blocks[instr->blockIndex].lastInstr == instr) fn.blocks[instr->blockIndex].lastInstr = copy;
  copy->result[0].writeMask = res.writeMask & ~keep & 15;
  instr->result[0].writeMask = res.writeMask & keep;
  return kScOk;
}

int32_t scRewriteDotProducts(ScCompileState* state) {
  return scForEachSourceBlock(state, rewriteBlock, nullptr);
}

}  // namespace zticd
