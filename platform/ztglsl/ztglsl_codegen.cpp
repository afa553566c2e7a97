// Linked stages of GLSL programs to model-4 tokens. Every value lives in
// temporaries, one register per vector, matrix column, array element and
// struct member; ints and uints are held as their 32-bit words and worked
// on by the integer instructions (wrapping as GLSL's do), booleans as
// all-ones or zero masks. Uniforms are constant buffer 0 (one register per
// vector or matrix column, integers as their words), attributes and
// varyings the input and output registers the link placed.
// Flow control is flattened, as the hardware runs it best: both sides of
// an if/else (and ?:) are computed and every register written under a
// condition is kept or replaced with movc; a return under a condition
// narrows the condition of what follows it in the function, a switch runs
// each case where it matched or was fallen into. A loop over a known
// counter stepped by constants to a constant bound, with no break, continue
// or return, is unrolled (the counter a constant in each turn); any other
// loop runs as a hardware loop (loop, breakc_z on its test, endloop), its
// break and continue as breakc_nz / continuec_nz on the condition in force.
// User functions are inlined, in, out and inout parameters copied in and
// back. An array indexed by a value known only when running is copied into
// an indexable temporary array and read or written there at the index made
// an integer (an index outside the array reads element 0 and writes
// nothing), the elements copied back after a write; uniforms are read
// relative to the index, matrices (and arrays too large for an indexable
// array) read with movc over their elements and written element by element
// under the index's test.
// The built-in functions are the chip's own instructions or short
// sequences of them; texture reads sample 1D, 2D, 3D and cube textures in
// every form (bias, level, gradients, projection, constant texel offsets,
// texel fetches, size queries). A construct not translated fails the link
// with the construct and its line in the log.
#include "ztglsl_codegen.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <cmath>
#include <cstdlib>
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
  kOpFtou = 0x1C,
  kOpIeq = 0x20,
  kOpIne = 0x27,
  kOpIneg = 0x28,
  kOpIshl = 0x29,
  kOpIshr = 0x2A,
  kOpIadd = 0x1E,
  kOpIge = 0x21,
  kOpIlt = 0x22,
  kOpImax = 0x24,
  kOpImin = 0x25,
  kOpImul = 0x26,
  kOpUdiv = 0x4E,
  kOpUlt = 0x4F,
  kOpUge = 0x50,
  kOpUmax = 0x53,
  kOpUmin = 0x54,
  kOpRoundNe = 0x40,
  kOpRoundZ = 0x43,
  kOpSampleL = 0x48,
  kOpSampleD = 0x49,
  kOpSampleB = 0x4A,
  kOpSampleC = 0x46,
  kOpSampleCLz = 0x47,
  kOpLd = 0x2D,
  kOpSincos = 0x4D,
  kOpUshr = 0x55,
  kOpXor = 0x57,
  kOpRet = 0x3E,
  kOpRoundNi = 0x41,
  kOpRoundPi = 0x42,
  kOpRsq = 0x44,
  kOpResinfo = 0x3D,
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
  kOpDclIndexableTemp = 0x69,
  kOpDerivRtx = 0x0B,
  kOpDerivRty = 0x0C,
};
// The return type of a size query giving the sizes' reciprocals.
constexpr uint32_t kResinfoReciprocal = 1u << 11;
// The test bit of a conditional instruction: taken when the value is not 0.
constexpr uint32_t kTestNonZero = 1u << 18;
// The extended opcode token of a sample's texel offsets.
constexpr uint32_t kSampleControls = 1;
enum : uint32_t { kTemp = 0, kInput = 1, kOutput = 2, kIndexable = 3, kImmediate = 4, kSampler = 6, kResource = 7, kConstant = 8, kNull = 13 };

struct Operand {
  uint32_t type = kTemp;
  uint32_t index = 0;
  uint32_t buffer = 0;  // the constant buffer of a constant
  uint8_t swizzle[4] = {0, 1, 2, 3};
  bool negate = false;
  bool absolute = false;  // |x|, taken before the negation
  float values[4] = {};
  int components = 4;
  int relative = -1;  // a constant or array register at its index plus this temporary's x (an integer)
  bool fresh = false;  // a temporary of its own, which no later write changes
};

// The system-value names of the varyings the back end must know: the
// position, the point size (the system's own name 256) the rasteriser takes
// for points, the clip vertex (257) that user clip planes are measured
// against, and the colours (258 to 261: primary, secondary, back primary,
// back secondary), which the linkage pairs by colour number and which flat
// shading gives the provoking vertex's value.
constexpr uint32_t kNamePosition = 1;
constexpr uint32_t kNameClipDistance = 2;
// gl_FrontFacing: the face system value, all ones on front faces and 0 on
// back ones, which is how the program holds a boolean.
constexpr uint32_t kNameFrontFace = 9;
constexpr uint32_t kNamePointSize = 256;
constexpr uint32_t kNameClipVertex = 257;
constexpr uint32_t kNameColour = 258;
constexpr uint32_t kColours = 4;

