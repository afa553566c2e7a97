// Framebuffer and renderbuffer objects of a GL context: the records, the
// window framebuffer and default renderbuffer embedded in the context, the
// bindings, renderbuffer storage and attachments, and the completeness
// status every draw relies on.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/records/framebuffer_objects.h"

namespace zticd {

struct GlContext;
struct FramebufferObject;
struct TextureObject;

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
