// ATI_fragment_shader definitions translated call by call into pixel-shader
// tokens of version 1.4: routing operations become texture-coordinate
// copies, texture loads or moves; colour and alpha operations become
// arithmetic instructions (an alpha operation that follows a colour
// operation of its kind is co-issued with it). The first pass is staged in
// the object's record; the second pass keeps its routing and arithmetic
// apart until the end of the definition joins them behind the first.
// Registers a pass reads before writing them are first set from constant 8,
// (0, 0, 0, 1), which also gives GL_ZERO and GL_ONE.
#include "ffshader/afs_translate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "ffshader/hwp_shaders.h"
#include "hw/device/hw_backend_ops.h"

namespace zticd {

namespace {

// Classes decide which alpha operation may follow a colour operation. They start at 1 because 0 in
// lastColorClass means that no colour operation is waiting for a partner.
constexpr uint32_t kClassPlain = 1;
constexpr uint32_t kClassDot2Add = 2;
constexpr uint32_t kClassDot3 = 3;
constexpr uint32_t kClassDot4 = 4;

// Both flags live in operationFlags for the length of one operation; arithmetic() clears them
// before it returns.
constexpr uint32_t kFlagFailed = 0x1;
constexpr uint32_t kFlagRotate = 0x2;

constexpr uint32_t kRegTemp = 0;
constexpr uint32_t kRegInput = 1;
constexpr uint32_t kRegConst = 2;
constexpr uint32_t kRegTexture = 3;

constexpr uint32_t kOpMov = 0x01;
constexpr uint32_t kOpTexCoord = 0x40;
constexpr uint32_t kOpTexLoad = 0x42;
constexpr uint32_t kOpDefine = 0x05000051;  // def, five operand tokens
constexpr uint32_t kEndToken = 0x0000FFFF;
// mov rk.mask, c8
constexpr uint32_t kSourceConstantEight = 0xA0E40008;

// Both object kinds start with the same three fields.
struct ShaderObjectHead {
  int32_t refCount;
  uint32_t flags;
  void* hwRecord;
};
// evsHwFreeShader reaches hwRecord through this head whichever object kind it is given, so a
// shifted field would make it free the wrong pointer.
static_assert(offsetof(AfsShaderObject, hwRecord) == offsetof(ShaderObjectHead, hwRecord));
static_assert(offsetof(EvsShaderObject, hwRecord) == offsetof(ShaderObjectHead, hwRecord));

// One colour or alpha operation on its way to an emitter. Only the first `count` entries of the
// argument arrays are filled, and coIssue stays 0 until arithmetic() decides to pair the
// operation.
struct AfsOperation {
  uint32_t op;
  uint32_t coIssue;
  uint32_t dst;
  uint32_t mask;  // 8 for alpha operations
  uint32_t mod;
  uint32_t count;
  uint32_t arg[3];
  uint32_t rep[3];
  uint32_t argMod[3];
};

using AfsEmitFn = void (*)(GlContext* gc, AfsShaderObject* shader, AfsHwShaderRecord* rec, const AfsOperation& op);

AfsHwShaderRecord* recordOf(AfsShaderObject* shader) { return static_cast<AfsHwShaderRecord*>(shader->hwRecord); }

// Marks the object in two places: the status bit keeps afsHwEndFragmentShader from compiling, and
// hwError keeps the selection from putting its shader on the pixel stage. Nothing is unwound, so
// callers must return on their own.
void fail(AfsShaderObject* shader) {
  shader->status |= kAfsStatusInvalid;
  shader->hwError |= 1;
}

// The register type is split: its low three bits go to bits 28 to 30, the next two to bits 11 and
// 12. Type 2, number 8, swizzle 0xE4 and modifier 0 give 0xA0E40008, the value of
// kSourceConstantEight.
uint32_t sourceToken(uint32_t type, uint32_t number, uint32_t swizzle, uint32_t modifier) {
  return 0x80000000u | (type & 7) << 28 | modifier << 24 | swizzle << 16 | (type >> 3 & 3) << 11 | number;
}

// Temporary n of GL_REG_n_ATI, or kAfsTemporaries when it is none the chip has.
uint32_t temporaryOf(uint32_t reg) {
  // The subtraction is unsigned, so a name below GL_REG_0_ATI wraps to a huge number and the
  // single comparison rejects it too.
  const uint32_t n = reg - GL_REG_0_ATI;
  return n < kAfsTemporaries ? n : kAfsTemporaries;
}

// Component masks of the temporaries are packed four bits per register: mask 0x7 on register 2
// gives 0x700. Anything that is not a temporary gives 0 and so drops out of the read and write
// tracking.
uint32_t nibbleOf(uint32_t reg, uint32_t mask) {
  const uint32_t n = temporaryOf(reg);
  return n < kAfsTemporaries ? mask << 4 * n : 0;
}

// Checks the room at the current cursor without moving it. Cursor and limit are switched together
// when a phase changes, so the check holds for whichever area is being filled.
bool reserve(AfsShaderObject* shader, AfsHwShaderRecord* rec, uint32_t words) {
  if (rec->instructionCursor + words <= rec->instructionLimit) return true;
  fail(shader);
  return false;
}

// Writes without checking the room; reserve() for three words has to succeed first.
void emit(AfsHwShaderRecord* rec, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t* p = rec->instructionCursor;
  p[0] = a;
  p[1] = b;
  p[2] = c;
  rec->instructionCursor = p + 3;
}

// A constant's definition below the definition base; a second definition of
// the same constant replaces the first's values.
void defineConstant(AfsShaderObject* shader, AfsHwShaderRecord* rec, uint32_t index, const float* value) {
  // Definitions grow downwards from definitionBase, six words each. The offset is the distance
  // below that base, so the first constant defined has offset 6 and the second 12, and a later
  // redefinition finds its words without a search.
  AfsTranslation& t = rec->translation;
  uint32_t* def;
  if (t.constantsDefined & 1u << index) {
    def = rec->definitionBase - t.definitionOffset[index];
  } else {
    if (rec->definitionCursor - 6 <= rec->builder.buffer) return fail(shader);  // the version token needs a word
    rec->definitionCursor -= 6;
    rec->definitionCount += 6;
    def = rec->definitionCursor;
    t.definitionOffset[index] = static_cast<uint32_t>(rec->definitionBase - def);
    t.constantsDefined |= 1u << index;
  }
  def[0] = kOpDefine;
  def[1] = 0xA00F0000u | index;
  std::memcpy(def + 2, value, 4 * sizeof(float));
}

// Done on demand, so a program that never needs constant 8 does not carry its six words. Repeated
// calls do nothing once the constant is defined.
void defineConstantEight(AfsShaderObject* shader, AfsHwShaderRecord* rec) {
  static const float kZeroOne[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!(rec->translation.constantsDefined & 1u << kAfsConstantEight))
    defineConstant(shader, rec, kAfsConstantEight, kZeroOne);
}

// ---- phases ----

void startSecondPass(AfsShaderObject* shader, AfsHwShaderRecord* rec, AfsDefinitionState& d) {
  AfsTranslation& t = rec->translation;
  // The cursor still points at the end of the first pass in the staging area. It is kept because
  // afsHwAssembleSecondPass appends there, while the cursor itself moves to the routing array.
  t.savedCursor = rec->instructionCursor;
  rec->instructionCursor = &t.routing[0][0];
  rec->instructionLimit = &t.routing[0][0] + 3 * kAfsRoutingOps;
  // Counts the routing operation that caused the switch, which route() has yet to emit;
  // enterRouting counts the later ones.
  t.routingCount = 1;
  shader->status |= kAfsStatusTwoPass;
  // The first pass's writes are kept for the routing reads of the second pass, which may use them.
  // The pass's own masks start empty, so a register may be routed again.
  t.firstPassWrites = t.passWrites;
  t.passWrites = 0;
  t.groupWrites = 0;
  t.currentReadBeforeWrite = &t.readBeforeWrite[1];
  d.currentPassInstructions = &d.pass2Instructions;
}

// Moves the definition to the phase a routing operation needs. Routing after first-pass arithmetic
// opens the second pass; routing after second-pass arithmetic fails, as there is no third. The
// failed phase has no case of its own, so it stays failed.
bool enterRouting(AfsShaderObject* shader, AfsHwShaderRecord* rec, AfsDefinitionState& d) {
  switch (d.phase) {
    case kAfsPhaseBegun:
    case kAfsPhaseFirstRouting: d.phase = kAfsPhaseFirstRouting; break;
    case kAfsPhaseFirstArithmetic:
      startSecondPass(shader, rec, d);
      d.phase = kAfsPhaseSecondRouting;
      break;
    case kAfsPhaseSecondRouting: ++rec->translation.routingCount; break;
    default: d.phase = kAfsPhaseFailed; break;
  }
  // A routing operation ends any pairing: an alpha operation after it cannot be co-issued with a
  // colour operation from before it.
  d.lastColorClass = 0;
  if (d.phase != kAfsPhaseFailed) return true;
  fail(shader);
  return false;
}

// Arithmetic may open a definition without routing. In the first pass it continues in the staging
// area right behind the routing tokens, so the cursor is left alone there.
bool enterArithmetic(AfsShaderObject* shader, AfsHwShaderRecord* rec, AfsDefinitionState& d) {
  switch (d.phase) {
    case kAfsPhaseBegun:
    case kAfsPhaseFirstArithmetic:
    case kAfsPhaseFirstRouting: d.phase = kAfsPhaseFirstArithmetic; break;
    case kAfsPhaseSecondRouting:
      // Second-pass arithmetic gets an area of its own, because the routing before it can still
      // grow by copy instructions when the passes are joined.
      rec->instructionCursor = rec->translation.secondArithmetic;
      rec->instructionLimit = rec->translation.secondArithmetic + kAfsSecondArithmeticWords;
      d.phase = kAfsPhaseSecondArithmetic;
      break;
    case kAfsPhaseSecondArithmetic: break;
    default: d.phase = kAfsPhaseFailed; break;
  }
  if (d.phase != kAfsPhaseFailed) return true;
  fail(shader);
  return false;
}

// ---- routing ----

// Swizzle byte and source modifier of a routing swizzle (false: none).
bool afsHwTexSwizzle(uint32_t swizzle, uint32_t* byte, uint32_t* modifier) {
  switch (swizzle) {
    case GL_SWIZZLE_STR_ATI: *byte = 0xE4, *modifier = 0; return true;
    // The swizzle holds two bits per component, lowest first: 0xF4 picks x, y, w, w, so the third
    // coordinate comes from w where 0xE4 takes z.
    case GL_SWIZZLE_STQ_ATI: *byte = 0xF4, *modifier = 0; return true;
    case GL_SWIZZLE_STR_DR_ATI: *byte = 0xE4, *modifier = 9; return true;  // divide by z
    case GL_SWIZZLE_STQ_DQ_ATI: *byte = 0xF4, *modifier = 10; return true; // divide by w
    default: return false;
  }
}

// Register type and number of a routing coordinate (false: none).
bool afsHwTexSource(uint32_t coord, uint32_t* type, uint32_t* number) {
  if (coord >= GL_TEXTURE0 && coord <= GL_TEXTURE7) {
    *type = kRegTexture, *number = coord - GL_TEXTURE0;
    return true;
  }
  if (temporaryOf(coord) < kAfsTemporaries) {
    *type = kRegTemp, *number = temporaryOf(coord);
    return true;
  }
  return false;
}

// Components the swizzle takes from the source: x, y, z for the STR forms (0x7) and x, y, w for
// the STQ forms (0xB). An unknown swizzle counts as reading all four; route() rejects it later.
uint32_t routingReadMask(uint32_t swizzle) {
  switch (swizzle) {
    case GL_SWIZZLE_STR_ATI:
    case GL_SWIZZLE_STR_DR_ATI: return 0x7;
    case GL_SWIZZLE_STQ_ATI:
    case GL_SWIZZLE_STQ_DQ_ATI: return 0xB;
    default: return 0xF;
  }
}

void route(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t coord, uint32_t swizzle, bool sample) {
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!rec) return fail(shader);
  AfsDefinitionState& d = gc->afs.definition;
  AfsTranslation& t = rec->translation;
  // Routing reads see the values from before the pass, so they are compared with the first pass's
  // writes and not with this group's. During the first pass that mask is zero, and every temporary
  // component read is marked for initialisation.
  const uint32_t readMask = nibbleOf(coord, routingReadMask(swizzle));
  const uint32_t writeMask = nibbleOf(dst, 0xF);
  // Has to come before the groupWrites test: entering the second pass clears that mask, and
  // without this a register routed in both passes would be refused.
  if (!enterRouting(shader, rec, d)) return;
  // A register can be the destination of one routing operation per pass.
  if (t.groupWrites & writeMask) return fail(shader);
  t.groupWrites |= writeMask;
  t.passWrites |= writeMask;
  const uint32_t result = temporaryOf(dst);
  uint32_t swizzleByte, modifier, type, number;
  if (result >= kAfsTemporaries || !afsHwTexSwizzle(swizzle, &swizzleByte, &modifier) ||
      !afsHwTexSource(coord, &type, &number))
    return fail(shader);
  *t.currentReadBeforeWrite |= readMask & ~t.firstPassWrites;
  // Sampling writes all four components. Passing a coordinate writes three, as a coordinate copy
  // from a texture set or as a plain move from a temporary.
  uint32_t opcode = kOpTexLoad, mask = 0xF;
  if (!sample) opcode = type == kRegTexture ? kOpTexCoord : kOpMov, mask = 0x7;
  // Both ends of a second-pass routing operation are noted so that the joining step does not pick
  // one of them to hold a copy.
  if (d.phase == kAfsPhaseSecondRouting) {
    t.routedRegisters |= 1u << result;
    if (type == kRegTemp) t.routedRegisters |= 1u << number;
  }
  if (!reserve(shader, rec, 3)) return;
  // Passing GL_TEXTURE0 with the STR swizzle to GL_REG_1_ATI emits 0x40, 0x80070001, 0xB0E40000.
  emit(rec, opcode, 0x80000000u | mask << 16 | result, sourceToken(type, number, swizzleByte, modifier));
}

// ---- arithmetic ----

uint32_t operationClass(uint32_t op) {
  switch (op) {
    case GL_DOT3_ATI: return kClassDot3;
    case GL_DOT4_ATI: return kClassDot4;
    case GL_DOT2_ADD_ATI: return kClassDot2Add;
    default: return kClassPlain;
  }
}

// Without replication all four components count as read, even for operations that use fewer, such
// as a three-component dot product.
uint32_t replicateReadMask(uint32_t rep) {
  switch (rep) {
    case GL_RED: return 0x1;
    case GL_GREEN: return 0x2;
    case GL_BLUE: return 0x4;
    case GL_ALPHA: return 0x8;
    default: return 0xF;
  }
}

// Replication repeats one two-bit selector four times: green is selector 1, giving binary
// 01010101, or 0x55.
uint32_t replicateSwizzle(uint32_t rep) {
  switch (rep) {
    case GL_RED: return 0x00;
    case GL_GREEN: return 0x55;
    case GL_BLUE: return 0xAA;
    case GL_ALPHA: return 0xFF;
    default: return 0xE4;
  }
}

// Source modifier of an argument modifier; 0xFF for the combinations the
// token format has no modifier for (complement with scale, negation or bias).
uint32_t argumentModifier(uint32_t m) {
  switch (m) {
    case 0: return 0;
    case GL_2X_BIT_ATI: return 7;
    case GL_COMP_BIT_ATI: return 6;
    case GL_NEGATE_BIT_ATI: return 1;
    case GL_NEGATE_BIT_ATI | GL_2X_BIT_ATI: return 8;
    case GL_BIAS_BIT_ATI: return 2;
    // Bias with doubling computes 2 * (x - 0.5), which spreads 0..1 over -1..1: 0.75 becomes 0.5,
    // and -0.5 with negation as well.
    case GL_BIAS_BIT_ATI | GL_2X_BIT_ATI: return 4;
    case GL_BIAS_BIT_ATI | GL_NEGATE_BIT_ATI: return 3;
    case GL_BIAS_BIT_ATI | GL_NEGATE_BIT_ATI | GL_2X_BIT_ATI: return 5;
    default: return 0xFF;
  }
}

// Shift field of a result modifier without its saturate bit; 0xFF: none.
uint32_t resultShift(uint32_t m) {
  // The field is a signed four-bit power of two: 8X is 3, one half is -1 (0xF) and one eighth is
  // -3 (0xD). Combined scale bits match no case and are refused.
  switch (m) {
    case 0: return 0;
    case GL_2X_BIT_ATI: return 1;
    case GL_4X_BIT_ATI: return 2;
    case GL_8X_BIT_ATI: return 3;
    case GL_HALF_BIT_ATI: return 0xF;
    case GL_QUARTER_BIT_ATI: return 0xE;
    case GL_EIGHTH_BIT_ATI: return 0xD;
    default: return 0xFF;
  }
}

// One argument as a source token; false when it has no register.
bool argumentSource(AfsShaderObject* shader, AfsHwShaderRecord* rec, uint32_t arg, uint32_t rep, uint32_t mod,
                    uint32_t* token) {
  uint32_t type, number, swizzle = replicateSwizzle(rep);
  if (temporaryOf(arg) < kAfsTemporaries) {
    type = kRegTemp, number = temporaryOf(arg);
  } else if (arg >= GL_CON_0_ATI && arg <= GL_CON_7_ATI) {
    type = kRegConst, number = arg - GL_CON_0_ATI;
    // Remembered for the constant upload, which sends the constants read here that the definition
    // does not set itself.
    shader->constantsRead |= 1u << number;
  } else if (arg == GL_PRIMARY_COLOR_ARB || arg == GL_SECONDARY_INTERPOLATOR_ATI) {
    type = kRegInput, number = arg == GL_PRIMARY_COLOR_ARB ? 0 : 1;
    // The interpolator reads are recorded only until the second pass begins.
    if (!(shader->status & kAfsStatusTwoPass))
      shader->status |= number ? kAfsStatusReadsSecondary : kAfsStatusReadsPrimary;
  } else if (arg == GL_ZERO || arg == GL_ONE) {
    defineConstantEight(shader, rec);
    type = kRegConst, number = kAfsConstantEight;
    // Constant 8 is (0, 0, 0, 1), so replicating x gives zero and replicating w gives one; the
    // caller's replication makes no difference to either.
    swizzle = arg == GL_ZERO ? 0x00 : 0xFF;
  } else {
    return false;
  }
  const uint32_t modifier = argumentModifier(mod);
  if (modifier == 0xFF) return false;
  *token = sourceToken(type, number, swizzle, modifier);
  return true;
}

// Indexed by the operation minus GL_MOV_ATI, in step with kOperationTable; the zero entries are
// those without an emitter there.
constexpr uint32_t kArithmeticOpcodes[12] = {0x01, 0, 0x02, 0x05, 0x03, 0x08, 0x09, 0x04, 0x12, 0x50, 0x58, 0};

void afsHwEmitArithmetic(GlContext*, AfsShaderObject* shader, AfsHwShaderRecord* rec, const AfsOperation& op) {
  AfsTranslation& t = rec->translation;
  const uint32_t index = op.op - GL_MOV_ATI;
  // GL takes the condition as the third argument, the instruction as its first source, so
  // arguments a1, a2, a3 are emitted as a3, a1, a2.
  if (op.op == GL_CND_ATI || op.op == GL_CND0_ATI) t.operationFlags |= kFlagRotate;
  const uint32_t result = temporaryOf(op.dst);
  const uint32_t shift = resultShift(op.mod & ~GL_SATURATE_BIT_ATI);
  if (result >= kAfsTemporaries || shift == 0xFF) {
    t.operationFlags |= kFlagFailed;
    return;
  }
  if (!reserve(shader, rec, op.count + 2)) return;
  uint32_t* p = rec->instructionCursor;
  // Bit 30 of the opcode token marks co-issue: a paired alpha add is 0x40000002.
  p[0] = kArithmeticOpcodes[index] | op.coIssue << 30;
  // GL_NONE as a colour mask means all of red, green and blue. Alpha operations arrive with mask 8
  // and pass through unchanged.
  const uint32_t mask = op.mask == GL_NONE ? 0x7 : op.mask;
  // GL_REG_0_ATI with no mask, doubled and saturated, gives 0x81170000: shift 1 in bits 24 to 27,
  // saturate in bit 20, mask 7 in bits 16 to 19.
  p[1] = 0x80000000u | shift << 24 | ((op.mod & GL_SATURATE_BIT_ATI) ? 1u : 0u) << 20 | mask << 16 | result;
  static constexpr uint32_t kPlain[3] = {0, 1, 2};
  static constexpr uint32_t kRotated[3] = {2, 0, 1};  // the condition first
  const uint32_t* order = (t.operationFlags & kFlagRotate) ? kRotated : kPlain;
  for (uint32_t i = 0; i < op.count; ++i) {
    const uint32_t a = order[i];
    if (!argumentSource(shader, rec, op.arg[a], op.rep[a], op.argMod[a], &p[2 + i])) {
      t.operationFlags |= kFlagFailed;
      return;
    }
  }
  // The cursor moves only after every argument has a token, so a failed operation leaves no
  // partial instruction in the stream.
  rec->instructionCursor = p + op.count + 2;
}

struct AfsOpEntry {
  uint32_t op;
  AfsEmitFn emit;
};

// Must stay in the numeric order of the GL operation names, since arithmetic() indexes it by op -
// GL_MOV_ATI. A null emitter makes the operation fail the object.
constexpr AfsOpEntry kOperationTable[12] = {
    {GL_MOV_ATI, afsHwEmitArithmetic},  {0x8962, nullptr},
    {GL_ADD_ATI, afsHwEmitArithmetic},  {GL_MUL_ATI, afsHwEmitArithmetic},
    {GL_SUB_ATI, afsHwEmitArithmetic},  {GL_DOT3_ATI, afsHwEmitArithmetic},
    {GL_DOT4_ATI, afsHwEmitArithmetic}, {GL_MAD_ATI, afsHwEmitArithmetic},
    {GL_LERP_ATI, afsHwEmitArithmetic}, {GL_CND_ATI, afsHwEmitArithmetic},
    {GL_CND0_ATI, afsHwEmitArithmetic}, {GL_DOT2_ADD_ATI, nullptr},
};

// Common path of the colour and alpha operations: it enters the phase, checks the pairing, updates
// the read and write masks and hands over to the emitter. Tokens land wherever enterArithmetic has
// pointed the cursor.
void arithmetic(GlContext* gc, AfsShaderObject* shader, bool alpha, AfsOperation& op) {
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!rec) return fail(shader);
  AfsDefinitionState& d = gc->afs.definition;
  AfsTranslation& t = rec->translation;
  uint32_t reads = 0;
  for (uint32_t i = 0; i < op.count; ++i) reads |= nibbleOf(op.arg[i], replicateReadMask(op.rep[i]));
  const uint32_t writes = nibbleOf(op.dst, alpha ? 0x8 : (op.mask == GL_NONE ? 0x7 : op.mask));
  if (!enterArithmetic(shader, rec, d)) return;
  const uint32_t cls = operationClass(op.op);
  if (!alpha) {
    ++*d.currentPassInstructions;
    d.lastColorClass = cls;
  } else {
    const uint32_t last = d.lastColorClass;
    // A colour DOT4 must be followed by an alpha DOT4, and an alpha DOT3 or DOT2_ADD needs a
    // colour operation of its own class before it. So an alpha MOV is refused after a DOT4 but
    // accepted after a DOT3.
    if ((last == kClassDot4 && cls != kClassDot4) || ((cls == kClassDot3 || cls == kClassDot2Add) && cls != last))
      return fail(shader);
    // A paired alpha operation shares its colour operation's slot and is not counted again.
    // Clearing the class keeps a second alpha operation in a row from joining the same pair.
    if (last != 0) {
      op.coIssue = 1;
      d.lastColorClass = 0;
    } else {
      ++*d.currentPassInstructions;
    }
  }
  *t.currentReadBeforeWrite |= reads & ~t.passWrites;
  // Writes are added after the reads have been compared, so an operation that reads its own
  // destination for the first time still gets that register initialised.
  t.passWrites |= writes;
  const uint32_t index = op.op - GL_MOV_ATI;
  // The index is unsigned, so an operation below GL_MOV_ATI wraps and fails the range test as
  // well.
  if (index >= 12 || !kOperationTable[index].emit) return fail(shader);
  kOperationTable[index].emit(gc, shader, rec, op);
  if (t.operationFlags & kFlagFailed) fail(shader);
  // Without this the rotated argument order of a conditional would carry over to the next
  // operation.
  t.operationFlags = 0;
  // Refreshed after each operation, because joining the passes needs the length. It stays 0 when
  // the second pass has routing but no arithmetic.
  if (d.phase == kAfsPhaseSecondArithmetic)
    t.secondArithmeticCount = static_cast<uint32_t>(rec->instructionCursor - t.secondArithmetic);
}

