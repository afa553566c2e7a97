// Straight-line main functions of vertex and fragment stages to model-4
// tokens: float scalar and vector arithmetic, swizzles, constructors,
// uniforms (constant buffer 0, one register per vector or matrix column),
// attributes, varyings, gl_Position, gl_FragColor and 2D texture reads.
// Flow control is flattened, as the hardware runs it best: both sides of
// an if/else (and ?:) are computed and every variable written under a
// condition is kept or replaced with movc. for and while loops over a
// known integer or float counter, stepped by constants, with a constant
// bound and no break or continue are unrolled (the integer counter a
// constant in each turn); other for and while loops over a scalar counter
// run as a hardware loop (loop, breakc_z on the test, endloop), their break
// and continue as breakc_nz / continuec_nz on the condition in force. User
// functions are inlined (value parameters, one return at the end).
// Uniform arrays of float scalars and vectors are read at an index known
// only when running (int() of a float, a hardware loop's counter) as
// constants relative to that index made an integer.
// The built-in functions over float and vectors are the chip's own
// instructions (sqrt, rsq, exp, log, frc, round_ni, round_pi, min, max, dp2-4)
// or short sequences of them (pow as exp(y log x), mod, mix, step,
// smoothstep, clamp, sign, length, distance, normalize, cross, reflect,
// faceforward, refract); gl_FragCoord is the pixel position input.
// discard drops the pixel with discard_nz on the condition in force;
// do-while loops run on the hardware, tested at the end of each turn
// (continue in them is refused). Integer variables other than loop counters,
// boolean variables and the built-in state uniforms the link lists no state
// for are not translated: the stage then has no executable and the reason
// is logged.
#include "ztglsl_codegen.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <utility>
#include <set>

namespace ztglsl {

namespace {

// Opcodes and operand types of the model-4 format.
enum : uint32_t {
  kOpAdd = 0x00,
  kOpAnd = 0x01,
  kOpBreak = 0x02,
  kOpBreakc = 0x03,
  kOpContinue = 0x07,
  kOpContinuec = 0x08,
  kOpDiscard = 0x0D,
  kOpDiv = 0x0E,
  kOpDp2 = 0x0F,
  kOpDp3 = 0x10,
  kOpDp4 = 0x11,
  kOpEndloop = 0x16,
  kOpEq = 0x18,
  kOpExp = 0x19,
  kOpFrc = 0x1A,
  kOpFtoi = 0x1B,
  kOpGe = 0x1D,
  kOpItof = 0x2B,
  kOpLog = 0x2F,
  kOpLoop = 0x30,
  kOpLt = 0x31,
  kOpMad = 0x32,
  kOpMin = 0x33,
  kOpMax = 0x34,
  kOpMov = 0x36,
  kOpMovc = 0x37,
  kOpMul = 0x38,
  kOpNe = 0x39,
  kOpNot = 0x3B,
  kOpOr = 0x3C,
  kOpUtof = 0x56,
  kOpRet = 0x3E,
  kOpRoundNi = 0x41,
  kOpRoundPi = 0x42,
  kOpRsq = 0x44,
  kOpSqrt = 0x4B,
  kOpSample = 0x45,
  kOpDclResource = 0x58,
  kOpDclConstantBuffer = 0x59,
  kOpDclSampler = 0x5A,
  kOpDclInput = 0x5F,
  kOpDclInputPs = 0x62,
  kOpDclInputPsSiv = 0x64,
  kOpDclOutput = 0x65,
  kOpDclOutputSiv = 0x67,
  kOpDclTemps = 0x68,
};
// The test bit of a conditional instruction: taken when the value is not 0.
constexpr uint32_t kTestNonZero = 1u << 18;
enum : uint32_t { kTemp = 0, kInput = 1, kOutput = 2, kImmediate = 4, kSampler = 6, kResource = 7, kConstant = 8 };

struct Operand {
  uint32_t type = kTemp;
  uint32_t index = 0;
  uint32_t buffer = 0;  // the constant buffer of a constant
  uint8_t swizzle[4] = {0, 1, 2, 3};
  bool negate = false;
  bool absolute = false;  // |x|, taken before the negation
  float values[4] = {};
  int components = 4;
  int relative = -1;  // a constant read at its index plus this temporary's x (an integer)
};

// The system-value names of the varyings the back end must know: the
// position, the point size (the system's own name 256) the rasteriser takes
// for points, the clip vertex (257) that user clip planes are measured
// against, and the colours (258 to 261: primary, secondary, back primary,
// back secondary), which the linkage pairs by colour number and which flat
// shading gives the provoking vertex's value.
constexpr uint32_t kNamePosition = 1;
constexpr uint32_t kNamePointSize = 256;
constexpr uint32_t kNameClipVertex = 257;
constexpr uint32_t kNameColour = 258;
constexpr uint32_t kColours = 4;

uint32_t systemValueOf(uint32_t usage, uint32_t index) {
  if (usage == kGlslUsagePosition) return kNamePosition;
  if (usage == kGlslUsagePointSize) return kNamePointSize;
  if (usage == kGlslUsageClipVertex) return kNameClipVertex;
  if (usage == kGlslUsageColor && index < kColours) return kNameColour + index;
  return 0;
}

// Interpolation modes of a pixel input declaration (opcode bits 11-14):
// linear, and linear at the centroid, the mode of the colours, as the
// colour inputs of the Direct3D-9 pixel programs have it; that mark is the
// one the linkage turns into the flat-shading bit of the input.
constexpr uint32_t kInterpolateLinear = 2;
constexpr uint32_t kInterpolateLinearCentroid = 3;
// gl_FragCoord: the pixel's window position, the position system value,
// interpolated without perspective.
constexpr uint32_t kInterpolateLinearNoPerspective = 4;

struct Failure {
  std::string why;
  bool failsLink = false;  // the program does not link at all
};

class Generator {
 public:
  Generator(int stage, const LinkOutput& out, const std::map<std::string, glslang::TIntermAggregate*>& functions)
      : stage_(stage), out_(out), functions_(functions) {}

  void statement(TIntermNode* node) {
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) {
      if (a->getOp() == glslang::EOpFunctionCall) {
        call(a);
        return;
      }
      if (a->getOp() != glslang::EOpSequence) fail("a call or construct outside an assignment");
      for (TIntermNode* n : a->getSequence()) statement(n);
      return;
    }
    if (glslang::TIntermSelection* sel = node->getAsSelectionNode()) {
      selection(sel);
      return;
    }
    if (glslang::TIntermLoop* l = node->getAsLoopNode()) {
      loop(l);
      return;
    }
    if (glslang::TIntermBranch* br = node->getAsBranchNode()) {
      const glslang::TOperator flow = br->getFlowOp();
      if ((flow == glslang::EOpBreak || flow == glslang::EOpContinue) && !loops_.empty()) {
        jump(flow == glslang::EOpBreak);
        return;
      }
      if (flow == glslang::EOpKill && stage_ == 2) {
        discardPixel();
        return;
      }
      if (flow != glslang::EOpReturn || predicate_ >= 0 || !returning_ || loopDepth_ != callLoopDepth_)
        fail(flow == glslang::EOpReturn ? "a return before the end of a function" : "a jump");
      if (br->getExpression()) {
        const Operand value = expression(br->getExpression());
        Operand src = widen(value);
        emit(kOpMov, {destination(kTemp, returnTemp_, 0xF)}, {src});
      }
      returned_ = true;
      return;
    }
    long long stepped = 0;
    float step = 0.0f;
    if (counterStep(node, &stepped, &step)) {
      stepVariable(steppedSymbol(node), step);
      return;
    }
    glslang::TIntermBinary* b = node->getAsBinaryNode();
    if (!b) fail("a statement kind");
    if (b->getOp() == glslang::EOpAssign && isCounterType(b->getLeft()->getType())) {
      // An integer scalar set to a constant: a loop counter, known while
      // the code is generated.
      glslang::TIntermSymbol* counter = b->getLeft()->getAsSymbolNode();
      float value = 0.0f;
      if (!counter || predicate_ >= 0 || !constantValue(b->getRight(), &value)) fail("an integer variable");
      constants_[counter->getId()] = value;
      return;
    }
    if (b->getLeft()->getType().getBasicType() != glslang::EbtFloat) fail("a variable of a type other than float");
    glslang::TOperator op = b->getOp();
    glslang::TOperator arith = glslang::EOpNull;
    switch (op) {
      case glslang::EOpAssign: break;
      case glslang::EOpAddAssign: arith = glslang::EOpAdd; break;
      case glslang::EOpSubAssign: arith = glslang::EOpSub; break;
      case glslang::EOpMulAssign: arith = glslang::EOpMul; break;
      case glslang::EOpDivAssign: arith = glslang::EOpDiv; break;
      default: fail("an expression statement");
    }
    // The target: a variable, or a swizzle of one.
    glslang::TIntermTyped* target = b->getLeft();
    uint8_t lanes[4] = {0, 1, 2, 3};
    int laneCount = target->getType().getVectorSize();
    if (glslang::TIntermBinary* sw = target->getAsBinaryNode()) {
      // One component (v.x, v[1]) or a swizzle of a vector.
      if (sw->getOp() == glslang::EOpIndexDirect && sw->getLeft()->getType().isVector() &&
          !sw->getLeft()->getType().isArray()) {
        lanes[0] = static_cast<uint8_t>(sw->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst() & 3);
        laneCount = 1;
      } else if (sw->getOp() == glslang::EOpVectorSwizzle) {
        laneCount = swizzleOf(sw, lanes);
      } else {
        fail("an indexed assignment");
      }
      target = sw->getLeft();
    }
    glslang::TIntermSymbol* symbol = target->getAsSymbolNode();
    if (!symbol || target->getType().isMatrix() || target->getType().isArray()) fail("an assignment to an aggregate");
    const uint32_t reg = variableRegister(symbol);
    // A float scalar set to a constant is known while generating (for the
    // turns of a loop it counts), until it is written otherwise.
    float known = 0.0f;
    if (arith == glslang::EOpNull && laneCount == 1 && symbol->getType().isScalar() &&
        predicate_ == loopPredicate_ && constantValue(b->getRight(), &known))
      floats_[symbol->getId()] = known;
    else
      floats_.erase(symbol->getId());
    Operand value = arith == glslang::EOpNull ? expression(b->getRight())
                                              : arithmetic(arith, b->getLeft(), b->getRight(), b->getType());
    // Component i of the value lands in lane lanes[i].
    uint8_t mask = 0;
    Operand src = value;
    for (int i = 0; i < laneCount; ++i) {
      mask |= static_cast<uint8_t>(1u << lanes[i]);
      src.swizzle[lanes[i]] = value.swizzle[value.components == 1 ? 0 : i];
    }
    write(reg, mask, src);
  }

