// The runner's commands. Each [test] line is parsed as it runs; a failure
// is recorded and the run goes on, so that one file reports every probe
// that differs. A GL error after a command fails the file at that line.
#include "shader_test_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ztconf {

namespace {

// GL's values, as its headers give them.
constexpr unsigned kVendor = 0x1F00, kVersion = 0x1F02, kExtensions = 0x1F03, kGlslVersion = 0x8B8C;
constexpr unsigned kColorBufferBit = 0x4000, kDepthBufferBit = 0x0100;
constexpr unsigned kProjection = 0x1701, kModelview = 0x1700;
constexpr unsigned kFloat = 0x1406, kRgba = 0x1908, kUnsignedByte = 0x1401;
constexpr unsigned kPackAlignment = 0x0D05;
constexpr unsigned kVertexArray = 0x8074, kNormalArray = 0x8075, kColorArray = 0x8076, kTexCoordArray = 0x8078,
                   kSecondaryColorArray = 0x845E;
constexpr unsigned kTriangleStrip = 0x0005;
constexpr unsigned kVertexShader = 0x8B31, kFragmentShader = 0x8B30, kGeometryShader = 0x8DD9;
constexpr unsigned kCompileStatus = 0x8B81, kLinkStatus = 0x8B82, kInfoLogLength = 0x8B84;
constexpr unsigned kFlat = 0x1D00, kSmooth = 0x1D01;
constexpr unsigned kClipPlane0 = 0x3000;
constexpr unsigned kNoError = 0;
constexpr unsigned kInt = 0x1404, kUnsignedInt = 0x1405, kDepthComponent = 0x1902;
constexpr unsigned kTexture1d = 0x0DE0, kTexture2d = 0x0DE1, kTextureRectangle = 0x84F5, kTexture0 = 0x84C0;
constexpr unsigned kTextureMinFilter = 0x2801, kTextureMagFilter = 0x2800, kNearest = 0x2600,
                   kNearestMipmapNearest = 0x2700, kRgba8 = 0x8058;
constexpr unsigned kTextureCompareMode = 0x884C, kCompareRToTexture = 0x884E, kTextureCompareFunc = 0x884D,
                   kGreater = 0x0204;
constexpr unsigned kTextureWrapS = 0x2802, kTextureWrapT = 0x2803, kClampToEdge = 0x812F;
constexpr unsigned kLight0 = 0x4000;
// kInvalidIndex is what GL stores for a uniform name it does not know; setBlockMember tests for
// it.
constexpr unsigned kActiveUniformBlocks = 0x8A36, kUniformBlockDataSize = 0x8A40, kUniformBuffer = 0x8A11,
                   kUniformOffset = 0x8A3B, kUniformArrayStride = 0x8A3C, kUniformMatrixStride = 0x8A3D,
                   kUniformIsRowMajor = 0x8A3E, kInvalidIndex = 0xFFFFFFFFu, kStaticDraw = 0x88E4;

// One row of a table that maps a word of the test file to GL's value for it.
struct Named {
  const char* name;
  unsigned value;
};

// Old and new names may share a value: GL_CLIP_PLANE0 and GL_CLIP_DISTANCE0 are both 0x3000. A
// name not listed here makes "enable" or "disable" fail as not handled rather than as malformed.
const Named kCapabilities[] = {
    {"GL_VERTEX_PROGRAM_TWO_SIDE", 0x8643}, {"GL_VERTEX_PROGRAM_POINT_SIZE", 0x8642},
    {"GL_PROGRAM_POINT_SIZE", 0x8642},      {"GL_CLIP_PLANE0", 0x3000},
    {"GL_CLIP_PLANE1", 0x3001},             {"GL_CLIP_PLANE2", 0x3002},
    {"GL_CLIP_PLANE3", 0x3003},             {"GL_CLIP_PLANE4", 0x3004},
    {"GL_CLIP_PLANE5", 0x3005},             {"GL_CLIP_PLANE6", 0x3006},
    {"GL_CLIP_PLANE7", 0x3007},             {"GL_CLIP_DISTANCE0", 0x3000},
    {"GL_CLIP_DISTANCE1", 0x3001},          {"GL_CLIP_DISTANCE2", 0x3002},
    {"GL_CLIP_DISTANCE3", 0x3003},          {"GL_CLIP_DISTANCE4", 0x3004},
    {"GL_CLIP_DISTANCE5", 0x3005},          {"GL_CLIP_DISTANCE6", 0x3006},
    {"GL_CLIP_DISTANCE7", 0x3007},          {"GL_DEPTH_TEST", 0x0B71},
    {"GL_BLEND", 0x0BE2},                   {"GL_CULL_FACE", 0x0B44},
    {"GL_SCISSOR_TEST", 0x0C11},            {"GL_STENCIL_TEST", 0x0B90},
    {"GL_DITHER", 0x0BD0},                  {"GL_MULTISAMPLE", 0x809D},
    {"GL_POLYGON_OFFSET_FILL", 0x8037},     {"GL_LINE_SMOOTH", 0x0B20},
    {"GL_POINT_SMOOTH", 0x0B10},            {"GL_POLYGON_SMOOTH", 0x0B41},
    {"GL_FRAMEBUFFER_SRGB", 0x8DB9},        {"GL_POINT_SPRITE", 0x8861},
    {"GL_COLOR_LOGIC_OP", 0x0BF2},          {"GL_ALPHA_TEST", 0x0BC0},
};

// A limit missing from this table fails the file instead of skipping it, so a gap in the runner
// does not pass for a lack in the context.
const Named kLimits[] = {
    {"GL_MAX_VARYING_COMPONENTS", 0x8B4B},        {"GL_MAX_VARYING_FLOATS", 0x8B4B},
    {"GL_MAX_VARYING_VECTORS", 0x8DFC},           {"GL_MAX_VERTEX_ATTRIBS", 0x8869},
    {"GL_MAX_VERTEX_UNIFORM_COMPONENTS", 0x8B4A}, {"GL_MAX_FRAGMENT_UNIFORM_COMPONENTS", 0x8B49},
    {"GL_MAX_TEXTURE_IMAGE_UNITS", 0x8872},       {"GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS", 0x8B4C},
    {"GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS", 0x8B4D}, {"GL_MAX_CLIP_PLANES", 0x0D32},
    {"GL_MAX_CLIP_DISTANCES", 0x0D32},            {"GL_MAX_DRAW_BUFFERS", 0x8824},
    {"GL_MAX_TEXTURE_COORDS", 0x8871},
};

// texparameter TARGET NAME VALUE: the target, the parameter and its values.
const Named kTextureTargets[] = {{"1D", kTexture1d}, {"2D", kTexture2d}, {"Rect", kTextureRectangle}};

struct TextureParameter {
  const char* name;
  unsigned parameter;
  // When true, as for lod_bias, the value is parsed as a number and sent through glTexParameterf;
  // otherwise it is looked up in kTextureValues.
  bool isFloat;  // the value is a number, not one of the names below
};
const TextureParameter kTextureParameters[] = {
    {"compare_func", kTextureCompareFunc, false}, {"depth_mode", 0x884B, false},
    {"min", kTextureMinFilter, false},            {"mag", kTextureMagFilter, false},
    {"wrap_s", kTextureWrapS, false},             {"wrap_t", kTextureWrapT, false},
    {"wrap_r", 0x8072, false},       {"compare_mode", kTextureCompareMode, false},
    {"lod_bias", 0x8501, true},      {"base_level", 0x813C, true}, {"max_level", 0x813D, true},
};
// One table serves every named parameter, so the pairing is not checked here: "min repeat" would
// reach GL, and run() would report the error GL raises.
const Named kTextureValues[] = {
    {"never", 0x0200},          {"less", 0x0201},
    {"equal", 0x0202},          {"lequal", 0x0203},
    {"greater", kGreater},      {"notequal", 0x0205},
    {"gequal", 0x0206},         {"always", 0x0207},
    {"intensity", 0x8049},      {"luminance", 0x1909},
    {"alpha", 0x1906},          {"red", 0x1903},
    {"nearest", kNearest},      {"linear", 0x2601},
    {"nearest_mipmap_nearest", kNearestMipmapNearest}, {"linear_mipmap_nearest", 0x2701},
    {"nearest_mipmap_linear", 0x2702}, {"linear_mipmap_linear", 0x2703},
    {"repeat", 0x2901},         {"clamp_to_edge", kClampToEdge},
    {"clamp_to_border", 0x812D}, {"none", 0},
    {"compare_r_to_texture", kCompareRToTexture},
};

const Named kLightParameters[] = {{"GL_AMBIENT", 0x1200},  {"GL_DIFFUSE", 0x1201},        {"GL_SPECULAR", 0x1202},
                                  {"GL_POSITION", 0x1203}, {"GL_SPOT_DIRECTION", 0x1204}};

// Hint targets and modes share this table; "hint" looks both of its words up here.
const Named kHints[] = {{"GL_FRAGMENT_SHADER_DERIVATIVE_HINT", 0x8B8B}, {"GL_PERSPECTIVE_CORRECTION_HINT", 0x0C50},
                        {"GL_NICEST", 0x1102}, {"GL_FASTEST", 0x1101}, {"GL_DONT_CARE", 0x1100}};

const Named kPrimitives[] = {
    {"GL_POINTS", 0x0000},         {"GL_LINES", 0x0001},     {"GL_LINE_LOOP", 0x0002},
    {"GL_LINE_STRIP", 0x0003},     {"GL_TRIANGLES", 0x0004}, {"GL_TRIANGLE_STRIP", 0x0005},
    {"GL_TRIANGLE_FAN", 0x0006},   {"GL_QUADS", 0x0007},     {"GL_QUAD_STRIP", 0x0008},
    {"GL_POLYGON", 0x0009},
};

// N comes from the array itself, so a table can grow without a count to update. The match is exact
// and case-sensitive, and *value is left untouched when the name is not found.
template <size_t N>
bool lookUp(const Named (&table)[N], const std::string& name, unsigned* value) {
  for (const Named& n : table) {
    if (name == n.name) {
      *value = n.value;
      return true;
    }
  }
  return false;
}

// "probe rect rgba (0, 0, 4, 4) (0.0, 1.0, 0.0, 1.0)" -> words without the
// brackets and commas.
std::vector<std::string> words(const std::string& text) {
  // Works on a copy, since the caller's text is still needed for messages. Square brackets stay,
  // so a uniform name such as "colors[2]" remains one word.
  std::string s = text;
  for (char& c : s) {
    if (c == '(' || c == ')' || c == ',') c = ' ';
  }
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The whole word must be a number: "1.0" passes, "1.0x" and "" do not. *v is written even on
// failure, so callers use it only after true.
bool toDouble(const std::string& s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && *end == 0;
}

bool toLong(const std::string& s, long long* v) {
  char* end = nullptr;
  // Hex needs at least one character after "0x". Other words are read in base 10, so "010" is ten,
  // not octal eight.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  *v = std::strtoll(s.c_str(), &end, hex ? 16 : 10);
  if (end != s.c_str() && *end == 0) return true;
  // Unsigned values beyond the signed range.
  *v = static_cast<long long>(std::strtoull(s.c_str(), &end, hex ? 16 : 10));
  return end != s.c_str() && *end == 0;
}

// Numbers from words[first] on; false when one is not a number.
bool numbers(const std::vector<std::string>& w, size_t first, std::vector<double>* out) {
  // Clearing first lets command() reuse one vector for several attempts. With no words left the
  // result is true and empty, so callers check the count themselves.
  out->clear();
  for (size_t i = first; i < w.size(); ++i) {
    double v;
    if (!toDouble(w[i], &v)) return false;
    out->push_back(v);
  }
  return true;
}

// A compile or link log's first line that says something, with the
// numbers that name places taken out ("ERROR: 0:12: 'x' : ..." ->
// "ERROR: 'x' : ...").
std::string logKind(const std::string& log) {
  // Turns a log into a short key under which files that fail alike can be grouped. Only digits
  // that form a place are dropped; other numbers in the message stay.
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      // "0:12:" or "0:12(3):" or "(12)"
      size_t j = i;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      // A place needs digits, a colon and digits again. In "0:12(3): error" j stops at 1 and k at
      // 4; the brackets take k to 7, the colon and the blank to 9, and copying goes on at "error".
      // In "12: x" no digit follows the colon, so it is kept.
      if (j > i && j < line.size() && line[j] == ':') {
        size_t k = j + 1;
        while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
        if (k > j + 1) {
          if (k < line.size() && line[k] == '(') {
            size_t close = line.find(')', k);
            if (close != std::string::npos) k = close + 1;
          }
          if (k < line.size() && line[k] == ':') ++k;
          while (k < line.size() && line[k] == ' ') ++k;
          i = k;
          continue;
        }
      }
      out += line[i++];
    }
    size_t b = out.find_first_not_of(" \t\r");
    // Nothing but blanks was left, so the next line is tried.
    if (b == std::string::npos) continue;
    out = out.substr(b);
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    // Keeps the key short, however long the message is.
    if (out.size() > 160) out.resize(160);
    return out;
  }
  return "(no log)";
}

