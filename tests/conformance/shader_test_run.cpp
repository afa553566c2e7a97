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

struct Named {
  const char* name;
  unsigned value;
};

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

const Named kLimits[] = {
    {"GL_MAX_VARYING_COMPONENTS", 0x8B4B},        {"GL_MAX_VARYING_FLOATS", 0x8B4B},
    {"GL_MAX_VARYING_VECTORS", 0x8DFC},           {"GL_MAX_VERTEX_ATTRIBS", 0x8869},
    {"GL_MAX_VERTEX_UNIFORM_COMPONENTS", 0x8B4A}, {"GL_MAX_FRAGMENT_UNIFORM_COMPONENTS", 0x8B49},
    {"GL_MAX_TEXTURE_IMAGE_UNITS", 0x8872},       {"GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS", 0x8B4C},
    {"GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS", 0x8B4D}, {"GL_MAX_CLIP_PLANES", 0x0D32},
    {"GL_MAX_CLIP_DISTANCES", 0x0D32},            {"GL_MAX_DRAW_BUFFERS", 0x8824},
    {"GL_MAX_TEXTURE_COORDS", 0x8871},
};

const Named kPrimitives[] = {
    {"GL_POINTS", 0x0000},         {"GL_LINES", 0x0001},     {"GL_LINE_LOOP", 0x0002},
    {"GL_LINE_STRIP", 0x0003},     {"GL_TRIANGLES", 0x0004}, {"GL_TRIANGLE_STRIP", 0x0005},
    {"GL_TRIANGLE_FAN", 0x0006},   {"GL_QUADS", 0x0007},     {"GL_QUAD_STRIP", 0x0008},
    {"GL_POLYGON", 0x0009},
};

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

bool toDouble(const std::string& s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end != s.c_str() && *end == 0;
}

bool toLong(const std::string& s, long long* v) {
  char* end = nullptr;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  *v = std::strtoll(s.c_str(), &end, hex ? 16 : 10);
  if (end != s.c_str() && *end == 0) return true;
  // Unsigned values beyond the signed range.
  *v = static_cast<long long>(std::strtoull(s.c_str(), &end, hex ? 16 : 10));
  return end != s.c_str() && *end == 0;
}

// Numbers from words[first] on; false when one is not a number.
bool numbers(const std::vector<std::string>& w, size_t first, std::vector<double>* out) {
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
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      // "0:12:" or "0:12(3):" or "(12)"
      size_t j = i;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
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
    if (b == std::string::npos) continue;
    out = out.substr(b);
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    if (out.size() > 160) out.resize(160);
    return out;
  }
  return "(no log)";
}

std::string colour(const double* c, int channels) {
  std::string out = "(";
  char v[32];
  for (int i = 0; i < channels; ++i) {
    std::snprintf(v, sizeof v, "%s%.4g", i ? ", " : "", c[i]);
    out += v;
  }
  return out + ")";
}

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

class Runner {
 public:
  Runner(const Gl& gl, const ShaderTestFile& file, int width, int height)
      : gl_(gl), file_(file), width_(width), height_(height), frame_(static_cast<size_t>(width) * height * 4) {}

