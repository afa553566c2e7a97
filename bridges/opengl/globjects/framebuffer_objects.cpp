// Framebuffer and renderbuffer objects: names and bindings for drawing and
// reading, renderbuffer storage, attaching texture images and renderbuffers,
// and the deletion of both kinds. Framebuffer objects of a share group live
// in one table; each context holds one reference on the objects it binds.
// Every entry point runs under the shared-object lock from its first lookup
// on, so a texture or renderbuffer another thread deletes is either still
// there and referenced, or already gone and refused.
#include "globjects/framebuffer_objects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "globjects/stub_globject_neighbours.h"
#include "globjects/texture_objects.h"
#include "glcore/name_table.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"

namespace zticd {

namespace {

constexpr uint32_t kGlDirtyFramebufferBits = 0xC0000000u;  // GL word 1 bits 30 and 31
constexpr uint32_t kSwDirtyDrawFramebuffer = 0x1;         // software word 7
constexpr uint32_t kSwDirtyReadFramebuffer = 0x2;

inline NameTable* framebufferTable(GlContext* gc) { return gc->names[kNamesFramebuffers]; }
inline NameTable* renderbufferTable(GlContext* gc) { return gc->names[kNamesRenderbuffers]; }

inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}
inline void fail(GlContext* gc, uint32_t error) { gcSetContextError(gc, error); }
// Reads a global table, so the answer does not depend on the context.
inline bool enabled(int extension) { return gcExtensionTable[extension].enabled != 0; }

// Clears every field, including the reference count and the user list, so it may be applied only
// to an object that nothing refers to yet.
void initRenderbuffer(RenderbufferObject* r, uint32_t name) {
  *r = RenderbufferObject{};
  r->name = name;
  r->internalFormat = GL_RGBA;
}

// The vertex cache serves only the window framebuffer's back or auxiliary
// buffers, outside display lists.
void updateVertexCacheUse(GlContext* gc) {
  // Depends on the framebuffer bindings, the first draw buffer and the display-list state, so the
  // result is out of date as soon as one of them changes. Both use entries receive the same value:
  // the allowed setting when usable, otherwise 0.
  const FramebufferState& s = gc->framebuffers;
  const uint32_t buffer = gc->fragment.drawBuffers[0];
  const bool usable = buffer != GL_FRONT_LEFT && buffer != GL_FRONT_RIGHT && s.draw == &s.window &&
                      s.read == &s.window && gc->listMode == 0 && gc->listCallDepth == 0;
  const uint8_t use = usable ? gc->batch.vertexCacheAllowed : 0;
  gc->batch.vertexCacheUse[0] = gc->batch.vertexCacheUse[1] = use;
}

// One context less binds the framebuffer; a deleted one dies with it.
void releaseFramebuffer(GlContext* gc, FramebufferObject* f) {
  // The window framebuffer is part of the context and carries no reference count, so it must never
  // be counted down or deleted here.
  if (f->name == 0) return;
  // Reaching zero is not enough to delete: an object whose name is still valid stays in the table
  // unbound. Only one marked by an earlier gcFreeFramebuffer, which found it still in use, is
  // deleted now. The caller must not touch f afterwards.
  if (--f->refCount > 0 || !(f->flags & kFramebufferDeletePending)) return;
  gcNameTableDeleteName(framebufferTable(gc), gc, f->name);
}

// Same scheme as releaseFramebuffer, but the count covers attachment points as well as bindings.
// Renderbuffers use the same pending flag as framebuffers. The object may be gone when this
// returns.
void releaseRenderbuffer(GlContext* gc, RenderbufferObject* r) {
  if (r->name == 0) return;
  if (--r->refCount > 0 || !(r->flags & kFramebufferDeletePending)) return;
  gcNameTableDeleteName(renderbufferTable(gc), gc, r->name);
}

// Keeps one node per framebuffer, however many points hold the renderbuffer, whereas the reference
// count rises once per point. The list lets gcRenderbufferStorage find the framebuffers whose
// status depends on this storage. False means that out of memory has been recorded and nothing was
// added.
bool addUser(GlContext* gc, RenderbufferObject* r, FramebufferObject* f) {
  for (ObjectUserNode* n = r->users; n; n = n->next)
    if (n->user == f) return true;
  auto* node = static_cast<ObjectUserNode*>(gc->services.calloc(gc, 1, sizeof(ObjectUserNode)));
  if (!node) return fail(gc, GL_OUT_OF_MEMORY), false;
  node->user = f;
  node->next = r->users;
  r->users = node;
  return true;
}

void removeUser(GlContext* gc, RenderbufferObject* r, FramebufferObject* f) {
  // Walks the links rather than the nodes, so removing the first node updates r->users by the same
  // assignment as any other.
  for (ObjectUserNode** link = &r->users; *link; link = &(*link)->next) {
    if ((*link)->user != f) continue;
    ObjectUserNode* node = *link;
    *link = node->next;
    gc->services.free(gc, node);
    return;
  }
}

// The points an attachment index covers: one, or depth and stencil.
inline int pointsOf(uint32_t attachment, uint32_t points[2]) {
  // The combined index is not a slot of the attachments array. It has to be split here before
  // anything is indexed, and both halves then receive the same object.
  if (attachment == kAttachmentDepthStencil) {
    points[0] = kAttachmentDepth;
    points[1] = kAttachmentStencil;
    return 2;
  }
  points[0] = attachment;
  return 1;
}

bool isCubeFace(GLenum target) {
  return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// Renderbuffer storage: the internal formats accepted, by extension.
bool renderbufferFormatAccepted(GLenum f) {
  if (f == GL_STENCIL_INDEX || f == GL_DEPTH_COMPONENT || f == GL_RGB || f == GL_RGBA || f == GL_R3_G3_B2 ||
      (f >= GL_RGB4 && f <= GL_RGBA16) || f == GL_DEPTH_COMPONENT16 || f == GL_DEPTH_COMPONENT24 ||
      f == GL_DEPTH_COMPONENT32 || (f >= GL_STENCIL_INDEX1 && f <= GL_STENCIL_INDEX16) || (f >= 0x8880 && f <= 0x8883))
    return true;
  // This range must be tested before the integer one and holds the normalised and float red and
  // red-green formats. The integer formats that follow it in the GL's numbering need a second
  // extension as well.
  if (f >= GL_R8 && f <= GL_RG32F) return enabled(kExt_GL_ARB_texture_rg);
  if (f >= GL_R8I && f <= GL_RG32UI) return enabled(kExt_GL_EXT_texture_integer) && enabled(kExt_GL_ARB_texture_rg);
  switch (f) {
    case GL_RGBA32UI: case GL_RGB32UI: case GL_RGBA16UI: case GL_RGB16UI: case GL_RGBA8UI: case GL_RGB8UI:
    case GL_RGBA32I: case GL_RGB32I: case GL_RGBA16I: case GL_RGB16I: case GL_RGBA8I: case GL_RGB8I:
      return enabled(kExt_GL_EXT_texture_integer);
    case GL_RGBA32F: case GL_RGB32F: case GL_RGBA16F:
      return enabled(kExt_GL_ARB_texture_float);
    case GL_R11F_G11F_B10F: return enabled(kExt_GL_EXT_packed_float);
    case GL_RGB9_E5: return enabled(kExt_GL_EXT_texture_shared_exponent);
    case GL_DEPTH_COMPONENT32F: case GL_DEPTH32F_STENCIL8: return enabled(kExt_GL_ARB_depth_buffer_float);
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: return enabled(kExt_GL_EXT_packed_depth_stencil);
    default: return false;
  }
}

// The framebuffers a target names, for the attach entry points; false with
// the error recorded.
bool attachTargets(GlContext* gc, GLenum target, FramebufferObject* out[2], int* count) {
  // Resolves the target to one or two distinct framebuffers. When GL_FRAMEBUFFER finds the same
  // object bound for both uses the count is 1, so the attachment is not applied twice. The window
  // framebuffer has no attachable points and is refused on either side.
  FramebufferState& s = gc->framebuffers;
  switch (target) {
    case GL_DRAW_FRAMEBUFFER: out[0] = s.draw; *count = 1; break;
    case GL_READ_FRAMEBUFFER: out[0] = s.read; *count = 1; break;
    case GL_FRAMEBUFFER:
      out[0] = s.draw;
      out[1] = s.read;
      *count = s.read == s.draw ? 1 : 2;
      if (s.read == &s.window) return fail(gc, GL_INVALID_OPERATION), false;
      break;
    default: return fail(gc, GL_INVALID_ENUM), false;
  }
  if (out[0] == &s.window) return fail(gc, GL_INVALID_OPERATION), false;
  return true;
}

// The common checks of every attach entry: the framebuffers and the
// attachment index, or -1.
int32_t attachCommon(GlContext* gc, GLenum target, GLenum attachment, FramebufferObject* out[2], int* count) {
  // The target is tested before the attachment, which fixes the error an application sees when
  // both are wrong. On -1 the error is already recorded, and the caller just returns.
  if (!attachTargets(gc, target, out, count)) return -1;
  const int32_t index = gcAttachmentIndex(attachment);
  if (index < 0) fail(gc, GL_INVALID_ENUM);
  return index;
}

void attachTexture(GlContext* gc, FramebufferObject* const targets[2], int count, uint32_t index, void* texture,
                   int32_t level, int32_t face, int32_t layer, uint8_t layered) {
  // Deferred work is flushed before any attachment changes, and only once the entry point has
  // accepted all of its arguments.
  gcFlushDeferred(gc);
  for (int i = 0; i < count; ++i) gcSetTextureAttachment(gc, targets[i], index, texture, level, face, layer, layered);
}

// Lets go of the objects two attachment points held before a change.
void releasePrevious(GlContext* gc, FramebufferObject* f, const FramebufferAttachment previous[2]) {
  for (int i = 0; i < 2; ++i)
    if (previous[i].type != 0) gcReleaseAttachmentObject(gc, f, previous[i].type, previous[i].name);
}

// Levels count from 0, so with a limit of 14 the last accepted level is 13.
bool levelInRange(GlContext* gc, GLint level) {
  if (level >= 0 && level < gc->limits.maxTextureLevels) return true;
  return fail(gc, GL_INVALID_VALUE), false;
}

}  // namespace

// Maps colour attachment n to index n, so GL_COLOR_ATTACHMENT3 gives 3. The depth-stencil result
// stands for two points and must pass through pointsOf before it indexes anything.
int32_t gcAttachmentIndex(GLenum attachment) {
  if (attachment >= GL_COLOR_ATTACHMENT0 && attachment <= GL_COLOR_ATTACHMENT7)
    return static_cast<int32_t>(attachment - GL_COLOR_ATTACHMENT0);
  switch (attachment) {
    case GL_DEPTH_ATTACHMENT: return kAttachmentDepth;
    case GL_STENCIL_ATTACHMENT: return kAttachmentStencil;
    case GL_DEPTH_STENCIL_ATTACHMENT: return kAttachmentDepthStencil;
    default: return -1;
  }
}

// Drops the cached status and also advances the counter that gcValidateFramebuffer compares, so
// the next validation both recomputes completeness and rebinds the object in the back end. The
// status field itself keeps its old value until the check has run again.
void gcInvalidateFramebuffer(FramebufferObject* f) {
  f->flags &= ~(kFramebufferStatusKnown | kFramebufferComplete);
  ++f->changeCount;
}

// The reference count survives the reset, so it must already hold a valid value; the binding code
// allocates zeroed memory for this reason. Drawing and reading start on colour attachment 0. Name
// 0 is marked complete at once, since its status is never computed.
void gcInitFramebufferObject(FramebufferObject* f, uint32_t name) {
  const int32_t refCount = f->refCount;
  *f = FramebufferObject{};
  f->refCount = refCount;
  f->name = name;
  f->drawBuffers[0] = GL_COLOR_ATTACHMENT0;
  f->readBuffer = GL_COLOR_ATTACHMENT0;
  f->drawBufferCount = 1;
  if (name == 0) {
    f->flags = kFramebufferStatusKnown | kFramebufferComplete;
    f->status = GL_FRAMEBUFFER_COMPLETE;
  }
}

// Both bindings start on the window framebuffer embedded in the context, so s.draw and s.read are
// not null between this call and gcFreeFramebufferState.
int32_t gcInitFramebufferState(GlContext* gc) {
  FramebufferState& s = gc->framebuffers;
  initRenderbuffer(&s.defaultRenderbuffer, 0);
  gcInitFramebufferObject(&s.window, 0);
  s.draw = s.read = &s.window;
  s.renderbuffer = &s.defaultRenderbuffer;
  s.drawChangeSeen = s.readChangeSeen = 0;
  s.srgbAttachment = 0;
  return 1;
}

void gcFreeFramebufferState(GlContext* gc) {
  FramebufferState& s = gc->framebuffers;
  // A null draw binding means the state was never set up or has already been freed, so a second
  // call does nothing.
  if (!s.draw) return;
  if (framebufferTable(gc)) {
    if (s.draw != &s.window) {
      // With the pending flag cleared, the unbinding below only lowers the count in
      // releaseFramebuffer and does not delete the name. An object bound for both uses loses its
      // single reference in the second of the two calls.
      s.draw->flags &= ~kFramebufferDeletePending;
      gcBindFramebufferObject(gc, GL_DRAW_FRAMEBUFFER, 0);
    }
    if (s.read != &s.window) {
      s.read->flags &= ~kFramebufferDeletePending;
      gcBindFramebufferObject(gc, GL_READ_FRAMEBUFFER, 0);
    }
  }
  // The bound renderbuffer's reference goes too, so that the last table
  // release finds every renderbuffer unreferenced.
  if (renderbufferTable(gc) && s.renderbuffer != &s.defaultRenderbuffer) {
    s.renderbuffer->flags &= ~kFramebufferDeletePending;
    gcBindRenderbufferObject(gc, 0);
  }
  s.draw = s.read = nullptr;
  s.renderbuffer = nullptr;
}

// Unbinding has to come first: the bind functions look names up in the context's own table, and a
// release may have to delete there, so the old tables must still be in place. Tables that are
// already the same are skipped and gain no extra reference.
void gcShareFramebufferNames(GlContext* gc, GlContext* source) {
  FramebufferState& s = gc->framebuffers;
  // Objects of the tables given up must not stay bound.
  if (gc->names[kNamesFramebuffers] != source->names[kNamesFramebuffers] && s.draw) {
    if (s.draw != &s.window) gcBindFramebufferObject(gc, GL_DRAW_FRAMEBUFFER, 0);
    if (s.read != &s.window) gcBindFramebufferObject(gc, GL_READ_FRAMEBUFFER, 0);
  }
  if (gc->names[kNamesRenderbuffers] != source->names[kNamesRenderbuffers] && s.renderbuffer &&
      s.renderbuffer != &s.defaultRenderbuffer)
    gcBindRenderbufferObject(gc, 0);
  for (int ns : {kNamesFramebuffers, kNamesRenderbuffers}) {
    if (gc->names[ns] == source->names[ns]) continue;
    gcNameTableRelease(gc->names[ns], gc);
    gc->names[ns] = source->names[ns];
    gcNameTableRetain(gc->names[ns]);
  }
}

// Advances the counters without dropping the cached status: the next gcValidateFramebuffer
// presents the framebuffers to the back end again but does not recompute completeness. An object
// bound for both uses is bumped once.
void gcBumpFramebufferChanges(GlContext* gc) {
  FramebufferState& s = gc->framebuffers;
  if (!s.draw) return;
  ++s.draw->changeCount;
  if (s.read != s.draw) ++s.read->changeCount;
}

// Serves all three targets; GL_FRAMEBUFFER makes both flags true. The new object is found or
// created and referenced before the old bindings are replaced, so running out of memory leaves the
// bindings as they were. The back end is given old and new object together, which is why the old
// one may be released only at the end.
void gcBindFramebufferObject(GlContext* gc, GLenum target, uint32_t name) {
  FramebufferState& s = gc->framebuffers;
  const bool drawing = target != GL_READ_FRAMEBUFFER;
  const bool reading = target != GL_DRAW_FRAMEBUFFER;
  // Nothing happens when every binding concerned already has this name. For GL_FRAMEBUFFER both
  // must match, so a change on one side alone still goes through.
  if ((!drawing || s.draw->name == name) && (!reading || s.read->name == name)) return;
  gcFlushDeferred(gc);
  FramebufferObject* object = &s.window;
  if (name == 0) {
    gc->flags &= ~kGcFlagFramebufferIncomplete;
  } else {
    object = static_cast<FramebufferObject*>(gcNameTableLookup(framebufferTable(gc), name));
    if (!object) {
      // The object behind a name is made on its first binding. Zeroed memory matters because
      // gcInitFramebufferObject keeps the reference count it finds.
      object = static_cast<FramebufferObject*>(gc->services.calloc(gc, 1, sizeof(FramebufferObject)));
      if (!object) return fail(gc, GL_OUT_OF_MEMORY);
      gcInitFramebufferObject(object, name);
      if (!gcNameTableStore(framebufferTable(gc), gc, name, object)) {
        gc->services.free(gc, object);
        return;
      }
      gcNameTableMarkUsed(framebufferTable(gc), gc, name);
    }
    // A context holds one reference per object, not one per binding. If framebuffer 5 is already
    // bound for drawing, binding it for reading too leaves the count unchanged.
    if (object != s.draw && object != s.read) ++object->refCount;
  }
  FramebufferObject* oldDraw = s.draw;
  FramebufferObject* oldRead = s.read;
  if (drawing && object != oldDraw) {
    s.draw = object;
    gc->drawFramebufferName = name;
    gc->hw.bindDrawFramebuffer(gc, oldDraw, object);
    gcDirtyMark(gc->dirty.gl, 1, kGlDirtyFramebufferBits);
    gcDirtyMark(gc->dirty.sw, 7, kSwDirtyDrawFramebuffer);
    // The back end has just received the object in its present state, so the counter is marked as
    // seen; otherwise the next validation would bind it a second time.
    s.drawChangeSeen = object->changeCount;
  }
  if (reading && object != oldRead) {
    s.read = object;
    gc->readFramebufferName = name;
    gc->hw.bindReadFramebuffer(gc, oldRead, object);
    gcDirtyMark(gc->dirty.sw, 7, kSwDirtyReadFramebuffer);
    s.readChangeSeen = object->changeCount;
  }
  // Releases an old object only when neither binding still uses it. With 5 bound for both,
  // unbinding the read side releases nothing, and unbinding the draw side later drops the
  // reference.
  if (oldDraw != s.draw && oldDraw != s.read) releaseFramebuffer(gc, oldDraw);
  // The comparison with oldDraw prevents a double release when a single call unbinds an object
  // from both sides.
  if (oldRead != oldDraw && oldRead != s.draw && oldRead != s.read) releaseFramebuffer(gc, oldRead);
  updateVertexCacheUse(gc);
}

// Unlike the framebuffer version it does not return early when the name is already bound;
// imBindRenderbuffer makes that test. The default renderbuffer takes the place of name 0 and is
// never counted.
void gcBindRenderbufferObject(GlContext* gc, uint32_t name) {
  FramebufferState& s = gc->framebuffers;
  gcFlushDeferred(gc);
  RenderbufferObject* object = &s.defaultRenderbuffer;
  if (name != 0) {
    object = static_cast<RenderbufferObject*>(gcNameTableLookup(renderbufferTable(gc), name));
    if (!object) {
      object = static_cast<RenderbufferObject*>(gc->services.calloc(gc, 1, sizeof(RenderbufferObject)));
      if (!object) return fail(gc, GL_OUT_OF_MEMORY);
      initRenderbuffer(object, name);
      if (!gcNameTableStore(renderbufferTable(gc), gc, name, object)) {
        gc->services.free(gc, object);
        return;
      }
      gcNameTableMarkUsed(renderbufferTable(gc), gc, name);
    }
  }
  RenderbufferObject* previous = s.renderbuffer;
  // The count rises before the previous object is released. If the same object is bound again, the
  // extra reference is taken back below, so a count of 1 goes to 2 and returns to 1 without
  // passing through 0.
  if (object->name != 0) ++object->refCount;
  s.renderbuffer = object;
  if (previous && previous != object) releaseRenderbuffer(gc, previous);
  else if (previous == object && object->name != 0) --object->refCount;
  gc->hw.createRenderbufferStorage(gc, object);
}

// Both storage entry points end here, the plain one with 0 samples. The new description is written
// into the object first and then offered to the back end, which may refuse it.
void gcRenderbufferStorage(GlContext* gc, GLenum target, GLsizei samples, GLsizei width, GLsizei height,
                           GLenum internalformat) {
  if (target != GL_RENDERBUFFER) return fail(gc, GL_INVALID_ENUM);
  if (samples < 0 || samples > gc->limits.maxSamples || width > gc->limits.maxRenderbufferSize ||
      height > gc->limits.limitAfterMaxRenderbufferSize)
    return fail(gc, GL_INVALID_VALUE);
  if (width < 1 || height < 1) return;
  if (!renderbufferFormatAccepted(internalformat)) return fail(gc, GL_INVALID_ENUM);
  RenderbufferObject* r = gc->framebuffers.renderbuffer;
  // The default renderbuffer (nothing bound) never takes storage.
  if (r->name == 0) return fail(gc, GL_INVALID_OPERATION);
  const StorageFormatBits* format = gcChooseStorageFormat(gc, internalformat);
  // Asking again for identical storage returns before the flush, so the framebuffers using it keep
  // their cached status and the back end is not called.
  if (r->width == width && r->height == height && r->internalFormat == internalformat && r->samples == samples)
    return;
  gcFlushDeferred(gc);
  // A copy for the rollback. Only the five storage fields are put back, so the reference count,
  // the flags and the user list are left alone.
  const RenderbufferObject before = *r;
  r->width = width;
  r->height = height;
  r->internalFormat = internalformat;
  r->samples = samples;
  r->format = format;
  if (!gc->hw.validateRenderbuffer(gc, r)) {
    // The renderbuffer keeps what it had, and every framebuffer using it
    // checks again.
    r->width = before.width;
    r->height = before.height;
    r->internalFormat = before.internalFormat;
    r->samples = before.samples;
    r->format = before.format;
    fail(gc, GL_OUT_OF_MEMORY);
  }
  // Every framebuffer that attaches the renderbuffer sees new storage, bound
  // or not: none may keep a status cached for the old size.
  for (ObjectUserNode* n = r->users; n; n = n->next) gcInvalidateFramebuffer(static_cast<FramebufferObject*>(n->user));
}

// A null texture detaches. For each point the new reference is taken first, the old record is
// saved and overwritten, and the old object is released last. Attaching another level of the same
// texture therefore never lets its count reach zero in between.
void gcSetTextureAttachment(GlContext* gc, FramebufferObject* f, uint32_t attachment, void* texture, int32_t level,
                            int32_t face, int32_t layer, uint8_t layered) {
  uint32_t points[2];
  const int count = pointsOf(attachment, points);
  const uint32_t name = texture ? gcAttachableTextureName(texture) : 0;
  // What the points held is let go only after the back end has let go of
  // its views: the last reference frees the object and its views with it.
  FramebufferAttachment previous[2] = {};
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    FramebufferAttachment& a = f->attachments[points[i]];
    if (!texture && a.type == 0) continue;
    // Every field has to match for a point to be skipped. If all points are skipped the function
    // ends without invalidating, so repeated identical calls do not cost a new completeness check.
    if (texture && a.type == GL_TEXTURE && a.name == name && a.level == level && a.face == face &&
        a.layer == layer && a.layered == layered)
      continue;
    if (texture && !gcRetainAttachableTexture(gc, texture, f)) {
      releasePrevious(gc, f, previous);
      return fail(gc, GL_OUT_OF_MEMORY);
    }
    previous[i] = a;
    a = FramebufferAttachment{};
    if (texture) a = {GL_TEXTURE, name, level, face, layer, layered};
    changed = true;
  }
  // From here on the order matters: the cached status goes first, then the back end hears of the
  // change while the previous objects still exist, and only then are those released.
  if (!changed) return;
  gcInvalidateFramebuffer(f);
  if (gc->hw.framebufferAttachmentChanged)
    gc->hw.framebufferAttachmentChanged(gc, f, attachment, texture, level, face, layer, layered);
  releasePrevious(gc, f, previous);
}