AfsOperation operation(uint32_t op, uint32_t dst, uint32_t mask, uint32_t mod, uint32_t count) {
  AfsOperation o{};
  o.op = op, o.dst = dst, o.mask = mask, o.mod = mod, o.count = count;
  return o;
}

void setArgument(AfsOperation& o, uint32_t i, uint32_t arg, uint32_t rep, uint32_t mod) {
  o.arg[i] = arg, o.rep[i] = rep, o.argMod[i] = mod;
}

// ---- end of a definition ----

// Moves constant 8 into the components of every register that the pass
// reads before writing them; false when there is no room.
uint32_t* writeInitialisations(uint32_t* p, const uint32_t* limit, uint32_t readBeforeWrite) {
  for (uint32_t k = 0; k < kAfsTemporaries && p; ++k) {
    const uint32_t m = readBeforeWrite >> 4 * k & 0xF;
    if (!m) continue;
    if (p + 3 > limit) return nullptr;
    // A mask of 0x0700 yields one move, 0x01, 0x80070002, 0xA0E40008: red, green and blue of
    // register 2 become 0. An alpha component initialised this way becomes 1.
    p[0] = kOpMov;
    p[1] = 0x80000000u | m << 16 | k;
    p[2] = kSourceConstantEight;
    p += 3;
  }
  return p;
}

