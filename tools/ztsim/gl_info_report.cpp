// What `ztsim info` reports of a context made current, in the manner of a GL
// information tool: the adapter that shows the window, the context's vendor,
// renderer and version strings, its GL extensions and its implementation
// limits.
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ztsim.h"

namespace ztsim {
namespace {

// One limit to query: the label printed, the GL enum, and how many values it returns. The count
// may be 1 or 2 only, because printGlInfo reads into arrays of two and prints a pair just for 2.
struct LimitRow {
  const char* name;
  GLenum pname;
  int count;
};

// Rows print in this order. A context that doesn't know one of these enums leaves the zeroed
// values alone, so the row shows 0 and the error turns up in the check after the queries.
const LimitRow kIntegerLimits[] = {
    {"GL_MAX_TEXTURE_SIZE", GL_MAX_TEXTURE_SIZE, 1},
    {"GL_MAX_3D_TEXTURE_SIZE", GL_MAX_3D_TEXTURE_SIZE, 1},
    {"GL_MAX_CUBE_MAP_TEXTURE_SIZE", GL_MAX_CUBE_MAP_TEXTURE_SIZE, 1},
    {"GL_MAX_RECTANGLE_TEXTURE_SIZE", GL_MAX_RECTANGLE_TEXTURE_SIZE, 1},
    {"GL_MAX_ARRAY_TEXTURE_LAYERS", GL_MAX_ARRAY_TEXTURE_LAYERS, 1},
    {"GL_MAX_TEXTURE_BUFFER_SIZE", GL_MAX_TEXTURE_BUFFER_SIZE, 1},
    {"GL_MAX_TEXTURE_UNITS", GL_MAX_TEXTURE_UNITS, 1},
    {"GL_MAX_TEXTURE_COORDS", GL_MAX_TEXTURE_COORDS, 1},
    {"GL_MAX_TEXTURE_IMAGE_UNITS", GL_MAX_TEXTURE_IMAGE_UNITS, 1},
    {"GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS", GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 1},
    {"GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS", GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, 1},
    {"GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS", GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 1},
    {"GL_MAX_VIEWPORT_DIMS", GL_MAX_VIEWPORT_DIMS, 2},
    {"GL_MAX_RENDERBUFFER_SIZE", GL_MAX_RENDERBUFFER_SIZE, 1},
    {"GL_MAX_SAMPLES", GL_MAX_SAMPLES, 1},
    {"GL_MAX_DRAW_BUFFERS", GL_MAX_DRAW_BUFFERS, 1},
    {"GL_MAX_LIGHTS", GL_MAX_LIGHTS, 1},
    {"GL_MAX_CLIP_PLANES", GL_MAX_CLIP_PLANES, 1},
    {"GL_MAX_VERTEX_ATTRIBS", GL_MAX_VERTEX_ATTRIBS, 1},
    {"GL_MAX_VARYING_COMPONENTS", GL_MAX_VARYING_COMPONENTS, 1},
    {"GL_MAX_VERTEX_UNIFORM_COMPONENTS", GL_MAX_VERTEX_UNIFORM_COMPONENTS, 1},
    {"GL_MAX_FRAGMENT_UNIFORM_COMPONENTS", GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, 1},
    {"GL_MAX_GEOMETRY_OUTPUT_VERTICES", GL_MAX_GEOMETRY_OUTPUT_VERTICES, 1},
    {"GL_MAX_UNIFORM_BLOCK_SIZE", GL_MAX_UNIFORM_BLOCK_SIZE, 1},
    {"GL_MAX_COMBINED_UNIFORM_BLOCKS", GL_MAX_COMBINED_UNIFORM_BLOCKS, 1},
    {"GL_MAX_UNIFORM_BUFFER_BINDINGS", GL_MAX_UNIFORM_BUFFER_BINDINGS, 1},
    {"GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT", GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, 1},
    {"GL_MIN_PROGRAM_TEXEL_OFFSET", GL_MIN_PROGRAM_TEXEL_OFFSET, 1},
    {"GL_MAX_PROGRAM_TEXEL_OFFSET", GL_MAX_PROGRAM_TEXEL_OFFSET, 1},
    {"GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS", GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, 1},
    {"GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS", GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, 1},
    {"GL_MAX_MODELVIEW_STACK_DEPTH", GL_MAX_MODELVIEW_STACK_DEPTH, 1},
    {"GL_MAX_PROJECTION_STACK_DEPTH", GL_MAX_PROJECTION_STACK_DEPTH, 1},
    {"GL_MAX_TEXTURE_STACK_DEPTH", GL_MAX_TEXTURE_STACK_DEPTH, 1},
    {"GL_MAX_ATTRIB_STACK_DEPTH", GL_MAX_ATTRIB_STACK_DEPTH, 1},
    {"GL_MAX_LIST_NESTING", GL_MAX_LIST_NESTING, 1},
    {"GL_MAX_EVAL_ORDER", GL_MAX_EVAL_ORDER, 1},
    {"GL_SUBPIXEL_BITS", GL_SUBPIXEL_BITS, 1},
    {"GL_MAX_ELEMENTS_VERTICES", GL_MAX_ELEMENTS_VERTICES, 1},
    {"GL_MAX_ELEMENTS_INDICES", GL_MAX_ELEMENTS_INDICES, 1},
};

// Queried as floats because these limits can have fractions, which glGetIntegerv would round away.
const LimitRow kFloatLimits[] = {
    {"GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT", GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1},
    {"GL_POINT_SIZE_RANGE", GL_POINT_SIZE_RANGE, 2},
    {"GL_LINE_WIDTH_RANGE", GL_LINE_WIDTH_RANGE, 2},
};

// glGetString returns null on failure, and neither %s nor std::string accepts null. The text
// itself is not copied.
const char* text(const GLubyte* s) { return s ? reinterpret_cast<const char*>(s) : "(none)"; }

// The display device that shows the DC's window, with its description.
void printAdapter(HDC hdc, GlInfoSummary* summary) {
  HWND window = WindowFromDC(hdc);
  // A window that lies on no monitor is credited to the primary one. A DC without a window, such
  // as a memory DC, gives no monitor and ends as "unknown".
  HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY) : nullptr;
  MONITORINFOEXA info = {};
  // The size tells GetMonitorInfoA that this is the extended structure, so that it also fills
  // szDevice, the name matched below.
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) {
    printf("adapter: unknown\n");
    summary->adapter = "unknown";
    return;
  }
  DISPLAY_DEVICEA device = {};
  device.cb = sizeof(device);
  // With a null device name the call lists display adapters, and it returns zero past the last
  // one. The size field is set again before each call.
  for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i, device.cb = sizeof(device)) {
    if (strcmp(device.DeviceName, info.szDevice) != 0) continue;
    printf("adapter: %s, %s\n", device.DeviceName, device.DeviceString);
    summary->adapter = std::string(device.DeviceName) + ", " + device.DeviceString;
    return;
  }
  // No listed device carried the monitor's name, so the name is reported without a description.
  printf("adapter: %s\n", info.szDevice);
  summary->adapter = info.szDevice;
}

