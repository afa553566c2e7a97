// The link output: attributes, varyings, fragment outputs, uniforms and
// samplers of a linked program, with their locations, registers and the
// per-stage constant layout (one 16-byte register per scalar, vector or
// matrix column, in constant-buffer slot 0).
#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ztglsl_bindable.h"
#include "ztglsl_block_layout.h"
#include "ztglsl_codegen.h"
#include "ztglsl_link.h"

namespace ztglsl {

namespace {

// The position in this array is the stage number used in the whole file: 0 vertex, 1 geometry, 2
// fragment. Each three-element array of globals, offsets, slots or used flags is indexed the same
// way.
constexpr const char* kStageNames[3] = {"vertex", "geometry", "fragment"};

// Every global a stage's code refers to, by name: first the declared ones
// in declaration order (the front end's linker objects), then built-ins in
// the order of their first reference.
class GlobalCollector : public glslang::TIntermTraverser {
 public:
  // Holds one node per name, the first one the traversal meets, because visitSymbol adds a symbol
  // only when its name is new to seen.
  std::vector<const glslang::TIntermSymbol*> referenced;
  // Filled from the linker objects alone, so a global that is declared but never read or written
  // is here and not in referenced.
  std::vector<const glslang::TIntermSymbol*> declared;
  std::set<std::string> seen;
  bool ftransform = false;  // ftransform() reads the position and the modelview-projection matrix

  // Returning false for the linker objects keeps the traversal out of that list. If it went in,
  // visitSymbol would count each declared global as referenced, and unused uniforms and varyings
  // would take registers.
  bool visitAggregate(glslang::TVisit, glslang::TIntermAggregate* node) override {
    if (node->getOp() == glslang::EOpFtransform) ftransform = true;
    if (node->getOp() != glslang::EOpLinkerObjects) return true;
    for (TIntermNode* n : node->getSequence())
      if (const glslang::TIntermSymbol* s = n->getAsSymbolNode()) declared.push_back(s);
    return false;
  }
  // Built-in state arrays: one past the highest element a constant index
  // reads; the whole array for any other index.
  std::map<std::string, uint32_t> builtinElements;
  // Notes how much of a built-in uniform array is read, for builtinElementsKept. With
  // gl_TextureMatrix[2] the end is 3; after a further read of element 0 the maximum keeps it at 3.
  // Every path returns true, so the array's own symbol below the index is still visited and
  // recorded.
  bool visitBinary(glslang::TVisit, glslang::TIntermBinary* node) override {
    const glslang::TOperator op = node->getOp();
    if (op != glslang::EOpIndexDirect && op != glslang::EOpIndexIndirect) return true;
    const glslang::TIntermSymbol* array = node->getLeft()->getAsSymbolNode();
    if (!array || array->getQualifier().storage != glslang::EvqUniform || !array->getType().isArray() ||
        std::strncmp(array->getName().c_str(), "gl_", 3) != 0)
      return true;
    // The starting value serves a non-constant index. An array without a size yet counts as one
    // element, so the recorded end is never 0.
    uint32_t end = static_cast<uint32_t>(std::max(array->getType().getOuterArraySize(), 1));
    const glslang::TIntermConstantUnion* index = node->getRight()->getAsConstantUnion();
    if (op == glslang::EOpIndexDirect && index && index->getConstArray().size() > 0)
      end = static_cast<uint32_t>(std::max(index->getConstArray()[0].getIConst(), 0)) + 1;
    uint32_t& known = builtinElements[array->getName().c_str()];
    known = std::max(known, end);
    return true;
  }
  // The storage classes listed here are locals, plain globals, constants and function parameters.
  // They need no place in the link interface, so only uniforms, stage inputs and outputs, and
  // built-ins get past the switch.
  void visitSymbol(glslang::TIntermSymbol* s) override {
    switch (s->getQualifier().storage) {
      case glslang::EvqTemporary:
      case glslang::EvqGlobal:
      case glslang::EvqConst:
      case glslang::EvqIn:
      case glslang::EvqOut:
      case glslang::EvqInOut:
      case glslang::EvqConstReadOnly:
        return;
      default:
        break;
    }
    if (seen.insert(s->getName().c_str()).second) referenced.push_back(s);
  }
  // Register and slot numbers are handed out in this order, so it must not vary for the same
  // shader. Unused declarations drop out by the seen test, and placed keeps a global that is
  // declared twice from being listed twice.
  std::vector<const glslang::TIntermSymbol*> ordered() const {
    std::vector<const glslang::TIntermSymbol*> out;
    std::set<std::string> placed;
    for (const glslang::TIntermSymbol* d : declared) {
      const std::string name = d->getName().c_str();
      if (!seen.count(name) || !placed.insert(name).second) continue;
      // The referencing node carries the size an implicitly sized array took.
      for (const glslang::TIntermSymbol* r : referenced)
        if (name == r->getName().c_str()) out.push_back(r);
    }
    for (const glslang::TIntermSymbol* r : referenced)
      if (placed.insert(r->getName().c_str()).second) out.push_back(r);
    return out;
  }
};

// The state that all build steps of one link share. The steps append to out and report through
// error(). The member order matters, because buildLinkOutput initialises the struct by position.
struct Builder {
  Library& lib;
  const ProgramObject& program;
  LinkOutput& out;
  std::string* log;
  std::vector<const glslang::TIntermSymbol*> globals[3];
  // checkInterpolation and initializerOf look here, since a qualifier or an initializer can stand
  // on a declaration in a stage that never uses the variable.
  std::vector<const glslang::TIntermSymbol*> declared[3];  // every global a stage declares, used or not
  bool failed = false;
  bool ftransform[3] = {};
  std::map<std::string, uint32_t> builtinElements;  // over the stages
  // Names the producing stage writes somewhere in its text. When null, a user-defined fragment
  // input without a matching output is an error.
  const std::set<std::string>* producerWrites = nullptr;

  // Reporting does not stop the caller. The attribute and varying steps mostly carry on, so one
  // link can log several errors, while the uniform steps test failed and return early.
  void error(const std::string& text) {
    *log += "ERROR: Linking: " + text + "\n";
    failed = true;
  }
  // The records hold raw char pointers, so each name needs an owner that outlives them. The
  // strings in out.names must stay where they are while more names are added.
  const char* keep(const std::string& s) { return out.names.emplace_back(s).c_str(); }
  // Searches the referenced globals only; a null result means the stage does not use the name,
  // even if it declares it.
  const glslang::TIntermSymbol* find(int stage, const char* name) const {
    for (const glslang::TIntermSymbol* s : globals[stage])
      if (std::strcmp(s->getName().c_str(), name) == 0) return s;
    return nullptr;
  }
};

// A non-array counts as one element, and so does an array whose size is not known. Callers rely on
// the result being at least 1, for instance when they subtract 1 from it.
uint32_t elementCount(const glslang::TType& t) { return t.isArray() ? static_cast<uint32_t>(std::max(t.getOuterArraySize(), 1)) : 1u; }


// ---- attributes ----

struct BuiltinUsage {
  // Matched with strcmp against the full symbol name.
  const char* name;
  uint32_t usage;
  uint32_t index;
};

// gl_MultiTexCoord0 and its fellows are not in the table; buildAttributes recognises them by
// prefix and reads the number from the name.
const BuiltinUsage kBuiltinAttributes[] = {
    {"gl_Vertex", kGlslUsagePosition, 0}, {"gl_Normal", kGlslUsageNormal, 0}, {"gl_Color", kGlslUsageColor, 0},
    {"gl_SecondaryColor", kGlslUsageColor, 1}, {"gl_FogCoord", kGlslUsageFog, 0},
};

// Serves both sides of the linkage: the outputs of the vertex and geometry stages and the fragment
// inputs. For the colours the index is also the register, so front colours are 0 and 1 and back
// colours 2 and 3.
const BuiltinUsage kBuiltinVaryings[] = {
    {"gl_Position", kGlslUsagePosition, 0},         {"gl_PointSize", kGlslUsagePointSize, 0},
    {"gl_ClipVertex", kGlslUsageClipVertex, 0},     {"gl_FrontColor", kGlslUsageColor, 0},
    {"gl_FrontSecondaryColor", kGlslUsageColor, 1}, {"gl_BackColor", kGlslUsageColor, 2},
    {"gl_BackSecondaryColor", kGlslUsageColor, 3},  {"gl_FogFragCoord", kGlslUsageFog, 0},
    {"gl_Color", kGlslUsageColor, 0},               {"gl_SecondaryColor", kGlslUsageColor, 1},
    {"gl_FragCoord", kGlslUsageFragCoord, 0},       {"gl_FrontFacing", kGlslUsageFrontFacing, 0},
    {"gl_PointCoord", kGlslUsagePointCoord, 0},     {"gl_ClipDistance", kGlslUsageClipDistance, 0},
};

const BuiltinUsage* builtinUsage(const BuiltinUsage* table, size_t n, const char* name) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(table[i].name, name) == 0) return &table[i];
  return nullptr;
}

// Counts one location per vector or matrix column per element: a float takes 1, a mat3 takes 3 and
// a mat3[2] takes 6.
uint32_t locationsOf(const glslang::TType& t) {
  return elementCount(t) * (t.isMatrix() ? static_cast<uint32_t>(t.getMatrixCols()) : 1u);
}

