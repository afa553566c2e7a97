// The 24 library functions: handles, texts, logs, attachments and the
// parameters that a link reads.
#include <algorithm>
#include <cstring>

#include "ztglsl_state.h"

namespace ztglsl {

namespace {
Library* libraryInstance = nullptr;
}  // namespace

// Made at first use and kept until the library's image goes (libraryDestroy):
// a program's exit handlers run before the driver's process detach, which
// still deletes the shaders and programs the program left alive.
Library& library() {
  static Library* lib = libraryInstance = new Library;
  return *lib;
}

void libraryDestroy() {
  delete libraryInstance;
  libraryInstance = nullptr;
}

ShaderObject* findShader(Library& lib, uint32_t handle) {
  auto it = lib.objects.find(handle);
  return it != lib.objects.end() && it->second.kind == ObjectKind::shader ? it->second.shader.get() : nullptr;
}

ProgramObject* findProgram(Library& lib, uint32_t handle) {
  auto it = lib.objects.find(handle);
  return it != lib.objects.end() && it->second.kind == ObjectKind::program ? it->second.program.get() : nullptr;
}

namespace {

uint32_t newHandle(Library& lib) {
  while (lib.nextHandle == 0 || lib.objects.count(lib.nextHandle)) ++lib.nextHandle;
  return lib.nextHandle++;
}

const std::string* logOf(Library& lib, uint32_t handle) {
  if (ShaderObject* s = findShader(lib, handle)) return &s->log;
  if (ProgramObject* p = findProgram(lib, handle)) return &p->log;
  return nullptr;
}

}  // namespace
}  // namespace ztglsl

using namespace ztglsl;

extern "C" {

uint32_t OGL_Compiler_Initialize(const GlslCompilerConfig* config) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  if (config) lib.config = *config;
  ++lib.initCount;
  return 1;
}

uint32_t OGL_Compiler_Finalize() {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  if (lib.initCount == 0) return 0;
  --lib.initCount;
  return 1;
}

uint32_t OGL_Compiler_CreateShader(uint32_t kind) {
  if (kind > 2) return 0;
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  const uint32_t handle = newHandle(lib);
  Object& o = lib.objects[handle];
  o.kind = ObjectKind::shader;
  o.shader = std::make_unique<ShaderObject>();
  o.shader->stage = kind;
  return handle;
}

uint32_t OGL_Compiler_CreateProgram() {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  const uint32_t handle = newHandle(lib);
  Object& o = lib.objects[handle];
  o.kind = ObjectKind::program;
  o.program = std::make_unique<ProgramObject>();
  return handle;
}

uint32_t OGL_Compiler_ProgramAttachShader(uint32_t program, uint32_t shader) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p || !findShader(lib, shader)) return 0;
  if (std::find(p->shaders.begin(), p->shaders.end(), shader) != p->shaders.end()) return 0;
  p->shaders.push_back(shader);
  return 1;
}

uint32_t OGL_Compiler_ProgramDetachShader(uint32_t program, uint32_t shader) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p) return 0;
  auto it = std::find(p->shaders.begin(), p->shaders.end(), shader);
  if (it == p->shaders.end()) return 0;
  p->shaders.erase(it);
  return 1;
}

uint32_t OGL_Compiler_DeleteShader(uint32_t shader) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  if (!findShader(lib, shader)) return 0;
  // Programs that still list the shader forget it: a deleted handle may be reused.
  for (auto& [handle, o] : lib.objects) {
    if (o.kind != ObjectKind::program) continue;
    auto& list = o.program->shaders;
    list.erase(std::remove(list.begin(), list.end(), shader), list.end());
  }
  lib.objects.erase(shader);
  return 1;
}

uint32_t OGL_Compiler_DeleteProgram(uint32_t program) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  if (!findProgram(lib, program)) return 0;
  lib.objects.erase(program);
  return 1;
}

uint32_t OGL_Compiler_SetShaderSource(uint32_t shader, const char* text, uint32_t, uint32_t) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ShaderObject* s = findShader(lib, shader);
  if (!s || !text) return 0;
  s->source = text;
  return 1;
}

uint32_t OGL_Compiler_CompileShader(uint32_t shader, uint32_t forwardCompatible, uint32_t) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ShaderObject* s = findShader(lib, shader);
  if (!s) return 0;
  return compileShader(lib, *s, forwardCompatible != 0) ? 1 : 0;
}