  // The token program: declarations, then the body and the output copies.
  std::vector<uint32_t> finish() {
    for (const auto& [name, output] : outputs_) {
      Operand src;
      src.index = output.temp;
      emit(kOpMov, {destination(kOutput, output.reg, 0xF)}, {src});
    }
    body_.push_back(op(kOpRet, 1));
    std::vector<uint32_t> code = {((stage_ == 2 ? kModel4Pixel : kModel4Vertex) << 16) | 0x40, 0};
    if (constantRegisters_ > 0) {
      code.insert(code.end(), {op(kOpDclConstantBuffer, 4), operandToken(kConstant, 0xE4, 2, true), 0,
                               constantRegisters_});
    }
    for (const auto& [buffer, registers] : bufferRegisters_)
      code.insert(code.end(), {op(kOpDclConstantBuffer, 4), operandToken(kConstant, 0xE4, 2, true), buffer, registers});
    for (const auto& [slot, used] : samplers_) {
      (void)used;
      code.insert(code.end(), {op(kOpDclSampler, 3), plainToken(kSampler), slot});
      code.insert(code.end(), {op(kOpDclResource, 4) | (3u << 11), plainToken(kResource), slot, 0x5555});
    }
    for (uint32_t reg : inputs_) {
      if (static_cast<int>(reg) == positionInput_) {
        code.insert(code.end(), {op(kOpDclInputPsSiv, 4) | (kInterpolateLinearNoPerspective << 11),
                                 maskToken(kInput, 0xF), reg, kNamePosition});
        continue;
      }
      const auto colour = colourInputs_.find(reg);
      if (colour != colourInputs_.end()) {
        code.insert(code.end(), {op(kOpDclInputPsSiv, 4) | (kInterpolateLinearCentroid << 11), maskToken(kInput, 0xF),
                                 reg, colour->second});
        continue;
      }
      const uint32_t opcode = stage_ == 2 ? op(kOpDclInputPs, 3) | (kInterpolateLinear << 11) : op(kOpDclInput, 3);
      code.insert(code.end(), {opcode, maskToken(kInput, 0xF), reg});
    }
    for (const auto& [name, output] : outputs_) {
      if (output.systemValue) {
        code.insert(code.end(), {op(kOpDclOutputSiv, 4), maskToken(kOutput, 0xF), output.reg, output.systemValue});
      } else {
        code.insert(code.end(), {op(kOpDclOutput, 3), maskToken(kOutput, 0xF), output.reg});
      }
    }
    code.insert(code.end(), {op(kOpDclTemps, 2), temps_});
    code.insert(code.end(), body_.begin(), body_.end());
    code[1] = static_cast<uint32_t>(code.size());
    return code;
  }

 private:
  struct OutputReg {
    uint32_t reg;
    uint32_t temp;
    uint32_t systemValue;  // the name its declaration carries, 0 for a plain output
  };

  [[noreturn]] static void fail(const std::string& what) { throw Failure{"uses " + what}; }
  // Refusals that fail the link: a program left without code for them would
  // link and draw nothing.
  [[noreturn]] static void failLink(const std::string& what) { throw Failure{"uses " + what, true}; }

  static bool isCounterType(const glslang::TType& t) {
    return (t.getBasicType() == glslang::EbtInt || t.getBasicType() == glslang::EbtUint) && t.isScalar();
  }
  static Operand widen(Operand o) {
    if (o.components == 1)
      for (int i = 1; i < 4; ++i) o.swizzle[i] = o.swizzle[0];
    return o;
  }
  static Operand immediate(float v) {
    Operand o;
    o.type = kImmediate;
    o.components = 1;
    for (float& x : o.values) x = v;
    return o;
  }

  // The value of an expression known while generating: a constant or a
  // loop counter. False for anything else.
  bool constantValue(TIntermNode* node, float* value) const {
    if (glslang::TIntermConstantUnion* c = node->getAsConstantUnion()) {
      if (c->getConstArray().size() != 1) return false;
      const glslang::TConstUnion& v = c->getConstArray()[0];
      switch (c->getType().getBasicType()) {
        case glslang::EbtInt: *value = static_cast<float>(v.getIConst()); return true;
        case glslang::EbtUint: *value = static_cast<float>(v.getUConst()); return true;
        case glslang::EbtFloat: *value = static_cast<float>(v.getDConst()); return true;
        default: return false;
      }
    }
    if (glslang::TIntermSymbol* s = node->getAsSymbolNode()) {
      auto it = constants_.find(s->getId());
      if (it == constants_.end()) return false;
      *value = it->second;
      return true;
    }
    if (glslang::TIntermUnary* u = node->getAsUnaryNode())
      if (u->getOp() == glslang::EOpConvIntToFloat || u->getOp() == glslang::EOpConvUintToFloat)
        return constantValue(u->getOperand(), value);
    return false;
  }

  // A variable's lanes take the value; under a condition they keep their
  // old value where the condition is false.
  void write(uint32_t reg, uint8_t mask, const Operand& src) {
    if (predicate_ < 0) {
      emit(kOpMov, {destination(kTemp, reg, mask)}, {src});
      return;
    }
    Operand cond;
    cond.index = static_cast<uint32_t>(predicate_);
    for (uint8_t& l : cond.swizzle) l = 0;
    Operand old;
    old.index = reg;
    emit(kOpMovc, {destination(kTemp, reg, mask)}, {cond, src, old});
  }

  // The condition as an all-ones / zero word in lane x of a temporary.
  Operand condition(glslang::TIntermTyped* node) {
    if (node->getType().getBasicType() != glslang::EbtBool || !node->getType().isScalar())
      fail("a condition that is not a boolean scalar");
    if (glslang::TIntermUnary* u = node->getAsUnaryNode()) {
      if (u->getOp() != glslang::EOpLogicalNot) fail("a boolean operator");
      const Operand x = condition(u->getOperand());
      Operand r = newTemp(1);
      emit(kOpNot, {destination(kTemp, r.index, 0x1)}, {x});
      return r;
    }
    glslang::TIntermBinary* b = node->getAsBinaryNode();
    if (!b) fail("a boolean value");
    Operand r = newTemp(1);
    if (b->getOp() == glslang::EOpLogicalAnd || b->getOp() == glslang::EOpLogicalOr) {
      const Operand x = condition(b->getLeft()), y = condition(b->getRight());
      emit(b->getOp() == glslang::EOpLogicalAnd ? kOpAnd : kOpOr, {destination(kTemp, r.index, 0x1)}, {x, y});
      return r;
    }
    if (!b->getLeft()->getType().isScalar()) fail("a comparison of vectors");
    Operand x = scalar(b->getLeft()), y = scalar(b->getRight());
    uint32_t opcode = kOpLt;
    switch (b->getOp()) {
      case glslang::EOpLessThan: break;
      case glslang::EOpGreaterThan: std::swap(x, y); break;
      case glslang::EOpLessThanEqual: opcode = kOpGe; std::swap(x, y); break;
      case glslang::EOpGreaterThanEqual: opcode = kOpGe; break;
      case glslang::EOpEqual: opcode = kOpEq; break;
      case glslang::EOpNotEqual: opcode = kOpNe; break;
      default: fail("a boolean operator");
    }
    emit(opcode, {destination(kTemp, r.index, 0x1)}, {x, y});
    return r;
  }
  Operand scalar(glslang::TIntermTyped* node) {
    float v = 0.0f;
    if (constantValue(node, &v)) return immediate(v);
    if (glslang::TIntermSymbol* s = node->getAsSymbolNode()) {
      if (auto c = counters_.find(s->getId()); c != counters_.end()) {
        Operand o;
        o.index = c->second;
        o.components = 1;
        return o;
      }
      // An integer uniform bound: its word as a float.
      if (isCounterType(s->getType()) && s->getQualifier().storage == glslang::EvqUniform) {
        Operand word = uniformOperand(s, 0);
        Operand r = newTemp(1);
        emit(s->getType().getBasicType() == glslang::EbtInt ? kOpItof : kOpUtof, {destination(kTemp, r.index, 0x1)},
             {word});
        return r;
      }
    }
    if (node->getType().getBasicType() != glslang::EbtFloat) fail("a comparison of values other than float");
    return expression(node);
  }

