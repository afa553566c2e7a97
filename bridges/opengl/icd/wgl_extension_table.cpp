// The WGL extension records with their static enables, and the WGL extension
// functions by extension. The multisample extensions are switched on by the
// back end; the pbuffer and render-texture ones may be switched off when the
// WGL extension string is built.
#include "icd/wgl_ext_entries.h"
#include "icd/wgl_extension_table.h"

namespace zticd {

namespace {

// Through the generic function type, which every function type converts to
// and from without a cast warning.
template <typename Fn>
FARPROC asProc(Fn* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

WglExtensionRecord icdWglExtensionTable[kWglExtensionCount + 1] = {
    {0, "WGL_ARB_extensions_string ", 1},
    {1, "WGL_EXT_extensions_string ", 1},
    {2, "WGL_ARB_pixel_format ", 1},
    {3, "WGL_ARB_buffer_region ", 1},
    {4, "WGL_ARB_multisample ", 0},
    {5, "WGL_ARB_make_current_read ", 1},
    {6, "WGL_ARB_pbuffer ", 1},
    {7, "WGL_ARB_render_texture ", 1},
    {8, "WGL_EXT_display_color_table ", 0},
    {9, "WGL_EXT_pixel_format ", 1},
    {10, "WGL_EXT_make_current_read ", 0},
    {11, "WGL_EXT_pbuffer ", 0},
    {12, "WGL_EXT_swap_control ", 1},
    {13, "WGL_EXT_depth_float ", 0},
    {14, "WGL_NV_vertex_array_range ", 0},
    {15, "WGL_3DFX_multisample ", 0},
    {16, "WGL_EXT_multisample ", 0},
    {17, "WGL_OML_sync_control ", 0},
    {18, "WGL_I3D_digital_video_control ", 0},
    {19, "WGL_I3D_gamma ", 0},
    {20, "WGL_I3D_genlock ", 0},
    {21, "WGL_I3D_image_buffer ", 0},
    {22, "WGL_I3D_swap_frame_lock ", 0},
    {23, "WGL_I3D_swap_frame_usage ", 0},
    {24, "WGL_EXT_pixel_format_packed_float ", 1},
    {25, "WGL_EXT_framebuffer_sRGB ", 1},
    {26, "WGL_ARB_create_context ", 1},
    {27, "WGL_Zt_cl_sharing", 1},
    {kWglExtensionCount, nullptr, 0},
};

WglProcRecord icdWglProcTable[kWglProcCount + 1] = {
    {kWglExt_ARB_extensions_string, "wglGetExtensionsStringARB", asProc(&wglGetExtensionsStringARB)},
    {kWglExt_EXT_extensions_string, "wglGetExtensionsStringEXT", asProc(&wglGetExtensionsStringEXT)},
    {kWglExt_EXT_swap_control, "wglSwapIntervalEXT", asProc(&wglSwapIntervalEXT)},
    {kWglExt_EXT_swap_control, "wglGetSwapIntervalEXT", asProc(&wglGetSwapIntervalEXT)},
    {kWglExt_ARB_buffer_region, "wglCreateBufferRegionARB", asProc(&wglCreateBufferRegionARB)},
    {kWglExt_ARB_buffer_region, "wglDeleteBufferRegionARB", asProc(&wglDeleteBufferRegionARB)},
    {kWglExt_ARB_buffer_region, "wglSaveBufferRegionARB", asProc(&wglSaveBufferRegionARB)},
    {kWglExt_ARB_buffer_region, "wglRestoreBufferRegionARB", asProc(&wglRestoreBufferRegionARB)},
    {kWglExt_ARB_pixel_format, "wglGetPixelFormatAttribivARB", asProc(&wglGetPixelFormatAttribivARB)},
    {kWglExt_ARB_pixel_format, "wglGetPixelFormatAttribfvARB", asProc(&wglGetPixelFormatAttribfvARB)},
    {kWglExt_ARB_pixel_format, "wglChoosePixelFormatARB", asProc(&wglChoosePixelFormatARB)},
    {kWglExt_EXT_pixel_format, "wglGetPixelFormatAttribivEXT", asProc(&wglGetPixelFormatAttribivARB)},
    {kWglExt_EXT_pixel_format, "wglGetPixelFormatAttribfvEXT", asProc(&wglGetPixelFormatAttribfvARB)},
    {kWglExt_EXT_pixel_format, "wglChoosePixelFormatEXT", asProc(&wglChoosePixelFormatARB)},
    {kWglExt_ARB_pbuffer, "wglCreatePbufferARB", asProc(&wglCreatePbufferARB)},
    {kWglExt_ARB_pbuffer, "wglGetPbufferDCARB", asProc(&wglGetPbufferDCARB)},
    {kWglExt_ARB_pbuffer, "wglReleasePbufferDCARB", asProc(&wglReleasePbufferDCARB)},
    {kWglExt_ARB_pbuffer, "wglDestroyPbufferARB", asProc(&wglDestroyPbufferARB)},
    {kWglExt_ARB_pbuffer, "wglQueryPbufferARB", asProc(&wglQueryPbufferARB)},
    {kWglExt_ARB_make_current_read, "wglMakeContextCurrentARB", asProc(&wglMakeContextCurrentARB)},
    {kWglExt_ARB_make_current_read, "wglGetCurrentReadDCARB", asProc(&wglGetCurrentReadDCARB)},
    {kWglExt_ARB_render_texture, "wglBindTexImageARB", asProc(&wglBindTexImageARB)},
    {kWglExt_ARB_render_texture, "wglReleaseTexImageARB", asProc(&wglReleaseTexImageARB)},
    {kWglExt_ARB_render_texture, "wglSetPbufferAttribARB", asProc(&wglSetPbufferAttribARB)},
    {kWglExt_ARB_create_context, "wglCreateContextAttribsARB", asProc(&wglCreateContextAttribsARB)},
    {kWglExt_Zt_cl_sharing, "wglInitializeInterfaceForCL", asProc(&wglInitializeInterfaceForCL)},
    {kWglExtensionCount, nullptr, nullptr},
};

}  // namespace zticd