// "%.4g" drops trailing zeros: 1.0 prints as "1" and 0.50196 as "0.502".
std::string colour(const double* c, int channels) {
  std::string out = "(";
  char v[32];
  for (int i = 0; i < channels; ++i) {
    std::snprintf(v, sizeof v, "%s%.4g", i ? ", " : "", c[i]);
    out += v;
  }
  return out + ")";
}

// Scales bytes to 0..1 so that both sides of a probe message read alike: 128 / 255 prints as
// 0.502. c has room for four channels, the most that a probe asks for.
std::string colour(const unsigned char* p, int channels) {
  double c[4];
  for (int i = 0; i < channels; ++i) c[i] = p[i] / 255.0;
  return colour(c, channels);
}

const char* stageName(ShaderSource::Stage s) {
  switch (s) {
    case ShaderSource::Vertex: return "vertex";
    case ShaderSource::Geometry: return "geometry";
    default: return "fragment";
  }
}

// Runs one parsed file against a current context and is used once. run() checks the requirements,
// builds the program, then sends each test line through command(). The methods share line_ for
// messages, report_ for the result and frame_ as a cached copy of the colour buffer.
class Runner {
 public:
  // frame_ is sized from the full window before SIZE shrinks width_ and height_, so it can hold
  // any read. With SIZE 100 100 in a 250 x 250 window it has 250000 bytes, of which 40000 are
  // used. A SIZE larger than the window leaves the window's size in place.
  Runner(const Gl& gl, const ShaderTestFile& file, int width, int height)
      : gl_(gl), file_(file), width_(width), height_(height), frame_(static_cast<size_t>(width) * height * 4) {
    // "SIZE W H": the file draws into and probes that much of the window.
    if (file.width > 0 && file.width < width_) width_ = file.width;
    if (file.height > 0 && file.height < height_) height_ = file.height;
    for (float& t : tolerance_) t = kProbeTolerance;
  }