  // Both sides run; each writes only where its condition holds.
  void selection(glslang::TIntermSelection* sel) {
    const std::map<long long, float> integers = constants_, floats = floats_;
    const Operand cond = condition(sel->getCondition());
    const int outer = predicate_;
    Operand taken = cond;
    if (outer >= 0) {
      taken = newTemp(1);
      Operand o;
      o.index = static_cast<uint32_t>(outer);
      emit(kOpAnd, {destination(kTemp, taken.index, 0x1)}, {o, cond});
    }
    predicate_ = static_cast<int>(taken.index);
    if (sel->getTrueBlock()) statement(sel->getTrueBlock());
    if (sel->getFalseBlock()) {
      Operand other = newTemp(1);
      emit(kOpNot, {destination(kTemp, other.index, 0x1)}, {cond});
      if (outer >= 0) {
        Operand o;
        o.index = static_cast<uint32_t>(outer);
        emit(kOpAnd, {destination(kTemp, other.index, 0x1)}, {o, other});
      }
      predicate_ = static_cast<int>(other.index);
      statement(sel->getFalseBlock());
    }
    predicate_ = outer;
    // Values changed under the condition are not known after it.
    forgetChanged(&constants_, integers);
    forgetChanged(&floats_, floats);
  }
  static void forgetChanged(std::map<long long, float>* values, const std::map<long long, float>& before) {
    for (auto it = values->begin(); it != values->end();) {
      auto was = before.find(it->first);
      it = was == before.end() || was->second != it->second ? values->erase(it) : std::next(it);
    }
  }

  // c ? a : b as a value.
  Operand choose(glslang::TIntermSelection* sel) {
    if (sel->getType().getBasicType() != glslang::EbtFloat || sel->getType().isMatrix())
      fail("a choice of a type other than float");
    Operand cond = condition(sel->getCondition());
    for (uint8_t& l : cond.swizzle) l = 0;
    const Operand a = widen(expression(sel->getTrueBlock()->getAsTyped()));
    const Operand b = widen(expression(sel->getFalseBlock()->getAsTyped()));
    Operand r = newTemp(sel->getType().getVectorSize());
    emit(kOpMovc, {destination(kTemp, r.index, 0xF)}, {cond, a, b});
    return r;
  }

  // A step of a scalar variable by a constant: ++, --, += c, -= c.
  bool counterStep(TIntermNode* node, long long* id, float* step) const {
    glslang::TIntermSymbol* s = steppedSymbol(node);
    if (!s || !s->getType().isScalar() || s->getType().isArray()) return false;
    const glslang::TBasicType t = s->getType().getBasicType();
    if (t != glslang::EbtFloat && !isCounterType(s->getType())) return false;
    *step = 0.0f;
    if (glslang::TIntermUnary* u = node->getAsUnaryNode()) {
      const glslang::TOperator o = u->getOp();
      *step = o == glslang::EOpPreIncrement || o == glslang::EOpPostIncrement   ? 1.0f
              : o == glslang::EOpPreDecrement || o == glslang::EOpPostDecrement ? -1.0f
                                                                                : 0.0f;
    } else if (glslang::TIntermBinary* a = node->getAsBinaryNode()) {
      if (!constantValue(a->getRight(), step)) return false;
      if (a->getOp() == glslang::EOpSubAssign) *step = -*step;
    }
    *id = s->getId();
    return *step != 0.0f;
  }
  static glslang::TIntermSymbol* steppedSymbol(TIntermNode* node) {
    if (!node) return nullptr;
    if (glslang::TIntermUnary* u = node->getAsUnaryNode()) {
      const glslang::TOperator o = u->getOp();
      if (o == glslang::EOpPreIncrement || o == glslang::EOpPostIncrement || o == glslang::EOpPreDecrement ||
          o == glslang::EOpPostDecrement)
        return u->getOperand()->getAsSymbolNode();
      return nullptr;
    }
    if (glslang::TIntermBinary* a = node->getAsBinaryNode())
      if (a->getOp() == glslang::EOpAddAssign || a->getOp() == glslang::EOpSubAssign)
        return a->getLeft()->getAsSymbolNode();
    return nullptr;
  }

  // A counter or float variable moved by a constant: an integer known while
  // generating takes its new value, the counter of a hardware loop and a
  // float variable are added to (under the condition in force).
  void stepVariable(glslang::TIntermSymbol* s, float step) {
    const long long id = s->getId();
    uint32_t reg = 0;
    if (isCounterType(s->getType())) {
      if (auto c = constants_.find(id); c != constants_.end()) {
        if (predicate_ != loopPredicate_) fail("an integer variable");
        c->second += step;
        return;
      }
      auto r = counters_.find(id);
      if (r == counters_.end()) fail("an integer variable");
      reg = r->second;
    } else {
      reg = variableRegister(s);
      if (auto f = floats_.find(id); f != floats_.end() && predicate_ == loopPredicate_)
        f->second += step;
      else
        floats_.erase(id);
    }
    Operand value;
    value.index = reg;
    if (predicate_ < 0) {
      emit(kOpAdd, {destination(kTemp, reg, 0x1)}, {value, immediate(step)});
      return;
    }
    Operand sum = newTemp(1);
    emit(kOpAdd, {destination(kTemp, sum.index, 0x1)}, {value, immediate(step)});
    write(reg, 0x1, sum);
  }

  // What a loop's body does to its counter and flow, not counting the jumps
  // of loops nested in it: steps by constants among the body's own
  // statements, other writes anywhere, breaks and continues.
  struct BodyScan {
    int steps = 0;
    int otherWrites = 0;
    bool jumps = false;
  };
  static glslang::TIntermSymbol* writtenSymbol(glslang::TIntermTyped* target) {
    while (glslang::TIntermBinary* b = target->getAsBinaryNode()) {
      const glslang::TOperator o = b->getOp();
      if (o != glslang::EOpIndexDirect && o != glslang::EOpIndexIndirect && o != glslang::EOpVectorSwizzle &&
          o != glslang::EOpIndexDirectStruct)
        break;
      target = b->getLeft();
    }
    return target->getAsSymbolNode();
  }
  void scan(TIntermNode* node, long long id, bool own, bool nested, BodyScan* out) const {
    if (!node) return;
    long long stepped = 0;
    float step = 0.0f;
    if (counterStep(node, &stepped, &step) && stepped == id) {
      ++(own ? out->steps : out->otherWrites);
      return;
    }
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) {
      // A called function may write a global counter.
      if (a->getOp() == glslang::EOpFunctionCall) ++out->otherWrites;
      for (TIntermNode* n : a->getSequence()) scan(n, id, own && a->getOp() == glslang::EOpSequence, nested, out);
    } else if (glslang::TIntermSelection* sel = node->getAsSelectionNode()) {
      scan(sel->getCondition(), id, false, nested, out);
      scan(sel->getTrueBlock(), id, false, nested, out);
      scan(sel->getFalseBlock(), id, false, nested, out);
    } else if (glslang::TIntermLoop* l = node->getAsLoopNode()) {
      scan(l->getTest(), id, false, true, out);
      scan(l->getBody(), id, false, true, out);
      scan(l->getTerminal(), id, false, true, out);
    } else if (glslang::TIntermBranch* br = node->getAsBranchNode()) {
      const glslang::TOperator flow = br->getFlowOp();
      if (!nested && (flow == glslang::EOpBreak || flow == glslang::EOpContinue)) out->jumps = true;
      scan(br->getExpression(), id, false, nested, out);
    } else if (glslang::TIntermBinary* b = node->getAsBinaryNode()) {
      if (b->modifiesState())
        if (glslang::TIntermSymbol* w = writtenSymbol(b->getLeft()); w && w->getId() == id) ++out->otherWrites;
      scan(b->getLeft(), id, false, nested, out);
      scan(b->getRight(), id, false, nested, out);
    } else if (glslang::TIntermUnary* u = node->getAsUnaryNode()) {
      if (u->modifiesState())
        if (glslang::TIntermSymbol* w = writtenSymbol(u->getOperand()); w && w->getId() == id) ++out->otherWrites;
      scan(u->getOperand(), id, false, nested, out);
    }
  }