// Two numberings run side by side. inputRegister counts up in the order of the globals, while
// usageIndex of a generic attribute is its location, bound by the program or chosen here. Only the
// locations go through taken.
void buildAttributes(Builder& b) {
  // A configured limit of zero means 16 locations.
  const uint32_t maxAttribs = b.lib.config.maxVertexAttribs ? b.lib.config.maxVertexAttribs : 16;
  std::vector<bool> taken(maxAttribs, false);
  uint32_t reg = 0;
  // The position aliases generic attribute 0.
  const bool ftransformVertex = b.ftransform[0] && !b.find(0, "gl_Vertex");
  if (b.find(0, "gl_Vertex") || ftransformVertex) taken[0] = true;
  // An attribute without a binding waits until the whole list has been read, because a later
  // attribute may be bound to the location it would get. record is the index of its entry in
  // out.attributes.
  struct Pending {
    const glslang::TIntermSymbol* s;
    size_t record;
  };
  std::vector<Pending> unbound;
  for (const glslang::TIntermSymbol* s : b.globals[0]) {
    const glslang::TStorageQualifier storage = s->getQualifier().storage;
    if (storage == glslang::EvqVertexId || storage == glslang::EvqInstanceId) {
      // The vertex or instance number: one register of its own, which the
      // draw fills.
      if (reg >= maxAttribs) {
        // Logged as an error, yet the loop goes on so that further problems reach the log as well.
        b.error(s->getName().c_str() + std::string(" does not fit below ") + std::to_string(maxAttribs) +
                " input registers");
        continue;
      }
      GlslAttributeRecord r{};
      r.name = b.keep(s->getName().c_str());
      r.elements = 1;
      r.usage = storage == glslang::EvqVertexId ? kGlslUsageVertexId : kGlslUsageInstanceId;
      typeCodeOf(s->getType(), &r.type);
      r.inputRegister = reg++;
      b.out.attributes.push_back(r);
      continue;
    }
    if (s->getQualifier().storage != glslang::EvqVaryingIn) continue;
    const char* name = s->getName().c_str();
    GlslAttributeRecord r{};
    r.name = b.keep(name);
    r.elements = elementCount(s->getType());
    if (!typeCodeOf(s->getType(), &r.type)) continue;
    if (std::strncmp(name, "gl_", 3) == 0) {
      const BuiltinUsage* u = builtinUsage(kBuiltinAttributes, std::size(kBuiltinAttributes), name);
      if (u) {
        r.usage = u->usage;
        r.usageIndex = u->index;
      } else if (std::strncmp(name, "gl_MultiTexCoord", 16) == 0) {
        r.usage = kGlslUsageTexCoord;
        // The prefix is 16 characters long, so name + 16 points at the digits: gl_MultiTexCoord3
        // gives usage index 3.
        r.usageIndex = static_cast<uint32_t>(std::atoi(name + 16));
      } else {
        continue;  // no other built-in input is an attribute
      }
    } else {
      r.usage = kGlslUsageGeneric;
      auto bound = b.program.attribBindings.find(name);
      const uint32_t n = locationsOf(s->getType());
      if (bound != b.program.attribBindings.end()) {
        // An attribute needs all its locations below the limit. With 16 locations a mat4 bound at
        // 13 would need 13 to 16 and is refused, while one bound at 12 fits.
        if (bound->second + n > maxAttribs) {
          b.error("attribute '" + std::string(name) + "' bound at " + std::to_string(bound->second) +
                  " does not fit below " + std::to_string(maxAttribs));
          continue;
        }
        r.usageIndex = bound->second;
        // Two bound attributes may name the same location: it is simply marked again and no error
        // is raised.
        for (uint32_t i = 0; i < n; ++i) taken[bound->second + i] = true;
      } else {
        // The size of the list before the push is the index the record will have, since nothing
        // between here and push_back adds another.
        unbound.push_back({s, b.out.attributes.size()});
      }
    }
    r.inputRegister = reg;
    // A matrix or array takes consecutive registers; the next attribute starts after its last
    // column.
    reg += locationsOf(s->getType());
    b.out.attributes.push_back(r);
  }
  // ftransform() reads the vertex position without naming gl_Vertex, so the record is made by hand
  // as a vec4. It exists only when the shader does not name gl_Vertex itself, which would already
  // have a record.
  if (ftransformVertex) {
    GlslAttributeRecord r{};
    r.name = b.keep("gl_Vertex");
    r.elements = 1;
    typeCodeOf(glslang::TType(glslang::EbtFloat, glslang::EvqVaryingIn, 4), &r.type);
    r.usage = kGlslUsagePosition;
    r.inputRegister = reg++;
    b.out.attributes.push_back(r);
  }
  for (const Pending& p : unbound) {
    const uint32_t n = locationsOf(p.s->getType());
    uint32_t at = 0;
    // First fit over the locations. With 0 and 2 taken, an unbound mat3 needs three in a row:
    // starts 0, 1 and 2 fail, and it gets 3 to 5.
    for (; at + n <= maxAttribs; ++at) {
      bool free = true;
      for (uint32_t i = 0; i < n && free; ++i) free = !taken[at + i];
      if (free) break;
    }
    // The search ran past the end without a gap that is long enough. Free locations may remain,
    // but too few of them stand together.
    if (at + n > maxAttribs) {
      b.error("too many vertex attributes (" + std::to_string(maxAttribs) + " locations)");
      return;
    }
    for (uint32_t i = 0; i < n; ++i) taken[at + i] = true;
    b.out.attributes[p.record].usageIndex = at;
  }
}

// ---- varyings and fragment outputs ----

bool isOutput(glslang::TStorageQualifier q) {
  // The position, point size and clip vertex have storage classes of their own in glslang, so a
  // test for EvqVaryingOut alone would miss them.
  return q == glslang::EvqVaryingOut || q == glslang::EvqPosition || q == glslang::EvqPointSize ||
         q == glslang::EvqClipVertex;
}

bool isFragmentInput(glslang::TStorageQualifier q) {
  return q == glslang::EvqVaryingIn || q == glslang::EvqFragCoord || q == glslang::EvqFace ||
         q == glslang::EvqPointCoord;
}

// Registers of the varyings. The linkage pairs the colours by their colour
// number and every other varying by its register, and it hands the pixel
// inputs their interpolators colours first: so while a program has a
// colour varying the colours take registers 0 to 3 by colour number in
// every stage and the others follow from register 4; a fragment input takes
// the register of the output of its name, one the previous stage does not
// write a register above all of that stage's.
constexpr uint32_t kColourRegisters = 4;

// The names differ by side: a fragment shader reads gl_Color, while the stages before it write
// front and back colours. The storage test keeps a vertex shader's gl_Color, which is an
// attribute, from counting.
bool isColourVarying(const glslang::TIntermSymbol* s, int stage) {
  const char* name = s->getName().c_str();
  if (stage == 2)
    return isFragmentInput(s->getQualifier().storage) &&
           (std::strcmp(name, "gl_Color") == 0 || std::strcmp(name, "gl_SecondaryColor") == 0);
  return isOutput(s->getQualifier().storage) &&
         (std::strcmp(name, "gl_FrontColor") == 0 || std::strcmp(name, "gl_BackColor") == 0 ||
          std::strcmp(name, "gl_FrontSecondaryColor") == 0 || std::strcmp(name, "gl_BackSecondaryColor") == 0);
}

// The first register of the varyings other than the colours.
uint32_t plainVaryingBase(const Builder& b) {
  for (int stage = 0; stage < 3; ++stage)
    for (const glslang::TIntermSymbol* s : b.globals[stage])
      if (isColourVarying(s, stage)) return kColourRegisters;
  return 0;
}

// Appends the records of one varying and moves *reg past its registers. *userIndex advances for
// user-defined varyings only, so their usage indices count locations from 0 whatever built-ins lie
// between them. A type without a code, or an unknown built-in, adds nothing.
void addVarying(Builder& b, std::vector<GlslVaryingRecord>& list, const glslang::TIntermSymbol* s, uint32_t* reg,
                uint32_t* userIndex, uint32_t base) {
  const char* name = s->getName().c_str();
  const glslang::TType& element = s->getType();
  GlslVaryingRecord r{};
  if (!typeCodeOf(element, &r.type)) return;
  r.components = static_cast<uint32_t>(element.isMatrix() ? element.getMatrixCols() * element.getMatrixRows()
                                                          : element.getVectorSize());
  if (std::strcmp(name, "gl_TexCoord") == 0) {
    // One record per coordinate set, as transform feedback names them.
    for (uint32_t i = 0; i < elementCount(s->getType()); ++i) {
      // The coordinate sets are vectors, so each copy takes one register. The full name with its
      // index is what a transform feedback request or a fragment input is later compared with.
      GlslVaryingRecord e = r;
      e.name = b.keep("gl_TexCoord[" + std::to_string(i) + "]");
      e.usage = kGlslUsageTexCoord;
      e.usageIndex = i;
      e.elements = 1;
      e.outputRegister = (*reg)++;
      list.push_back(e);
    }
    return;
  }
  r.name = b.keep(name);
  r.elements = elementCount(s->getType());
  if (std::strncmp(name, "gl_", 3) == 0) {
    const BuiltinUsage* u = builtinUsage(kBuiltinVaryings, std::size(kBuiltinVaryings), name);
    if (!u) return;
    r.usage = u->usage;
    r.usageIndex = u->index;
    // A colour's register is fixed by its number, so *reg stays as it is: gl_BackColor goes to
    // register 2 even when it is the only colour. base is non-zero whenever some stage has a
    // colour varying.
    if (base && r.usage == kGlslUsageColor) {
      r.outputRegister = r.usageIndex;
      list.push_back(r);
      return;
    }
  } else {
    r.usage = kGlslUsageGeneric;
    r.usageIndex = *userIndex;
    *userIndex += locationsOf(s->getType());
  }
  // Six clip distances take (6 + 3) / 4 = 2 registers. A user-defined float[6] takes six, one per
  // element.
  r.outputRegister = *reg;
  // The clip distances share registers, four to each.
  *reg += r.usage == kGlslUsageClipDistance && std::strncmp(name, "gl_", 3) == 0 ? (r.elements + 3) / 4
                                                                                 : locationsOf(s->getType());
  list.push_back(r);
}

