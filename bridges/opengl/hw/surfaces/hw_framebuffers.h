// The chip side of framebuffer and renderbuffer objects: renderbuffer
// storage, the attachments of an application framebuffer bound as the
// chip's draw and read targets, attachment changes while bound, the marking
// of textures that were rendered into, and framebuffer blits.
#pragma once

#include <cstdint>

namespace zticd {

struct CilViewDesc;
struct FramebufferAttachment;
struct FramebufferObject;
struct GlContext;
struct HwContext;
struct HwResource;
struct RenderbufferObject;

// A renderbuffer's storage (the object's back-end word): the resource, in
// one block after its header, and its render-target or depth-stencil view.
struct RenderbufferHwRecord {
  HwResource* resource;
  CilViewDesc* view;
};

// Renderbuffer format classes.
constexpr uint32_t kRenderbufferClassNone = 0;
constexpr uint32_t kRenderbufferClassColor = 2;
constexpr uint32_t kRenderbufferClassDepth = 3;
constexpr uint32_t kRenderbufferClassDepthStencil = 4;
constexpr uint32_t kRenderbufferClassStencil = 8;

uint32_t hwRenderbufferFormatClass(uint32_t internalFormat);
// The sample count the chip stores for a requested count.
int32_t hwEffectiveRenderbufferSamples(uint32_t chipClass, int32_t requested);

// Back-end slots.
void hwCreateRenderbufferStorage(GlContext* gc, RenderbufferObject* renderbuffer);
uint8_t hwValidateRenderbuffer(GlContext* gc, RenderbufferObject* renderbuffer);
void hwReleaseRenderbuffer(GlContext* gc, RenderbufferObject* renderbuffer);
void hwBindDrawFramebuffer(GlContext* gc, FramebufferObject* previous, FramebufferObject* next);
void hwBindReadFramebuffer(GlContext* gc, FramebufferObject* previous, FramebufferObject* next);
void hwTextureAttachmentChanged(GlContext* gc, FramebufferObject* framebuffer, uint32_t attachment, void* texture,
                                int32_t level, int32_t face, int32_t layer, uint8_t layered);
void hwRenderbufferAttachmentChanged(GlContext* gc, FramebufferObject* framebuffer, uint32_t attachment,
                                     RenderbufferObject* renderbuffer);
uint8_t hwCheckFramebufferStatus(GlContext* gc, void* framebuffer);
void hwBlitFramebuffer(GlContext* gc, int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0,
                       int32_t dstY0, int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter);

// The view an attachment draws or reads through: the renderbuffer's, or
// the texture level's whole-level view (layered) or the attached layer's;
// null for an empty attachment or one whose storage has no view yet.
CilViewDesc* hwAttachmentView(GlContext* gc, const FramebufferAttachment& attachment);

// After a draw, clear or blit into an application framebuffer: the levels
// attached as textures are current on the chip and stale in their client
// copies.
void hwMarkRenderedTextures(GlContext* gc, HwContext* hw);

}  // namespace zticd