// Looks at the third token of a routing operation, its source, and undoes the split register type
// of sourceToken. A texture coordinate with the same number does not match.
bool readsTemporary(const uint32_t* routing, uint32_t reg) {
  const uint32_t source = routing[2];
  return (source >> 28 & 7) == kRegTemp && (source >> 11 & 3) == 0 && (source & 0x7FF) == reg;
}

// Joins the second pass behind the first inside the staging area: the
// initialising moves of the second pass, its routing operations (each one
// whose result a later one reads hands that reader a copy made before it
// runs, so that all of them read the values from before the pass), then its
// arithmetic. Returns the end of the staged program, or null.
uint32_t* afsHwAssembleSecondPass(AfsShaderObject* shader, AfsHwShaderRecord* rec) {
  AfsTranslation& t = rec->translation;
  uint32_t rewritten[kAfsRewrittenRoutingWords];
  uint32_t words = 0;
  uint32_t nextFree = 0;
  // routingCount also counts operations that found no room, so it is capped at the size of the
  // array.
  const uint32_t count = t.routingCount < kAfsRoutingOps ? t.routingCount : kAfsRoutingOps;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t result = t.routing[i][1] & 0x7FF;
    bool read = false;
    // Only later operations matter: an earlier one has already read the register by the time
    // operation i overwrites it.
    for (uint32_t j = i + 1; j < count; ++j) read = read || readsTemporary(t.routing[j], result);
    if (read) {
      while (nextFree < kAfsTemporaries && (t.routedRegisters >> nextFree & 1)) ++nextFree;
      if (nextFree >= kAfsTemporaries) {
        fail(shader);
        return nullptr;
      }
      // Example: r1 takes r0, then r0 takes r1. Register 2 is the first one not routed, so the
      // result is r2 = r1, r1 = r0, r0 = r2, and the second operation still sees the old r1.
      // Advancing nextFree gives each copy its own register.
      const uint32_t copy = nextFree++;
      for (uint32_t j = i + 1; j < count; ++j)
        if (readsTemporary(t.routing[j], result)) t.routing[j][2] = (t.routing[j][2] & ~0x7FFu) | copy;
      // All four components: a reader with the STQ swizzles reads w.
      rewritten[words++] = kOpMov;
      rewritten[words++] = 0x800F0000u | copy;
      rewritten[words++] = 0x80E40000u | result;
    }
    for (uint32_t k = 0; k < 3; ++k) rewritten[words++] = t.routing[i][k];
  }
  const uint32_t* limit = t.staging + kAfsStagingWords;
  // Writing starts at the end of the first pass, so the first pass's tokens stay in place and the
  // returned pointer ends one continuous program.
  uint32_t* p = writeInitialisations(t.savedCursor, limit, t.readBeforeWrite[1]);
  // The initialising moves are already written here; this checks the routing and the arithmetic
  // together before either is copied.
  if (!p || p + words + t.secondArithmeticCount > limit) {
    fail(shader);
    return nullptr;
  }
  std::memcpy(p, rewritten, words * sizeof(uint32_t));
  p += words;
  std::memcpy(p, t.secondArithmetic, t.secondArithmeticCount * sizeof(uint32_t));
  return p + t.secondArithmeticCount;
}

