// The back end's extension enables: which extensions its adapters offer.
// Every hardware context creation runs them; they only raise enabled bytes,
// except for the few that the workaround word or the chip kind rule out, so
// the process-wide tables never return to their static values.
#include "dispatch/gl_extension_table.h"
#include "icd/wgl_extension_table.h"

namespace zticd {

namespace {

// Workaround-word bits.
constexpr uint32_t kWorkaroundNoOpenGl3 = 0x8;
// One bit for two extensions: GL_ATI_vertex_array_object and GL_ATI_element_array go off together.
constexpr uint32_t kWorkaroundNoAtiVertexArrayObject = 0x8000000;
constexpr uint32_t kWorkaroundNoStencilTwoSide = 0x20000000;

// Chip kinds without LATC texture compression.
constexpr uint32_t kChipKindNoLatcA = 2;
// Both kinds lose only GL_EXT_texture_compression_latc; the RGTC entries of the list below stay on
// for them.
constexpr uint32_t kChipKindNoLatcB = 12;

// Offered by every adapter: fixed function, textures, buffers, ARB and EXT
// programs, ATI and EXT shaders, imaging and the performance counters.
// GL_SGI_color_matrix is the first record of that name.
constexpr GlExtensionId kAlwaysEnabled[] = {
    kExt_GL_ARB_multitexture,
    kExt_GL_EXT_polygon_offset,
    kExt_GL_EXT_texture,
    kExt_GL_EXT_subtexture,
    kExt_GL_ARB_texture_compression,
    kExt_GL_EXT_texture_compression_s3tc,
    kExt_GL_ARB_multisample,
    kExt_GL_ARB_texture_env_combine,
    kExt_GL_EXT_texture_env_combine,
    kExt_GL_ARB_texture_env_add,
    kExt_GL_EXT_texture_env_add,
    kExt_GL_EXT_texture_object,
    kExt_GL_EXT_texture_env_dot3,
    kExt_GL_ARB_texture_env_crossbar,
    kExt_GL_ARB_texture_env_dot3,
    kExt_GL_ARB_texture_cube_map,
    kExt_GL_ARB_texture_border_clamp,
    kExt_GL_ARB_texture_mirrored_repeat,
    kExt_GL_ARB_transpose_matrix,
    kExt_GL_ARB_point_parameters,
    kExt_GL_ARB_point_sprite,
    kExt_GL_ARB_vertex_buffer_object,
    kExt_GL_ARB_window_pos,
    kExt_GL_ARB_texture_non_power_of_two,
    kExt_GL_ARB_texture_rectangle,
    kExt_GL_EXT_texture_compression_rgtc,
    kExt_GL_ARB_texture_compression_rtgc,
    kExt_GL_EXT_texture_integer,
    kExt_GL_ARB_texture_float,
    kExt_GL_ARB_half_float_pixel,
    kExt_GL_EXT_packed_float,
    kExt_GL_EXT_abgr,
    kExt_GL_EXT_bgra,
    kExt_GL_EXT_blend_minmax,
    kExt_GL_EXT_blend_subtract,
    kExt_GL_EXT_compiled_vertex_array,
    kExt_GL_EXT_fog_coord,
    kExt_GL_EXT_point_parameters,
    kExt_GL_EXT_separate_specular_color,
    kExt_GL_EXT_secondary_color,
    kExt_GL_EXT_stencil_wrap,
    kExt_GL_EXT_texture_lod_bias,
    kExt_GL_EXT_vertex_array,
    kExt_GL_EXT_stencil_two_side,
    kExt_GL_KTX_buffer_region,
    kExt_GL_NV_blend_square,
    kExt_GL_Zt_s3tc,
    kExt_GL_SGIS_texture_edge_clamp,
    kExt_GL_WIN_swap_hint,
    kExt_GL_EXT_draw_range_elements,
    kExt_GL_EXT_rescale_normal,
    kExt_GL_EXT_blend_color,
    kExt_GL_EXT_color_table,
    kExt_GL_EXT_convolution,
    kExt_GL_SGI_color_matrix,
    kExt_GL_EXT_histogram,
    kExt_GL_EXT_blend_func_separate,
    kExt_GL_EXT_blend_equation_separate,
    kExt_GL_EXT_texture3D,
    kExt_GL_EXT_texture_cube_map,
    kExt_GL_ARB_vertex_program,
    kExt_GL_ARB_fragment_program,
    kExt_GL_SGIS_generate_mipmap,
    kExt_GL_SGIS_texture_lod,
    kExt_GL_NV_texgen_reflection,
    kExt_GL_EXT_texture_filter_anisotropic,
    kExt_GL_NV_texture_rectangle,
    kExt_GL_EXT_packed_pixels,
    kExt_GL_ARB_occlusion_query,
    kExt_GL_ARB_depth_texture,
    kExt_GL_ARB_shadow,
    kExt_GL_ARB_shadow_ambient,
    kExt_GL_ATI_vertex_array_object,
    kExt_GL_ATI_element_array,
    kExt_GL_EXT_depth_bounds_test,
    kExt_GL_ATI_fragment_shader,
    kExt_GL_EXT_vertex_shader,
    kExt_GL_EXT_multi_draw_arrays,
    kExt_GL_SGIS_texture_border_clamp,
    kExt_GL_EXT_texture_edge_clamp,
    kExt_GL_ARB_imaging,
    kExt_GL_EXT_shadow_funcs,
    kExt_GL_ATI_texture_env_combine3,
    kExt_GL_ATI_separate_stencil,
    kExt_GL_Zt_performance_analyzer,
};
// Pins the length, so an entry dropped or added by accident stops the build. A deliberate change
// to the list must change this number too; swapping one entry for another goes unnoticed.
static_assert(sizeof(kAlwaysEnabled) / sizeof(kAlwaysEnabled[0]) == 85);

// The OpenGL 3 set, unless the workaround word turns it off.
constexpr GlExtensionId kOpenGl3Enabled[] = {
    kExt_GL_ARB_shader_objects,
    kExt_GL_ARB_vertex_shader,
    kExt_GL_ARB_fragment_shader,
    kExt_GL_ARB_shading_language_100,
    kExt_GL_EXT_bindable_uniform,
    kExt_GL_EXT_gpu_shader4,
    kExt_GL_EXT_geometry_shader4,
    kExt_GL_ARB_geometry_shader4,
    kExt_GL_ARB_multisample,
    kExt_GL_EXT_framebuffer_object,
    kExt_GL_ARB_framebuffer_object,
    kExt_GL_EXT_framebuffer_blit,
    kExt_GL_EXT_framebuffer_multisample,
    kExt_GL_ATI_draw_buffers,
    kExt_GL_EXT_texture_array,
    kExt_GL_EXT_draw_buffers2,
    kExt_GL_EXT_texture_buffer_object,
    kExt_GL_ARB_texture_buffer_object,
    kExt_GL_EXT_texture_sRGB,
    kExt_GL_EXT_texture_shared_exponent,
    kExt_GL_EXT_gpu_program_parameters,
    kExt_GL_ARB_draw_buffers,
    kExt_GL_EXT_draw_instanced,
    kExt_GL_ARB_draw_instanced,
    kExt_GL_ARB_color_buffer_float,
    kExt_GL_EXT_timer_query,
    kExt_GL_ARB_fragment_program_shadow,
    kExt_GL_ARB_pixel_buffer_object,
    kExt_GL_EXT_pixel_buffer_object,
    kExt_GL_EXT_packed_depth_stencil,
    kExt_GL_EXT_transform_feedback,
    kExt_GL_ARB_map_buffer_range,
    kExt_GL_ARB_half_float_vertex,
    kExt_GL_ARB_texture_rg,
    kExt_GL_ARB_vertex_array_object,
    kExt_GL_EXT_framebuffer_sRGB,
    kExt_GL_ARB_framebuffer_sRGB,
    kExt_WGL_EXT_framebuffer_sRGB,
    kExt_WGL_ARB_framebuffer_sRGB,
    kExt_GL_ARB_depth_buffer_float,
    kExt_GL_ARB_uniform_buffer_object,
    kExt_GL_ARB_copy_buffer,
    kExt_GL_ARB_compatibility,
    kExt_GL_EXT_texture_compression_latc,
};
// Counts the two WGL framebuffer_sRGB entries as well: their ids index the GL extension table like
// the rest of this list, not the WGL table. GL_ARB_multisample is also in the first list, so it is
// enabled even when this set is skipped.
static_assert(sizeof(kOpenGl3Enabled) / sizeof(kOpenGl3Enabled[0]) == 44);

}  // namespace

// Works in two steps whose order matters: the lists first set enabled bytes to 1, then the
// exceptions set single bytes back to 0. An exception applied before its list would be
// overwritten. Since the bytes are only ever set to fixed values, running this again with the same
// caps gives the same tables.
void hwEnableExtensions(const HwExtensionCaps* caps) {
  // Null caps count as no workarounds and chip kind 0, which matches none of the exceptions, so
  // both lists are enabled in full.
  const uint32_t workarounds = caps ? caps->workaroundWord : 0;
  const uint32_t chipKind = caps ? caps->chipKind : 0;

  // The WGL table is separate from the GL one. icdBuildWglExtensionString reads its bytes once per
  // process and clears the function pointers of extensions that are disabled then, so a byte
  // raised after that changes neither the string nor those pointers.
  icdWglExtensionTable[kWglExt_ARB_multisample].enabled = 1;
  icdWglExtensionTable[kWglExt_EXT_multisample].enabled = 1;
  for (GlExtensionId id : kAlwaysEnabled) gcExtensionTable[id].enabled = 1;

  // With the bit set the list is skipped, not cleared: bytes that an earlier context creation
  // raised stay at 1. For a word of 0x8 in a fresh process, this call raises only the first list.
  if (!(workarounds & kWorkaroundNoOpenGl3)) {
    for (GlExtensionId id : kOpenGl3Enabled) gcExtensionTable[id].enabled = 1;
    // The loop has just raised the LATC byte, so this has to come after it. Chip kind 12, for
    // example, ends with LATC at 0 and the other 43 entries at 1. When the set is skipped, this
    // call has not raised LATC and there is nothing to take back.
    if (chipKind == kChipKindNoLatcA || chipKind == kChipKindNoLatcB)
      gcExtensionTable[kExt_GL_EXT_texture_compression_latc].enabled = 0;
  }

  // Takes back what the first list raised, whether or not the OpenGL 3 set was enabled. The
  // workaround bits are tested one by one and add up: a word of 0x28000000 clears this byte and
  // both ATI bytes below, while the OpenGL 3 set stays on because bit 0x8 is clear.
  if (workarounds & kWorkaroundNoStencilTwoSide) gcExtensionTable[kExt_GL_EXT_stencil_two_side].enabled = 0;
  if (workarounds & kWorkaroundNoAtiVertexArrayObject) {
    gcExtensionTable[kExt_GL_ATI_vertex_array_object].enabled = 0;
    gcExtensionTable[kExt_GL_ATI_element_array].enabled = 0;
  }
}

}  // namespace zticd
