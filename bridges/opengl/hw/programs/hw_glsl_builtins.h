// The GL state a linked GLSL program reads through its built-in uniforms
// (matrices, lights, materials, texture units, fog, point, clip planes,
// depth range), written into the program's constant buffers.
#pragma once

namespace zticd {

struct GlContext;

// Every built-in the program in use reads.
void glslHwUploadAllBuiltins(GlContext* gc);
// The built-ins the program in use reads whose GL state changed since the
// last draw; true when a value was written.
bool glslHwUploadDirtyBuiltins(GlContext* gc);

}  // namespace zticd