// Returns the register after the stage's last output. A vertex stage that
// writes gl_Position but neither gl_ClipVertex nor gl_ClipDistance gets a
// clip vertex of its own after its outputs, which the generated code fills
// with the position: GLSL measures the user clip planes against the
// position then, and the back end measures them against a clip vertex.
uint32_t buildStageOutputs(Builder& b, int stage, std::vector<GlslVaryingRecord>& list, uint32_t base) {
  uint32_t reg = base, user = 0;
  // Only the records from here on belong to this call, so the scan below does not depend on the
  // list being empty at the start.
  const size_t first = list.size();
  for (const glslang::TIntermSymbol* s : b.globals[stage])
    if (isOutput(s->getQualifier().storage)) addVarying(b, list, s, &reg, &user, base);
  // Only the vertex stage gets the added clip vertex; a geometry stage returns its outputs as they
  // are.
  if (stage != 0) return reg;
  bool position = false, measured = false;
  for (size_t i = first; i < list.size(); ++i) {
    position = position || list[i].usage == kGlslUsagePosition;
    measured = measured || list[i].usage == kGlslUsageClipVertex || list[i].usage == kGlslUsageClipDistance;
  }
  // Not where it would take the last of the 32 output registers.
  if (!position || measured || reg >= 31) return reg;
  GlslVaryingRecord clip{};
  clip.name = b.keep("gl_ClipVertex");
  // The position's type replaces this value in the loop below, which finds one because position is
  // true here.
  clip.type = list[first].type;
  for (size_t i = first; i < list.size(); ++i)
    if (list[i].usage == kGlslUsagePosition) clip.type = list[i].type;
  clip.components = 4;
  clip.elements = 1;
  clip.usage = kGlslUsageClipVertex;
  // The register after the last output, so no register already given out changes; the returned end
  // includes it.
  clip.outputRegister = reg++;
  list.push_back(clip);
  return reg;
}

// producerEnd: the register after the previous stage's last output.
void buildFragmentInputs(Builder& b, const std::vector<GlslVaryingRecord>* producer, uint32_t base,
                         uint32_t producerEnd) {
  uint32_t reg = base, user = 0;
  // Inputs the producer does not write start here. Starting above both the colours and the
  // producer's last output keeps them from reading a register that holds some other varying.
  uint32_t unwritten = std::max(base, producerEnd);
  for (const glslang::TIntermSymbol* s : b.globals[2]) {
    if (!isFragmentInput(s->getQualifier().storage)) continue;
    const size_t before = b.out.fragmentInputs.size();
    addVarying(b, b.out.fragmentInputs, s, &reg, &user, base);
    // One symbol can add several records, as gl_TexCoord does, or none, so the loop below handles
    // whatever range was added.
    const size_t added = b.out.fragmentInputs.size() - before;
    for (size_t i = before; i < b.out.fragmentInputs.size(); ++i) {
      GlslVaryingRecord& r = b.out.fragmentInputs[i];
      // With a base in force addVarying has already set the register to the colour number, the
      // same in both stages, and it must not be replaced by a match on names.
      if (base && r.usage == kGlslUsageColor) continue;
      const GlslVaryingRecord* match = nullptr;
      // The names must be equal for a match, so gl_TexCoord[1] pairs with the producer's record of
      // that element and not with the array. Without a producer the loop does not run and match
      // stays null.
      for (size_t k = 0; producer && k < producer->size(); ++k)
        if (std::strcmp((*producer)[k].name, r.name) == 0) match = &(*producer)[k];
      if (match) {
        r.outputRegister = match->outputRegister;
        // The usage index was counted in the fragment shader's own order. Taking over the
        // producer's gives both sides the same number even if they declare their varyings in a
        // different order.
        if (r.usage == kGlslUsageGeneric) r.usageIndex = match->usageIndex;
        continue;
      }
      // The front end's link has already refused inputs whose type differs.
      // An output written only in a function main never calls is there,
      // its value undefined.
      if (producer && r.usage == kGlslUsageGeneric && !(b.producerWrites && b.producerWrites->count(r.name)))
        b.error("fragment input '" + std::string(r.name) + "' is not written by the " +
                (b.globals[1].empty() ? "vertex" : "geometry") + " shader");
      r.outputRegister = unwritten;
      // A symbol with a single record may be a matrix or an array and needs all its locations; one
      // split into several records takes a register for each.
      unwritten += added == 1 ? locationsOf(s->getType()) : 1;
    }
  }
}

// The interpolation qualifier a variable was declared with: 0 none, 1
// flat, 2 noperspective, 3 smooth.
int interpolationOf(const glslang::TIntermSymbol* s) {
  // The order matters only if more than one flag is set; flat is tested first.
  const glslang::TQualifier& q = s->getQualifier();
  return q.flat ? 1 : q.nopersp ? 2 : q.smooth ? 3 : 0;
}

// The interpolation qualifiers of the two sides must agree: a varying's
// where the producing stage writes it and the fragment stage reads it, and
// among the colours gl_Color, gl_FrontColor and gl_BackColor (and the
// secondary ones) whichever of them the stages use.
void checkInterpolation(Builder& b, int producer) {
  static const char* const kGroups[2][3] = {{"gl_Color", "gl_FrontColor", "gl_BackColor"},
                                            {"gl_SecondaryColor", "gl_FrontSecondaryColor", "gl_BackSecondaryColor"}};
  // A built-in colour has a qualifier only where the shader declares it
  // again (the front end gives every colour smooth otherwise).
  const auto builtinInterpolation = [&](int stage, const char* name) {
    // Looks among the declarations and not the referenced nodes, whose qualifier would read as
    // smooth even where the shader gave none.
    for (const glslang::TIntermSymbol* d : b.declared[stage])
      if (std::strcmp(d->getName().c_str(), name) == 0) return interpolationOf(d);
    return 0;
  };
  for (const auto& group : kGroups) {
    const char* first = nullptr;
    int firstMode = 0;
    for (int i = 0; i < 3; ++i) {
      // Entry 0 of a group is the fragment shader's name and is looked up in stage 2; the other
      // two are outputs of the producer.
      const int stage = i == 0 ? 2 : producer;
      // A colour the stage does not use takes no part in the comparison, so a redeclared but
      // unused gl_BackColor causes no error.
      if (!b.find(stage, group[i])) continue;
      const int mode = builtinInterpolation(stage, group[i]);
      // Modes are compared with the first colour found. If the fragment shader declares gl_Color
      // flat (1) and the producer leaves gl_FrontColor without a qualifier (0), the link fails.
      // The break ends this group only.
      if (first && mode != firstMode) {
        b.error("the interpolation qualifiers of '" + std::string(first) + "' and '" + group[i] + "' differ");
        break;
      }
      if (!first) {
        first = group[i];
        firstMode = mode;
      }
    }
  }
  for (const glslang::TIntermSymbol* in : b.globals[2]) {
    if (!isFragmentInput(in->getQualifier().storage) || std::strncmp(in->getName().c_str(), "gl_", 3) == 0) continue;
    // An input the producer does not have is not an interpolation matter; buildFragmentInputs
    // deals with it.
    const glslang::TIntermSymbol* out = b.find(producer, in->getName().c_str());
    if (out && interpolationOf(out) != interpolationOf(in))
      b.error("the interpolation qualifiers of varying '" + std::string(in->getName().c_str()) + "' differ");
  }
}

void buildFragmentOutputs(Builder& b) {
  // One flag for each of the 8 colour numbers. Bindings are entered before the outputs are placed,
  // so an unbound output that comes first does not take a number bound to a later one.
  std::vector<bool> taken(8, false);
  for (const auto& [name, color] : b.program.fragDataBindings)
    if (b.find(2, name.c_str()) && color < 8) taken[color] = true;
  for (const glslang::TIntermSymbol* s : b.globals[2]) {
    const char* name = s->getName().c_str();
    const glslang::TStorageQualifier q = s->getQualifier().storage;
    if (std::strcmp(name, "gl_FragColor") == 0) {
      b.out.fragmentOutputs.push_back({b.keep(name), 0, 0, 0});
    } else if (std::strcmp(name, "gl_FragData") == 0) {
      // Each element of gl_FragData is an output of its own, with its index as colour number, and
      // elements past the eighth are left out.
      for (uint32_t i = 0; i < std::min<uint32_t>(elementCount(s->getType()), 8); ++i)
        b.out.fragmentOutputs.push_back({b.keep("gl_FragData[" + std::to_string(i) + "]"), i, i, 0});
    } else if (q == glslang::EvqVaryingOut && std::strncmp(name, "gl_", 3) != 0) {
      const uint32_t n = elementCount(s->getType());
      auto bound = b.program.fragDataBindings.find(name);
      uint32_t color = 0;
      if (bound != b.program.fragDataBindings.end()) {
        color = bound->second;
      } else {
        // Moves up until n consecutive numbers are free. With 0 and 1 taken, a vec4[2] output
        // stops at 2 and takes 2 and 3. When nothing fits, color + n ends up above 8 and the test
        // below reports it.
        while (color + n <= 8 && std::any_of(taken.begin() + color, taken.begin() + color + n, [](bool t) { return t; }))
          ++color;
      }
      if (color + n > 8) {
        b.error("fragment output '" + std::string(name) + "' does not fit in 8 colour numbers");
        continue;
      }
      for (uint32_t i = 0; i < n; ++i) taken[color + i] = true;
      b.out.fragmentOutputs.push_back({b.keep(name), color, color, 0});
    }
  }
}

