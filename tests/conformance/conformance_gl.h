// The GL entry points the shader-test runner calls, in one table that each
// runner program fills from its own GL's lookup (the installed machine's
// opengl32 or the system's software GL): the runner's code is compiled once
// and calls GL only through it. Plain C types, so that the table's header
// mixes with any GL header a program includes.
#pragma once

namespace ztconf {

// X(return type, name without "gl", parameter list)
#define ZT_CONFORMANCE_GL(X)                                                              \
  X(unsigned, GetError, ())                                                               \
  X(const unsigned char*, GetString, (unsigned))                                          \
  X(void, GetIntegerv, (unsigned, int*))                                                  \
  X(void, Enable, (unsigned))                                                             \
  X(void, Disable, (unsigned))                                                            \
  X(void, ClearColor, (float, float, float, float))                                       \
  X(void, Clear, (unsigned))                                                              \
  X(void, ClearDepth, (double))                                                           \
  X(void, Viewport, (int, int, int, int))                                                 \
  X(void, MatrixMode, (unsigned))                                                         \
  X(void, LoadIdentity, ())                                                               \
  X(void, Ortho, (double, double, double, double, double, double))                        \
  X(void, Frustum, (double, double, double, double, double, double))                      \
  X(void, ShadeModel, (unsigned))                                                         \
  X(void, ClipPlane, (unsigned, const double*))                                           \
  X(void, ReadPixels, (int, int, int, int, unsigned, unsigned, void*))                    \
  X(void, PixelStorei, (unsigned, int))                                                   \
  X(void, Finish, ())                                                                     \
  X(void, EnableClientState, (unsigned))                                                  \
  X(void, DisableClientState, (unsigned))                                                 \
  X(void, VertexPointer, (int, unsigned, int, const void*))                               \
  X(void, ColorPointer, (int, unsigned, int, const void*))                                \
  X(void, NormalPointer, (unsigned, int, const void*))                                    \
  X(void, TexCoordPointer, (int, unsigned, int, const void*))                             \
  X(void, SecondaryColorPointer, (int, unsigned, int, const void*))                       \
  X(void, DrawArrays, (unsigned, int, int))                                               \
  X(unsigned, CreateShader, (unsigned))                                                   \
  X(void, ShaderSource, (unsigned, int, const char* const*, const int*))                  \
  X(void, CompileShader, (unsigned))                                                      \
  X(void, GetShaderiv, (unsigned, unsigned, int*))                                        \
  X(void, GetShaderInfoLog, (unsigned, int, int*, char*))                                 \
  X(void, DeleteShader, (unsigned))                                                       \
  X(unsigned, CreateProgram, ())                                                          \
  X(void, AttachShader, (unsigned, unsigned))                                             \
  X(void, BindAttribLocation, (unsigned, unsigned, const char*))                          \
  X(void, LinkProgram, (unsigned))                                                        \
  X(void, GetProgramiv, (unsigned, unsigned, int*))                                       \
  X(void, GetProgramInfoLog, (unsigned, int, int*, char*))                                \
  X(void, UseProgram, (unsigned))                                                         \
  X(void, DeleteProgram, (unsigned))                                                      \
  X(int, GetUniformLocation, (unsigned, const char*))                                     \
  X(int, GetAttribLocation, (unsigned, const char*))                                      \
  X(void, Uniform1fv, (int, int, const float*))                                           \
  X(void, Uniform2fv, (int, int, const float*))                                           \
  X(void, Uniform3fv, (int, int, const float*))                                           \
  X(void, Uniform4fv, (int, int, const float*))                                           \
  X(void, Uniform1iv, (int, int, const int*))                                             \
  X(void, Uniform2iv, (int, int, const int*))                                             \
  X(void, Uniform3iv, (int, int, const int*))                                             \
  X(void, Uniform4iv, (int, int, const int*))                                             \
  X(void, UniformMatrix2fv, (int, int, unsigned char, const float*))                      \
  X(void, UniformMatrix3fv, (int, int, unsigned char, const float*))                      \
  X(void, UniformMatrix4fv, (int, int, unsigned char, const float*))                      \
  X(void, UniformMatrix2x3fv, (int, int, unsigned char, const float*))                    \
  X(void, UniformMatrix3x2fv, (int, int, unsigned char, const float*))                    \
  X(void, UniformMatrix2x4fv, (int, int, unsigned char, const float*))                    \
  X(void, UniformMatrix4x2fv, (int, int, unsigned char, const float*))                    \
  X(void, UniformMatrix3x4fv, (int, int, unsigned char, const float*))                    \
  X(void, UniformMatrix4x3fv, (int, int, unsigned char, const float*))                    \
  X(void, VertexAttribPointer, (unsigned, int, unsigned, unsigned char, int, const void*)) \
  X(void, EnableVertexAttribArray, (unsigned))                                            \
  X(void, DisableVertexAttribArray, (unsigned))                                           \
  X(void, GenTextures, (int, unsigned*))                                                  \
  X(void, DeleteTextures, (int, const unsigned*))                                         \
  X(void, BindTexture, (unsigned, unsigned))                                              \
  X(void, ActiveTexture, (unsigned))                                                      \
  X(void, TexImage1D, (unsigned, int, int, int, int, unsigned, unsigned, const void*))    \
  X(void, TexImage2D, (unsigned, int, int, int, int, int, unsigned, unsigned, const void*)) \
  X(void, TexParameteri, (unsigned, unsigned, int))                                       \
  X(void, TexParameterf, (unsigned, unsigned, float))                                     \
  X(void, Color4f, (float, float, float, float))                                          \
  X(void, Lightfv, (unsigned, unsigned, const float*))                                    \
  X(void, Hint, (unsigned, unsigned))

// Entry points of GL 3.0 and later: null where the context lacks them; a
// file that needs one is run only where the context's version offers it.
#define ZT_CONFORMANCE_GL_LATER(X)              \
  X(void, Uniform1uiv, (int, int, const unsigned*)) \
  X(void, Uniform2uiv, (int, int, const unsigned*)) \
  X(void, Uniform3uiv, (int, int, const unsigned*)) \
  X(void, Uniform4uiv, (int, int, const unsigned*))                                  \
  X(void, VertexAttribIPointer, (unsigned, int, unsigned, int, const void*))               \
  X(void, GetUniformIndices, (unsigned, int, const char* const*, unsigned*))          \
  X(void, GetActiveUniformsiv, (unsigned, int, const unsigned*, unsigned, int*))      \
  X(void, GetActiveUniformBlockiv, (unsigned, unsigned, unsigned, int*))              \
  X(void, UniformBlockBinding, (unsigned, unsigned, unsigned))                        \
  X(void, GenBuffers, (int, unsigned*))                                               \
  X(void, DeleteBuffers, (int, const unsigned*))                                      \
  X(void, BindBuffer, (unsigned, unsigned))                                           \
  X(void, BindBufferBase, (unsigned, unsigned, unsigned))                             \
  X(void, BufferData, (unsigned, long, const void*, unsigned))                        \
  X(void, BufferSubData, (unsigned, long, long, const void*))

// Holds one function pointer for each entry of the two lists above, so that a caller writes
// gl->Clear(mask) where plain GL code has glClear(mask). The members have no initialisers: a local
// table declared without {} holds indeterminate pointers until it is filled, and a call through
// one is undefined. Pointers from the first list can be used once loadGl has returned nullptr.
// Those from the second may be null even then, so a call needs a null check or a context version
// known to offer the function.
struct Gl {
// Turns a list entry into a member declaration: X(void, Clear, (unsigned)) becomes
// void(*Clear)(unsigned); and GetError with its empty list becomes unsigned(*GetError)(); which in
// C++ takes no arguments. The parameter list must keep its own parentheses in the lists, because
// they stop its commas from splitting the macro's arguments. The member name has no gl prefix, so
// a GL header that defines glClear as a macro cannot rewrite it. The macro is undefined again
// after its second use, which keeps it out of the files that include this header.
#define ZT_CONFORMANCE_GL_FIELD(ret, name, params) ret(*name) params;
  // The required entries become the first members and the later ones follow in list order, so
  // adding or moving an entry changes the layout, and all code that shares a table must be built
  // from the same lists. A new entry point needs a line in just one list; in both it would be a
  // duplicate member. The choice of list decides whether its absence is reported by loadGl or left
  // as a null pointer. The types need care: the lookup returns a plain void*, so the compiler
  // cannot notice a signature that differs from the real function's.
  ZT_CONFORMANCE_GL(ZT_CONFORMANCE_GL_FIELD)
  ZT_CONFORMANCE_GL_LATER(ZT_CONFORMANCE_GL_FIELD)
#undef ZT_CONFORMANCE_GL_FIELD
};

// Fills the table through `lookup` ("glClear" and so on). Returns the name
// of the first required entry point the lookup does not find, or nullptr
// when every one was found.
const char* loadGl(Gl* gl, void* (*lookup)(const char* name));

}  // namespace ztconf