  // A for or while loop over a scalar counter compared with a bound. When
  // the counter is known, the bound is a constant, the counter moves only by
  // constant steps (the for loop's own, or a while loop's among its body's
  // statements) and the body neither breaks nor continues, the loop is
  // unrolled turn by turn; otherwise it runs on the hardware.
  void loop(glslang::TIntermLoop* l) {
    glslang::TIntermBinary* test = l->getTest() ? l->getTest()->getAsBinaryNode() : nullptr;
    glslang::TIntermSymbol* counter = test ? test->getLeft()->getAsSymbolNode() : nullptr;
    if (!counter || !counter->getType().isScalar() || counter->getType().isArray() ||
        (!isCounterType(counter->getType()) && counter->getType().getBasicType() != glslang::EbtFloat))
      fail("a loop whose bounds are not constants");
    const long long id = counter->getId();
    const bool integer = isCounterType(counter->getType());
    glslang::TIntermTyped* terminal = l->getTerminal();
    long long stepped = 0;
    float step = 0.0f;
    if (terminal && (!counterStep(terminal, &stepped, &step) || stepped != id))
      fail("a loop whose bounds are not constants");
    BodyScan body;
    scan(l->getBody(), id, true, false, &body);
    if (!terminal && body.steps == 0 && body.otherWrites == 0) fail("a loop whose counter does not change");
    if (!l->testFirst()) {
      // do-while: on the hardware, tested at the end of each turn.
      ++loopDepth_;
      hardwareLoop(l, test, id, integer);
      --loopDepth_;
      return;
    }
    const bool stepsOnly = body.otherWrites == 0 && (terminal ? body.steps == 0 : body.steps > 0);
    const bool known = integer ? constants_.count(id) != 0 : floats_.count(id) != 0;
    float bound = 0.0f;
    ++loopDepth_;
    if (known && stepsOnly && !body.jumps && constantValue(test->getRight(), &bound))
      unroll(l, test, id, integer, bound);
    else
      hardwareLoop(l, test, id, integer);
    --loopDepth_;
  }

  // The turns one after the other, the counter known in each.
  void unroll(glslang::TIntermLoop* l, glslang::TIntermBinary* test, long long id, bool integer, float bound) {
    const int outer = loopPredicate_;
    loopPredicate_ = predicate_;
    for (int turn = 0;; ++turn) {
      std::map<long long, float>& values = integer ? constants_ : floats_;
      auto at = values.find(id);
      if (at == values.end()) fail("a loop whose bounds are not constants");
      const float i = at->second;
      bool go = false;
      switch (test->getOp()) {
        case glslang::EOpLessThan: go = i < bound; break;
        case glslang::EOpLessThanEqual: go = i <= bound; break;
        case glslang::EOpGreaterThan: go = i > bound; break;
        case glslang::EOpGreaterThanEqual: go = i >= bound; break;
        case glslang::EOpNotEqual: go = i != bound; break;
        default: fail("a loop whose bounds are not constants");
      }
      if (!go) break;
      if (turn == kMaxTurns) fail("a loop of more than 256 turns");
      if (++turnsInAll_ > kMaxTurnsInAll) fail("loops of more than 4096 turns in all");
      if (l->getBody()) statement(l->getBody());
      if (l->getTerminal()) statement(l->getTerminal());
    }
    loopPredicate_ = outer;
  }

  // A loop on the hardware: loop, the test, breakc_z when it fails, the
  // body, the for loop's step, endloop. An integer counter lives in a
  // register from its constant start; a float counter in its variable's.
  void hardwareLoop(glslang::TIntermLoop* l, glslang::TIntermBinary* test, long long id, bool integer) {
    if (predicate_ >= 0) fail("a loop under a condition");
    if (integer) {
      auto c = constants_.find(id);
      if (c == constants_.end()) fail("a loop whose bounds are not constants");
      const uint32_t reg = temps_++;
      emit(kOpMov, {destination(kTemp, reg, 0x1)}, {immediate(c->second)});
      constants_.erase(c);
      counters_[id] = reg;
    }
    floats_.erase(id);
    // Values the body writes change from turn to turn.
    forgetWritten(l);
    emit(kOpLoop, {}, {});
    if (l->testFirst()) leaveUnless(test);
    const int outer = loopPredicate_;
    loopPredicate_ = -1;
    loops_.push_back(l->getTerminal());
    testsLast_.push_back(!l->testFirst());
    if (l->getBody()) statement(l->getBody());
    if (l->getTerminal()) statement(l->getTerminal());
    if (!l->testFirst()) leaveUnless(test);
    testsLast_.pop_back();
    loops_.pop_back();
    loopPredicate_ = outer;
    emit(kOpEndloop, {}, {});
    // ... and are not known after it either.
    forgetWritten(l);
    counters_.erase(id);
  }
  // The test, and breakc_z on it: the loop is left when it is false.
  void leaveUnless(glslang::TIntermBinary* test) {
    const Operand go = condition(test);
    body_.push_back(op(kOpBreakc, 3));
    body_.push_back(operandToken(kTemp, 0x00, 1, true));
    body_.push_back(go.index);
  }
  void forgetWritten(glslang::TIntermLoop* l) {
    for (auto* values : {&constants_, &floats_})
      for (auto it = values->begin(); it != values->end();) {
        BodyScan written;
        scan(l->getBody(), it->first, false, true, &written);
        it = written.steps || written.otherWrites ? values->erase(it) : std::next(it);
      }
  }

  // break and continue of the innermost hardware loop, conditional on the
  // condition in force; a continue first takes the for loop's step.
  void jump(bool leave) {
    // A continue would pass over the test of a do-while loop at its end.
    if (!leave && testsLast_.back()) fail("a continue in a do-while loop");
    if (!leave && loops_.back()) statement(loops_.back());
    if (predicate_ < 0) {
      body_.push_back(op(leave ? kOpBreak : kOpContinue, 1));
      return;
    }
    body_.push_back(op(leave ? kOpBreakc : kOpContinuec, 3) | kTestNonZero);  // taken when the condition holds
    body_.push_back(operandToken(kTemp, 0x00, 1, true));
    body_.push_back(static_cast<uint32_t>(predicate_));
  }

  // discard: discard_nz on the condition in force, or on a true value when
  // none is. Later writes need no condition: the pixel is dropped whatever
  // they leave.
  void discardPixel() {
    uint32_t test = static_cast<uint32_t>(predicate_);
    if (predicate_ < 0) {
      test = temps_++;
      emit(kOpMov, {destination(kTemp, test, 0x1)}, {immediate(1.0f)});
    }
    body_.push_back(op(kOpDiscard, 3) | kTestNonZero);
    body_.push_back(operandToken(kTemp, 0x00, 1, true));
    body_.push_back(test);
  }

  // A user function's body in place: value parameters copied in, the
  // returned value in a temporary.
  Operand call(glslang::TIntermAggregate* a) {
    auto it = functions_.find(a->getName().c_str());
    if (it == functions_.end()) fail("a function without a body");
    if (++depth_ > 16) fail("calls nested more than 16 deep");
    glslang::TIntermAggregate* f = it->second;
    glslang::TIntermSequence& seq = f->getSequence();
    glslang::TIntermAggregate* params = !seq.empty() ? seq[0]->getAsAggregate() : nullptr;
    glslang::TIntermAggregate* body = seq.size() > 1 ? seq[1]->getAsAggregate() : nullptr;
    glslang::TIntermSequence& args = a->getSequence();
    if (!params || params->getSequence().size() != args.size()) fail("a function call");
    std::vector<Operand> values;
    for (TIntermNode* arg : args) {
      if (arg->getAsTyped()->getType().getBasicType() != glslang::EbtFloat) fail("a parameter other than float");
      values.push_back(widen(expression(arg)));
    }
    for (size_t i = 0; i < args.size(); ++i) {
      glslang::TIntermSymbol* p = params->getSequence()[i]->getAsSymbolNode();
      if (!p) fail("a parameter without a name");
      const glslang::TStorageQualifier q = p->getQualifier().storage;
      if (q != glslang::EvqIn && q != glslang::EvqConstReadOnly && q != glslang::EvqTemporary)
        fail("an out parameter");
      if (p->getType().isMatrix() || p->getType().isArray()) fail("a parameter other than a float vector");
      write(variableRegister(p), 0xF, values[i]);
    }
    const bool wasReturning = returning_, wasReturned = returned_;
    const uint32_t wasTemp = returnTemp_;
    const int wasLoopDepth = callLoopDepth_;
    callLoopDepth_ = loopDepth_;
    Operand r = newTemp(a->getType().getVectorSize());
    returnTemp_ = r.index;
    returning_ = true;
    returned_ = false;
    if (body) {
      glslang::TIntermSequence& statements = body->getSequence();
      for (size_t i = 0; i < statements.size(); ++i) {
        if (returned_) fail("a return before the end of a function");
        statement(statements[i]);
      }
    }
    if (a->getType().getBasicType() != glslang::EbtVoid && !returned_) fail("a function that returns no value");
    returning_ = wasReturning;
    returned_ = wasReturned;
    returnTemp_ = wasTemp;
    callLoopDepth_ = wasLoopDepth;
    --depth_;
    return r;
  }