HwContext* hwContextOf(GlContext* gc) { return gc->hw.device.hwContext; }

// Compiles the builder's program into the shader slot (destroying what it
// held); false marks the object failed.
bool createShader(GlContext* gc, AfsShaderObject* shader, AfsHwShaderRecord* rec) {
  HwContext* hw = hwContextOf(gc);
  // The old shader goes before the new one is compiled, so after a failure the slot is null rather
  // than holding an outdated program.
  if (rec->shader) hwpDestroyShader(rec->shader, hw);
  rec->shader = nullptr;
  // Definitions end exactly where the instructions begin, so both counts form one block starting
  // at definitionCursor.
  const uint32_t count = rec->definitionCount + rec->instructionCount;
  if (hw && count && hwpCreatePixelShader(hw, rec->definitionCursor, count, &rec->shader)) {
    // Set only on success; afsHwBuildShader then sees equal generations and does not compile the
    // same program again.
    rec->builtGeneration = rec->recordedGeneration;
    return true;
  }
  fail(shader);
  return false;
}

AfsHwShaderRecord* createRecord(GlContext* gc, AfsShaderObject* shader) {
  auto* rec = static_cast<AfsHwShaderRecord*>(
      hwCreateShaderRecord(gc, sizeof(AfsHwShaderRecord), kAfsBufferWords, 3, 1, 4, shader->name));
  if (!rec) return nullptr;
  rec->definitionBase = rec->builder.buffer + kAfsDefinitionWords;
  // Both areas share this address: definitions grow down from it and instructions up, which makes
  // the finished program contiguous without moving either.
  rec->instructionBase = rec->definitionBase;
  rec->definitionCursor = rec->definitionBase;
  // Instructions are staged apart from the buffer because the initialising moves that go in front
  // of them are known only at the end of the definition.
  rec->instructionCursor = rec->translation.staging;
  rec->instructionLimit = rec->translation.staging + kAfsStagingWords;
  rec->ownerValue = shader->name;
  shader->hwRecord = rec;
  return rec;
}

