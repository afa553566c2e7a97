// Link checks over the separate shader objects of a program: shared global
// initializers, the vertex position, and the outputs a stage writes.
#include "ztglsl_link_checks.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <cstring>
#include <map>

namespace ztglsl {

namespace {

constexpr const char* kStageNames[3] = {"vertex", "geometry", "fragment"};

bool isAssignment(glslang::TOperator op) {
  return op >= glslang::EOpAssign && op <= glslang::EOpRightShiftAssign;
}

bool isIncrement(glslang::TOperator op) {
  return op == glslang::EOpPostIncrement || op == glslang::EOpPostDecrement || op == glslang::EOpPreIncrement ||
         op == glslang::EOpPreDecrement;
}

// The variable an l-value names, through indexing, swizzles and members.
const glslang::TIntermSymbol* baseSymbolOf(TIntermNode* node) {
  while (node) {
    if (const glslang::TIntermSymbol* s = node->getAsSymbolNode()) return s;
    glslang::TIntermBinary* b = node->getAsBinaryNode();
    if (!b) return nullptr;
    const glslang::TOperator op = b->getOp();
    if (op != glslang::EOpIndexDirect && op != glslang::EOpIndexIndirect && op != glslang::EOpIndexDirectStruct &&
        op != glslang::EOpVectorSwizzle)
      return nullptr;
    node = b->getLeft();
  }
  return nullptr;
}

// Every variable an object writes: assigned, incremented or handed to a
// function's out or inout parameter.
class WriteCollector : public glslang::TIntermTraverser {
 public:
  std::set<std::string> written;  // outputs
  bool position = false;