// The extension names a few a line, in the order the string gives them.
// Returns their count.
int printExtensions(const char* list) {
  // A null list, as from a failed glGetString, becomes an empty one and reports a count of 0.
  std::string all = list ? list : "";
  int count = 0;
  std::string line;
  size_t at = 0;
  std::string lines;
  while (at < all.size()) {
    size_t end = all.find(' ', at);
    if (end == std::string::npos) end = all.size();
    // Consecutive or trailing spaces give an empty piece, which is not counted: "A  B" yields A,
    // an empty piece at index 2, then B, so the count is 2.
    if (end > at) {
      const std::string name = all.substr(at, end - at);
      // The 1 is the joining space. A line of 80 characters takes a name of 19 (80 + 1 + 19 = 100)
      // but wraps before one of 20. The two-space indent comes on top, and a name over 100
      // characters gets a line of its own, unsplit.
      if (!line.empty() && line.size() + 1 + name.size() > 100) {
        lines += "  " + line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + name;
      ++count;
    }
    at = end + 1;
  }
  if (!line.empty()) lines += "  " + line + "\n";
  // The names were gathered in a string first because the count, known only after the loop, is
  // printed ahead of them.
  printf("GL extensions: %d\n%s", count, lines.c_str());
  return count;
}

}  // namespace

// Makes the context current on the calling thread, which all the GL queries below need. If that
// fails the summary is left untouched, so queried keeps the caller's value.
void printGlInfo(HDC hdc, HGLRC context, GlInfoSummary* summary) {
  if (!wglMakeCurrent(hdc, context)) {
    printf("gl: make-current failed (%s)\n", errorText(GetLastError()).c_str());
    return;
  }
  summary->queried = true;
  printAdapter(hdc, summary);
  summary->vendor = text(glGetString(GL_VENDOR));
  summary->renderer = text(glGetString(GL_RENDERER));
  summary->version = text(glGetString(GL_VERSION));
  printf("GL_VENDOR: %s\n", summary->vendor.c_str());
  printf("GL_RENDERER: %s\n", summary->renderer.c_str());
  printf("GL_VERSION: %s\n", summary->version.c_str());
  printf("GL_SHADING_LANGUAGE_VERSION: %s\n", text(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  summary->extensionCount = printExtensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
  printf("limits:\n");
  for (const LimitRow& row : kIntegerLimits) {
    // Zeroed for each row, so a rejected query prints 0 and not the previous row's value.
    GLint values[2] = {0, 0};
    glGetIntegerv(row.pname, values);
    if (row.count == 2)
      printf("  %s %d %d\n", row.name, values[0], values[1]);
    else
      printf("  %s %d\n", row.name, values[0]);
  }
  for (const LimitRow& row : kFloatLimits) {
    GLfloat values[2] = {0, 0};
    glGetFloatv(row.pname, values);
    if (row.count == 2)
      printf("  %s %g %g\n", row.name, values[0], values[1]);
    else
      printf("  %s %g\n", row.name, values[0]);
  }
  // One check covers all the queries, so it can't tell which one failed; an unknown enum shows as
  // 0x0500, GL_INVALID_ENUM. An error already pending on the context before this function is
  // reported here too.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) printf("gl: glGetError() = 0x%04X after the queries\n", static_cast<unsigned>(error));
  summary->errorAfterQueries = error != GL_NO_ERROR;
  // Leaves the thread with no current context; one that was current before the call is not
  // restored.
  wglMakeCurrent(nullptr, nullptr);
}

}  // namespace ztsim