// ---- uniforms and samplers ----

struct TopUniform {
  // The node from the first stage that uses the uniform; its type stands for all stages, because
  // buildUniforms refuses a type that differs.
  const glslang::TIntermSymbol* symbol;
  // Per stage, whether its code refers to the uniform; only those stages give it storage or
  // sampler slots.
  bool used[3];
};

// Running totals while the uniforms are placed, separate for each stage. The same object must go
// through every placing step, or two uniforms would get the same words or slots.
struct Layout {
  uint32_t words[3] = {};
  uint32_t samplerSlots[3] = {};
  uint32_t bindableSlots[3] = {1, 1, 1};  // the next constant-buffer slot of a bindable uniform or block
  uint32_t blocks[3] = {};                 // the uniform blocks each stage reads
};

// Appends one record for a scalar, vector, matrix or array of them and reserves its words in slot
// 0 of each stage that reads it. Offsets are per stage: a uniform can lie at word 0 in the vertex
// shader and at word 12 in the fragment shader.
void placeLeaf(Builder& b, Layout& layout, const TopUniform& top, const std::string& name, const glslang::TType& type,
               uint32_t topLevel) {
  const glslang::TType& element = type;
  GlslUniformRecord r{};
  if (!typeCodeOf(element, &r.type)) {
    b.error("uniform '" + name + "' has a type this compiler cannot store");
    return;
  }
  r.name = b.keep(name);
  r.elements = elementCount(type);
  r.activeSize = r.elements;
  // -1 marks a uniform outside any uniform block; placeBlock stores a block index here.
  r.block = -1;
  r.topLevel = topLevel;
  const bool matrix = element.isMatrix();
  const uint32_t cols = matrix ? static_cast<uint32_t>(element.getMatrixCols()) : 1u;
  const uint32_t rows = matrix ? static_cast<uint32_t>(element.getMatrixRows()) : 1u;
  r.components = matrix ? cols * rows : static_cast<uint32_t>(element.getVectorSize());
  // Strides are in bytes, whereas offset and extent below are in 4-byte words. A mat3 array has a
  // stride of 48 bytes from element to element and 16 from column to column.
  r.arrayStride = 16 * cols;
  r.matrixStride = matrix ? 16 : 0;
  // The words of the last element up to its last used one, without the padding after it. A mat3
  // gives 4 * 2 + 3 = 11, a vec2 gives 2.
  const uint32_t lastWords = matrix ? 4 * (cols - 1) + rows : r.components;
  for (int s = 0; s < 3; ++s) {
    if (!top.used[s]) continue;
    r.used[s] = 1;
    r.slot[s] = 0;
    r.offset[s] = layout.words[s];
    // The end of the used words, not of the reserved ones. A mat3[2] at word 8 ends at 8 + 12 + 11
    // = 31, while the next uniform starts at 8 + 24 = 32.
    r.extent[s] = r.offset[s] + 4 * cols * (r.elements - 1) + lastWords;
    layout.words[s] += 4 * cols * r.elements;
  }
  b.out.uniforms.push_back(r);
}

// A bindable uniform: its own constant-buffer slot in every stage that
// reads it, from word 0 (the buffer bound to it holds nothing else).
void placeBindable(Builder& b, Layout& layout, const TopUniform& top, const std::string& name,
                   const glslang::TType& type, uint32_t topLevel) {
  // Placed as an ordinary uniform first, for the type, strides and size, and then moved into its
  // own slot below.
  placeLeaf(b, layout, top, name, type, topLevel);
  // A refused type adds no record, so back() would be another uniform's record or not exist.
  if (b.failed) return;
  GlslUniformRecord& r = b.out.uniforms.back();
  r.bindable = 1;
  for (int s = 0; s < 3; ++s) {
    if (!r.used[s]) continue;
    // Numbering starts at 1, as slot 0 holds the ordinary uniforms, so slots 1 to 14 are
    // available. Uniform blocks draw from the same counter.
    if (layout.bindableSlots[s] >= 15) {
      b.error(std::string("more than 14 bindable uniforms in the ") + kStageNames[s] + " shader");
      return;
    }
    // Gives back the words placeLeaf reserved in slot 0. For a vec4 placed at word 8 the total
    // returns from 12 to 8, the extent goes from 12 to 4 and the offset becomes 0.
    layout.words[s] = r.offset[s];
    r.extent[s] -= r.offset[s];
    r.offset[s] = 0;
    r.slot[s] = layout.bindableSlots[s]++;
  }
}

// A sampler uniform, or a sampler member of a uniform struct ("s.tex",
// "s[1].tex"): its own record, a slot per element in each stage that reads
// the uniform.
void placeSamplerNamed(Builder& b, Layout& layout, const TopUniform& top, const std::string& name,
                       const glslang::TType& type) {
  GlslSamplerRecord r{};
  if (!typeCodeOf(type, &r.type)) {
    b.error("sampler '" + name + "' has a type this compiler does not support");
    return;
  }
  r.name = b.keep(name);
  r.elements = elementCount(type);
  // Texture units start at 0, the initial value GL gives sampler uniforms. The record points into
  // this vector and the next, so neither may be resized afterwards.
  std::vector<uint32_t>& units = b.out.samplerUnits.emplace_back(r.elements, 0u);
  std::vector<GlslSamplerElement>& stages = b.out.samplerStages.emplace_back(r.elements, GlslSamplerElement{});
  for (int s = 0; s < 3; ++s) {
    if (!top.used[s]) continue;
    for (uint32_t e = 0; e < r.elements; ++e) {
      // Each element counts, so a sampler array of 16 fills a stage by itself. The limit is per
      // stage: a sampler read by two stages takes slots in both, perhaps with different numbers.
      if (layout.samplerSlots[s] >= 16) {
        b.error(std::string("more than 16 samplers in the ") + kStageNames[s] + " shader");
        return;
      }
      stages[e].used[s] = 1;
      // The elements of an array get consecutive slots within a stage, as nothing else is placed
      // while this loop runs.
      stages[e].slot[s] = layout.samplerSlots[s]++;
    }
  }
  r.units = units.data();
  r.stages = stages.data();
  b.out.samplers.push_back(r);
}

void placeSampler(Builder& b, Layout& layout, const TopUniform& top, const glslang::TType& type) {
  placeSamplerNamed(b, layout, top, top.symbol->getName().c_str(), type);
}

// Counts the components a struct's members hold, without the padding of the register layout: a
// struct of a vec3 and a mat2[2] gives 3 + 2 * 4 = 11. It goes recursively through nested structs.
uint32_t structWords(const glslang::TType& type) {
  uint32_t words = 0;
  for (const glslang::TTypeLoc& m : *type.getStruct()) {
    const glslang::TType& mt = *m.type;
    const glslang::TType& element = mt;
    const uint32_t per = element.isStruct() ? structWords(element)
                         : element.isMatrix() ? static_cast<uint32_t>(element.getMatrixCols() * element.getMatrixRows())
                                              : static_cast<uint32_t>(element.getVectorSize());
    words += per * elementCount(mt);
  }
  return words;
}

// Walks a struct depth first and gives each leaf its full path as a name, such as "s.inner[1].v".
// All leaves receive the same topLevel, which stands for the outermost struct. A refused leaf does
// not stop the walk at once, so callers have to test b.failed afterwards.
void placeStructMembers(Builder& b, Layout& layout, const TopUniform& top, const std::string& prefix,
                        const glslang::TType& structType, uint32_t topLevel) {
  for (const glslang::TTypeLoc& m : *structType.getStruct()) {
    const glslang::TType& mt = *m.type;
    const std::string name = prefix + "." + mt.getFieldName().c_str();
    const glslang::TType& element = mt;
    if (element.getBasicType() == glslang::EbtSampler) {
      // A sampler has no words in the constant buffer, so it goes to the sampler list and leaves
      // the offsets of its neighbours unchanged.
      placeSamplerNamed(b, layout, top, name, mt);
      if (b.failed) return;
      continue;
    }
    if (element.isStruct()) {
      if (!mt.isArray()) {
        placeStructMembers(b, layout, top, name, mt, topLevel);
      } else {
        for (uint32_t e = 0; e < elementCount(mt); ++e)
          placeStructMembers(b, layout, top, name + "[" + std::to_string(e) + "]", element, topLevel);
      }
    } else {
      placeLeaf(b, layout, top, name, mt, topLevel);
    }
  }
}