  static uint32_t op(uint32_t opcode, uint32_t length) { return opcode | (length << 24); }
  static uint32_t plainToken(uint32_t type) { return (type << 12) | (1u << 20); }
  static uint32_t maskToken(uint32_t type, uint32_t mask) { return 2u | (mask << 4) | (type << 12) | (1u << 20); }
  static uint32_t operandToken(uint32_t type, uint32_t swizzle, uint32_t dims, bool swizzled) {
    return 2u | ((swizzled ? 1u : 0u) << 2) | (swizzle << 4) | (type << 12) | (dims << 20);
  }
  static Operand destination(uint32_t type, uint32_t index, uint8_t mask) {
    Operand d;
    d.type = type;
    d.index = index;
    d.swizzle[0] = mask;  // a destination carries its write mask here
    return d;
  }

  void encode(const Operand& o, bool isDestination, std::vector<uint32_t>& out) const {
    if (isDestination) {
      out.push_back(maskToken(o.type, o.swizzle[0]));
      out.push_back(o.index);
      return;
    }
    if (o.type == kImmediate) {
      // A negated immediate carries the negated values.
      out.push_back(2u | (kImmediate << 12));
      for (int i = 0; i < 4; ++i) {
        float v = o.absolute ? std::fabs(o.values[o.swizzle[i]]) : o.values[o.swizzle[i]];
        if (o.negate) v = -v;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        out.push_back(bits);
      }
      return;
    }
    const uint32_t swizzle = o.swizzle[0] | (o.swizzle[1] << 2) | (o.swizzle[2] << 4) | (o.swizzle[3] << 6);
    uint32_t token = operandToken(o.type, swizzle, o.type == kConstant || o.type == kResource ? 0 : 1, true);
    if (o.type == kConstant) token = operandToken(kConstant, swizzle, 2, true);
    if (o.type == kConstant && o.relative >= 0) token |= 3u << 25;  // register: immediate plus relative
    if (o.type == kResource) token = operandToken(kResource, swizzle, 1, true);
    if (o.type == kSampler) token = plainToken(kSampler);
    // The extended operand token's modifier: 1 negate, 2 absolute, 3 both.
    const uint32_t modifier = (o.negate ? 1u : 0u) | (o.absolute ? 2u : 0u);
    if (modifier) token |= 0x80000000u;
    out.push_back(token);
    if (modifier) out.push_back(1u | (modifier << 6));
    if (o.type == kConstant) out.push_back(o.buffer);
    out.push_back(o.index);
    if (o.type == kConstant && o.relative >= 0) {
      // The relative part: one component (x) of a temporary.
      out.push_back(2u | (2u << 2) | (kTemp << 12) | (1u << 20));
      out.push_back(static_cast<uint32_t>(o.relative));
    }
  }

  void emit(uint32_t opcode, std::initializer_list<Operand> dst, std::initializer_list<Operand> src) {
    std::vector<uint32_t> tokens;
    for (const Operand& d : dst) encode(d, true, tokens);
    for (const Operand& s : src) encode(s, false, tokens);
    body_.push_back(op(opcode, static_cast<uint32_t>(tokens.size()) + 1));
    body_.insert(body_.end(), tokens.begin(), tokens.end());
  }

  Operand newTemp(int components) {
    Operand t;
    t.index = temps_++;
    t.components = components;
    return t;
  }

  static int swizzleOf(glslang::TIntermBinary* sw, uint8_t lanes[4]) {
    int n = 0;
    for (TIntermNode* c : sw->getRight()->getAsAggregate()->getSequence()) {
      if (n == 4) break;
      lanes[n++] = static_cast<uint8_t>(c->getAsConstantUnion()->getConstArray()[0].getIConst());
    }
    return n;
  }

  // Registers of variables: temporaries get a temp, outputs a shadow temp
  // copied out at the end.
  uint32_t variableRegister(const glslang::TIntermSymbol* s) {
    const std::string name = s->getName().c_str();
    const glslang::TStorageQualifier q = s->getQualifier().storage;
    if (q == glslang::EvqTemporary || q == glslang::EvqGlobal || q == glslang::EvqIn ||
        q == glslang::EvqConstReadOnly) {
      auto it = tempRegisters_.find(s->getId());
      if (it == tempRegisters_.end()) it = tempRegisters_.emplace(s->getId(), temps_++).first;
      return it->second;
    }
    auto it = outputs_.find(name);
    if (it != outputs_.end()) return it->second.temp;
    if (stage_ == 0) {
      for (const GlslVaryingRecord& r : out_.vertexOutputs)
        if (name == r.name && r.elements == 1)
          return outputs_.emplace(name, OutputReg{r.outputRegister, temps_++, systemValueOf(r.usage, r.usageIndex)})
              .first->second.temp;
    } else if (name == "gl_FragColor" || name == "gl_FragData") {
      for (const GlslFragDataRecord& r : out_.fragmentOutputs)
        if (std::strncmp(r.name, name.c_str(), name.size()) == 0)
          return outputs_.emplace(name, OutputReg{r.outputRegister, temps_++, 0}).first->second.temp;
    } else {
      for (const GlslFragDataRecord& r : out_.fragmentOutputs)
        if (name == r.name) return outputs_.emplace(name, OutputReg{r.outputRegister, temps_++, 0}).first->second.temp;
    }
    fail("a write to '" + name + "'");
  }

  Operand readSymbol(const glslang::TIntermSymbol* s, uint32_t element = 0) {
    const std::string name = s->getName().c_str();
    const glslang::TType& type = s->getType();
    Operand o;
    o.components = type.isMatrix() ? 4 : type.getVectorSize();
    const glslang::TStorageQualifier q = s->getQualifier().storage;
    if (q == glslang::EvqUniform && name.compare(0, 3, "gl_") == 0 &&
        std::none_of(out_.uniforms.begin(), out_.uniforms.end(),
                     [&](const GlslUniformRecord& r) { return r.builtinState && name == r.name; }))
      fail("the built-in uniform '" + name + "'");
    if (auto c = constants_.find(s->getId()); c != constants_.end()) return immediate(c->second);
    if (auto c = counters_.find(s->getId()); c != counters_.end()) {
      o.index = c->second;
      o.components = 1;
      return o;
    }
    if (type.getBasicType() != glslang::EbtFloat) fail("a value of a type other than float");
    if (q == glslang::EvqTemporary || q == glslang::EvqGlobal || q == glslang::EvqIn || q == glslang::EvqConstReadOnly ||
        outputs_.count(name)) {
      o.index = variableRegister(s);
      return o;
    }
    if (q == glslang::EvqUniform) return uniformOperand(s, element);
    if (stage_ == 0) {
      for (const GlslAttributeRecord& r : out_.attributes) {
        if (name != r.name || type.isMatrix()) continue;
        o.type = kInput;
        o.index = r.inputRegister;
        inputs_.insert(o.index);
        return o;
      }
    } else {
      for (const GlslVaryingRecord& r : out_.fragmentInputs) {
        if (name != r.name || r.elements != 1 || type.isMatrix()) continue;
        o.type = kInput;
        o.index = r.outputRegister;
        inputs_.insert(o.index);
        if (const uint32_t colour = systemValueOf(r.usage, r.usageIndex); r.usage == kGlslUsageColor && colour)
          colourInputs_[o.index] = colour;
        if (r.usage == kGlslUsageFragCoord) positionInput_ = static_cast<int>(o.index);
        return o;
      }
    }
    fail("the input '" + name + "'");
  }

  Operand uniformOperand(const glslang::TIntermSymbol* s, uint32_t element) {
    const std::string name = s->getName().c_str();
    const glslang::TType& type = s->getType();
    for (const GlslUniformRecord& r : out_.uniforms) {
      // Built-in arrays keep only the elements with state.
      if (name != r.name || !r.used[stage_] || element >= r.elements) continue;
      const uint32_t columns = type.isMatrix() ? static_cast<uint32_t>(type.getMatrixCols()) : 1;
      Operand o;
      o.components = type.isMatrix() ? 4 : type.getVectorSize();
      o.type = kConstant;
      o.index = r.offset[stage_] / 4 + element * columns;
      o.buffer = r.slot[stage_];
      noteConstants(o, columns);
      return o;
    }
    fail("the uniform '" + name + "'");
  }