  void note(TIntermNode* node) {
    const glslang::TIntermSymbol* s = baseSymbolOf(node);
    if (!s) return;
    if (s->getQualifier().storage == glslang::EvqPosition) position = true;
    if (s->getQualifier().storage == glslang::EvqVaryingOut) written.insert(s->getName().c_str());
  }
  bool visitBinary(glslang::TVisit, glslang::TIntermBinary* node) override {
    if (isAssignment(node->getOp())) note(node->getLeft());
    return true;
  }
  bool visitUnary(glslang::TVisit, glslang::TIntermUnary* node) override {
    if (isIncrement(node->getOp())) note(node->getOperand());
    return true;
  }
  // An argument of an out or inout parameter; every argument of a call
  // whose parameters' qualifiers the front end did not give.
  bool visitAggregate(glslang::TVisit, glslang::TIntermAggregate* node) override {
    if (node->getOp() != glslang::EOpFunctionCall) return true;
    const glslang::TQualifierList& q = node->getQualifierList();
    const glslang::TIntermSequence& args = node->getSequence();
    for (size_t i = 0; i < args.size(); ++i)
      if (i >= q.size() || q[i] == glslang::EvqOut || q[i] == glslang::EvqInOut) note(args[i]);
    return true;
  }
};

// One global's initializer in one object: its value when constant.
struct Initializer {
  const glslang::TConstUnionArray* value = nullptr;  // null: not a constant expression
  int objects = 0;
  bool differs = false;
  bool nonConstant = false;
};

// The initializers at file scope of one object: assignments to globals
// ahead of the function definitions (several declarators make a sequence).
void collectInitializers(TIntermNode* node, std::map<std::string, Initializer>& out,
                         std::set<std::string>& thisObject) {
  if (!node) return;
  if (glslang::TIntermAggregate* a = node->getAsAggregate()) {
    if (a->getOp() != glslang::EOpSequence) return;
    for (TIntermNode* n : a->getSequence()) collectInitializers(n, out, thisObject);
    return;
  }
  glslang::TIntermBinary* b = node->getAsBinaryNode();
  if (!b || b->getOp() != glslang::EOpAssign) return;
  const glslang::TIntermSymbol* s = b->getLeft()->getAsSymbolNode();
  if (!s || s->getQualifier().storage != glslang::EvqGlobal) return;
  const std::string name = s->getName().c_str();
  if (!thisObject.insert(name).second) return;
  const glslang::TIntermConstantUnion* c = b->getRight()->getAsConstantUnion();
  Initializer& init = out[name];
  ++init.objects;
  if (!c) {
    init.nonConstant = true;
    return;
  }
  if (!init.value) {
    if (!init.nonConstant) init.value = &c->getConstArray();
  } else if (!(*init.value == c->getConstArray())) {
    init.differs = true;
  }
}

// The front end's call graph of an object: the member is reached through a
// pointer to it that a class derived from the tree's class may form.
struct CallGraphOf : glslang::TIntermediate {
  static constexpr auto kMember = &CallGraphOf::callGraph;
};

// Empties the branches of selections whose condition is constant and false
// (or true, for the other branch) where the branch is a block or a call.
class UnreachedBranches : public glslang::TIntermTraverser {
 public:
  bool visitSelection(glslang::TVisit, glslang::TIntermSelection* node) override {
    const glslang::TIntermConstantUnion* c = node->getCondition()->getAsConstantUnion();
    if (!c || c->getConstArray().size() != 1 || c->getBasicType() != glslang::EbtBool) return true;
    empty(c->getConstArray()[0].getBConst() ? node->getFalseBlock() : node->getTrueBlock());
    return true;
  }
  static void empty(TIntermNode* branch) {
    glslang::TIntermAggregate* a = branch ? branch->getAsAggregate() : nullptr;
    if (!a || (a->getOp() != glslang::EOpSequence && a->getOp() != glslang::EOpFunctionCall)) return;
    a->setOperator(glslang::EOpSequence);
    a->getSequence().clear();
  }
};

// The (caller, callee) pairs of an object's tree, by the functions'
// mangled names.
class CallPairs : public glslang::TIntermTraverser {
 public:
  std::set<std::pair<std::string, std::string>> pairs;
  std::string caller;
  bool visitAggregate(glslang::TVisit, glslang::TIntermAggregate* node) override {
    if (node->getOp() == glslang::EOpFunction) caller = node->getName().c_str();
    if (node->getOp() == glslang::EOpFunctionCall && node->isUserDefined())
      pairs.insert({caller, node->getName().c_str()});
    return true;
  }
};

}  // namespace

void dropUnreachedCalls(glslang::TIntermediate* object) {
  if (!object || !object->getTreeRoot()) return;
  CallPairs before;
  object->getTreeRoot()->traverse(&before);
  UnreachedBranches branches;
  object->getTreeRoot()->traverse(&branches);
  CallPairs after;
  object->getTreeRoot()->traverse(&after);
  if (after.pairs.size() == before.pairs.size()) return;
  // Only the calls the emptied branches held leave the graph.
  auto& graph = object->*CallGraphOf::kMember;
  graph.remove_if([&](const glslang::TCall& call) {
    const std::pair<std::string, std::string> pair{call.caller.c_str(), call.callee.c_str()};
    return before.pairs.count(pair) && !after.pairs.count(pair);
  });
}

bool checkSharedGlobalInitializers(const StageObjects& stages, std::string* log) {
  bool ok = true;
  for (int stage = 0; stage < 3; ++stage) {
    if (stages.objects[stage].size() < 2) continue;
    std::map<std::string, Initializer> inits;
    for (const glslang::TIntermediate* object : stages.objects[stage]) {
      std::set<std::string> thisObject;
      glslang::TIntermAggregate* root = object->getTreeRoot() ? object->getTreeRoot()->getAsAggregate() : nullptr;
      if (!root) continue;
      for (TIntermNode* n : root->getSequence()) collectInitializers(n, inits, thisObject);
    }
    for (const auto& [name, init] : inits) {
      if (init.objects < 2) continue;
      if (init.nonConstant) {
        *log += "ERROR: Linking: the " + std::string(kStageNames[stage]) + " shader's global '" + name +
                "' is initialised in " + std::to_string(init.objects) +
                " objects and not all initializers are constant expressions\n";
        ok = false;
      } else if (init.differs) {
        *log += "ERROR: Linking: the " + std::string(kStageNames[stage]) + " shader's global '" + name +
                "' has initializers of different values\n";
        ok = false;
      }
    }
  }
  return ok;
}

bool checkPositionWritten(const StageObjects& stages, std::string* log) {
  if (stages.objects[0].empty() || !stages.objects[1].empty()) return true;
  int version = 0;
  for (const glslang::TIntermediate* object : stages.objects[0]) version = std::max(version, object->getVersion());
  if (version >= 140) return true;
  for (const glslang::TIntermediate* object : stages.objects[0]) {
    if (!object->getTreeRoot()) continue;
    WriteCollector writes;
    object->getTreeRoot()->traverse(&writes);
    if (writes.position) return true;
  }
  *log += "ERROR: Linking: the vertex shader does not write gl_Position (GLSL " + std::to_string(version / 100) + "." +
          std::to_string(version % 100 / 10) + std::to_string(version % 10) + " requires it)\n";
  return false;
}

std::set<std::string> outputsWrittenBy(const std::vector<const glslang::TIntermediate*>& objects) {
  std::set<std::string> out;
  for (const glslang::TIntermediate* object : objects) {
    if (!object->getTreeRoot()) continue;
    WriteCollector writes;
    object->getTreeRoot()->traverse(&writes);
    for (const std::string& name : writes.written)
      if (name.compare(0, 3, "gl_") != 0) out.insert(name);
  }
  return out;
}

}  // namespace ztglsl
