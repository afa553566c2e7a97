// Taking what the front end refuses and GLSL compilers accept (see the
// header), and checking that the second parse took nothing else.
#include "ztglsl_front_lenient.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace ztglsl {

namespace {

// The cast keeps bytes above 127 from reaching isalnum as negative values, for which its behaviour
// is undefined.
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a const's initializer is built of constant operands only.
class ConstChecker : public glslang::TIntermTraverser {
 public:
  // Symbol ids, filled in traversal order, so a later const may build on an earlier one: after
  // `const float a = sin(1.0);` passes, `const float b = a * 2.0;` passes too.
  std::set<long long> checked;  // the consts already found constant
  // The first initializing assignment that failed; once set, visitBinary examines no further ones,
  // so the error names the earliest.
  const glslang::TIntermBinary* bad = nullptr;

  // Recurses down the expression and answers false for a null node or any node kind not listed, so
  // an unknown construct is refused rather than taken.
  bool constant(TIntermNode* node) const {
    if (!node) return false;
    if (node->getAsConstantUnion()) return true;
    // A read-only symbol counts only if its own initializer has passed; the storage class alone is
    // not enough.
    if (const glslang::TIntermSymbol* s = node->getAsSymbolNode())
      return s->getQualifier().storage == glslang::EvqConst || checked.count(s->getId()) > 0;
    if (glslang::TIntermUnary* u = node->getAsUnaryNode()) {
      const glslang::TOperator op = u->getOp();
      if (op == glslang::EOpPostIncrement || op == glslang::EOpPostDecrement || op == glslang::EOpPreIncrement ||
          op == glslang::EOpPreDecrement)
        return false;
      return constant(u->getOperand());
    }
    if (glslang::TIntermBinary* b = node->getAsBinaryNode()) {
      // A range test over the operator enum: it relies on the assignment operators lying together
      // between these two values.
      if (b->getOp() >= glslang::EOpAssign && b->getOp() <= glslang::EOpRightShiftAssign) return false;
      // The right side here only selects a member or components. A swizzle holds its selection as
      // a sequence, which the aggregate case below would refuse.
      if (b->getOp() == glslang::EOpIndexDirectStruct || b->getOp() == glslang::EOpVectorSwizzle)
        return constant(b->getLeft());
      return constant(b->getLeft()) && constant(b->getRight());
    }
    if (glslang::TIntermAggregate* a = node->getAsAggregate()) {
      // A user function's call is never constant; texture reads and the
      // like take a sampler, which is not.
      if (a->getOp() == glslang::EOpFunctionCall || a->getOp() == glslang::EOpSequence ||
          a->getOp() == glslang::EOpComma || a->getOp() == glslang::EOpNull)
        return false;
      for (TIntermNode* arg : a->getSequence())
        if (!constant(arg)) return false;
      return true;
    }
    // Both branches must be constant, even the one the condition would not pick.
    if (glslang::TIntermSelection* s = node->getAsSelectionNode())
      return constant(s->getCondition()) && constant(s->getTrueBlock()) &&
             constant(s->getFalseBlock());
    return false;
  }

  bool visitBinary(glslang::TVisit, glslang::TIntermBinary* node) override {
    if (bad || node->getOp() != glslang::EOpAssign) return true;
    const glslang::TIntermSymbol* target = node->getLeft()->getAsSymbolNode();
    // The front end keeps a const it could not fold as a read-only variable
    // with an initializing assignment (nothing else assigns one).
    if (!target || target->getQualifier().storage != glslang::EvqConstReadOnly) return true;
    if (constant(node->getRight())) {
      checked.insert(target->getId());
    } else {
      bad = node;
    }
    return true;
  }
};

bool contains(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }

}  // namespace

// Steps through the log with `*at` as the cursor. For "a\nb" it yields "a" (cursor 2), "b" (cursor
// 4), then false; a trailing newline yields no extra empty line.
bool nextLogLine(const std::string& log, size_t* at, std::string* line) {
  if (*at >= log.size()) return false;
  size_t end = log.find('\n', *at);
  if (end == std::string::npos) end = log.size();
  line->assign(log, *at, end - *at);
  *at = end + 1;
  return true;
}

// False also when the log holds no error at all. The flags in `what` are reset first and stay
// meaningful on a false result, since parseShader still uses them for its next parse.
bool onlyLenientErrors(const std::string& log, int version, LenientParse* what) {
  *what = {};
  bool any = false, other = false;
  size_t at = 0;
  std::string line;
  while (nextLogLine(log, &at, &line)) {
    if (line.compare(0, 6, "ERROR:") != 0) continue;
    // Closing summaries of the front end, not errors of their own, so they count neither for nor
    // against.
    if (contains(line, "compilation errors.  No code generated.") || contains(line, "'' : compilation terminated"))
      continue;
    const bool refused = contains(line, ": not supported for this version or the enabled extensions");
    if (refused && contains(line, "'line continuation'")) {
      what->lineContinuation = true;
    } else if (refused && contains(line, "'non-constant initializer'") && version >= 120) {
      what->extendedConst = true;
    } else if (refused && contains(line, "'floating-point suffix'") && version < 120) {
      what->floatSuffixes = true;
    } else {
      // The scan goes on, so that lenient errors after this one still set their flags.
      other = true;
      continue;
    }
    any = true;
  }
  return any && !other;
}