uint32_t OGL_Compiler_SetXfbVaryings(uint32_t program, uint32_t count, const char* const* names, uint32_t separate) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p || (count && !names)) return 0;
  p->xfbVaryings.clear();
  for (uint32_t i = 0; i < count; ++i) p->xfbVaryings.emplace_back(names[i] ? names[i] : "");
  p->xfbSeparate = separate != 0;
  return 1;
}

uint32_t OGL_Compiler_LinkProgram(uint32_t program, GlslLinkInfo* info, uint32_t forwardCompatible) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p) return 0;
  p->linked = linkProgram(lib, *p, forwardCompatible != 0);
  if (p->linked && info) *info = p->output->info;
  return p->linked ? 1 : 0;
}

uint32_t OGL_Compiler_ValidateProgram(uint32_t program) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p) return 0;
  if (!p->linked) {
    p->log = "Validation failed : the program is not linked.\n";
    return 0;
  }
  return 1;
}

uint32_t OGL_Compiler_SetInfoLog(uint32_t program, const char* text) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p) return 0;
  p->log = text ? text : "";
  return 1;
}

uint32_t OGL_Compiler_GetInfoLogLength(uint32_t handle) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  const std::string* log = logOf(lib, handle);
  return log ? static_cast<uint32_t>(log->size()) : 0;
}

uint32_t OGL_Compiler_GetShaderSourceLength(uint32_t shader) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ShaderObject* s = findShader(lib, shader);
  return s ? static_cast<uint32_t>(s->source.size()) : 0;
}

const char* OGL_Compiler_GetInfoLog(uint32_t handle) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  const std::string* log = logOf(lib, handle);
  return log ? log->c_str() : "";
}

const char* OGL_Compiler_GetShaderSource(uint32_t shader) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ShaderObject* s = findShader(lib, shader);
  return s ? s->source.c_str() : "";
}

uint32_t OGL_Compiler_BindAttribLocation(uint32_t program, uint32_t index, const char* name) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p || !name || index >= std::max<uint32_t>(lib.config.maxVertexAttribs, 1) || std::strncmp(name, "gl_", 3) == 0)
    return 0;
  p->attribBindings[name] = index;
  return 1;
}

uint32_t OGL_Compiler_BindFragDataLocation(uint32_t program, uint32_t color, const char* name) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p || !name || color >= 8 || std::strncmp(name, "gl_", 3) == 0) return 0;
  p->fragDataBindings[name] = color;
  return 1;
}

uint32_t OGL_Compiler_ProgramParameteri(uint32_t program, uint32_t parameter, int32_t value) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p) return 0;
  switch (parameter) {
    case 0:
      if (value < 0) return 0;
      p->geometryVerticesOut = value;
      return 1;
    case 1:
      if (value != 0 && value != 1 && value != 3 && value != 4 && value != 6) return 0;
      p->geometryInputCode = value;
      return 1;
    case 2:
      if (value != 0 && value != 2 && value != 5) return 0;
      p->geometryOutputCode = value;
      return 1;
    default:
      return 0;
  }
}

static const GlslExecutable* executableOf(uint32_t program, int stage) {
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!p || !p->linked || !p->output || !p->output->hasExecutable[stage]) return nullptr;
  return &p->output->executables[stage];
}

const GlslExecutable* OGL_Compiler_GetBinVertexExecutable(uint32_t program) { return executableOf(program, 0); }
const GlslExecutable* OGL_Compiler_GetBinGeometryExecutable(uint32_t program) { return executableOf(program, 1); }
const GlslExecutable* OGL_Compiler_GetBinFragmentExecutable(uint32_t program) { return executableOf(program, 2); }

const uint32_t* OGL_Compiler_GetUniformInitializer(uint32_t program, const char* name, uint32_t* words) {
  if (words) *words = 0;
  Library& lib = library();
  std::lock_guard<std::mutex> hold(lib.lock);
  ProgramObject* p = findProgram(lib, program);
  if (!name || !p || !p->linked || !p->output) return nullptr;
  auto it = p->output->initializers.find(name);
  if (it == p->output->initializers.end()) return nullptr;
  if (words) *words = static_cast<uint32_t>(it->second.size());
  return it->second.data();
}

}  // extern "C"