  // An element of a uniform array of float scalars or vectors at an index
  // known only when the program runs: int(x) of a float value, or the
  // counter of a hardware loop. The index is converted to an integer in a
  // temporary and the constant read relative to it; the whole array is
  // declared.
  Operand relativeElement(glslang::TIntermBinary* b) {
    glslang::TIntermSymbol* array = b->getLeft()->getAsSymbolNode();
    const glslang::TType& type = b->getLeft()->getType();
    if (!array || !type.isArray() || type.isMatrix() || type.isStruct() || type.getBasicType() != glslang::EbtFloat ||
        array->getQualifier().storage != glslang::EvqUniform || array->getName().compare(0, 3, "gl_") == 0)
      failLink("an index that is not a constant");
    Operand value;
    glslang::TIntermUnary* u = b->getRight()->getAsUnaryNode();
    glslang::TIntermSymbol* counter = b->getRight()->getAsSymbolNode();
    if (u && u->getOp() == glslang::EOpConvFloatToInt && u->getOperand()->getType().isScalar()) {
      value = expression(u->getOperand());
    } else if (counter && counters_.count(counter->getId())) {
      value = expression(counter);
    } else {
      failLink("an index that is not a constant");
    }
    Operand at = newTemp(1);
    emit(kOpFtoi, {destination(kTemp, at.index, 0x1)}, {widen(value)});
    Operand o = readSymbol(array, 0);
    o.relative = static_cast<int>(at.index);
    noteConstants(o, static_cast<uint32_t>(type.getOuterArraySize()));
    return o;
  }

  // The record of a uniform struct's member: s.m, or s[e].m with a constant
  // e, as the link named it; null when there is none in this stage.
  const GlslUniformRecord* memberRecord(glslang::TIntermBinary* b) const {
    const glslang::TIntermConstantUnion* field = b->getRight()->getAsConstantUnion();
    const glslang::TTypeList* members = b->getLeft()->getType().getStruct();
    if (!field || !members || field->getConstArray().size() < 1) return nullptr;
    const int m = field->getConstArray()[0].getIConst();
    if (m < 0 || m >= static_cast<int>(members->size())) return nullptr;
    const glslang::TIntermSymbol* base = b->getLeft()->getAsSymbolNode();
    std::string name;
    if (base) {
      name = base->getName().c_str();
    } else if (glslang::TIntermBinary* at = b->getLeft()->getAsBinaryNode();
               at && (at->getOp() == glslang::EOpIndexDirect || at->getOp() == glslang::EOpIndexIndirect)) {
      base = at->getLeft()->getAsSymbolNode();
      float known = 0.0f;
      if (!base || !constantValue(at->getRight(), &known) || known < 0.0f) return nullptr;
      name = std::string(base->getName().c_str()) + "[" + std::to_string(static_cast<int>(known)) + "]";
    }
    if (!base || base->getQualifier().storage != glslang::EvqUniform) return nullptr;
    name += ".";
    name += (*members)[m].type->getFieldName().c_str();
    for (const GlslUniformRecord& r : out_.uniforms)
      if (r.used[stage_] && name == r.name) return &r;
    return nullptr;
  }

  Operand uniformRegister(const GlslUniformRecord& r, const glslang::TType& type) {
    if (type.getBasicType() != glslang::EbtFloat || type.isArray()) fail("a value of a type other than float");
    const uint32_t columns = type.isMatrix() ? static_cast<uint32_t>(type.getMatrixCols()) : 1;
    Operand o;
    o.components = type.isMatrix() ? 4 : type.getVectorSize();
    o.type = kConstant;
    o.index = r.offset[stage_] / 4;
    o.buffer = r.slot[stage_];
    noteConstants(o, columns);
    return o;
  }

  // The registers a constant operand reads from its buffer on, declared.
  void noteConstants(const Operand& o, uint32_t registers) {
    uint32_t& declared = o.buffer ? bufferRegisters_[o.buffer] : constantRegisters_;
    declared = std::max(declared, o.index + registers);
  }

  Operand arithmetic(glslang::TOperator op, glslang::TIntermTyped* left, glslang::TIntermTyped* right,
                     const glslang::TType& type) {
    if (type.getBasicType() != glslang::EbtFloat || type.isMatrix()) fail("arithmetic on a type other than float");
    Operand a = expression(left), b = expression(right);
    const int n = type.getVectorSize();
    a = widen(a);
    b = widen(b);
    Operand r = newTemp(n);
    switch (op) {
      case glslang::EOpAdd:
      case glslang::EOpSub:
        if (op == glslang::EOpSub) b.negate = !b.negate;
        emit(kOpAdd, {destination(kTemp, r.index, 0xF)}, {a, b});
        break;
      case glslang::EOpMul:
      case glslang::EOpVectorTimesScalar:
        emit(kOpMul, {destination(kTemp, r.index, 0xF)}, {a, b});
        break;
      case glslang::EOpDiv:
        emit(kOpDiv, {destination(kTemp, r.index, 0xF)}, {a, b});
        break;
      default:
        fail("an operator");
    }
    return r;
  }