// The base has to stay the first member: allocateBuffer receives its address and casts it back to
// the whole structure.
struct RecordAllocator {
  HwTokenAllocator base;
  GlContext* gc;
  uint32_t words;
};

void* allocateBuffer(HwTokenAllocator* allocator, uint32_t bytes) {
  auto* a = reinterpret_cast<RecordAllocator*>(allocator);
  // A request larger than the planned buffer is refused. A smaller one still gets all `words`
  // words, since the record's own cursors use the full size.
  if (bytes > a->words * sizeof(uint32_t)) return nullptr;
  return a->gc->services.calloc(a->gc, a->words, sizeof(uint32_t));
}

}  // namespace

// Allocates a record together with its token buffer. The record type must begin with
// HwShaderRecordHead, because the result is written and later freed through that head. Returns
// null, keeping no record, when either allocation or the builder's set-up fails.
void* hwCreateShaderRecord(GlContext* gc, uint32_t recordBytes, uint32_t bufferWords, uint32_t kind,
                           uint32_t major, uint32_t minor, uint32_t name) {
  auto* rec = static_cast<HwShaderRecordHead*>(gc->services.calloc(gc, 1, recordBytes));
  if (!rec) return nullptr;
  RecordAllocator allocator{{allocateBuffer}, gc, bufferWords};
  if (!hwInitShaderTokenBuilder(&rec->builder, &allocator.base, kind, major, minor, name)) {
    gc->services.free(gc, rec);
    return nullptr;
  }
  // Stores the full buffer size, which afsHwResetFragmentShader relies on to clear the whole
  // buffer.
  rec->builder.bufferBytes = bufferWords * static_cast<uint32_t>(sizeof(uint32_t));
  return rec;
}