// The renderbuffer version of gcSetTextureAttachment, with the same order of steps. It keeps its
// own bookkeeping: one user node per framebuffer and one reference per point. Attaching to
// depth-stencil thus adds one node and raises the count by 2. A null r detaches.
void gcSetRenderbufferAttachment(GlContext* gc, FramebufferObject* f, uint32_t attachment, RenderbufferObject* r) {
  uint32_t points[2];
  const int count = pointsOf(attachment, points);
  FramebufferAttachment previous[2] = {};
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    FramebufferAttachment& a = f->attachments[points[i]];
    if (!r && a.type == 0) continue;
    if (r && a.type == GL_RENDERBUFFER && a.name == r->name) continue;
    if (r && !addUser(gc, r, f)) {
      releasePrevious(gc, f, previous);
      return;
    }
    previous[i] = a;
    a = FramebufferAttachment{};
    if (r) {
      a.type = GL_RENDERBUFFER;
      a.name = r->name;
      ++r->refCount;
    }
    changed = true;
  }
  if (!changed) return;
  gcInvalidateFramebuffer(f);
  if (gc->hw.framebufferAttachmentChanged2) gc->hw.framebufferAttachmentChanged2(gc, f, attachment, r);
  releasePrevious(gc, f, previous);
}

// Must be called after the attachment point has been overwritten, because it scans the remaining
// points to see whether the framebuffer still uses the object. If the old record were still in
// place, the object would look used and its user entry would stay behind.
void gcReleaseAttachmentObject(GlContext* gc, FramebufferObject* f, uint32_t type, uint32_t name) {
  bool stillUsed = false;
  for (const FramebufferAttachment& a : f->attachments)
    if (a.type == type && a.name == name) stillUsed = true;
  if (type == GL_TEXTURE) {
    if (void* texture = gcFindAttachableTexture(gc, name)) gcReleaseAttachableTexture(gc, texture, f, !stillUsed);
    return;
  }
  auto* r = static_cast<RenderbufferObject*>(gcNameTableLookup(renderbufferTable(gc), name));
  if (!r) return;
  // The user node is removed before the reference is dropped, since the release may delete the
  // renderbuffer together with its list. Each point still gives up its own reference, even when
  // another point keeps the node alive.
  if (!stillUsed) removeUser(gc, r, f);
  releaseRenderbuffer(gc, r);
}

