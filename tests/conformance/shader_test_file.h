// A shader_test file read into its sections: the requirements, the shader
// sources, the vertex data and the lines of the test, each kept with its
// line number for the messages.
#pragma once

#include <string>
#include <vector>

namespace ztconf {

enum class Compare { Less, LessEqual, Equal, NotEqual, GreaterEqual, Greater };

struct Requirement {
  enum Kind { GlVersion, GlslVersion, Extension, Limit } kind = GlVersion;
  Compare compare = Compare::GreaterEqual;
  std::string name;  // the extension or the limit's enum name
  int value = 0;     // versions as major * 100 + minor * 10 (1.30: 130, 2.1: 210); a limit's value
  bool absent = false;  // "!GL_ARB_foo": the extension must be missing
  int line = 0;
};

struct ShaderSource {
  enum Stage { Vertex, Geometry, Fragment } stage = Vertex;
  bool passthrough = false;  // "[vertex shader passthrough]": the runner writes the shader
  std::string text;
  int line = 0;  // the line after the section's header
};

struct VertexColumn {
  std::string name;  // "gl_Vertex" and the other built-in inputs, or a generic attribute
  std::string type;  // "float", "int" or "uint" (their values kept as the 32-bit words they are)
  int components = 0;
};

struct TestLine {
  int line = 0;
  std::string text;  // without surrounding blanks; comments and empty lines are dropped
};

struct ShaderTestFile {
  std::vector<Requirement> requirements;
  int glslVersion = 0;  // the "GLSL >=" requirement (110, 120, ...), the #version a shader without one gets
  int width = 0, height = 0;  // "SIZE W H": the part of the window the file draws and probes (0: all of it)
  bool memoryBound = false;   // "rlimit N": the file wants its process's memory bounded
  std::vector<ShaderSource> shaders;
  std::vector<VertexColumn> columns;
  std::vector<float> vertexData;  // rows of every column, one after the other
  int vertexRows = 0;
  std::vector<TestLine> test;
};

// Reads the text of a file. Returns false with `error` set ("line N: ...")
// for a section, requirement or vertex-data line the runner does not know.
bool parseShaderTest(const std::string& text, ShaderTestFile* file, std::string* error);

}  // namespace ztconf