// Also the place where an object gets its record. Resetting an object without one does nothing,
// and its operations then fail, so this has to run before a definition is recorded.
int32_t afsHwBuildShader(GlContext* gc, AfsShaderObject* shader, int32_t) {
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!rec) rec = createRecord(gc, shader);
  if (!rec || rec->builtGeneration == rec->recordedGeneration) return 0;
  return createShader(gc, shader, rec) ? 1 : 0;
}

// Frees the record of either shader object kind: compiled shader, token buffer, then the record
// that holds both pointers. Clearing hwRecord makes a second call harmless.
void evsHwFreeShader(GlContext* gc, void* object) {
  auto* head = static_cast<ShaderObjectHead*>(object);
  if (!head || !head->hwRecord) return;
  auto* rec = static_cast<HwShaderRecordHead*>(head->hwRecord);
  if (rec->shader) hwpDestroyShader(rec->shader, hwContextOf(gc));
  if (rec->builder.buffer) gc->services.free(gc, rec->builder.buffer);
  gc->services.free(gc, head->hwRecord);
  head->hwRecord = nullptr;
}

// Starts a definition by clearing tokens, masks and constants. The compiled shader is left in its
// slot, so the previous one lives until createShader replaces it.
void afsHwResetFragmentShader(GlContext* gc, AfsShaderObject* shader) {
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!rec) return;
  std::memset(rec->builder.buffer, 0, rec->builder.bufferBytes);
  std::memset(&rec->translation, 0, sizeof rec->translation);
  rec->definitionCursor = rec->definitionBase;
  rec->instructionCursor = rec->translation.staging;
  rec->instructionLimit = rec->translation.staging + kAfsStagingWords;
  rec->instructionCount = 0;
  rec->definitionCount = 0;
  // Set after the memset, which also wiped this pointer; the operations write through it without a
  // null test. The same holds for currentPassInstructions below.
  rec->translation.currentReadBeforeWrite = &rec->translation.readBeforeWrite[0];
  shader->constantsRead = 0;
  AfsDefinitionState& d = gc->afs.definition;
  std::memset(&d, 0, sizeof d);
  d.phase = kAfsPhaseBegun;
  d.currentPassInstructions = &d.pass1Instructions;
}

