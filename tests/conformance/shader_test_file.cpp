// Reading a shader_test file: sections open with a "[name]" line; the
// shader sections keep their text as written, the others drop blank lines
// and lines that start with '#'.
#include "shader_test_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace ztconf {

namespace {

// A string of blanks alone gives "", which callers take as an empty line. '\r' counts as a blank,
// so files with Windows line ends parse alike.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The whole word must match, so "<" is not taken for the start of "<=" and the table's order does
// not matter. "=" and "==" mean the same. On failure *compare keeps its value.
bool parseCompare(const std::string& op, Compare* compare) {
  static const struct {
    const char* text;
    Compare compare;
  } kOps[] = {{"<", Compare::Less},          {"<=", Compare::LessEqual}, {"=", Compare::Equal},
              {"==", Compare::Equal},        {"!=", Compare::NotEqual},  {">=", Compare::GreaterEqual},
              {">", Compare::Greater}};
  for (const auto& o : kOps) {
    if (op == o.text) {
      *compare = o.compare;
      return true;
    }
  }
  return false;
}

// "1.30" -> 130, "2.1" -> 210, "3" -> 300.
bool parseVersion(const std::string& text, int* value) {
  char* end = nullptr;
  long major = std::strtol(text.c_str(), &end, 10);
  // strtol leaves end at the start when it finds no digits, which refuses text such as "abc" or
  // "".
  if (end == text.c_str() || major < 0) return false;
  long minor = 0;
  if (*end == '.') {
    const char* m = end + 1;
    minor = std::strtol(m, &end, 10);
    if (end == m) return false;
    if (end - m == 1) minor *= 10;  // "2.1": one digit of minor is tens
  }
  // Anything after the number is an error: "1.30" is read to its end, while "1.30es" stops at 'e'
  // and is refused.
  if (*end) return false;
  *value = static_cast<int>(major * 100 + minor);
  return true;
}

// Tells the kinds of requirement apart by their word count and first word, and stores what it
// finds in the file. Nothing is checked against a context here; Runner::checkRequirements does
// that later.
bool parseRequirement(const std::string& text, int line, ShaderTestFile* file, std::string* why) {
  std::vector<std::string> w = words(text);
  Requirement r;
  r.line = line;
  if (w.size() == 3 && (w[0] == "GL" || w[0] == "GLSL")) {
    if (!parseCompare(w[1], &r.compare) || !parseVersion(w[2], &r.value)) {
      *why = "a version requirement needs an operator and a version";
      return false;
    }
    r.kind = w[0] == "GL" ? Requirement::GlVersion : Requirement::GlslVersion;
    // Only an operator that sets a lower bound or an exact version names a version the shaders can
    // be written for; "GLSL < 1.30" leaves glslVersion alone. With several such lines the last one
    // wins.
    if (r.kind == Requirement::GlslVersion &&
        (r.compare == Compare::GreaterEqual || r.compare == Compare::Equal || r.compare == Compare::Greater))
      file->glslVersion = r.value;
    file->requirements.push_back(r);
    return true;
  }
  if (w.size() == 3 && w[0].rfind("GL_", 0) == 0) {
    char* end = nullptr;
    // Base 0 lets a limit be written in decimal or as 0x hex. The name is not checked here; the
    // runner looks it up in its own table.
    long v = std::strtol(w[2].c_str(), &end, 0);
    if (!parseCompare(w[1], &r.compare) || end == w[2].c_str() || *end) {
      *why = "a limit requirement needs an operator and a number";
      return false;
    }
    r.kind = Requirement::Limit;
    r.name = w[0];
    r.value = static_cast<int>(v);
    file->requirements.push_back(r);
    return true;
  }
  if (w.size() == 1 && (w[0].rfind("GL_", 0) == 0 || w[0].rfind("!GL_", 0) == 0)) {
    r.kind = Requirement::Extension;
    r.absent = w[0][0] == '!';
    r.name = r.absent ? w[0].substr(1) : w[0];
    file->requirements.push_back(r);
    return true;
  }
  if (w.size() == 3 && w[0] == "SIZE") {
    // atoi gives 0 for a word that is no number, so the test for less than 1 refuses that as well
    // as a zero or negative size.
    file->width = std::atoi(w[1].c_str());
    file->height = std::atoi(w[2].c_str());
    if (file->width < 1 || file->height < 1) {
      *why = "SIZE needs a width and a height";
      return false;
    }
    return true;
  }
  // A depth buffer: the window has one.
  if (w.size() == 1 && w[0] == "depthbuffer") return true;
  // A bound on the process's memory: the runners do not set one (the
  // sanitizer build reserves far more address space than any bound), so
  // such a file is skipped.
  if (w.size() == 2 && w[0] == "rlimit") {
    file->memoryBound = true;
    return true;
  }
  *why = "requirement not known to the runner";
  return false;
}

// "vertex/float/3  input_data/float/4"
bool parseColumns(const std::string& text, ShaderTestFile* file, std::string* why) {
  for (const std::string& w : words(text)) {
    size_t a = w.find('/');
    // For "vertex/float/3" the slashes are at 6 and 12, giving "vertex", "float" and 3. With fewer
    // than two slashes c keeps its empty name and the check below refuses it.
    size_t b = a == std::string::npos ? a : w.find('/', a + 1);
    VertexColumn c;
    if (b != std::string::npos) {
      c.name = w.substr(0, a);
      c.type = w.substr(a + 1, b - a - 1);
      c.components = std::atoi(w.c_str() + b + 1);
    }
    if (c.name.empty() || c.components < 1 || c.components > 4) {
      *why = "a vertex-data column is name/type/components";
      return false;
    }
    if (c.type != "float" && c.type != "int" && c.type != "uint") {
      *why = "vertex-data type " + c.type + " not handled by the runner";
      return false;
    }
    file->columns.push_back(c);
  }
  return !file->columns.empty();
}

bool parseRow(const std::string& text, ShaderTestFile* file, std::string* why) {
  size_t want = 0;
  for (const VertexColumn& c : file->columns) want += static_cast<size_t>(c.components);
  std::vector<std::string> w = words(text);
  // This exact count also keeps the walk below in range: columns of 3 and 4 components need 7
  // words, so ++column cannot pass the last column.
  if (w.size() != want) {
    *why = "a vertex-data row needs " + std::to_string(want) + " values";
    return false;
  }
  size_t column = 0;
  // Counts the values still to come for the current column; at 0 the next word moves on to the
  // next column.
  int left = file->columns.empty() ? 0 : file->columns[0].components;
  for (const std::string& v : w) {
    while (left == 0) left = file->columns[++column].components;
    --left;
    char* end = nullptr;
    float f;
    if (file->columns[column].type == "float") {
      f = std::strtof(v.c_str(), &end);
    } else {
      // An integer column keeps its 32-bit word in the float's place.
      const long long n = file->columns[column].type == "int" ? std::strtoll(v.c_str(), &end, 0)
                                                              : static_cast<long long>(std::strtoull(v.c_str(), &end, 0));
      // The cast keeps the low 32 bits, so -1 in an int column and 4294967295 in a uint column
      // both become 0xFFFFFFFF. The memcpy then moves those bits without converting them to a
      // float value.
      const uint32_t bits = static_cast<uint32_t>(n);
      std::memcpy(&f, &bits, sizeof f);
    }
    if (end == v.c_str() || *end) {
      *why = "not a number: " + v;
      return false;
    }
    file->vertexData.push_back(f);
  }
  // Counted once the whole row is stored, since drawArrays checks its vertex range against this
  // number.
  ++file->vertexRows;
  return true;
}

std::string dropComments(const std::string& text, bool* inComment) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (*inComment) {
      size_t end = text.find("*/", i);
      if (end == std::string::npos) return trim(out);
      *inComment = false;
      i = end + 2;
      continue;
    }
    if (text.compare(i, 2, "/*") == 0) {
      *inComment = true;
      i += 2;
      continue;
    }
    if (text[i] == '#') break;
    out += text[i++];
  }
  return trim(out);
}

}  // namespace