  Operand expression(TIntermNode* node) {
    if (glslang::TIntermSymbol* s = node->getAsSymbolNode()) return readSymbol(s);
    if (glslang::TIntermConstantUnion* c = node->getAsConstantUnion()) {
      const glslang::TConstUnionArray& values = c->getConstArray();
      if (c->getType().getBasicType() != glslang::EbtFloat || values.size() > 4) fail("a constant other than float");
      Operand o;
      o.type = kImmediate;
      o.components = values.size();
      for (int i = 0; i < values.size(); ++i) o.values[i] = static_cast<float>(values[i].getDConst());
      for (int i = values.size(); i < 4; ++i) o.swizzle[i] = 0;
      return o;
    }
    if (glslang::TIntermSelection* sel = node->getAsSelectionNode()) return choose(sel);
    if (glslang::TIntermUnary* u = node->getAsUnaryNode()) {
      float known = 0.0f;
      if ((u->getOp() == glslang::EOpConvIntToFloat || u->getOp() == glslang::EOpConvUintToFloat) &&
          constantValue(u, &known))
        return immediate(known);
      if (u->getOp() == glslang::EOpConvIntToFloat || u->getOp() == glslang::EOpConvUintToFloat) {
        glslang::TIntermSymbol* c = u->getOperand()->getAsSymbolNode();
        if (!c || !counters_.count(c->getId())) fail("a conversion of an integer");
        return expression(c);
      }
      if (u->getOp() != glslang::EOpNegative) return builtinUnary(u);
      Operand o = expression(u->getOperand());
      o.negate = !o.negate;
      return o;
    }
    if (glslang::TIntermBinary* b = node->getAsBinaryNode()) {
      switch (b->getOp()) {
        case glslang::EOpVectorSwizzle: {
          Operand o = expression(b->getLeft());
          uint8_t lanes[4];
          const int n = swizzleOf(b, lanes);
          Operand r = o;
          for (int i = 0; i < 4; ++i) r.swizzle[i] = o.swizzle[lanes[i < n ? i : n - 1]];
          r.components = n;
          return r;
        }
        case glslang::EOpIndexDirect:
        case glslang::EOpIndexIndirect: {
          glslang::TIntermSymbol* array = b->getLeft()->getAsSymbolNode();
          float known = 0.0f;
          if (!constantValue(b->getRight(), &known)) return relativeElement(b);
          const int index = static_cast<int>(known);
          if (index < 0 || (b->getLeft()->getType().isArray() && index >= b->getLeft()->getType().getOuterArraySize()) ||
              (!b->getLeft()->getType().isArray() && index >= 4))
            fail("an index outside its array");
          if (array && array->getType().isArray() && array->getQualifier().storage == glslang::EvqUniform)
            return readSymbol(array, static_cast<uint32_t>(index));
          Operand o = expression(b->getLeft());
          // A column of a uniform matrix: its register.
          if (b->getLeft()->getType().isMatrix() && !b->getLeft()->getType().isArray() && o.type == kConstant &&
              index < b->getLeft()->getType().getMatrixCols()) {
            o.index += static_cast<uint32_t>(index);
            o.components = b->getLeft()->getType().getMatrixRows();
            noteConstants(o, 1);
            return o;
          }
          if (b->getLeft()->getType().isMatrix() || b->getLeft()->getType().isArray()) fail("an indexed value");
          for (int i = 0; i < 4; ++i) o.swizzle[i] = o.swizzle[index];
          o.components = 1;
          return o;
        }
        case glslang::EOpIndexDirectStruct:
          if (const GlslUniformRecord* r = memberRecord(b)) return uniformRegister(*r, b->getType());
          if (glslang::TIntermSymbol* whole = b->getLeft()->getAsSymbolNode()) readSymbol(whole);
          fail("a struct member");
        case glslang::EOpMatrixTimesVector: {
          glslang::TIntermSymbol* m = b->getLeft()->getAsSymbolNode();
          if (!m || m->getQualifier().storage != glslang::EvqUniform || m->getType().isArray())
            fail("a matrix that is not a uniform");
          const Operand matrix = readSymbol(m);
          const Operand v = expression(b->getRight());
          return matrixTimes(matrix, m->getType().getMatrixCols(), m->getType().getMatrixRows(), v);
        }
        default:
          return arithmetic(b->getOp(), b->getLeft(), b->getRight(), b->getType());
      }
    }
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) return aggregate(a);
    fail("an expression kind");
  }

  // A uniform matrix of `columns` registers times a vector: the columns
  // weighted by the vector's components, summed.
  Operand matrixTimes(const Operand& matrix, int columns, int rows, const Operand& v) {
    Operand r = newTemp(rows);
    for (int c = 0; c < columns; ++c) {
      Operand column = matrix;
      column.index = matrix.index + static_cast<uint32_t>(c);
      Operand lane = v;
      for (int i = 0; i < 4; ++i) lane.swizzle[i] = v.swizzle[c];
      if (c == 0) {
        emit(kOpMul, {destination(kTemp, r.index, 0xF)}, {column, lane});
      } else {
        emit(kOpMad, {destination(kTemp, r.index, 0xF)}, {column, lane, r});
      }
    }
    return r;
  }

  // ftransform(): the position through the modelview-projection matrix, as
  // the link listed them for this stage.
  Operand ftransform() {
    Operand matrix, position;
    bool haveMatrix = false, havePosition = false;
    for (const GlslUniformRecord& r : out_.uniforms)
      if (r.builtinState && std::strcmp(r.name, "gl_ModelViewProjectionMatrix") == 0 && r.used[stage_]) {
        matrix.type = kConstant;
        matrix.index = r.offset[stage_] / 4;
        constantRegisters_ = std::max(constantRegisters_, matrix.index + 4);
        haveMatrix = true;
      }
    for (const GlslAttributeRecord& r : out_.attributes)
      if (stage_ == 0 && std::strcmp(r.name, "gl_Vertex") == 0) {
        position.type = kInput;
        position.index = r.inputRegister;
        inputs_.insert(position.index);
        havePosition = true;
      }
    if (!haveMatrix || !havePosition) fail("ftransform outside the vertex stage");
    return matrixTimes(matrix, 4, 4, position);
  }

  Operand aggregate(glslang::TIntermAggregate* a) {
    glslang::TIntermSequence& args = a->getSequence();
    switch (a->getOp()) {
      case glslang::EOpFtransform:
        return ftransform();
      case glslang::EOpFunctionCall:
        if (a->getType().getBasicType() != glslang::EbtFloat) fail("a function of a type other than float");
        return call(a);
      case glslang::EOpConstructFloat:
      case glslang::EOpConstructVec2:
      case glslang::EOpConstructVec3:
      case glslang::EOpConstructVec4: {
        const int n = a->getType().getVectorSize();
        if (args.size() == 1 && args[0]->getAsTyped()->getType().getVectorSize() == 1) {
          Operand o = expression(args[0]);
          for (int i = 0; i < 4; ++i) o.swizzle[i] = o.swizzle[0];
          o.components = n;
          return o;
        }
        Operand r = newTemp(n);
        int lane = 0;
        for (TIntermNode* arg : args) {
          Operand v = expression(arg);
          const int take = std::min(v.components, n - lane);
          uint8_t mask = 0;
          Operand src = v;
          for (int i = 0; i < take; ++i) {
            mask |= static_cast<uint8_t>(1u << (lane + i));
            src.swizzle[lane + i] = v.swizzle[i];
          }
          if (mask) emit(kOpMov, {destination(kTemp, r.index, mask)}, {src});
          lane += take;
        }
        return r;
      }
      case glslang::EOpTexture: {
        glslang::TIntermSymbol* sampler = args[0]->getAsSymbolNode();
        const glslang::TType& st = args[0]->getAsTyped()->getType();
        if (!sampler || args.size() != 2 || st.getSampler().dim != glslang::Esd2D || st.getSampler().shadow ||
            st.getSampler().arrayed || st.isArray())
          fail("a texture read other than texture2D of a plain sampler");
        uint32_t slot = 0;
        bool found = false;
        for (size_t i = 0; i < out_.samplers.size() && !found; ++i) {
          if (std::strcmp(out_.samplers[i].name, sampler->getName().c_str()) != 0) continue;
          slot = out_.samplers[i].stages[0].slot[stage_];
          found = out_.samplers[i].stages[0].used[stage_] != 0;
        }
        if (!found) fail("an unknown sampler");
        samplers_[slot] = true;
        Operand coord = expression(args[1]);
        Operand resource;
        resource.type = kResource;
        resource.index = slot;
        Operand samplerOperand;
        samplerOperand.type = kSampler;
        samplerOperand.index = slot;
        Operand r = newTemp(4);
        emit(kOpSample, {destination(kTemp, r.index, 0xF)}, {coord, resource, samplerOperand});
        return r;
      }
      default:
        return builtinCall(a);
    }
  }

  // The built-in functions of one argument, which the front end hands over
  // as unary operators.
  Operand builtinUnary(glslang::TIntermUnary* u) {
    const glslang::TType& type = u->getType();
    if (type.getBasicType() != glslang::EbtFloat || type.isMatrix() ||
        u->getOperand()->getType().getBasicType() != glslang::EbtFloat)
      fail("a unary operator");
    const int n = type.getVectorSize();
    const int in = u->getOperand()->getType().getVectorSize();
    const Operand x = widen(expression(u->getOperand()));
    switch (u->getOp()) {
      case glslang::EOpSqrt: return unary(kOpSqrt, x, n);
      case glslang::EOpInverseSqrt: return unary(kOpRsq, x, n);
      case glslang::EOpExp2: return unary(kOpExp, x, n);
      case glslang::EOpLog2: return unary(kOpLog, x, n);
      // e^x = 2^(x log2 e); ln x = log2 x ln 2.
      case glslang::EOpExp: return unary(kOpExp, binary(kOpMul, x, immediate(1.44269504f), n), n);
      case glslang::EOpLog: return binary(kOpMul, unary(kOpLog, x, n), immediate(0.693147181f), n);
      case glslang::EOpFract: return unary(kOpFrc, x, n);
      case glslang::EOpFloor: return unary(kOpRoundNi, x, n);
      case glslang::EOpCeil: return unary(kOpRoundPi, x, n);
      case glslang::EOpRadians: return binary(kOpMul, x, immediate(0.0174532925f), n);
      case glslang::EOpDegrees: return binary(kOpMul, x, immediate(57.2957795f), n);
      case glslang::EOpAbs: {
        Operand a = x;
        a.absolute = true;
        a.negate = false;
        return unary(kOpMov, a, n);
      }
      case glslang::EOpSign: {
        // 1 where x > 0, -1 where x < 0, 0 at 0.
        Operand zero = immediate(0.0f), neg = x;
        neg.negate = !neg.negate;
        const Operand above = binary(kOpLt, zero, x, n), below = binary(kOpLt, x, zero, n);
        const Operand positive = ternary(kOpMovc, above, immediate(1.0f), zero, n);
        return ternary(kOpMovc, below, immediate(-1.0f), positive, n);
      }
      case glslang::EOpLength: return unary(kOpSqrt, dot(x, x, in), 1);
      case glslang::EOpNormalize: return binary(kOpMul, x, lanes(unary(kOpRsq, dot(x, x, in), 1), 0), n);
      default: fail("a unary operator");
    }
  }

  // The built-in functions of two and three arguments.
  Operand builtinCall(glslang::TIntermAggregate* a) {
    const glslang::TType& type = a->getType();
    glslang::TIntermSequence& args = a->getSequence();
    if (type.getBasicType() != glslang::EbtFloat || type.isMatrix() || args.empty() || args.size() > 3)
      fail("a function call or operation");
    std::vector<Operand> v;
    for (TIntermNode* arg : args) {
      const glslang::TType& t = arg->getAsTyped()->getType();
      if (t.getBasicType() != glslang::EbtFloat || t.isMatrix() || t.isArray()) fail("a function call or operation");
      v.push_back(widen(expression(arg)));
    }
    const int n = type.getVectorSize();
    const int in = args[0]->getAsTyped()->getType().getVectorSize();
    const Operand zero = immediate(0.0f), one = immediate(1.0f);
    auto need = [&](size_t count) {
      if (args.size() != count) fail("a function call or operation");
    };
    switch (a->getOp()) {
      case glslang::EOpDot: need(2); return dot(v[0], v[1], in);
      case glslang::EOpMin: need(2); return binary(kOpMin, v[0], v[1], n);
      case glslang::EOpMax: need(2); return binary(kOpMax, v[0], v[1], n);
      case glslang::EOpClamp: need(3); return binary(kOpMin, binary(kOpMax, v[0], v[1], n), v[2], n);
      case glslang::EOpPow:
        // 2^(y log2 x): 0 at x = 0 for y > 0.
        need(2);
        return unary(kOpExp, binary(kOpMul, v[1], unary(kOpLog, v[0], n), n), n);
      case glslang::EOpMod: {
        // x - y floor(x / y)
        need(2);
        const Operand q = unary(kOpRoundNi, binary(kOpDiv, v[0], v[1], n), n);
        return ternary(kOpMad, negated(v[1]), q, v[0], n);
      }
      case glslang::EOpMix:
        // x + (y - x) a
        need(3);
        return ternary(kOpMad, binary(kOpAdd, v[1], negated(v[0]), n), v[2], v[0], n);
      case glslang::EOpStep:
        // 0 where x < edge, else 1.
        need(2);
        return ternary(kOpMovc, binary(kOpGe, v[1], v[0], n), one, zero, n);
      case glslang::EOpSmoothStep: {
        // t = clamp((x - e0) / (e1 - e0), 0, 1); t t (3 - 2 t)
        need(3);
        const Operand span = binary(kOpAdd, v[1], negated(v[0]), n);
        Operand t = binary(kOpDiv, binary(kOpAdd, v[2], negated(v[0]), n), span, n);
        t = binary(kOpMin, binary(kOpMax, t, zero, n), one, n);
        const Operand cubic = ternary(kOpMad, t, immediate(-2.0f), immediate(3.0f), n);
        return binary(kOpMul, binary(kOpMul, t, t, n), cubic, n);
      }
      case glslang::EOpDistance: {
        need(2);
        const Operand d = binary(kOpAdd, v[0], negated(v[1]), in);
        return unary(kOpSqrt, dot(d, d, in), 1);
      }
      case glslang::EOpCross: {
        // a.yzx b.zxy - a.zxy b.yzx
        need(2);
        const Operand t = binary(kOpMul, swizzled(v[0], 1, 2, 0), swizzled(v[1], 2, 0, 1), 3);
        return ternary(kOpMad, negated(swizzled(v[0], 2, 0, 1)), swizzled(v[1], 1, 2, 0), t, 3);
      }
      case glslang::EOpReflect: {
        // I - 2 dot(N, I) N
        need(2);
        const Operand d = lanes(dot(v[1], v[0], in), 0);
        const Operand twice = binary(kOpAdd, d, d, n);
        return ternary(kOpMad, negated(twice), v[1], v[0], n);
      }
      case glslang::EOpFaceForward: {
        // N where dot(Nref, I) < 0, else -N.
        need(3);
        const Operand facing = binary(kOpLt, lanes(dot(v[2], v[1], in), 0), zero, n);
        return ternary(kOpMovc, facing, v[0], negated(v[0]), n);
      }
      case glslang::EOpRefract: {
        // k = 1 - eta^2 (1 - dot(N, I)^2); 0 where k < 0, else eta I - (eta dot(N, I) + sqrt(k)) N.
        need(3);
        if (args[2]->getAsTyped()->getType().getVectorSize() != 1) fail("a function call or operation");
        const Operand eta = lanes(v[2], 0);
        const Operand d = lanes(dot(v[1], v[0], in), 0);
        const Operand rest = ternary(kOpMad, negated(d), d, one, 1);
        const Operand eta2 = binary(kOpMul, eta, eta, 1);
        const Operand k = ternary(kOpMad, negated(eta2), rest, one, 1);
        const Operand scale = ternary(kOpMad, eta, d, unary(kOpSqrt, k, 1), 1);
        const Operand bent = ternary(kOpMad, negated(lanes(scale, 0)), v[1], binary(kOpMul, eta, v[0], n), n);
        const Operand inside = binary(kOpLt, lanes(k, 0), zero, n);
        return ternary(kOpMovc, inside, zero, bent, n);
      }
      default: fail("a function call or operation");
    }
  }

  // One instruction into a new temporary, every lane written (the sources
  // widened), as the other arithmetic writes them.
  Operand unary(uint32_t opcode, const Operand& x, int n) {
    Operand r = newTemp(n);
    emit(opcode, {destination(kTemp, r.index, 0xF)}, {widen(x)});
    return r;
  }
  Operand binary(uint32_t opcode, const Operand& x, const Operand& y, int n) {
    Operand r = newTemp(n);
    emit(opcode, {destination(kTemp, r.index, 0xF)}, {widen(x), widen(y)});
    return r;
  }
  Operand ternary(uint32_t opcode, const Operand& x, const Operand& y, const Operand& z, int n) {
    Operand r = newTemp(n);
    emit(opcode, {destination(kTemp, r.index, 0xF)}, {widen(x), widen(y), widen(z)});
    return r;
  }
  // The dot product of vectors of n components; a product for scalars.
  Operand dot(const Operand& x, const Operand& y, int n) {
    if (n == 1) return binary(kOpMul, x, y, 1);
    return binary(n == 2 ? kOpDp2 : n == 3 ? kOpDp3 : kOpDp4, x, y, 1);
  }
  static Operand negated(Operand o) {
    o.negate = !o.negate;
    return o;
  }
  // Lane `lane` of the value in every lane.
  static Operand lanes(Operand o, int lane) {
    const uint8_t l = o.swizzle[lane];
    for (uint8_t& s : o.swizzle) s = l;
    o.components = 1;
    return o;
  }
  static Operand swizzled(Operand o, int x, int y, int z) {
    const uint8_t from[4] = {o.swizzle[x], o.swizzle[y], o.swizzle[z], o.swizzle[z]};
    std::memcpy(o.swizzle, from, 4);
    return o;
  }

  int stage_;
  const LinkOutput& out_;
  std::vector<uint32_t> body_;
  uint32_t temps_ = 0;
  uint32_t constantRegisters_ = 0;
  std::map<uint32_t, uint32_t> bufferRegisters_;  // constant buffers other than 0 (bindable uniforms)
  static constexpr int kMaxTurns = 256;
  static constexpr int kMaxTurnsInAll = 4096;  // nested and successive unrolled loops together
  int turnsInAll_ = 0;
  const std::map<std::string, glslang::TIntermAggregate*>& functions_;
  std::map<long long, uint32_t> tempRegisters_;
  std::map<long long, float> constants_;  // integer counters known while generating
  std::map<long long, uint32_t> counters_;  // counters of hardware loops: their registers, as floats
  std::map<long long, float> floats_;      // float scalars known while generating
  std::vector<glslang::TIntermTyped*> loops_;  // the open hardware loops' steps (null: none), innermost last
  std::vector<bool> testsLast_;                // per open hardware loop: a do-while, tested at the end
  int loopDepth_ = 0;                      // loops open, unrolled or not
  int callLoopDepth_ = 0;                  // the loops open where the inlined function was called
  int predicate_ = -1;                    // the temporary holding the condition writes obey
  int loopPredicate_ = -1;                // the condition in force where the unrolled loop began
  bool returning_ = false, returned_ = false;
  uint32_t returnTemp_ = 0;
  int depth_ = 0;
  std::map<std::string, OutputReg> outputs_;
  std::set<uint32_t> inputs_;
  std::map<uint32_t, uint32_t> colourInputs_;  // fragment input register -> its colour's system-value name
  std::map<uint32_t, bool> samplers_;
  int positionInput_ = -1;  // the input register of gl_FragCoord
};