// Reaches only the framebuffers bound in this context. Others that attach the texture keep their
// attachment and their reference.
void gcDetachTextureFromBoundFramebuffers(GlContext* gc, TextureObject* texture) {
  FramebufferState& s = gc->framebuffers;
  FramebufferObject* bound[2] = {s.draw, s.read != s.draw ? s.read : nullptr};
  for (FramebufferObject* f : bound) {
    if (!f || f->name == 0) continue;
    const auto item = reinterpret_cast<uintptr_t>(f);
    bool listed = false;
    // The texture's user list tells cheaply whether this framebuffer attaches it at all, so the
    // points are scanned only when there is something to detach.
    for (const TextureUserNode* n = texture->attachments; n && !listed; n = n->next) listed = n->item == item;
    if (!listed) continue;
    for (uint32_t i = 0; i < kFramebufferAttachments; ++i) {
      const FramebufferAttachment& a = f->attachments[i];
      if (a.type != GL_TEXTURE || a.name != texture->name) continue;
      // The deletion is under way: the dropped reference must not free the
      // texture from under it.
      texture->flags &= ~kTextureDeletedWhileReferenced;
      gcSetTextureAttachment(gc, f, i, nullptr, 0, 0, 0, 0);
    }
  }
}

// Unbinds the object from this context, which drops the context's reference, and then destroys it
// only if no other context holds one. With a count of 2, one goes here and the other context's
// remains: the object is marked pending, false is returned, and that context's later unbinding
// finishes the deletion.
bool gcFreeFramebuffer(GlContext* gc, void* object) {
  auto* f = static_cast<FramebufferObject*>(object);
  FramebufferState& s = gc->framebuffers;
  if (s.draw == f) {
    gcFlushDeferred(gc);
    gc->flags &= ~kGcFlagFramebufferIncomplete;
    gcBindFramebufferObject(gc, GL_DRAW_FRAMEBUFFER, 0);
  }
  if (s.read == f) gcBindFramebufferObject(gc, GL_READ_FRAMEBUFFER, 0);
  if (f->refCount > 0) {
    f->flags |= kFramebufferDeletePending;
    return false;
  }
  gcNameTableFreeNames(framebufferTable(gc), gc, f->name, 1);
  // Each record is copied and cleared before its object is released, because
  // gcReleaseAttachmentObject looks through these same points for remaining uses.
  for (FramebufferAttachment& a : f->attachments) {
    if (a.type == 0) continue;
    const FramebufferAttachment previous = a;
    a = FramebufferAttachment{};
    gcReleaseAttachmentObject(gc, f, previous.type, previous.name);
  }
  gc->services.free(gc, f);
  return true;
}