  RunReport run() {
    if (!checkRequirements()) return report_;
    // Expected errors are gathered before the build because buildProgram acts on them; by the time
    // command() meets these lines they have nothing left to do.
    for (const TestLine& t : file_.test) {
      if (t.text == "link error") expectLinkError_ = true;
      if (t.text == "compile error") expectCompileError_ = true;
    }
    // Matches the viewport to the size that drawRect and the probes compute with.
    gl_.Viewport(0, 0, width_, height_);
    // False means the report is already final. True with program_ still 0 means that a shader
    // failed to compile as the file expects, so there is nothing to draw with and the commands are
    // not run.
    if (!buildProgram()) return report_;
    if (program_ == 0) {
      finish();
      return report_;
    }
    for (const TestLine& t : file_.test) {
      line_ = t.line;
      command(t.text);
      // Asking after each command ties an error to the line that caused it.
      unsigned error = gl_.GetError();
      if (error != kNoError) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", error);
        fail(std::string("GL error ") + hex + " after " + verb(t.text), std::string("GL error ") + hex + " after: " + t.text);
        // GL may hold more than one error flag. They are drained here so that the next command is
        // not blamed for what this one left behind.
        while (gl_.GetError() != kNoError) {
        }
      }
    }
    finish();
    return report_;
  }

 private:
  // Records a failure without stopping the run. The kind comes from the first failure, since later
  // ones often follow from it, while every message is kept. line_ must already name the line at
  // fault.
  void fail(const std::string& kind, const std::string& message) {
    if (report_.outcome != Outcome::Fail) report_.kind = kind;
    report_.outcome = Outcome::Fail;
    report_.messages.push_back("line " + std::to_string(line_) + ": " + message);
  }

  // Used by checkRequirements alone, before any GL object exists, so its callers can return at
  // once with nothing to release.
  void skip(const std::string& message) {
    report_.outcome = Outcome::Skip;
    report_.kind = "skip: " + message;
    report_.messages.push_back("skip: " + message);
  }

  // The first two words, so that failures group by command and not by numbers: "probe rect rgba
  // (0, 0, 4, 4)" gives "probe rect".
  static std::string verb(const std::string& text) {
    std::vector<std::string> w = words(text);
    std::string v;
    for (size_t i = 0; i < w.size() && i < 2; ++i) {
      if (i) v += ' ';
      v += w[i];
    }
    return v;
  }

  void finish() {
    if (!textures_.empty()) gl_.DeleteTextures(static_cast<int>(textures_.size()), textures_.data());
    if (!buffers_.empty()) gl_.DeleteBuffers(static_cast<int>(buffers_.size()), buffers_.data());
    if (program_) {
      // GL keeps a deleted program alive while it is current, so it is taken out of use first.
      gl_.UseProgram(0);
      gl_.DeleteProgram(program_);
    }
  }

  // ---- [require] ----
  static int versionOf(const unsigned char* s) {
    // GL returns null for a string it does not support. Version 0 then fails any ">=" requirement,
    // and the file is skipped.
    if (!s) return 0;
    const char* p = reinterpret_cast<const char*>(s);
    // "OpenGL ES 3.0 ..." and the like: the first digit starts the version.
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    char* end = nullptr;
    long major = std::strtol(p, &end, 10);
    long minor = 0;
    if (*end == '.') {
      const char* m = end + 1;
      minor = std::strtol(m, &end, 10);
      // Brings the minor number to two digits, the scale parseVersion uses: "4.60" gives 460,
      // "2.1" gives 210 and "1.300" gives 130. In "4.5.0" strtol stops at the second dot, so the
      // result is 450.
      if (end - m == 1) minor *= 10;
      if (end - m > 2) minor /= 10;
    }
    return static_cast<int>(major * 100 + minor);
  }

  // The context's value stands on the left of the operator and the file's on the right: "GL >=
  // 3.0" on a 4.6 context asks 460 >= 300.
  static bool compare(int have, Compare c, int want) {
    switch (c) {
      case Compare::Less: return have < want;
      case Compare::LessEqual: return have <= want;
      case Compare::Equal: return have == want;
      case Compare::NotEqual: return have != want;
      case Compare::GreaterEqual: return have >= want;
      case Compare::Greater: return have > want;
    }
    return false;
  }

  // Compares whole words, because one extension's name can begin another's: a plain text search
  // for GL_EXT_texture would also find GL_EXT_texture3D. A null list counts as no extensions.
  bool hasExtension(const std::string& name) {
    const unsigned char* s = gl_.GetString(kExtensions);
    if (!s) return false;
    std::istringstream in(reinterpret_cast<const char*>(s));
    std::string w;
    while (in >> w) {
      if (w == name) return true;
    }
    return false;
  }

  // Returns true when the file can run. An unmet requirement skips the file and returns at once,
  // so only the first is reported; a limit the runner has no enum for is a failure instead.
  bool checkRequirements() {
    glVersion_ = versionOf(gl_.GetString(kVersion));
    glslVersion_ = versionOf(gl_.GetString(kGlslVersion));
    for (const Requirement& r : file_.requirements) {
      line_ = r.line;
      switch (r.kind) {
        case Requirement::GlVersion:
          if (!compare(glVersion_, r.compare, r.value)) {
            skip("GL version " + std::to_string(glVersion_) + " of the context does not meet the requirement");
            return false;
          }
          break;
        case Requirement::GlslVersion:
          if (!compare(glslVersion_, r.compare, r.value)) {
            skip("GLSL version " + std::to_string(glslVersion_) + " of the context does not meet the requirement");
            return false;
          }
          break;
        case Requirement::Extension:
          // absent is true for "!GL_ARB_foo". The two being equal means either present but
          // unwanted or wanted but missing, and both skip the file.
          if (hasExtension(r.name) == r.absent) {
            skip(r.name + (r.absent ? " present" : " missing"));
            return false;
          }
          break;
        case Requirement::Limit: {
          unsigned e;
          if (!lookUp(kLimits, r.name, &e)) {
            fail("requirement not handled by the runner", "limit " + r.name + " not known to the runner");
            return false;
          }
          // GL leaves this untouched if it refuses the enum, so the limit then counts as 0.
          int v = 0;
          gl_.GetIntegerv(e, &v);
          if (!compare(v, r.compare, r.value)) {
            skip(r.name + " is " + std::to_string(v));
            return false;
          }
          break;
        }
      }
    }
    if (file_.memoryBound) {
      skip("the runner does not bound its memory (rlimit)");
      return false;
    }
    for (const ShaderSource& s : file_.shaders) {
      // Geometry shaders entered the core language with GLSL 1.50, so this holds even for a file
      // that states no version requirement.
      if (s.stage == ShaderSource::Geometry && glslVersion_ < 150) {
        skip("the context offers no geometry shaders");
        return false;
      }
    }
    // Checked up front because uniform() calls the unsigned functions without a test of its own.
    if ((usesUnsigned() && !gl_.Uniform1uiv)) {
      skip("the context has no unsigned uniforms");
      return false;
    }
    (void)kVendor;
    return true;
  }

  bool usesUnsigned() const {
    for (const TestLine& t : file_.test) {
      // rfind with position 0 looks only at the start of the text, which makes it a prefix test.
      // "uniform uvec" covers uvec2 to uvec4.
      if (t.text.rfind("uniform uint", 0) == 0 || t.text.rfind("uniform uvec", 0) == 0) return true;
    }
    return false;
  }

  // ---- shaders ----
  std::string sourceOf(const ShaderSource& s) const {
    std::string text;
    if (s.passthrough) {
      // GLSL 1.30 brought "in" for vertex inputs. A file that names no version has glslVersion 0
      // and gets the older "attribute".
      text = file_.glslVersion >= 130 ? "in vec4 piglit_vertex;\n" : "attribute vec4 piglit_vertex;\n";
      text += "void main() { gl_Position = piglit_vertex; }\n";
    } else {
      text = s.text;
    }
    // A shader without a #version line gets the file's required version,
    // as the files are written for.
    if (text.find("#version") == std::string::npos && file_.glslVersion > 0) {
      // #version must come before any other code, so it goes in front. The added line moves the
      // numbers in the compile log on by one from the section's own text.
      text = "#version " + std::to_string(file_.glslVersion) + "\n" + text;
    }
    return text;
  }

  // Compiles every shader, links them and puts the program in use. Returns false when the run is
  // over, either by a failure or because an expected link error was checked, and true when run()
  // may go on.
  bool buildProgram() {
    std::vector<unsigned> shaders;
    bool compiled = true;
    for (const ShaderSource& s : file_.shaders) {
      // s.line is the first line of the shader's text, so one less is its "[... shader]" header.
      line_ = s.line - 1;
      unsigned type = s.stage == ShaderSource::Vertex ? kVertexShader
                      : s.stage == ShaderSource::Geometry ? kGeometryShader
                                                          : kFragmentShader;
      unsigned shader = gl_.CreateShader(type);
      if (!shader) {
        fail("glCreateShader returned 0", std::string("glCreateShader(") + stageName(s.stage) + ") returned 0");
        return false;
      }
      std::string text = sourceOf(s);
      const char* p = text.c_str();
      gl_.ShaderSource(shader, 1, &p, nullptr);
      gl_.CompileShader(shader);
      int ok = 0;
      gl_.GetShaderiv(shader, kCompileStatus, &ok);
      if (!ok) {
        std::string log = shaderLog(shader);
        compiled = false;
        // A file that expects a link error also accepts a compile error, since either way there is
        // no linked program.
        if (!expectCompileError_ && !expectLinkError_) {
          fail(std::string("compile: ") + stageName(s.stage) + ": " + logKind(log),
               std::string("the ") + stageName(s.stage) + " shader did not compile: " + log);
        }
      }
      // Kept even when it did not compile, so that it is deleted below. The loop goes on too, so
      // that each stage with an error is reported in the same run.
      shaders.push_back(shader);
    }
    if (!compiled) {
      for (unsigned s : shaders) gl_.DeleteShader(s);
      // fail() was called only if the compile error was not expected; otherwise the outcome is
      // unchanged and program_ stays 0.
      if (report_.outcome == Outcome::Fail) return false;
      // The error the file expects, found when the shader compiled; a
      // program that does not compile does not link either.
      return true;
    }
    if (expectCompileError_) {
      line_ = lineOf("compile error");
      fail("compiled, a compile error was expected", "every shader compiled; the file expects a compile error");
      for (unsigned s : shaders) gl_.DeleteShader(s);
      return false;
    }
    program_ = gl_.CreateProgram();
    for (unsigned s : shaders) gl_.AttachShader(program_, s);
    // Attribute locations take effect at the next link, so they are set before glLinkProgram.
    // Naming an attribute that the program lacks is no error.
    gl_.BindAttribLocation(program_, 0, "piglit_vertex");
    gl_.BindAttribLocation(program_, 1, "piglit_texcoord");
    gl_.LinkProgram(program_);
    // Deleting an attached shader only marks it; GL frees it when the program lets go of it.
    for (unsigned s : shaders) gl_.DeleteShader(s);
    int ok = 0;
    gl_.GetProgramiv(program_, kLinkStatus, &ok);
    // Either result ends the run here. A failed link leaves the report without a failure, and a
    // successful one is the failure.
    if (expectLinkError_) {
      if (ok) {
        line_ = lineOf("link error");
        fail("linked, a link error was expected", "the program linked; the file expects a link error");
      }
      gl_.DeleteProgram(program_);
      program_ = 0;
      return false;
    }
    if (!ok) {
      // A link error belongs to no single shader, so it is reported at the first line of the test,
      // or at the last shader's header if there is no test.
      line_ = file_.test.empty() ? line_ : file_.test.front().line;
      std::string log = programLog(program_);
      fail("link: " + logKind(log), "the program did not link: " + log);
      return false;
    }
    // Kept beyond the note, because probeKind names a later probe failure after this log.
    linkLog_ = programLog(program_);
    if (!linkLog_.empty()) report_.notes.push_back("the program linked with a log: " + linkLog_);
    gl_.UseProgram(program_);
    // Clears out what building left, so that the first command is not blamed for it.
    unsigned error = gl_.GetError();
    if (error != kNoError) {
      fail("GL error after linking", "GL error " + std::to_string(error) + " after linking and using the program");
      return false;
    }
    bindUniformBlocks();
    // -1 means the program does not use the name, and drawRect then feeds the fixed-function array
    // instead.
    vertexAttrib_ = gl_.GetAttribLocation(program_, "piglit_vertex");
    texcoordAttrib_ = gl_.GetAttribLocation(program_, "piglit_texcoord");
    return true;
  }

  // Every uniform block of the program gets a zeroed buffer of its size at
  // the binding of its own index; "uniform" commands then write the
  // members into it at the offsets the program reports.
  void bindUniformBlocks() {
    // Without these functions buffers_ stays empty, which makes setBlockMember return false at
    // once.
    if (!gl_.GetActiveUniformBlockiv || !gl_.UniformBlockBinding || !gl_.GenBuffers || !gl_.BindBufferBase ||
        !gl_.BufferData)
      return;
    int blocks = 0;
    gl_.GetProgramiv(program_, kActiveUniformBlocks, &blocks);
    for (int b = 0; b < blocks; ++b) {
      int size = 0;
      gl_.GetActiveUniformBlockiv(program_, static_cast<unsigned>(b), kUniformBlockDataSize, &size);
      // Block b, binding b and buffers_[b] share one index. setBlockMember depends on this when it
      // picks a buffer by the block index that GL reports.
      gl_.UniformBlockBinding(program_, static_cast<unsigned>(b), static_cast<unsigned>(b));
      unsigned buffer = 0;
      gl_.GenBuffers(1, &buffer);
      buffers_.push_back(buffer);
      // The buffer is given 16 bytes if GL reports no size, so it is never empty. Zeros make a
      // member that the file does not set read as 0.
      std::vector<unsigned char> zero(static_cast<size_t>(size > 0 ? size : 16), 0);
      gl_.BindBuffer(kUniformBuffer, buffer);
      gl_.BufferData(kUniformBuffer, static_cast<long>(zero.size()), zero.data(), kStaticDraw);
      gl_.BindBufferBase(kUniformBuffer, static_cast<unsigned>(b), buffer);
    }
    // Clears the general binding only; the indexed bindings that the program reads from stay.
    if (blocks > 0) gl_.BindBuffer(kUniformBuffer, 0);
  }

  // A member of a uniform block, "s.v[2]" or "colors[1]": its 32-bit words
  // written where the program lays them out. False when no block has it.
  bool setBlockMember(const std::string& name, int cols, int rows, int count, const unsigned* words) {
    if (buffers_.empty() || !gl_.GetUniformIndices || !gl_.GetActiveUniformsiv || !gl_.BufferSubData) return false;
    // "colors[2]": the array's uniform is "colors[0]", two strides on.
    std::string base = name;
    int element = 0;
    // Only a closing bracket at the end of the name selects an element: "colors[2]" gives element
    // 2 of "colors[0]", while "s[1].v" is looked up as written. rfind takes the last bracket, so
    // an earlier index stays in the name. The name must not be empty, which holds because it is a
    // word of the command.
    const size_t open = base.back() == ']' ? base.rfind('[') : std::string::npos;
    if (open != std::string::npos) {
      element = std::atoi(base.c_str() + open + 1);
      base = base.substr(0, open) + "[0]";
    }
    unsigned index = kInvalidIndex;
    const char* p = base.c_str();
    gl_.GetUniformIndices(program_, 1, &p, &index);
    if (index == kInvalidIndex) return false;
    int block = -1, offset = 0, arrayStride = 0, matrixStride = 0, rowMajor = 0;
    gl_.GetActiveUniformsiv(program_, 1, &index, 0x8A3A /* GL_UNIFORM_BLOCK_INDEX */, &block);
    // GL reports block -1 for a uniform outside any block. The upper bound keeps the index within
    // the buffers made by bindUniformBlocks.
    if (block < 0 || static_cast<size_t>(block) >= buffers_.size()) return false;
    gl_.GetActiveUniformsiv(program_, 1, &index, kUniformOffset, &offset);
    gl_.GetActiveUniformsiv(program_, 1, &index, kUniformArrayStride, &arrayStride);
    gl_.GetActiveUniformsiv(program_, 1, &index, kUniformMatrixStride, &matrixStride);
    gl_.GetActiveUniformsiv(program_, 1, &index, kUniformIsRowMajor, &rowMajor);
    gl_.BindBuffer(kUniformBuffer, buffers_[static_cast<size_t>(block)]);
    const int perElement = cols * rows;
    for (int e = 0; e < count; ++e) {
      // With offset 16, a stride of 16 and "colors[2]", the first value goes to 16 + 2 * 16 = 48.
      // A member that is no array has stride 0, so it stays at its offset.
      const long at = offset + static_cast<long>(element + e) * arrayStride;
      const unsigned* w = words + static_cast<size_t>(e) * static_cast<size_t>(perElement);
      // A scalar or vector comes in as one column. Its components lie next to each other in the
      // block, so one write of rows * 4 bytes covers it.
      if (cols == 1) {
        gl_.BufferSubData(kUniformBuffer, at, static_cast<long>(rows * 4), w);
        continue;
      }
      for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
          // The file lists a matrix column by column, so the source word is c * rows + r in both
          // layouts; only the place differs. With a stride of 16, column 1 and row 2 land 24 bytes
          // in when column-major and 36 when row-major.
          const long place = rowMajor ? at + r * matrixStride + c * 4 : at + c * matrixStride + r * 4;
          gl_.BufferSubData(kUniformBuffer, place, 4, w + c * rows + r);
        }
      }
    }
    gl_.BindBuffer(kUniformBuffer, 0);
    return true;
  }

  // Callers ask for a text only after run() has found it in the test, so the 0 is a fallback.
  int lineOf(const char* text) const {
    for (const TestLine& t : file_.test) {
      if (t.text == text) return t.line;
    }
    return 0;
  }

  // GL's length counts the closing null, and written does not, so the second resize drops it. The
  // buffer has at least one byte, which keeps &log[0] valid for an empty log. programLog works the
  // same way.
  std::string shaderLog(unsigned shader) {
    int length = 0;
    gl_.GetShaderiv(shader, kInfoLogLength, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    int written = 0;
    gl_.GetShaderInfoLog(shader, static_cast<int>(log.size()), &written, &log[0]);
    log.resize(static_cast<size_t>(written > 0 ? written : 0));
    return log;
  }

  std::string programLog(unsigned program) {
    int length = 0;
    gl_.GetProgramiv(program, kInfoLogLength, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    int written = 0;
    gl_.GetProgramInfoLog(program, static_cast<int>(log.size()), &written, &log[0]);
    log.resize(static_cast<size_t>(written > 0 ? written : 0));
    return log;
  }

  // ---- [test] ----
  void command(const std::string& line) {
    // A ';' may end a command ("uniform float i 2.0;").
    const std::string text = !line.empty() && line.back() == ';' ? line.substr(0, line.size() - 1) : line;
    // The words choose the branch below, and the first match wins, so a narrower form has to stand
    // before a wider one. Wrong arguments go to bad(), names the runner lacks go to unknown(), and
    // both let the run continue.
    std::vector<std::string> w = words(text);
    // A line of only brackets, commas or ";" has no words. Leaving here lets the tests below read
    // w[0].
    if (w.empty()) return bad(line);
    std::vector<double> v;
    auto starts = [&](std::initializer_list<const char*> prefix) {
      if (w.size() < prefix.size()) return false;
      size_t i = 0;
      for (const char* p : prefix) {
        if (w[i++] != p) return false;
      }
      return true;
    };
    if (starts({"clear", "color"})) {
      if (!numbers(w, 2, &v) || v.size() != 4) return bad(text);
      gl_.ClearColor(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3]));
      // Remembered so that probeKind can recognise a pixel that still shows the clear colour.
      for (int c = 0; c < 4; ++c) clearColour_[c] = v[static_cast<size_t>(c)];
    } else if (starts({"clear", "depth"})) {
      if (!numbers(w, 2, &v) || v.size() != 1) return bad(text);
      gl_.ClearDepth(v[0]);
    } else if (w.size() == 1 && w[0] == "clear") {
      gl_.Clear(kColorBufferBit | kDepthBufferBit);
      // Whatever changes the colour buffer must reset this, or the next probe compares against the
      // old copy.
      frameRead_ = false;
    } else if (starts({"draw", "rect"})) {
      // draw rect [ortho] X Y W H; draw rect tex X Y W H TX TY TW TH
      bool ortho = w.size() > 2 && w[2] == "ortho";
      // The keyword moves the first number from word 2 to word 3, and "tex" asks for eight numbers
      // rather than four. drawRect later knows the tex form by that count.
      bool tex = w.size() > 2 && w[2] == "tex";
      if (!numbers(w, ortho || tex ? 3 : 2, &v) || v.size() != (tex ? 8u : 4u)) return bad(text);
      drawRect(ortho, v);
    } else if (starts({"draw", "arrays"})) {
      unsigned mode;
      long long first, count;
      if (w.size() != 5 || !lookUp(kPrimitives, w[2], &mode) || !toLong(w[3], &first) || !toLong(w[4], &count))
        return bad(text);
      drawArrays(mode, static_cast<int>(first), static_cast<int>(count));
    } else if (w.size() >= 1 && w[0] == "uniform") {
      uniform(w, text);
    } else if (w.size() == 1 && w[0] == "ortho") {
      // Makes one unit equal one pixel: in a 250 x 250 window x and y run from 0 to 250, with the
      // origin at the lower left.
      projection(false, {0.0, static_cast<double>(width_), 0.0, static_cast<double>(height_), -1.0, 1.0});
    } else if (w[0] == "ortho") {
      if (!numbers(w, 1, &v) || (v.size() != 4 && v.size() != 6)) return bad(text);
      // Four numbers leave out near and far, which become -1 and 1; projection() needs all six.
      if (v.size() == 4) v.insert(v.end(), {-1.0, 1.0});
      projection(false, v);
    } else if (w[0] == "frustum") {
      if (!numbers(w, 1, &v) || v.size() != 6) return bad(text);
      projection(true, v);
    } else if (starts({"shade", "model"}) && w.size() == 3) {
      if (w[2] != "smooth" && w[2] != "flat") return bad(text);
      gl_.ShadeModel(w[2] == "flat" ? kFlat : kSmooth);
    } else if ((w[0] == "enable" || w[0] == "disable") && w.size() == 2) {
      unsigned cap;
      if (!lookUp(kCapabilities, w[1], &cap)) return unknown(text);
      (w[0] == "enable" ? gl_.Enable : gl_.Disable)(cap);
    } else if (starts({"clip", "plane"})) {
      long long plane;
      // Seven words are "clip", "plane", the index and four numbers. The range 0 to 7 keeps the
      // sum with kClipPlane0 within the eight planes GL has names for.
      if (w.size() != 7 || !toLong(w[2], &plane) || !numbers(w, 3, &v) || plane < 0 || plane > 7) return bad(text);
      const double equation[4] = {v[0], v[1], v[2], v[3]};
      gl_.ClipPlane(kClipPlane0 + static_cast<unsigned>(plane), equation);
    } else if (starts({"probe", "depth"})) {
      // Has to come before the general probe branch, where "depth" is not a colour format and
      // would be refused.
      probeDepth(w, text);
    } else if (w[0] == "probe" || starts({"relative", "probe"})) {
      probe(w, text);
    } else if (w[0] == "texture") {
      texture(w, text);
    } else if (w[0] == "texparameter") {
      textureParameter(w, text);
    } else if (w[0] == "tolerance") {
      if (!numbers(w, 1, &v) || (v.size() != 1 && v.size() != 4)) return bad(text);
      // One number applies to all channels; four set red, green, blue and alpha apart. The values
      // hold until the next "tolerance" line.
      for (size_t c = 0; c < 4; ++c) tolerance_[c] = static_cast<float>(v[v.size() == 1 ? 0 : c]);
    } else if (w[0] == "color") {
      if (!numbers(w, 1, &v) || v.size() != 4) return bad(text);
      gl_.Color4f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                  static_cast<float>(v[3]));
    } else if (w[0] == "light") {
      // light N GL_POSITION float X Y Z W
      long long n;
      unsigned parameter;
      if (w.size() < 5 || !toLong(w[1], &n) || n < 0 || n > 7 || !lookUp(kLightParameters, w[2], &parameter) ||
          w[3] != "float" || !numbers(w, 4, &v) || v.empty() || v.size() > 4)
        return bad(text);
      // Numbers left out keep these defaults. With three given, w stays 1, which makes a
      // GL_POSITION a point in space and not a direction.
      float f[4] = {0, 0, 0, 1};
      for (size_t c = 0; c < v.size(); ++c) f[c] = static_cast<float>(v[c]);
      gl_.Lightfv(kLight0 + static_cast<unsigned>(n), parameter, f);
    } else if (w[0] == "hint") {
      unsigned target, mode;
      if (w.size() != 3 || !lookUp(kHints, w[1], &target) || !lookUp(kHints, w[2], &mode)) return bad(text);
      gl_.Hint(target, mode);
    } else if (text == "link error" || text == "link success" || text == "compile error") {
      // Checked when the program was built.
    } else {
      unknown(text);
    }
  }

  void bad(const std::string& text) { fail("command malformed", "command not understood: " + text); }
  // The verb goes into the kind, so that files which need the same command group together; the
  // message carries the full text.
  void unknown(const std::string& text) {
    fail("command not handled by the runner: " + verb(text), "command not handled by the runner: " + text);
  }

  // Reads six values, so callers must have filled them all. Each call replaces the earlier
  // projection instead of multiplying onto it, and leaves the modelview matrix current and reset
  // to identity.
  void projection(bool frustum, const std::vector<double>& v) {
    gl_.MatrixMode(kProjection);
    gl_.LoadIdentity();
    (frustum ? gl_.Frustum : gl_.Ortho)(v[0], v[1], v[2], v[3], v[4], v[5]);
    gl_.MatrixMode(kModelview);
    gl_.LoadIdentity();
  }

  // A rectangle of two triangles in a strip: (x, y), (x + w, y), (x, y + h),
  // (x + w, y + h), at z 0 and w 1, with texture coordinates from (0, 0) to
  // (1, 1) or from r[4..5] over r[6..7]. "ortho" gives it in window pixels.
  void drawRect(bool ortho, const std::vector<double>& r) {
    float x = static_cast<float>(r[0]), y = static_cast<float>(r[1]);
    float w = static_cast<float>(r[2]), h = static_cast<float>(r[3]);
    if (ortho) {
      // Maps pixels to GL's -1..1 range: x 125 in a window 250 wide gives 125 * 2 / 250 - 1 = 0.
      // Width and height are lengths, so they are scaled without the shift; 250 becomes 2.
      x = x * 2.0f / static_cast<float>(width_) - 1.0f;
      y = y * 2.0f / static_cast<float>(height_) - 1.0f;
      w = w * 2.0f / static_cast<float>(width_);
      h = h * 2.0f / static_cast<float>(height_);
    }
    const float verts[16] = {x, y, 0, 1, x + w, y, 0, 1, x, y + h, 0, 1, x + w, y + h, 0, 1};
    float tx = 0, ty = 0, tw = 1, th = 1;
    if (r.size() == 8) {
      tx = static_cast<float>(r[4]), ty = static_cast<float>(r[5]), tw = static_cast<float>(r[6]),
      th = static_cast<float>(r[7]);
    }
    const float tex[8] = {tx, ty, tx + tw, ty, tx, ty + th, tx + tw, ty + th};
    // GL reads verts and tex from this function's stack during glDrawArrays. The arrays are
    // switched off again below so that no later draw follows these pointers after the return.
    if (vertexAttrib_ >= 0) {
      gl_.VertexAttribPointer(static_cast<unsigned>(vertexAttrib_), 4, kFloat, 0, 0, verts);
      gl_.EnableVertexAttribArray(static_cast<unsigned>(vertexAttrib_));
    } else {
      gl_.VertexPointer(4, kFloat, 0, verts);
      gl_.EnableClientState(kVertexArray);
    }
    if (texcoordAttrib_ >= 0) {
      gl_.VertexAttribPointer(static_cast<unsigned>(texcoordAttrib_), 2, kFloat, 0, 0, tex);
      gl_.EnableVertexAttribArray(static_cast<unsigned>(texcoordAttrib_));
    } else {
      gl_.TexCoordPointer(2, kFloat, 0, tex);
      gl_.EnableClientState(kTexCoordArray);
    }
    gl_.DrawArrays(kTriangleStrip, 0, 4);
    if (vertexAttrib_ >= 0) {
      gl_.DisableVertexAttribArray(static_cast<unsigned>(vertexAttrib_));
    } else {
      gl_.DisableClientState(kVertexArray);
    }
    if (texcoordAttrib_ >= 0) {
      gl_.DisableVertexAttribArray(static_cast<unsigned>(texcoordAttrib_));
    } else {
      gl_.DisableClientState(kTexCoordArray);
    }
    frameRead_ = false;
  }

  // The [vertex data] rows as interleaved arrays: the built-in inputs
  // through their fixed-function arrays, the others through the program's
  // attribute of that name.
  void drawArrays(unsigned mode, int first, int count) {
    // Without [vertex data] the program makes its vertices from gl_VertexID.
    if (file_.vertexRows > 0 && (first < 0 || count < 0 || first + count > file_.vertexRows))
      return fail("draw arrays beyond the vertex data", "draw arrays: vertices beyond the [vertex data] rows");
    int stride = 0;
    // Each value takes 4 bytes whatever its type, so columns of 3 and 4 components give a stride
    // of 7 values, or 28 bytes.
    for (const VertexColumn& c : file_.columns) stride += c.components;
    const int strideBytes = stride * static_cast<int>(sizeof(float));
    std::vector<unsigned> clientStates, attribs;
    int offset = 0;
    for (const VertexColumn& c : file_.columns) {
      // Points at the column's value in row 0; the stride takes GL from there to the next rows.
      // Columns of 3 and 4 components start at 0 and 3.
      const float* p = file_.vertexData.data() + offset;
      offset += c.components;
      unsigned state = 0;
      if (c.name == "gl_Vertex") {
        gl_.VertexPointer(c.components, kFloat, strideBytes, p);
        state = kVertexArray;
      } else if (c.name == "gl_Color") {
        gl_.ColorPointer(c.components, kFloat, strideBytes, p);
        state = kColorArray;
      } else if (c.name == "gl_SecondaryColor") {
        gl_.SecondaryColorPointer(c.components, kFloat, strideBytes, p);
        state = kSecondaryColorArray;
      } else if (c.name == "gl_Normal") {
        // This call takes no component count: GL reads three floats for each normal.
        gl_.NormalPointer(kFloat, strideBytes, p);
        state = kNormalArray;
      } else if (c.name == "gl_MultiTexCoord0") {
        gl_.TexCoordPointer(c.components, kFloat, strideBytes, p);
        state = kTexCoordArray;
      } else {
        int loc = gl_.GetAttribLocation(program_, c.name.c_str());
        // The failure is recorded, but the other columns are still set up and the draw takes
        // place, so later probes are reported as well.
        if (loc < 0) {
          fail("attribute not found", "draw arrays: the program has no attribute " + c.name);
          continue;
        }
        if (c.type == "float") {
          gl_.VertexAttribPointer(static_cast<unsigned>(loc), c.components, kFloat, 0, strideBytes, p);
        } else if (gl_.VertexAttribIPointer) {
          // Integer columns hold raw 32-bit words in the float array. The "I" call hands them over
          // unconverted, whereas glVertexAttribPointer would turn integers into floats.
          gl_.VertexAttribIPointer(static_cast<unsigned>(loc), c.components, c.type == "int" ? kInt : kUnsignedInt,
                                   strideBytes, p);
        } else {
          fail("integer vertex data without glVertexAttribIPointer", "draw arrays: the context has no integer attributes");
          continue;
        }
        gl_.EnableVertexAttribArray(static_cast<unsigned>(loc));
        attribs.push_back(static_cast<unsigned>(loc));
        continue;
      }
      gl_.EnableClientState(state);
      clientStates.push_back(state);
    }
    gl_.DrawArrays(mode, first, count);
    // Switches off just what this draw switched on, so the next draw starts without leftover
    // arrays.
    for (unsigned s : clientStates) gl_.DisableClientState(s);
    for (unsigned a : attribs) gl_.DisableVertexAttribArray(a);
    frameRead_ = false;
  }

  // "uniform vec4 name 1 2 3 4": the type gives the call and how many
  // values one element takes; more values set the elements of an array.
  void uniform(const std::vector<std::string>& w, const std::string& text) {
    // Four words are the least: "uniform", the type, the name and one value.
    if (w.size() < 4) return bad(text);
    const std::string& type = w[1];
    const std::string& name = w[2];
    enum Base { F, I, U, M } base;
    int size = 1, cols = 0, rows = 0;
    // Sets size as a side effect when it matches. The length must be the prefix plus one digit, so
    // "vec" does not match "ivec3" and "vec5" is refused.
    auto vecSize = [&](const std::string& prefix, const std::string& t) {
      if (t.size() == prefix.size() + 1 && t.compare(0, prefix.size(), prefix) == 0 && t.back() >= '2' &&
          t.back() <= '4') {
        size = t.back() - '0';
        return true;
      }
      return false;
    };
    if (type == "float") {
      base = F;
    } else if (type == "int" || type == "bool") {
      base = I;
    } else if (type == "uint") {
      base = U;
    } else if (vecSize("vec", type)) {
      base = F;
    } else if (vecSize("ivec", type) || vecSize("bvec", type)) {
      base = I;
    } else if (vecSize("uvec", type)) {
      base = U;
    } else if (type.size() >= 4 && type.compare(0, 3, "mat") == 0 && type[3] >= '2' && type[3] <= '4' &&
               (type.size() == 4 || (type.size() == 6 && type[4] == 'x' && type[5] >= '2' && type[5] <= '4'))) {
      base = M;
      // GLSL names columns first: "mat2x3" has 2 columns of 3 rows and takes 6 values, and "mat3"
      // is 3 by 3.
      cols = type[3] - '0';
      rows = type.size() == 6 ? type[5] - '0' : cols;
      size = cols * rows;
    } else {
      return fail("uniform type not handled by the runner: " + type, "uniform type not handled by the runner: " + text);
    }
    std::vector<std::string> w2;
    // "uniform vec4 c 1 2" is padded to "1 2 0 0". The padded list is long enough, so the second
    // call cannot come back here. A matrix with too few values is not padded; the remainder test
    // below refuses it.
    if (w.size() - 3 < static_cast<size_t>(size) && base != M) {
      // Fewer values than one element takes: the rest are 0.
      w2 = w;
      w2.resize(3 + static_cast<size_t>(size), "0");
      return uniform(w2, text);
    }
    const size_t values = w.size() - 3;
    if (values % static_cast<size_t>(size) != 0) return bad(text);
    // "uniform vec2 a 1 2 3 4" has 4 values of size 2, so it sets 2 array elements.
    const int count = static_cast<int>(values / static_cast<size_t>(size));
    std::vector<float> f;
    std::vector<int> n;
    for (size_t i = 3; i < w.size(); ++i) {
      double d;
      long long l;
      if (base == F || base == M) {
        if (!toDouble(w[i], &d)) return bad(text);
        f.push_back(static_cast<float>(d));
      } else {
        if (!toLong(w[i], &l)) return bad(text);
        // Goes through unsigned to keep the low 32 bits, so 4294967295 is stored with the bits
        // 0xFFFFFFFF and reads back as that value in the uint calls.
        n.push_back(static_cast<int>(static_cast<unsigned>(l)));
      }
    }
    int loc = gl_.GetUniformLocation(program_, name.c_str());
    // Members of a uniform block have no location, so -1 may mean a block member as well as an
    // unused name. The block is tried first, with the values as raw 32-bit words because a buffer
    // holds bytes and not types.
    if (loc < 0) {
      std::vector<unsigned> words(values);
      if (base == F || base == M) {
        std::memcpy(words.data(), f.data(), values * sizeof(float));
      } else {
        std::memcpy(words.data(), n.data(), values * sizeof(int));
      }
      if (setBlockMember(name, base == M ? cols : 1, base == M ? rows : size, count, words.data())) return;
      // GL lets a program drop a uniform its code does not use: the value is
      // then set nowhere, and a probe shows whether that mattered.
      report_.notes.push_back("line " + std::to_string(line_) + ": the program has no active uniform " + name +
                              ", not set");
      return;
    }
    if (base == F || base == M) {
      if (base == F) {
        // Pointers to members of Gl, picked by component count: size runs from 1 to 4, so size - 1
        // is a valid index. The entry is then read from the gl_ of this run.
        static void (*const Gl::*const kCalls[4])(int, int, const float*) = {&Gl::Uniform1fv, &Gl::Uniform2fv,
                                                                              &Gl::Uniform3fv, &Gl::Uniform4fv};
        (gl_.*kCalls[size - 1])(loc, count, f.data());
        return;
      }
      void (*call)(int, int, unsigned char, const float*) = nullptr;
      // Columns times ten plus rows, so mat2x3 is 23 and mat3x2 is 32. Both run from 2 to 4, and
      // the nine cases cover every pair, so call is set to an entry of gl_ for each type parsed
      // above.
      switch (cols * 10 + rows) {
        case 22: call = gl_.UniformMatrix2fv; break;
        case 33: call = gl_.UniformMatrix3fv; break;
        case 44: call = gl_.UniformMatrix4fv; break;
        case 23: call = gl_.UniformMatrix2x3fv; break;
        case 32: call = gl_.UniformMatrix3x2fv; break;
        case 24: call = gl_.UniformMatrix2x4fv; break;
        case 42: call = gl_.UniformMatrix4x2fv; break;
        case 34: call = gl_.UniformMatrix3x4fv; break;
        case 43: call = gl_.UniformMatrix4x3fv; break;
        default: break;
      }
      // The 0 is the transpose flag: values are taken column by column, the same order
      // setBlockMember uses.
      call(loc, count, 0, f.data());
      return;
    }
    if (base == I) {
      static void (*const Gl::*const kCalls[4])(int, int, const int*) = {&Gl::Uniform1iv, &Gl::Uniform2iv,
                                                                          &Gl::Uniform3iv, &Gl::Uniform4iv};
      (gl_.*kCalls[size - 1])(loc, count, n.data());
    } else {
      static void (*const Gl::*const kCalls[4])(int, int, const unsigned*) = {&Gl::Uniform1uiv, &Gl::Uniform2uiv,
                                                                               &Gl::Uniform3uiv, &Gl::Uniform4uiv};
      (gl_.*kCalls[size - 1])(loc, count, reinterpret_cast<const unsigned*>(n.data()));
    }
  }

  const unsigned char* frame() {
    // Reads the colour buffer once and serves all probes until a clear or a draw resets
    // frameRead_. Rows are packed with no gap and start at the bottom of the window, which is what
    // probe()'s indexing expects.
    if (!frameRead_) {
      gl_.PixelStorei(kPackAlignment, 1);
      gl_.ReadPixels(0, 0, width_, height_, kRgba, kUnsignedByte, frame_.data());
      frameRead_ = true;
    }
    return frame_.data();
  }

  // probe rgb X Y R G B; probe rgba X Y R G B A; probe rect rgb[a] (X, Y, W,
  // H) (colour); probe all rgb[a] (colour); relative probe rgb[a] (RX, RY)
  // (colour), the place a fraction of the window's size.
  // "probe warn ..." only notes what differs. A colour may carry more
  // components than the probe compares.
  void probe(const std::vector<std::string>& w, const std::string& text) {
    // The word after "probe" stands at 2 in the relative form and at 1 otherwise; i then steps
    // past "warn", "rect" or "all" to the format.
    size_t i = w[0] == "relative" ? 2 : 1;
    const bool relative = i == 2;
    const bool warn = i < w.size() && w[i] == "warn";
    if (warn) ++i;
    bool rect = false, all = false;
    if (i < w.size() && w[i] == "rect") rect = true, ++i;
    else if (i < w.size() && w[i] == "all") all = true, ++i;
    if (i >= w.size() || (w[i] != "rgb" && w[i] != "rgba")) return bad(text);
    const int channels = w[i] == "rgba" ? 4 : 3;
    std::vector<double> v;
    if (!numbers(w, i + 1, &v)) return bad(text);
    // How many numbers come before the colour: none for "all", four for a rectangle, two for a
    // point.
    const size_t place = all ? 0 : rect ? 4 : 2;
    // The colour may have up to four numbers even for rgb: "probe rgb 10 10 1 0 0 1" has 2 + 4 and
    // its last value is ignored. Fewer numbers than channels is an error.
    if (v.size() < place + static_cast<size_t>(channels) || v.size() > place + 4 || (relative && rect) ||
        (relative && all))
      return bad(text);
    int x0 = 0, y0 = 0, pw = width_, ph = height_;
    if (relative) {
      // (1.0, 1.0) is the last pixel of the window's row and column.
      x0 = static_cast<int>(v[0] * width_);
      y0 = static_cast<int>(v[1] * height_);
      if (x0 == width_ && v[0] <= 1.0) x0 = width_ - 1;
      if (y0 == height_ && v[1] <= 1.0) y0 = height_ - 1;
      pw = ph = 1;
    } else if (rect) {
      x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]), pw = static_cast<int>(v[2]), ph = static_cast<int>(v[3]);
    } else if (!all) {
      x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]), pw = ph = 1;
    }
    // Keeps the reads from frame_ within the part that was filled. A rectangle of width or height
    // 0 gets through and compares no pixels.
    if (x0 < 0 || y0 < 0 || pw < 0 || ph < 0 || x0 + pw > width_ || y0 + ph > height_) {
      return fail("probe outside the window", "probe outside the window: " + text);
    }
    const double* expected = v.data() + place;
    const unsigned char* f = frame();
    for (int y = y0; y < y0 + ph; ++y) {
      for (int x = x0; x < x0 + pw; ++x) {
        // Four bytes a pixel, row by row: in a window 250 wide, pixel (10, 2) starts at (2 * 250 +
        // 10) * 4 = 2040.
        const unsigned char* p = f + (static_cast<size_t>(y) * width_ + x) * 4;
        bool same = true;
        for (int c = 0; c < channels; ++c) {
          // A difference equal to the tolerance already counts as a mismatch.
          if (std::fabs(p[c] / 255.0 - expected[c]) >= tolerance_[c]) same = false;
        }
        if (same) continue;
        const std::string message = "probe at (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
                                    colour(expected, channels) + ", observed " + colour(p, channels);
        // A warning leaves the outcome alone. In both cases the probe stops at the first pixel
        // that differs, so a wrong area gives one message and not thousands.
        if (warn) {
          report_.notes.push_back("line " + std::to_string(line_) + ": warning: " + message);
          return;
        }
        return fail(probeKind(p, expected, channels), message);
      }
    }
  }

  // probe depth X Y D: the depth buffer's value at a pixel.
  void probeDepth(const std::vector<std::string>& w, const std::string& text) {
    // Reads its one pixel straight from the depth buffer and leaves the cached colour frame alone.
    std::vector<double> v;
    if (!numbers(w, 2, &v) || v.size() != 3) return bad(text);
    const int x = static_cast<int>(v[0]), y = static_cast<int>(v[1]);
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return fail("probe outside the window", "probe outside the window: " + text);
    // Lies outside the 0..1 range of depth, so a read that stores nothing does not look like a
    // plausible value.
    float depth = -1;
    gl_.PixelStorei(kPackAlignment, 1);
    gl_.ReadPixels(x, y, 1, 1, kDepthComponent, kFloat, &depth);
    // Uses the fixed tolerance; the "tolerance" command applies to colours only.
    if (std::fabs(depth - v[2]) >= kProbeTolerance) {
      char m[96];
      std::snprintf(m, sizeof m, "depth probe at (%d, %d): expected %.4g, observed %.4g", x, y, v[2], depth);
      fail("probe depth: observed depth differs", m);
    }
  }

  // ---- textures ----
  // texture rgbw UNIT (W, H): every level of a mipmapped RGBA texture split
  //   into red (lower left), green (lower right), blue (upper left) and white.
  // texture checkerboard UNIT LEVEL (W, H) (C1) (C2): one level in four
  //   squares, C1 lower left and upper right, C2 the others.
  // texture miptree UNIT: 8 x 8 with four levels, red, green, blue, white.
  // texture shadow1D UNIT (W), shadow2D|shadowRect UNIT (W, H): a depth
  //   texture whose value rises from 0 on the left to 1 on the right, with
  //   comparison on, GL_GREATER.
  // Each is sampled at the nearest texel, clamped to its edges.
  void texture(const std::vector<std::string>& w, const std::string& text) {
    // Checks the numbers for the kind first, then creates the texture and fills one level or the
    // whole chain. The unit stays active and the texture bound, which is what a following
    // "texparameter" works on.
    if (w.size() < 3) return bad(text);
    const std::string& kind = w[1];
    long long unit;
    if (!toLong(w[2], &unit) || unit < 0 || unit > 31) return bad(text);
    std::vector<double> v;
    if (!numbers(w, 3, &v)) return bad(text);
    unsigned target = kTexture2d;
    if (kind == "rgbw" || kind == "miptree") {
      if ((kind == "rgbw" && v.size() != 2) || (kind == "miptree" && !v.empty())) return bad(text);
    } else if (kind == "checkerboard") {
      // Eleven numbers: the level in v[0], the size in v[1] and v[2], the first colour in v[3..6]
      // and the second in v[7..10].
      if (v.size() != 11) return bad(text);
    } else if (kind == "shadow1D") {
      if (v.size() != 1) return bad(text);
      target = kTexture1d;
      // A height of 1 lets the 1D texture go through the same size checks and fill loop as the
      // others.
      v.push_back(1);
    } else if (kind == "shadow2D" || kind == "shadowRect") {
      if (v.size() != 2) return bad(text);
      if (kind == "shadowRect") target = kTextureRectangle;
    } else {
      return unknown(text);
    }
    const bool checkerboard = kind == "checkerboard";
    const size_t at = checkerboard ? 1 : 0;  // where the size starts
    const int first = checkerboard ? static_cast<int>(v[0]) : 0;
    const int width = kind == "miptree" ? 8 : static_cast<int>(v[at]);
    const int height = kind == "miptree" ? 8 : static_cast<int>(v[at + 1]);
    float pair[2][4] = {};
    if (checkerboard) {
      for (size_t k = 0; k < 4; ++k) {
        pair[0][k] = static_cast<float>(v[3 + k]);
        pair[1][k] = static_cast<float>(v[7 + k]);
      }
    }
    // Bounds the memory used for texels. A side of 4096 halves to 1 in 12 steps, so 12 is the last
    // level a texture of that size has.
    if (width < 1 || height < 1 || width > 4096 || height > 4096 || first < 0 || first > 12) return bad(text);
    unsigned name = 0;
    gl_.GenTextures(1, &name);
    // Stored right away so that finish() deletes it.
    textures_.push_back(name);
    gl_.ActiveTexture(kTexture0 + static_cast<unsigned>(unit));
    gl_.BindTexture(target, name);
    const bool depth = kind.rfind("shadow", 0) == 0;
    std::vector<float> texels;
    int level = first;
    // Each step halves both sides but stops at 1, as GL's mipmap chain does: 8 x 4, 4 x 2, 2 x 1,
    // 1 x 1. The loop ends at the break below, after the 1 x 1 level or, for the other kinds,
    // after the first.
    for (int lw = width, lh = height;; lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1, ++level) {
      texels.assign(static_cast<size_t>(lw) * lh * (depth ? 1 : 4), 0.0f);
      for (int y = 0; y < lh; ++y) {
        for (int x = 0; x < lw; ++x) {
          float* t = texels.data() + (static_cast<size_t>(y) * lw + x) * (depth ? 1 : 4);
          if (depth) {
            // Dividing by lw - 1 puts exactly 1 in the last column: a width of 5 gives 0, 0.25,
            // 0.5, 0.75, 1. A single column would divide by 0, so it gets 0.
            t[0] = lw > 1 ? static_cast<float>(x) / static_cast<float>(lw - 1) : 0.0f;
            continue;
          }
          static const float kRgbw[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
          // For a width of 4, columns 2 and 3 are right. A side of one texel counts as left or
          // bottom, so the 1 x 1 level of rgbw is red.
          const bool right = 2 * x >= lw && lw > 1, top = 2 * y >= lh && lh > 1;
          const float* c;
          if (kind == "rgbw") {
            c = kRgbw[(top ? 2 : 0) + (right ? 1 : 0)];
          } else if (kind == "miptree") {
            // Each level has one colour throughout, so the sampled colour tells which level was
            // read. The 8 x 8 chain ends at level 3, white.
            c = kRgbw[level < 4 ? level : 3];
          } else {
            // right == top holds in the lower left (both false) and the upper right (both true).
            c = pair[right == top ? 0 : 1];
          }
          for (int k = 0; k < 4; ++k) t[k] = c[k];
        }
      }
      const unsigned format = depth ? kDepthComponent : kRgba;
      const int internal = depth ? static_cast<int>(kDepthComponent) : static_cast<int>(kRgba8);
      if (target == kTexture1d) {
        gl_.TexImage1D(target, level, internal, lw, 0, format, kFloat, texels.data());
      } else {
        gl_.TexImage2D(target, level, internal, lw, lh, 0, format, kFloat, texels.data());
      }
      // Only rgbw and the miptree have every level.
      if ((kind != "rgbw" && kind != "miptree") || (lw == 1 && lh == 1)) break;
    }
    const bool mipmapped = kind == "rgbw" || kind == "miptree";
    // GL's default minifying filter uses mipmaps, and a texture without all its levels is then
    // incomplete. The kinds with one level therefore need plain GL_NEAREST.
    gl_.TexParameteri(target, kTextureMinFilter, static_cast<int>(mipmapped ? kNearestMipmapNearest : kNearest));
    gl_.TexParameteri(target, kTextureMagFilter, static_cast<int>(kNearest));
    gl_.TexParameteri(target, kTextureWrapS, static_cast<int>(kClampToEdge));
    if (target != kTexture1d) gl_.TexParameteri(target, kTextureWrapT, static_cast<int>(kClampToEdge));
    if (depth) {
      // With comparison on, a shadow lookup returns the result of the test, not the depth: with
      // GL_GREATER it is 1 where the reference is greater than the stored value. Against the
      // rising ramp this gives an edge at the reference.
      gl_.TexParameteri(target, kTextureCompareMode, static_cast<int>(kCompareRToTexture));
      gl_.TexParameteri(target, kTextureCompareFunc, static_cast<int>(kGreater));
    }
  }

  // texparameter 2D compare_func greater, texparameter 2D lod_bias 1.0, ...:
  // the texture bound to that target on the active unit.
  void textureParameter(const std::vector<std::string>& w, const std::string& text) {
    unsigned target, value = 0;
    const TextureParameter* parameter = nullptr;
    // The target and the value must be known words, or the line is malformed; a parameter name
    // missing from the table is reported as not handled instead.
    if (w.size() != 4 || !lookUp(kTextureTargets, w[1], &target)) return bad(text);
    for (const TextureParameter& p : kTextureParameters) {
      if (w[2] == p.name) parameter = &p;
    }
    if (!parameter) return unknown(text);
    if (parameter->isFloat) {
      double d;
      if (!toDouble(w[3], &d)) return bad(text);
      gl_.TexParameterf(target, parameter->parameter, static_cast<float>(d));
      return;
    }
    if (!lookUp(kTextureValues, w[3], &value)) return bad(text);
    gl_.TexParameteri(target, parameter->parameter, static_cast<int>(value));
  }

  // Why a probe differs, in words shared by the files that differ alike: the
  // link's log first when it had one (the compiler says there what it could
  // not translate), else what the pixel shows.
  std::string probeKind(const unsigned char* p, const double* expected, int channels) const {
    // The tests run from the most telling cause to the least, and the first that fits names the
    // failure. Only the kind is chosen here; probe() has already found the mismatch.
    if (!linkLog_.empty()) return "probe; the link said: " + logKind(linkLog_);
    bool clear = true;
    for (int c = 0; c < channels; ++c) {
      // Compares only the channels probed. A shader that happens to draw the clear colour is
      // classed here too, since the pixel alone cannot tell the two apart.
      if (std::fabs(p[c] / 255.0 - clearColour_[c]) >= kProbeTolerance) clear = false;
    }
    if (clear) return "probe: the clear colour, nothing drawn there";
    // Many shader tests draw green for success and red for failure, so exact red where pure green
    // was expected points to the shader's own check.
    const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
    if (red && expected[0] == 0.0 && expected[1] == 1.0 && expected[2] == 0.0)
      return "probe: red, the shader's own check failed";
    return "probe: observed colour differs";
  }

  // Held by reference: both must outlive the Runner.
  const Gl& gl_;
  const ShaderTestFile& file_;
  int width_, height_;
  RunReport report_;
  // The line that fail() puts in its messages; each stage sets it before doing work that can fail.
  int line_ = 0;
  int glVersion_ = 0, glslVersion_ = 0;
  bool expectLinkError_ = false, expectCompileError_ = false;
  // 0 until buildProgram has created a program, and 0 again after an expected link error was
  // checked.
  unsigned program_ = 0;
  int vertexAttrib_ = -1, texcoordAttrib_ = -1;
  std::vector<unsigned char> frame_;
  std::vector<unsigned> textures_;
  std::vector<unsigned> buffers_;  // one a uniform block, by its index
  float tolerance_[4];
  bool frameRead_ = false;
  std::string linkLog_;
  // Starts as GL's own initial clear colour, so probeKind is right for a file that sets none.
  double clearColour_[4] = {0, 0, 0, 0};
};

}  // namespace

