// The token writer of the program generators and translators.
#include "ffshader/ffe_token_writer.h"

#include <cstring>

namespace zticd {

namespace {

// Bits 24-27 of an instruction token: the tokens that follow it.
constexpr uint32_t kLengthShift = 24;
// Four bits hold at most 15 parameter tokens, so 16 would spill into bit 28.
constexpr uint32_t kMaxLength = 0xF;
// The shift binds tighter than the OR, so dcl comes out as 0x0200001F: two tokens follow, usage
// and register. def and defi count five, the register and its four values.
constexpr uint32_t kDclToken = kD3d9OpDcl | 2u << kLengthShift;
constexpr uint32_t kDefiToken = kD3d9OpDefi | 5u << kLengthShift;
constexpr uint32_t kDefToken = kD3d9OpDef | 5u << kLengthShift;
constexpr uint32_t kUsageTokenBase = 0x80000000u;
// aL and iN as the operands of loop.
constexpr FfeOperand kLoopCounterOperand = {0xF0E40800u, 0};

// True when `n` more tokens fit; otherwise marks the writer overflowed.
bool room(FfeTokenWriter* w, uint32_t n) {
  // The subtraction cannot wrap, because tokens are only put after room() has granted them and
  // count therefore stays within capacity. The overflow mark is sticky: a later, shorter write
  // that would fit is refused too, so no program continues past a gap.
  if (w->overflowed || !w->tokens || w->capacity - w->count < n) {
    w->overflowed = 1;
    return false;
  }
  return true;
}

// Checks nothing itself; the caller must have reserved the whole group of tokens through room()
// first.
void put(FfeTokenWriter* w, uint32_t token) { w->tokens[w->count++] = token; }

}  // namespace

void ffeBeginTokenProgram(FfeTokenWriter* writer, uint32_t* buffer, uint32_t capacity, uint32_t versionToken) {
  writer->tokens = buffer;
  // A null buffer gets capacity 0, so the version token already fails, the writer is marked
  // overflowed and ffeEndTokenProgram returns 0.
  writer->capacity = buffer ? capacity : 0;
  writer->count = 0;
  writer->overflowed = 0;
  if (room(writer, 1)) put(writer, versionToken);
}

void ffeWriteInstruction(FfeTokenWriter* writer, uint32_t opcode, const FfeOperand* target, const FfeOperand* sources,
                         uint32_t count) {
  // target->relative is added as a number, so it must be 0 or 1 to agree with the single relative
  // token written for it below.
  uint32_t length = target ? 1 + target->relative : 0;
  for (uint32_t i = 0; i < count; ++i) length += 1 + (sources[i].relative ? 1 : 0);
  // The length field has four bits: a longer instruction is not writable.
  if (length > kMaxLength) {
    writer->overflowed = 1;
    return;
  }
  // Opcode and parameters are reserved together, so an instruction is written whole or not at all.
  if (!room(writer, 1 + length)) return;
  // A mul with a target and two plain sources gives 0x03000005; if one source is loop-relative,
  // the length becomes 4 and the token 0x04000005.
  put(writer, (opcode & 0xFFFFu) | length << kLengthShift);
  if (target) {
    put(writer, target->token);
    if (target->relative) put(writer, kD3d9LoopRelativeToken);
  }
  for (uint32_t i = 0; i < count; ++i) {
    put(writer, sources[i].token);
    if (sources[i].relative) put(writer, kD3d9LoopRelativeToken);
  }
}

void ffeWriteOp1(FfeTokenWriter* writer, uint32_t opcode, FfeOperand target, FfeOperand a) {
  ffeWriteInstruction(writer, opcode, &target, &a, 1);
}

void ffeWriteOp2(FfeTokenWriter* writer, uint32_t opcode, FfeOperand target, FfeOperand a, FfeOperand b) {
  const FfeOperand sources[2] = {a, b};
  ffeWriteInstruction(writer, opcode, &target, sources, 2);
}

void ffeWriteOp3(FfeTokenWriter* writer, uint32_t opcode, FfeOperand target, FfeOperand a, FfeOperand b,
                 FfeOperand c) {
  const FfeOperand sources[3] = {a, b, c};
  ffeWriteInstruction(writer, opcode, &target, sources, 3);
}

void ffeWriteInputDeclaration(FfeTokenWriter* writer, uint32_t usage, uint32_t usageIndex, uint32_t inputRegister) {
  if (!room(writer, 3)) return;
  put(writer, kDclToken);
  // The usage sits in the low five bits and its index in bits 16-19: texture coordinate 3 gives
  // 0x80030005.
  put(writer, kUsageTokenBase | (usage & 0x1Fu) | (usageIndex & 0xFu) << 16);
  const uint32_t mask = usage == kD3d9UsagePointSize ? kD3d9MaskX : kD3d9MaskXyzw;
  put(writer, ffeDst(kD3d9RegInput, inputRegister, mask).token);
}

void ffeWriteIntegerConstant(FfeTokenWriter* writer, uint32_t number, int32_t count, int32_t initial, int32_t step) {
  if (!room(writer, 6)) return;
  put(writer, kDefiToken);
  put(writer, ffeDst(kD3d9RegConstInt, number).token);
  put(writer, static_cast<uint32_t>(count));
  put(writer, static_cast<uint32_t>(initial));
  put(writer, static_cast<uint32_t>(step));
  put(writer, 0);
}

void ffeWriteFloatConstant(FfeTokenWriter* writer, uint32_t number, const float values[4]) {
  if (!room(writer, 6)) return;
  put(writer, kDefToken);
  put(writer, ffeDst(kD3d9RegConst, number).token);
  for (int i = 0; i < 4; ++i) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the value: 1.0f becomes the token 0x3F800000.
    std::memcpy(&bits, &values[i], sizeof(bits));
    put(writer, bits);
  }
}

void ffeWriteLoop(FfeTokenWriter* writer, uint32_t integerConstant) {
  // loop has no target; aL goes in as the first source, which gives length 2 and the opcode token
  // 0x0200001B.
  const FfeOperand sources[2] = {kLoopCounterOperand, ffeSrc(kD3d9RegConstInt, integerConstant)};
  ffeWriteInstruction(writer, kD3d9OpLoop, nullptr, sources, 2);
}

void ffeWriteEndLoop(FfeTokenWriter* writer) { ffeWriteInstruction(writer, kD3d9OpEndLoop, nullptr, nullptr, 0); }

uint32_t ffeEndTokenProgram(FfeTokenWriter* writer) {
  // The end token needs a slot of its own, so a program that has filled the buffer exactly also
  // returns 0.
  if (!room(writer, 1)) return 0;
  put(writer, kD3d9EndToken);
  return writer->count;
}

}  // namespace zticd