// Puts the final program together: version token, definitions, initialising moves, staged
// instructions, end token. A lone three-word move takes 5 words; if it reads an unwritten
// register, the extra move and constant 8 bring it to 14.
int32_t afsHwEndFragmentShader(GlContext* gc, AfsShaderObject* shader) {
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!rec) return 0;
  AfsTranslation& t = rec->translation;
  uint32_t* stagedEnd = rec->instructionCursor;
  if (shader->status & kAfsStatusTwoPass) stagedEnd = afsHwAssembleSecondPass(shader, rec);
  if (!stagedEnd) return 0;
  const uint32_t staged = static_cast<uint32_t>(stagedEnd - t.staging);
  const uint32_t* limit = rec->instructionBase + kAfsInstructionWords;
  uint32_t* p = writeInitialisations(rec->instructionBase, limit, t.readBeforeWrite[0]);
  // The extra word is for the end token.
  if (!p || p + staged + 1 > limit) {
    fail(shader);
    return 0;
  }
  std::memcpy(p, t.staging, staged * sizeof(uint32_t));
  p += staged;
  // Must precede the version token: that token goes directly below the last definition and has to
  // be the program's first word.
  if (t.readBeforeWrite[0] | t.readBeforeWrite[1]) defineConstantEight(shader, rec);
  *--rec->definitionCursor = rec->builder.versionToken;
  ++rec->definitionCount;
  *p++ = kEndToken;
  rec->instructionCount = static_cast<uint32_t>(p - rec->instructionBase);
  // Makes the two generations differ until a compile succeeds.
  ++rec->recordedGeneration;
  if (shader->status & kAfsStatusInvalid) return 0;
  return createShader(gc, shader, rec) ? 1 : 0;
}