// A uniform block: its members at their std140 offsets (the layout of
// "shared" and "packed" blocks too, ztglsl_block_layout.cpp) in a
// constant-buffer slot of its own in every stage that reads it, from word 0
// of the buffer range bound to it; a record for every scalar, vector,
// matrix or array of them, struct members and the elements of arrays of
// structs each by its own name ("s[1].v").
struct BlockTop {
  const glslang::TIntermSymbol* symbol;
  bool used[3];
};

void placeBlock(Builder& b, Layout& layout, const BlockTop& top, uint32_t topLevelBase) {
  const glslang::TType& type = top.symbol->getType();
  const std::string blockName = type.getTypeName().c_str();
  // glslang names a block without an instance name "anon@" and a number. The members of such a
  // block are listed by their bare names, those of other blocks as "Block.member".
  const bool anonymous = std::strncmp(top.symbol->getName().c_str(), "anon@", 5) == 0;
  if (type.isArray()) {
    b.error("the uniform block '" + blockName + "' is an array of blocks");
    return;
  }
  const uint32_t index = static_cast<uint32_t>(b.out.blocks.size());
  GlslBlockRecord block{};
  block.name = b.keep(blockName);
  uint32_t slot[3] = {};
  const GlslCompilerConfig& config = b.lib.config;
  const uint32_t limits[3] = {config.maxVertexUniformBlocks, config.maxGeometryUniformBlocks,
                              config.maxFragmentUniformBlocks};
  for (int s = 0; s < 3; ++s) {
    if (!top.used[s]) continue;
    // A limit of zero is no limit. Otherwise the count goes up first, so with a limit of 12 the
    // thirteenth block is the one refused.
    if (limits[s] && ++layout.blocks[s] > limits[s]) {
      b.error("more than " + std::to_string(limits[s]) + " uniform blocks in the " + kStageNames[s] + " shader");
      return;
    }
    if (layout.bindableSlots[s] >= 15) {
      b.error(std::string("more than 14 uniform blocks and bindable uniforms in the ") + kStageNames[s] + " shader");
      return;
    }
    // One slot per stage for the whole block; every member's record takes over this number.
    slot[s] = layout.bindableSlots[s]++;
    block.referenced[s] = 1;
  }
  // Pushed even if the block fails below. On success there is exactly one entry per block in the
  // same order, which buildLinkOutput needs when it joins the two lists by index.
  std::vector<uint32_t>& indices = b.out.blockUniformIndices.emplace_back();
  std::vector<BlockLeaf> leaves;
  std::string refused;
  if (!layoutBlockMembers(type, anonymous ? "" : blockName + ".", &leaves, &block.dataSize, &refused)) {
    b.error("the uniform block member '" + refused + "' has a type this compiler cannot store");
    return;
  }
  for (const BlockLeaf& leaf : leaves) {
    GlslUniformRecord r{};
    r.type = leaf.type;
    r.components = leaf.components;
    r.elements = leaf.elements;
    r.name = b.keep(leaf.name);
    r.activeSize = r.elements;
    r.block = static_cast<int32_t>(index);
    // Equals the index this record will have in out.uniforms, because topLevelBase was the list's
    // size before the first member and each member adds one entry to both lists.
    r.topLevel = topLevelBase + static_cast<uint32_t>(indices.size());
    r.arrayStride = leaf.arrayStride;
    r.matrixStride = leaf.matrixStride;
    r.rowMajor = leaf.rowMajor;
    for (int s = 0; s < 3; ++s) {
      // Every stage's offset, in words: the driver reports the first.
      r.offset[s] = leaf.offset / 4;
      // Past this point the record describes use; a stage that does not read the block keeps used,
      // slot and extent at 0.
      if (!top.used[s]) continue;
      r.used[s] = 1;
      r.slot[s] = slot[s];
      // The leaf's offset and size are in bytes: a vec3 at byte 32 has offset 8 and extent (32 +
      // 12) / 4 = 11.
      r.extent[s] = (leaf.offset + leaf.size) / 4;
    }
    indices.push_back(static_cast<uint32_t>(b.out.uniforms.size()));
    b.out.uniforms.push_back(r);
  }
  block.activeUniforms = static_cast<uint32_t>(indices.size());
  b.out.blocks.push_back(block);
}

// The built-in state uniforms the driver keeps current, with their state
// codes: the transform matrices, the texture-unit arrays and the clip
// planes (an array's elements share its code).
struct BuiltinStateCode {
  const char* name;
  uint32_t code;
};
constexpr BuiltinStateCode kBuiltinStateCodes[] = {
    {"gl_ModelViewMatrix", 1},
    {"gl_ProjectionMatrix", 2},
    {"gl_ModelViewProjectionMatrix", 3},
    {"gl_NormalMatrix", 5},
    {"gl_ModelViewMatrixInverse", 6},
    {"gl_ProjectionMatrixInverse", 7},
    {"gl_ModelViewProjectionMatrixInverse", 8},
    {"gl_ModelViewMatrixTranspose", 10},
    {"gl_ProjectionMatrixTranspose", 11},
    {"gl_ModelViewProjectionMatrixTranspose", 12},
    {"gl_ModelViewMatrixInverseTranspose", 14},
    {"gl_ProjectionMatrixInverseTranspose", 15},
    {"gl_ModelViewProjectionMatrixInverseTranspose", 16},
    {"gl_NormalScale", 18},
    {"gl_TextureMatrix", 4},
    {"gl_TextureMatrixInverse", 9},
    {"gl_TextureMatrixTranspose", 13},
    {"gl_TextureMatrixInverseTranspose", 17},
    {"gl_TextureEnvColor", 187},
    {"gl_EyePlaneS", 188},
    {"gl_EyePlaneT", 189},
    {"gl_EyePlaneR", 190},
    {"gl_EyePlaneQ", 191},
    {"gl_ObjectPlaneS", 192},
    {"gl_ObjectPlaneT", 193},
    {"gl_ObjectPlaneR", 194},
    {"gl_ObjectPlaneQ", 195},
    {"gl_ClipPlane", 22},
};

// Zero means that the name has no code, so no table entry may use 0.
uint32_t builtinStateCodeOf(const char* name) {
  for (const BuiltinStateCode& c : kBuiltinStateCodes)
    if (std::strcmp(c.name, name) == 0) return c.code;
  return 0;
}

// The built-in state structs: one record per member (and element), member
// m of element e with code first + e * perElement + m.
struct BuiltinStateStruct {
  const char* name;
  // The code of the first member of element 0.
  uint32_t first;
  // The distance between the codes of two neighbouring elements; 0 for a struct that is not an
  // array.
  uint32_t perElement;
  // In code order, so a name's position is its offset from first. Unused places are null and end
  // the search in builtinMemberCode.
  const char* members[12];
};
// The array ranges are sized for kBuiltinStateElements and meet without a gap: eight lights of 12
// members run from 40 to 135, and gl_LightModel follows at 136. A longer member list or a higher
// element limit would run into the next range.
constexpr BuiltinStateStruct kBuiltinStateStructs[] = {
    {"gl_LightSource", 40, 12,
     {"ambient", "diffuse", "specular", "position", "halfVector", "spotDirection", "spotExponent", "spotCutoff",
      "spotCosCutoff", "constantAttenuation", "linearAttenuation", "quadraticAttenuation"}},
    {"gl_FrontLightProduct", 139, 3, {"ambient", "diffuse", "specular"}},
    {"gl_BackLightProduct", 163, 3, {"ambient", "diffuse", "specular"}},
    {"gl_LightModel", 136, 0, {"ambient"}},
    {"gl_FrontLightModelProduct", 137, 0, {"sceneColor"}},
    {"gl_BackLightModelProduct", 138, 0, {"sceneColor"}},
    {"gl_FrontMaterial", 30, 0, {"emission", "ambient", "diffuse", "specular", "shininess"}},
    {"gl_BackMaterial", 35, 0, {"emission", "ambient", "diffuse", "specular", "shininess"}},
    {"gl_Fog", 196, 0, {"color", "density", "start", "end", "scale"}},
    {"gl_Point", 23, 0,
     {"size", "sizeMin", "sizeMax", "fadeThresholdSize", "distanceConstantAttenuation", "distanceLinearAttenuation",
      "distanceQuadraticAttenuation"}},
    {"gl_DepthRange", 19, 0, {"near", "far", "diff"}},
};
// Lights and texture units with state codes.
constexpr uint32_t kBuiltinStateElements = 8;

