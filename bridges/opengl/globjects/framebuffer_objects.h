// Framebuffer and renderbuffer objects of a GL context: the records, the
// window framebuffer and default renderbuffer embedded in the context, the
// bindings, renderbuffer storage and attachments, and the completeness
// status every draw relies on.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;
struct FramebufferObject;
struct TextureObject;

constexpr int kFramebufferAttachments = 10;  // colour 0-7, depth 8, stencil 9
constexpr uint32_t kAttachmentDepth = 8;
constexpr uint32_t kAttachmentStencil = 9;
constexpr uint32_t kAttachmentDepthStencil = 10;  // both, as the back end is told
constexpr int kFramebufferDrawBuffers = 8;

// Bits of FramebufferObject::flags (bit 0 also in RenderbufferObject::flags).
constexpr uint32_t kFramebufferDeletePending = 0x1;
constexpr uint32_t kFramebufferStatusKnown = 0x100;
constexpr uint32_t kFramebufferComplete = 0x200;

// The framebuffer-incomplete bit of GlContext::flags.
constexpr uint32_t kGcFlagFramebufferIncomplete = 0x100000;

struct FramebufferAttachment {
  uint32_t type;  // 0, GL_TEXTURE or GL_RENDERBUFFER
  uint32_t name;
  int32_t level;
  int32_t face;   // cube face 0-5, or the array layer
  int32_t layer;  // 3D slice
  uint8_t layered;
};

struct FramebufferObject {
  int32_t refCount;  // contexts in which it is bound for drawing, reading or both
  uint32_t name;
  FramebufferAttachment attachments[kFramebufferAttachments];
  uint32_t drawBuffers[kFramebufferDrawBuffers];
  uint32_t readBuffer;
  int32_t drawBufferCount;
  uint32_t flags;
  uint32_t status;
  int32_t width;
  int32_t height;
  int32_t samples;
  uint8_t integerFormat;
  uint8_t floatFormat;
  uint32_t changeCount;
};

// A framebuffer (or another object kind) that uses a renderbuffer or a
// texture; framebuffers have no release callback.
struct ObjectUserNode {
  void* user;
  void (*release)(GlContext* gc, void* user);
  ObjectUserNode* next;
};

// Bit counts of a storage format.
struct StorageFormatBits {
  int32_t red;
  int32_t green;
  int32_t blue;
  int32_t alpha;
  int32_t depth;
  int32_t stencil;
};

struct RenderbufferObject {
  int32_t refCount;  // attachments that hold it, and being bound
  ObjectUserNode* users;
  uint32_t name;
  int32_t width;
  int32_t height;
  uint32_t internalFormat;
  int32_t samples;
  uint32_t flags;  // kFramebufferDeletePending
  const StorageFormatBits* format;  // null before storage exists
  void* backEnd;
  // Set by the back end when it makes storage: the sample count stored, the
  // format class (0 when the chip cannot store the format) and the
  // TextureFormatInfo id.
  int32_t effectiveSamples;
  uint32_t formatClass;
  uint32_t formatId;
};

struct FramebufferState {
  FramebufferObject window;        // name 0
  RenderbufferObject defaultRenderbuffer;
  FramebufferObject* draw;         // never null
  FramebufferObject* read;
  RenderbufferObject* renderbuffer;
  uint32_t drawChangeSeen;         // change counts as gcValidateFramebuffer last saw them
  uint32_t readChangeSeen;
  uint8_t srgbAttachment;
};

// Context creation and destruction, and sharing with another context.
int32_t gcInitFramebufferState(GlContext* gc);
void gcFreeFramebufferState(GlContext* gc);
void gcShareFramebufferNames(GlContext* gc, GlContext* source);
void gcInitFramebufferObject(FramebufferObject* framebuffer, uint32_t name);

// Bindings. target: GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER or GL_FRAMEBUFFER.
void gcBindFramebufferObject(GlContext* gc, GLenum target, uint32_t name);
void gcBindRenderbufferObject(GlContext* gc, uint32_t name);
void gcRenderbufferStorage(GlContext* gc, GLenum target, GLsizei samples, GLsizei width, GLsizei height,
                           GLenum internalformat);

// Attachments (texture: the texture object or null to detach).
void gcSetTextureAttachment(GlContext* gc, FramebufferObject* framebuffer, uint32_t attachment, void* texture,
                            int32_t level, int32_t face, int32_t layer, uint8_t layered);
void gcSetRenderbufferAttachment(GlContext* gc, FramebufferObject* framebuffer, uint32_t attachment,
                                 RenderbufferObject* renderbuffer);
void gcReleaseAttachmentObject(GlContext* gc, FramebufferObject* framebuffer, uint32_t type, uint32_t name);
// A texture being deleted: every attachment point of the bound draw and read
// framebuffers that holds it is reset, dropping its reference; framebuffers
// bound nowhere here keep theirs.
void gcDetachTextureFromBoundFramebuffers(GlContext* gc, TextureObject* texture);
// The attachment index of an attachment enum: 0-9, kAttachmentDepthStencil,
// or -1.
int32_t gcAttachmentIndex(GLenum attachment);
// A framebuffer's cached status is stale: cleared flags, one more change.
void gcInvalidateFramebuffer(FramebufferObject* framebuffer);

// Name-table free callbacks: true when the object was freed.
bool gcFreeFramebuffer(GlContext* gc, void* object);
bool gcFreeRenderbuffer(GlContext* gc, void* object);

// glDrawBuffer(s) and glReadBuffer with an application framebuffer bound.
void gcFramebufferDrawBuffers(GlContext* gc, GLsizei n, const GLenum* bufs);
void gcFramebufferReadBuffer(GlContext* gc, GLenum mode);
// Display-mode changes: every bound framebuffer is set up again at the next
// validation.
void gcBumpFramebufferChanges(GlContext* gc);

// Completeness: runs the check (cached in the object) and returns whether
// the framebuffer is complete; the window framebuffer always is.
bool gcCheckFramebufferCompleteness(GlContext* gc, FramebufferObject* framebuffer);
// The check before every draw, clear and pixel operation.
void gcValidateFramebuffer(GlContext* gc);
// A cube map whose base level has six square faces of one size and format.
bool gcIsCubeBaseComplete(const void* texture);
bool gcIsIntegerInternalFormat(uint32_t format);
bool gcIsFloatInternalFormat(uint32_t format);

}  // namespace zticd
