// The GL extension records by id and the alias records in table order, as
// the extension list gives them (names that carry a trailing blank keep it).
#pragma once

namespace zticd_test {

// Position is the only thing that ties a name to its id: kGlExtensionNames[6] is
// "GL_ARB_multitexture", and alias rows for that extension carry 6. Inserting, removing or
// reordering an entry shifts every later id without a compile error, and the trailing numbers are
// plain comments that nothing checks. A dropped comma has the same effect, because adjacent string
// literals join into one. Ids run from 0 to 324 with no null terminator, so take the length from
// the array itself. Names are not unique: "GL_SGI_color_matrix" sits at both 56 and 287, so a
// search by name can yield either id, depending on its direction.
inline const char* const kGlExtensionNames[] = {
    "WGL_ARB_extensions_string",  // 0
    "WGL_EXT_extensions_string",  // 1
    "WGL_EXT_swap_control",  // 2
    "GL_Zt_s3tc",  // 3
    "GL_EXT_compiled_vertex_array",  // 4
    "GL_EXT_texture_env_add",  // 5
    "GL_ARB_multitexture",  // 6
    "GLX_ARB_get_proc_address",  // 7
    "GL_ARB_transpose_matrix",  // 8
    "GL_ARB_multisample",  // 9
    "GL_ARB_texture_env_add",  // 10
    "GL_ARB_texture_cube_map",  // 11
    "GL_ARB_texture_compression",  // 12
    "GL_ARB_texture_border_clamp",  // 13
    "GL_ARB_point_parameters",  // 14
    "ARB_vertex_blend",  // 15
    "GL_ARB_matrix_palette",  // 16
    "GL_ARB_texture_env_combine",  // 17
    "GL_ARB_texture_env_crossbar",  // 18
    "GL_ARB_texture_env_dot3",  // 19
    "GL_ARB_texture_mirrored_repeat",  // 20
    "GL_ARB_depth_texture",  // 21
    "GL_ARB_shadow",  // 22
    "GL_ARB_shadow_ambient",  // 23
    "GL_ARB_window_pos",  // 24
    "GL_ARB_vertex_program",  // 25
    "GL_ARB_fragment_program",  // 26
    "GL_ARB_vertex_buffer_object",  // 27
    "GL_ARB_occlusion_query",  // 28
    "GL_ARB_shader_objects",  // 29
    "GL_ARB_vertex_shader",  // 30
    "GL_ARB_fragment_shader",  // 31
    "GL_ARB_shading_language_100",  // 32
    "GL_ARB_texture_non_power_of_two",  // 33
    "GL_ARB_point_sprite",  // 34
    "GL_ARB_fragment_program_shadow",  // 35
    "GL_ARB_draw_buffers",  // 36
    "GL_ARB_texture_rectangle",  // 37
    "GL_ARB_half_float_pixel",  // 38
    "GL_ARB_texture_float",  // 39
    "GL_ARB_pixel_buffer_object",  // 40
    "GL_ARB_draw_instanced",  // 41
    "GL_ARB_framebuffer_object",  // 42
    "GL_ARB_framebuffer_sRGB",  // 43
    "WGL_ARB_framebuffer_sRGB",  // 44
    "GL_ARB_geometry_shader4",  // 45
    "GL_EXT_abgr",  // 46
    "GL_EXT_blend_color",  // 47
    "GL_EXT_polygon_offset",  // 48
    "GL_EXT_texture",  // 49
    "GL_EXT_texture3D",  // 50
    "GL_SGIS_texture_filter4",  // 51
    "GL_EXT_subtexture",  // 52
    "GL_EXT_copy_texture",  // 53
    "GL_EXT_histogram",  // 54
    "GL_EXT_convolution",  // 55
    "GL_SGI_color_matrix",  // 56
    "GL_SGI_color_table",  // 57
    "GL_SGIS_pixel_texture",  // 58
    "GL_SGI_texture_color_table",  // 59
    "GL_EXT_cmyka",  // 60
    "GL_EXT_texture_object",  // 61
    "GL_SGIS_detail_texture",  // 62
    "GL_SGIS_sharpen_texture",  // 63
    "GL_EXT_packed_pixels",  // 64
    "GL_SGIS_texture_lod",  // 65
    "GL_SGIS_multisample",  // 66
    "GL_EXT_rescale_normal",  // 67
    "GLX_EXT_visual_info",  // 68
    "GL_EXT_vertex_array",  // 69
    "GL_EXT_misc_attribute",  // 70
    "GL_SGIS_generate_mipmap",  // 71
    "GL_SGIX_clipmap",  // 72
    "GL_SGIX_shadow",  // 73
    "GL_SGIS_texture_edge_clamp",  // 74
    "GL_SGIS_texture_border_clamp",  // 75
    "GL_EXT_blend_minmax",  // 76
    "GL_EXT_blend_subtract",  // 77
    "GL_EXT_blend_logic_op",  // 78
    "GLX_SGI_swap_control",  // 79
    "GLX_SGI_video_sync",  // 80
    "GLX_SGI_make_current_read",  // 81
    "GLX_SGIX_video_source",  // 82
    "GLX_EXT_visual_rating",  // 83
    "GL_SGIX_interlace",  // 84
    "GLX_EXT_import_context",  // 85
    "GLX_SGIX_fbconfig",  // 86
    "GLX_SGIX_pbuffer",  // 87
    "GL_SGIS_texture_select",  // 88
    "GL_SGIX_sprite",  // 89
    "GL_SGIX_texture_multi_buffer",  // 90
    "GL_EXT_point_parameters",  // 91
    "GL_SGIX_instruments",  // 92
    "GL_SGIX_texture_scale_bias ",  // 93
    "GL_SGIX_framezoom",  // 94
    "GL_SGIX_tag_sample_buffer",  // 95
    "GL_SGIX_reference_plane ",  // 96
    "GL_SGIX_flush_raster",  // 97
    "GLX_SGI_cushion",  // 98
    "GL_SGIX_depth_texture",  // 99
    "GL_SGIS_fog_function",  // 100
    "GL_SGIX_fog_of",  // 101
    "GL_HP_image_transform",  // 102
    "GL_HP_convolution_border_modes",  // 103
    "GL_SGIX_texture_add_env ",  // 104
    "GL_EXT_color_subtable ",  // 105
    "GLU_EXT_object_space_tess",  // 106
    "GL_PGI_vertex_hints",  // 107
    "GL_PGI_misc_hints",  // 108
    "GL_EXT_paletted_texture",  // 109
    "GL_EXT_clip_volume_hint",  // 110
    "GL_SGIX_list_priority",  // 111
    "GL_SGIX_ir_instrument1",  // 112
    "GLX_SGIX_video_resize",  // 113
    "GL_SGIX_texture_lod_bias",  // 114
    "GLU_SGI_filter4_parameters",  // 115
    "GLX_SGIX_dm_buffer",  // 116
    "GL_SGIX_shadow_ambient",  // 117
    "GLX_SGIX_swap_group",  // 118
    "GLX_SGIX_swap_barrier",  // 119
    "GL_EXT_index_texture",  // 120
    "GL_EXT_index_material",  // 121
    "GL_EXT_index_func",  // 122
    "GL_EXT_index_array_formats",  // 123
    "GL_EXT_cull_vertex ",  // 124
    "GLU_EXT_nurbs_tessellator",  // 125
    "GL_SGIX_ycrcb",  // 126
    "GL_EXT_fragment_lighting",  // 127
    "GL_IBM_rasterpos_clip",  // 128
    "GL_HP_texture_lighting",  // 129
    "GL_EXT_draw_range_elements",  // 130
    "GL_WIN_phong_shading",  // 131
    "GL_WIN_specular_fog",  // 132
    "GLX_SGIS_color_range",  // 133
    "GL_EXT_light_texture",  // 134
    "GL_SGIX_blend_alpha_minmax",  // 135
    "GL_EXT_scene_marker",  // 136
    "GL_SGIX_pixel_texture_bits",  // 137
    "GL_EXT_bgra",  // 138
    "GL_SGIX_async",  // 139
    "GL_SGIX_async_pixel",  // 140
    "GL_SGIX_async_histogram",  // 141
    "GL_INTEL_texture_scissor",  // 142
    "GL_INTEL_parallel_arrays",  // 143
    "GL_HP_occlusion_test",  // 144
    "GL_EXT_pixel_transform",  // 145
    "GL_EXT_pixel_transform_color_table",  // 146
    "GL_EXT_shared_texture_palette",  // 147
    "GLX_SGIS_blended_overlay",  // 148
    "GL_EXT_separate_specular_color",  // 149
    "GL_EXT_secondary_color",  // 150
    "GL_EXT_texture_env",  // 151
    "GL_EXT_texture_perturb_normal",  // 152
    "GL_EXT_multi_draw_arrays",  // 153
    "GL_EXT_fog_coord",  // 154
    "GL_REND_screen_coordinates",  // 155
    "GL_EXT_coordinate_frame",  // 156
    "GL_EXT_texture_env_combine",  // 157
    "GL_APPLE_specular_vector",  // 158
    "GL_SGIX_pixel_texture",  // 159
    "GL_SGIS_texture4D",  // 160
    "GL_APPLE_transform_hint ",  // 161
    "GL_SUNX_constant_data",  // 162
    "GL_SUN_global_alpha",  // 163
    "GL_SUN_triangle_list",  // 164
    "GL_SUN_vertex",  // 165
    "GL_EXT_blend_func_separate",  // 166
    "GL_INGR_color_clamp",  // 167
    "GL_INGR_interlace_read",  // 168
    "GL_EXT_stencil_wrap",  // 169
    "GL_EXT_422_pixels",  // 170
    "GL_NV_texgen_reflection",  // 171
    "GL_SGIX_texture_range",  // 172
    "GL_SUN_convolution_border_modes",  // 173
    "GLX_SUN_get_transparent_index",  // 174
    "GL_EXT_texture_lod_bias",  // 175
    "GL_EXT_texture_filter_anisotropic",  // 176
    "GL_EXT_vertex_weighting",  // 177
    "GL_NV_light_max_exponent",  // 178
    "GL_NV_vertex_array_range",  // 179
    "GL_NV_register_combiners",  // 180
    "GL_NV_fog_distance",  // 181
    "GL_NV_texgen_emboss ",  // 182
    "GL_NV_blend_square",  // 183
    "GL_NV_texture_env_combine4",  // 184
    "GL_MESA_resize_buffers",  // 185
    "GL_MESA_window_pos",  // 186
    "GL_EXT_texture_compression_s3tc",  // 187
    "GL_IBM_cull_vertex",  // 188
    "GL_IBM_multimode_draw_arrays",  // 189
    "GL_IBM_vertex_array_lists",  // 190
    "GL_3DFX_texture_compression_FXT1",  // 191
    "GL_3DFX_multisample",  // 192
    "GL_3DFX_tbuffer",  // 193
    "GL_SGIX_vertex_preclip",  // 194
    "GL_SGIX_resample",  // 195
    "GL_SGIS_texture_color_mask",  // 196
    "GLX_MESA_copy_sub_buffer",  // 197
    "GLX_MESA_pixmap_colormap",  // 198
    "GLX_MESA_release_buffers",  // 199
    "GLX_MESA_set_3dfx_mode",  // 200
    "GL_EXT_texture_env_dot3",  // 201
    "GL_ATI_texture_mirror_once",  // 202
    "GL_NV_fence",  // 203
    "GL_IBM_static_data",  // 204
    "GL_IBM_texture_mirrored_repeat",  // 205
    "GL_NV_evaluators",  // 206
    "GL_NV_packed_depth_stencil",  // 207
    "GL_NV_register_combiners2",  // 208
    "GL_NV_texture_compression_vtc",  // 209
    "GL_NV_texture_rectangle",  // 210
    "GL_NV_texture_shader",  // 211
    "GL_NV_texture_shader2",  // 212
    "GL_NV_vertex_array_range2",  // 213
    "GL_NV_vertex_program",  // 214
    "GLX_SGIX_visual_select_group",  // 215
    "GL_SGIX_texture_coordinate_clamp",  // 216
    "GLX_OML_swap_method",  // 217
    "GLX_OML_sync_control",  // 218
    "GLX_OML_interlace",  // 219
    "GL_OML_subsample",  // 220
    "GL_OML_resample",  // 221
    "GL_NV_copy_depth_to_color",  // 222
    "GL_ATI_envmap_bumpmap",  // 223
    "GL_ATI_fragment_shader",  // 224
    "GL_ATI_pn_triangles",  // 225
    "GL_ATI_vertex_array_object",  // 226
    "GL_EXT_vertex_shader",  // 227
    "GL_ATI_vertex_streams",  // 228
    "GL_ATI_element_array",  // 229
    "GL_SUN_mesh_array",  // 230
    "GL_SUN_slice_accum",  // 231
    "GL_NV_multisample_filter_hint",  // 232
    "GL_NV_depth_clamp",  // 233
    "GL_NV_occlusion_query",  // 234
    "GL_NV_point_sprite",  // 235
    "GL_NV_texture_shader3",  // 236
    "GL_NV_vertex_program1_1",  // 237
    "GL_EXT_shadow_funcs",  // 238
    "GL_EXT_stencil_two_side",  // 239
    "GL_ATI_text_fragment_shader",  // 240
    "GL_APPLE_client_storage",  // 241
    "GL_APPLE_element_array",  // 242
    "GL_APPLE_fence",  // 243
    "GL_APPLE_vertex_array_object",  // 244
    "GL_APPLE_vertex_array_range",  // 245
    "GL_APPLE_ycbcr_422",  // 246
    "GL_ATI_draw_buffers",  // 247
    "GL_ATI_texture_env_combine3",  // 248
    "GL_ATI_texture_float",  // 249
    "GL_NV_float_buffer",  // 250
    "GL_NV_fragment_program",  // 251
    "GL_NV_half_float",  // 252
    "GL_NV_pixel_data_range",  // 253
    "GL_NV_primitive_restart",  // 254
    "GL_NV_texture_expand_normal",  // 255
    "GL_NV_vertex_program2",  // 256
    "GL_ATI_map_object_buffer",  // 257
    "GL_ATI_separate_stencil",  // 258
    "GL_ATI_vertex_attrib_array_object",  // 259
    "GL_OES_byte_coordinates",  // 260
    "GL_OES_fixed_point",  // 261
    "GL_OES_single_precision",  // 262
    "GL_OES_compressed_paletted_texture",  // 263
    "GL_OES_read_format",  // 264
    "GL_OES_query_matrix",  // 265
    "GL_EXT_depth_bounds_test",  // 266
    "GL_EXT_texture_mirror_clamp",  // 267
    "GL_EXT_blend_equation_separate",  // 268
    "GL_MESA_pack_invert",  // 269
    "GL_MESA_ycbcr_texture",  // 270
    "GL_EXT_pixel_buffer_object",  // 271
    "GL_NV_fragment_program_option",  // 272
    "GL_NV_fragment_program2",  // 273
    "GL_NV_vertex_program2_option",  // 274
    "GL_NV_vertex_program3",  // 275
    "GLX_SGIX_hyperpipe",  // 276
    "GLX_MESA_agp_offset",  // 277
    "GL_EXT_texture_compression_dxt1",  // 278
    "GL_EXT_static_vertex_array",  // 279
    "GL_EXT_vertex_array_set",  // 280
    "GL_EXT_vertex_array_setXXX",  // 281
    "GL_SGIX_fog_texture",  // 282
    "GL_SGIX_fragment_specular_lighting",  // 283
    "GL_KTX_buffer_region",  // 284
    "GL_WIN_swap_hint",  // 285
    "GL_EXT_color_table",  // 286
    "GL_SGI_color_matrix",  // 287
    "GL_EXT_texture_cube_map",  // 288
    "GL_EXT_texture_edge_clamp",  // 289
    "GL_ARB_imaging",  // 290
    "GL_EXT_framebuffer_object",  // 291
    "GL_EXT_framebuffer_blit",  // 292
    "GL_EXT_bindable_uniform",  // 293
    "GL_EXT_framebuffer_multisample",  // 294
    "GL_EXT_texture_compression_latc",  // 295
    "GL_EXT_texture_compression_rgtc",  // 296
    "GL_EXT_texture_integer",  // 297
    "GL_EXT_gpu_shader4",  // 298
    "GL_EXT_texture_array",  // 299
    "GL_EXT_geometry_shader4",  // 300
    "GL_EXT_draw_buffers2",  // 301
    "GL_EXT_texture_buffer_object",  // 302
    "GL_EXT_texture_sRGB",  // 303
    "GL_EXT_texture_shared_exponent",  // 304
    "GL_EXT_gpu_program_parameters",  // 305
    "GL_EXT_packed_float",  // 306
    "GL_EXT_draw_instanced",  // 307
    "GL_ARB_color_buffer_float",  // 308
    "GL_EXT_timer_query",  // 309
    "GL_Zt_performance_analyzer",  // 310
    "GL_EXT_packed_depth_stencil",  // 311
    "GL_EXT_transform_feedback",  // 312
    "GL_ARB_map_buffer_range",  // 313
    "GL_ARB_texture_buffer_object",  // 314
    "GL_ARB_texture_compression_rtgc",  // 315
    "GL_ARB_half_float_vertex",  // 316
    "GL_ARB_texture_rg",  // 317
    "GL_ARB_vertex_array_object",  // 318
    "GL_EXT_framebuffer_sRGB",  // 319
    "WGL_EXT_framebuffer_sRGB",  // 320
    "GL_ARB_depth_buffer_float",  // 321
    "GL_ARB_compatibility",  // 322
    "GL_ARB_uniform_buffer_object",  // 323
    "GL_ARB_copy_buffer",  // 324
};

// One link from an extension's entry point name to the name it is matched with, both written
// without the "gl" prefix. It is an aggregate, so the braced rows below fill the members by
// position; swapping the two string members would still compile and would silently reverse each
// mapping. Both strings point to literals with static storage duration, so a row owns nothing, can
// be copied freely and must not have its strings freed or written to.
struct AliasRow {
  // Index into kGlExtensionNames, not a number defined by OpenGL. A row with 25 belongs to
  // kGlExtensionNames[25], "GL_ARB_vertex_program", which is also the text of the comment at the
  // end of that row. The rows use values from 6 to 314, all inside the name table, but the type is
  // a plain int and nothing here checks the range, so a new row needs an id that exists there.
  // Many extensions have no rows at all, for example 0 to 5, so finding none for an id is a normal
  // result.
  int extensionId;
  // The suffixed entry point name, such as "ActiveTextureARB". It is not a unique key: extensions
  // 25 and 30 both list "VertexAttrib1sARB", 50 and 52 both list "TexSubImage3DEXT", and 77 and 76
  // both list "BlendEquationEXT". Where an alias repeats, its canonical name is the same in each
  // row, so a lookup by alias alone gets the right target but may report a different extension
  // than expected. The suffix need not match the extension's own prefix either: 284,
  // "GL_KTX_buffer_region", has both KTX and EXT spellings.
  const char* alias;
  // The target name, which cannot be derived by cutting the suffix off the alias. Some are
  // renamed, as "DetachObjectARB" to "DetachShader" or "ColorMaskIndexedEXT" to "ColorMaski"; some
  // keep a suffix, as "DrawArraysInstancedEXT" to "DrawArraysInstancedARB"; and some equal the
  // alias, as "ProgramStringARB". Several aliases may share one target: "DrawBuffersARB" and
  // "DrawBuffersATI" both give "DrawBuffers". A target appears as an alias only in rows that map a
  // name to itself, so one lookup is enough, and code that follows links repeatedly must stop when
  // the two names are equal.
  const char* canonical;
};
// Row order is part of the data, and it is not sorted by id: the rows for 153 are followed by 268,
// 166, 69 and 61, and 77 comes before 76. A binary search on extensionId would therefore miss
// rows, and sorting the table would lose the order that the heading of this header promises. Rows
// of one extension do stand together in a single run, so a scan can treat a change of id as the
// start of the next group. There is no end marker; iterate over the array's own bounds. Being
// inline, the table is one shared object across all translation units that include it.
inline const AliasRow kGlAliasRows[] = {
    {6, "ActiveTextureARB", "ActiveTexture"},  // GL_ARB_multitexture
    {6, "ClientActiveTextureARB", "ClientActiveTexture"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1dARB", "MultiTexCoord1d"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1dvARB", "MultiTexCoord1dv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1sARB", "MultiTexCoord1s"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1svARB", "MultiTexCoord1sv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1iARB", "MultiTexCoord1i"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1ivARB", "MultiTexCoord1iv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1fARB", "MultiTexCoord1f"},  // GL_ARB_multitexture
    {6, "MultiTexCoord1fvARB", "MultiTexCoord1fv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2dARB", "MultiTexCoord2d"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2dvARB", "MultiTexCoord2dv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2sARB", "MultiTexCoord2s"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2svARB", "MultiTexCoord2sv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2iARB", "MultiTexCoord2i"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2ivARB", "MultiTexCoord2iv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2fARB", "MultiTexCoord2f"},  // GL_ARB_multitexture
    {6, "MultiTexCoord2fvARB", "MultiTexCoord2fv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3dARB", "MultiTexCoord3d"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3dvARB", "MultiTexCoord3dv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3sARB", "MultiTexCoord3s"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3svARB", "MultiTexCoord3sv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3iARB", "MultiTexCoord3i"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3ivARB", "MultiTexCoord3iv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3fARB", "MultiTexCoord3f"},  // GL_ARB_multitexture
    {6, "MultiTexCoord3fvARB", "MultiTexCoord3fv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4dARB", "MultiTexCoord4d"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4dvARB", "MultiTexCoord4dv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4sARB", "MultiTexCoord4s"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4svARB", "MultiTexCoord4sv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4iARB", "MultiTexCoord4i"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4ivARB", "MultiTexCoord4iv"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4fARB", "MultiTexCoord4f"},  // GL_ARB_multitexture
    {6, "MultiTexCoord4fvARB", "MultiTexCoord4fv"},  // GL_ARB_multitexture
    {8, "LoadTransposeMatrixdARB", "LoadTransposeMatrixd"},  // GL_ARB_transpose_matrix
    {8, "LoadTransposeMatrixfARB", "LoadTransposeMatrixf"},  // GL_ARB_transpose_matrix
    {8, "MultTransposeMatrixdARB", "MultTransposeMatrixd"},  // GL_ARB_transpose_matrix
    {8, "MultTransposeMatrixfARB", "MultTransposeMatrixf"},  // GL_ARB_transpose_matrix
    {9, "SampleCoverageARB", "SampleCoverage"},  // GL_ARB_multisample
    {12, "CompressedTexImage3DARB", "CompressedTexImage3D"},  // GL_ARB_texture_compression
    {12, "CompressedTexImage2DARB", "CompressedTexImage2D"},  // GL_ARB_texture_compression
    {12, "CompressedTexImage1DARB", "CompressedTexImage1D"},  // GL_ARB_texture_compression
    {12, "CompressedTexSubImage3DARB", "CompressedTexSubImage3D"},  // GL_ARB_texture_compression
    {12, "CompressedTexSubImage2DARB", "CompressedTexSubImage2D"},  // GL_ARB_texture_compression
    {12, "CompressedTexSubImage1DARB", "CompressedTexSubImage1D"},  // GL_ARB_texture_compression
    {12, "GetCompressedTexImageARB", "GetCompressedTexImage"},  // GL_ARB_texture_compression
    {14, "PointParameterfARB", "PointParameterf"},  // GL_ARB_point_parameters
    {14, "PointParameterfvARB", "PointParameterfv"},  // GL_ARB_point_parameters
    {24, "WindowPos2dARB", "WindowPos2d"},  // GL_ARB_window_pos
    {24, "WindowPos2dvARB", "WindowPos2dv"},  // GL_ARB_window_pos
    {24, "WindowPos2fARB", "WindowPos2f"},  // GL_ARB_window_pos
    {24, "WindowPos2fvARB", "WindowPos2fv"},  // GL_ARB_window_pos
    {24, "WindowPos2iARB", "WindowPos2i"},  // GL_ARB_window_pos
    {24, "WindowPos2ivARB", "WindowPos2iv"},  // GL_ARB_window_pos
    {24, "WindowPos2sARB", "WindowPos2s"},  // GL_ARB_window_pos
    {24, "WindowPos2svARB", "WindowPos2sv"},  // GL_ARB_window_pos
    {24, "WindowPos3dARB", "WindowPos3d"},  // GL_ARB_window_pos
    {24, "WindowPos3dvARB", "WindowPos3dv"},  // GL_ARB_window_pos
    {24, "WindowPos3fARB", "WindowPos3f"},  // GL_ARB_window_pos
    {24, "WindowPos3fvARB", "WindowPos3fv"},  // GL_ARB_window_pos
    {24, "WindowPos3iARB", "WindowPos3i"},  // GL_ARB_window_pos
    {24, "WindowPos3ivARB", "WindowPos3iv"},  // GL_ARB_window_pos
    {24, "WindowPos3sARB", "WindowPos3s"},  // GL_ARB_window_pos
    {24, "WindowPos3svARB", "WindowPos3sv"},  // GL_ARB_window_pos
    {25, "VertexAttrib1sARB", "VertexAttrib1s"},  // GL_ARB_vertex_program
    {25, "VertexAttrib1fARB", "VertexAttrib1f"},  // GL_ARB_vertex_program
    {25, "VertexAttrib1dARB", "VertexAttrib1d"},  // GL_ARB_vertex_program
    {25, "VertexAttrib2sARB", "VertexAttrib2s"},  // GL_ARB_vertex_program
    {25, "VertexAttrib2fARB", "VertexAttrib2f"},  // GL_ARB_vertex_program
    {25, "VertexAttrib2dARB", "VertexAttrib2d"},  // GL_ARB_vertex_program
    {25, "VertexAttrib3sARB", "VertexAttrib3s"},  // GL_ARB_vertex_program
    {25, "VertexAttrib3fARB", "VertexAttrib3f"},  // GL_ARB_vertex_program
    {25, "VertexAttrib3dARB", "VertexAttrib3d"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4sARB", "VertexAttrib4s"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4fARB", "VertexAttrib4f"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4dARB", "VertexAttrib4d"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NubARB", "VertexAttrib4Nub"},  // GL_ARB_vertex_program
    {25, "VertexAttrib1svARB", "VertexAttrib1sv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib1fvARB", "VertexAttrib1fv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib1dvARB", "VertexAttrib1dv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib2svARB", "VertexAttrib2sv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib2fvARB", "VertexAttrib2fv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib2dvARB", "VertexAttrib2dv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib3svARB", "VertexAttrib3sv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib3fvARB", "VertexAttrib3fv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib3dvARB", "VertexAttrib3dv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4bvARB", "VertexAttrib4bv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4svARB", "VertexAttrib4sv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4ivARB", "VertexAttrib4iv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4ubvARB", "VertexAttrib4ubv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4usvARB", "VertexAttrib4usv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4uivARB", "VertexAttrib4uiv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4fvARB", "VertexAttrib4fv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4dvARB", "VertexAttrib4dv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NbvARB", "VertexAttrib4Nbv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NsvARB", "VertexAttrib4Nsv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NivARB", "VertexAttrib4Niv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NubvARB", "VertexAttrib4Nubv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NusvARB", "VertexAttrib4Nusv"},  // GL_ARB_vertex_program
    {25, "VertexAttrib4NuivARB", "VertexAttrib4Nuiv"},  // GL_ARB_vertex_program
    {25, "VertexAttribPointerARB", "VertexAttribPointer"},  // GL_ARB_vertex_program
    {25, "EnableVertexAttribArrayARB", "EnableVertexAttribArray"},  // GL_ARB_vertex_program
    {25, "DisableVertexAttribArrayARB", "DisableVertexAttribArray"},  // GL_ARB_vertex_program
    {25, "ProgramStringARB", "ProgramStringARB"},  // GL_ARB_vertex_program
    {25, "BindProgramARB", "BindProgramARB"},  // GL_ARB_vertex_program
    {25, "DeleteProgramsARB", "DeleteProgramsARB"},  // GL_ARB_vertex_program
    {25, "GenProgramsARB", "GenProgramsARB"},  // GL_ARB_vertex_program
    {25, "ProgramEnvParameter4dARB", "ProgramEnvParameter4dARB"},  // GL_ARB_vertex_program
    {25, "ProgramEnvParameter4dvARB", "ProgramEnvParameter4dvARB"},  // GL_ARB_vertex_program
    {25, "ProgramEnvParameter4fARB", "ProgramEnvParameter4fARB"},  // GL_ARB_vertex_program
    {25, "ProgramEnvParameter4fvARB", "ProgramEnvParameter4fvARB"},  // GL_ARB_vertex_program
    {25, "ProgramLocalParameter4dARB", "ProgramLocalParameter4dARB"},  // GL_ARB_vertex_program
    {25, "ProgramLocalParameter4dvARB", "ProgramLocalParameter4dvARB"},  // GL_ARB_vertex_program
    {25, "ProgramLocalParameter4fARB", "ProgramLocalParameter4fARB"},  // GL_ARB_vertex_program
    {25, "ProgramLocalParameter4fvARB", "ProgramLocalParameter4fvARB"},  // GL_ARB_vertex_program
    {25, "GetProgramEnvParameterdvARB", "GetProgramEnvParameterdvARB"},  // GL_ARB_vertex_program
    {25, "GetProgramEnvParameterfvARB", "GetProgramEnvParameterfvARB"},  // GL_ARB_vertex_program
    {25, "GetProgramLocalParameterdvARB", "GetProgramLocalParameterdvARB"},  // GL_ARB_vertex_program
    {25, "GetProgramLocalParameterfvARB", "GetProgramLocalParameterfvARB"},  // GL_ARB_vertex_program
    {25, "GetProgramivARB", "GetProgramivARB"},  // GL_ARB_vertex_program
    {25, "GetProgramStringARB", "GetProgramStringARB"},  // GL_ARB_vertex_program
    {25, "GetVertexAttribdvARB", "GetVertexAttribdv"},  // GL_ARB_vertex_program
    {25, "GetVertexAttribfvARB", "GetVertexAttribfv"},  // GL_ARB_vertex_program
    {25, "GetVertexAttribivARB", "GetVertexAttribiv"},  // GL_ARB_vertex_program
    {25, "GetVertexAttribPointervARB", "GetVertexAttribPointerv"},  // GL_ARB_vertex_program
    {25, "IsProgramARB", "IsProgramARB"},  // GL_ARB_vertex_program
    {27, "BindBufferARB", "BindBuffer"},  // GL_ARB_vertex_buffer_object
    {27, "DeleteBuffersARB", "DeleteBuffers"},  // GL_ARB_vertex_buffer_object
    {27, "GenBuffersARB", "GenBuffers"},  // GL_ARB_vertex_buffer_object
    {27, "IsBufferARB", "IsBuffer"},  // GL_ARB_vertex_buffer_object
    {27, "BufferDataARB", "BufferData"},  // GL_ARB_vertex_buffer_object
    {27, "BufferSubDataARB", "BufferSubData"},  // GL_ARB_vertex_buffer_object
    {27, "GetBufferSubDataARB", "GetBufferSubData"},  // GL_ARB_vertex_buffer_object
    {27, "MapBufferARB", "MapBuffer"},  // GL_ARB_vertex_buffer_object
    {27, "UnmapBufferARB", "UnmapBuffer"},  // GL_ARB_vertex_buffer_object
    {27, "GetBufferParameterivARB", "GetBufferParameteriv"},  // GL_ARB_vertex_buffer_object
    {27, "GetBufferPointervARB", "GetBufferPointerv"},  // GL_ARB_vertex_buffer_object
    {28, "GenQueriesARB", "GenQueries"},  // GL_ARB_occlusion_query
    {28, "DeleteQueriesARB", "DeleteQueries"},  // GL_ARB_occlusion_query
    {28, "IsQueryARB", "IsQuery"},  // GL_ARB_occlusion_query
    {28, "BeginQueryARB", "BeginQuery"},  // GL_ARB_occlusion_query
    {28, "EndQueryARB", "EndQuery"},  // GL_ARB_occlusion_query
    {28, "GetQueryivARB", "GetQueryiv"},  // GL_ARB_occlusion_query
    {28, "GetQueryObjectivARB", "GetQueryObjectiv"},  // GL_ARB_occlusion_query
    {28, "GetQueryObjectuivARB", "GetQueryObjectuiv"},  // GL_ARB_occlusion_query
    {29, "DeleteObjectARB", "DeleteObjectARB"},  // GL_ARB_shader_objects
    {29, "GetHandleARB", "GetHandleARB"},  // GL_ARB_shader_objects
    {29, "DetachObjectARB", "DetachShader"},  // GL_ARB_shader_objects
    {29, "CreateShaderObjectARB", "CreateShader"},  // GL_ARB_shader_objects
    {29, "ShaderSourceARB", "ShaderSource"},  // GL_ARB_shader_objects
    {29, "CompileShaderARB", "CompileShader"},  // GL_ARB_shader_objects
    {29, "CreateProgramObjectARB", "CreateProgram"},  // GL_ARB_shader_objects
    {29, "AttachObjectARB", "AttachShader"},  // GL_ARB_shader_objects
    {29, "LinkProgramARB", "LinkProgram"},  // GL_ARB_shader_objects
    {29, "UseProgramObjectARB", "UseProgram"},  // GL_ARB_shader_objects
    {29, "ValidateProgramARB", "ValidateProgram"},  // GL_ARB_shader_objects
    {29, "Uniform1fARB", "Uniform1f"},  // GL_ARB_shader_objects
    {29, "Uniform2fARB", "Uniform2f"},  // GL_ARB_shader_objects
    {29, "Uniform3fARB", "Uniform3f"},  // GL_ARB_shader_objects
    {29, "Uniform4fARB", "Uniform4f"},  // GL_ARB_shader_objects
    {29, "Uniform1iARB", "Uniform1i"},  // GL_ARB_shader_objects
    {29, "Uniform2iARB", "Uniform2i"},  // GL_ARB_shader_objects
    {29, "Uniform3iARB", "Uniform3i"},  // GL_ARB_shader_objects
    {29, "Uniform4iARB", "Uniform4i"},  // GL_ARB_shader_objects
    {29, "Uniform1fvARB", "Uniform1fv"},  // GL_ARB_shader_objects
    {29, "Uniform2fvARB", "Uniform2fv"},  // GL_ARB_shader_objects
    {29, "Uniform3fvARB", "Uniform3fv"},  // GL_ARB_shader_objects
    {29, "Uniform4fvARB", "Uniform4fv"},  // GL_ARB_shader_objects
    {29, "Uniform1ivARB", "Uniform1iv"},  // GL_ARB_shader_objects
    {29, "Uniform2ivARB", "Uniform2iv"},  // GL_ARB_shader_objects
    {29, "Uniform3ivARB", "Uniform3iv"},  // GL_ARB_shader_objects
    {29, "Uniform4ivARB", "Uniform4iv"},  // GL_ARB_shader_objects
    {29, "UniformMatrix2fvARB", "UniformMatrix2fv"},  // GL_ARB_shader_objects
    {29, "UniformMatrix3fvARB", "UniformMatrix3fv"},  // GL_ARB_shader_objects
    {29, "UniformMatrix4fvARB", "UniformMatrix4fv"},  // GL_ARB_shader_objects
    {29, "GetObjectParameterfvARB", "GetObjectParameterfvARB"},  // GL_ARB_shader_objects
    {29, "GetObjectParameterivARB", "GetObjectParameterivARB"},  // GL_ARB_shader_objects
    {29, "GetInfoLogARB", "GetInfoLogARB"},  // GL_ARB_shader_objects
    {29, "GetAttachedObjectsARB", "GetAttachedShaders"},  // GL_ARB_shader_objects
    {29, "GetUniformLocationARB", "GetUniformLocation"},  // GL_ARB_shader_objects
    {29, "GetActiveUniformARB", "GetActiveUniform"},  // GL_ARB_shader_objects
    {29, "GetUniformfvARB", "GetUniformfv"},  // GL_ARB_shader_objects
    {29, "GetUniformivARB", "GetUniformiv"},  // GL_ARB_shader_objects
    {29, "GetShaderSourceARB", "GetShaderSource"},  // GL_ARB_shader_objects
    {30, "VertexAttrib1sARB", "VertexAttrib1s"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib1fARB", "VertexAttrib1f"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib1dARB", "VertexAttrib1d"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib2sARB", "VertexAttrib2s"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib2fARB", "VertexAttrib2f"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib2dARB", "VertexAttrib2d"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib3sARB", "VertexAttrib3s"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib3fARB", "VertexAttrib3f"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib3dARB", "VertexAttrib3d"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4sARB", "VertexAttrib4s"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4fARB", "VertexAttrib4f"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4dARB", "VertexAttrib4d"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NubARB", "VertexAttrib4Nub"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib1svARB", "VertexAttrib1sv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib1fvARB", "VertexAttrib1fv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib1dvARB", "VertexAttrib1dv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib2svARB", "VertexAttrib2sv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib2fvARB", "VertexAttrib2fv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib2dvARB", "VertexAttrib2dv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib3svARB", "VertexAttrib3sv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib3fvARB", "VertexAttrib3fv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib3dvARB", "VertexAttrib3dv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4bvARB", "VertexAttrib4bv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4svARB", "VertexAttrib4sv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4ivARB", "VertexAttrib4iv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4ubvARB", "VertexAttrib4ubv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4usvARB", "VertexAttrib4usv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4uivARB", "VertexAttrib4uiv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4fvARB", "VertexAttrib4fv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4dvARB", "VertexAttrib4dv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NbvARB", "VertexAttrib4Nbv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NsvARB", "VertexAttrib4Nsv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NivARB", "VertexAttrib4Niv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NubvARB", "VertexAttrib4Nubv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NusvARB", "VertexAttrib4Nusv"},  // GL_ARB_vertex_shader
    {30, "VertexAttrib4NuivARB", "VertexAttrib4Nuiv"},  // GL_ARB_vertex_shader
    {30, "VertexAttribPointerARB", "VertexAttribPointer"},  // GL_ARB_vertex_shader
    {30, "EnableVertexAttribArrayARB", "EnableVertexAttribArray"},  // GL_ARB_vertex_shader
    {30, "DisableVertexAttribArrayARB", "DisableVertexAttribArray"},  // GL_ARB_vertex_shader
    {30, "BindAttribLocationARB", "BindAttribLocation"},  // GL_ARB_vertex_shader
    {30, "GetActiveAttribARB", "GetActiveAttrib"},  // GL_ARB_vertex_shader
    {30, "GetAttribLocationARB", "GetAttribLocation"},  // GL_ARB_vertex_shader
    {30, "GetVertexAttribdvARB", "GetVertexAttribdv"},  // GL_ARB_vertex_shader
    {30, "GetVertexAttribfvARB", "GetVertexAttribfv"},  // GL_ARB_vertex_shader
    {30, "GetVertexAttribivARB", "GetVertexAttribiv"},  // GL_ARB_vertex_shader
    {30, "GetVertexAttribPointervARB", "GetVertexAttribPointerv"},  // GL_ARB_vertex_shader
    {47, "BlendColorEXT", "BlendColor"},  // GL_EXT_blend_color
    {50, "TexImage3DEXT", "TexImage3D"},  // GL_EXT_texture3D
    {50, "TexSubImage3DEXT", "TexSubImage3D"},  // GL_EXT_texture3D
    {50, "CopyTexSubImage3DEXT", "CopyTexSubImage3D"},  // GL_EXT_texture3D
    {52, "TexSubImage1DEXT", "TexSubImage1D"},  // GL_EXT_subtexture
    {52, "TexSubImage2DEXT", "TexSubImage2D"},  // GL_EXT_subtexture
    {52, "TexSubImage3DEXT", "TexSubImage3D"},  // GL_EXT_subtexture
    {54, "HistogramEXT", "Histogram"},  // GL_EXT_histogram
    {54, "ResetHistogramEXT", "ResetHistogram"},  // GL_EXT_histogram
    {54, "GetHistogramEXT", "GetHistogram"},  // GL_EXT_histogram
    {54, "GetHistogramParameterivEXT", "GetHistogramParameteriv"},  // GL_EXT_histogram
    {54, "GetHistogramParameterfvEXT", "GetHistogramParameterfv"},  // GL_EXT_histogram
    {54, "MinmaxEXT", "Minmax"},  // GL_EXT_histogram
    {54, "ResetMinmaxEXT", "ResetMinmax"},  // GL_EXT_histogram
    {54, "GetMinmaxEXT", "GetMinmax"},  // GL_EXT_histogram
    {54, "GetMinmaxParameterivEXT", "GetMinmaxParameteriv"},  // GL_EXT_histogram
    {54, "GetMinmaxParameterfvEXT", "GetMinmaxParameterfv"},  // GL_EXT_histogram
    {55, "ConvolutionFilter1DEXT", "ConvolutionFilter1D"},  // GL_EXT_convolution
    {55, "ConvolutionFilter2DEXT", "ConvolutionFilter2D"},  // GL_EXT_convolution
    {55, "SeparableFilter2DEXT", "SeparableFilter2D"},  // GL_EXT_convolution
    {55, "CopyConvolutionFilter1DEXT", "CopyConvolutionFilter1D"},  // GL_EXT_convolution
    {55, "CopyConvolutionFilter2DEXT", "CopyConvolutionFilter2D"},  // GL_EXT_convolution
    {55, "GetConvolutionFilterEXT", "GetConvolutionFilter"},  // GL_EXT_convolution
    {55, "GetSeparableFilterEXT", "GetSeparableFilter"},  // GL_EXT_convolution
    {55, "ConvolutionParameteriEXT", "ConvolutionParameteri"},  // GL_EXT_convolution
    {55, "ConvolutionParameterivEXT", "ConvolutionParameteriv"},  // GL_EXT_convolution
    {55, "ConvolutionParameterfEXT", "ConvolutionParameterf"},  // GL_EXT_convolution
    {55, "ConvolutionParameterfvEXT", "ConvolutionParameterfv"},  // GL_EXT_convolution
    {55, "GetConvolutionParameterivEXT", "GetConvolutionParameteriv"},  // GL_EXT_convolution
    {55, "GetConvolutionParameterfvEXT", "GetConvolutionParameterfv"},  // GL_EXT_convolution
    {153, "MultiDrawArraysEXT", "MultiDrawArrays"},  // GL_EXT_multi_draw_arrays
    {153, "MultiDrawElementsEXT", "MultiDrawElements"},  // GL_EXT_multi_draw_arrays
    {268, "BlendEquationSeparateEXT", "BlendEquationSeparate"},  // GL_EXT_blend_equation_separate
    {166, "BlendFuncSeparateEXT", "BlendFuncSeparate"},  // GL_EXT_blend_func_separate
    {69, "ArrayElementEXT", "ArrayElement"},  // GL_EXT_vertex_array
    {69, "DrawArraysEXT", "DrawArrays"},  // GL_EXT_vertex_array
    {69, "VertexPointerEXT", "VertexPointer"},  // GL_EXT_vertex_array
    {69, "NormalPointerEXT", "NormalPointer"},  // GL_EXT_vertex_array
    {69, "ColorPointerEXT", "ColorPointer"},  // GL_EXT_vertex_array
    {69, "IndexPointerEXT", "IndexPointer"},  // GL_EXT_vertex_array
    {69, "TexCoordPointerEXT", "TexCoordPointer"},  // GL_EXT_vertex_array
    {69, "EdgeFlagPointerEXT", "EdgeFlagPointer"},  // GL_EXT_vertex_array
    {69, "GetPointervEXT", "GetPointerv"},  // GL_EXT_vertex_array
    {61, "AreTexturesResidentEXT", "AreTexturesResident"},  // GL_EXT_texture_object
    {61, "BindTextureEXT", "BindTexture"},  // GL_EXT_texture_object
    {61, "DeleteTexturesEXT", "DeleteTextures"},  // GL_EXT_texture_object
    {61, "GenTexturesEXT", "GenTextures"},  // GL_EXT_texture_object
    {61, "IsTextureEXT", "IsTexture"},  // GL_EXT_texture_object
    {61, "PrioritizeTexturesEXT", "PrioritizeTextures"},  // GL_EXT_texture_object
    {150, "SecondaryColor3bEXT", "SecondaryColor3b"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3bvEXT", "SecondaryColor3bv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3dEXT", "SecondaryColor3d"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3dvEXT", "SecondaryColor3dv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3fEXT", "SecondaryColor3f"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3fvEXT", "SecondaryColor3fv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3iEXT", "SecondaryColor3i"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3ivEXT", "SecondaryColor3iv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3sEXT", "SecondaryColor3s"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3svEXT", "SecondaryColor3sv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3ubEXT", "SecondaryColor3ub"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3ubvEXT", "SecondaryColor3ubv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3uiEXT", "SecondaryColor3ui"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3uivEXT", "SecondaryColor3uiv"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3usEXT", "SecondaryColor3us"},  // GL_EXT_secondary_color
    {150, "SecondaryColor3usvEXT", "SecondaryColor3usv"},  // GL_EXT_secondary_color
    {150, "SecondaryColorPointerEXT", "SecondaryColorPointer"},  // GL_EXT_secondary_color
    {154, "FogCoorddEXT", "FogCoordd"},  // GL_EXT_fog_coord
    {154, "FogCoorddvEXT", "FogCoorddv"},  // GL_EXT_fog_coord
    {154, "FogCoordfEXT", "FogCoordf"},  // GL_EXT_fog_coord
    {154, "FogCoordfvEXT", "FogCoordfv"},  // GL_EXT_fog_coord
    {154, "FogCoordPointerEXT", "FogCoordPointer"},  // GL_EXT_fog_coord
    {91, "PointParameterfEXT", "PointParameterf"},  // GL_EXT_point_parameters
    {91, "PointParameterfvEXT", "PointParameterfv"},  // GL_EXT_point_parameters
    {77, "BlendEquationEXT", "BlendEquation"},  // GL_EXT_blend_subtract
    {76, "BlendEquationEXT", "BlendEquation"},  // GL_EXT_blend_minmax
    {130, "DrawRangeElementsEXT", "DrawRangeElements"},  // GL_EXT_draw_range_elements
    {258, "StencilOpSeparateATI", "StencilOpSeparate"},  // GL_ATI_separate_stencil
    {234, "GenOcclusionQueriesNV", "GenQueries"},  // GL_NV_occlusion_query
    {234, "DeleteOcclusionQueriesNV", "DeleteQueries"},  // GL_NV_occlusion_query
    {234, "IsOcclusionQueryNV", "IsQuery"},  // GL_NV_occlusion_query
    {234, "BeginOcclusionQueryNV", "BeginQueryNV"},  // GL_NV_occlusion_query
    {234, "EndOcclusionQueryNV", "EndQueryNV"},  // GL_NV_occlusion_query
    {234, "GetOcclusionQueryivNV", "GetQueryObjectiv"},  // GL_NV_occlusion_query
    {234, "GetOcclusionQueryuivNV", "GetQueryObjectuiv"},  // GL_NV_occlusion_query
    {36, "DrawBuffersARB", "DrawBuffers"},  // GL_ARB_draw_buffers
    {247, "DrawBuffersATI", "DrawBuffers"},  // GL_ATI_draw_buffers
    {48, "PolygonOffsetEXT", "PolygonOffset"},  // GL_EXT_polygon_offset
    {284, "NewBufferRegionKTX", "NewBufferRegion"},  // GL_KTX_buffer_region
    {284, "DeleteBufferRegionKTX", "DeleteBufferRegion"},  // GL_KTX_buffer_region
    {284, "ReadBufferRegionKTX", "ReadBufferRegion"},  // GL_KTX_buffer_region
    {284, "DrawBufferRegionKTX", "DrawBufferRegion"},  // GL_KTX_buffer_region
    {284, "BufferRegionEnabledKTX", "BufferRegionEnabled"},  // GL_KTX_buffer_region
    {284, "NewBufferRegionEXT", "NewBufferRegion"},  // GL_KTX_buffer_region
    {284, "DeleteBufferRegionEXT", "DeleteBufferRegion"},  // GL_KTX_buffer_region
    {284, "ReadBufferRegionEXT", "ReadBufferRegion"},  // GL_KTX_buffer_region
    {284, "DrawBufferRegionEXT", "DrawBufferRegion"},  // GL_KTX_buffer_region
    {284, "BufferRegionEnabledEXT", "BufferRegionEnabled"},  // GL_KTX_buffer_region
    {307, "DrawArraysInstancedEXT", "DrawArraysInstancedARB"},  // GL_EXT_draw_instanced
    {307, "DrawElementsInstancedEXT", "DrawElementsInstancedARB"},  // GL_EXT_draw_instanced
    {291, "IsRenderbufferEXT", "IsRenderbuffer"},  // GL_EXT_framebuffer_object
    {291, "BindRenderbufferEXT", "BindRenderbuffer"},  // GL_EXT_framebuffer_object
    {291, "DeleteRenderbuffersEXT", "DeleteRenderbuffers"},  // GL_EXT_framebuffer_object
    {291, "GenRenderbuffersEXT", "GenRenderbuffers"},  // GL_EXT_framebuffer_object
    {291, "RenderbufferStorageEXT", "RenderbufferStorage"},  // GL_EXT_framebuffer_object
    {291, "GetRenderbufferParameterivEXT", "GetRenderbufferParameteriv"},  // GL_EXT_framebuffer_object
    {291, "IsFramebufferEXT", "IsFramebuffer"},  // GL_EXT_framebuffer_object
    {291, "BindFramebufferEXT", "BindFramebuffer"},  // GL_EXT_framebuffer_object
    {291, "DeleteFramebuffersEXT", "DeleteFramebuffers"},  // GL_EXT_framebuffer_object
    {291, "GenFramebuffersEXT", "GenFramebuffers"},  // GL_EXT_framebuffer_object
    {291, "CheckFramebufferStatusEXT", "CheckFramebufferStatus"},  // GL_EXT_framebuffer_object
    {291, "FramebufferTexture1DEXT", "FramebufferTexture1D"},  // GL_EXT_framebuffer_object
    {291, "FramebufferTexture2DEXT", "FramebufferTexture2D"},  // GL_EXT_framebuffer_object
    {291, "FramebufferTexture3DEXT", "FramebufferTexture3D"},  // GL_EXT_framebuffer_object
    {291, "FramebufferRenderbufferEXT", "FramebufferRenderbuffer"},  // GL_EXT_framebuffer_object
    {291, "GetFramebufferAttachmentParameterivEXT", "GetFramebufferAttachmentParameteriv"},  // GL_EXT_framebuffer_object
    {291, "GenerateMipmapEXT", "GenerateMipmap"},  // GL_EXT_framebuffer_object
    {291, "BlitFramebufferEXT", "BlitFramebuffer"},  // GL_EXT_framebuffer_object
    {291, "RenderbufferStorageMultisampleEXT", "RenderbufferStorageMultisample"},  // GL_EXT_framebuffer_object
    {300, "ProgramParameteriEXT", "ProgramParameteriARB"},  // GL_EXT_geometry_shader4
    {300, "FramebufferTextureEXT", "FramebufferTextureARB"},  // GL_EXT_geometry_shader4
    {300, "FramebufferTextureLayerEXT", "FramebufferTextureLayer"},  // GL_EXT_geometry_shader4
    {300, "FramebufferTextureFaceEXT", "FramebufferTextureFaceARB"},  // GL_EXT_geometry_shader4
    {45, "FramebufferTextureLayerARB", "FramebufferTextureLayer"},  // GL_ARB_geometry_shader4
    {314, "TexBufferEXT", "TexBufferARB"},  // GL_ARB_texture_buffer_object
    {298, "VertexAttribI1iEXT", "VertexAttribI1i"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI2iEXT", "VertexAttribI2i"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI3iEXT", "VertexAttribI3i"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4iEXT", "VertexAttribI4i"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI1uiEXT", "VertexAttribI1ui"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI2uiEXT", "VertexAttribI2ui"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI3uiEXT", "VertexAttribI3ui"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4uiEXT", "VertexAttribI4ui"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI1ivEXT", "VertexAttribI1iv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI2ivEXT", "VertexAttribI2iv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI3ivEXT", "VertexAttribI3iv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4ivEXT", "VertexAttribI4iv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI1uivEXT", "VertexAttribI1uiv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI2uivEXT", "VertexAttribI2uiv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI3uivEXT", "VertexAttribI3uiv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4uivEXT", "VertexAttribI4uiv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4bvEXT", "VertexAttribI4bv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4svEXT", "VertexAttribI4sv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4ubvEXT", "VertexAttribI4ubv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribI4usvEXT", "VertexAttribI4usv"},  // GL_EXT_gpu_shader4
    {298, "VertexAttribIPointerEXT", "VertexAttribIPointer"},  // GL_EXT_gpu_shader4
    {298, "GetVertexAttribIivEXT", "GetVertexAttribIiv"},  // GL_EXT_gpu_shader4
    {298, "GetVertexAttribIuivEXT", "GetVertexAttribIuiv"},  // GL_EXT_gpu_shader4
    {298, "Uniform1uiEXT", "Uniform1ui"},  // GL_EXT_gpu_shader4
    {298, "Uniform2uiEXT", "Uniform2ui"},  // GL_EXT_gpu_shader4
    {298, "Uniform3uiEXT", "Uniform3ui"},  // GL_EXT_gpu_shader4
    {298, "Uniform4uiEXT", "Uniform4ui"},  // GL_EXT_gpu_shader4
    {298, "Uniform1uivEXT", "Uniform1uiv"},  // GL_EXT_gpu_shader4
    {298, "Uniform2uivEXT", "Uniform2uiv"},  // GL_EXT_gpu_shader4
    {298, "Uniform3uivEXT", "Uniform3uiv"},  // GL_EXT_gpu_shader4
    {298, "Uniform4uivEXT", "Uniform4uiv"},  // GL_EXT_gpu_shader4
    {298, "GetUniformuivEXT", "GetUniformuiv"},  // GL_EXT_gpu_shader4
    {298, "BindFragDataLocationEXT", "BindFragDataLocation"},  // GL_EXT_gpu_shader4
    {298, "GetFragDataLocationEXT", "GetFragDataLocation"},  // GL_EXT_gpu_shader4
    {301, "ColorMaskIndexedEXT", "ColorMaski"},  // GL_EXT_draw_buffers2
    {301, "GetBooleanIndexedvEXT", "GetBooleani_v"},  // GL_EXT_draw_buffers2
    {301, "GetIntegerIndexedvEXT", "GetIntegeri_v"},  // GL_EXT_draw_buffers2
    {301, "EnableIndexedEXT", "Enablei"},  // GL_EXT_draw_buffers2
    {301, "DisableIndexedEXT", "Disablei"},  // GL_EXT_draw_buffers2
    {301, "IsEnabledIndexedEXT", "IsEnabledi"},  // GL_EXT_draw_buffers2
    {297, "TexParameterIivEXT", "TexParameterIiv"},  // GL_EXT_texture_integer
    {297, "TexParameterIuivEXT", "TexParameterIuiv"},  // GL_EXT_texture_integer
    {297, "GetTexParameterIivEXT", "GetTexParameterIiv"},  // GL_EXT_texture_integer
    {297, "GetTexParameterIuivEXT", "GetTexParameterIuiv"},  // GL_EXT_texture_integer
    {312, "BindBufferRangeEXT", "BindBufferRange"},  // GL_EXT_transform_feedback
    {312, "BindBufferBaseEXT", "BindBufferBase"},  // GL_EXT_transform_feedback
    {312, "BeginTransformFeedbackEXT", "BeginTransformFeedback"},  // GL_EXT_transform_feedback
    {312, "EndTransformFeedbackEXT", "EndTransformFeedback"},  // GL_EXT_transform_feedback
    {312, "TransformFeedbackVaryingsEXT", "TransformFeedbackVaryings"},  // GL_EXT_transform_feedback
    {312, "GetTransformFeedbackVaryingEXT", "GetTransformFeedbackVarying"},  // GL_EXT_transform_feedback
    {308, "ClampColorARB", "ClampColor"},  // GL_ARB_color_buffer_float
};

}  // namespace zticd_test
