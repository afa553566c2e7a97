// Specialised array routines for the common all-float client-array layouts:
// the choice of the five array routines, glArrayElement routines that call
// the per-attribute entries directly, and glDrawArrays/glDrawElements
// routines that copy the vertices into the immediate batch with vertex-cache
// records (each recording routine has a comparing twin used while a cached
// batch is replayed).
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace zticd {

struct GlContext;

// Chooses the five array routines for the active arrays of the vertex array
// in force and writes them into GlContext::clientArrays.chosen.
void gcSelectArrayPaths(GlContext* gc);

// Record opcodes of the fast array draws (besides 0x100 + mode and 266).
constexpr uint32_t kVcOpcodeArrayPosition = 268;
constexpr uint32_t kVcOpcodeArrayNormal = 273;
constexpr uint32_t kVcOpcodeArrayTexCoord0 = 274;
constexpr uint32_t kVcOpcodeArrayPositionCurrentNormal = 277;
constexpr uint32_t kVcOpcodeArrayPositionCurrentColour = 278;
constexpr uint32_t kVcOpcodeArrayIndexStretch = 279;

// Bits of VertexBatch::fastPathCurrent.
constexpr uint16_t kFastPathCurrentNormal = 0x4;
constexpr uint16_t kFastPathCurrentColour = 0x8;

// glDrawArrays.
void gcDrawArraysVertex3Select(GLenum mode, GLint first, GLsizei count);
void gcDrawArraysVertex3(GLenum mode, GLint first, GLsizei count);
void gcCompareDrawArraysVertex3(GLenum mode, GLint first, GLsizei count);
void gcDrawArraysVertex3Colour(GLenum mode, GLint first, GLsizei count);
void gcCompareDrawArraysVertex3Colour(GLenum mode, GLint first, GLsizei count);
void gcDrawArraysVertex3Normal(GLenum mode, GLint first, GLsizei count);
void gcCompareDrawArraysVertex3Normal(GLenum mode, GLint first, GLsizei count);
void gcDrawArraysVertex3Normal3(GLenum mode, GLint first, GLsizei count);
void gcCompareDrawArraysVertex3Normal3(GLenum mode, GLint first, GLsizei count);
void gcDrawArraysVertex3Normal3TexCoord2(GLenum mode, GLint first, GLsizei count);
void gcCompareDrawArraysVertex3Normal3TexCoord2(GLenum mode, GLint first, GLsizei count);

// glDrawElements.
void gcDrawElementsVertex3(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcCompareDrawElementsVertex3(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcDrawElementsVertex3Normal3(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcCompareDrawElementsVertex3Normal3(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcDrawElementsVertex3Normal3TexCoord2(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcCompareDrawElementsVertex3Normal3TexCoord2(GLenum mode, GLsizei count, GLenum type, const void* indices);

// glArrayElement.
void gcArrayElementVertex2(GLint i);
void gcArrayElementVertex3(GLint i);
void gcArrayElementColour4ubVertex2(GLint i);
void gcArrayElementColour4ubVertex3(GLint i);
void gcArrayElementColour3Vertex3(GLint i);
void gcArrayElementNormal3Vertex3(GLint i);
void gcArrayElementColour4Normal3Vertex3(GLint i);
void gcArrayElementTexCoord2Vertex3(GLint i);
void gcArrayElementTexCoord4Vertex4(GLint i);
void gcArrayElementTexCoord2Colour4ubVertex3(GLint i);
void gcArrayElementTexCoord2Colour3Vertex3(GLint i);
void gcArrayElementTexCoord2Normal3Vertex3(GLint i);
void gcArrayElementTexCoord2Colour4Normal3Vertex3(GLint i);
void gcArrayElementTexCoord4Colour4Normal3Vertex4(GLint i);

}  // namespace zticd