// Walks the text line by line with the current section as its state. A header line switches the
// state; other lines go to the section's parser. The first line that is not understood ends the
// parse, with what was read so far left in the file.
bool parseShaderTest(const std::string& text, ShaderTestFile* file, std::string* error) {
  enum Section { None, Require, Shader, VertexData, Test } section = None;
  bool haveColumns = false;
  bool inComment = false;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  ShaderSource* shader = nullptr;
  while (std::getline(in, raw)) {
    ++line;
    std::string t = trim(raw);
    if (!t.empty() && t.front() == '[' && t.back() == ']') {
      std::string name = t.substr(1, t.size() - 2);
      // A header ends both the current shader and an open comment, so neither reaches into the
      // next section.
      shader = nullptr;
      inComment = false;
      if (name == "require") {
        section = Require;
      } else if (name == "vertex shader" || name == "vertex shader passthrough" || name == "geometry shader" ||
                 name == "fragment shader") {
        section = Shader;
        ShaderSource s;
        // The names were matched whole above, so the first letter is enough to tell the stages
        // apart.
        s.stage = name[0] == 'v' ? ShaderSource::Vertex
                  : name[0] == 'g' ? ShaderSource::Geometry
                                   : ShaderSource::Fragment;
        s.passthrough = name == "vertex shader passthrough";
        s.line = line + 1;
        file->shaders.push_back(s);
        // Taken after the push_back, which may move the vector's elements. Each new header
        // replaces or clears the pointer before it could go stale.
        shader = &file->shaders.back();
      } else if (name == "vertex data") {
        section = VertexData;
      } else if (name == "test") {
        section = Test;
      } else {
        *error = "line " + std::to_string(line) + ": section [" + name + "] not handled by the runner";
        return false;
      }
      continue;
    }
    if (section == Shader) {
      if (shader->passthrough) {
        if (!t.empty() && t[0] != '#') {
          *error = "line " + std::to_string(line) + ": a passthrough vertex shader has no text";
          return false;
        }
        continue;
      }
      // The untrimmed line is kept, blank lines included, so that line numbers in a compile log
      // still follow the file. getline removed the '\n', so it is put back.
      shader->text += raw;
      shader->text += '\n';
      continue;
    }
    // Outside the shaders a '#' ends the line's text and /* ... */ is a
    // comment, over lines too.
    t = dropComments(t, &inComment);
    // Text before the first section is dropped without an error.
    if (t.empty() || section == None) continue;
    std::string why;
    bool ok = true;
    switch (section) {
      case Require: ok = parseRequirement(t, line, file, &why); break;
      case VertexData:
        if (!haveColumns) {
          ok = parseColumns(t, file, &why);
          // The first line left after comments are dropped names the columns; the later ones are
          // rows.
          haveColumns = true;
        } else {
          ok = parseRow(t, file, &why);
        }
        break;
      case Test: file->test.push_back(TestLine{line, t}); break;
      default: break;
    }
    if (!ok) {
      *error = "line " + std::to_string(line) + ": " + why + ": " + t;
      return false;
    }
  }
  return true;
}

}  // namespace ztconf