const BuiltinStateStruct* builtinStateStructOf(const char* name) {
  for (const BuiltinStateStruct& c : kBuiltinStateStructs)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// Position is member 3 of gl_LightSource, so gl_LightSource[1].position gives 40 + 1 * 12 + 3 =
// 55. A member the table does not list gives 0, and the caller leaves it out.
uint32_t builtinMemberCode(const BuiltinStateStruct& s, uint32_t element, const char* member) {
  for (uint32_t m = 0; m < 12 && s.members[m]; ++m)
    if (std::strcmp(s.members[m], member) == 0) return s.first + element * s.perElement + m;
  return 0;
}

// The elements of a built-in array the program keeps: up to the highest
// one it reads, at most the elements with state.
uint32_t builtinElementsKept(const Builder& b, const glslang::TIntermSymbol* symbol) {
  const glslang::TType& type = symbol->getType();
  uint32_t n = elementCount(type);
  // A declared size caps the recorded end; an array without a size has only the recorded end to go
  // by. An array that is never indexed directly keeps its full element count.
  if (auto it = b.builtinElements.find(symbol->getName().c_str()); it != b.builtinElements.end())
    n = type.isSizedArray() ? std::min(n, it->second) : it->second;
  return std::min(n, kBuiltinStateElements);
}

// A built-in array of n elements: its element placed, then widened to n.
void placeBuiltinArray(Builder& b, Layout& layout, const TopUniform& t, uint32_t index, uint32_t n) {
  const glslang::TType& type = t.symbol->getType();
  // This TType constructor gives the type of one element of an array.
  const glslang::TType element(type, 0);
  placeLeaf(b, layout, t, t.symbol->getName().c_str(), element, index);
  if (b.failed) return;
  GlslUniformRecord& r = b.out.uniforms.back();
  // The registers of the elements after the first, whose storage placeLeaf has already reserved. A
  // mat4 array of 3 adds 4 * 2 = 8 registers, or 32 words. n is at least 1, so the subtraction
  // does not wrap.
  const uint32_t registers = (element.isMatrix() ? static_cast<uint32_t>(element.getMatrixCols()) : 1u) * (n - 1);
  for (int s = 0; s < 3; ++s) {
    if (!r.used[s]) continue;
    r.extent[s] += 4 * registers;
    layout.words[s] += 4 * registers;
  }
  r.elements = r.activeSize = n;
}

// The members of a built-in struct (each element of an array of them),
// each a record with its own code.
void placeBuiltinStruct(Builder& b, Layout& layout, const TopUniform& t, const BuiltinStateStruct& s) {
  const glslang::TType& type = t.symbol->getType();
  const uint32_t elements = type.isArray() ? builtinElementsKept(b, t.symbol) : 1;
  for (uint32_t e = 0; e < elements; ++e) {
    const std::string prefix =
        std::string(t.symbol->getName().c_str()) + (type.isArray() ? "[" + std::to_string(e) + "]" : "");
    for (const glslang::TTypeLoc& m : *type.getStruct()) {
      const char* member = m.type->getFieldName().c_str();
      const uint32_t code = builtinMemberCode(s, e, member);
      // A member without a code gets no record and no storage.
      if (!code) continue;
      // Each member is its own top level: the index passed is the one its record is about to take.
      placeLeaf(b, layout, t, prefix + "." + member, *m.type, static_cast<uint32_t>(b.out.uniforms.size()));
      if (b.failed) return;
      b.out.uniforms.back().builtinState = code;
    }
  }
}

// The built-in state records, after every other record: each read built-in
// with a state code, laid out after the program's own uniforms.
void placeBuiltinState(Builder& b, Layout& layout) {
  std::vector<TopUniform> tops;
  for (int s = 0; s < 3; ++s) {
    for (const glslang::TIntermSymbol* sym : b.globals[s]) {
      if (sym->getQualifier().storage != glslang::EvqUniform) continue;
      const char* name = sym->getName().c_str();
      if (std::strncmp(name, "gl_", 3) != 0) continue;
      // Other built-in state is not listed; the code generation refuses it.
      if (!builtinStateCodeOf(name) && !builtinStateStructOf(name)) continue;
      // The stages are merged by name, so a built-in read in two stages gets one record with both
      // used flags set.
      auto it = std::find_if(tops.begin(), tops.end(),
                             [&](const TopUniform& t) { return std::strcmp(t.symbol->getName().c_str(), name) == 0; });
      if (it == tops.end()) {
        tops.push_back({sym, {}});
        it = tops.end() - 1;
      }
      it->used[s] = true;
    }
  }
  // ftransform() reads the modelview-projection matrix in its stage.
  const glslang::TType mat4(glslang::EbtFloat, glslang::EvqUniform, 0, 4, 4);
  // A null symbol marks the entry made for ftransform(), which has no node in the tree. It covers
  // only the stages that do not name the matrix themselves.
  TopUniform product{nullptr, {}};
  for (int s = 0; s < 3; ++s) product.used[s] = b.ftransform[s] && !b.find(s, "gl_ModelViewProjectionMatrix");
  auto listed = std::find_if(tops.begin(), tops.end(), [](const TopUniform& t) {
    return std::strcmp(t.symbol->getName().c_str(), "gl_ModelViewProjectionMatrix") == 0;
  });
  // If another stage names the matrix, that record is extended to the ftransform() stages. A
  // second record would hold the same state twice.
  if (listed != tops.end()) {
    for (int s = 0; s < 3; ++s) listed->used[s] = listed->used[s] || product.used[s];
  } else if (product.used[0] || product.used[1] || product.used[2]) {
    tops.push_back(product);
  }
  for (const TopUniform& t : tops) {
    const uint32_t index = static_cast<uint32_t>(b.out.uniforms.size());
    if (!t.symbol) {
      placeLeaf(b, layout, t, "gl_ModelViewProjectionMatrix", mat4, index);
      if (b.failed) return;
      b.out.uniforms.back().builtinState = builtinStateCodeOf("gl_ModelViewProjectionMatrix");
      continue;
    }
    if (const BuiltinStateStruct* s = builtinStateStructOf(t.symbol->getName().c_str())) {
      placeBuiltinStruct(b, layout, t, *s);
      if (b.failed) return;
      continue;
    }
    if (t.symbol->getType().isArray()) {
      placeBuiltinArray(b, layout, t, index, builtinElementsKept(b, t.symbol));
    } else {
      placeLeaf(b, layout, t, t.symbol->getName().c_str(), t.symbol->getType(), index);
    }
    if (b.failed) return;
    GlslUniformRecord& r = b.out.uniforms.back();
    // Structs have set their members' codes already and left the loop above, so the name here is a
    // plain one the first table knows.
    r.builtinState = builtinStateCodeOf(r.name);
    r.firstUsedElement = 0;
  }
}

// The initializer (GLSL 1.20) of a uniform, the stage's that declares one
// (it may be given in a stage that does not read the uniform); empty
// without one.
const glslang::TConstUnionArray& initializerOf(Builder& b, const TopUniform& t) {
  const glslang::TIntermSymbol* s = t.symbol;
  const std::string name = s->getName().c_str();
  // The uniform's own node is tried first, then the declarations of the stages in order; the
  // search stops at the first initializer found.
  for (int stage = 0; stage < 3 && s->getConstArray().empty(); ++stage)
    for (const glslang::TIntermSymbol* other : b.declared[stage])
      if (name == other->getName().c_str() && !other->getConstArray().empty()) s = other;
  return s->getConstArray();
}

// The words a value of a type other than a struct takes in the storage,
// from component `at` of a constant on: a register per element column,
// floats as their bits, integers as themselves, booleans as 1 or 0. False
// when the constant is too short or of another kind.
bool initializerWords(const glslang::TConstUnionArray& values, uint32_t at, const glslang::TType& type,
                      std::vector<uint32_t>* out) {
  const uint32_t elements = elementCount(type);
  const uint32_t cols = type.isMatrix() ? static_cast<uint32_t>(type.getMatrixCols()) : 1u;
  const uint32_t rows = type.isMatrix() ? static_cast<uint32_t>(type.getMatrixRows()) : static_cast<uint32_t>(type.getVectorSize());
  // Tested before any element is read. A mat3 needs 9 components from at on.
  if (static_cast<uint32_t>(values.size()) < at + elements * cols * rows) return false;
  // Zeros fill the components a register does not use, so a vec2 yields x, y, 0, 0.
  std::vector<uint32_t> words(4u * elements * cols, 0u);
  for (uint32_t e = 0; e < elements; ++e)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t w = 0; w < rows; ++w) {
        // The constant is packed while the storage has four words per column. For a mat3,
        // component 5 (column 1, row 2) is read at at + 5 and goes to word 1 * 4 + 2 = 6.
        const glslang::TConstUnion& v = values[static_cast<int>(at + (e * cols + c) * rows + w)];
        uint32_t word = 0;
        switch (type.getBasicType()) {
          case glslang::EbtFloat: {
            // The front end keeps float constants as doubles, and the storage holds their 32-bit
            // form.
            const float f = static_cast<float>(v.getDConst());
            std::memcpy(&word, &f, 4);
            break;
          }
          case glslang::EbtInt: word = static_cast<uint32_t>(v.getIConst()); break;
          case glslang::EbtUint: word = v.getUConst(); break;
          case glslang::EbtBool: word = v.getBConst() ? 1u : 0u; break;
          default: return false;
        }
        words[(e * cols + c) * 4 + w] = word;
      }
  *out = std::move(words);
  return true;
}

void keepInitializer(Builder& b, const TopUniform& t, const std::string& name, const glslang::TType& type) {
  const glslang::TConstUnionArray& values = initializerOf(b, t);
  std::vector<uint32_t> words;
  // A uniform without an initializer, or with one that cannot be converted, gets no entry in the
  // map; this is not an error.
  if (values.empty() || !initializerWords(values, 0, type, &words)) return;
  b.out.initializers[name] = std::move(words);
}

// The components a value of the type takes in a constant: its scalars in
// member, element and column order.
uint32_t constantComponents(const glslang::TType& type) {
  // This TType constructor strips the outer array, which is meaningful only for an array; the next
  // line picks the stripped type in that case alone.
  const glslang::TType element(type, 0);
  const glslang::TType& one = type.isArray() ? element : type;
  uint32_t n = 0;
  if (one.isStruct()) {
    for (const glslang::TTypeLoc& m : *one.getStruct()) n += constantComponents(*m.type);
  } else {
    n = one.isMatrix() ? static_cast<uint32_t>(one.getMatrixCols() * one.getMatrixRows())
                       : static_cast<uint32_t>(one.getVectorSize());
  }
  return n * elementCount(type);
}

