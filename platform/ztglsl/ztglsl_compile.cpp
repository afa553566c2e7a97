// Compiling and linking over the reference GLSL front end: GLSL 1.10 to 1.40
// with the compatibility built-ins. The front end's logs carry the source
// line of every error ("ERROR: 0:<line>: ...").
#include <glslang/Include/ResourceLimits.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include "ztglsl_bindable.h"
#include "ztglsl_front_builtins.h"
#include "ztglsl_front_lenient.h"
#include "ztglsl_link.h"
#include "ztglsl_link_checks.h"
#include "ztglsl_state.h"

namespace ztglsl {

namespace {

bool everReady = false;  // the front end's process tables were made

bool processReady() {
  static const bool ready = [] {
    everReady = glslang::InitializeProcess();
    return everReady;
  }();
  return ready;
}

// The front end's process-wide tables and the library's objects go with the
// library, so that a program which unloads the driver (and this library with
// it) keeps nothing of them.
__attribute__((destructor)) void finishProcess() {
  libraryDestroy();
  if (everReady) glslang::FinalizeProcess();
}

EShLanguage languageOf(uint32_t stage) {
  return stage == 0 ? EShLangVertex : stage == 1 ? EShLangGeometry : EShLangFragment;
}

TBuiltInResource resourcesOf(const GlslCompilerConfig& c) {
  TBuiltInResource r = *GetDefaultResources();
  if (c.maxVertexAttribs) r.maxVertexAttribs = static_cast<int>(c.maxVertexAttribs);
  if (c.minProgramTexelOffset || c.maxProgramTexelOffset) {
    r.minProgramTexelOffset = c.minProgramTexelOffset;
    r.maxProgramTexelOffset = c.maxProgramTexelOffset;
  }
  if (c.maxGeometryTotalOutputComponents)
    r.maxGeometryTotalOutputComponents = static_cast<int>(c.maxGeometryTotalOutputComponents);
  if (c.maxTransformFeedbackInterleavedComponents)
    r.maxTransformFeedbackInterleavedComponents = static_cast<int>(c.maxTransformFeedbackInterleavedComponents);
  r.maxTextureImageUnits = 16;
  r.maxVertexTextureImageUnits = 16;
  r.maxGeometryTextureImageUnits = 16;
  r.maxCombinedTextureImageUnits = 48;
  r.maxTextureUnits = 8;
  r.maxTextureCoords = 8;
  r.maxDrawBuffers = 8;
  r.maxClipPlanes = 6;
  r.maxLights = 8;
  return r;
}

// Whether every error of the front end's link is one between stages over
// the size of gl_TexCoord, which each stage may declare to its own size (a
// fragment shader reads those the previous stage writes).
bool onlyTexCoordSizeErrors(const std::string& log) {
  bool any = false;
  size_t at = 0;
  std::string line;
  while (nextLogLine(log, &at, &line)) {
    if (line.compare(0, 6, "ERROR:") != 0) continue;
    if (line.find("stages: Array sizes must be compatible:") == std::string::npos) return false;
    // The two lines after it name the declarations of the two stages (a
    // log that ends before them is not one of these).
    for (int side = 0; side < 2; ++side)
      if (!nextLogLine(log, &at, &line) || line.find(" gl_TexCoord[") == std::string::npos) return false;
    any = true;
  }
  return any;
}

}  // namespace

namespace {

std::unique_ptr<glslang::TShader> parseOnce(Library& lib, uint32_t stage, const std::string& plain, bool forwardCompatible,
                                            bool extendedConst, bool allErrors, bool* parsed) {
  auto shader = std::make_unique<glslang::TShader>(languageOf(stage));
  const char* strings[1] = {plain.c_str()};
  const int lengths[1] = {static_cast<int>(plain.size())};
  shader->setStringsWithLengths(strings, lengths, 1);
  // GLSL 1.10 and 1.20 declare the level-of-detail texture functions in
  // vertex shaders; the front end asks for their fragment extension there
  // as well. The extension that takes consts it does not fold is asked for
  // only on a later parse (see parseShader).
  std::string preamble;
  if (stage == 0) preamble += "#extension GL_ARB_shader_texture_lod : enable\n";
  if (extendedConst) preamble += "#extension GL_ARB_shading_language_420pack : enable\n";
  if (!preamble.empty()) shader->setPreamble(preamble.c_str());
  const TBuiltInResource resources = resourcesOf(lib.config);
  *parsed = shader->parse(&resources, 110, ENoProfile, false, forwardCompatible,
                          allErrors ? EShMsgCascadingErrors : EShMsgDefault);
  return shader;
}

}  // namespace

std::unique_ptr<glslang::TShader> parseShader(Library& lib, uint32_t stage, const std::string& text,
                                              bool forwardCompatible, std::string* log) {
  // Bindable uniforms are plain uniforms to the front end, and it lacks a
  // few built-ins of GLSL 1.40.
  std::string plain = withFloatLiteralsRounded(withGlsl140Builtins(withoutBindable(text)), false);
  bool parsed = false;
  std::unique_ptr<glslang::TShader> shader = parseOnce(lib, stage, plain, forwardCompatible, false, false, &parsed);
  std::string firstLog = shader->getInfoLog();
  // The front end refuses a few things GLSL compilers take. It stops at its
  // first error; when that is one of them, a parse that goes on past errors
  // lists them all, and when they are all of that kind the text is parsed
  // again taking them, and the consts of that parse are checked to be
  // constant expressions.
  LenientParse lenient;
  if (!parsed && onlyLenientErrors(firstLog, shader->getIntermediate()->getVersion(), &lenient)) {
    bool all = false;
    auto listing = parseOnce(lib, stage, plain, forwardCompatible, false, true, &all);
    const bool takeIt = onlyLenientErrors(listing->getInfoLog(), listing->getIntermediate()->getVersion(), &lenient);
    if (lenient.lineContinuation) plain = withLinesJoined(plain);
    if (lenient.floatSuffixes) plain = withFloatLiteralsRounded(plain, true);
    auto again = parseOnce(lib, stage, plain, forwardCompatible, lenient.extendedConst, false, &parsed);
    std::string why;
    if (!takeIt) {
      // Refused all the same; the log is the one of the text as taken,
      // which names the other errors at their own lines.
      firstLog = parsed ? listing->getInfoLog() : again->getInfoLog();
      parsed = false;
    } else if (parsed && !constInitializersAreConstant(again->getIntermediate(), &why)) {
      parsed = false;
      firstLog = why;
    } else {
      firstLog = again->getInfoLog();
      if (parsed) shader = std::move(again);
    }
  }
  if (log) *log = firstLog;
  if (!parsed) return nullptr;
  const glslang::TIntermediate* tree = shader->getIntermediate();
  const int version = tree->getVersion();
  if (tree->getProfile() == EEsProfile || version < 110 || version > 140) {
    if (log)
      *log = "ERROR: 0:1: '#version' : GLSL " + std::to_string(version) +
             (tree->getProfile() == EEsProfile ? " es" : "") + " is not supported (1.10 to 1.40 are)\n";
    return nullptr;
  }
  return shader;
}

bool compileShader(Library& lib, ShaderObject& shader, bool forwardCompatible) {
  shader.compiled = false;
  if (!processReady()) {
    shader.log = "ERROR: the GLSL front end could not start\n";
    return false;
  }
  std::string log;
  std::unique_ptr<glslang::TShader> parsed = parseShader(lib, shader.stage, shader.source, forwardCompatible, &log);
  shader.log = log;
  if (!parsed) return false;
  shader.compiled = true;
  shader.forwardCompatible = forwardCompatible;
  shader.compiledSource = shader.source;
  return true;
}

bool linkProgram(Library& lib, ProgramObject& program, bool forwardCompatible) {
  program.log.clear();
  if (!processReady()) {
    program.log = "ERROR: the GLSL front end could not start\n";
    return false;
  }
  if (program.shaders.empty()) {
    program.log = "ERROR: Linking: no shader objects are attached\n";
    return false;
  }
  // Every attached shader is parsed again from the text of its last
  // successful compile, so that a later ShaderSource or CompileShader does
  // not change what this link sees.
  std::vector<std::unique_ptr<glslang::TShader>> shaders;
  StageObjects objects;
  glslang::TProgram linker;
  for (uint32_t handle : program.shaders) {
    ShaderObject* s = findShader(lib, handle);
    if (!s) continue;
    if (!s->compiled) {
      program.log += "ERROR: Linking: " + std::string(s->stage == 0 ? "vertex" : s->stage == 1 ? "geometry" : "fragment") +
                     " shader " + std::to_string(handle) + " is not compiled\n";
      continue;
    }
    std::string log;
    auto parsed = parseShader(lib, s->stage, s->compiledSource, forwardCompatible, &log);
    if (!parsed) {
      program.log += log;
      continue;
    }
    dropUnreachedCalls(parsed->getIntermediate());
    linker.addShader(parsed.get());
    objects.objects[s->stage].push_back(parsed->getIntermediate());
    shaders.push_back(std::move(parsed));
  }
  if (!program.log.empty()) return false;
  // Checked before the front end's link, which keeps only what main
  // reaches; its own errors (a missing main and the like) come first.
  std::string checks;
  const bool initializersAgree = checkSharedGlobalInitializers(objects, &checks);
  const bool positionWritten = checkPositionWritten(objects, &checks);
  const std::set<std::string> producerWrites = outputsWrittenBy(objects.objects[objects.objects[1].empty() ? 0 : 1]);
  if (!linker.link(EShMsgDefault) && !onlyTexCoordSizeErrors(linker.getInfoLog())) {
    program.log = linker.getInfoLog();
    if (program.log.empty()) program.log = "ERROR: Linking failed\n";
    return false;
  }
  if (!initializersAgree || !positionWritten) {
    program.log = checks;
    return false;
  }
  const glslang::TIntermediate* stages[3] = {linker.getIntermediate(EShLangVertex),
                                             linker.getIntermediate(EShLangGeometry),
                                             linker.getIntermediate(EShLangFragment)};
  auto output = std::make_unique<LinkOutput>();
  if (!buildLinkOutput(lib, program, stages, *output, &program.log, &producerWrites)) return false;
  program.output = std::move(output);
  return true;
}

}  // namespace ztglsl