std::string withLinesJoined(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  unsigned joined = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      size_t next = i + 1;
      if (next < text.size() && text[next] == '\r') ++next;
      if (next < text.size() && text[next] == '\n') {
        ++joined;
        // Lands on the newline itself; the loop's increment then steps past it.
        i = next;
        continue;
      }
    }
    out += c;
    if (c == '\n') {
      out.append(joined, '\n');
      joined = 0;
    }
  }
  // Pays what is still owed when the text ends without a newline after a joined line.
  out.append(joined, '\n');
  return out;
}

// Rewrites each float literal outside comments: 0.1 becomes 0.10000000149011612. Running it on its
// own output keeps the values, which parseShader relies on when it calls it a second time to drop
// suffixes.
std::string withFloatLiteralsRounded(const std::string& text, bool dropSuffixes) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '*')) {
      const bool line = text[i + 1] == '/';
      size_t end = line ? text.find('\n', i) : text.find("*/", i + 2);
      end = end == std::string::npos ? n : line ? end : end + 2;
      out.append(text, i, end - i);
      i = end;
      continue;
    }
    const bool startsNumber = isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]));
    // Digits that continue a name, as in vec3, or follow a dot are not the start of a literal.
    if (!startsNumber || (i > 0 && (isIdentifierChar(text[i - 1]) || text[i - 1] == '.'))) {
      out += c;
      ++i;
      continue;
    }
    size_t j = i;
    bool isFloat = false;
    // Hexadecimal is consumed apart, so that the E in 0x1E5 is not read as an exponent.
    if (c == '0' && j + 1 < n && (text[j + 1] == 'x' || text[j + 1] == 'X')) {
      j += 2;
      while (j < n && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
    } else {
      while (j < n && isDigit(text[j])) ++j;
      if (j < n && text[j] == '.') {
        isFloat = true;
        ++j;
        while (j < n && isDigit(text[j])) ++j;
      }
      if (j < n && (text[j] == 'e' || text[j] == 'E')) {
        size_t k = j + 1;
        if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
        // An exponent needs at least one digit; otherwise the literal ends before the e.
        if (k < n && isDigit(text[k])) {
          isFloat = true;
          j = k;
          while (j < n && isDigit(text[j])) ++j;
        }
      }
    }
    const bool suffix = isFloat && j < n && (text[j] == 'f' || text[j] == 'F') && (j + 1 == n || !isIdentifierChar(text[j + 1]));
    // The literal's single-precision value, written so that reading it as
    // a double gives exactly that value (the front end folds in double).
    float value = 0.0f;
    // Reads straight to float, since going through double could round twice. A literal out of
    // float's range, such as 1e50, fails here and keeps its spelling.
    const auto read = isFloat ? std::from_chars(text.data() + i, text.data() + j, value) : std::from_chars_result{};
    char digits[40];
    std::to_chars_result written{};
    if (isFloat && read.ec == std::errc() && read.ptr == text.data() + j && std::isfinite(value))
      written = std::to_chars(digits, digits + sizeof digits - 3, static_cast<double>(value));
    if (written.ec == std::errc() && written.ptr && written.ptr != digits) {
      char* end = written.ptr;
      // Shortest output turns 2.0 into "2", which GLSL would read as an int, so ".0" is put back;
      // the three bytes withheld from to_chars leave room for it.
      if (!std::memchr(digits, '.', end - digits) && !std::memchr(digits, 'e', end - digits)) {
        *end++ = '.';
        *end++ = '0';
      }
      out.append(digits, end);
    } else {
      out.append(text, i, j - i);
    }
    i = j;
    if (suffix) {
      if (!dropSuffixes) out += text[i];
      ++i;
    }
  }
  return out;
}

// A missing tree or root passes, having no initializer to check. The error is appended to `log` in
// the front end's own format.
bool constInitializersAreConstant(const glslang::TIntermediate* tree, std::string* log) {
  if (!tree || !tree->getTreeRoot()) return true;
  ConstChecker checker;
  tree->getTreeRoot()->traverse(&checker);
  if (!checker.bad) return true;
  // Never null: visitBinary records only assignments whose left side is a symbol.
  const glslang::TIntermSymbol* target = checker.bad->getLeft()->getAsSymbolNode();
  *log += "ERROR: 0:" + std::to_string(checker.bad->getLoc().line) + ": '" + target->getName().c_str() +
          "' : the initializer of a const is not a constant expression\n";
  return false;
}

}  // namespace ztglsl