  RunReport run() {
    if (!checkRequirements()) return report_;
    for (const TestLine& t : file_.test) {
      if (t.text == "link error") expectLinkError_ = true;
      if (t.text == "compile error") expectCompileError_ = true;
    }
    gl_.Viewport(0, 0, width_, height_);
    if (!buildProgram()) return report_;
    if (program_ == 0) {
      finish();
      return report_;
    }
    for (const TestLine& t : file_.test) {
      line_ = t.line;
      command(t.text);
      unsigned error = gl_.GetError();
      if (error != kNoError) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", error);
        fail(std::string("GL error ") + hex + " after " + verb(t.text), std::string("GL error ") + hex + " after: " + t.text);
        while (gl_.GetError() != kNoError) {
        }
      }
    }
    finish();
    return report_;
  }

 private:
  void fail(const std::string& kind, const std::string& message) {
    if (report_.outcome != Outcome::Fail) report_.kind = kind;
    report_.outcome = Outcome::Fail;
    report_.messages.push_back("line " + std::to_string(line_) + ": " + message);
  }

  void skip(const std::string& message) {
    report_.outcome = Outcome::Skip;
    report_.kind = "skip: " + message;
    report_.messages.push_back("skip: " + message);
  }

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
    if (program_) {
      gl_.UseProgram(0);
      gl_.DeleteProgram(program_);
    }
  }

  // ---- [require] ----
  static int versionOf(const unsigned char* s) {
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
      if (end - m == 1) minor *= 10;
      if (end - m > 2) minor /= 10;
    }
    return static_cast<int>(major * 100 + minor);
  }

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
    for (const ShaderSource& s : file_.shaders) {
      if (s.stage == ShaderSource::Geometry && glslVersion_ < 150) {
        skip("the context offers no geometry shaders");
        return false;
      }
    }
    if ((usesUnsigned() && !gl_.Uniform1uiv)) {
      skip("the context has no unsigned uniforms");
      return false;
    }
    (void)kVendor;
    return true;
  }

  bool usesUnsigned() const {
    for (const TestLine& t : file_.test) {
      if (t.text.rfind("uniform uint", 0) == 0 || t.text.rfind("uniform uvec", 0) == 0) return true;
    }
    return false;
  }

  // ---- shaders ----
  std::string sourceOf(const ShaderSource& s) const {
    std::string text;
    if (s.passthrough) {
      text = file_.glslVersion >= 130 ? "in vec4 piglit_vertex;\n" : "attribute vec4 piglit_vertex;\n";
      text += "void main() { gl_Position = piglit_vertex; }\n";
    } else {
      text = s.text;
    }
    // A shader without a #version line gets the file's required version,
    // as the files are written for.
    if (text.find("#version") == std::string::npos && file_.glslVersion > 0) {
      text = "#version " + std::to_string(file_.glslVersion) + "\n" + text;
    }
    return text;
  }

  bool buildProgram() {
    std::vector<unsigned> shaders;
    bool compiled = true;
    for (const ShaderSource& s : file_.shaders) {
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
        if (!expectCompileError_ && !expectLinkError_) {
          fail(std::string("compile: ") + stageName(s.stage) + ": " + logKind(log),
               std::string("the ") + stageName(s.stage) + " shader did not compile: " + log);
        }
      }
      shaders.push_back(shader);
    }
    if (!compiled) {
      for (unsigned s : shaders) gl_.DeleteShader(s);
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
    gl_.BindAttribLocation(program_, 0, "piglit_vertex");
    gl_.BindAttribLocation(program_, 1, "piglit_texcoord");
    gl_.LinkProgram(program_);
    for (unsigned s : shaders) gl_.DeleteShader(s);
    int ok = 0;
    gl_.GetProgramiv(program_, kLinkStatus, &ok);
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
      line_ = file_.test.empty() ? line_ : file_.test.front().line;
      std::string log = programLog(program_);
      fail("link: " + logKind(log), "the program did not link: " + log);
      return false;
    }
    linkLog_ = programLog(program_);
    if (!linkLog_.empty()) report_.notes.push_back("the program linked with a log: " + linkLog_);
    gl_.UseProgram(program_);
    unsigned error = gl_.GetError();
    if (error != kNoError) {
      fail("GL error after linking", "GL error " + std::to_string(error) + " after linking and using the program");
      return false;
    }
    vertexAttrib_ = gl_.GetAttribLocation(program_, "piglit_vertex");
    texcoordAttrib_ = gl_.GetAttribLocation(program_, "piglit_texcoord");
    return true;
  }

  int lineOf(const char* text) const {
    for (const TestLine& t : file_.test) {
      if (t.text == text) return t.line;
    }
    return 0;
  }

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
  void command(const std::string& text) {
    std::vector<std::string> w = words(text);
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
      for (int c = 0; c < 4; ++c) clearColour_[c] = v[static_cast<size_t>(c)];
    } else if (w.size() == 1 && w[0] == "clear") {
      gl_.Clear(kColorBufferBit | kDepthBufferBit);
      frameRead_ = false;
    } else if (starts({"draw", "rect"})) {
      bool ortho = w.size() > 2 && w[2] == "ortho";
      if (!numbers(w, ortho ? 3 : 2, &v) || v.size() != 4) return bad(text);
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
      projection(false, {0.0, static_cast<double>(width_), 0.0, static_cast<double>(height_), -1.0, 1.0});
    } else if (w[0] == "ortho") {
      if (!numbers(w, 1, &v) || (v.size() != 4 && v.size() != 6)) return bad(text);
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
      if (w.size() != 7 || !toLong(w[2], &plane) || !numbers(w, 3, &v) || plane < 0 || plane > 7) return bad(text);
      const double equation[4] = {v[0], v[1], v[2], v[3]};
      gl_.ClipPlane(kClipPlane0 + static_cast<unsigned>(plane), equation);
    } else if (w[0] == "probe" || starts({"relative", "probe"})) {
      probe(w, text);
    } else if (text == "link error" || text == "link success" || text == "compile error") {
      // Checked when the program was built.
    } else {
      unknown(text);
    }
  }

  void bad(const std::string& text) { fail("command malformed", "command not understood: " + text); }
  void unknown(const std::string& text) {
    fail("command not handled by the runner: " + verb(text), "command not handled by the runner: " + text);
  }

  void projection(bool frustum, const std::vector<double>& v) {
    gl_.MatrixMode(kProjection);
    gl_.LoadIdentity();
    (frustum ? gl_.Frustum : gl_.Ortho)(v[0], v[1], v[2], v[3], v[4], v[5]);
    gl_.MatrixMode(kModelview);
    gl_.LoadIdentity();
  }

  // A rectangle of two triangles in a strip: (x, y), (x + w, y), (x, y + h),
  // (x + w, y + h), at z 0 and w 1, with texture coordinates from (0, 0) to
  // (1, 1). "ortho" gives it in window pixels.
  void drawRect(bool ortho, const std::vector<double>& r) {
    float x = static_cast<float>(r[0]), y = static_cast<float>(r[1]);
    float w = static_cast<float>(r[2]), h = static_cast<float>(r[3]);
    if (ortho) {
      x = x * 2.0f / static_cast<float>(width_) - 1.0f;
      y = y * 2.0f / static_cast<float>(height_) - 1.0f;
      w = w * 2.0f / static_cast<float>(width_);
      h = h * 2.0f / static_cast<float>(height_);
    }
    const float verts[16] = {x, y, 0, 1, x + w, y, 0, 1, x, y + h, 0, 1, x + w, y + h, 0, 1};
    static const float tex[8] = {0, 0, 1, 0, 0, 1, 1, 1};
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
    if (file_.vertexRows == 0) return fail("draw arrays without vertex data", "draw arrays: the file has no [vertex data]");
    if (first < 0 || count < 0 || first + count > file_.vertexRows)
      return fail("draw arrays beyond the vertex data", "draw arrays: vertices beyond the [vertex data] rows");
    int stride = 0;
    for (const VertexColumn& c : file_.columns) stride += c.components;
    const int strideBytes = stride * static_cast<int>(sizeof(float));
    std::vector<unsigned> clientStates, attribs;
    int offset = 0;
    for (const VertexColumn& c : file_.columns) {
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
        gl_.NormalPointer(kFloat, strideBytes, p);
        state = kNormalArray;
      } else if (c.name == "gl_MultiTexCoord0") {
        gl_.TexCoordPointer(c.components, kFloat, strideBytes, p);
        state = kTexCoordArray;
      } else {
        int loc = gl_.GetAttribLocation(program_, c.name.c_str());
        if (loc < 0) {
          fail("attribute not found", "draw arrays: the program has no attribute " + c.name);
          continue;
        }
        gl_.VertexAttribPointer(static_cast<unsigned>(loc), c.components, kFloat, 0, strideBytes, p);
        gl_.EnableVertexAttribArray(static_cast<unsigned>(loc));
        attribs.push_back(static_cast<unsigned>(loc));
        continue;
      }
      gl_.EnableClientState(state);
      clientStates.push_back(state);
    }
    gl_.DrawArrays(mode, first, count);
    for (unsigned s : clientStates) gl_.DisableClientState(s);
    for (unsigned a : attribs) gl_.DisableVertexAttribArray(a);
    frameRead_ = false;
  }

  // "uniform vec4 name 1 2 3 4": the type gives the call and how many
  // values one element takes; more values set the elements of an array.
  void uniform(const std::vector<std::string>& w, const std::string& text) {
    if (w.size() < 4) return bad(text);
    const std::string& type = w[1];
    const std::string& name = w[2];
    enum Base { F, I, U, M } base;
    int size = 1, cols = 0, rows = 0;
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
      cols = type[3] - '0';
      rows = type.size() == 6 ? type[5] - '0' : cols;
      size = cols * rows;
    } else {
      return fail("uniform type not handled by the runner: " + type, "uniform type not handled by the runner: " + text);
    }
    const size_t values = w.size() - 3;
    if (values % static_cast<size_t>(size) != 0) return bad(text);
    const int count = static_cast<int>(values / static_cast<size_t>(size));
    int loc = gl_.GetUniformLocation(program_, name.c_str());
    // GL lets a program drop a uniform its code does not use: the value is
    // then set nowhere, and a probe shows whether that mattered.
    if (loc < 0) {
      report_.notes.push_back("line " + std::to_string(line_) + ": the program has no active uniform " + name +
                              ", not set");
      return;
    }
    if (base == F || base == M) {
      std::vector<float> f;
      for (size_t i = 3; i < w.size(); ++i) {
        double d;
        if (!toDouble(w[i], &d)) return bad(text);
        f.push_back(static_cast<float>(d));
      }
      if (base == F) {
        static void (*const Gl::*const kCalls[4])(int, int, const float*) = {&Gl::Uniform1fv, &Gl::Uniform2fv,
                                                                              &Gl::Uniform3fv, &Gl::Uniform4fv};
        (gl_.*kCalls[size - 1])(loc, count, f.data());
        return;
      }
      void (*call)(int, int, unsigned char, const float*) = nullptr;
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
      call(loc, count, 0, f.data());
      return;
    }
    std::vector<int> n;
    for (size_t i = 3; i < w.size(); ++i) {
      long long l;
      if (!toLong(w[i], &l)) return bad(text);
      n.push_back(static_cast<int>(static_cast<unsigned>(l)));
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
  void probe(const std::vector<std::string>& w, const std::string& text) {
    size_t i = w[0] == "relative" ? 2 : 1;
    const bool relative = i == 2;
    bool rect = false, all = false;
    if (i < w.size() && w[i] == "rect") rect = true, ++i;
    else if (i < w.size() && w[i] == "all") all = true, ++i;
    if (i >= w.size() || (w[i] != "rgb" && w[i] != "rgba")) return bad(text);
    const int channels = w[i] == "rgba" ? 4 : 3;
    std::vector<double> v;
    if (!numbers(w, i + 1, &v)) return bad(text);
    const size_t place = all ? 0 : rect ? 4 : 2;
    if (v.size() != place + static_cast<size_t>(channels) || (relative && rect) || (relative && all)) return bad(text);
    int x0 = 0, y0 = 0, pw = width_, ph = height_;
    if (relative) {
      x0 = static_cast<int>(v[0] * width_);
      y0 = static_cast<int>(v[1] * height_);
      pw = ph = 1;
    } else if (rect) {
      x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]), pw = static_cast<int>(v[2]), ph = static_cast<int>(v[3]);
    } else if (!all) {
      x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]), pw = ph = 1;
    }
    if (x0 < 0 || y0 < 0 || pw < 0 || ph < 0 || x0 + pw > width_ || y0 + ph > height_) {
      return fail("probe outside the window", "probe outside the window: " + text);
    }
    const double* expected = v.data() + place;
    const unsigned char* f = frame();
    for (int y = y0; y < y0 + ph; ++y) {
      for (int x = x0; x < x0 + pw; ++x) {
        const unsigned char* p = f + (static_cast<size_t>(y) * width_ + x) * 4;
        bool same = true;
        for (int c = 0; c < channels; ++c) {
          if (std::fabs(p[c] / 255.0 - expected[c]) >= kProbeTolerance) same = false;
        }
        if (same) continue;
        return fail(probeKind(p, expected, channels), "probe at (" + std::to_string(x) + ", " + std::to_string(y) +
                                                          "): expected " + colour(expected, channels) + ", observed " +
                                                          colour(p, channels));
      }
    }
  }

  // Why a probe differs, in words shared by the files that differ alike: the
  // link's log first when it had one (the compiler says there what it could
  // not translate), else what the pixel shows.
  std::string probeKind(const unsigned char* p, const double* expected, int channels) const {
    if (!linkLog_.empty()) return "probe; the link said: " + logKind(linkLog_);
    bool clear = true;
    for (int c = 0; c < channels; ++c) {
      if (std::fabs(p[c] / 255.0 - clearColour_[c]) >= kProbeTolerance) clear = false;
    }
    if (clear) return "probe: the clear colour, nothing drawn there";
    const bool red = p[0] == 255 && p[1] == 0 && p[2] == 0;
    if (red && expected[0] == 0.0 && expected[1] == 1.0 && expected[2] == 0.0)
      return "probe: red, the shader's own check failed";
    return "probe: observed colour differs";
  }

  const Gl& gl_;
  const ShaderTestFile& file_;
  const int width_, height_;
  RunReport report_;
  int line_ = 0;
  int glVersion_ = 0, glslVersion_ = 0;
  bool expectLinkError_ = false, expectCompileError_ = false;
  unsigned program_ = 0;
  int vertexAttrib_ = -1, texcoordAttrib_ = -1;
  std::vector<unsigned char> frame_;
  bool frameRead_ = false;
  std::string linkLog_;
  double clearColour_[4] = {0, 0, 0, 0};
};

}  // namespace

const char* loadGl(Gl* gl, void* (*lookup)(const char* name)) {
  const char* missing = nullptr;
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

RunReport runShaderTest(const Gl& gl, const ShaderTestFile& file, int width, int height) {
  return Runner(gl, file, width, height).run();
}

int runShaderTestFile(const Gl& gl, const char* path, int width, int height) {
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
  if (!report.kind.empty()) std::printf("kind: %s\n", report.kind.c_str());
  const char* result = report.outcome == Outcome::Pass ? "pass" : report.outcome == Outcome::Skip ? "skip" : "fail";
  std::printf("result: %s\n", result);
  std::fflush(stdout);
  return report.outcome == Outcome::Pass ? 0 : report.outcome == Outcome::Skip ? kExitSkip : 1;
}

}  // namespace ztconf