// A struct's initializer (or an array of structs'): each member's words
// under the member's record name ("s.v", "s[1].f"), from component `at`.
void keepStructInitializer(Builder& b, const glslang::TConstUnionArray& values, uint32_t at, const std::string& name,
                           const glslang::TType& type) {
  if (type.isArray()) {
    const glslang::TType element(type, 0);
    // Elements follow each other closely in the constant. For a struct of a float and a vec3, per
    // is 4 and element 2 starts at at + 8.
    const uint32_t per = constantComponents(element);
    for (uint32_t e = 0; e < elementCount(type); ++e)
      keepStructInitializer(b, values, at + e * per, name + "[" + std::to_string(e) + "]", element);
    return;
  }
  for (const glslang::TTypeLoc& m : *type.getStruct()) {
    const glslang::TType& mt = *m.type;
    const std::string member = name + "." + mt.getFieldName().c_str();
    // Arrays of structs go through the recursion too, where the first branch splits them into
    // elements and adds the index to the name.
    if (mt.isStruct() || (mt.isArray() && glslang::TType(mt, 0).isStruct())) {
      keepStructInitializer(b, values, at, member, mt);
    } else if (mt.getBasicType() != glslang::EbtSampler) {
      std::vector<uint32_t> words;
      if (initializerWords(values, at, mt, &words)) b.out.initializers[member] = std::move(words);
    }
    // Moves on by the member's full size even if nothing was stored for it; otherwise all later
    // members would read the wrong components.
    at += constantComponents(mt);
  }
}

// Places the program's uniforms in an order that gives the record list its shape: first the leaves
// of plain uniforms and structs, then the members of blocks, then one record per whole struct, and
// last the built-in state. The counts stored in info mark where these parts end, so nothing may be
// added out of turn.
void buildUniforms(Builder& b) {
  std::vector<TopUniform> tops;
  std::vector<BlockTop> blocks;
  for (int s = 0; s < 3; ++s) {
    for (const glslang::TIntermSymbol* sym : b.globals[s]) {
      if (sym->getQualifier().storage != glslang::EvqUniform) continue;
      const char* name = sym->getName().c_str();
      if (std::strncmp(name, "gl_", 3) == 0) continue;  // built-in state is bound by the driver
      if (sym->getType().getBasicType() == glslang::EbtBlock) {
        // One block of a name over the stages, of one type.
        auto bt = std::find_if(blocks.begin(), blocks.end(), [&](const BlockTop& t) {
          return t.symbol->getType().getTypeName() == sym->getType().getTypeName();
        });
        // A block's first stage supplies the symbol; each later stage must have an equal type,
        // since all stages share one set of member offsets.
        if (bt == blocks.end()) {
          blocks.push_back({sym, {}});
          bt = blocks.end() - 1;
        } else if (!(bt->symbol->getType() == sym->getType())) {
          b.error("uniform block '" + std::string(sym->getType().getTypeName().c_str()) + "' differs between stages");
          return;
        }
        bt->used[s] = true;
        continue;
      }
      auto it = std::find_if(tops.begin(), tops.end(),
                             [&](const TopUniform& t) { return std::strcmp(t.symbol->getName().c_str(), name) == 0; });
      if (it == tops.end()) {
        tops.push_back({sym, {}});
        it = tops.end() - 1;
      } else if (!(it->symbol->getType() == sym->getType())) {
        b.error("uniform '" + std::string(name) + "' differs in type between stages");
        return;
      }
      it->used[s] = true;
    }
  }
  // Which uniforms are bindable is read from the source text of each attached shader that is
  // found, and the names are pooled over the stages.
  std::set<std::string> bindable;
  for (uint32_t handle : b.program.shaders)
    if (const ShaderObject* shader = findShader(b.lib, handle)) addBindableNames(shader->compiledSource, &bindable);
  Layout layout;
  struct StructTop {
    size_t top;
    size_t firstLeaf;
    size_t endLeaf;
  };
  std::vector<StructTop> structs;
  for (size_t i = 0; i < tops.size(); ++i) {
    const TopUniform& t = tops[i];
    const glslang::TType& type = t.symbol->getType();
    const glslang::TType& element = type;
    const std::string name = t.symbol->getName().c_str();
    if (element.getBasicType() == glslang::EbtSampler) {
      placeSampler(b, layout, t, type);
    } else if (element.isStruct()) {
      StructTop st{i, b.out.uniforms.size(), 0};
      // The index of the struct's own record is not known until all leaves are placed. The top bit
      // marks the value as provisional and the rest is the position in structs.
      const uint32_t pending = 0x80000000u | static_cast<uint32_t>(structs.size());
      if (!type.isArray()) {
        placeStructMembers(b, layout, t, name, type, pending);
      } else {
        for (uint32_t e = 0; e < elementCount(type); ++e)
          placeStructMembers(b, layout, t, name + "[" + std::to_string(e) + "]", element, pending);
      }
      st.endLeaf = b.out.uniforms.size();
      structs.push_back(st);
      // The initializer is stored under the leaves' names, not the struct's, so it is looked up
      // once here for the whole struct.
      if (const glslang::TConstUnionArray& values = initializerOf(b, t); !values.empty())
        keepStructInitializer(b, values, 0, name, type);
    } else if (bindable.count(name)) {
      placeBindable(b, layout, t, name, type, static_cast<uint32_t>(b.out.uniforms.size()));
    } else {
      placeLeaf(b, layout, t, name, type, static_cast<uint32_t>(b.out.uniforms.size()));
      keepInitializer(b, t, name, type);
    }
    // failed may also stem from an attribute or varying error before this function; in that case
    // the loop ends after the first uniform.
    if (b.failed) return;
  }
  // The blocks' members are leaves too.
  for (const BlockTop& t : blocks) {
    placeBlock(b, layout, t, static_cast<uint32_t>(b.out.uniforms.size()));
    if (b.failed) return;
  }
  // Leaves are settable; the records of whole structs follow them.
  const uint32_t settable = static_cast<uint32_t>(b.out.uniforms.size());
  // The records are added in the order of structs, so struct k lands at settable + k, the index
  // the provisional values are turned into below.
  for (size_t k = 0; k < structs.size(); ++k) {
    const StructTop& st = structs[k];
    const TopUniform& t = tops[st.top];
    GlslUniformRecord r{};
    r.name = b.keep(t.symbol->getName().c_str());
    r.type = kGlslTypeStruct;
    r.components = structWords(t.symbol->getType());
    r.elements = elementCount(t.symbol->getType());
    r.activeSize = r.elements;
    r.block = -1;
    r.topLevel = settable + static_cast<uint32_t>(k);
    // A struct with nothing but samplers has no leaves here and keeps zero offsets and used flags.
    // Otherwise all leaves share the same used stages and lie one after another, so the first and
    // last ones bound the whole struct.
    if (st.endLeaf > st.firstLeaf) {
      const GlslUniformRecord& first = b.out.uniforms[st.firstLeaf];
      const GlslUniformRecord& last = b.out.uniforms[st.endLeaf - 1];
      for (int s = 0; s < 3; ++s) {
        r.used[s] = first.used[s];
        r.offset[s] = first.offset[s];
        r.extent[s] = last.extent[s];
      }
    }
    b.out.uniforms.push_back(r);
  }
  for (uint32_t i = 0; i < settable; ++i) {
    uint32_t& top = b.out.uniforms[i].topLevel;
    // With 5 leaves and the second struct, 0x80000001 becomes 5 + 1 = 6. The other leaves already
    // hold their final index and lack the top bit.
    if (top & 0x80000000u) top = settable + (top & 0x7FFFFFFFu);
  }
  b.out.info.settableCount = settable;
  // Taken before the built-in state is added, so those records lie past the listed ones although
  // they share the array.
  b.out.info.listedCount = static_cast<uint32_t>(b.out.uniforms.size());
  placeBuiltinState(b, layout);
}

// Compares the requested names with the record names of the last stage before the fragment stage.
// Each bad name gets its own error, and a repeated name is reported once per repetition without a
// second lookup.
void checkXfbVaryings(Builder& b, const std::vector<GlslVaryingRecord>& outputs) {
  std::set<std::string> named;
  for (const std::string& name : b.program.xfbVaryings) {
    if (!named.insert(name).second) {
      b.error("transform feedback varying '" + name + "' is named twice");
      continue;
    }
    const bool found = std::any_of(outputs.begin(), outputs.end(),
                                   [&](const GlslVaryingRecord& r) { return name == r.name; });
    if (!found) b.error("transform feedback varying '" + name + "' is not an output of the last vertex stage");
  }
}

// The lengths include the terminating zero, as GL's maximum name length queries do.
uint32_t maxName(const char* name, uint32_t current) {
  return std::max<uint32_t>(current, static_cast<uint32_t>(std::strlen(name)) + 1);
}

}  // namespace

