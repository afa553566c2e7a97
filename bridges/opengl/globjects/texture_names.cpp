// The texture entry points of names, bindings and units: glGenTextures,
// glDeleteTextures, glIsTexture, glBindTexture, glActiveTexture,
// glClientActiveTexture, glPrioritizeTextures and glAreTexturesResident.
#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/name_table.h"
#include "globjects/texture_objects.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// gcMarkTextureUnit splits this number into word 38 >> 5 = 1 and bit 38 & 31 = 6 of the unit's
// dirty words.
constexpr int kPriorityBit = 38;
constexpr uint32_t kClientTextureSets = 8;

// The entry check with its flush; null when refused inside glBegin/glEnd.
GlContext* enterFlushed() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  gcFlushDeferred(gc);
  return gc;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Hands out names without creating texture objects; the object comes into being in
// gcBindTextureObject when the name is first bound.
void imGenTextures(GLsizei n, GLuint* textures) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (!textures) return;
  if (n < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (n == 0) return;
  NameTable* table = gc->names[kNamesTextures];
  const uint32_t first = gcNameTableGenNames(table, gc, static_cast<uint32_t>(n));
  // Zero means that no run of names was obtained, and the caller's array stays untouched.
  if (first == 0) return;
  // The names form one consecutive run: with first = 5 and n = 3 the array receives 5, 6 and 7.
  for (GLsizei i = 0; i < n; ++i) textures[i] = first + static_cast<uint32_t>(i);
  // The end of the run is computed in 64 bits so that it cannot wrap for names near the top of the
  // range.
  if (table->directObjects) gcNameTableReserve(table, gc, uint64_t{first} + static_cast<uint32_t>(n));
}

void imDeleteTextures(GLsizei n, const GLuint* textures) {
  GlContext* gc = enterFlushed();
  if (!gc || !textures) return;
  NameTable* table = gc->names[kNamesTextures];
  for (GLsizei i = 0; i < n; ++i) {
    // Name 0 stands for the default textures, which live inside the context and are not deleted.
    if (textures[i] == 0) continue;
    // The lock is taken for each name in turn, so other contexts sharing the names can get in
    // between two deletions. The table was created with gcDeleteTextureObject as its callback,
    // which expects the lock to be held.
    gcLockTextureNames(gc);
    gcNameTableDeleteName(table, gc, textures[i]);
    gcUnlockTextureNames(gc);
  }
}

GLboolean imIsTexture(GLuint texture) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  return gcNameTableIsName(gc->names[kNamesTextures], texture) ? GL_TRUE : GL_FALSE;
}

void imBindTexture(GLenum target, GLuint texture) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Proxy targets and single cube faces have no kind and end in GL_INVALID_ENUM.
  const int32_t kind = gcTextureKindOfTarget(target);
  if (kind < 0) return gcSetContextError(gc, GL_INVALID_ENUM);
  // gcBindTextureObject takes no lock itself, yet it looks up and stores names and changes
  // reference counts that other contexts share.
  gcLockTextureNames(gc);
  gcBindTextureObject(texture, gc, gc->activeTextureUnit, kind);
  gcUnlockTextureNames(gc);
}

void imActiveTexture(GLenum texture) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // The subtraction is unsigned, so a value below GL_TEXTURE0 wraps to a huge number and the one
  // comparison rejects both ends.
  const uint32_t unit = texture - GL_TEXTURE0;
  if (unit >= kTextureUnits) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Deferred work is flushed before the switch, so that it is not carried out with the new unit
  // active.
  gcFlushDeferred(gc);
  gc->activeTextureUnit = unit;
  gc->hw.activeTextureChanged(gc, unit);
}

void imClientActiveTexture(GLenum texture) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const uint32_t set = texture - GL_TEXTURE0;
  // The client side has its own limit of 8 coordinate sets, separate from kTextureUnits.
  if (set >= kClientTextureSets) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  gc->clientActiveTexture = set;
}

void imPrioritizeTextures(GLsizei n, const GLuint* textures, const GLfloat* priorities) {
  GlContext* gc = enterFlushed();
  if (!gc) return;
  if (n < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (!textures || !priorities) return;
  NameTable* table = gc->names[kNamesTextures];
  for (GLsizei i = 0; i < n; ++i) {
    if (textures[i] == 0) continue;
    // The object may be shared: its parameters change under the lock.
    gcLockTextureNames(gc);
    auto* t = static_cast<TextureObject*>(gcNameTableLookup(table, textures[i]));
    // A name without an object is passed over without an error.
    if (t) {
      const float p = clamp01(priorities[i]);
      ++t->changeStamp;
      t->params.priority = p;
      for (const TextureUserNode* node = t->units; node; node = node->next) {
        const uintptr_t u = node->item;
        // A node records that the unit has used the texture, and it stays after the texture is
        // unbound. The binding of this context must therefore be checked before its slot is
        // changed.
        if (u >= kTextureUnits || gc->textureBindings[u].objects[t->targetKind] != t) continue;
        // The slot holds a working copy of the parameters that gcBindTextureObject writes back
        // when the texture is unbound. Without this line that write would restore the old
        // priority.
        gc->textureUnits[u].slots[t->targetKind].params.priority = p;
        gcMarkTextureUnit(gc, static_cast<uint32_t>(u), kPriorityBit);
      }
    }
    gcUnlockTextureNames(gc);
  }
}

// Returns GL_TRUE when every texture is resident, and also for an empty request or a null array.
// On a bad name the loop stops with an error, and the entries written for earlier names keep their
// values.
GLboolean imAreTexturesResident(GLsizei n, const GLuint* textures, GLboolean* residences) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return GL_FALSE;
  if (n < 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return GL_FALSE;
  }
  GLboolean all = GL_TRUE;
  if (n == 0 || !textures || !residences) return all;
  NameTable* table = gc->names[kNamesTextures];
  for (GLsizei i = 0; i < n; ++i) {
    // An object this context does not bind may be deleted by a context on
    // another thread: it is asked about under the lock of the shared names.
    gcLockTextureNames(gc);
    // Name 0 counts as a bad name here, since a default texture cannot be asked about by name.
    auto* t = textures[i] == 0 ? nullptr : static_cast<TextureObject*>(gcNameTableLookup(table, textures[i]));
    const bool resident = t && gc->hw.getTexParameter(gc, t) != 0;
    gcUnlockTextureNames(gc);
    if (!t) {
      gcSetContextError(gc, GL_INVALID_VALUE);
      return GL_FALSE;
    }
    residences[i] = resident ? GL_TRUE : GL_FALSE;
    if (!resident) all = GL_FALSE;
  }
  return all;
}

}  // namespace zticd