// References come from attachment points and from renderbuffer bindings. The ones this context can
// reach are given up first; whatever is left decides between destroying the object now and marking
// it for later.
bool gcFreeRenderbuffer(GlContext* gc, void* object) {
  auto* r = static_cast<RenderbufferObject*>(object);
  FramebufferState& s = gc->framebuffers;
  // Only the framebuffers bound here let it go now; the others keep their
  // attachment, and the renderbuffer lives on until they release it.
  FramebufferObject* bound[2] = {s.draw, s.read != s.draw ? s.read : nullptr};
  for (FramebufferObject* f : bound) {
    if (!f || f->name == 0) continue;
    for (uint32_t i = 0; i < kFramebufferAttachments; ++i)
      if (f->attachments[i].type == GL_RENDERBUFFER && f->attachments[i].name == r->name)
        gcSetRenderbufferAttachment(gc, f, i, nullptr);
  }
  // Falls back to the default renderbuffer, which drops the binding's reference before the count
  // is examined below.
  if (s.renderbuffer == r) gcBindRenderbufferObject(gc, 0);
  if (r->refCount > 0) {
    r->flags |= kFramebufferDeletePending;
    return false;
  }
  gcNameTableFreeNames(renderbufferTable(gc), gc, r->name, 1);
  // The back end lets go of its storage while the record still exists; the user nodes and the
  // record itself are freed afterwards.
  gc->hw.releaseRenderbuffer(gc, r);
  for (ObjectUserNode* n = r->users; n;) {
    // The next pointer is read before the node is freed. A node may carry a release callback,
    // which has to run while its user pointer is still available.
    ObjectUserNode* next = n->next;
    if (n->release) n->release(gc, n->user);
    gc->services.free(gc, n);
    n = next;
  }
  gc->services.free(gc, r);
  return true;
}