uint32_t systemValueOf(uint32_t usage, uint32_t index) {
  if (usage == kGlslUsagePosition) return kNamePosition;
  if (usage == kGlslUsagePointSize) return kNamePointSize;
  if (usage == kGlslUsageClipVertex) return kNameClipVertex;
  if (usage == kGlslUsageClipDistance) return kNameClipDistance;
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
// The modes of the flat and noperspective (centroid) qualifiers.
constexpr uint32_t kInterpolateConstant = 1;
constexpr uint32_t kInterpolateLinearNoPerspectiveCentroid = 5;

struct Failure {
  std::string why;
  bool failsLink = false;  // the program does not link at all
};

class Generator {
 public:
  Generator(int stage, const LinkOutput& out, const std::map<std::string, glslang::TIntermAggregate*>& functions)
      : stage_(stage), out_(out), functions_(functions) {}

  // The globals' initialisers, then main's body, as a function of its own:
  // a return in it ends the stage.
  void run(const std::vector<TIntermNode*>& globals, glslang::TIntermAggregate* body) {
    for (TIntermNode* n : globals) statement(n);
    jumped_ = false;
    returning_ = true;  // main returns no value
    if (body && body->getOp() == glslang::EOpSequence) block(body);
  }

  void statement(TIntermNode* node) {
    if (!node || jumped_) return;
    noteLine(node);
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) {
      if (a->getOp() == glslang::EOpSequence) {
        block(a);
        return;
      }
      expression(a);
      return;
    }
    if (glslang::TIntermSelection* sel = node->getAsSelectionNode()) {
      if (sel->getType().getBasicType() == glslang::EbtVoid) {
        selection(sel);
      } else {
        choose(sel);
      }
      return;
    }
    if (glslang::TIntermLoop* l = node->getAsLoopNode()) {
      loop(l);
      return;
    }
    if (glslang::TIntermBranch* br = node->getAsBranchNode()) {
      branch(br);
      return;
    }
    if (glslang::TIntermSwitch* sw = node->getAsSwitchNode()) {
      switchStatement(sw);
      return;
    }
    if (glslang::TIntermTyped* t = node->getAsTyped()) {
      expression(t);
      return;
    }
    fail("a statement kind");
  }

  // The token program: declarations, then the body and the output copies.
  std::vector<uint32_t> finish() {
    // The clip vertex the link gave a vertex stage that has none: its
    // position's value.
    auto position = outputs_.find("gl_Position");
    if (stage_ == 0 && position != outputs_.end() && !outputs_.count("gl_ClipVertex"))
      for (const GlslVaryingRecord& r : out_.vertexOutputs)
        if (r.usage == kGlslUsageClipVertex) {
          OutputReg o;
          o.temp = position->second.temp;
          o.regs = {static_cast<int>(r.outputRegister)};
          o.systemValues = {kNameClipVertex};
          o.components = {-1};
          outputs_.emplace("gl_ClipVertex", o);
        }
    for (const auto& [name, output] : outputs_)
      for (size_t i = 0; i < output.regs.size(); ++i) {
        if (output.regs[i] < 0) continue;
        Operand src;
        src.index = output.temp + static_cast<uint32_t>(i);
        const int k = output.components[i];
        if (k >= 0) {
          for (uint8_t& c : src.swizzle) c = 0;
          emit(kOpMov, {destination(kOutput, static_cast<uint32_t>(output.regs[i]), static_cast<uint8_t>(1u << k))},
               {src});
          continue;
        }
        emit(kOpMov, {destination(kOutput, static_cast<uint32_t>(output.regs[i]), 0xF)}, {src});
      }
    body_.push_back(op(kOpRet, 1));
    std::vector<uint32_t> code = {((stage_ == 2 ? kModel4Pixel : kModel4Vertex) << 16) | 0x40, 0};
    if (constantRegisters_ > 0) {
      code.insert(code.end(), {op(kOpDclConstantBuffer, 4), operandToken(kConstant, 0xE4, 2, true), 0,
                               constantRegisters_});
    }
    for (const auto& [buffer, registers] : bufferRegisters_)
      code.insert(code.end(), {op(kOpDclConstantBuffer, 4), operandToken(kConstant, 0xE4, 2, true), buffer, registers});
    for (const auto& [slot, resource] : samplers_) {
      code.insert(code.end(), {op(kOpDclSampler, 3), plainToken(kSampler), slot});
      code.insert(code.end(), {op(kOpDclResource, 4) | (resource.dimension << 11), plainToken(kResource), slot,
                               resource.returnType * 0x1111u});
    }
    for (uint32_t reg : inputs_) {
      if (static_cast<int>(reg) == positionInput_) {
        code.insert(code.end(), {op(kOpDclInputPsSiv, 4) | (kInterpolateLinearNoPerspective << 11),
                                 maskToken(kInput, 0xF), reg, kNamePosition});
        continue;
      }
      if (static_cast<int>(reg) == faceInput_) {
        code.insert(code.end(), {op(kOpDclInputPsSiv, 4) | (kInterpolateConstant << 11), maskToken(kInput, 0x1), reg,
                                 kNameFrontFace});
        continue;
      }
      const auto mode = interpolation_.find(reg);
      const auto colour = colourInputs_.find(reg);
      if (colour != colourInputs_.end()) {
        const uint32_t m = mode != interpolation_.end() ? mode->second : kInterpolateLinearCentroid;
        code.insert(code.end(), {op(kOpDclInputPsSiv, 4) | (m << 11), maskToken(kInput, 0xF), reg, colour->second});
        continue;
      }
      const uint32_t m = mode != interpolation_.end() ? mode->second : kInterpolateLinear;
      const uint32_t opcode = stage_ == 2 ? op(kOpDclInputPs, 3) | (m << 11) : op(kOpDclInput, 3);
      code.insert(code.end(), {opcode, maskToken(kInput, 0xF), reg});
    }
    for (const auto& [name, output] : outputs_)
      for (size_t i = 0; i < output.regs.size(); ++i) {
        if (output.regs[i] < 0) continue;
        const uint32_t reg = static_cast<uint32_t>(output.regs[i]);
        if (output.components[i] >= 0) {
          // Elements that share a register: one declaration of the
          // components they fill, at the register's first element.
          if (i > 0 && output.regs[i - 1] == output.regs[i]) continue;
          uint32_t mask = 0;
          for (size_t j = i; j < output.regs.size() && output.regs[j] == output.regs[i]; ++j)
            mask |= 1u << output.components[j];
          code.insert(code.end(), {op(kOpDclOutputSiv, 4), maskToken(kOutput, mask), reg, output.systemValues[i]});
          continue;
        }
        if (output.systemValues[i]) {
          code.insert(code.end(), {op(kOpDclOutputSiv, 4), maskToken(kOutput, 0xF), reg, output.systemValues[i]});
        } else {
          code.insert(code.end(), {op(kOpDclOutput, 3), maskToken(kOutput, 0xF), reg});
        }
      }
    code.insert(code.end(), {op(kOpDclTemps, 2), temps_});
    for (size_t x = 0; x < arrays_.size(); ++x)
      code.insert(code.end(), {op(kOpDclIndexableTemp, 4), static_cast<uint32_t>(x), arrays_[x], 4});
    code.insert(code.end(), prologue_.begin(), prologue_.end());
    code.insert(code.end(), body_.begin(), body_.end());
    code[1] = static_cast<uint32_t>(code.size());
    return code;
  }

 private:
  // An output variable: shadow temporaries (one per register of its type)
  // copied to their output registers at the end; -1 for a register with no
  // output (an element the link did not keep).
  struct OutputReg {
    uint32_t temp = 0;
    std::vector<int> regs;
    std::vector<uint32_t> systemValues;
    // The component a scalar element goes to (its temporary's x), or -1 for
    // a whole register.
    std::vector<int8_t> components;
  };

  void noteLine(TIntermNode* node) {
    if (node->getLoc().line > 0) line_ = node->getLoc().line;
  }
  // Every refusal fails the link: a program left without code would link
  // and draw nothing.
  [[noreturn]] void fail(const std::string& what) const {
    throw Failure{"uses " + what + (line_ > 0 ? " (line " + std::to_string(line_) + ")" : std::string()), true};
  }

  static bool isInteger(const glslang::TType& t) {
    return t.getBasicType() == glslang::EbtInt || t.getBasicType() == glslang::EbtUint;
  }
  static bool isNumber(const glslang::TType& t) { return isInteger(t) || t.getBasicType() == glslang::EbtFloat; }
  static bool isBool(const glslang::TType& t) { return t.getBasicType() == glslang::EbtBool; }
  static bool isPlainScalar(const glslang::TType& t) {
    return t.isScalar() && !t.isArray() && !t.isStruct() && isNumber(t);
  }
  // The registers a value of the type takes: one per vector, matrix
  // column, array element and struct member.
  static int slotsOf(const glslang::TType& t) {
    if (t.isArray()) {
      const glslang::TType element(t, 0);
      return std::max(1, t.getOuterArraySize()) * slotsOf(element);
    }
    if (t.isStruct()) {
      int n = 0;
      for (const glslang::TTypeLoc& m : *t.getStruct()) n += slotsOf(*m.type);
      return n;
    }
    if (t.isMatrix()) return t.getMatrixCols();
    return 1;
  }
  static int memberOffset(const glslang::TType& t, int member) {
    int n = 0;
    for (int i = 0; i < member; ++i) n += slotsOf(*(*t.getStruct())[i].type);
    return n;
  }
  // Components of each register of a value of the type (vectors and
  // matrix columns; 4 for aggregates of several kinds).
  static int laneCountOf(const glslang::TType& t) {
    if (t.isArray() || t.isStruct()) return 4;
    if (t.isMatrix()) return t.getMatrixRows();
    return t.getVectorSize();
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
  // A word as an immediate (bit patterns: a true boolean is all ones).
  static Operand word(uint32_t bits) {
    Operand o = immediate(0.0f);
    for (float& x : o.values) std::memcpy(&x, &bits, 4);
    return o;
  }
  // Whether a float holds the integer exactly: the values known while
  // generating are kept as floats, so larger ones are left to the program.
  static bool exactInteger(double v) { return std::fabs(v) <= 16777216.0; }
  // A value known while generating as the operand of its type: an int's or
  // uint's word (a uint below 0 wrapped), a float's value.
  static Operand knownOperand(float v, const glslang::TType& t) {
    if (!isInteger(t)) return immediate(v);
    return word(static_cast<uint32_t>(static_cast<int64_t>(v)));
  }
  static Operand slot(Operand o, int s) {
    if (o.type != kImmediate) o.index += static_cast<uint32_t>(s);
    return o;
  }

  // The value of an expression known while generating: a constant or a
  // known scalar. False for anything else.
  bool constantValue(TIntermNode* node, float* value) const {
    if (glslang::TIntermConstantUnion* c = node->getAsConstantUnion()) {
      if (c->getConstArray().size() != 1) return false;
      const glslang::TConstUnion& v = c->getConstArray()[0];
      switch (c->getType().getBasicType()) {
        case glslang::EbtInt: *value = static_cast<float>(v.getIConst()); return exactInteger(v.getIConst());
        case glslang::EbtUint: *value = static_cast<float>(v.getUConst()); return exactInteger(v.getUConst());
        case glslang::EbtFloat: *value = static_cast<float>(v.getDConst()); return true;
        default: return false;
      }
    }
    if (glslang::TIntermSymbol* s = node->getAsSymbolNode()) {
      auto it = known_.find(s->getId());
      if (it == known_.end()) return false;
      *value = it->second;
      return true;
    }
    if (glslang::TIntermUnary* u = node->getAsUnaryNode())
      if (u->getOp() == glslang::EOpConvIntToFloat || u->getOp() == glslang::EOpConvUintToFloat ||
          u->getOp() == glslang::EOpConvIntToUint || u->getOp() == glslang::EOpConvUintToInt)
        return constantValue(u->getOperand(), value);
    return false;
  }

  // A register's lanes take the value; under a condition they keep their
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
  // A whole value of the type into consecutive registers from reg.
  void writeSlots(uint32_t reg, const Operand& value, const glslang::TType& type) {
    const int n = slotsOf(type);
    // A vector or matrix writes only its components (an input's others may
    // not be set up).
    const uint8_t mask = type.isArray() || type.isStruct() ? 0xF : static_cast<uint8_t>((1u << laneCountOf(type)) - 1);
    for (int s = 0; s < n; ++s) write(reg + static_cast<uint32_t>(s), mask, widen(slot(value, s)));
  }
  // A value copied into new temporaries (a value read now that a later
  // write would change).
  Operand copy(const Operand& value, const glslang::TType& type) {
    Operand r = newTemps(slotsOf(type), value.components);
    const int n = slotsOf(type);
    for (int s = 0; s < n; ++s) emit(kOpMov, {destination(kTemp, r.index + s, 0xF)}, {widen(slot(value, s))});
    return r;
  }

  // Where an assignment lands: registers of a variable, a part of them, or
  // one of `count` elements chosen by an index known when running.
  struct Place {
    uint32_t reg = 0;
    uint8_t lanes[4] = {0, 1, 2, 3};
    int laneCount = 4;
    int slots = 1;
    int index = -1;       // the temporary holding a run-time index (lane x), or -1
    int count = 0, stride = 0;
    int laneIndex = -1;   // a run-time index of a vector's component
    int array = -1;       // a resident array's indexable array (reg: the element's first register there)
  };
  Place place(glslang::TIntermTyped* target) {
    if (glslang::TIntermSymbol* s = target->getAsSymbolNode()) {
      if (residentArray(s) >= 0) fail("a local array of more than 64 registers assigned whole");
      Place p;
      p.reg = variableRegister(s);
      p.slots = slotsOf(s->getType());
      p.laneCount = laneCountOf(s->getType());
      return p;
    }
    glslang::TIntermBinary* b = target->getAsBinaryNode();
    if (!b) fail("an assignment to a value that is not a variable");
    const glslang::TType& left = b->getLeft()->getType();
    if (b->getOp() == glslang::EOpVectorSwizzle) {
      Place p = place(b->getLeft());
      uint8_t sw[4];
      const int n = swizzleOf(b, sw);
      uint8_t lanes[4];
      for (int i = 0; i < n; ++i) lanes[i] = p.lanes[sw[i]];
      std::memcpy(p.lanes, lanes, 4);
      p.laneCount = n;
      return p;
    }
    if (b->getOp() == glslang::EOpIndexDirectStruct) {
      Place p = place(b->getLeft());
      const int m = b->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst();
      p.reg += static_cast<uint32_t>(memberOffset(left, m));
      p.slots = slotsOf(b->getType());
      p.laneCount = laneCountOf(b->getType());
      return p;
    }
    if (b->getOp() != glslang::EOpIndexDirect && b->getOp() != glslang::EOpIndexIndirect)
      fail("an assignment to a value that is not a variable");
    float known = 0.0f;
    bool constant = constantValue(b->getRight(), &known);
    if (const int x = residentArray(b->getLeft()); x >= 0) {
      const int elementSlots = slotsOf(glslang::TType(left, 0));
      Place p;
      p.array = x;
      p.slots = elementSlots;
      p.laneCount = laneCountOf(b->getType());
      p.count = left.getOuterArraySize();
      p.stride = elementSlots;
      if (constant && known >= 0.0f && known < static_cast<float>(p.count))
        p.reg = static_cast<uint32_t>(static_cast<int>(known) * elementSlots);
      else
        p.index = static_cast<int>(indexTemp(b->getRight(), elementSlots).index);
      return p;
    }
    Place p = place(b->getLeft());
    if (!left.isArray() && !left.isMatrix()) {
      // A component of a vector (not of a swizzle).
      const int n = left.getVectorSize();
      if (constant && known >= 0.0f && known < static_cast<float>(n)) {
        p.lanes[0] = p.lanes[static_cast<int>(known)];
      } else {
        // Component k of the vector (of a swizzle too) is lane lanes[k];
        // an index outside the vector writes nothing.
        p.laneIndex = static_cast<int>(indexTemp(b->getRight(), 1).index);
        p.laneCount = n;
        return p;
      }
      p.laneCount = 1;
      return p;
    }
    const int elementSlots = left.isArray() ? slotsOf(glslang::TType(left, 0)) : 1;
    const int count = left.isArray() ? left.getOuterArraySize() : left.getMatrixCols();
    if (constant && known >= 0.0f && known < static_cast<float>(count)) {
      p.reg += static_cast<uint32_t>(static_cast<int>(known) * elementSlots);
    } else if (p.index < 0) {
      // An index outside the array (known or not) matches no element: the
      // write is lost, as GL leaves it undefined.
      p.index = static_cast<int>(indexTemp(b->getRight(), elementSlots).index);
      p.count = count;
      p.stride = elementSlots;
    } else {
      // A second index known when running: the register offsets add up, the
      // elements counted in steps of the inner one.
      const Operand inner = indexTemp(b->getRight(), elementSlots);
      Operand offset;
      offset.index = static_cast<uint32_t>(p.index);
      offset.components = 1;
      const Operand sum = binary(kOpAdd, lanes(offset, 0), lanes(inner, 0), 1);
      // Past the inner array's end: no element.
      const Operand outside = binary(kOpOr, binary(kOpLt, lanes(inner, 0), immediate(0.0f), 1),
                                     binary(kOpGe, lanes(inner, 0), immediate(static_cast<float>(count * elementSlots)), 1), 1);
      p.index = static_cast<int>(ternary(kOpMovc, outside, immediate(-1.0f), sum, 1).index);
      p.count = p.count * p.stride / elementSlots;
      p.stride = elementSlots;
    }
    p.slots = elementSlots;
    p.laneCount = laneCountOf(b->getType());
    return p;
  }
  // An index's value as a float in lane x: the element and register
  // choices are made on floats (an int's word converted).
  Operand indexValue(glslang::TIntermTyped* index) {
    const Operand v = lanes(expression(index), 0);
    if (!isInteger(index->getType())) return v;
    return unary(index->getType().getBasicType() == glslang::EbtUint ? kOpUtof : kOpItof, v, 1);
  }
  // A run-time index (times the stride) in lane x of a temporary.
  Operand indexTemp(glslang::TIntermTyped* index, int stride) {
    Operand v = indexValue(index);
    Operand r = newTemp(1);
    if (stride == 1) {
      emit(kOpMov, {destination(kTemp, r.index, 0x1)}, {v});
    } else {
      emit(kOpMul, {destination(kTemp, r.index, 0x1)}, {v, immediate(static_cast<float>(stride))});
    }
    return r;
  }
  // The condition in force and `index == k`, as the predicate.
  int choosing(int index, int k, int stride = 1) {
    Operand at;
    at.index = static_cast<uint32_t>(index);
    at.components = 1;
    for (uint8_t& l : at.swizzle) l = 0;
    Operand eq = logic(kOpEq, at, immediate(static_cast<float>(k * stride)));
    if (predicate_ >= 0) eq = logic(kOpAnd, eq, predicateOperand(predicate_));
    return static_cast<int>(eq.index);
  }
  // Registers of an indexable array: the largest array copied into one;
  // and the largest resident array.
  static constexpr int kArraySlots = 64;
  static constexpr int kResidentSlots = 4096;
  bool isResident(int x) const {
    for (const auto& [id, array] : residentArrays_)
      if (array == x) return true;
    for (const auto& [key, array] : residentConstants_)
      if (array == x) return true;
    return false;
  }
  static Operand temporary(uint32_t reg) {
    Operand o;
    o.index = reg;
    return o;
  }
  // Each access fills its array before it reads it and is done with it
  // before the next: one array of each size serves them all.
  uint32_t newArray(uint32_t registers) {
    for (size_t x = 0; x < arrays_.size(); ++x)
      if (arrays_[x] == registers && !isResident(static_cast<int>(x))) return static_cast<uint32_t>(x);
    arrays_.push_back(registers);
    return static_cast<uint32_t>(arrays_.size() - 1);
  }
  // Register `reg` of indexable array x (plus the integer in lane x of
  // temporary `relative` when that is not -1); a destination with `mask`.
  static Operand arrayRegister(uint32_t x, uint32_t reg, int relative, int mask = -1) {
    Operand o = mask >= 0 ? destination(kIndexable, reg, static_cast<uint8_t>(mask)) : Operand{};
    o.type = kIndexable;
    o.index = reg;
    o.buffer = x;
    o.relative = relative;
    return o;
  }
  // The register offset of a run-time index (lane x, already times the
  // stride) as an integer: 0 where it lies outside the n registers, and
  // `inside` the mask of where it does not.
  Operand arrayIndex(const Operand& at, int n, Operand* inside) {
    *inside = logic(kOpAnd, logic(kOpGe, lanes(at, 0), immediate(0.0f)),
                    logic(kOpLt, lanes(at, 0), immediate(static_cast<float>(n))));
    const Operand clamped = ternary(kOpMovc, lanes(*inside, 0), lanes(at, 0), immediate(0.0f), 1);
    Operand integer = newTemp(1);
    emit(kOpFtoi, {destination(kTemp, integer.index, 0x1)}, {lanes(clamped, 0)});
    return integer;
  }
  // A write at a run-time index: the elements copied into an indexable
  // array, the indexed element read, written (under the condition in force
  // and where the index lies inside the array), put back, and the
  // elements copied back.
  void storeThroughArray(const Place& p, const Operand& value) {
    const int n = p.count * p.stride;
    const uint32_t x = newArray(static_cast<uint32_t>(n));
    for (int s = 0; s < n; ++s)
      emit(kOpMov, {arrayRegister(x, static_cast<uint32_t>(s), -1, 0xF)}, {slot(temporary(p.reg), s)});
    Operand index;
    index.index = static_cast<uint32_t>(p.index);
    Operand inside;
    const Operand at = arrayIndex(index, n, &inside);
    const Operand element = newTemps(p.slots, 4);
    for (int s = 0; s < p.slots; ++s)
      emit(kOpMov, {destination(kTemp, element.index + static_cast<uint32_t>(s), 0xF)},
           {arrayRegister(x, static_cast<uint32_t>(s), static_cast<int>(at.index))});
    const int outer = predicate_;
    predicate_ = outer >= 0 ? static_cast<int>(logic(kOpAnd, lanes(inside, 0), predicateOperand(outer)).index)
                            : static_cast<int>(inside.index);
    Place one = p;
    one.index = -1;
    one.reg = element.index;
    store(one, value);
    predicate_ = outer;
    for (int s = 0; s < p.slots; ++s)
      emit(kOpMov, {arrayRegister(x, static_cast<uint32_t>(s), static_cast<int>(at.index), 0xF)},
           {slot(temporary(element.index), s)});
    for (int s = 0; s < n; ++s)
      emit(kOpMov, {destination(kTemp, p.reg + static_cast<uint32_t>(s), 0xF)}, {arrayRegister(x, static_cast<uint32_t>(s), -1)});
  }
  // A write into an element of a resident array: the element read into
  // temporaries, written there (under the condition in force, and where a
  // run-time index lies inside the array) and put back.
  void storeResident(const Place& p, const Operand& value) {
    const uint32_t x = static_cast<uint32_t>(p.array);
    int relative = -1;
    Operand inside;
    if (p.index >= 0) {
      Operand index;
      index.index = static_cast<uint32_t>(p.index);
      relative = static_cast<int>(arrayIndex(index, p.count * p.stride, &inside).index);
    }
    const Operand element = newTemps(p.slots, 4);
    for (int s = 0; s < p.slots; ++s)
      emit(kOpMov, {destination(kTemp, element.index + static_cast<uint32_t>(s), 0xF)},
           {arrayRegister(x, p.reg + static_cast<uint32_t>(s), relative)});
    const int outer = predicate_;
    if (relative >= 0)
      predicate_ = outer >= 0 ? static_cast<int>(logic(kOpAnd, lanes(inside, 0), predicateOperand(outer)).index)
                              : static_cast<int>(inside.index);
    Place one = p;
    one.array = -1;
    one.index = -1;
    one.reg = element.index;
    store(one, value);
    predicate_ = outer;
    for (int s = 0; s < p.slots; ++s)
      emit(kOpMov, {arrayRegister(x, p.reg + static_cast<uint32_t>(s), relative, 0xF)},
           {slot(temporary(element.index), s)});
  }
  // An element of a resident array at a constant index or one known when
  // running (outside the array: element 0, as other arrays read).
  Operand residentElement(glslang::TIntermBinary* b, int x) {
    const glslang::TType& type = b->getLeft()->getType();
    const int elementSlots = slotsOf(glslang::TType(type, 0));
    const int count = type.getOuterArraySize();
    float known = 0.0f;
    uint32_t first = 0;
    int relative = -1;
    if (constantValue(b->getRight(), &known) && known >= 0.0f && known < static_cast<float>(count)) {
      first = static_cast<uint32_t>(static_cast<int>(known) * elementSlots);
    } else {
      Operand inside;
      relative = static_cast<int>(arrayIndex(indexTemp(b->getRight(), elementSlots), count * elementSlots, &inside).index);
    }
    Operand r = newTemps(elementSlots, laneCountOf(b->getType()));
    for (int s = 0; s < elementSlots; ++s)
      emit(kOpMov, {destination(kTemp, r.index + static_cast<uint32_t>(s), 0xF)},
           {arrayRegister(static_cast<uint32_t>(x), first + static_cast<uint32_t>(s), relative)});
    return r;
  }
  // A local array of more registers than an indexable copy holds lives in
  // an indexable array of its own (a resident array), read and written an
  // element at a time: its indexable array, or -1 for any other value.
  int residentArray(glslang::TIntermTyped* t) {
    if (glslang::TIntermConstantUnion* c = t ? t->getAsConstantUnion() : nullptr)
      return residentConstant(c->getType(), c->getConstArray(), reinterpret_cast<uintptr_t>(c));
    glslang::TIntermSymbol* sym = t ? t->getAsSymbolNode() : nullptr;
    if (!sym) return -1;
    const glslang::TType& type = sym->getType();
    const glslang::TStorageQualifier q = sym->getQualifier().storage;
    if (q == glslang::EvqConst) return residentConstant(type, sym->getConstArray(), static_cast<uintptr_t>(sym->getId()));
    if ((q != glslang::EvqTemporary && q != glslang::EvqGlobal) || !type.isArray() || type.isArrayOfArrays() ||
        type.isStruct() || type.getBasicType() == glslang::EbtStruct || type.getBasicType() == glslang::EbtSampler)
      return -1;
    const int registers = slotsOf(type);
    if (registers <= kArraySlots || registers > kResidentSlots) return -1;
    auto it = residentArrays_.find(sym->getId());
    if (it != residentArrays_.end()) return it->second;
    arrays_.push_back(static_cast<uint32_t>(registers));
    const int x = static_cast<int>(arrays_.size() - 1);
    residentArrays_.emplace(sym->getId(), x);
    return x;
  }
  // A constant array of scalars or vectors of more registers than an
  // indexable copy holds: its values put in an indexable array of its own
  // where the program begins (whatever flow comes before its first read),
  // read there an element at a time. -1 for any other constant.
  // `key`: the constant's symbol, or the node holding its values.
  int residentConstant(const glslang::TType& type, const glslang::TConstUnionArray& values, uintptr_t key) {
    if (!type.isArray() || type.isArrayOfArrays() || type.isStruct() || type.isMatrix() ||
        type.getBasicType() == glslang::EbtStruct)
      return -1;
    const int count = type.getOuterArraySize(), n = type.getVectorSize();
    if (count <= kArraySlots || count > kResidentSlots || values.size() != count * n) return -1;
    auto it = residentConstants_.find(key);
    if (it != residentConstants_.end()) return it->second;
    arrays_.push_back(static_cast<uint32_t>(count));
    const int x = static_cast<int>(arrays_.size() - 1);
    residentConstants_.emplace(key, x);
    const size_t before = body_.size();
    for (int k = 0; k < count; ++k) {
      Operand v;
      v.type = kImmediate;
      for (int i = 0; i < 4; ++i) v.values[i] = constantLane(values[k * n + std::min(i, n - 1)], type.getBasicType());
      emit(kOpMov, {arrayRegister(static_cast<uint32_t>(x), static_cast<uint32_t>(k), -1, 0xF)}, {v});
    }
    std::rotate(body_.begin(), body_.begin() + static_cast<std::ptrdiff_t>(before), body_.end());
    return x;
  }
  void store(const Place& p, const Operand& value) {
    if (p.array >= 0) {
      storeResident(p, value);
      return;
    }
    const int outer = predicate_;
    if (p.index >= 0 && p.count * p.stride <= kArraySlots) {
      storeThroughArray(p, value);
      return;
    }
    if (p.index >= 0) {
      for (int k = 0; k < p.count; ++k) {
        predicate_ = choosing(p.index, k, p.stride);
        Place one = p;
        one.index = -1;
        one.reg += static_cast<uint32_t>(k * p.stride);
        store(one, value);
        predicate_ = outer;
      }
      return;
    }
    if (p.laneIndex >= 0) {
      for (int k = 0; k < p.laneCount; ++k) {
        predicate_ = choosing(p.laneIndex, k);
        Place one = p;
        one.laneIndex = -1;
        one.lanes[0] = p.lanes[k];
        one.laneCount = 1;
        store(one, value);
        predicate_ = outer;
      }
      return;
    }
    if (p.slots > 1) {
      for (int s = 0; s < p.slots; ++s) write(p.reg + static_cast<uint32_t>(s), 0xF, widen(slot(value, s)));
      return;
    }
    // Component i of the value lands in lane lanes[i].
    uint8_t mask = 0;
    Operand src = value;
    for (int i = 0; i < p.laneCount; ++i) {
      mask |= static_cast<uint8_t>(1u << p.lanes[i]);
      src.swizzle[p.lanes[i]] = value.swizzle[value.components == 1 ? 0 : i];
    }
    write(p.reg, mask, src);
  }
  // The variable an assignment writes (through swizzles, indices and members).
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
  // What is known of a scalar variable after a write: a constant set, or a
  // known value stepped by a constant, where the write is not under a
  // condition the enclosing unrolled loop does not share.
  void noteWrite(glslang::TIntermTyped* target, glslang::TOperator o, glslang::TIntermTyped* right) {
    glslang::TIntermSymbol* w = writtenSymbol(target);
    if (!w) return;
    const long long id = w->getId();
    glslang::TIntermSymbol* s = target->getAsSymbolNode();
    float v = 0.0f;
    auto it = known_.find(id);
    if (s && isPlainScalar(s->getType()) && predicate_ == loopPredicate_) {
      if (o == glslang::EOpAssign && right && constantValue(right, &v)) {
        known_[id] = s->getType().getBasicType() == glslang::EbtFloat ? v : std::trunc(v);
        return;
      }
      const bool integer = isInteger(s->getType());
      if (it != known_.end() && (o == glslang::EOpAddAssign || o == glslang::EOpSubAssign) && right &&
          constantValue(right, &v) &&
          (!integer || exactInteger(static_cast<double>(it->second) + (o == glslang::EOpAddAssign ? v : -v)))) {
        it->second += o == glslang::EOpAddAssign ? v : -v;
        return;
      }
      if (it != known_.end() && (o == glslang::EOpPreIncrement || o == glslang::EOpPostIncrement) &&
          (!integer || exactInteger(static_cast<double>(it->second) + 1.0))) {
        it->second += 1.0f;
        return;
      }
      if (it != known_.end() && (o == glslang::EOpPreDecrement || o == glslang::EOpPostDecrement) &&
          (!integer || exactInteger(static_cast<double>(it->second) - 1.0))) {
        it->second -= 1.0f;
        return;
      }
    }
    if (it != known_.end()) known_.erase(it);
  }

  // x = y and the compound assignments; the value is the one stored.
  Operand assign(glslang::TIntermBinary* b) {
    glslang::TOperator arith = glslang::EOpNull;
    switch (b->getOp()) {
      case glslang::EOpAssign: break;
      case glslang::EOpAddAssign: arith = glslang::EOpAdd; break;
      case glslang::EOpSubAssign: arith = glslang::EOpSub; break;
      case glslang::EOpMulAssign: arith = glslang::EOpMul; break;
      case glslang::EOpDivAssign: arith = glslang::EOpDiv; break;
      case glslang::EOpModAssign: arith = glslang::EOpMod; break;
      case glslang::EOpAndAssign: arith = glslang::EOpAnd; break;
      case glslang::EOpInclusiveOrAssign: arith = glslang::EOpInclusiveOr; break;
      case glslang::EOpExclusiveOrAssign: arith = glslang::EOpExclusiveOr; break;
      case glslang::EOpLeftShiftAssign: arith = glslang::EOpLeftShift; break;
      case glslang::EOpRightShiftAssign: arith = glslang::EOpRightShift; break;
      case glslang::EOpVectorTimesScalarAssign: arith = glslang::EOpVectorTimesScalar; break;
      case glslang::EOpVectorTimesMatrixAssign: arith = glslang::EOpVectorTimesMatrix; break;
      case glslang::EOpMatrixTimesScalarAssign: arith = glslang::EOpMatrixTimesScalar; break;
      case glslang::EOpMatrixTimesMatrixAssign: arith = glslang::EOpMatrixTimesMatrix; break;
      default: fail("an assignment operator");
    }
    glslang::TIntermTyped* target = b->getLeft();
    const Place p = place(target);
    // A known scalar stepped by a constant takes its new value as a constant.
    float was = 0.0f, by = 0.0f;
    glslang::TIntermSymbol* s = target->getAsSymbolNode();
    if ((b->getOp() == glslang::EOpAddAssign || b->getOp() == glslang::EOpSubAssign) && s &&
        isPlainScalar(s->getType()) && predicate_ == loopPredicate_ && constantValue(s, &was) &&
        constantValue(b->getRight(), &by) &&
        (!isInteger(s->getType()) ||
         exactInteger(static_cast<double>(was) + (b->getOp() == glslang::EOpAddAssign ? by : -static_cast<double>(by))))) {
      noteWrite(target, b->getOp(), b->getRight());
      const Operand value = knownOperand(b->getOp() == glslang::EOpAddAssign ? was + by : was - by, s->getType());
      store(p, value);
      return value;
    }
    Operand value = arith == glslang::EOpNull ? expression(b->getRight())
                                              : arithmetic(arith, b->getLeft(), b->getRight(), b->getType());
    noteWrite(target, b->getOp(), b->getRight());
    store(p, value);
    return value;
  }
  // ++ and --, before or after: the value is the new one or a copy of the old.
  Operand stepValue(glslang::TIntermUnary* u) {
    const glslang::TOperator o = u->getOp();
    const bool up = o == glslang::EOpPreIncrement || o == glslang::EOpPostIncrement;
    const bool after = o == glslang::EOpPostIncrement || o == glslang::EOpPostDecrement;
    glslang::TIntermTyped* target = u->getOperand();
    const glslang::TType& type = target->getType();
    if (!isNumber(type)) fail("an increment of a value that is not a number");
    const Place p = place(target);
    float was = 0.0f;
    glslang::TIntermSymbol* s = target->getAsSymbolNode();
    if (s && isPlainScalar(type) && predicate_ == loopPredicate_ && constantValue(s, &was) &&
        (!isInteger(type) || exactInteger(static_cast<double>(was) + (up ? 1.0 : -1.0)))) {
      noteWrite(target, o, nullptr);
      store(p, knownOperand(up ? was + 1.0f : was - 1.0f, type));
      return knownOperand(after ? was : (up ? was + 1.0f : was - 1.0f), type);
    }
    Operand old = expression(target);
    if (after) old = copy(old, type);
    const int n = slotsOf(type);
    Operand next = newTemps(n, old.components);
    for (int s = 0; s < n; ++s) {
      if (isInteger(type)) {
        emit(kOpIadd, {destination(kTemp, next.index + s, 0xF)}, {widen(slot(old, s)), word(up ? 1u : ~0u)});
      } else {
        emit(kOpAdd, {destination(kTemp, next.index + s, 0xF)}, {widen(slot(old, s)), immediate(up ? 1.0f : -1.0f)});
      }
    }
    noteWrite(target, o, nullptr);
    store(p, next);
    return after ? old : next;
  }

  // A boolean scalar's mask in lane x of a temporary of its own.
  Operand condition(glslang::TIntermTyped* node) {
    if (!isBool(node->getType()) || !node->getType().isScalar()) fail("a condition that is not a boolean scalar");
    const Operand v = expression(node);
    if (v.type == kTemp && v.fresh && v.swizzle[0] == 0 && !v.negate && !v.absolute) return v;
    return logic(kOpMov, lanes(v, 0));
  }
  // An operation on boolean scalars (and comparisons of scalars): lane x.
  Operand logic(uint32_t opcode, const Operand& x) {
    Operand r = newTemp(1);
    emit(opcode, {destination(kTemp, r.index, 0x1)}, {x});
    return r;
  }
  Operand logic(uint32_t opcode, const Operand& x, const Operand& y) {
    Operand r = newTemp(1);
    emit(opcode, {destination(kTemp, r.index, 0x1)}, {x, y});
    return r;
  }
  Operand predicateOperand(int p) const {
    Operand o;
    o.index = static_cast<uint32_t>(p);
    return o;
  }
  // The condition in force together with what is still running after a
  // return under a condition.
  // After a block: the condition in force around it, narrowed by a return
  // or a switch's break inside it.
  int combined(int outer, int aliveBefore, int switchBefore) {
    int p = outer;
    for (int narrower : {alive_ != aliveBefore ? alive_ : -1, switchLive_ != switchBefore ? switchLive_ : -1}) {
      if (narrower < 0) continue;
      p = p < 0 ? narrower : static_cast<int>(logic(kOpAnd, predicateOperand(p), predicateOperand(narrower)).index);
    }
    return p;
  }

  // Both sides run; each writes only where its condition holds.
  void selection(glslang::TIntermSelection* sel) {
    const std::map<long long, float> before = known_;
    const Operand cond = condition(sel->getCondition());
    const int outer = predicate_;
    const int aliveBefore = alive_, switchBefore = switchLive_;
    Operand taken = cond;
    if (outer >= 0) taken = logic(kOpAnd, predicateOperand(outer), cond);
    predicate_ = static_cast<int>(taken.index);
    statement(sel->getTrueBlock());
    jumped_ = false;
    // The other side starts from what was known before the selection.
    const std::map<long long, float> afterTrue = known_;
    known_ = before;
    if (sel->getFalseBlock()) {
      Operand other = logic(kOpNot, cond);
      if (outer >= 0) other = logic(kOpAnd, predicateOperand(outer), other);
      predicate_ = static_cast<int>(other.index);
      statement(sel->getFalseBlock());
      jumped_ = false;
    }
    predicate_ = combined(outer, aliveBefore, switchBefore);
    // Values changed under the condition on either side are not known after it.
    forgetChanged(before);
    forgetChanged(afterTrue);
  }
  void forgetChanged(const std::map<long long, float>& before) {
    for (auto it = known_.begin(); it != known_.end();) {
      auto was = before.find(it->first);
      it = was == before.end() || was->second != it->second ? known_.erase(it) : std::next(it);
    }
  }

  // A do-while loop's body is a scope of its own, which its test is not
  // in; a body of one declaration (do int i = ...; while (i < n);) reaches
  // the test from the front end with the body's own variable where the
  // name means the one declared before the loop. A variable of the test
  // that the body's one statement initialises, first named there, is read
  // as the local of that name the same function named before the loop
  // (`before`), if there is one, while the test is generated.
  void outsideBody(TIntermNode* body, TIntermNode* test,
                   const std::map<std::string, std::pair<const glslang::TIntermSymbol*, int>>& before) {
    std::vector<const glslang::TIntermSymbol*> declared;
    auto initialised = [&](TIntermNode* n) {
      glslang::TIntermBinary* b = n ? n->getAsBinaryNode() : nullptr;
      if (b && b->getOp() == glslang::EOpAssign && b->getLeft()->getAsSymbolNode())
        declared.push_back(b->getLeft()->getAsSymbolNode());
    };
    initialised(body);
    if (glslang::TIntermAggregate* a = body ? body->getAsAggregate() : nullptr)
      for (TIntermNode* n : a->getSequence()) initialised(n);
    struct Symbols : glslang::TIntermTraverser {
      std::vector<const glslang::TIntermSymbol*> found;
      void visitSymbol(glslang::TIntermSymbol* n) override { found.push_back(n); }
    } symbols;
    test->traverse(&symbols);
    for (const glslang::TIntermSymbol* s : symbols.found) {
      if (!isLocal(s->getQualifier().storage)) continue;
      if (std::none_of(declared.begin(), declared.end(),
                       [&](const glslang::TIntermSymbol* d) { return d->getId() == s->getId(); }))
        continue;
      auto it = before.find(s->getName().c_str());
      if (it == before.end() || it->second.first->getId() == s->getId() || it->second.second != depth_) continue;
      bool namedEarlier = false;  // named before the body: the name's own variable
      for (const auto& [name, earlier] : before) namedEarlier = namedEarlier || earlier.first->getId() == s->getId();
      if (!namedEarlier) aliases_[s->getId()] = it->second.first;
    }
  }

  // Whether evaluating a node writes anything: an assignment, a step, a
  // call of a function of the program.
  static bool changesState(TIntermNode* node) {
    struct Finder : glslang::TIntermTraverser {
      bool found = false;
      bool visitBinary(glslang::TVisit, glslang::TIntermBinary* n) override { return !(found |= n->modifiesState()); }
      bool visitUnary(glslang::TVisit, glslang::TIntermUnary* n) override { return !(found |= n->modifiesState()); }
      bool visitAggregate(glslang::TVisit, glslang::TIntermAggregate* n) override {
        return !(found |= n->getOp() == glslang::EOpFunctionCall);
      }
    } finder;
    node->traverse(&finder);
    return finder.found;
  }

  // c ? a : b as a value: both sides computed, each under its side of the
  // condition when one of them changes a variable.
  Operand choose(glslang::TIntermSelection* sel) {
    const Operand cond = lanes(condition(sel->getCondition()), 0);
    const glslang::TType& type = sel->getType();
    Operand a, b;
    if (changesState(sel->getTrueBlock()) || changesState(sel->getFalseBlock())) {
      const std::map<long long, float> before = known_;
      const int outer = predicate_;
      Operand taken = cond;
      if (outer >= 0) taken = logic(kOpAnd, predicateOperand(outer), cond);
      predicate_ = static_cast<int>(taken.index);
      a = expression(sel->getTrueBlock()->getAsTyped());
      const std::map<long long, float> afterTrue = known_;
      known_ = before;
      Operand other = logic(kOpNot, cond);
      if (outer >= 0) other = logic(kOpAnd, predicateOperand(outer), other);
      predicate_ = static_cast<int>(other.index);
      b = expression(sel->getFalseBlock()->getAsTyped());
      predicate_ = outer;
      forgetChanged(before);
      forgetChanged(afterTrue);
    } else {
      a = expression(sel->getTrueBlock()->getAsTyped());
      b = expression(sel->getFalseBlock()->getAsTyped());
    }
    const int n = slotsOf(type);
    Operand r = newTemps(n, laneCountOf(type));
    for (int s = 0; s < n; ++s)
      emit(kOpMovc, {destination(kTemp, r.index + s, 0xF)}, {cond, widen(slot(a, s)), widen(slot(b, s))});
    return r;
  }

  // A step of a scalar variable by a constant: ++, --, += c, -= c.
  bool counterStep(TIntermNode* node, long long* id, float* step) const {
    glslang::TIntermSymbol* s = steppedSymbol(node);
    if (!s || !isPlainScalar(s->getType())) return false;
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

  // What a loop's body does to a variable and its flow, not counting the
  // jumps of loops nested in it: steps by constants among the body's own
  // statements, other writes anywhere, breaks and continues, returns.
  struct BodyScan {
    int steps = 0;
    int otherWrites = 0;
    bool jumps = false;
    bool returns = false;
  };
  void scan(TIntermNode* node, long long id, bool own, bool nested, BodyScan* out) const {
    if (!node) return;
    long long stepped = 0;
    float step = 0.0f;
    if (counterStep(node, &stepped, &step) && stepped == id) {
      ++(own ? out->steps : out->otherWrites);
      return;
    }
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) {
      // A called function may write a global.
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
    } else if (glslang::TIntermSwitch* sw = node->getAsSwitchNode()) {
      scan(sw->getCondition(), id, false, nested, out);
      scan(sw->getBody(), id, false, true, out);
    } else if (glslang::TIntermBranch* br = node->getAsBranchNode()) {
      const glslang::TOperator flow = br->getFlowOp();
      if (!nested && (flow == glslang::EOpBreak || flow == glslang::EOpContinue)) out->jumps = true;
      if (flow == glslang::EOpReturn) out->returns = true;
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

  // A loop over a scalar counter compared with a constant bound, the
  // counter known and moved only by constant steps (the for loop's own, or
  // a while loop's among its body's statements), the body neither breaking,
  // continuing nor returning: unrolled turn by turn. Any other loop runs on
  // the hardware.
  void loop(glslang::TIntermLoop* l) {
    glslang::TIntermBinary* test = l->getTest() ? l->getTest()->getAsBinaryNode() : nullptr;
    glslang::TIntermSymbol* counter = test ? test->getLeft()->getAsSymbolNode() : nullptr;
    float bound = 0.0f;
    if (l->testFirst() && counter && isPlainScalar(counter->getType()) && known_.count(counter->getId()) &&
        constantValue(test->getRight(), &bound)) {
      const long long id = counter->getId();
      glslang::TIntermTyped* terminal = l->getTerminal();
      long long stepped = 0;
      float step = 0.0f;
      BodyScan body;
      scan(l->getBody(), id, true, false, &body);
      const bool terminalSteps = terminal && counterStep(terminal, &stepped, &step) && stepped == id;
      const bool stepsOnly =
          body.otherWrites == 0 && (terminal ? terminalSteps && body.steps == 0 : body.steps > 0);
      if (stepsOnly && !body.jumps && !body.returns && unroll(l, test, id, bound)) return;
    }
    hardwareLoop(l);
  }

  // The turns one after the other, the counter known in each; false (and
  // nothing emitted) when the loop takes too many turns.
  bool unroll(glslang::TIntermLoop* l, glslang::TIntermBinary* test, long long id, float bound) {
    // Count the turns first.
    float i = known_[id];
    long long stepped = 0;
    float step = 0.0f;
    if (l->getTerminal()) {
      counterStep(l->getTerminal(), &stepped, &step);
    } else {
      BodyScan body;
      scan(l->getBody(), id, true, false, &body);
      if (body.steps != 1) return false;
      if (!bodyStep(l->getBody(), id, &step)) return false;
    }
    // Only a comparison of the counter with its bound is counted here.
    switch (test->getOp()) {
      case glslang::EOpLessThan: case glslang::EOpLessThanEqual: case glslang::EOpGreaterThan:
      case glslang::EOpGreaterThanEqual: case glslang::EOpNotEqual: case glslang::EOpEqual: break;
      default: return false;
    }
    int turns = 0;
    for (;; ++turns) {
      if (!passes(test->getOp(), i, bound)) break;
      if (turns == kMaxTurns || turnsInAll_ + turns >= kMaxTurnsInAll) return false;
      i += step;
    }
    turnsInAll_ += turns;
    ++loopDepth_;
    const int outer = loopPredicate_;
    loopPredicate_ = predicate_;
    for (int turn = 0; turn < turns; ++turn) {
      statement(l->getBody());
      jumped_ = false;
      statement(l->getTerminal());
      if (!known_.count(id)) fail("a loop whose counter is lost");
    }
    loopPredicate_ = outer;
    --loopDepth_;
    return true;
  }
  bool bodyStep(TIntermNode* body, long long id, float* step) const {
    glslang::TIntermAggregate* a = body ? body->getAsAggregate() : nullptr;
    if (!a) {
      long long s = 0;
      return counterStep(body, &s, step) && s == id;
    }
    for (TIntermNode* n : a->getSequence())
      if (bodyStep(n, id, step)) return true;
    return false;
  }
  static bool passes(glslang::TOperator o, float i, float bound) {
    switch (o) {
      case glslang::EOpLessThan: return i < bound;
      case glslang::EOpLessThanEqual: return i <= bound;
      case glslang::EOpGreaterThan: return i > bound;
      case glslang::EOpGreaterThanEqual: return i >= bound;
      case glslang::EOpNotEqual: return i != bound;
      case glslang::EOpEqual: return i == bound;
      default: return false;
    }
  }

  // Where the function still runs, into the mark register of the innermost
  // hardware loop open around it in this function (set before that loop),
  // which then names it.
  void passAliveToLoop() {
    if (loopAlive_.size() <= callLoopAlive_) return;
    emit(kOpMov, {destination(kTemp, static_cast<uint32_t>(loopAlive_.back()), 0x1)}, {predicateOperand(alive_)});
    alive_ = loopAlive_.back();
  }

  // A loop on the hardware: loop, breakc_z on the condition in force, the
  // test and breakc_z when it fails, the body, the for loop's step, endloop.
  // A do-while loop takes its test at the end of each turn.
  void hardwareLoop(glslang::TIntermLoop* l) {
    forgetWritten(l);
    // A return inside leaves its mark in a register of the loop's own, set
    // before the loop to what still runs there: the return's write happens
    // only in a turn that reaches it, and what follows the loop reads the
    // register whether or not one did.
    BodyScan scanned;
    scan(l->getBody(), -1, true, false, &scanned);
    const int aliveOutside = alive_;
    if (scanned.returns) {
      const Operand mark = newTemp(1);
      emit(kOpMov, {destination(kTemp, mark.index, 0x1)},
           {alive_ >= 0 ? predicateOperand(alive_) : word(0xFFFFFFFFu)});
      alive_ = static_cast<int>(mark.index);
      loopAlive_.push_back(alive_);
    }
    emit(kOpLoop, {}, {});
    const int outer = predicate_, outerLoop = loopPredicate_, aliveBefore = aliveOutside, switchBefore = switchLive_;
    if (outer >= 0) leaveUnlessTrue(predicateOperand(outer));
    predicate_ = -1;
    loopPredicate_ = -1;
    ++loopDepth_;
    ++hwDepth_;
    loops_.push_back(l->getTerminal());
    testsLast_.push_back(!l->testFirst());
    loopTests_.push_back(l->getTest());
    breakables_.push_back(false);
    if (l->testFirst() && l->getTest()) leaveUnlessTrue(condition(l->getTest()));
    const std::map<std::string, std::pair<const glslang::TIntermSymbol*, int>> namedBefore = lastLocal_;
    statement(l->getBody());
    jumped_ = false;
    statement(l->getTerminal());
    jumped_ = false;
    if (!l->testFirst() && l->getTest()) {
      outsideBody(l->getBody(), l->getTest(), namedBefore);
      leaveUnlessTrue(condition(l->getTest()));
      aliases_.clear();
    }
    breakables_.pop_back();
    loopTests_.pop_back();
    testsLast_.pop_back();
    loops_.pop_back();
    --hwDepth_;
    --loopDepth_;
    emit(kOpEndloop, {}, {});
    if (scanned.returns) {
      alive_ = loopAlive_.back();
      loopAlive_.pop_back();
      // The enclosing loop's register takes the mark along.
      passAliveToLoop();
    }
    predicate_ = outer;
    loopPredicate_ = outerLoop;
    if (alive_ != aliveBefore) {
      // A return inside: the loops around it are left too.
      if (hwDepth_ > callHwDepth_) leaveUnlessTrue(predicateOperand(alive_));
    }
    predicate_ = combined(outer, aliveBefore, switchBefore);
    // Values the body writes are not known after it either.
    forgetWritten(l);
  }
  void leaveUnlessTrue(const Operand& go) {
    Operand c = go;
    if (c.type != kTemp) c = unary(kOpMov, c, 1);
    body_.push_back(op(kOpBreakc, 3));
    body_.push_back(operandToken(kTemp, c.swizzle[0] * 0x55u, 1, true));
    body_.push_back(c.index);
  }
  void forgetWritten(glslang::TIntermLoop* l) {
    for (auto it = known_.begin(); it != known_.end();) {
      BodyScan written;
      scan(l->getBody(), it->first, false, true, &written);
      scan(l->getTerminal(), it->first, false, true, &written);
      it = written.steps || written.otherWrites ? known_.erase(it) : std::next(it);
    }
  }

  void branch(glslang::TIntermBranch* br) {
    const glslang::TOperator flow = br->getFlowOp();
    if (flow == glslang::EOpBreak && !breakables_.empty() && breakables_.back()) {
      switchBreak();
      return;
    }
    if ((flow == glslang::EOpBreak || flow == glslang::EOpContinue) && hwDepth_ > 0) {
      jump(flow == glslang::EOpBreak);
      jumped_ = true;
      return;
    }
    if (flow == glslang::EOpKill && stage_ == 2) {
      discardPixel();
      return;
    }
    if (flow != glslang::EOpReturn || !returning_) fail("a jump");
    if (br->getExpression()) {
      const Operand value = expression(br->getExpression());
      writeSlots(returnTemp_, value, br->getExpression()->getType());
    }
    const bool inLoop = hwDepth_ > callHwDepth_;
    const bool inSwitch = breakables_.size() > callBreakables_;
    if (predicate_ < 0 && !inLoop && !inSwitch) {
      returned_ = jumped_ = true;
      return;
    }
    // The invocations the condition holds for are done: later writes of
    // the function leave them alone.
    Operand done = predicate_ >= 0 ? logic(kOpNot, predicateOperand(predicate_)) : logic(kOpMov, word(0));
    if (alive_ >= 0) done = logic(kOpAnd, done, predicateOperand(alive_));
    alive_ = static_cast<int>(done.index);
    if (inLoop) passAliveToLoop();
    if (inLoop) {
      if (predicate_ >= 0) {
        body_.push_back(op(kOpBreakc, 3) | kTestNonZero);
        body_.push_back(operandToken(kTemp, 0x00, 1, true));
        body_.push_back(static_cast<uint32_t>(predicate_));
      } else {
        body_.push_back(op(kOpBreak, 1));
      }
    }
    jumped_ = true;
  }

  // break and continue of the innermost hardware loop, conditional on the
  // condition in force; a continue first takes the for loop's step, or the
  // do-while loop's test.
  void jump(bool leave) {
    if (!leave && loops_.back()) {
      statement(loops_.back());
      jumped_ = false;
    }
    if (!leave && testsLast_.back() && loopTests_.back()) {
      const Operand go = condition(loopTests_.back());
      if (predicate_ < 0) {
        leaveUnlessTrue(go);
      } else {
        const Operand stop = logic(kOpAnd, predicateOperand(predicate_), logic(kOpNot, go));
        body_.push_back(op(kOpBreakc, 3) | kTestNonZero);
        body_.push_back(operandToken(kTemp, 0x00, 1, true));
        body_.push_back(stop.index);
      }
    }
    if (predicate_ < 0) {
      body_.push_back(op(leave ? kOpBreak : kOpContinue, 1));
      return;
    }
    body_.push_back(op(leave ? kOpBreakc : kOpContinuec, 3) | kTestNonZero);  // taken when the condition holds
    body_.push_back(operandToken(kTemp, 0x00, 1, true));
    body_.push_back(static_cast<uint32_t>(predicate_));
  }

  // switch: each case's statements run where the value matched it or an
  // earlier case fell through to it; a break ends the match.
  void switchStatement(glslang::TIntermSwitch* sw) {
    const Operand selector = logic(kOpMov, lanes(expression(sw->getCondition()), 0));
    glslang::TIntermSequence& body = sw->getBody()->getSequence();
    // Whether any case label matches (for default).
    Operand any = logic(kOpMov, word(0));
    for (TIntermNode* n : body)
      if (glslang::TIntermBranch* label = n->getAsBranchNode(); label && label->getFlowOp() == glslang::EOpCase) {
        if (!label->getExpression()->getAsConstantUnion()) fail("a case label that is not a constant");
        any = logic(kOpOr, any, logic(kOpIeq, selector, lanes(expression(label->getExpression()), 0)));
      }
    const std::map<long long, float> before = known_;
    const int outer = predicate_, aliveBefore = alive_;
    const int outerSwitch = switchLive_;
    switchOuter_.push_back(outer);
    Operand live = logic(kOpMov, word(0));
    switchLive_ = static_cast<int>(live.index);
    breakables_.push_back(true);
    for (TIntermNode* n : body) {
      glslang::TIntermBranch* label = n->getAsBranchNode();
      if (label && (label->getFlowOp() == glslang::EOpCase || label->getFlowOp() == glslang::EOpDefault)) {
        Operand match = label->getFlowOp() == glslang::EOpDefault ? logic(kOpNot, any) : Operand{};
        if (label->getFlowOp() == glslang::EOpCase)
          match = logic(kOpIeq, selector, lanes(expression(label->getExpression()), 0));
        live = logic(kOpOr, predicateOperand(switchLive_), match);
        switchLive_ = static_cast<int>(live.index);
        jumped_ = false;
        predicate_ = switchPredicate();
        continue;
      }
      statement(n);
    }
    jumped_ = false;
    breakables_.pop_back();
    switchOuter_.pop_back();
    switchLive_ = outerSwitch;
    predicate_ = combined(outer, aliveBefore, outerSwitch);
    forgetChanged(before);
  }
  int switchPredicate() {
    int p = switchLive_;
    const int outer = switchOuter_.back();
    if (outer >= 0) p = static_cast<int>(logic(kOpAnd, predicateOperand(outer), predicateOperand(p)).index);
    if (alive_ >= 0) p = static_cast<int>(logic(kOpAnd, predicateOperand(alive_), predicateOperand(p)).index);
    return p;
  }
  void switchBreak() {
    // The invocations the condition holds for leave the switch.
    Operand left = logic(kOpNot, predicateOperand(predicate_ < 0 ? switchPredicate() : predicate_));
    switchLive_ = static_cast<int>(logic(kOpAnd, predicateOperand(switchLive_), left).index);
    jumped_ = true;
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

  // A user function's body in place: in and inout parameters copied in, out
  // and inout ones copied back to their arguments (the places those named
  // at the call), the returned value in temporaries.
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
    std::vector<Operand> values(args.size());
    std::vector<glslang::TIntermSymbol*> named(args.size());
    std::vector<std::pair<long long, std::string>> bound;
    for (size_t i = 0; i < args.size(); ++i) {
      named[i] = params->getSequence()[i]->getAsSymbolNode();
      if (!named[i]) fail("a parameter without a name");
      // A sampler parameter (an array of them, a struct holding them)
      // names its argument's uniform while the body is generated.
      const glslang::TType& pt = named[i]->getType();
      if (holdsSampler(pt)) {
        std::string path;
        if (!boundPath(args[i]->getAsTyped(), &path)) fail("a sampler that is not a uniform's");
        bound.emplace_back(named[i]->getId(), path);
        if (pt.getBasicType() == glslang::EbtSampler) continue;
      }
      if (named[i]->getQualifier().storage != glslang::EvqOut) values[i] = expression(args[i]);
    }
    for (auto& [id, path] : bound) boundPaths_[id] = path;
    for (size_t i = 0; i < args.size(); ++i) {
      glslang::TIntermSymbol* p = named[i];
      if (p->getType().getBasicType() == glslang::EbtSampler) continue;
      if (p->getQualifier().storage == glslang::EvqOut) {
        variableRegister(p);
        known_.erase(p->getId());
        continue;
      }
      writeSlots(variableRegister(p), values[i], p->getType());
      float v = 0.0f;
      if (isPlainScalar(p->getType()) && predicate_ == loopPredicate_ && constantValue(args[i], &v))
        known_[p->getId()] = v;
      else
        known_.erase(p->getId());
    }
    // Where out and inout arguments go is settled at the call, before the
    // body runs: f(i, v[i]) writes back into the element i named then.
    std::vector<Place> places(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      const glslang::TStorageQualifier q = named[i]->getQualifier().storage;
      if (q == glslang::EvqOut || q == glslang::EvqInOut) places[i] = place(args[i]->getAsTyped());
    }
    const bool wasReturning = returning_, wasReturned = returned_;
    const uint32_t wasTemp = returnTemp_;
    const int wasHwDepth = callHwDepth_, wasPredicate = predicate_, wasAlive = alive_;
    const size_t wasBreakables = callBreakables_, wasLoopAlive = callLoopAlive_;
    callLoopAlive_ = loopAlive_.size();
    callHwDepth_ = hwDepth_;
    callBreakables_ = breakables_.size();
    Operand r = newTemps(std::max(1, slotsOf(a->getType())), laneCountOf(a->getType()));
    returnTemp_ = r.index;
    returning_ = true;
    returned_ = false;
    alive_ = -1;
    if (body) block(body);
    jumped_ = false;
    returning_ = wasReturning;
    returned_ = wasReturned;
    returnTemp_ = wasTemp;
    callHwDepth_ = wasHwDepth;
    callBreakables_ = wasBreakables;
    callLoopAlive_ = wasLoopAlive;
    predicate_ = wasPredicate;
    alive_ = wasAlive;
    for (size_t i = 0; i < args.size(); ++i) {
      const glslang::TStorageQualifier q = named[i]->getQualifier().storage;
      if (q != glslang::EvqOut && q != glslang::EvqInOut) continue;
      noteWrite(args[i]->getAsTyped(), glslang::EOpNull, nullptr);
      store(places[i], readSymbol(named[i]));
    }
    --depth_;
    return r;
  }
  // The elements of a comma sequence in order, the value the last one's.
  // A call whose out arguments need a conversion is the sequence
  // (f(..., tmp), arg = convert(tmp), ...): the places those assignments
  // write are settled before the call, as the call's own out arguments'
  // are, so that f(i, v[i]) converts into the element i named before f
  // changed i.
  Operand sequence(glslang::TIntermAggregate* a) {
    glslang::TIntermSequence& args = a->getSequence();
    auto isCall = [](TIntermNode* n) {
      glslang::TIntermAggregate* c = n ? n->getAsAggregate() : nullptr;
      return c && c->getOp() == glslang::EOpFunctionCall;
    };
    glslang::TIntermBinary* first = args.empty() ? nullptr : args[0]->getAsBinaryNode();
    const bool call = !args.empty() && (isCall(args[0]) || (first && first->getOp() == glslang::EOpAssign &&
                                                            isCall(first->getRight())));
    std::vector<Place> places;
    size_t settled = 1;
    for (; call && settled < args.size(); ++settled) {
      glslang::TIntermBinary* b = args[settled]->getAsBinaryNode();
      if (!b || b->getOp() != glslang::EOpAssign) break;
      places.push_back(place(b->getLeft()));
    }
    if (!call) settled = 0;
    Operand last;
    for (size_t i = 0; i < args.size(); ++i) {
      glslang::TIntermBinary* b = i > 0 && i < settled ? args[i]->getAsBinaryNode() : nullptr;
      if (!b) {
        last = expression(args[i]);
        continue;
      }
      last = expression(b->getRight());
      noteWrite(b->getLeft(), glslang::EOpAssign, b->getRight());
      store(places[i - 1], last);
    }
    return last;
  }
  void block(glslang::TIntermAggregate* a) {
    for (TIntermNode* n : a->getSequence()) {
      statement(n);
      if (jumped_) break;
    }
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
    if (isDestination && o.type == kIndexable) {
      // x[array][index], plus a temporary's x when relative.
      out.push_back(maskToken(kIndexable, o.swizzle[0]) + (1u << 20) + (o.relative >= 0 ? 3u << 25 : 0));
      out.push_back(o.buffer);
      out.push_back(o.index);
      if (o.relative >= 0) out.insert(out.end(), {2u | (2u << 2) | (kTemp << 12) | (1u << 20), static_cast<uint32_t>(o.relative)});
      return;
    }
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
    if (o.type == kConstant || o.type == kIndexable) token = operandToken(o.type, swizzle, 2, true);
    if ((o.type == kConstant || o.type == kIndexable) && o.relative >= 0) token |= 3u << 25;  // immediate plus relative
    if (o.type == kResource) token = operandToken(kResource, swizzle, 1, true);
    if (o.type == kSampler) token = plainToken(kSampler);
    // The extended operand token's modifier: 1 negate, 2 absolute, 3 both.
    const uint32_t modifier = (o.negate ? 1u : 0u) | (o.absolute ? 2u : 0u);
    if (modifier) token |= 0x80000000u;
    out.push_back(token);
    if (modifier) out.push_back(1u | (modifier << 6));
    if (o.type == kConstant || o.type == kIndexable) out.push_back(o.buffer);
    out.push_back(o.index);
    if ((o.type == kConstant || o.type == kIndexable) && o.relative >= 0) {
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
    t.fresh = true;
    return t;
  }
  Operand newTemps(int registers, int components) {
    Operand t;
    t.fresh = true;
    t.index = temps_;
    temps_ += static_cast<uint32_t>(registers);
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

  static bool isLocal(glslang::TStorageQualifier q) {
    return q == glslang::EvqTemporary || q == glslang::EvqGlobal || q == glslang::EvqIn || q == glslang::EvqOut ||
           q == glslang::EvqInOut || q == glslang::EvqConstReadOnly || q == glslang::EvqConst;
  }

  // Registers of variables: locals and parameters get temporaries (one per
  // register of the type), outputs shadow temporaries copied out at the end.
  uint32_t variableRegister(const glslang::TIntermSymbol* s) {
    if (auto a = aliases_.find(s->getId()); a != aliases_.end()) s = a->second;
    const std::string name = s->getName().c_str();
    const glslang::TStorageQualifier q = s->getQualifier().storage;
    const int slots = slotsOf(s->getType());
    if (isLocal(q)) {
      auto it = tempRegisters_.find(s->getId());
      if (it == tempRegisters_.end()) {
        it = tempRegisters_.emplace(s->getId(), temps_).first;
        temps_ += static_cast<uint32_t>(slots);
        lastLocal_[name] = {s, depth_};
      }
      return it->second;
    }
    auto it = outputs_.find(name);
    if (it != outputs_.end()) return it->second.temp;
    OutputReg o;
    o.temp = temps_;
    o.regs.assign(static_cast<size_t>(slots), -1);
    o.systemValues.assign(static_cast<size_t>(slots), 0);
    o.components.assign(static_cast<size_t>(slots), -1);
    bool found = false;
    if (stage_ == 0) {
      for (const GlslVaryingRecord& r : out_.vertexOutputs) {
        if (name == r.name) {
          const bool distances = r.usage == kGlslUsageClipDistance;
          for (int i = 0; i < slots; ++i) {
            o.regs[i] = static_cast<int>(r.outputRegister) + (distances ? i / 4 : i);
            if (distances) o.components[i] = static_cast<int8_t>(i % 4);
            o.systemValues[i] = systemValueOf(r.usage, r.usageIndex);
          }
          found = true;
        }
        for (int i = 0; i < slots; ++i)
          if (name + "[" + std::to_string(i) + "]" == r.name) {
            o.regs[i] = static_cast<int>(r.outputRegister);
            o.systemValues[i] = systemValueOf(r.usage, r.usageIndex);
            found = true;
          }
      }
    } else {
      for (const GlslFragDataRecord& r : out_.fragmentOutputs) {
        if (name == r.name || (name == "gl_FragColor" && std::strncmp(r.name, "gl_FragColor", 12) == 0)) {
          o.regs[0] = static_cast<int>(r.outputRegister);
          found = true;
        }
        for (int i = 0; i < slots; ++i)
          if (name + "[" + std::to_string(i) + "]" == r.name) {
            o.regs[i] = static_cast<int>(r.outputRegister);
            found = true;
          }
      }
    }
    if (!found) fail("a write to '" + name + "'");
    temps_ += static_cast<uint32_t>(slots);
    return outputs_.emplace(name, o).first->second.temp;
  }

  // A value of the type in the registers the immediate words give, in order.
  Operand constantValueOf(const glslang::TConstUnionArray& values, const glslang::TType& type) {
    if (!type.isArray() && !type.isStruct() && !type.isMatrix() && values.size() <= 4) {
      Operand o;
      o.type = kImmediate;
      o.components = std::max(1, values.size());
      for (int i = 0; i < values.size(); ++i) o.values[i] = constantLane(values[i], type.getBasicType());
      for (int i = values.size(); i < 4; ++i) o.swizzle[i] = 0;
      return o;
    }
    Operand r = newTemps(slotsOf(type), laneCountOf(type));
    int at = 0;
    fillConstant(values, type, r.index, &at);
    return r;
  }
  static float constantLane(const glslang::TConstUnion& v, glslang::TBasicType t) {
    uint32_t bits = 0;
    switch (t) {
      case glslang::EbtInt: bits = static_cast<uint32_t>(v.getIConst()); break;
      case glslang::EbtUint: bits = v.getUConst(); break;
      case glslang::EbtBool: bits = v.getBConst() ? ~0u : 0u; break;
      case glslang::EbtFloat: return static_cast<float>(v.getDConst());
      default: return 0.0f;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void fillConstant(const glslang::TConstUnionArray& values, const glslang::TType& type, uint32_t reg, int* at) {
    if (type.isArray()) {
      const glslang::TType element(type, 0);
      const int n = slotsOf(element);
      for (int e = 0; e < type.getOuterArraySize(); ++e) fillConstant(values, element, reg + e * n, at);
      return;
    }
    if (type.isStruct()) {
      int s = 0;
      for (const glslang::TTypeLoc& m : *type.getStruct()) {
        fillConstant(values, *m.type, reg + s, at);
        s += slotsOf(*m.type);
      }
      return;
    }
    const int columns = type.isMatrix() ? type.getMatrixCols() : 1;
    const int rows = type.isMatrix() ? type.getMatrixRows() : type.getVectorSize();
    for (int c = 0; c < columns; ++c) {
      Operand o;
      o.type = kImmediate;
      for (int i = 0; i < rows && *at < values.size(); ++i) o.values[i] = constantLane(values[(*at)++], type.getBasicType());
      emit(kOpMov, {destination(kTemp, reg + c, 0xF)}, {o});
    }
  }

  Operand readSymbol(const glslang::TIntermSymbol* s, uint32_t element = 0, bool wholeArray = true) {
    if (auto a = aliases_.find(s->getId()); a != aliases_.end()) s = a->second;
    if (residentArray(const_cast<glslang::TIntermSymbol*>(s)) >= 0)
      fail("a local array of more than 64 registers used whole");
    const std::string name = s->getName().c_str();
    const glslang::TType& type = s->getType();
    Operand o;
    o.components = laneCountOf(type);
    const glslang::TStorageQualifier q = s->getQualifier().storage;
    // A built-in state struct (an array of them, read at an index known
    // when running) is listed by its members' records.
    const auto listed = [&](const GlslUniformRecord& r) {
      if (!r.builtinState || !r.name) return false;
      if (name == r.name) return true;
      const size_t n = name.size();
      return type.isStruct() && std::strncmp(r.name, name.c_str(), n) == 0 && (r.name[n] == '.' || r.name[n] == '[');
    };
    if (q == glslang::EvqUniform && name.compare(0, 3, "gl_") == 0 &&
        std::none_of(out_.uniforms.begin(), out_.uniforms.end(), listed))
      fail("the built-in uniform '" + name + "'");
    if (auto c = known_.find(s->getId()); c != known_.end()) return knownOperand(c->second, type);
    if (q == glslang::EvqConst && !s->getConstArray().empty()) {
      auto it = constSymbols_.find(s->getId());
      if (it != constSymbols_.end()) return it->second;
      const Operand v = constantValueOf(s->getConstArray(), type);
      constSymbols_.emplace(s->getId(), v);
      return v;
    }
    if (isLocal(q) || outputs_.count(name)) {
      o.index = variableRegister(s);
      return o;
    }
    if (q == glslang::EvqUniform) return converted(uniformOperand(s, element), type);
    if (stage_ == 0) {
      for (const GlslAttributeRecord& r : out_.attributes) {
        if (name != r.name || type.isMatrix()) continue;
        o.type = kInput;
        o.index = r.inputRegister;
        inputs_.insert(o.index);
        // An integer attribute arrives as the integer's own bits (its
        // element fetched as is, or its current value as given), read as
        // it is; the vertex and instance numbers arrive as floats.
        // Their conversion is made once, at the program's start, where every
        // read (in a branch, a loop or an inlined call) finds it made.
        const bool number = r.usage == kGlslUsageVertexId || r.usage == kGlslUsageInstanceId;
        if (number && isInteger(type)) {
          if (auto made = convertedInputs_.find(o.index); made != convertedInputs_.end()) return made->second;
          body_.swap(prologue_);
          const Operand c = perSlot(type.getBasicType() == glslang::EbtUint ? kOpFtou : kOpFtoi, o, type);
          body_.swap(prologue_);
          convertedInputs_.emplace(o.index, c);
          return c;
        }
        return o;
      }
    } else {
      for (const GlslVaryingRecord& r : out_.fragmentInputs) {
        const bool whole = name == r.name;
        if (!whole && name + "[" + std::to_string(element) + "]" != r.name) continue;
        o.type = kInput;
        o.index = r.outputRegister + (whole ? element * static_cast<uint32_t>(slotsOf(glslang::TType(type, 0))) : 0);
        if (type.isArray()) {
          const glslang::TType e(type, 0);
          o.components = laneCountOf(e);
        }
        // An element read alone declares its registers; the whole array (read
        // at an index known when running) all of them.
        const int n = type.isArray() && !wholeArray ? slotsOf(glslang::TType(type, 0)) : slotsOf(type);
        for (int i = 0; i < n; ++i) inputs_.insert(o.index + i);
        // flat and noperspective hold whatever the shade model; a colour
        // otherwise keeps the mark that lets flat shading choose.
        const glslang::TQualifier& qualifier = s->getQualifier();
        const bool colourInput = r.usage == kGlslUsageColor;
        uint32_t mode = 0;
        if (qualifier.flat) {
          mode = kInterpolateConstant;
        } else if (qualifier.nopersp) {
          mode = qualifier.centroid ? kInterpolateLinearNoPerspectiveCentroid : kInterpolateLinearNoPerspective;
        } else if (qualifier.centroid && !colourInput) {
          mode = kInterpolateLinearCentroid;
        } else if (colourInput && out_.smoothColours.count(name)) {
          // A colour declared smooth is interpolated under flat shading too.
          mode = kInterpolateLinear;
        }
        if (mode)
          for (int i = 0; i < n; ++i) interpolation_[o.index + i] = mode;
        if (const uint32_t colour = systemValueOf(r.usage, r.usageIndex); r.usage == kGlslUsageColor && colour)
          colourInputs_[o.index] = colour;
        if (r.usage == kGlslUsageFrontFacing) faceInput_ = static_cast<int>(o.index);
        if (r.usage == kGlslUsageFragCoord) {
          // The position value's w is the clip w; gl_FragCoord's is its
          // reciprocal, made once at the program's start.
          positionInput_ = static_cast<int>(o.index);
          if (auto made = convertedInputs_.find(o.index); made != convertedInputs_.end()) return made->second;
          body_.swap(prologue_);
          const Operand c = newTemp(4);
          emit(kOpMov, {destination(kTemp, c.index, 0x7)}, {o});
          emit(kOpDiv, {destination(kTemp, c.index, 0x8)}, {immediate(1.0f), o});
          body_.swap(prologue_);
          convertedInputs_.emplace(o.index, c);
          return c;
        }
        return o;
      }
    }
    if (type.isArray()) fail("the input array '" + name + "' read whole");
    fail("the input '" + name + "'");
  }

  // A uniform's words as the values of its type: booleans as masks, the
  // others as they are.
  Operand converted(const Operand& words, const glslang::TType& type) {
    if (type.getBasicType() != glslang::EbtBool) return words;
    const int n = words.relative >= 0 && type.isArray() ? slotsOf(glslang::TType(type, 0)) : slotsOf(type);
    Operand r = newTemps(n, words.components);
    for (int s = 0; s < n; ++s) emit(kOpIne, {destination(kTemp, r.index + s, 0xF)}, {slot(words, s), word(0)});
    return r;
  }

  // A uniform struct (an array of them) read whole: its members' registers
  // copied member by member into temporaries laid out as the struct's value
  // (a register per vector, matrix column and element); a sampler
  // member's register holds 0, as does a built-in struct's member without
  // state.
  Operand wholeUniform(const std::string& path, const glslang::TType& type) {
    Operand r = newTemps(slotsOf(type), 4);
    fillUniform(path, type, r.index);
    return r;
  }
  void fillUniform(const std::string& path, const glslang::TType& type, uint32_t reg) {
    if (type.isArray() && glslang::TType(type, 0).isStruct()) {
      const glslang::TType element(type, 0);
      const int per = slotsOf(element);
      for (int e = 0; e < std::max(1, type.getOuterArraySize()); ++e)
        fillUniform(path + "[" + std::to_string(e) + "]", element, reg + static_cast<uint32_t>(e * per));
      return;
    }
    if (type.isStruct()) {
      const glslang::TTypeList& members = *type.getStruct();
      for (size_t m = 0; m < members.size(); ++m)
        fillUniform(path + "." + members[m].type->getFieldName().c_str(), *members[m].type,
                    reg + static_cast<uint32_t>(memberOffset(type, static_cast<int>(m))));
      return;
    }
    const int n = slotsOf(type);
    const GlslUniformRecord* record = nullptr;
    if (type.getBasicType() != glslang::EbtSampler)
      for (const GlslUniformRecord& r : out_.uniforms)
        if (r.used[stage_] && path == r.name) record = &r;
    if (!record && type.getBasicType() != glslang::EbtSampler && path.compare(0, 3, "gl_") != 0)
      fail("the uniform struct member '" + path + "'");
    const Operand value = record ? uniformRegister(*record, type) : word(0);
    for (int k = 0; k < n; ++k)
      emit(kOpMov, {destination(kTemp, reg + static_cast<uint32_t>(k), 0xF)}, {widen(slot(value, k))});
  }

  Operand uniformOperand(const glslang::TIntermSymbol* s, uint32_t element) {
    const std::string name = s->getName().c_str();
    const glslang::TType& type = s->getType();
    if (type.isStruct() || (type.isArray() && glslang::TType(type, 0).isStruct())) return wholeUniform(name, type);
    for (const GlslUniformRecord& r : out_.uniforms) {
      // Built-in arrays keep only the elements with state.
      if (name != r.name || !r.used[stage_] || element >= r.elements) continue;
      const uint32_t columns = type.isMatrix() ? static_cast<uint32_t>(type.getMatrixCols()) : 1;
      Operand o;
      o.components = type.isMatrix() ? type.getMatrixRows() : type.getVectorSize();
      o.type = kConstant;
      o.index = r.offset[stage_] / 4 + element * columns;
      o.buffer = r.slot[stage_];
      noteConstants(o, type.isArray() && element == 0 ? columns * r.elements : columns);
      return o;
    }
    fail("the uniform '" + name + "'");
  }

  // An element of an array or matrix at an index known only when running.
  // A uniform's is read from its constants relative to the index made an
  // integer; any other's chosen among its elements.
  Operand dynamicElement(glslang::TIntermBinary* b) {
    const glslang::TType& type = b->getLeft()->getType();
    glslang::TIntermSymbol* array = b->getLeft()->getAsSymbolNode();
    if (!type.isArray() && !type.isMatrix()) {
      // A component of a vector.
      const Operand v = expression(b->getLeft());
      const Operand at = indexValue(b->getRight());
      Operand r = unary(kOpMov, lanes(v, 0), 1);
      for (int k = 1; k < type.getVectorSize(); ++k) {
        const Operand is = binary(kOpEq, at, immediate(static_cast<float>(k)), 1);
        r = ternary(kOpMovc, is, lanes(v, k), r, 1);
      }
      r.components = 1;
      return r;
    }
    const int elementSlots = type.isArray() ? slotsOf(glslang::TType(type, 0)) : 1;
    const int count = type.isArray() ? type.getOuterArraySize() : type.getMatrixCols();
    // An array of uniform structs is read whole (member by member) and its
    // element chosen as any other array's.
    const bool structs = type.isArray() && glslang::TType(type, 0).isStruct();
    if (array && array->getQualifier().storage == glslang::EvqUniform && !structs) {
      if (array->getName().compare(0, 3, "gl_") == 0 && type.isArray())
        fail("an index that is not a constant into '" + std::string(array->getName().c_str()) + "'");
      // ftoi truncates as int() does: int(x) of a float is taken as x.
      glslang::TIntermTyped* index = b->getRight();
      if (glslang::TIntermUnary* u = index->getAsUnaryNode(); u && u->getOp() == glslang::EOpConvFloatToInt)
        index = u->getOperand();
      Operand at = widen(index == b->getRight() ? indexValue(index) : lanes(expression(index), 0));
      if (elementSlots > 1) at = binary(kOpMul, at, immediate(static_cast<float>(elementSlots)), 1);
      Operand integer = newTemp(1);
      emit(kOpFtoi, {destination(kTemp, integer.index, 0x1)}, {at});
      Operand o = uniformOperand(array, 0);
      noteConstants(o, static_cast<uint32_t>(count * elementSlots));
      o.relative = static_cast<int>(integer.index);
      o.components = laneCountOf(b->getType());
      return converted(o, b->getType());
    }
    if (type.isArray() && count * elementSlots <= kArraySlots) {
      // Copied into an indexable array, read there at the element's first
      // register.
      // The index first: reading it may itself go through an array of the
      // same size, which would overwrite this copy.
      const Operand base = expression(b->getLeft());
      Operand inside;
      const Operand at = arrayIndex(indexTemp(b->getRight(), elementSlots), count * elementSlots, &inside);
      const uint32_t x = newArray(static_cast<uint32_t>(count * elementSlots));
      for (int s = 0; s < count * elementSlots; ++s)
        emit(kOpMov, {arrayRegister(x, static_cast<uint32_t>(s), -1, 0xF)}, {widen(slot(base, s))});
      Operand r = newTemps(elementSlots, laneCountOf(b->getType()));
      for (int s = 0; s < elementSlots; ++s)
        emit(kOpMov, {destination(kTemp, r.index + s, 0xF)}, {arrayRegister(x, static_cast<uint32_t>(s), static_cast<int>(at.index))});
      return r;
    }
    const Operand base = expression(b->getLeft());
    const Operand at = indexValue(b->getRight());
    Operand r = newTemps(elementSlots, laneCountOf(b->getType()));
    for (int s = 0; s < elementSlots; ++s)
      emit(kOpMov, {destination(kTemp, r.index + s, 0xF)}, {widen(slot(base, s))});
    for (int k = 1; k < count; ++k) {
      const Operand is = binary(kOpEq, at, immediate(static_cast<float>(k)), 1);
      for (int s = 0; s < elementSlots; ++s) {
        Operand cur;
        cur.index = r.index + s;
        emit(kOpMovc, {destination(kTemp, r.index + s, 0xF)}, {is, widen(slot(base, k * elementSlots + s)), cur});
      }
    }
    return r;
  }

  // The record of a uniform struct's member: s.m, or s[e].m with a constant
  // e, as the link named it; null when there is none in this stage.
  const GlslUniformRecord* memberRecord(glslang::TIntermBinary* b) const {
    const glslang::TIntermConstantUnion* field = b->getRight()->getAsConstantUnion();
    const glslang::TTypeList* members = b->getLeft()->getType().getStruct();
    if (!field || !members || field->getConstArray().size() < 1) return nullptr;
    const int m = field->getConstArray()[0].getIConst();
    if (m < 0 || m >= static_cast<int>(members->size())) return nullptr;
    std::string name;
    if (!uniformPath(b->getLeft(), &name)) return nullptr;
    if (!name.empty()) name += ".";
    name += (*members)[m].type->getFieldName().c_str();
    for (const GlslUniformRecord& r : out_.uniforms)
      if (r.used[stage_] && name == r.name) return &r;
    return nullptr;
  }
  // The link's name of a uniform struct reached by members and constant
  // indices. A uniform block's members go by the block's name, or by their
  // own in a block without an instance name (an empty path).
  bool uniformPath(glslang::TIntermTyped* node, std::string* name) const {
    if (const glslang::TIntermSymbol* s = node->getAsSymbolNode()) {
      if (s->getQualifier().storage != glslang::EvqUniform) return false;
      *name = s->getName().c_str();
      if (s->getType().getBasicType() == glslang::EbtBlock)
        *name = name->compare(0, 5, "anon@") == 0 ? "" : s->getType().getTypeName().c_str();
      return true;
    }
    glslang::TIntermBinary* b = node->getAsBinaryNode();
    if (!b) return false;
    if (b->getOp() == glslang::EOpIndexDirect || b->getOp() == glslang::EOpIndexIndirect) {
      float known = 0.0f;
      if (!uniformPath(b->getLeft(), name) || !constantValue(b->getRight(), &known) || known < 0.0f) return false;
      *name += "[" + std::to_string(static_cast<int>(known)) + "]";
      return true;
    }
    if (b->getOp() == glslang::EOpIndexDirectStruct) {
      const glslang::TTypeList* members = b->getLeft()->getType().getStruct();
      const int m = b->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst();
      if (!uniformPath(b->getLeft(), name)) return false;
      if (!name->empty()) *name += ".";
      *name += (*members)[m].type->getFieldName().c_str();
      return true;
    }
    return false;
  }

  Operand uniformRegister(const GlslUniformRecord& r, const glslang::TType& type) {
    if (type.isStruct()) fail("a uniform struct read whole");
    if (r.rowMajor) {
      // Rows in the registers: the columns are gathered.
      const Operand t = newTemps(slotsOf(type), laneCountOf(type));
      copyBlockLeaf(r, type, t.index);
      return t;
    }
    const uint32_t columns = static_cast<uint32_t>(slotsOf(type));
    Operand o;
    o.components = laneCountOf(type);
    o.type = kConstant;
    o.index = r.offset[stage_] / 4;
    o.buffer = r.slot[stage_];
    // A block's scalar or small vector may start inside a register.
    for (int i = 0; i < 4; ++i) o.swizzle[i] = static_cast<uint8_t>(std::min<uint32_t>(r.offset[stage_] % 4 + i, 3));
    noteConstants(o, columns);
    return converted(o, type);
  }

  // A struct of a uniform block, or an array of structs, read whole: its
  // leaves copied from their registers into temporaries laid out as every
  // value of its type is. False when `node` is no such value.
  bool blockAggregate(glslang::TIntermTyped* node, Operand* value) {
    const glslang::TType& type = node->getType();
    std::string path;
    if (type.getBasicType() != glslang::EbtStruct || !uniformPath(node, &path) || !inBlock(path, type)) return false;
    *value = newTemps(slotsOf(type), 4);
    gatherBlockLeaves(path, type, value->index);
    return true;
  }
  // Whether the first leaf of the value named `name` is a block's member.
  bool inBlock(const std::string& name, const glslang::TType& type) const {
    if (type.getBasicType() != glslang::EbtStruct) {
      for (const GlslUniformRecord& r : out_.uniforms)
        if (r.used[stage_] && name == r.name) return r.block >= 0;
      return false;
    }
    if (type.isArray()) return inBlock(name + "[0]", glslang::TType(type, 0));
    const glslang::TType& first = *(*type.getStruct())[0].type;
    return inBlock(name + "." + first.getFieldName().c_str(), first);
  }
  // `relative`: the registers are read relative to that temporary's x.
  void gatherBlockLeaves(const std::string& name, const glslang::TType& type, uint32_t at, int relative = -1) {
    if (type.getBasicType() != glslang::EbtStruct) {
      if (const GlslUniformRecord* r = blockRecord(name)) return copyBlockLeaf(*r, type, at, relative);
      fail("the uniform block member '" + name + "'");
    }
    if (type.isArray()) {
      const glslang::TType element(type, 0);
      const int per = slotsOf(element);
      for (int e = 0; e < std::max(1, type.getOuterArraySize()); ++e)
        gatherBlockLeaves(name + "[" + std::to_string(e) + "]", element, at + static_cast<uint32_t>(e * per), relative);
      return;
    }
    const glslang::TTypeList& members = *type.getStruct();
    for (size_t m = 0; m < members.size(); ++m)
      gatherBlockLeaves(name + "." + members[m].type->getFieldName().c_str(), *members[m].type,
                        at + static_cast<uint32_t>(memberOffset(type, static_cast<int>(m))), relative);
  }
  const GlslUniformRecord* blockRecord(const std::string& name) const {
    for (const GlslUniformRecord& r : out_.uniforms)
      if (r.used[stage_] && r.block >= 0 && name == r.name) return &r;
    return nullptr;
  }
  // A block member's scalars, vectors or matrices (or an array of them)
  // into temporaries from register `at` on, one register per vector,
  // matrix column and element, booleans made masks. Its place comes from
  // the record's word offset and strides: a scalar or two-component vector
  // may start inside a register, a row-major matrix keeps row i of every
  // column in register i.
  void copyBlockLeaf(const GlslUniformRecord& r, const glslang::TType& type, uint32_t at, int relative = -1,
                     uint32_t registers = 0) {
    glslang::TType element;
    element.shallowCopy(type);
    if (type.isArray()) element.clearArraySizes();
    const bool matrix = element.isMatrix();
    const int columns = matrix ? element.getMatrixCols() : 1;
    const int rows = matrix ? element.getMatrixRows() : element.getVectorSize();
    const bool mask = isBool(element);
    const uint32_t count = type.isArray() ? static_cast<uint32_t>(std::max(1, type.getOuterArraySize())) : 1u;
    for (uint32_t e = 0; e < count && e < r.elements; ++e) {
      const uint32_t first = r.offset[stage_] + 4 * registers + e * r.arrayStride / 4;
      for (int c = 0; c < columns; ++c) {
        const uint32_t to = at + e * static_cast<uint32_t>(columns) + static_cast<uint32_t>(c);
        Operand from;
        from.type = kConstant;
        from.buffer = r.slot[stage_];
        from.relative = relative;
        if (r.rowMajor) {
          for (int i = 0; i < rows; ++i) {
            from.index = (first + static_cast<uint32_t>(i) * r.matrixStride / 4) / 4;
            for (uint8_t& lane : from.swizzle) lane = static_cast<uint8_t>(c);
            noteBlockConstants(r, from);
            emit(kOpMov, {destination(kTemp, to, static_cast<uint8_t>(1u << i))}, {from});
          }
          continue;
        }
        const uint32_t place = first + static_cast<uint32_t>(c) * r.matrixStride / 4;
        from.index = place / 4;
        for (int i = 0; i < 4; ++i) from.swizzle[i] = static_cast<uint8_t>(std::min<uint32_t>(place % 4 + static_cast<uint32_t>(i), 3));
        noteBlockConstants(r, from);
        if (mask) {
          emit(kOpIne, {destination(kTemp, to, 0xF)}, {from, word(0)});
        } else {
          emit(kOpMov, {destination(kTemp, to, 0xF)}, {from});
        }
      }
    }
  }

  // A read of a block member's register: relative to a temporary, any
  // register of the block.
  void noteBlockConstants(const GlslUniformRecord& r, Operand o) {
    if (o.relative < 0 || r.block < 0 || static_cast<size_t>(r.block) >= out_.blocks.size()) return noteConstants(o, 1);
    o.index = 0;
    noteConstants(o, (out_.blocks[static_cast<size_t>(r.block)].dataSize + 15) / 16);
  }

  // A row-major matrix of a block times a vector, or a vector times it,
  // straight from its row registers: M v is a dot product per row, v M the
  // rows weighted by v's components, summed. False for any other product.
  bool rowMajorProduct(glslang::TOperator op, glslang::TIntermTyped* left, glslang::TIntermTyped* right,
                       Operand* value) {
    if (op != glslang::EOpMatrixTimesVector && op != glslang::EOpVectorTimesMatrix) return false;
    glslang::TIntermTyped* matrix = op == glslang::EOpMatrixTimesVector ? left : right;
    glslang::TIntermBinary* member = matrix->getAsBinaryNode();
    if (!member || member->getOp() != glslang::EOpIndexDirectStruct || matrix->getType().isArray()) return false;
    const GlslUniformRecord* r = memberRecord(member);
    if (!r || !r->rowMajor || r->block < 0) return false;
    const int columns = matrix->getType().getMatrixCols(), rows = matrix->getType().getMatrixRows();
    Operand m;
    m.type = kConstant;
    m.buffer = r->slot[stage_];
    m.index = r->offset[stage_] / 4;
    m.components = columns;
    noteConstants(m, static_cast<uint32_t>(rows));
    if (op == glslang::EOpVectorTimesMatrix) {
      const Operand v = expression(left);
      *value = matrixTimes(m, rows, columns, v);
      value->components = columns;
      return true;
    }
    const Operand v = expression(right);
    *value = newTemp(rows);
    for (int i = 0; i < rows; ++i) {
      const Operand d = dot(widen(slot(m, i)), widen(v), columns);
      emit(kOpMov, {destination(kTemp, value->index, static_cast<uint8_t>(1u << i))}, {lanes(d, 0)});
    }
    return true;
  }

  // The registers a relatively read constant buffer may have.
  static constexpr uint32_t kRelativeConstantRegisters = 240;
  // The path from a struct to its first leaf: ".a", ".inner[0].b".
  static std::string firstLeafPath(const glslang::TType& structType) {
    std::string path;
    glslang::TType element;
    element.shallowCopy(structType);
    while (element.getBasicType() == glslang::EbtStruct) {
      const glslang::TType& m = *(*element.getStruct())[0].type;
      path += std::string(".") + m.getFieldName().c_str();
      if (m.getBasicType() != glslang::EbtStruct) break;
      if (m.isArray()) {
        path += "[0]";
        element.shallowCopy(glslang::TType(m, 0));
      } else {
        element.shallowCopy(m);
      }
    }
    return path;
  }

  // A member of a uniform block, or a struct of one, reached through array
  // indices of which some are known only when running ("s[i].v", "v[i]",
  // "s[i].a[j]"): read relative to the register the indices make, the sum
  // of each index times its array's stride in registers (an array of
  // structs' from the places of its elements 0 and 1). False for anything
  // else (no such index, no block, an array value).
  bool blockDynamic(glslang::TIntermTyped* node, Operand* value) {
    const glslang::TType& type = node->getType();
    if (type.isArray()) return false;
    std::vector<glslang::TIntermBinary*> steps;
    glslang::TIntermTyped* at = node;
    while (glslang::TIntermBinary* b = at->getAsBinaryNode()) {
      const glslang::TOperator op = b->getOp();
      if (op != glslang::EOpIndexDirectStruct &&
          ((op != glslang::EOpIndexDirect && op != glslang::EOpIndexIndirect) || !b->getLeft()->getType().isArray()))
        return false;
      steps.push_back(b);
      at = b->getLeft();
    }
    const glslang::TIntermSymbol* root = at->getAsSymbolNode();
    if (!root || root->getQualifier().storage != glslang::EvqUniform || root->getType().getBasicType() != glslang::EbtBlock)
      return false;
    std::string name = root->getName().compare(0, 5, "anon@") == 0 ? "" : root->getType().getTypeName().c_str();
    struct Term {
      glslang::TIntermTyped* index;
      uint32_t stride;  // registers
    };
    std::vector<Term> terms;
    uint32_t registers = 0;  // of a constant index into the leaf's array
    const GlslUniformRecord* leaf = nullptr;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      glslang::TIntermBinary* b = *it;
      if (b->getOp() == glslang::EOpIndexDirectStruct) {
        const int m = b->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst();
        if (!name.empty()) name += ".";
        name += (*b->getLeft()->getType().getStruct())[m].type->getFieldName().c_str();
        continue;
      }
      const glslang::TType& array = b->getLeft()->getType();
      float known = 0.0f;
      const bool constant = constantValue(b->getRight(), &known) && known >= 0.0f;
      if (array.getBasicType() != glslang::EbtStruct) {
        // The leaf's own array: the last step.
        leaf = blockRecord(name);
        if (!leaf || it + 1 != steps.rend()) return false;
        if (constant) registers = static_cast<uint32_t>(known) * leaf->arrayStride / 16;
        else terms.push_back({b->getRight(), leaf->arrayStride / 16});
        break;
      }
      if (constant) {
        name += "[" + std::to_string(static_cast<int>(known)) + "]";
        continue;
      }
      // The stride: between the first leaves of elements 0 and 1.
      const std::string first = firstLeafPath(glslang::TType(array, 0));
      const GlslUniformRecord* zero = blockRecord(name + "[0]" + first);
      const GlslUniformRecord* one = array.getOuterArraySize() > 1 ? blockRecord(name + "[1]" + first) : zero;
      if (!zero || !one) return false;
      terms.push_back({b->getRight(), (one->offset[stage_] - zero->offset[stage_]) / 4});
      name += "[0]";
    }
    if (terms.empty()) return false;
    if (!leaf && type.getBasicType() != glslang::EbtStruct) leaf = blockRecord(name);
    if (!leaf && type.getBasicType() != glslang::EbtStruct) return false;
    // A buffer read at a run-time index is placed whole in the chip's
    // constant file, in at most 15 groups of 16 registers: a larger block
    // is read element by element instead.
    const GlslUniformRecord* any = leaf ? leaf : blockRecord(name + firstLeafPath(type));
    if (!any || any->block < 0 || static_cast<size_t>(any->block) >= out_.blocks.size() ||
        out_.blocks[static_cast<size_t>(any->block)].dataSize > 16 * kRelativeConstantRegisters)
      return false;
    // The register offset, made an integer.
    Operand sum;
    for (size_t k = 0; k < terms.size(); ++k) {
      const Operand v = indexValue(terms[k].index);
      const Operand stride = immediate(static_cast<float>(terms[k].stride));
      sum = k == 0 ? binary(kOpMul, v, stride, 1) : ternary(kOpMad, v, stride, sum, 1);
    }
    Operand integer = newTemp(1);
    emit(kOpFtoi, {destination(kTemp, integer.index, 0x1)}, {lanes(sum, 0)});
    if (type.getBasicType() == glslang::EbtStruct) {
      *value = newTemps(slotsOf(type), 4);
      gatherBlockLeaves(name, type, value->index, static_cast<int>(integer.index));
      return true;
    }
    if (leaf->rowMajor || isBool(type)) {
      *value = newTemps(slotsOf(type), laneCountOf(type));
      copyBlockLeaf(*leaf, type, value->index, static_cast<int>(integer.index), registers);
      return true;
    }
    Operand o;
    o.type = kConstant;
    o.buffer = leaf->slot[stage_];
    const uint32_t word = leaf->offset[stage_] + 4 * registers;
    o.index = word / 4;
    for (int i = 0; i < 4; ++i) o.swizzle[i] = static_cast<uint8_t>(std::min<uint32_t>(word % 4 + static_cast<uint32_t>(i), 3));
    o.components = laneCountOf(type);
    o.relative = static_cast<int>(integer.index);
    noteBlockConstants(*leaf, o);
    *value = o;
    return true;
  }

  // The registers a constant operand reads from its buffer on, declared.
  void noteConstants(const Operand& o, uint32_t registers) {
    uint32_t& declared = o.buffer ? bufferRegisters_[o.buffer] : constantRegisters_;
    declared = std::max(declared, o.index + registers);
  }

  static bool isBitOperator(glslang::TOperator op) {
    return op == glslang::EOpAnd || op == glslang::EOpInclusiveOr || op == glslang::EOpExclusiveOr ||
           op == glslang::EOpLeftShift || op == glslang::EOpRightShift;
  }

  // x / y and x % y of ints or uints, lane by lane: a uint's quotient and
  // remainder from udiv; an int's from the magnitudes' (|-2^31| is 2^31 as a
  // uint), the quotient negated where the signs differ and the remainder
  // taking x's sign. A division by 0 gives what the chip's gives.
  Operand integerDivision(const Operand& x, const Operand& y, bool isUnsigned, bool remainder) {
    if (isUnsigned) return twoResults(kOpUdiv, x, y, remainder ? 1 : 0);
    const Operand ax = binary(kOpImax, x, unary(kOpIneg, x, 4), 4);
    const Operand ay = binary(kOpImax, y, unary(kOpIneg, y, 4), 4);
    const Operand magnitude = twoResults(kOpUdiv, ax, ay, remainder ? 1 : 0);
    const Operand negative = remainder ? binary(kOpIlt, x, word(0), 4) : binary(kOpIlt, binary(kOpXor, x, y, 4), word(0), 4);
    return ternary(kOpMovc, negative, unary(kOpIneg, magnitude, 4), magnitude, 4);
  }
  // An instruction of two results (the high and low words of a product, a
  // quotient and remainder): result `which` into a new temporary, the other
  // not written.
  Operand twoResults(uint32_t opcode, const Operand& x, const Operand& y, int which) {
    Operand r = newTemp(4);
    std::vector<uint32_t> tokens;
    const uint32_t none = kNull << 12;  // the destination not written
    if (which == 1) tokens.push_back(none);
    encode(destination(kTemp, r.index, 0xF), true, tokens);
    if (which == 0) tokens.push_back(none);
    encode(widen(x), false, tokens);
    encode(widen(y), false, tokens);
    body_.push_back(op(opcode, static_cast<uint32_t>(tokens.size()) + 1));
    body_.insert(body_.end(), tokens.begin(), tokens.end());
    return r;
  }

  Operand arithmetic(glslang::TOperator op, glslang::TIntermTyped* left, glslang::TIntermTyped* right,
                     const glslang::TType& type) {
    const glslang::TType& lt = left->getType();
    const glslang::TType& rt = right->getType();
    if (!isNumber(lt) || !isNumber(rt)) fail("arithmetic on a value that is not a number");
    if (Operand product; rowMajorProduct(op, left, right, &product)) return product;
    Operand a = expression(left), b = expression(right);
    switch (op) {
      case glslang::EOpMatrixTimesVector:
        return matrixTimes(a, lt.getMatrixCols(), lt.getMatrixRows(), b);
      case glslang::EOpVectorTimesMatrix: {
        Operand r = newTemp(rt.getMatrixCols());
        for (int c = 0; c < rt.getMatrixCols(); ++c) {
          const Operand d = dot(widen(a), widen(slot(b, c)), rt.getMatrixRows());
          Operand src = lanes(d, 0);
          emit(kOpMov, {destination(kTemp, r.index, static_cast<uint8_t>(1u << c))}, {src});
        }
        return r;
      }
      case glslang::EOpMatrixTimesMatrix: {
        Operand r = newTemps(rt.getMatrixCols(), lt.getMatrixRows());
        for (int c = 0; c < rt.getMatrixCols(); ++c) {
          const Operand col = matrixTimes(a, lt.getMatrixCols(), lt.getMatrixRows(), slot(b, c));
          emit(kOpMov, {destination(kTemp, r.index + c, 0xF)}, {col});
        }
        return r;
      }
      default: break;
    }
    const int slots = slotsOf(type);
    const bool integer = isInteger(type);
    const bool isUnsigned = type.getBasicType() == glslang::EbtUint;
    if (isBitOperator(op) && !integer) fail("a bit operator on a value that is not an integer");
    Operand r = newTemps(slots, laneCountOf(type));
    for (int s = 0; s < slots; ++s) {
      const Operand x = widen(lt.isMatrix() ? slot(a, s) : a);
      Operand y = widen(rt.isMatrix() ? slot(b, s) : b);
      const Operand d = destination(kTemp, r.index + s, 0xF);
      if (integer) {
        // The words wrap modulo 2^32; a shift counts by the low 5 bits of
        // its right side.
        switch (op) {
          case glslang::EOpAdd: emit(kOpIadd, {d}, {x, y}); break;
          case glslang::EOpSub: emit(kOpIadd, {d}, {x, unary(kOpIneg, y, 4)}); break;
          case glslang::EOpMul:
          case glslang::EOpVectorTimesScalar: emit(kOpMov, {d}, {twoResults(kOpImul, x, y, 1)}); break;
          case glslang::EOpDiv: emit(kOpMov, {d}, {integerDivision(x, y, isUnsigned, false)}); break;
          case glslang::EOpMod: emit(kOpMov, {d}, {integerDivision(x, y, isUnsigned, true)}); break;
          case glslang::EOpAnd: emit(kOpAnd, {d}, {x, y}); break;
          case glslang::EOpInclusiveOr: emit(kOpOr, {d}, {x, y}); break;
          case glslang::EOpExclusiveOr: emit(kOpXor, {d}, {x, y}); break;
          case glslang::EOpLeftShift: emit(kOpIshl, {d}, {x, y}); break;
          case glslang::EOpRightShift: emit(isUnsigned ? kOpUshr : kOpIshr, {d}, {x, y}); break;
          default: fail("an operator");
        }
        continue;
      }
      switch (op) {
        case glslang::EOpAdd:
          emit(kOpAdd, {d}, {x, y});
          break;
        case glslang::EOpSub:
          y.negate = !y.negate;
          emit(kOpAdd, {d}, {x, y});
          break;
        case glslang::EOpMul:
        case glslang::EOpVectorTimesScalar:
        case glslang::EOpMatrixTimesScalar:
          emit(kOpMul, {d}, {x, y});
          break;
        case glslang::EOpDiv:
          emit(kOpDiv, {d}, {x, y});
          break;
        default:
          fail("an operator");
      }
    }
    return r;
  }

  // Comparisons: of scalars (<, >, <=, >=), lane by lane (lessThan and the
  // others, equal, notEqual), and of whole values (==, !=).
  Operand compare(glslang::TOperator o, glslang::TIntermTyped* left, glslang::TIntermTyped* right,
                  const glslang::TType& type) {
    const glslang::TType& lt = left->getType();
    const bool booleans = isBool(lt);
    const bool scalars = type.getVectorSize() == 1 && lt.getVectorSize() == 1 && !lt.isArray() && !lt.isStruct();
    const Operand result = scalars ? newTemp(1) : Operand{};
    Operand x = expression(left), y = expression(right);
    if (o == glslang::EOpEqual || o == glslang::EOpNotEqual) {
      if (type.getVectorSize() == 1 && (lt.getVectorSize() > 1 || slotsOf(lt) > 1 || lt.isArray() || lt.isStruct())) {
        // Every component of every register.
        Operand all = logic(kOpMov, word(~0u));
        equalParts(x, y, lt, 0, &all);
        return o == glslang::EOpEqual ? all : logic(kOpNot, all);
      }
    }
    const int n = type.getVectorSize();
    // Booleans and integers compare their words (signed or not).
    const bool words = booleans || isInteger(lt);
    const bool isUnsigned = lt.getBasicType() == glslang::EbtUint;
    const uint32_t less = !words ? kOpLt : isUnsigned ? kOpUlt : kOpIlt;
    const uint32_t atLeast = !words ? kOpGe : isUnsigned ? kOpUge : kOpIge;
    uint32_t opcode = less;
    switch (o) {
      case glslang::EOpLessThan: break;
      case glslang::EOpGreaterThan: std::swap(x, y); break;
      case glslang::EOpLessThanEqual: opcode = atLeast; std::swap(x, y); break;
      case glslang::EOpGreaterThanEqual: opcode = atLeast; break;
      case glslang::EOpEqual: case glslang::EOpVectorEqual: opcode = words ? kOpIeq : kOpEq; break;
      case glslang::EOpNotEqual: case glslang::EOpVectorNotEqual: opcode = words ? kOpIne : kOpNe; break;
      default: fail("a comparison");
    }
    if (scalars) {
      emit(opcode, {destination(kTemp, result.index, 0x1)}, {x, y});
      return result;
    }
    return binary(opcode, x, y, n);
  }

  // The components of two values of the type from register `at` on, compared
  // and and-ed into `all`.
  void equalParts(const Operand& x, const Operand& y, const glslang::TType& type, int at, Operand* all) {
    if (type.isArray()) {
      const glslang::TType element(type, 0);
      const int n = slotsOf(element);
      for (int e = 0; e < type.getOuterArraySize(); ++e) equalParts(x, y, element, at + e * n, all);
      return;
    }
    if (type.isStruct()) {
      int offset = 0;
      for (const glslang::TTypeLoc& m : *type.getStruct()) {
        equalParts(x, y, *m.type, at + offset, all);
        offset += slotsOf(*m.type);
      }
      return;
    }
    for (int s = 0; s < slotsOf(type); ++s) {
      const bool words = isBool(type) || isInteger(type);
      const Operand eq = binary(words ? kOpIeq : kOpEq, widen(slot(x, at + s)), widen(slot(y, at + s)), 4);
      for (int k = 0; k < laneCountOf(type); ++k) *all = logic(kOpAnd, *all, lanes(eq, k));
    }
  }

  Operand expression(TIntermNode* node) {
    noteLine(node);
    if (glslang::TIntermSymbol* s = node->getAsSymbolNode()) return readSymbol(s);
    if (glslang::TIntermConstantUnion* c = node->getAsConstantUnion())
      return constantValueOf(c->getConstArray(), c->getType());
    if (glslang::TIntermSelection* sel = node->getAsSelectionNode()) return choose(sel);
    if (glslang::TIntermUnary* u = node->getAsUnaryNode()) return unaryExpression(u);
    if (glslang::TIntermBinary* b = node->getAsBinaryNode()) return binaryExpression(b);
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) return aggregate(a);
    fail("an expression kind");
  }

  Operand unaryExpression(glslang::TIntermUnary* u) {
    float known = 0.0f;
    const glslang::TType& from = u->getOperand()->getType();
    switch (u->getOp()) {
      case glslang::EOpConvIntToFloat:
      case glslang::EOpConvUintToFloat:
        if (constantValue(u, &known)) return immediate(known);
        return unary(u->getOp() == glslang::EOpConvIntToFloat ? kOpItof : kOpUtof, expression(u->getOperand()),
                     from.getVectorSize());
      case glslang::EOpConvIntToUint:
      case glslang::EOpConvUintToInt:
        // The same words.
        return expression(u->getOperand());
      case glslang::EOpConvFloatToInt:
      case glslang::EOpConvFloatToUint:
        // Towards 0; a value the type cannot hold gives the chip's word.
        return unary(u->getOp() == glslang::EOpConvFloatToInt ? kOpFtoi : kOpFtou, expression(u->getOperand()),
                     from.getVectorSize());
      case glslang::EOpConvBoolToFloat:
        return binary(kOpAnd, expression(u->getOperand()), immediate(1.0f), from.getVectorSize());
      case glslang::EOpConvBoolToInt:
      case glslang::EOpConvBoolToUint:
        return binary(kOpAnd, expression(u->getOperand()), word(1), from.getVectorSize());
      case glslang::EOpConvFloatToBool:
        return binary(kOpNe, expression(u->getOperand()), immediate(0.0f), from.getVectorSize());
      case glslang::EOpConvIntToBool:
      case glslang::EOpConvUintToBool:
        return binary(kOpIne, expression(u->getOperand()), word(0), from.getVectorSize());
      case glslang::EOpFloatBitsToInt:
      case glslang::EOpFloatBitsToUint:
      case glslang::EOpIntBitsToFloat:
      case glslang::EOpUintBitsToFloat:
        // The words as they are.
        return expression(u->getOperand());
      case glslang::EOpNegative: {
        if (!isNumber(from)) fail("a negation of a value that is not a number");
        Operand o = expression(u->getOperand());
        if (isInteger(from)) return perSlot(kOpIneg, o, from);
        o.negate = !o.negate;
        return o;
      }
      case glslang::EOpLogicalNot:
        return logic(kOpNot, condition(u->getOperand()));
      case glslang::EOpVectorLogicalNot:
        return unary(kOpNot, expression(u->getOperand()), from.getVectorSize());
      case glslang::EOpBitwiseNot:
        if (!isInteger(from)) fail("a bitwise not of a value that is not an integer");
        return unary(kOpNot, expression(u->getOperand()), from.getVectorSize());
      case glslang::EOpPreIncrement:
      case glslang::EOpPostIncrement:
      case glslang::EOpPreDecrement:
      case glslang::EOpPostDecrement:
        return stepValue(u);
      case glslang::EOpAny:
      case glslang::EOpAll: {
        const Operand v = expression(u->getOperand());
        Operand r = lanes(v, 0);
        for (int k = 1; k < from.getVectorSize(); ++k)
          r = binary(u->getOp() == glslang::EOpAny ? kOpOr : kOpAnd, r, lanes(v, k), 1);
        return unary(kOpMov, r, 1);
      }
      case glslang::EOpTranspose: {
        const Operand m = expression(u->getOperand());
        const int cols = from.getMatrixCols(), rows = from.getMatrixRows();
        Operand r = newTemps(rows, cols);
        for (int c = 0; c < rows; ++c)
          for (int k = 0; k < cols; ++k)
            emit(kOpMov, {destination(kTemp, r.index + c, static_cast<uint8_t>(1u << k))}, {lanes(slot(m, k), c)});
        return r;
      }
      case glslang::EOpTextureQuerySize:
        return sizeQuery(u->getOperand(), nullptr, u->getType().getVectorSize());
      default:
        return builtinUnary(u);
    }
  }
  // One instruction per register of a value of the type.
  Operand perSlot(uint32_t opcode, const Operand& v, const glslang::TType& type) {
    const int n = slotsOf(type);
    Operand r = newTemps(n, v.components);
    for (int s = 0; s < n; ++s) emit(opcode, {destination(kTemp, r.index + s, 0xF)}, {widen(slot(v, s))});
    return r;
  }

  Operand binaryExpression(glslang::TIntermBinary* b) {
    switch (b->getOp()) {
      case glslang::EOpAssign: case glslang::EOpAddAssign: case glslang::EOpSubAssign: case glslang::EOpMulAssign:
      case glslang::EOpDivAssign: case glslang::EOpModAssign: case glslang::EOpAndAssign:
      case glslang::EOpInclusiveOrAssign: case glslang::EOpExclusiveOrAssign: case glslang::EOpLeftShiftAssign:
      case glslang::EOpRightShiftAssign: case glslang::EOpVectorTimesScalarAssign:
      case glslang::EOpVectorTimesMatrixAssign: case glslang::EOpMatrixTimesScalarAssign:
      case glslang::EOpMatrixTimesMatrixAssign:
        return assign(b);
      case glslang::EOpComma:
        expression(b->getLeft());
        return expression(b->getRight());
      case glslang::EOpLogicalAnd:
      case glslang::EOpLogicalOr:
      case glslang::EOpLogicalXor: {
        const Operand r = newTemp(1);
        const Operand x = condition(b->getLeft());
        Operand y;
        if (b->getOp() != glslang::EOpLogicalXor && changesState(b->getRight())) {
          // The right side of && and || runs only where the left one does
          // not decide: its writes obey that condition.
          const std::map<long long, float> before = known_;
          const int outer = predicate_;
          Operand runs = b->getOp() == glslang::EOpLogicalAnd ? x : logic(kOpNot, x);
          if (outer >= 0) runs = logic(kOpAnd, predicateOperand(outer), runs);
          predicate_ = static_cast<int>(runs.index);
          y = condition(b->getRight());
          predicate_ = outer;
          forgetChanged(before);
        } else {
          y = condition(b->getRight());
        }
        const uint32_t o = b->getOp() == glslang::EOpLogicalAnd ? kOpAnd : b->getOp() == glslang::EOpLogicalOr ? kOpOr : kOpXor;
        emit(o, {destination(kTemp, r.index, 0x1)}, {x, y});
        return r;
      }
      case glslang::EOpLessThan: case glslang::EOpGreaterThan: case glslang::EOpLessThanEqual:
      case glslang::EOpGreaterThanEqual: case glslang::EOpEqual: case glslang::EOpNotEqual:
      case glslang::EOpVectorEqual: case glslang::EOpVectorNotEqual:
        return compare(b->getOp(), b->getLeft(), b->getRight(), b->getType());
      case glslang::EOpVectorSwizzle: {
        Operand o = expression(b->getLeft());
        uint8_t sw[4];
        const int n = swizzleOf(b, sw);
        Operand r = o;
        for (int i = 0; i < 4; ++i) r.swizzle[i] = o.swizzle[sw[i < n ? i : n - 1]];
        r.components = n;
        return r;
      }
      case glslang::EOpIndexDirect:
      case glslang::EOpIndexIndirect: {
        if (Operand found; blockDynamic(b, &found)) return found;
        if (const int x = residentArray(b->getLeft()); x >= 0) return residentElement(b, x);
        const glslang::TType& lt = b->getLeft()->getType();
        float known = 0.0f;
        if (!constantValue(b->getRight(), &known)) return dynamicElement(b);
        const int index = static_cast<int>(known);
        const int count = lt.isArray() ? lt.getOuterArraySize() : lt.isMatrix() ? lt.getMatrixCols() : lt.getVectorSize();
        // Outside the array GL leaves the value undefined: read as when running.
        if (index < 0 || index >= count) return dynamicElement(b);
        glslang::TIntermSymbol* array = b->getLeft()->getAsSymbolNode();
        if (array && lt.isArray() && array->getQualifier().storage == glslang::EvqUniform) {
          if (glslang::TType(lt, 0).isStruct())
            return wholeUniform(std::string(array->getName().c_str()) + "[" + std::to_string(index) + "]",
                                b->getType());
          return converted(uniformOperand(array, static_cast<uint32_t>(index)), b->getType());
        }
        if (array && lt.isArray() && stage_ == 2 && array->getQualifier().storage == glslang::EvqVaryingIn)
          return readSymbol(array, static_cast<uint32_t>(index), false);
        Operand o = expression(b->getLeft());
        if (lt.isArray() || lt.isMatrix()) {
          const int elementSlots = lt.isArray() ? slotsOf(glslang::TType(lt, 0)) : 1;
          o = slot(o, index * elementSlots);
          if (o.type == kConstant) noteConstants(o, static_cast<uint32_t>(elementSlots));
          o.components = laneCountOf(b->getType());
          return o;
        }
        for (int i = 0; i < 4; ++i) o.swizzle[i] = o.swizzle[index];
        o.components = 1;
        return o;
      }
      case glslang::EOpIndexDirectStruct: {
        if (const GlslUniformRecord* r = memberRecord(b)) return uniformRegister(*r, b->getType());
        if (Operand whole; blockAggregate(b, &whole) || blockDynamic(b, &whole)) return whole;
        std::string path;
        if (uniformPath(b, &path)) {
          const glslang::TType& t = b->getType();
          if (t.isStruct() || (t.isArray() && glslang::TType(t, 0).isStruct())) return wholeUniform(path, t);
          fail("the uniform struct member '" + path + "'");
        }
        Operand o = expression(b->getLeft());
        const int m = b->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst();
        o = slot(o, memberOffset(b->getLeft()->getType(), m));
        o.components = laneCountOf(b->getType());
        return o;
      }
      default:
        return arithmetic(b->getOp(), b->getLeft(), b->getRight(), b->getType());
    }
  }

  // A matrix of `columns` registers times a vector: the columns weighted by
  // the vector's components, summed.
  Operand matrixTimes(const Operand& matrix, int columns, int rows, const Operand& v) {
    Operand r = newTemp(rows);
    for (int c = 0; c < columns; ++c) {
      const Operand column = widen(slot(matrix, c));
      const Operand lane = lanes(v, c);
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

  // Constructors: the arguments' components in order into the lanes of the
  // new value's registers (a matrix from one scalar: its diagonal; from a
  // matrix: the overlap, the rest of the identity); arrays and structs an
  // argument per element or member.
  Operand construct(glslang::TIntermAggregate* a) {
    const glslang::TType& type = a->getType();
    glslang::TIntermSequence& args = a->getSequence();
    const int slots = slotsOf(type);
    if (type.isArray() || type.isStruct()) {
      Operand r = newTemps(slots, 4);
      int at = 0;
      for (TIntermNode* arg : args) {
        const glslang::TType& t = arg->getAsTyped()->getType();
        const Operand v = expression(arg);
        const int n = slotsOf(t);
        for (int s = 0; s < n; ++s) emit(kOpMov, {destination(kTemp, r.index + at + s, 0xF)}, {widen(slot(v, s))});
        at += n;
      }
      return r;
    }
    const int rows = laneCountOf(type);
    if (!type.isMatrix() && args.size() == 1 && args[0]->getAsTyped()->getType().getVectorSize() == 1 &&
        !args[0]->getAsTyped()->getType().isMatrix()) {
      Operand o = expression(args[0]);
      for (int i = 0; i < 4; ++i) o.swizzle[i] = o.swizzle[0];
      o.components = rows;
      return o;
    }
    Operand r = newTemps(slots, rows);
    if (type.isMatrix() && args.size() == 1) {
      const glslang::TType& t = args[0]->getAsTyped()->getType();
      const Operand v = expression(args[0]);
      if (t.isScalar()) {
        for (int c = 0; c < slots; ++c) {
          emit(kOpMov, {destination(kTemp, r.index + c, 0xF)}, {immediate(0.0f)});
          if (c < rows) emit(kOpMov, {destination(kTemp, r.index + c, static_cast<uint8_t>(1u << c))}, {widen(v)});
        }
        return r;
      }
      if (t.isMatrix()) {
        for (int c = 0; c < slots; ++c) {
          Operand identity = immediate(0.0f);
          if (c < 4) identity.values[c] = 1.0f;
          emit(kOpMov, {destination(kTemp, r.index + c, 0xF)}, {identity});
          if (c < t.getMatrixCols()) {
            const uint8_t mask = static_cast<uint8_t>((1u << std::min(rows, t.getMatrixRows())) - 1);
            emit(kOpMov, {destination(kTemp, r.index + c, mask)}, {slot(v, c)});
          }
        }
        return r;
      }
    }
    if (!type.isMatrix()) {
      // A matrix argument gives its components column by column.
      int lane = 0;
      for (TIntermNode* arg : args) {
        const glslang::TType& t = arg->getAsTyped()->getType();
        const Operand v = expression(arg);
        const int columns = t.isMatrix() ? t.getMatrixCols() : 1;
        for (int c = 0; c < columns && lane < rows; ++c) {
          const Operand part = t.isMatrix() ? slot(v, c) : v;
          const int take = std::min(t.isMatrix() ? t.getMatrixRows() : v.components, rows - lane);
          uint8_t mask = 0;
          Operand src = part;
          for (int i = 0; i < take; ++i) {
            mask |= static_cast<uint8_t>(1u << (lane + i));
            src.swizzle[lane + i] = part.swizzle[i];
          }
          if (mask) emit(kOpMov, {destination(kTemp, r.index, mask)}, {src});
          lane += take;
        }
      }
      return r;
    }
    // Components in order, column by column.
    int at = 0;
    const int total = slots * rows;
    for (TIntermNode* arg : args) {
      const glslang::TType& t = arg->getAsTyped()->getType();
      const Operand v = expression(arg);
      const int argSlots = slotsOf(t), argLanes = laneCountOf(t);
      for (int s = 0; s < argSlots; ++s)
        for (int k = 0; k < argLanes && at < total; ++k, ++at) {
          const int c = at / rows, lane = at % rows;
          Operand src = lanes(slot(v, s), k);
          emit(kOpMov, {destination(kTemp, r.index + c, static_cast<uint8_t>(1u << lane))}, {src});
        }
    }
    return r;
  }

  Operand aggregate(glslang::TIntermAggregate* a) {
    glslang::TIntermSequence& args = a->getSequence();
    const glslang::TOperator o = a->getOp();
    if (o > glslang::EOpConstructGuardStart && o < glslang::EOpConstructGuardEnd) {
      if (o == glslang::EOpConstructTextureSampler) fail("a sampler constructor");
      return construct(a);
    }
    switch (o) {
      case glslang::EOpFtransform:
        return ftransform();
      case glslang::EOpFunctionCall:
        return call(a);
      case glslang::EOpComma:
        return sequence(a);
      case glslang::EOpLessThan: case glslang::EOpGreaterThan: case glslang::EOpLessThanEqual:
      case glslang::EOpGreaterThanEqual: case glslang::EOpVectorEqual: case glslang::EOpVectorNotEqual:
      case glslang::EOpEqual: case glslang::EOpNotEqual:
        return compare(o, args[0]->getAsTyped(), args[1]->getAsTyped(), a->getType());
      case glslang::EOpMul:
        // matrixCompMult
        return arithmetic(glslang::EOpMul, args[0]->getAsTyped(), args[1]->getAsTyped(), a->getType());
      case glslang::EOpOuterProduct: {
        const Operand c = widen(expression(args[0])), r = expression(args[1]);
        const int cols = a->getType().getMatrixCols();
        Operand m = newTemps(cols, a->getType().getMatrixRows());
        for (int k = 0; k < cols; ++k) emit(kOpMul, {destination(kTemp, m.index + k, 0xF)}, {c, lanes(r, k)});
        return m;
      }
      case glslang::EOpModf: {
        // The fraction returned, the whole part through the out argument.
        const glslang::TType& t = args[0]->getAsTyped()->getType();
        const Operand x = widen(expression(args[0]));
        const Operand whole = unary(kOpRoundZ, x, t.getVectorSize());
        glslang::TIntermTyped* target = args[1]->getAsTyped();
        const Place p = place(target);
        noteWrite(target, glslang::EOpNull, nullptr);
        store(p, whole);
        return binary(kOpAdd, x, negated(whole), t.getVectorSize());
      }
      default:
        if (a->isTexture()) return texture(a);
        return builtinCall(a);
    }
  }

  // A sampler slot's resource declaration: its dimension and the return
  // type of its components (5 float, 3 signed, 4 unsigned integer).
  struct ResourceDeclaration {
    uint32_t dimension = 0;
    uint32_t returnType = 5;
  };

  // The uniform sampler (name and element) an expression names: a sampler,
  // an element of a sampler array at a constant index, a sampler member of
  // a uniform struct ("s.tex", "s[1].tex[0]"), or any of those reached
  // through a parameter of an inlined function, which names its argument's.
  struct SamplerRef {
    std::string name;
    uint32_t element = 0;
  };
  SamplerRef samplerOf(TIntermNode* node) {
    std::string path;
    if (!boundPath(node->getAsTyped(), &path)) fail("a sampler expression");
    SamplerRef r;
    r.name = path;
    // "a[k]": element k of the sampler array a, unless a sampler of that
    // very name exists (a member of an element of a struct array).
    if (!path.empty() && path.back() == ']') {
      const size_t open = path.rfind('[');
      const std::string base = path.substr(0, open);
      for (const GlslSamplerRecord& record : out_.samplers)
        if (base == record.name) {
          r.name = base;
          r.element = static_cast<uint32_t>(std::strtoul(path.c_str() + open + 1, nullptr, 10));
        }
    }
    return r;
  }
  // The link's name of the uniform an expression reaches by members and
  // constant indices from a uniform or from a parameter bound to one (a
  // sampler, a sampler array or a struct holding samplers passed to an
  // inlined function).
  bool boundPath(glslang::TIntermTyped* node, std::string* path) {
    if (!node) return false;
    if (glslang::TIntermSymbol* s = node->getAsSymbolNode()) {
      if (auto it = boundPaths_.find(s->getId()); it != boundPaths_.end()) {
        *path = it->second;
        return true;
      }
      if (s->getQualifier().storage != glslang::EvqUniform) return false;
      *path = s->getName().c_str();
      return true;
    }
    glslang::TIntermBinary* b = node->getAsBinaryNode();
    if (!b) return false;
    if (b->getOp() == glslang::EOpIndexDirect || b->getOp() == glslang::EOpIndexIndirect) {
      float known = 0.0f;
      if (!boundPath(b->getLeft(), path)) return false;
      if (!constantValue(b->getRight(), &known) || known < 0.0f) fail("a sampler chosen when running");
      *path += "[" + std::to_string(static_cast<int>(known)) + "]";
      return true;
    }
    if (b->getOp() == glslang::EOpIndexDirectStruct) {
      const glslang::TTypeList* members = b->getLeft()->getType().getStruct();
      const int m = b->getRight()->getAsConstantUnion()->getConstArray()[0].getIConst();
      if (!boundPath(b->getLeft(), path)) return false;
      *path += std::string(".") + (*members)[m].type->getFieldName().c_str();
      return true;
    }
    return false;
  }
  static bool holdsSampler(const glslang::TType& t) {
    if (t.getBasicType() == glslang::EbtSampler) return true;
    if (!t.isStruct()) return false;
    for (const glslang::TTypeLoc& m : *t.getStruct())
      if (holdsSampler(*m.type)) return true;
    return false;
  }

  // The slot the link gave the sampler in this stage.
  uint32_t samplerSlot(const SamplerRef& ref) {
    for (const GlslSamplerRecord& record : out_.samplers) {
      if (ref.name != record.name || ref.element >= record.elements) continue;
      if (!record.stages[ref.element].used[stage_]) break;
      return record.stages[ref.element].slot[stage_];
    }
    fail("an unknown sampler");
  }

  // An offset argument: a constant int or ivec of -8 to 7 in each lane,
  // packed as the sample controls' three 4-bit fields (u, v, w).
  uint32_t texelOffsets(TIntermNode* node) {
    glslang::TIntermConstantUnion* c = node->getAsConstantUnion();
    if (!c) fail("a texel offset that is not a constant");
    const glslang::TConstUnionArray& v = c->getConstArray();
    uint32_t packed = 0;
    for (int k = 0; k < v.size() && k < 3; ++k) {
      const int offset = v[k].getIConst();
      if (offset < -8 || offset > 7) fail("a texel offset outside -8 to 7");
      packed |= (static_cast<uint32_t>(offset) & 0xFu) << (4 * k);
    }
    return packed;
  }

  // A sampling instruction, its texel offsets (when not 0) in an extended
  // opcode token of the sample controls.
  void emitSample(uint32_t opcode, uint32_t offsets, const Operand& dst, std::initializer_list<Operand> src) {
    if (!offsets) {
      emit(opcode, {dst}, src);
      return;
    }
    std::vector<uint32_t> tokens;
    encode(dst, true, tokens);
    for (const Operand& o : src) encode(o, false, tokens);
    body_.push_back(op(opcode, static_cast<uint32_t>(tokens.size()) + 2) | 0x80000000u);
    body_.push_back(kSampleControls | (offsets & 0xFFFu) << 9);
    body_.insert(body_.end(), tokens.begin(), tokens.end());
  }

  // textureSize(s, level), also its one-argument form of rectangles: the
  // level's width, height and depth (RESINFO's floats made ints), from the
  // sizes the back end gives the program. A constant level goes as an
  // integer immediate.
  Operand sizeQuery(TIntermNode* samplerArgument, TIntermNode* level, int components) {
    const glslang::TSampler& sampler = samplerArgument->getAsTyped()->getType().getSampler();
    const uint32_t slot = samplerSlot(samplerOf(samplerArgument));
    samplers_[slot] = resourceOf(sampler);
    Operand resource;
    resource.type = kResource;
    resource.index = slot;
    glslang::TIntermConstantUnion* known = level ? level->getAsConstantUnion() : nullptr;
    Operand lod;
    if (!level || known) {
      lod = word(known ? static_cast<uint32_t>(known->getConstArray()[0].getIConst()) : 0u);
    } else {
      lod = unary(kOpMov, lanes(expression(level), 0), 4);
    }
    Operand r = newTemp(4);
    emit(kOpResinfo, {destination(kTemp, r.index, 0xF)}, {lod, resource});
    emit(kOpFtoi, {destination(kTemp, r.index, 0xF)}, {r});
    r.components = components;
    return r;
  }

  // The resource declaration of a sampler: the dimension (buffer,
  // texture1d, texture2d, texture3d, texturecube, texture1darray,
  // texture2darray) and
  // the return type of its texels. A rectangle is read as the 2D texture
  // it is: its fetches name texels, its reads by coordinates in texels are
  // scaled to 0-1.
  ResourceDeclaration resourceOf(const glslang::TSampler& sampler) {
    ResourceDeclaration r;
    switch (sampler.dim) {
      case glslang::Esd1D: r.dimension = sampler.arrayed ? 7 : 2; break;
      case glslang::Esd2D: r.dimension = sampler.arrayed ? 8 : 3; break;
      case glslang::Esd3D: r.dimension = 5; break;
      case glslang::EsdCube:
        if (sampler.arrayed) fail("an array sampler");
        r.dimension = 6;
        break;
      case glslang::EsdRect: r.dimension = 3; break;
      case glslang::EsdBuffer: r.dimension = 1; break;
      default: fail("a sampler of this kind");
    }
    switch (sampler.type) {
      case glslang::EbtFloat: break;
      case glslang::EbtInt: r.returnType = 3; break;
      case glslang::EbtUint: r.returnType = 4; break;
      default: fail("a sampler of this kind");
    }
    return r;
  }

  // Texture reads of float and integer samplers of 1D, 2D, 3D, cube and
  // 1D and 2D array textures: the plain, bias, level, gradient, projective
  // and offset forms and texel fetches (also of rectangles). An array's
  // layer follows its texel coordinates. An integer sampler's texels come
  // as integer words, as the program holds them. A shadow sampler's read is
  // the sampler's comparison of the reference (the coordinate after the
  // texture's own, divided by q in the projective forms) with the depth;
  // at other levels than 0 and with gradients it compares in the program:
  // 1 where the reference is at most the depth read.
  Operand texture(glslang::TIntermAggregate* a) {
    glslang::TIntermSequence& args = a->getSequence();
    const glslang::TType& st = args[0]->getAsTyped()->getType();
    const glslang::TSampler& sampler = st.getSampler();
    glslang::TCrackedTextureOp form;
    a->crackTexture(sampler, form);
    const ResourceDeclaration declaration = resourceOf(sampler);
    if (form.gather || form.offsets || form.lodClamp || form.fragMask || form.subpass)
      fail("a texture function of this kind");
    const bool shadow = sampler.shadow;
    const uint32_t slot = samplerSlot(samplerOf(args[0]));
    samplers_[slot] = declaration;
    Operand resource;
    resource.type = kResource;
    resource.index = slot;
    Operand samplerOperand;
    samplerOperand.type = kSampler;
    samplerOperand.index = slot;
    Operand r = newTemp(4);
    if (form.query) return sizeQuery(args[0], args.size() > 1 ? args[1] : nullptr, a->getType().getVectorSize());
    size_t next = 2;
    TIntermNode* level = nullptr;
    TIntermNode* dx = nullptr;
    TIntermNode* dy = nullptr;
    TIntermNode* bias = nullptr;
    uint32_t offsets = 0;
    // A fetch counts as a level form but for a rectangle, which has one
    // level and names none.
    if (form.lod) {
      if (next >= args.size()) fail("a texel fetch without a level");
      level = args[next++];
    }
    if (form.grad) {
      if (next + 2 > args.size()) fail("a gradient read without its gradients");
      dx = args[next++];
      dy = args[next++];
    }
    if (form.offset) {
      if (next >= args.size()) fail("an offset read without its offset");
      offsets = texelOffsets(args[next++]);
    }
    if (next < args.size() && !form.lod && !form.grad && !form.fetch) bias = args[next++];
    if (next != args.size()) fail("a texture function of this kind");
    Operand coord = widen(expression(args[1]));
    const int given = args[1]->getAsTyped()->getType().getVectorSize();
    if (form.fetch) {
      // The integer texel address, the level in w.
      const Operand address = newTemp(4);
      emit(kOpMov, {destination(kTemp, address.index, 0x7)}, {coord});
      emit(kOpMov, {destination(kTemp, address.index, 0x8)}, {level ? lanes(expression(level), 0) : word(0)});
      emitSample(kOpLd, offsets, destination(kTemp, r.index, 0xF), {address, resource});
      return r;
    }
    if (form.proj) {
      // Divided by q, the last component given.
      coord = binary(kOpDiv, coord, lanes(coord, given - 1), 4);
    }
    if (sampler.dim == glslang::EsdRect) {
      // x and y times (1 / width, 1 / height) of the rectangle (the size
      // query's reciprocal form at level 0); a shadow reference in z stays.
      const Operand scale = newTemp(4);
      emit(kOpResinfo | kResinfoReciprocal, {destination(kTemp, scale.index, 0xF)}, {word(0), resource});
      const Operand scaled = newTemp(4);
      emit(kOpMov, {destination(kTemp, scaled.index, 0xF)}, {coord});
      emit(kOpMul, {destination(kTemp, scaled.index, 0x3)}, {coord, scale});
      coord = scaled;
    }
    const Operand dst = destination(kTemp, r.index, 0xF);
    if (shadow && comparesOnTheChip(level, dx))
      return comparisonRead(a, sampler, coord, level, offsets, resource, samplerOperand);
    if (level) {
      emitSample(kOpSampleL, offsets, dst, {coord, resource, samplerOperand, lanes(expression(level), 0)});
    } else if (dx) {
      // Lanes past the gradient's own are 0, so that they add no length.
      const auto gradient = [&](TIntermNode* g) {
        const Operand t = newTemp(4);
        const int n = g->getAsTyped()->getType().getVectorSize();
        emit(kOpMov, {destination(kTemp, t.index, 0xF)}, {immediate(0.0f)});
        emit(kOpMov, {destination(kTemp, t.index, static_cast<uint8_t>((1u << n) - 1))}, {widen(expression(g))});
        return t;
      };
      const Operand gx = gradient(dx), gy = gradient(dy);
      emitSample(kOpSampleD, offsets, dst, {coord, resource, samplerOperand, gx, gy});
    } else if (bias) {
      emitSample(kOpSampleB, offsets, dst, {coord, resource, samplerOperand, lanes(expression(bias), 0)});
    } else {
      emitSample(kOpSample, offsets, dst, {coord, resource, samplerOperand});
    }
    if (!shadow) return r;
    // The reference follows the coordinates: z of a 1D or 2D read and of a
    // 1D array's, w of a cube's and of a 2D array's.
    const int reference = sampler.dim == glslang::EsdCube || (sampler.arrayed && sampler.dim == glslang::Esd2D) ? 3 : 2;
    const Operand passes = binary(kOpGe, lanes(r, 0), lanes(coord, reference), 4);
    Operand compared = ternary(kOpMovc, passes, immediate(1.0f), immediate(0.0f), 4);
    // GLSL 1.30's forms answer a float, the older ones a vec4: a float's
    // value is every lane's.
    compared.components = a->getType().getVectorSize();
    return compared;
  }

  // A shadow read the sampler's comparison answers: implicit, or at the
  // constant level 0 (reads at other levels and with gradients compare in
  // the program, with GL_LEQUAL).
  static bool comparesOnTheChip(TIntermNode* level, TIntermNode* dx) {
    if (dx) return false;
    if (!level) return true;
    const glslang::TIntermConstantUnion* known = level->getAsConstantUnion();
    if (!known) return false;
    const glslang::TConstUnion& v = known->getConstArray()[0];
    return v.getType() == glslang::EbtFloat ? v.getDConst() == 0.0 : v.getIConst() == 0;
  }

  // The comparison sample: the texture's function, compare mode and depth
  // texture mode apply on the chip, which gives the outcome as the depth
  // texture mode spreads it. The reference is the sample's own operand:
  // the coordinate after the texture's own (z of a 1D or 2D read and of a
  // 1D array's, w of a cube's and of a 2D array's). A bias is not taken
  // (the comparison sample has none: the sampler's own bias applies).
  // GLSL 1.30's forms answer a float, red (the back end reads an
  // alpha-mode texture that compares through its intensity view on chips
  // whose samplers compare so, that red holds the outcome in every mode);
  // the older forms the vec4 as it comes.
  Operand comparisonRead(glslang::TIntermAggregate* a, const glslang::TSampler& sampler, const Operand& coord,
                         TIntermNode* level, uint32_t offsets, const Operand& resource, const Operand& samplerOperand) {
    const int reference = sampler.dim == glslang::EsdCube || (sampler.arrayed && sampler.dim == glslang::Esd2D) ? 3 : 2;
    const Operand r = newTemp(4);
    emitSample(level ? kOpSampleCLz : kOpSampleC, offsets, destination(kTemp, r.index, 0xF),
               {coord, resource, samplerOperand, lanes(coord, reference)});
    if (a->getType().getVectorSize() == 4) return r;
    Operand outcome = lanes(r, 0);
    outcome.components = a->getType().getVectorSize();
    return outcome;
  }

  // The built-in functions of one argument, which the front end hands over
  // as unary operators; isnan and isinf answer booleans.
  Operand builtinUnary(glslang::TIntermUnary* u) {
    const glslang::TType& type = u->getType();
    const bool test = u->getOp() == glslang::EOpIsNan || u->getOp() == glslang::EOpIsInf;
    if (!(isNumber(type) || (test && isBool(type))) || type.isMatrix() || !isNumber(u->getOperand()->getType()))
      fail("a unary operator");
    const int n = type.getVectorSize();
    const int in = u->getOperand()->getType().getVectorSize();
    const Operand x = widen(expression(u->getOperand()));
    const Operand zero = immediate(0.0f), one = immediate(1.0f);
    if (isInteger(type)) {
      // abs of -2^31 is -2^31, as the word has no other.
      if (u->getOp() == glslang::EOpAbs) return binary(kOpImax, x, unary(kOpIneg, x, n), n);
      if (u->getOp() == glslang::EOpSign) return binary(kOpImax, binary(kOpImin, x, word(1), n), word(~0u), n);
      fail("a unary operator");
    }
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
      case glslang::EOpTrunc: return unary(kOpRoundZ, x, n);
      case glslang::EOpRoundEven: return unary(kOpRoundNe, x, n);
      case glslang::EOpRound: {
        // Halves away from zero: trunc(x + 0.5 sign(x)).
        const Operand half = ternary(kOpMovc, binary(kOpLt, x, zero, n), immediate(-0.5f), immediate(0.5f), n);
        return unary(kOpRoundZ, binary(kOpAdd, x, half, n), n);
      }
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
        const Operand above = binary(kOpLt, zero, x, n), below = binary(kOpLt, x, zero, n);
        const Operand positive = ternary(kOpMovc, above, one, zero, n);
        return ternary(kOpMovc, below, immediate(-1.0f), positive, n);
      }
      case glslang::EOpIsNan: return binary(kOpNe, x, x, n);
      case glslang::EOpIsInf: {
        Operand a = x;
        a.absolute = true;
        a.negate = false;
        return binary(kOpEq, a, immediate(INFINITY), n);
      }
      case glslang::EOpSin: return sinCos(x, n, false);
      case glslang::EOpCos: return sinCos(x, n, true);
      case glslang::EOpTan: return binary(kOpDiv, sinCos(x, n, false), sinCos(x, n, true), n);
      case glslang::EOpAsin: {
        // asin x = atan(x / sqrt(1 - x x))
        const Operand c = unary(kOpSqrt, ternary(kOpMad, negated(x), x, one, n), n);
        return atan2(x, c, n);
      }
      case glslang::EOpAcos: {
        const Operand s = unary(kOpSqrt, ternary(kOpMad, negated(x), x, one, n), n);
        return atan2(s, x, n);
      }
      case glslang::EOpAtan: return atan2(x, one, n);
      case glslang::EOpSinh:
      case glslang::EOpCosh:
      case glslang::EOpTanh: {
        const Operand ep = unary(kOpExp, binary(kOpMul, x, immediate(1.44269504f), n), n);
        const Operand en = unary(kOpExp, binary(kOpMul, x, immediate(-1.44269504f), n), n);
        const Operand d = binary(kOpAdd, ep, negated(en), n), s = binary(kOpAdd, ep, en, n);
        if (u->getOp() == glslang::EOpSinh) return binary(kOpMul, d, immediate(0.5f), n);
        if (u->getOp() == glslang::EOpCosh) return binary(kOpMul, s, immediate(0.5f), n);
        return binary(kOpDiv, d, s, n);
      }
      case glslang::EOpAsinh: {
        // ln(x + sqrt(x x + 1))
        const Operand r = unary(kOpSqrt, ternary(kOpMad, x, x, one, n), n);
        Operand ax = x;
        ax.absolute = true;
        const Operand v = binary(kOpMul, unary(kOpLog, binary(kOpAdd, ax, r, n), n), immediate(0.693147181f), n);
        return ternary(kOpMovc, binary(kOpLt, x, zero, n), negated(v), v, n);
      }
      case glslang::EOpAcosh: {
        const Operand r = unary(kOpSqrt, ternary(kOpMad, x, x, immediate(-1.0f), n), n);
        return binary(kOpMul, unary(kOpLog, binary(kOpAdd, x, r, n), n), immediate(0.693147181f), n);
      }
      case glslang::EOpAtanh: {
        // ln((1 + x) / (1 - x)) / 2
        const Operand q = binary(kOpDiv, binary(kOpAdd, one, x, n), binary(kOpAdd, one, negated(x), n), n);
        return binary(kOpMul, unary(kOpLog, q, n), immediate(0.3465735903f), n);
      }
      case glslang::EOpLength: return unary(kOpSqrt, dot(x, x, in), 1);
      case glslang::EOpNormalize: return binary(kOpMul, x, lanes(unary(kOpRsq, dot(x, x, in), 1), 0), n);
      // The differences across the pixel's 2x2 quad (the front end offers
      // them in fragment stages only).
      case glslang::EOpDPdx: return unary(kOpDerivRtx, x, n);
      case glslang::EOpDPdy: return unary(kOpDerivRty, x, n);
      case glslang::EOpFwidth: {
        Operand dx = unary(kOpDerivRtx, x, n), dy = unary(kOpDerivRty, x, n);
        dx.absolute = dy.absolute = true;
        return binary(kOpAdd, dx, dy, n);
      }
      case glslang::EOpNoise: return noise(x, in, n);
      default: fail("a unary operator");
    }
  }
  // noise1-4 of a point of `in` components, `n` lanes: each lane the mean
  // of two sines of the point's projections on directions of their own,
  // so in [-1, 1], smooth, the same at the same point, averaging 0 and
  // changing on a scale near one unit.
  Operand noise(const Operand& x, int in, int n) {
    static constexpr float kFrequency[2][4][4] = {
        {{1.37f, -0.83f, 2.11f, 0.57f}, {0.91f, 1.73f, -0.61f, 1.29f}, {-1.19f, 0.67f, 1.43f, -1.87f},
         {0.53f, -1.41f, 0.79f, 1.61f}},
        {{-0.71f, 1.53f, 0.97f, -1.33f}, {1.67f, -0.59f, 1.21f, 0.89f}, {0.83f, 1.31f, -1.73f, 0.61f},
         {-1.47f, 0.73f, 0.51f, -1.09f}},
    };
    static constexpr float kPhase[2][4] = {{0.3f, 1.1f, 2.3f, 4.1f}, {1.7f, 3.1f, 0.7f, 5.3f}};
    Operand sum = immediate(0.0f);
    for (int w = 0; w < 2; ++w) {
      Operand t = immediates(kPhase[w]);
      for (int i = 0; i < in; ++i) t = ternary(kOpMad, lanes(x, i), immediates(kFrequency[w][i]), t, 4);
      sum = w == 0 ? sinCos(t, 4, false) : binary(kOpAdd, sum, sinCos(t, 4, false), 4);
    }
    return binary(kOpMul, sum, immediate(0.5f), n);
  }
  static Operand immediates(const float (&v)[4]) {
    Operand o = immediate(0.0f);
    o.components = 4;
    std::memcpy(o.values, v, sizeof o.values);
    return o;
  }
  // sin or cos of each lane.
  Operand sinCos(const Operand& x, int n, bool cosine) {
    Operand r = newTemp(n);
    std::vector<uint32_t> tokens;
    const uint32_t none = kNull << 12;  // the destination not written
    if (cosine) tokens.push_back(none);
    encode(destination(kTemp, r.index, 0xF), true, tokens);
    if (!cosine) tokens.push_back(none);
    encode(widen(x), false, tokens);
    body_.push_back(op(kOpSincos, static_cast<uint32_t>(tokens.size()) + 1));
    body_.insert(body_.end(), tokens.begin(), tokens.end());
    return r;
  }
  // atan2(y, x) of each lane: the octant reduced to a ratio in [0, 1], a
  // polynomial there, and the quadrant restored.
  Operand atan2(const Operand& y, const Operand& x, int n) {
    Operand ax = x, ay = y;
    ax.absolute = ay.absolute = true;
    ax.negate = ay.negate = false;
    const Operand big = binary(kOpMax, ax, ay, n), small = binary(kOpMin, ax, ay, n);
    const Operand t = binary(kOpDiv, small, big, n);
    const Operand t2 = binary(kOpMul, t, t, n);
    // atan t ~ t (c1 + t2 (c3 + t2 (c5 + t2 (c7 + t2 c9)))) on [0, 1].
    Operand p = ternary(kOpMad, t2, immediate(0.0208351f), immediate(-0.0851330f), n);
    p = ternary(kOpMad, p, t2, immediate(0.1801410f), n);
    p = ternary(kOpMad, p, t2, immediate(-0.3302995f), n);
    p = ternary(kOpMad, p, t2, immediate(0.9998660f), n);
    Operand r = binary(kOpMul, p, t, n);
    // |y| > |x|: pi/2 - r.
    r = ternary(kOpMovc, binary(kOpLt, ax, ay, n), binary(kOpAdd, immediate(1.57079633f), negated(r), n), r, n);
    // x < 0: pi - r.
    r = ternary(kOpMovc, binary(kOpLt, x, immediate(0.0f), n), binary(kOpAdd, immediate(3.14159265f), negated(r), n), r, n);
    // y < 0: -r.
    r = ternary(kOpMovc, binary(kOpLt, y, immediate(0.0f), n), negated(r), r, n);
    // atan(0, 0) = 0 rather than the 0 / 0 of the ratio.
    return ternary(kOpMovc, binary(kOpEq, big, immediate(0.0f), n), immediate(0.0f), r, n);
  }

  // The built-in functions of two and three arguments.
  Operand builtinCall(glslang::TIntermAggregate* a) {
    const glslang::TType& type = a->getType();
    glslang::TIntermSequence& args = a->getSequence();
    if (!isNumber(type) || type.isMatrix() || args.empty() || args.size() > 3)
      fail("the built-in function of operator " + std::to_string(static_cast<int>(a->getOp())));
    std::vector<Operand> v;
    for (TIntermNode* arg : args) {
      const glslang::TType& t = arg->getAsTyped()->getType();
      if (t.isMatrix() || t.isArray() || t.isStruct()) fail("a function call or operation");
      if (isBool(t) && a->getOp() != glslang::EOpMix) fail("a function call or operation");
      v.push_back(widen(expression(arg)));
    }
    const int n = type.getVectorSize();
    const int in = args[0]->getAsTyped()->getType().getVectorSize();
    const Operand zero = immediate(0.0f), one = immediate(1.0f);
    auto need = [&](size_t count) {
      if (args.size() != count) fail("a function call or operation");
    };
    if (isInteger(type)) {
      const bool isUnsigned = type.getBasicType() == glslang::EbtUint;
      const uint32_t lower = isUnsigned ? kOpUmin : kOpImin, upper = isUnsigned ? kOpUmax : kOpImax;
      switch (a->getOp()) {
        case glslang::EOpMin: need(2); return binary(lower, v[0], v[1], n);
        case glslang::EOpMax: need(2); return binary(upper, v[0], v[1], n);
        case glslang::EOpClamp: need(3); return binary(lower, binary(upper, v[0], v[1], n), v[2], n);
        default: fail("the built-in function of operator " + std::to_string(static_cast<int>(a->getOp())));
      }
    }
    switch (a->getOp()) {
      case glslang::EOpDot: need(2); return dot(v[0], v[1], in);
      case glslang::EOpMin: need(2); return numberBeside(kOpMin, v[0], v[1], n);
      case glslang::EOpMax: need(2); return numberBeside(kOpMax, v[0], v[1], n);
      case glslang::EOpClamp:
        need(3);
        return numberBeside(kOpMin, numberBeside(kOpMax, v[0], v[1], n), v[2], n);
      case glslang::EOpAtan: need(2); return atan2(v[0], v[1], n);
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
        need(3);
        if (isBool(args[2]->getAsTyped()->getType())) return ternary(kOpMovc, v[2], v[1], v[0], n);
        // x + (y - x) a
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
      default: fail("the built-in function of operator " + std::to_string(static_cast<int>(a->getOp())));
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
  // min and max of GLSL: a NaN beside a number gives the number. The
  // chip's word gives its second source when the pair is unordered, so a
  // constant goes second, and of two running values the second is tested
  // for NaN (x != x) and the first taken there.
  Operand numberBeside(uint32_t opcode, const Operand& x, const Operand& y, int n) {
    if (y.type == kImmediate) return binary(opcode, x, y, n);
    if (x.type == kImmediate) return binary(opcode, y, x, n);
    const Operand r = binary(opcode, x, y, n);
    return ternary(kOpMovc, binary(kOpNe, y, y, n), x, r, n);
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
  // What runs before the body: the conversions of integer vertex inputs,
  // each made once (input register -> its converted temporaries).
  std::vector<uint32_t> prologue_;
  std::map<uint32_t, Operand> convertedInputs_;
  uint32_t temps_ = 0;
  std::vector<uint32_t> arrays_;  // the registers of each indexable temporary array
  std::map<long long, int> residentArrays_;  // the indexable array of each resident array
  std::map<uintptr_t, int> residentConstants_;  // and of each resident constant array
  uint32_t constantRegisters_ = 0;
  std::map<uint32_t, uint32_t> bufferRegisters_;  // constant buffers other than 0 (bindable uniforms)
  static constexpr int kMaxTurns = 256;
  static constexpr int kMaxTurnsInAll = 4096;  // nested and successive unrolled loops together
  int turnsInAll_ = 0;
  const std::map<std::string, glslang::TIntermAggregate*>& functions_;
  std::map<long long, uint32_t> tempRegisters_;
  std::map<long long, std::string> boundPaths_;  // parameters of inlined functions holding samplers -> their uniforms
  std::map<long long, float> known_;           // scalars known while generating (loop counters among them)
  std::map<long long, Operand> constSymbols_;  // const variables, their values made once
  std::vector<glslang::TIntermTyped*> loops_;      // the open hardware loops' steps (null: none), innermost last
  std::vector<glslang::TIntermTyped*> loopTests_;  // ... and their tests
  std::vector<bool> testsLast_;                    // per open hardware loop: a do-while, tested at the end
  std::vector<bool> breakables_;                   // open loops (false) and switches (true), innermost last
  std::vector<int> switchOuter_;                   // the condition in force around each open switch
  int switchLive_ = -1;                            // the innermost switch's running mask
  size_t callBreakables_ = 0;
  int loopDepth_ = 0;     // loops open, unrolled or not
  int hwDepth_ = 0;       // hardware loops open
  int callHwDepth_ = 0;   // the hardware loops open where the inlined function was called
  int predicate_ = -1;    // the temporary holding the condition writes obey
  int loopPredicate_ = -1;  // the condition in force where the unrolled loop began
  int alive_ = -1;        // after a return under a condition: where the function still runs
  // The registers of the hardware loops open around a return (innermost
  // last), and how many of them belong to the callers of the function
  // being inlined.
  std::vector<int> loopAlive_;
  size_t callLoopAlive_ = 0;
  // The latest local variable of each name given a register, and the
  // variables a do-while loop's test reads as others (outsideBody).
  std::map<std::string, std::pair<const glslang::TIntermSymbol*, int>> lastLocal_;
  std::map<long long, const glslang::TIntermSymbol*> aliases_;
  bool returning_ = false, returned_ = false, jumped_ = false;
  uint32_t returnTemp_ = 0;
  int depth_ = 0;
  int line_ = 0;
  std::map<std::string, OutputReg> outputs_;
  std::set<uint32_t> inputs_;
  std::map<uint32_t, uint32_t> colourInputs_;  // fragment input register -> its colour's system-value name
  std::map<uint32_t, uint32_t> interpolation_;  // fragment input register -> its declared interpolation mode
  std::map<uint32_t, ResourceDeclaration> samplers_;
  int positionInput_ = -1;  // the input register of gl_FragCoord
  int faceInput_ = -1;      // the input register of gl_FrontFacing
};

glslang::TIntermAggregate* mainBody(const glslang::TIntermediate* tree,
                                    std::map<std::string, glslang::TIntermAggregate*>* functions,
                                    std::vector<TIntermNode*>* globals) {
  glslang::TIntermAggregate* root = tree->getTreeRoot() ? tree->getTreeRoot()->getAsAggregate() : nullptr;
  if (!root) return nullptr;
  glslang::TIntermAggregate* found = nullptr;
  for (TIntermNode* n : root->getSequence()) {
    glslang::TIntermAggregate* f = n->getAsAggregate();
    if (f && f->getOp() == glslang::EOpLinkerObjects) continue;
    if (!f || f->getOp() != glslang::EOpFunction) {
      // The initialisers of globals, run before main.
      globals->push_back(n);
      continue;
    }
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
    std::vector<TIntermNode*> globals;
    glslang::TIntermAggregate* body = mainBody(tree, &functions, &globals);
    if (!body) throw Failure{"has no main function", true};
    Generator g(stage, out, functions);
    g.run(globals, body);
    *code = g.finish();
    return true;
  } catch (const Failure& f) {
    *why = f.why;
    *failsLink = f.failsLink;
    return false;
  }
}

}  // namespace ztglsl