void afsHwPassTexCoord(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t coord, uint32_t swizzle) {
  route(gc, shader, dst, coord, swizzle, false);
}

void afsHwSampleMap(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t interp, uint32_t swizzle) {
  route(gc, shader, dst, interp, swizzle, true);
}

void afsHwColorFragmentOp1(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMask,
                           uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1) {
  AfsOperation o = operation(op, dst, dstMask, dstMod, 1);
  setArgument(o, 0, a1, r1, m1);
  arithmetic(gc, shader, false, o);
}

void afsHwColorFragmentOp2(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMask,
                           uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2,
                           uint32_t m2) {
  AfsOperation o = operation(op, dst, dstMask, dstMod, 2);
  setArgument(o, 0, a1, r1, m1);
  setArgument(o, 1, a2, r2, m2);
  arithmetic(gc, shader, false, o);
}

void afsHwColorFragmentOp3(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMask,
                           uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2,
                           uint32_t m2, uint32_t a3, uint32_t r3, uint32_t m3) {
  AfsOperation o = operation(op, dst, dstMask, dstMod, 3);
  setArgument(o, 0, a1, r1, m1);
  setArgument(o, 1, a2, r2, m2);
  setArgument(o, 2, a3, r3, m3);
  arithmetic(gc, shader, false, o);
}

// Alpha operations take no destination mask from the caller; the fixed 8 selects the alpha
// component.
void afsHwAlphaFragmentOp1(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMod,
                           uint32_t a1, uint32_t r1, uint32_t m1) {
  AfsOperation o = operation(op, dst, 8, dstMod, 1);
  setArgument(o, 0, a1, r1, m1);
  arithmetic(gc, shader, true, o);
}

void afsHwAlphaFragmentOp2(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMod,
                           uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2, uint32_t m2) {
  AfsOperation o = operation(op, dst, 8, dstMod, 2);
  setArgument(o, 0, a1, r1, m1);
  setArgument(o, 1, a2, r2, m2);
  arithmetic(gc, shader, true, o);
}

void afsHwAlphaFragmentOp3(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMod,
                           uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2, uint32_t m2, uint32_t a3,
                           uint32_t r3, uint32_t m3) {
  AfsOperation o = operation(op, dst, 8, dstMod, 3);
  setArgument(o, 0, a1, r1, m1);
  setArgument(o, 1, a2, r2, m2);
  setArgument(o, 2, a3, r3, m3);
  arithmetic(gc, shader, true, o);
}

// The value becomes part of the program as a definition, unlike the global constants, which the
// selection code uploads. The next reset discards it.
void afsHwSetFragmentShaderConstant(GlContext*, AfsShaderObject* shader, uint32_t index, const float* value) {
  AfsHwShaderRecord* rec = recordOf(shader);
  if (!rec || index > kAfsConstantEight) return fail(shader);
  defineConstant(shader, rec, index, value);
}

}  // namespace zticd