glslang::TIntermAggregate* mainBody(const glslang::TIntermediate* tree,
                                    std::map<std::string, glslang::TIntermAggregate*>* functions) {
  glslang::TIntermAggregate* root = tree->getTreeRoot() ? tree->getTreeRoot()->getAsAggregate() : nullptr;
  if (!root) return nullptr;
  glslang::TIntermAggregate* found = nullptr;
  for (TIntermNode* n : root->getSequence()) {
    glslang::TIntermAggregate* f = n->getAsAggregate();
    if (!f || f->getOp() != glslang::EOpFunction) continue;
    if (std::strcmp(f->getName().c_str(), "main(") != 0) {
      (*functions)[f->getName().c_str()] = f;
      continue;
    }
    for (TIntermNode* part : f->getSequence())
      if (glslang::TIntermAggregate* body = part->getAsAggregate())
        if (body->getOp() == glslang::EOpSequence) found = body;
    if (!found) found = f;  // an empty main
  }
  return found;
}

}  // namespace

bool generateStage(const glslang::TIntermediate* tree, int stage, const LinkOutput& out, std::vector<uint32_t>* code,
                   std::string* why, bool* failsLink) {
  *failsLink = false;
  if (stage == 1) {
    *why = "geometry shaders are not translated";
    return false;
  }
  try {
    std::map<std::string, glslang::TIntermAggregate*> functions;
    glslang::TIntermAggregate* body = mainBody(tree, &functions);
    if (!body) throw Failure{"has no main function"};
    Generator g(stage, out, functions);
    if (body->getOp() == glslang::EOpSequence)
      for (TIntermNode* n : body->getSequence()) g.statement(n);
    *code = g.finish();
    return true;
  } catch (const Failure& f) {
    *why = f.why;
    *failsLink = f.failsLink;
    return false;
  }
}

}  // namespace ztglsl