// Gives the code of a single element: an array has the code of its element type, and structs have
// none. *code may be written even when the result is false, so it counts only after true.
bool typeCodeOf(const glslang::TType& type, uint32_t* code) {
  if (type.isStruct()) return false;
  const int vec = type.getVectorSize();
  switch (type.getBasicType()) {
    case glslang::EbtInt:
      *code = 0 + vec - 1;
      return vec >= 1 && vec <= 4 && !type.isMatrix();
    case glslang::EbtBool:
      *code = 4 + vec - 1;
      return vec >= 1 && vec <= 4 && !type.isMatrix();
    case glslang::EbtUint:
      *code = 21 + vec - 1;
      return vec >= 1 && vec <= 4 && !type.isMatrix();
    case glslang::EbtFloat: {
      if (!type.isMatrix()) {
        *code = 8 + vec - 1;
        return vec >= 1 && vec <= 4;
      }
      // The first index is columns and the second rows, as in GLSL's matCxR: a mat2x3 is [0][1]
      // and gives 15, a mat3x2 is [1][0] and gives 17.
      static const uint32_t kMatrix[3][3] = {{12, 15, 16}, {17, 13, 18}, {19, 20, 14}};  // [cols-2][rows-2]
      const int c = type.getMatrixCols(), r = type.getMatrixRows();
      if (c < 2 || c > 4 || r < 2 || r > 4) return false;
      *code = kMatrix[c - 2][r - 2];
      return true;
    }
    case glslang::EbtSampler: {
      const glslang::TSampler& s = type.getSampler();
      // Storage images, multisample textures and textures separate from their sampler have no
      // code.
      if (s.image || s.ms || !s.combined) return false;
      if (s.type == glslang::EbtFloat) {
        switch (s.dim) {
          case glslang::Esd1D: *code = s.arrayed ? (s.shadow ? 35 : 33) : (s.shadow ? 31 : 25); return true;
          case glslang::Esd2D: *code = s.arrayed ? (s.shadow ? 36 : 34) : (s.shadow ? 32 : 26); return true;
          case glslang::Esd3D: *code = 27; return !s.arrayed && !s.shadow;
          case glslang::EsdCube: *code = s.shadow ? 37 : 28; return !s.arrayed;
          case glslang::EsdRect: *code = s.shadow ? 30 : 29; return !s.arrayed;
          case glslang::EsdBuffer: *code = 38; return true;
          default: return false;
        }
      }
      if (s.type != glslang::EbtInt && s.type != glslang::EbtUint) return false;
      if (s.shadow) return false;
      // Signed and unsigned samplers share one set of offsets: isampler2DArray is 39 + 6 = 45 and
      // usampler2DArray is 47 + 6 = 53. The largest offset is 7, so the signed codes end at 46,
      // just before the unsigned ones.
      const uint32_t base = s.type == glslang::EbtInt ? 39 : 47;
      switch (s.dim) {
        case glslang::Esd1D: *code = base + (s.arrayed ? 5 : 0); return true;
        case glslang::Esd2D: *code = base + (s.arrayed ? 6 : 1); return true;
        case glslang::Esd3D: *code = base + 2; return !s.arrayed;
        case glslang::EsdCube: *code = base + 3; return !s.arrayed;
        case glslang::EsdRect: *code = base + 4; return !s.arrayed;
        case glslang::EsdBuffer: *code = base + 7; return true;
        default: return false;
      }
    }
    default:
      return false;
  }
}

// Runs the link in dependent steps: collect the globals of every stage, place attributes, varyings
// and uniforms, publish pointers and counts in info, then generate code from the finished layout.
// An absent stage is a null entry in stages. False means the link failed and *log says why.
bool buildLinkOutput(Library& lib, const ProgramObject& program, const glslang::TIntermediate* const stages[3],
                     LinkOutput& out, std::string* log, const std::set<std::string>* producerWrites) {
  Builder b{lib, program, out, log, {}, {}, false, {}, {}, producerWrites};
  for (int s = 0; s < 3; ++s) {
    // A stage without a tree keeps empty lists, and the steps below then find nothing to place for
    // it.
    if (!stages[s] || !stages[s]->getTreeRoot()) continue;
    GlobalCollector collector;
    stages[s]->getTreeRoot()->traverse(&collector);
    b.globals[s] = collector.ordered();
    b.declared[s] = collector.declared;
    // A built-in colour appears among the declarations only when the
    // shader declares it again, with the qualifier it gives.
    if (s == 2)
      for (const glslang::TIntermSymbol* d : collector.declared) {
        const char* name = d->getName().c_str();
        if ((std::strcmp(name, "gl_Color") == 0 || std::strcmp(name, "gl_SecondaryColor") == 0) &&
            d->getQualifier().smooth)
          out.smoothColours.insert(name);
      }
    b.ftransform[s] = collector.ftransform;
    // The stages share one record for a built-in array, so the longest reach of any of them
    // counts.
    for (const auto& [name, end] : collector.builtinElements)
      b.builtinElements[name] = std::max(b.builtinElements[name], end);
  }
  if (stages[0]) buildAttributes(b);
  // Needs the globals of all stages, because a colour in just one of them moves the other varyings
  // of every stage up to register 4.
  const uint32_t base = plainVaryingBase(b);
  uint32_t producerEnd = 0;
  if (stages[0]) producerEnd = buildStageOutputs(b, 0, out.vertexOutputs, base);
  // The geometry stage, when present, feeds the fragment stage, so its end replaces the vertex
  // stage's.
  if (stages[1]) producerEnd = buildStageOutputs(b, 1, out.geometryOutputs, base);
  const std::vector<GlslVaryingRecord>* producer =
      stages[1] ? &out.geometryOutputs : stages[0] ? &out.vertexOutputs : nullptr;
  if (stages[2]) {
    buildFragmentInputs(b, producer, base, producerEnd);
    buildFragmentOutputs(b);
    // With a fragment stage alone there is no second side to compare.
    if (stages[1] || stages[0]) checkInterpolation(b, stages[1] ? 1 : 0);
  }
  buildUniforms(b);
  if (!program.xfbVaryings.empty()) {
    if (producer && !producer->empty()) {
      checkXfbVaryings(b, *producer);
    } else {
      b.error("transform feedback varyings need a vertex or geometry shader");
    }
  }
  // The steps above only set failed, so this is where the link stops; out may be partly filled and
  // info still lacks its pointers.
  if (b.failed) return false;

  // From here on info points into the vectors of out. They must not grow after this, as a
  // reallocation would leave the pointers dangling, which is why every record is placed first.
  GlslLinkInfo& info = out.info;
  info.attributeCount = static_cast<uint32_t>(out.attributes.size());
  info.attributes = out.attributes.data();
  for (const GlslAttributeRecord& r : out.attributes) info.maxAttributeNameLength = maxName(r.name, info.maxAttributeNameLength);
  info.samplerCount = static_cast<uint32_t>(out.samplers.size());
  info.samplers = out.samplers.data();
  for (const GlslSamplerRecord& r : out.samplers) info.maxSamplerNameLength = maxName(r.name, info.maxSamplerNameLength);
  info.totalCount = static_cast<uint32_t>(out.uniforms.size());
  info.uniforms = out.uniforms.data();
  // Only the leaves are counted, not the whole structs or the built-in state. Samplers live in a
  // list of their own and are added to the same maximum below.
  for (uint32_t i = 0; i < info.settableCount; ++i)
    info.maxUniformNameLength = maxName(out.uniforms[i].name, info.maxUniformNameLength);
  for (const GlslSamplerRecord& r : out.samplers) info.maxUniformNameLength = maxName(r.name, info.maxUniformNameLength);
  for (size_t i = 0; i < out.blocks.size(); ++i) {
    // Set here and not in placeBlock, so that the pointer is taken after all index lists are
    // complete.
    out.blocks[i].uniformIndices = out.blockUniformIndices[i].data();
    info.maxBlockNameLength = maxName(out.blocks[i].name, info.maxBlockNameLength);
  }
  info.blockCount = static_cast<uint32_t>(out.blocks.size());
  info.blocks = out.blocks.empty() ? nullptr : out.blocks.data();
  info.vertexOutputCount = static_cast<uint32_t>(out.vertexOutputs.size());
  info.vertexOutputs = out.vertexOutputs.data();
  info.geometryOutputCount = static_cast<uint32_t>(out.geometryOutputs.size());
  info.geometryOutputs = out.geometryOutputs.data();
  info.fragmentInputCount = static_cast<uint32_t>(out.fragmentInputs.size());
  info.fragmentInputs = out.fragmentInputs.data();
  info.fragmentOutputCount = static_cast<uint32_t>(out.fragmentOutputs.size());
  info.fragmentOutputs = out.fragmentOutputs.data();

  // Hardware code of each stage; a stage the generator cannot translate has
  // none, and the log says why.
  for (int s = 0; s < 3; ++s) {
    if (!stages[s]) continue;
    std::string why;
    // Tells a shader that breaks the link from one the generator merely cannot translate. The
    // second kind logs a warning, leaves hasExecutable unset for the stage and lets the link
    // succeed.
    bool failsLink = false;
    if (!generateStage(stages[s], s, out, &out.code[s], &why, &failsLink)) {
      *log += std::string(failsLink ? "ERROR" : "WARNING") + ": Linking: the " + kStageNames[s] + " shader " + why +
              ": it has no hardware code\n";
      if (failsLink) return false;
      continue;
    }
    // The executable refers to the words in out.code[s] without a copy, so that vector has to stay
    // unchanged as long as the executable is used.
    out.executables[s] = GlslExecutable{static_cast<uint32_t>(s), static_cast<uint32_t>(out.code[s].size()),
                                        out.code[s].data()};
    out.hasExecutable[s] = true;
  }
  return true;
}

}  // namespace ztglsl