// All names are tested before anything is stored, so one bad entry leaves the previous selection
// intact. The selection belongs to the framebuffer object and affects completeness, hence the
// invalidation at the end.
void gcFramebufferDrawBuffers(GlContext* gc, GLsizei n, const GLenum* bufs) {
  FramebufferObject* f = gc->framebuffers.draw;
  for (GLsizei i = 0; i < n; ++i)
    if (bufs[i] != GL_NONE && (bufs[i] < GL_COLOR_ATTACHMENT0 || bufs[i] > GL_COLOR_ATTACHMENT7))
      return fail(gc, GL_INVALID_OPERATION);
  gcFlushDeferred(gc);
  // Entries past n are set to GL_NONE, so a shorter list does not leave old buffers selected:
  // after a call with n = 2, entries 2 and up are off.
  for (int i = 0; i < kFramebufferDrawBuffers; ++i) f->drawBuffers[i] = i < n ? bufs[i] : GL_NONE;
  f->drawBufferCount = n;
  gcInvalidateFramebuffer(f);
}

// GL_NONE is a valid choice and switches off the read-buffer test in computeStatus. The new value
// can turn a complete framebuffer incomplete, so the cached status is dropped.
void gcFramebufferReadBuffer(GlContext* gc, GLenum mode) {
  FramebufferObject* f = gc->framebuffers.read;
  if (mode != GL_NONE && (mode < GL_COLOR_ATTACHMENT0 || mode > GL_COLOR_ATTACHMENT7))
    return fail(gc, GL_INVALID_OPERATION);
  gcFlushDeferred(gc);
  f->readBuffer = mode;
  gcInvalidateFramebuffer(f);
}

