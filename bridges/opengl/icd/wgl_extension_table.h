// The WGL extensions and the WGL extension functions that DrvGetProcAddress
// gives out, the WGL extension string made from them, and the lookup behind
// DrvGetProcAddress.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct IcdContext;

constexpr int32_t kWglExtensionCount = 28;
constexpr int32_t kWglProcCount = 26;

// WGL extension ids: the index of each record.
enum WglExtensionId : int32_t {
  kWglExt_ARB_extensions_string = 0,
  kWglExt_EXT_extensions_string = 1,
  kWglExt_ARB_pixel_format = 2,
  kWglExt_ARB_buffer_region = 3,
  kWglExt_ARB_multisample = 4,
  kWglExt_ARB_make_current_read = 5,
  kWglExt_ARB_pbuffer = 6,
  kWglExt_ARB_render_texture = 7,
  kWglExt_EXT_display_color_table = 8,
  kWglExt_EXT_pixel_format = 9,
  kWglExt_EXT_make_current_read = 10,
  kWglExt_EXT_pbuffer = 11,
  kWglExt_EXT_swap_control = 12,
  kWglExt_EXT_depth_float = 13,
  kWglExt_NV_vertex_array_range = 14,
  kWglExt_3DFX_multisample = 15,
  kWglExt_EXT_multisample = 16,
  kWglExt_OML_sync_control = 17,
  kWglExt_I3D_digital_video_control = 18,
  kWglExt_I3D_gamma = 19,
  kWglExt_I3D_genlock = 20,
  kWglExt_I3D_image_buffer = 21,
  kWglExt_I3D_swap_frame_lock = 22,
  kWglExt_I3D_swap_frame_usage = 23,
  kWglExt_EXT_pixel_format_packed_float = 24,
  kWglExt_EXT_framebuffer_sRGB = 25,
  kWglExt_ARB_create_context = 26,
  kWglExt_Zt_cl_sharing = 27,
};

struct WglExtensionRecord {
  int32_t id;        // equal to the record's index; kWglExtensionCount ends the table
  const char* name;  // ends with one blank, except the last record's
  uint8_t enabled;   // one byte in a 32-bit word
};

struct WglProcRecord {
  int32_t extensionId;  // index into icdWglExtensionTable; kWglExtensionCount ends the table
  const char* name;
  // Cleared once the WGL extension string is built when the extension is off.
  FARPROC function;
};

// Process-wide and writable: the enabled bytes and the function pointers
// change only while contexts are created, under the global lock.
extern WglExtensionRecord icdWglExtensionTable[kWglExtensionCount + 1];
extern WglProcRecord icdWglProcTable[kWglProcCount + 1];

// DrvGetProcAddress's lookup: a WGL extension function, or the GetProcAddress
// thunk of a GL function; null for unknown names and names of disabled
// extensions. Without a real current context: System Error 6 and null.
FARPROC icdGetProcAddress(const char* name);

// Builds the WGL extension string at the first context creation of the
// process; later calls do nothing. Disables the pbuffer and render-texture
// extensions when the adapter has none, and clears the function pointers of
// every disabled extension.
void icdBuildWglExtensionString(IcdContext* context);
// The string, or null before the first context was created.
const char* icdWglExtensionString();

const char* wglGetExtensionsStringARB(HDC hdc);
const char* wglGetExtensionsStringEXT();

}  // namespace zticd