// Fills every pointer even after one is missing, and returns the name of the first required
// function not found, or null when all are there. The returned text is a string literal, so it
// stays valid.
const char* loadGl(Gl* gl, void* (*lookup)(const char* name)) {
  const char* missing = nullptr;
// Builds the exported name from the member's: Viewport is looked up as "glViewport". The second
// macro below does the same but does not report a null, so those functions may be absent and code
// that depends on them has to test first.
#define ZT_CONFORMANCE_GL_LOAD(ret, name, params)                                  \
  gl->name = reinterpret_cast<ret(*) params>(lookup("gl" #name));                   \
  if (!gl->name && !missing) missing = "gl" #name;
  ZT_CONFORMANCE_GL(ZT_CONFORMANCE_GL_LOAD)
#undef ZT_CONFORMANCE_GL_LOAD
#define ZT_CONFORMANCE_GL_LOAD_LATER(ret, name, params) gl->name = reinterpret_cast<ret(*) params>(lookup("gl" #name));
  ZT_CONFORMANCE_GL_LATER(ZT_CONFORMANCE_GL_LOAD_LATER)
#undef ZT_CONFORMANCE_GL_LOAD_LATER
  return missing;
}

// The Runner lives only for this expression, while its references point to the caller's objects,
// which last longer. The context behind gl must be current.
RunReport runShaderTest(const Gl& gl, const ShaderTestFile& file, int width, int height) {
  return Runner(gl, file, width, height).run();
}

// Reads, parses and runs one file and prints the report. A file that cannot be read or parsed also
// ends with a "result: fail" line, so each path through here prints a result.
int runShaderTestFile(const Gl& gl, const char* path, int width, int height) {
  // Binary mode leaves the bytes as they are; the parser's trim deals with a '\r' at the end of a
  // line.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("%s: cannot be read\nresult: fail\n", path);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  ShaderTestFile file;
  std::string error;
  RunReport report;
  if (!parseShaderTest(text.str(), &file, &error)) {
    report.outcome = Outcome::Fail;
    report.kind = "file not understood by the runner";
    report.messages.push_back(error);
  } else {
    report = runShaderTest(gl, file, width, height);
  }
  for (const std::string& m : report.notes) std::printf("%s: %s\n", path, m.c_str());
  for (const std::string& m : report.messages) std::printf("%s: %s\n", path, m.c_str());
  // Comes just before the result line, and only if a failure or a skip has set a kind.
  if (!report.kind.empty()) std::printf("kind: %s\n", report.kind.c_str());
  const char* result = report.outcome == Outcome::Pass ? "pass" : report.outcome == Outcome::Skip ? "skip" : "fail";
  std::printf("result: %s\n", result);
  // Pushes the output out before the caller tears down the context, so the result is not left in
  // the buffer if that step goes wrong.
  std::fflush(stdout);
  // The exit code repeats the printed result: 0 for pass, kExitSkip for skip and 1 for fail.
  return report.outcome == Outcome::Pass ? 0 : report.outcome == Outcome::Skip ? kExitSkip : 1;
}

}  // namespace ztconf
