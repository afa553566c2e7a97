// The shader core's decoder: the chip's 115 opcode words, the recovery of
// the 13-bit operation field from a word whose low field bits other fields
// may cover, and the operand fields of the scalar and vector forms.
#include <cstdio>
#include <cstring>

#include "shader_core.h"

namespace ztplat {

namespace {

struct OpcodeRow {
  uint32_t word;
  const char* name;
};

// Ordered by operation field.
const OpcodeRow kOpcodes[] = {
    {0x80070000, "mad"},     {0x80070100, "mad_sat"},  {0x80070200, "op3"},      {0x82070300, "select"},
    {0xC0070800, "add"},     {0xD0070801, "mul"},      {0xF0070802, "mulstep"},  {0xC0070803, "dot2"},
    {0xC0070804, "dot3"},    {0xC0070805, "dot4"},     {0xC0070806, "clampmin"}, {0xC0070807, "max"},
    {0xC0070808, "min"},     {0xC0070818, "setp"},     {0x80070900, "int900"},   {0x80070901, "int901"},
    {0x80070902, "int902"},  {0x80070903, "int903"},   {0x92870904, "mul16ll"},  {0x92070905, "mul16lh"},
    {0x92870906, "mul16hl"}, {0x92070907, "mul16hh"},  {0x80070908, "int908"},   {0x80070909, "int909"},
    {0x8287090A, "shl"},     {0x8287090B, "shr"},      {0x8287090C, "clampmini"}, {0x8287090D, "imax"},
    {0x8287090E, "imin"},    {0xB28F0910, "int910"},   {0xB28F0918, "int918"},   {0x82870920, "isetp"},
    {0x868F0A00, "iadd"},    {0x8E8F0A40, "iadd40"},   {0x868F0A80, "isub"},     {0x8E8F0AC0, "iaddc0"},
    {0x828F0B00, "nor"},     {0x828F0B40, "and"},      {0x828F0B80, "or"},       {0x828F0BC0, "xor"},
    {0x80001000, "emit"},    {0x80001001, "emitcut"},  {0x80001002, "cut"},      {0x82031003, "int1003"},
    {0x82031004, "int1004"}, {0x82431005, "mul16lli"}, {0x82431006, "mul16hli"}, {0x824B1010, "idx1010"},
    {0x824B1018, "idx1018"}, {0x82431020, "isetpi"},   {0x82031028, "int1028"},  {0x82431029, "shli"},
    {0x8243102A, "shri"},    {0x8243102B, "clampminii"}, {0x8043102C, "compsel"}, {0x8100102D, "ret"},
    {0x8140102E, "ret2"},    {0x8003102F, "movbits"},  {0x82021030, "sync"},     {0x80031031, "mov1031"},
    {0x82431032, "imaxi"},   {0x82431033, "imini"},    {0x82531034, "texload"},  {0x82431035, "swizzle"},
    {0x82435039, "ldidx"},   {0x8243503A, "ldidx2"},   {0x8242903B, "rdidx"},    {0x8242103C, "setidx"},
    {0x8243503D, "mem103d"}, {0x8243503E, "mem103e"},  {0x8243503F, "mem103f"},  {0x82435040, "mem1040"},
    {0x82435041, "mem1041"}, {0x82429042, "mem1042"},  {0x82429043, "mem1043"},  {0x82429044, "mem1044"},
    {0x82429045, "mem1045"}, {0x82429046, "mem1046"},  {0x864B1100, "iaddi"},    {0x8E4B1140, "iaddi40"},
    {0x864B1180, "isubi"},   {0x8E4B11C0, "iaddic0"},  {0x824B1200, "nori"},     {0x824B1240, "andi"},
    {0x824B1280, "ori"},     {0x824B12C0, "xori"},     {0xC0031300, "rcp"},      {0xC0031301, "rsq"},
    {0xC0031302, "log2"},    {0xC0031303, "exp2"},     {0xC0031320, "frc"},      {0xC0031324, "rne"},
    {0xC0031325, "rz"},      {0xC0031326, "rpi"},      {0xC0031327, "rni"},      {0xC2031328, "itof"},
    {0xC0031329, "ftoi"},    {0xD003132A, "mov"},      {0xC003132B, "movwide"},  {0x81061800, "bra"},
    {0x81061900, "call"},    {0x83061A00, "brai"},     {0x83061B00, "calli"},    {0x81021C00, "loopend"},
    {0x81021D00, "skip"}, {0x80131F00, "sample"},  {0x80131F10, "sample_b"}, {0x80131F20, "sample_l"},
    {0x80131F30, "sample_d"}, {0x80131F40, "fetch"},   {0x80131F50, "sample_c"}, {0x80131F60, "sample_cz"},
    {0x80211F80, "lit"},     {0x80201F90, "jmp"},      {0x80201FF0, "wait"},
};
// Not in the table: the wait word that opens some generated sequences.
constexpr uint32_t kOtherWait = 0x80201FF8;
constexpr uint32_t kOpcodeCount = sizeof(kOpcodes) / sizeof(kOpcodes[0]);
static_assert(kOpcodeCount == 115, "the chip has 115 opcode words");

// Operation field -> row + 1 (0: none).
struct FieldIndex {
  uint8_t row[8192];
  FieldIndex() {
    memset(row, 0, sizeof(row));
    for (uint32_t i = 0; i < kOpcodeCount; i++) row[kOpcodes[i].word & 0x1FFF] = static_cast<uint8_t>(i + 1);
  }
};
const FieldIndex& fieldIndex() {
  static const FieldIndex index;
  return index;
}

int32_t signExtend(uint32_t v, uint32_t bits) {
  uint32_t m = 1u << (bits - 1);
  v &= (1u << bits) - 1;
  return static_cast<int32_t>((v ^ m) - m);
}

// The 13-bit field, with the low bits that sources, immediates, conditions,
// branch offsets or texture descriptors cover taken out.
uint32_t recoverField(uint32_t lo, uint32_t hi) {
  uint32_t high = (hi >> 17) & 0x1F;
  uint32_t low = ((lo >> 31) & 1) | ((hi & 0x7F) << 1);
  if (high <= 3) return high << 8;                                      // source 2 in bits 31-38
  if (high == 0x0A || high == 0x0B || high == 0x11 || high == 0x12) {   // 6-bit immediate in 31-36
    return (high << 8) | (low & 0xC0);
  }
  if (high >= 0x18 && high <= 0x1D) return high << 8;                   // branch offset in 31-48
  if (high == 0x1F) return (high << 8) | (low & 0xF8);                  // descriptor bits 21-23 or the low half
  uint32_t field = (high << 8) | low;
  if (fieldIndex().row[field] == 0) {
    uint32_t masked = field & ~7u;                                      // condition in 31-33
    if (masked == 0x818 || masked == 0x920 || masked == 0x1020) return masked;
  }
  return field;
}

}  // namespace

uint32_t shaderOpcodeWordForField(uint32_t field) {
  if (field >= 8192) return 0;
  uint8_t r = fieldIndex().row[field];
  return r ? kOpcodes[r - 1].word : 0;
}

const char* shaderOpName(uint32_t opcodeWord) {
  if (opcodeWord == kOtherWait) return "wait2";
  uint8_t r = fieldIndex().row[opcodeWord & 0x1FFF];
  return r && kOpcodes[r - 1].word == opcodeWord ? kOpcodes[r - 1].name : "?";
}

bool shaderDecodeWord(uint32_t lo, uint32_t hi, uint8_t form, ShaderInstr* out) {
  ShaderInstr& d = *out;
  memset(&d, 0, sizeof(d));
  d.lo = lo;
  d.hi = hi;
  uint32_t field = recoverField(lo, hi);
  d.op = static_cast<uint16_t>(field);
  d.opcodeWord = shaderOpcodeWordForField(field);
  d.groupNext = static_cast<uint8_t>(hi >> 31);
  d.writeMask = 1;
  d.predReg = 7;
  if (field == 0x1FF8) {  // the wait word of the other form: a wait
    d.opcodeWord = kOtherWait;
    d.immediate = lo;
    d.exec = kExecWait;
    return true;
  }
  if (d.opcodeWord == 0) return false;
  const uint32_t w = d.opcodeWord;
  const bool vector = form == kShaderVector;
  const bool sample = field >= 0x1F00 && field <= 0x1F7F;

  // Result.
  if (w & 0x18000) {
    d.hasDst = 1;
    d.dst.present = 1;
    d.dst.reg = static_cast<uint16_t>(vector ? (hi >> 7) & 0x3F : (hi >> 7) & 0xFF);
    d.dst.file = static_cast<uint8_t>((hi >> 15) & 3);
    // A word whose low half is its immediate (the literal load) has no
    // saturation bit there.
    if (field > 0x300 && !sample && !(w & 0x200000)) d.saturate = static_cast<uint8_t>((lo >> 30) & 1);
  }
  if (vector) {
    d.writeMask = static_cast<uint8_t>((hi >> 25) & 0xF);
  } else {
    d.predReg = static_cast<uint8_t>((hi >> 25) & 7);
    d.predNegate = static_cast<uint8_t>((hi >> 28) & 1);
    d.scalarComponent = static_cast<uint8_t>((hi >> 29) & 3);
    if (field <= 0x200 || (field >= 0x800 && field <= 0x808) || (field >= 0x1320 && field <= 0x1327) ||
        field == 0x132A) {
      d.shift = static_cast<uint8_t>((hi >> 23) & 3);
    }
  }
  uint32_t constSelect = vector ? 0 : (lo >> 20) & 0xF;
  uint32_t bank = (hi >> 13) & 3;

  // Source 0.
  if ((w & 0x20000) && !(w & 0x200000)) {
    ShaderOperand& s = d.src[0];
    s.present = 1;
    s.file = static_cast<uint8_t>((lo >> 8) & 3);
    // Bits 24-25 are the top of the 16-bit immediate on immediate words.
    if (!(w & 0x400000)) s.mod = static_cast<uint8_t>((lo >> 24) & 3);
    if (vector && w != 0xC003132B) {
      s.reg = static_cast<uint16_t>(lo & 0x3F);
      s.slot = static_cast<uint8_t>(((lo >> 6) & 3) | (((hi >> 23) & 3) << 2));
    } else {
      s.reg = static_cast<uint16_t>(lo & 0xFF);
    }
  }
  // Source 1 (its fields hold the 16-bit immediate on immediate words).
  if ((w & 0x40000) && !(w & 0x400000)) {
    ShaderOperand& s = d.src[1];
    s.present = 1;
    s.file = static_cast<uint8_t>((lo >> 18) & 3);
    s.mod = static_cast<uint8_t>((lo >> 26) & 3);
    if (vector) {
      s.reg = static_cast<uint16_t>((lo >> 10) & 0x3F);
      s.slot = static_cast<uint8_t>(((lo >> 16) & 3) | (((hi >> 29) & 3) << 2));
    } else {
      s.reg = static_cast<uint16_t>((lo >> 10) & 0xFF);
    }
    if ((field >= 0xA00 && field <= 0xBC0) || (field >= 0x1100 && field <= 0x12C0)) {
      d.shiftAmount = static_cast<int8_t>(signExtend(((lo >> 31) & 1) | ((hi & 0x1F) << 1), 6));
    }
  }
  if (w & 0x400000) d.immediate = (lo >> 10) & 0xFFFF;
  if (w & 0x200000) d.immediate = lo;
  // Source 2.
  if (field <= 0x300) {
    ShaderOperand& s = d.src[2];
    s.present = 1;
    s.file = static_cast<uint8_t>((lo >> 29) & 3);
    s.mod = static_cast<uint8_t>((lo >> 28) & 1);
    if (vector) {
      s.reg = static_cast<uint16_t>(((lo >> 31) & 1) | ((hi & 0x1F) << 1));
      s.slot = static_cast<uint8_t>((hi >> 5) & 3);
    } else {
      s.reg = static_cast<uint16_t>(((lo >> 31) & 1) | ((hi & 0x7F) << 1));
    }
  }
  for (ShaderOperand& s : d.src) {
    if (!s.present || s.file != kShaderFileConstant) continue;
    if (vector) s.reg = static_cast<uint16_t>(s.reg | (bank << 6));
  }
  if (!vector && (constSelect >> 2) != 0 && !sample && !(w & 0x400000)) {
    ShaderOperand& s = d.src[(constSelect >> 2) - 1];
    s.component = static_cast<uint8_t>(constSelect & 3);
  }
  // Conditions and the integer variant.
  if (field == 0x818 || field == 0x920 || field == 0x1020) d.condition = static_cast<uint8_t>(((lo >> 31) & 1) | ((hi & 3) << 1));
  if (field >= 0x1800 && field <= 0x1BFF) d.condition = static_cast<uint8_t>((lo >> 28) & 7);
  if ((field >= 0x900 && field <= 0x12C0) || field == 0x1328 || field == 0x1329) d.isSigned = static_cast<uint8_t>((lo >> 29) & 1);
  // A signed word reads its 16-bit immediate as a signed value.
  if ((w & 0x400000) && d.isSigned) d.immediate = static_cast<uint32_t>(signExtend(d.immediate, 16));
  if (field >= 0x1800 && field <= 0x1DFF) d.branch = signExtend(((lo >> 31) & 1) | ((hi & 0x1FFFF) << 1), 18);
  if (field == 0x1F90) d.branch = static_cast<int32_t>(lo);
  // Sample descriptor.
  if (sample) {
    d.texelOffset[0] = static_cast<int8_t>(signExtend((lo >> 10) & 0xF, 4));
    d.texelOffset[1] = static_cast<int8_t>(signExtend((lo >> 14) & 0xF, 4));
    d.texelOffset[2] = static_cast<int8_t>(signExtend((lo >> 18) & 0xF, 4));
    d.texture = static_cast<uint8_t>((lo >> 22) & 0x7F);
    d.sampler = static_cast<uint8_t>(((lo >> 29) & 7) | ((hi & 1) << 3));
    if (vector) {
      d.sampleMask = static_cast<uint8_t>((hi >> 25) & 0xF);
    } else {
      d.sampleMask = static_cast<uint8_t>(((hi >> 15) & 3) | (((hi >> 29) & 3) << 2));
      d.dst.file = kShaderFileGeneral;  // bits 47-48 hold components in this form
      d.predReg = static_cast<uint8_t>((hi >> 25) & 7);
    }
    d.src[0].mod = 0;
  }

  d.integer = (w & 0x2000000u) != 0 || w == 0xC2031328u;
  d.copy = w == 0xD003132Au || w == 0x80211F80u || w == 0x8043102Cu || w == 0xC003132Bu || w == 0x8003102Fu;
  for (uint32_t k = 0; k < 3; k++) {
    const ShaderOperand& s = d.src[k];
    uint32_t index = s.file == kShaderFileConstant ? 4u * s.reg + s.component : s.reg;
    d.srcIndex[k] = static_cast<uint16_t>(index & (kShaderRegisterWords - 1));
  }

  // An indexed read (bit 28 on a word with opcode bit 30) of a constant:
  // source 0 names the constant and its component relative to the address
  // register. Indexed reads and writes of the general registers look alike
  // in the word (the operand names a component only) and are not modelled.
  if ((w & 0x40000000u) && field > 0x300 && ((lo >> 28) & 1) && d.src[0].present) {
    if (d.src[0].file != kShaderFileConstant) return false;
    d.indexed = 1;
  }
  // Execution class: the operations the model reads; the rest stop.
  switch (field) {
    case 0x000: case 0x100: case 0x300: case 0x800: case 0x801: case 0x802: case 0x806: case 0x807: case 0x808:
    case 0x818: case 0x904: case 0x905: case 0x906: case 0x907: case 0x90A: case 0x90B: case 0x90C:
    case 0x90D: case 0x90E: case 0x920: case 0xA00: case 0xA40: case 0xA80: case 0xB00: case 0xB40: case 0xB80:
    case 0xBC0: case 0x1005: case 0x1006: case 0x1020: case 0x1029: case 0x102A: case 0x102B:
    case 0x102F: case 0x1032: case 0x1033: case 0x1100: case 0x1140: case 0x1180: case 0x1200: case 0x1240:
    case 0x1280: case 0x12C0: case 0x1300: case 0x1301: case 0x1302: case 0x1303: case 0x1320:
    case 0x1324: case 0x1325: case 0x1326: case 0x1327: case 0x1328: case 0x1329: case 0x132A:
    case 0x132B:
      d.exec = kExecAlu;
      return true;
    case 0x803: case 0x804: case 0x805:
      // A scalar dot word carries one component pair of its chain; one that
      // names further components says nothing the model can compute.
      d.exec = kExecDot;
      return vector || d.scalarComponent == 0;
    case 0x1035: d.exec = kExecSelect; return true;
    case 0x1F80: d.exec = kExecLiteral; return true;
    case 0x1F90: d.exec = kExecJump; return true;
    case 0x1800: case 0x1A00: d.exec = kExecBranch; return true;
    case 0x1900: case 0x1B00: d.exec = kExecCall; return true;
    case 0x1C00: d.exec = kExecLoopEnd; return true;
    case 0x1D00: d.exec = kExecSkip; return true;
    case 0x102D: d.exec = kExecReturn; return true;
    case 0x1FF0: d.exec = kExecWait; return true;
    case 0x1F00: case 0x1F10: case 0x1F20: case 0x1F30: case 0x1F40: case 0x1F50: case 0x1F60:
      d.exec = kExecSample;
      return true;
    case 0x1000: case 0x1001: case 0x1002: d.exec = kExecEmit; return true;
    case 0x103C: d.exec = kExecIndex; return true;
    case 0x103A: case 0x103B:
      // The scalar form keeps the write mask where other words keep their
      // result file (bits 47-48) and scalar component (bits 61-62).
      if (!vector) {
        d.writeMask = static_cast<uint8_t>(((hi >> 15) & 3) | (((hi >> 29) & 3) << 2));
        d.dst.file = kShaderFileGeneral;
        d.scalarComponent = 0;
      }
      d.exec = field == 0x103A ? kExecScratchLoad : kExecScratchSave;
      // Bit 28: the slot is offset by the x of a general register, source
      // 0's for a load, the result's register for a save.
      d.slotIndexed = static_cast<uint8_t>((lo >> 28) & 1);
      return true;
    case 0x103F: d.exec = kExecLoad; return true;
    case 0x1044: d.exec = kExecStore; return true;
    default:
      return false;
  }
}

namespace {

// The predicate-file words a word may write: every component of its
// result register in either form, and the register word itself.
void notePredicateWrites(ShaderProgram* program) {
  uint32_t first = kShaderRegisterWords, last = 0;
  for (uint32_t i = 0; i < program->count; i++) {
    const ShaderInstr& d = program->code[i];
    if (d.dst.file != kShaderFilePredicate) continue;
    const uint32_t mask = kShaderRegisterWords - 1;
    uint32_t words[9] = {d.dst.reg & mask};
    for (uint32_t c = 0; c < 4; c++) {
      words[1 + c] = (4u * d.dst.reg + c) & mask;
      words[5 + c] = ((d.dst.reg & ~3u) | ((d.dst.reg + c) & 3u)) & mask;
    }
    for (uint32_t w : words) {
      first = w < first ? w : first;
      last = w > last ? w : last;
    }
  }
  program->predicateFirst = static_cast<uint16_t>(first <= last ? first : 1);
  program->predicateLast = static_cast<uint16_t>(first <= last ? last : 0);
}

// A word that moves the run by its offset: branches, calls, loop ends,
// skips and jumps other than the end word.
bool hasTarget(const ShaderInstr& d) {
  return d.exec == kExecBranch || d.exec == kExecCall || d.exec == kExecLoopEnd || d.exec == kExecSkip ||
         (d.exec == kExecJump && d.branch != 0);
}

bool finishLoad(ShaderProgram* program, ShaderFault* fault) {
  notePredicateWrites(program);
  program->usesScratch = 0;
  for (uint32_t i = 0; i < program->count; i++) {
    const uint8_t exec = program->code[i].exec;
    if (exec == kExecScratchSave || exec == kExecScratchLoad) program->usesScratch = 1;
  }
  for (uint32_t i = 0; i < program->count; i++) {
    const ShaderInstr& d = program->code[i];
    if (!hasTarget(d)) continue;
    int64_t target = static_cast<int64_t>(i) + d.branch;
    if (target < 0 || target >= program->count) {
      fault->status = kShaderBranchOutside;
      fault->address = program->base + 8ull * i;
      fault->lo = d.lo;
      fault->hi = d.hi;
      snprintf(fault->text, sizeof(fault->text), "shader core: branch word 0x%08x%08x at 0x%llx leaves the program",
               d.hi, d.lo, static_cast<unsigned long long>(fault->address));
      return false;
    }
  }
  return true;
}

void unknownWord(ShaderFault* fault, uint64_t address, uint32_t lo, uint32_t hi) {
  fault->status = kShaderUnknownWord;
  fault->address = address;
  fault->lo = lo;
  fault->hi = hi;
  snprintf(fault->text, sizeof(fault->text), "shader core: cannot interpret word 0x%08x%08x at 0x%llx", hi, lo,
           static_cast<unsigned long long>(address));
}

void initSwizzles(ShaderProgram* program) {
  for (auto& position : program->swizzle)
    for (uint8_t c = 0; c < 4; c++) position[0][c] = c;
}

// Appends one word; returns 1 at an end word after which no word read so
// far targets a later word, 0 to go on, -1 on a fault. `furthest` keeps the
// furthest target of the words read (-1 at the start).
int appendWord(ShaderProgram* program, uint32_t lo, uint32_t hi, int64_t* furthest, ShaderFault* fault) {
  uint64_t address = program->base + 8ull * program->count;
  if (program->count >= kShaderMaxInstructions) {
    fault->status = kShaderTooLong;
    fault->address = address;
    snprintf(fault->text, sizeof(fault->text), "shader core: no end word before 0x%llx",
             static_cast<unsigned long long>(address));
    return -1;
  }
  ShaderInstr& d = program->code[program->count];
  if (!shaderDecodeWord(lo, hi, program->form, &d)) {
    unknownWord(fault, address, lo, hi);
    return -1;
  }
  if (hasTarget(d)) {
    const int64_t target = static_cast<int64_t>(program->count) + d.branch;
    *furthest = target > *furthest ? target : *furthest;
  }
  program->count++;
  return d.exec == kExecJump && d.branch == 0 && *furthest < static_cast<int64_t>(program->count) ? 1 : 0;
}

}  // namespace

bool shaderLoadProgram(const ShaderMemory& memory, uint64_t base, uint8_t form, ShaderProgram* program,
                       ShaderFault* fault) {
  *fault = ShaderFault{};
  program->form = form;
  program->base = base;
  program->count = 0;
  initSwizzles(program);
  int64_t furthest = -1;
  for (;;) {
    uint32_t half[2];
    uint64_t address = base + 8ull * program->count;
    if (program->count < kShaderMaxInstructions && !memory.read(memory.context, address, half, 8)) {
      fault->status = kShaderUnreadable;
      fault->address = address;
      snprintf(fault->text, sizeof(fault->text), "shader core: word at 0x%llx is not mapped",
               static_cast<unsigned long long>(address));
      return false;
    }
    int r = appendWord(program, half[0], half[1], &furthest, fault);
    if (r < 0) return false;
    if (r > 0) return finishLoad(program, fault);
  }
}

bool shaderLoadWords(const uint32_t* words, uint32_t count, uint8_t form, ShaderProgram* program,
                     ShaderFault* fault) {
  *fault = ShaderFault{};
  program->form = form;
  program->base = 0;
  program->count = 0;
  initSwizzles(program);
  int64_t furthest = -1;
  for (uint32_t i = 0; i < count; i++) {
    int r = appendWord(program, words[2 * i], words[2 * i + 1], &furthest, fault);
    if (r < 0) return false;
    if (r > 0) break;
  }
  return finishLoad(program, fault);
}

}  // namespace ztplat
