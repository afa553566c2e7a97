// inverse() for GLSL 1.40, written as the cofactor expansions GL defines
// the result by: the adjugate over the determinant.
#include "ztglsl_front_builtins.h"

#include <cctype>
#include <cstdlib>

namespace ztglsl {

namespace {

const char kInverseDefinitions[] =
    "mat2 inverse(mat2 m) {\n"
    "  float d = m[0][0] * m[1][1] - m[1][0] * m[0][1];\n"
    "  return mat2(m[1][1], -m[0][1], -m[1][0], m[0][0]) / d;\n"
    "}\n"
    "mat3 inverse(mat3 m) {\n"
    "  vec3 r0 = cross(m[1], m[2]);\n"
    "  vec3 r1 = cross(m[2], m[0]);\n"
    "  vec3 r2 = cross(m[0], m[1]);\n"
    "  return transpose(mat3(r0, r1, r2)) / dot(m[0], r0);\n"
    "}\n"
    // Columns a, b, c, d; s and t the 2 x 2 determinants of a and b,
    // u and v those of c and d; each result column is one row of the
    // adjugate.
    "mat4 inverse(mat4 m) {\n"
    "  vec4 a = m[0], b = m[1], c = m[2], d = m[3];\n"
    "  vec3 s = a.x * b.yzw - b.x * a.yzw;\n"
    "  vec3 t = a.yyz * b.zww - b.yyz * a.zww;\n"
    "  vec3 u = c.x * d.yzw - d.x * c.yzw;\n"
    "  vec3 v = c.yyz * d.zww - d.yyz * c.zww;\n"
    "  vec3 k0 = vec3(v.z, -v.y, v.x), q0 = vec3(t.z, -t.y, t.x);\n"
    "  vec3 k1 = vec3(v.z, -u.z, u.y), q1 = vec3(t.z, -s.z, s.y);\n"
    "  vec3 k2 = vec3(v.y, -u.z, u.x), q2 = vec3(t.y, -s.z, s.x);\n"
    "  vec3 k3 = vec3(v.x, -u.y, u.x), q3 = vec3(t.x, -s.y, s.x);\n"
    "  float det = dot(s, k0) + dot(t, vec3(u.z, -u.y, u.x));\n"
    "  return mat4(vec4(dot(b.yzw, k0), -dot(a.yzw, k0), dot(d.yzw, q0), -dot(c.yzw, q0)),\n"
    "              vec4(-dot(b.xzw, k1), dot(a.xzw, k1), -dot(d.xzw, q1), dot(c.xzw, q1)),\n"
    "              vec4(dot(b.xyw, k2), -dot(a.xyw, k2), dot(d.xyw, q2), -dot(c.xyw, q2)),\n"
    "              vec4(-dot(b.xyz, k3), dot(a.xyz, k3), -dot(d.xyz, q3), dot(c.xyz, q3))) / det;\n"
    "}\n";

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether the text names inverse followed by an opening parenthesis.
bool callsInverse(const std::string& text) {
  static const std::string name = "inverse";
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    if (at > 0 && isIdentifierChar(text[at - 1])) continue;
    size_t next = at + name.size();
    if (next < text.size() && isIdentifierChar(text[next])) continue;
    while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
    if (next < text.size() && text[next] == '(') return true;
  }
  return false;
}

// The directive a line holds ("version", "extension", ...), empty when the
// line holds none; `rest` gets what follows the directive's name.
std::string directiveOf(const std::string& line, std::string* rest) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i == line.size() || line[i] != '#') return {};
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t start = i;
  while (i < line.size() && isIdentifierChar(line[i])) ++i;
  *rest = line.substr(i);
  return line.substr(start, i - start);
}

bool isBlankOrLineComment(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  return i == line.size() || line.compare(i, 2, "//") == 0;
}

}  // namespace

std::string withGlsl140Builtins(const std::string& text) {
  if (!callsInverse(text)) return text;
  bool is140 = false;
  size_t lineStart = 0;
  unsigned linesBefore = 0;  // whole lines before the place of the definitions
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    const size_t end = lineEnd == std::string::npos ? text.size() : lineEnd;
    const std::string line = text.substr(lineStart, end - lineStart);
    if (line.find('\\') != std::string::npos) break;  // a continued line: stop before it
    std::string rest;
    const std::string directive = directiveOf(line, &rest);
    if (directive == "version") {
      char* after = nullptr;
      const long version = std::strtol(rest.c_str(), &after, 10);
      if (version != 140 || !isBlankOrLineComment(after)) return text;
      is140 = true;
    } else if (directive == "extension" || directive == "pragma") {
      if (!is140) return text;  // a #version comes first or not at all
    } else if (!isBlankOrLineComment(line)) {
      break;
    }
    if (lineEnd == std::string::npos) {
      lineStart = text.size();
      ++linesBefore;
      break;
    }
    lineStart = lineEnd + 1;
    ++linesBefore;
  }
  if (!is140) return text;
  std::string out;
  out.reserve(text.size() + sizeof kInverseDefinitions + 32);
  out.append(text, 0, lineStart);
  if (lineStart > 0 && text[lineStart - 1] != '\n') out += '\n';
  out += kInverseDefinitions;
  // Before GLSL 3.30, "#line N" makes the line after it line N + 1.
  out += "#line " + std::to_string(linesBefore) + "\n";
  out.append(text, lineStart, std::string::npos);
  return out;
}

}  // namespace ztglsl