// ---- GL entry points ----

namespace {

// Reserves names only; the objects are created on first binding. The names form one block: if the
// first is 5 and n is 3, the application receives 5, 6 and 7. A first name of 0 means that none
// were available, and the array is left unwritten.
void genNames(GlContext* gc, NameTable* table, GLsizei n, GLuint* names) {
  if (n < 0) return fail(gc, GL_INVALID_VALUE);
  if (!names || n == 0) return;
  const uint32_t first = gcNameTableGenNames(table, gc, static_cast<uint32_t>(n));
  if (first == 0) return;
  // The sum is formed in 64 bits so that a block near the top of the 32-bit name range does not
  // wrap around to a small number.
  if (table->directObjects) gcNameTableReserve(table, gc, uint64_t{first} + static_cast<uint32_t>(n));
  for (GLsizei i = 0; i < n; ++i) names[i] = first + static_cast<uint32_t>(i);
}

// Zeros in the list are skipped, as name 0 belongs to the context's own default objects. The flush
// comes before the first deletion.
void deleteNames(GlContext* gc, NameTable* table, GLsizei n, const GLuint* names) {
  if (n < 0) return fail(gc, GL_INVALID_VALUE);
  gcFlushDeferred(gc);
  if (!names) return;
  for (GLsizei i = 0; i < n; ++i)
    if (names[i] != 0) gcNameTableDeleteName(table, gc, names[i]);
}

}  // namespace

