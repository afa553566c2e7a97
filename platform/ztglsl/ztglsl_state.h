// The library's objects: shaders and programs by handle, with their texts,
// logs and the program's last successful link output.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ztglsl/ztglsl.h"

namespace ztglsl {

enum class ObjectKind : uint8_t { shader, program };

struct ShaderObject {
  uint32_t stage = 0;  // 0 vertex, 1 geometry, 2 fragment
  std::string source;
  std::string log;
  bool compiled = false;
  bool forwardCompatible = false;
  std::string compiledSource;  // the text of the last successful compile, which links use
};

// Everything a successful link hands the driver; the records point into it.
struct LinkOutput {
  GlslLinkInfo info{};
  std::deque<std::string> names;  // stable storage of every record's name
  std::vector<GlslAttributeRecord> attributes;
  std::vector<GlslSamplerRecord> samplers;
  std::deque<std::vector<uint32_t>> samplerUnits;
  std::deque<std::vector<GlslSamplerElement>> samplerStages;
  std::vector<GlslUniformRecord> uniforms;
  std::vector<GlslBlockRecord> blocks;
  std::deque<std::vector<uint32_t>> blockUniformIndices;  // each block's member records
  std::vector<GlslVaryingRecord> vertexOutputs;
  std::vector<GlslVaryingRecord> geometryOutputs;
  std::vector<GlslVaryingRecord> fragmentInputs;
  std::vector<GlslFragDataRecord> fragmentOutputs;
  GlslExecutable executables[3]{};
  std::vector<uint32_t> code[3];
  bool hasExecutable[3]{};
  // The initial words of uniforms declared with an initializer, by name, as
  // the storage holds them (4 words a register, element after element).
  std::map<std::string, std::vector<uint32_t>> initializers;
  // The fragment stage's colour inputs redeclared smooth: interpolated
  // under flat shading too (the others follow the shade model).
  std::set<std::string> smoothColours;
};

struct ProgramObject {
  std::vector<uint32_t> shaders;  // attachment order
  std::string log;
  std::vector<std::string> xfbVaryings;
  bool xfbSeparate = false;
  std::map<std::string, uint32_t> attribBindings;
  std::map<std::string, uint32_t> fragDataBindings;
  int32_t geometryVerticesOut = 0;
  int32_t geometryInputCode = 3;   // triangles
  int32_t geometryOutputCode = 5;  // triangle strip
  bool linked = false;
  std::unique_ptr<LinkOutput> output;  // the last successful link
};

struct Object {
  ObjectKind kind;
  std::unique_ptr<ShaderObject> shader;
  std::unique_ptr<ProgramObject> program;
};

struct Library {
  std::mutex lock;
  uint32_t initCount = 0;
  GlslCompilerConfig config{};
  uint32_t nextHandle = 1;
  std::map<uint32_t, Object> objects;
};

Library& library();
// Frees the library's objects; only as the library's image is unloaded.
void libraryDestroy();
ShaderObject* findShader(Library& lib, uint32_t handle);
ProgramObject* findProgram(Library& lib, uint32_t handle);

// Compiles the shader's current source; fills the log. Caller holds the lock.
bool compileShader(Library& lib, ShaderObject& shader, bool forwardCompatible);
// Links the program's attached shaders; on success replaces the output.
bool linkProgram(Library& lib, ProgramObject& program, bool forwardCompatible);

}  // namespace ztglsl