void imGenFramebuffers(GLsizei n, GLuint* framebuffers) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (gc) genNames(gc, framebufferTable(gc), n, framebuffers);
}

void imGenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (gc) genNames(gc, renderbufferTable(gc), n, renderbuffers);
}

void imDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (gc) deleteNames(gc, framebufferTable(gc), n, framebuffers);
}

void imDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (gc) deleteNames(gc, renderbufferTable(gc), n, renderbuffers);
}

GLboolean imIsFramebuffer(GLuint framebuffer) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  return gc && gcNameTableIsName(framebufferTable(gc), framebuffer) ? GL_TRUE : GL_FALSE;
}

GLboolean imIsRenderbuffer(GLuint renderbuffer) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  return gc && gcNameTableIsName(renderbufferTable(gc), renderbuffer) ? GL_TRUE : GL_FALSE;
}

void imBindFramebuffer(GLenum target, GLuint framebuffer) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  if (target != GL_DRAW_FRAMEBUFFER && target != GL_READ_FRAMEBUFFER && target != GL_FRAMEBUFFER)
    return fail(gc, GL_INVALID_ENUM);
  gcBindFramebufferObject(gc, target, framebuffer);
}

void imBindRenderbuffer(GLenum target, GLuint renderbuffer) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  if (target != GL_RENDERBUFFER) return fail(gc, GL_INVALID_ENUM);
  // Rebinding the current name is filtered out here, because gcBindRenderbufferObject would flush
  // and call the back end even without a change.
  if (gc->framebuffers.renderbuffer->name != renderbuffer) gcBindRenderbufferObject(gc, renderbuffer);
}

void imRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (gc) gcRenderbufferStorage(gc, target, 0, width, height, internalformat);
}

void imRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                                      GLsizei height) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (gc) gcRenderbufferStorage(gc, target, samples, width, height, internalformat);
}

void imGetRenderbufferParameteriv(GLenum target, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  if (target != GL_RENDERBUFFER) return fail(gc, GL_INVALID_ENUM);
  const RenderbufferObject* r = gc->framebuffers.renderbuffer;
  if (r->name == 0) return fail(gc, GL_INVALID_OPERATION);
  const StorageFormatBits none = {};
  // A renderbuffer without a chosen storage format answers from an all-zero record, so its channel
  // sizes read as 0 instead of following a null pointer.
  const StorageFormatBits& bits = r->format ? *r->format : none;
  switch (pname) {
    case GL_RENDERBUFFER_SAMPLES: *params = r->samples; return;
    case GL_RENDERBUFFER_WIDTH: *params = r->width; return;
    case GL_RENDERBUFFER_HEIGHT: *params = r->height; return;
    case GL_RENDERBUFFER_INTERNAL_FORMAT: *params = static_cast<GLint>(r->internalFormat); return;
    case GL_RENDERBUFFER_RED_SIZE: *params = bits.red; return;
    case GL_RENDERBUFFER_GREEN_SIZE: *params = bits.green; return;
    case GL_RENDERBUFFER_BLUE_SIZE: *params = bits.blue; return;
    case GL_RENDERBUFFER_ALPHA_SIZE: *params = bits.alpha; return;
    case GL_RENDERBUFFER_DEPTH_SIZE: *params = bits.depth; return;
    case GL_RENDERBUFFER_STENCIL_SIZE: *params = bits.stencil; return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

void imFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0) return;
  gcFlushDeferred(gc);
  RenderbufferObject* r = nullptr;
  if (renderbuffer != 0) {
    r = static_cast<RenderbufferObject*>(gcNameTableLookup(renderbufferTable(gc), renderbuffer));
    // The name must already have an object, which for a renderbuffer means it has been bound at
    // least once; a name that was only generated is refused. The renderbuffer target is checked
    // only for a nonzero name, since a detach does not use it.
    if (!r) return fail(gc, GL_INVALID_OPERATION);
    if (renderbuffertarget != GL_RENDERBUFFER) return fail(gc, GL_INVALID_ENUM);
  }
  for (int i = 0; i < count; ++i) gcSetRenderbufferAttachment(gc, targets[i], static_cast<uint32_t>(index), r);
}

void imFramebufferTexture1D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0 || !levelInRange(gc, level)) return;
  void* t = nullptr;
  // The same pattern serves the texture entry points below: name 0 leaves t null, which detaches,
  // while a nonzero name must resolve and its texture must be of the expected kind.
  if (texture != 0) {
    if (!(t = gcFindAttachableTexture(gc, texture))) return fail(gc, GL_INVALID_OPERATION);
    if (textarget != GL_TEXTURE_1D) return fail(gc, GL_INVALID_ENUM);
    if (gcAttachableTextureTarget(t) != GL_TEXTURE_1D) return fail(gc, GL_INVALID_OPERATION);
  }
  attachTexture(gc, targets, count, static_cast<uint32_t>(index), t, level, 0, 0, 0);
}

void imFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0 || !levelInRange(gc, level)) return;
  void* t = nullptr;
  int32_t face = 0;
  if (texture != 0) {
    if (!(t = gcFindAttachableTexture(gc, texture))) return fail(gc, GL_INVALID_OPERATION);
    GLenum wanted = textarget;
    // A face target is split into the cube map kind, which the texture must have, and a face
    // number counted from positive X: the positive Y target is 2 above it and gives face 2.
    if (isCubeFace(textarget)) {
      wanted = GL_TEXTURE_CUBE_MAP;
      face = static_cast<int32_t>(textarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    } else if (textarget != GL_TEXTURE_2D && textarget != GL_TEXTURE_RECTANGLE) {
      return fail(gc, GL_INVALID_ENUM);
    }
    if (gcAttachableTextureTarget(t) != wanted) return fail(gc, GL_INVALID_OPERATION);
  }
  attachTexture(gc, targets, count, static_cast<uint32_t>(index), t, level, face, 0, 0);
}

void imFramebufferTexture3D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level,
                            GLint zoffset) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0 || !levelInRange(gc, level)) return;
  void* t = nullptr;
  if (texture != 0) {
    if (!(t = gcFindAttachableTexture(gc, texture))) return fail(gc, GL_INVALID_OPERATION);
    if (textarget != GL_TEXTURE_3D) return fail(gc, GL_INVALID_ENUM);
    if (gcAttachableTextureTarget(t) != GL_TEXTURE_3D) return fail(gc, GL_INVALID_OPERATION);
    if (zoffset > gc->limits.maxTextureSize) return fail(gc, GL_INVALID_VALUE);
  }
  // When detaching, the offset is replaced by 0, so an unused argument does not travel into the
  // attachment code.
  attachTexture(gc, targets, count, static_cast<uint32_t>(index), t, level, 0, texture ? zoffset : 0, 0);
}

void imFramebufferTextureLayer(GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0 || !levelInRange(gc, level)) return;
  void* t = nullptr;
  int32_t face = 0;
  int32_t slice = 0;
  if (texture != 0) {
    if (!(t = gcFindAttachableTexture(gc, texture))) return fail(gc, GL_INVALID_OPERATION);
    if (layer < 0) return fail(gc, GL_INVALID_VALUE);
    const uint32_t kind = gcAttachableTextureTarget(t);
    // The layer argument lands in different fields: slices of a 3D texture go to the layer field,
    // array layers to the face field. examineAttachment reads them back in the same way, so the
    // two places have to change together.
    if (kind == GL_TEXTURE_3D) slice = layer;
    else if (kind == GL_TEXTURE_1D_ARRAY || kind == GL_TEXTURE_2D_ARRAY) face = layer;
    else return fail(gc, GL_INVALID_OPERATION);
    // A slice past the largest 3D texture, or a layer past the largest array.
    const int32_t layers = kind == GL_TEXTURE_3D ? gc->limits.max3dTextureSize : gc->limits.maxArrayTextureLayers;
    // A limit of 0 switches the test off. With a limit of 256, layer 255 is accepted and 256
    // refused. Whether the attached texture really has that layer is decided later by the
    // completeness check.
    if (layers > 0 && layer >= layers) return fail(gc, GL_INVALID_VALUE);
  }
  attachTexture(gc, targets, count, static_cast<uint32_t>(index), t, level, face, slice, 0);
}

void imFramebufferTextureARB(GLenum target, GLenum attachment, GLuint texture, GLint level) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0 || !levelInRange(gc, level)) return;
  void* t = nullptr;
  uint8_t layered = 0;
  if (texture != 0) {
    if (!(t = gcFindAttachableTexture(gc, texture))) return fail(gc, GL_INVALID_OPERATION);
    const uint32_t kind = gcAttachableTextureTarget(t);
    if (kind == GL_TEXTURE_BUFFER) return fail(gc, GL_INVALID_OPERATION);
    // For these kinds the whole level is attached with all its layers, which brings the layer
    // rules of computeStatus into play. Other kinds, such as a 2D texture, are attached as a
    // single ordinary image.
    layered = kind == GL_TEXTURE_3D || kind == GL_TEXTURE_CUBE_MAP || kind == GL_TEXTURE_1D_ARRAY ||
              kind == GL_TEXTURE_2D_ARRAY;
  }
  attachTexture(gc, targets, count, static_cast<uint32_t>(index), t, level, 0, 0, layered);
}

void imFramebufferTextureFaceARB(GLenum target, GLenum attachment, GLuint texture, GLint level, GLenum face) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* targets[2];
  int count = 0;
  const int32_t index = attachCommon(gc, target, attachment, targets, &count);
  if (index < 0 || !levelInRange(gc, level)) return;
  void* t = nullptr;
  if (texture != 0) {
    if (!(t = gcFindAttachableTexture(gc, texture))) return fail(gc, GL_INVALID_OPERATION);
    if (!isCubeFace(face)) return fail(gc, GL_INVALID_ENUM);
    if (gcAttachableTextureTarget(t) != GL_TEXTURE_CUBE_MAP) return fail(gc, GL_INVALID_OPERATION);
  }
  // The face argument is validated only together with a texture, so on a detach it may hold any
  // value and must not enter the subtraction.
  const int32_t faceIndex = texture ? static_cast<int32_t>(face - GL_TEXTURE_CUBE_MAP_POSITIVE_X) : 0;
  attachTexture(gc, targets, count, static_cast<uint32_t>(index), t, level, faceIndex, 0, 0);
}

}  // namespace zticd
