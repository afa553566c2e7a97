// Framebuffer completeness: the status check and its cache, the check that
// every draw, clear and pixel operation makes first, glCheckFramebufferStatus,
// the attachment queries of application and window framebuffers, the
// framebuffer values the state queries read, glGenerateMipmap and
// glBlitFramebuffer.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <utility>

#include "globjects/framebuffer_objects.h"
#include "globjects/stub_globject_neighbours.h"
#include "globjects/texture_images.h"
#include "globjects/texture_objects.h"
#include "glcore/name_table.h"
#include "glcore/pixel_ops.h"
#include "glcore/state_queries.h"
#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Bits 30 and 31 of a GL dirty word, which gcValidateFramebuffer marks at index 1 after rebinding
// a changed draw framebuffer. gcBindFramebufferObject marks the same two bits when the binding
// itself changes.
constexpr uint32_t kGlDirtyFramebufferBits = 0xC0000000u;

// Yields the current context, or null when gcOutsideBegin refuses the call. The entry points below
// then return without touching state, and imCheckFramebufferStatus answers 0.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}
inline void fail(GlContext* gc, uint32_t error) { gcSetContextError(gc, error); }

// The range tests rely on the GL numbering these formats consecutively, so GL_R8 to GL_RG32UI also
// takes in the red and red-green float and integer formats. Extensions play no part here. A format
// can therefore pass renderbufferFormatAccepted and still fail at a colour point: GL_RGB9_E5 may
// get storage, but an attachment holding it is incomplete.
bool colorFormatAllowed(uint32_t f) {
  if (f == GL_RGB || f == GL_RGBA || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGBA16) ||
      (f >= GL_R8 && f <= GL_RG32UI) || (f >= 0x8880 && f <= 0x8883))
    return true;
  switch (f) {
    case GL_RGBA32F: case GL_RGB32F: case GL_ALPHA32F_ARB: case GL_RGBA16F: case GL_RGB16F: case GL_ALPHA16F_ARB:
    case GL_R11F_G11F_B10F: case GL_SRGB: case GL_SRGB8: case GL_SRGB_ALPHA: case GL_SRGB8_ALPHA8: case GL_RGB565:
    case GL_RGBA32UI: case GL_RGB32UI: case GL_RGBA16UI: case GL_RGB16UI: case GL_RGBA8UI: case GL_RGB8UI:
    case GL_RGBA32I: case GL_RGB32I: case GL_RGBA16I: case GL_RGB16I: case GL_RGBA8I: case GL_RGB8I:
      return true;
    default:
      return false;
  }
}

// Packed depth-stencil formats are listed both here and in stencilFormatAllowed, because one image
// may serve both points. With GL_DEPTH24_STENCIL8 at both points each test passes; with
// GL_DEPTH_COMPONENT24 at both, the depth point passes and the stencil point makes the framebuffer
// incomplete.
bool depthFormatAllowed(uint32_t f) {
  switch (f) {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH_COMPONENT32F: case GL_DEPTH32F_STENCIL8:
      return true;
    default:
      return false;
  }
}

bool stencilFormatAllowed(uint32_t f) {
  switch (f) {
    case GL_STENCIL_INDEX: case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH32F_STENCIL8:
    case GL_STENCIL_INDEX1: case GL_STENCIL_INDEX4: case GL_STENCIL_INDEX8: case GL_STENCIL_INDEX16:
      return true;
    default:
      return false;
  }
}

// Relies on the order of the attachment points: those below kAttachmentDepth are colour, then come
// depth and stencil. The combined depth-stencil index must not reach this function, since it would
// be judged as stencil; computeStatus passes real points only.
bool formatAllowedAt(uint32_t point, uint32_t format) {
  if (point < kAttachmentDepth) return colorFormatAllowed(format);
  return point == kAttachmentDepth ? depthFormatAllowed(format) : stencilFormatAllowed(format);
}

// Used for renderbuffer attachments only. Texture attachments go through
// gcIsIntegerInternalFormat, which tests number ranges instead of this list, so a new integer
// renderbuffer format has to be added here as well.
bool renderbufferIntegerFormat(uint32_t f) {
  if (f >= GL_R8I && f <= GL_RG32UI) return true;
  switch (f) {
    case GL_RGBA32UI: case GL_RGB32UI: case GL_RGBA16UI: case GL_RGB16UI: case GL_RGBA8UI: case GL_RGB8UI:
    case GL_RGBA32I: case GL_RGB32I: case GL_RGBA16I: case GL_RGB16I: case GL_RGBA8I: case GL_RGB8I:
      return true;
    default:
      return false;
  }
}

// The renderbuffer counterpart of gcIsFloatInternalFormat. It lists fewer formats: GL_ALPHA32F_ARB
// or GL_DEPTH_COMPONENT32F, for example, does not count as float here.
bool renderbufferFloatFormat(uint32_t f) {
  if (f >= GL_R16F && f <= GL_RG32F) return true;
  switch (f) {
    case GL_RGBA32F: case GL_RGB32F: case GL_RGBA16F: case GL_RGB16F: case GL_R11F_G11F_B10F: case GL_RGB9_E5:
      return true;
    default:
      return false;
  }
}

bool srgbFormat(uint32_t f) { return f == GL_SRGB || f == GL_SRGB8 || f == GL_SRGB_ALPHA || f == GL_SRGB8_ALPHA8; }

// What the check needs of one attachment's image.
struct ExaminedImage {
  uint32_t format;
  int32_t width;
  int32_t height;
  // Stays 0 for a texture image, so a texture beside a renderbuffer with 4 samples ends in
  // GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE.
  int32_t samples;
  // Selects which pair of integer and float tests computeStatus applies, as textures and
  // renderbuffers have separate format lists.
  bool texture;
};

// The status of one attachment's own tests (GL_FRAMEBUFFER_COMPLETE when
// it passes), with its image.
uint32_t examineAttachment(GlContext* gc, const FramebufferAttachment& a, ExaminedImage* image, void** texture) {
  *texture = nullptr;
  if (a.type == GL_RENDERBUFFER) {
    auto* r = static_cast<RenderbufferObject*>(gcNameTableLookup(gc->names[kNamesRenderbuffers], a.name));
    // A renderbuffer that was bound but never given storage still has size 0 by 0 and counts as
    // incomplete, just like a name that no longer resolves.
    if (!r || r->width == 0 || r->height == 0) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    *image = {r->internalFormat, r->width, r->height, r->samples, false};
    return GL_FRAMEBUFFER_COMPLETE;
  }
  void* t = gcFindAttachableTexture(gc, a.name);
  if (!t) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
  const uint32_t target = gcAttachableTextureTarget(t);
  const int32_t base = gcAttachableTextureBaseLevel(t);
  AttachableImage baseImage = {};
  gcAttachableTextureImage(t, 0, base, &baseImage);
  // The slice is tested against the depth of the base level, not of the attached level: with a
  // base depth of 8, layer 7 passes and layer 8 is refused.
  if (target == GL_TEXTURE_3D && a.layer >= baseImage.depth) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
  // For array textures the array layer travels in the face field, where imFramebufferTextureLayer
  // puts it; the layer field holds only 3D slices.
  if ((target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY) && a.face >= gcAttachableTextureLayers(t))
    return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
  AttachableImage level = {};
  // The size compared between attachments is that of the attached level with its border on both
  // sides: a width of 64 and a border of 1 give 64 + 2 * 1 = 66.
  gcAttachableTextureImage(t, a.face, a.level, &level);
  *image = {level.internalFormat, level.width + 2 * level.border, level.height + 2 * level.border, 0, true};
  *texture = t;
  return GL_FRAMEBUFFER_COMPLETE;
}

// Walks the attachment points in index order and returns the first failure, so the status reported
// depends on that order. The first accepted image writes its size and sample count into the
// framebuffer object, and later images are compared with those fields. On failure the object may
// hold partly filled values, which gcCheckFramebufferCompleteness resets.
uint32_t computeStatus(GlContext* gc, FramebufferObject* f, bool* srgb) {
  bool accepted = false;
  bool layeredSeen = false;
  uint32_t layeredTarget = 0;
  int32_t layerCount = 0;
  *srgb = false;
  for (uint32_t i = 0; i < kFramebufferAttachments; ++i) {
    const FramebufferAttachment& a = f->attachments[i];
    if (a.type == 0) continue;
    ExaminedImage image = {};
    void* texture = nullptr;
    const uint32_t own = examineAttachment(gc, a, &image, &texture);
    if (own != GL_FRAMEBUFFER_COMPLETE) return own;
    if (texture && a.layered) {
      AttachableImage base = {};
      gcAttachableTextureImage(texture, 0, gcAttachableTextureBaseLevel(texture), &base);
      const uint32_t target = gcAttachableTextureTarget(texture);
      // Depth times array layers gives one number that can be compared between layered textures: a
      // depth of 1 and 6 layers make 6, which does not match a depth of 8 with 1 layer.
      const int32_t count = base.depth * gcAttachableTextureLayers(texture);
      if (!layeredSeen) {
        // An image was already accepted while no layered one had been seen, so an attachment
        // without layers came first and the two kinds would be mixed.
        if (accepted) return GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS;
        layeredSeen = true;
        layeredTarget = target;
        layerCount = count;
      } else if (target != layeredTarget) {
        return GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS;
      } else if (count != layerCount) {
        return GL_FRAMEBUFFER_INCOMPLETE_LAYER_COUNT_ARB;
      }
    }
    // Tested after the layer rules and before the size rules. A point with both a wrong format and
    // a wrong size therefore reports GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT.
    if (!formatAllowedAt(i, image.format)) return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    // The flag is set at the bottom of this chain, so only the first image takes this branch. With
    // 256 by 256 at colour point 0 and 128 by 128 at the depth point, the second image fails the
    // dimension test.
    if (!accepted) {
      f->width = image.width;
      f->height = image.height;
      f->samples = image.samples;
    } else if (image.width != f->width || image.height != f->height) {
      return GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT;
    } else if (image.samples != f->samples) {
      return GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE;
    }
    accepted = true;
    if (image.texture) {
      f->integerFormat = gcIsIntegerInternalFormat(image.format);
      f->floatFormat = gcIsFloatInternalFormat(image.format);
      if (srgbFormat(image.format)) *srgb = true;
    } else {
      f->integerFormat = renderbufferIntegerFormat(image.format);
      f->floatFormat = renderbufferFloatFormat(image.format);
    }
  }
  if (!accepted) return GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
  // A selected buffer must name a colour point that holds something. Values outside the eight
  // colour attachments are not counted as empty, and GL_NONE is excluded by both users of the
  // lambda.
  auto emptyColorPoint = [f](uint32_t buffer) {
    return buffer >= GL_COLOR_ATTACHMENT0 && buffer <= GL_COLOR_ATTACHMENT7 &&
           f->attachments[buffer - GL_COLOR_ATTACHMENT0].type == 0;
  };
  for (uint32_t buffer : f->drawBuffers)
    if (buffer != GL_NONE && emptyColorPoint(buffer)) return GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER;
  if (f->readBuffer != GL_NONE && emptyColorPoint(f->readBuffer)) return GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER;
  return GL_FRAMEBUFFER_COMPLETE;
}

FramebufferObject* framebufferOf(GlContext* gc, GLenum target) {
  switch (target) {
    case GL_READ_FRAMEBUFFER: return gc->framebuffers.read;
    case GL_DRAW_FRAMEBUFFER: case GL_FRAMEBUFFER: return gc->framebuffers.draw;
    default: return nullptr;
  }
}

}  // namespace

bool gcIsIntegerInternalFormat(uint32_t f) { return (f >= GL_R8I && f <= GL_RG32UI) || (f >= 0x8D70 && f <= 0x8D93); }

bool gcIsFloatInternalFormat(uint32_t f) {
  return (f >= GL_R16F && f <= GL_RG32F) || (f >= 0x8814 && f <= 0x881F) || f == GL_R11F_G11F_B10F ||
         f == GL_RGB9_E5 || f == GL_DEPTH_COMPONENT32F;
}

// Computes the status at most once per change: the result stays cached until
// gcInvalidateFramebuffer clears kFramebufferStatusKnown. Any code that alters an attachment, an
// attached image or the buffer selection must therefore invalidate the object, or a stale answer
// is returned here.
bool gcCheckFramebufferCompleteness(GlContext* gc, FramebufferObject* f) {
  // Name 0 is the window framebuffer, which has no attachments to examine; computeStatus would
  // report them as missing.
  if (f->name == 0) return true;
  if (f->flags & kFramebufferStatusKnown) return (f->flags & kFramebufferComplete) != 0;
  bool srgb = false;
  f->status = computeStatus(gc, f, &srgb);
  f->flags |= kFramebufferStatusKnown;
  if (f->status == GL_FRAMEBUFFER_COMPLETE) {
    f->flags |= kFramebufferComplete;
    gc->framebuffers.srgbAttachment = srgb ? 1 : 0;
    return true;
  }
  f->flags &= ~kFramebufferComplete;
  // computeStatus may have stored the size of the first images before a later one failed. Zeroing
  // the values keeps readers from taking the size or format kind of an incomplete framebuffer for
  // real.
  f->width = f->height = f->samples = 0;
  f->integerFormat = f->floatFormat = 0;
  return false;
}

// When an application framebuffer is bound, this first settles completeness and then compares
// change counters to find out whether the back end has seen the latest attachments. A failure both
// records the GL error and raises kGcFlagFramebufferIncomplete in the context flags.
void gcValidateFramebuffer(GlContext* gc) {
  FramebufferState& s = gc->framebuffers;
  // With the window bound for both uses there are no attachments to check; the only question is
  // whether a drawable exists and has been initialised.
  if (s.draw == &s.window && s.read == &s.window) {
    const DrawableDevice* d = gc->drawDevice;
    if (!d || !d->initialised) {
      fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
      gc->flags |= kGcFlagFramebufferIncomplete;
    }
    return;
  }
  // Another context may re-specify or detach the objects' images meanwhile:
  // their status and change count are read and the back end's views made
  // under the shared-object lock.
  SharedObjectsGuard shared(gc);
  const bool drawComplete = gcCheckFramebufferCompleteness(gc, s.draw);
  // An incomplete draw framebuffer ends the test at once, so the read framebuffer may keep an
  // unknown status until a later check.
  if (!drawComplete || !gcCheckFramebufferCompleteness(gc, s.read)) {
    fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
    gc->flags |= kGcFlagFramebufferIncomplete;
    return;
  }
  gc->flags &= ~(kGcFlagFramebufferIncomplete | kGcFlagNoDrawSurfaces);
  if (s.draw->integerFormat && gc->visual.rgbaMode && !gc->glslInUse.hasFragmentShader)
    fail(gc, GL_INVALID_OPERATION);
  // The binding may be unchanged while the object's contents are not. Passing the same object as
  // old and new makes the back end rebuild its views. Storing the counter afterwards avoids
  // repeating that on every draw: a count of 5 against 4 seen rebinds once, then both are 5.
  if (s.draw->changeCount != s.drawChangeSeen) {
    gc->hw.bindDrawFramebuffer(gc, s.draw, s.draw);
    gcDirtyMark(gc->dirty.gl, 1, kGlDirtyFramebufferBits);
    s.drawChangeSeen = s.draw->changeCount;
  }
  // The read side keeps its own seen counter, so a framebuffer bound for both uses is presented to
  // the back end once for each of them.
  if (s.read->changeCount != s.readChangeSeen) {
    gc->hw.bindReadFramebuffer(gc, s.read, s.read);
    s.readChangeSeen = s.read->changeCount;
  }
}

// ---- what the state queries read of a bound framebuffer object ----

namespace {

// The storage format of one attachment, or null when it does not resolve.
const StorageFormatBits* attachmentBits(GlContext* gc, const FramebufferAttachment& a) {
  if (a.type == GL_RENDERBUFFER) {
    auto* r = static_cast<RenderbufferObject*>(gcNameTableLookup(gc->names[kNamesRenderbuffers], a.name));
    return r ? r->format : nullptr;
  }
  if (a.type == GL_TEXTURE) {
    AttachableImage image = {};
    void* t = gcFindAttachableTexture(gc, a.name);
    if (t && gcAttachableTextureImage(t, a.face, a.level, &image)) return gcChooseStorageFormat(gc, image.internalFormat);
  }
  return nullptr;
}

}  // namespace

// Colour bits come from the first colour attachment that resolves, depth and
// stencil bits from their own points; nothing resolving counts as 0.
int32_t gcFramebufferChannelBits(GlContext* gc, GLenum pname) {
  FramebufferObject* f = gc->framebuffers.draw;
  if (pname == GL_DEPTH_BITS || pname == GL_STENCIL_BITS) {
    const StorageFormatBits* bits =
        attachmentBits(gc, f->attachments[pname == GL_DEPTH_BITS ? kAttachmentDepth : kAttachmentStencil]);
    if (!bits) return 0;
    return pname == GL_DEPTH_BITS ? bits->depth : bits->stencil;
  }
  for (uint32_t point = 0; point < kAttachmentDepth; ++point) {
    const StorageFormatBits* bits = attachmentBits(gc, f->attachments[point]);
    if (!bits) continue;
    switch (pname) {
      case GL_RED_BITS: return bits->red;
      case GL_GREEN_BITS: return bits->green;
      case GL_BLUE_BITS: return bits->blue;
      // Any name other than red, green or blue ends up here, so callers must pass only the
      // channel-bit queries.
      default: return bits->alpha;
    }
  }
  return 0;
}

// The constness is cast away because the completeness check may have to fill the object's status
// cache. An incomplete framebuffer reports neither kind.
void gcFramebufferColorKinds(const GlContext* gc, bool* integer, bool* floating) {
  FramebufferObject* f = gc->framebuffers.draw;
  const bool complete = gcCheckFramebufferCompleteness(const_cast<GlContext*>(gc), f);
  *integer = complete && f->integerFormat;
  *floating = complete && f->floatFormat;
}

// The read buffer of the bound read framebuffer: its error is the
// framebuffer's incompleteness status (0 when complete), and only a complete
// framebuffer reports an integer format.
void gcReadFramebufferBufferInfo(GlContext* gc, uint32_t* errorWord, bool* integerFormat) {
  FramebufferObject* f = gc->framebuffers.read;
  const bool complete = !f || gcCheckFramebufferCompleteness(gc, f);
  *errorWord = complete ? 0 : f->status;
  *integerFormat = complete && f && f->integerFormat;
}

int32_t gcFramebufferSrgbCapable(GlContext* gc) {
  return gcCheckFramebufferCompleteness(gc, gc->framebuffers.draw) ? gc->framebuffers.srgbAttachment : 0;
}

// ---- GL entry points ----

GLenum imCheckFramebufferStatus(GLenum target) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return 0;
  FramebufferState& s = gc->framebuffers;
  // Goes through the cached check first and then reads the status, because the status field keeps
  // its old value after an invalidation and may not be returned directly.
  auto statusOf = [gc](FramebufferObject* f) -> GLenum {
    if (f->name == 0) return GL_FRAMEBUFFER_COMPLETE;
    gcCheckFramebufferCompleteness(gc, f);
    return f->status;
  };
  switch (target) {
    case GL_DRAW_FRAMEBUFFER: return statusOf(s.draw);
    case GL_READ_FRAMEBUFFER: return statusOf(s.read);
    case GL_FRAMEBUFFER: {
      const GLenum draw = statusOf(s.draw);
      // For GL_FRAMEBUFFER both bindings have to be complete. The draw status wins when it is a
      // failure; otherwise the read status is the answer.
      return draw != GL_FRAMEBUFFER_COMPLETE ? draw : statusOf(s.read);
    }
    default:
      fail(gc, GL_INVALID_ENUM);
      return 0;
  }
}

namespace {

void objectAttachmentParameter(GlContext* gc, FramebufferObject* f, GLenum attachment, GLenum pname,
                               GLint* params) {
  const int32_t index = gcAttachmentIndex(attachment);
  if (index < 0) return fail(gc, GL_INVALID_ENUM);
  uint32_t point = static_cast<uint32_t>(index);
  // The combined attachment can be queried only when both points hold the same object. With
  // renderbuffer 3 at depth and 4 at stencil the query is an invalid operation; with 3 at both,
  // the depth point answers for the pair.
  if (index == static_cast<int32_t>(kAttachmentDepthStencil)) {
    const FramebufferAttachment& d = f->attachments[kAttachmentDepth];
    const FramebufferAttachment& st = f->attachments[kAttachmentStencil];
    if (d.type != st.type || d.name != st.name) return fail(gc, GL_INVALID_OPERATION);
    point = kAttachmentDepth;
  }
  const FramebufferAttachment& a = f->attachments[point];
  if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) {
    *params = a.type == 0 ? GL_NONE : static_cast<GLint>(a.type);
    return;
  }
  if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME) {
    *params = static_cast<GLint>(a.name);
    return;
  }
  if (a.type == GL_RENDERBUFFER) return fail(gc, GL_INVALID_ENUM);
  switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL: *params = a.level; return;
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE:
      *params = static_cast<GLint>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.face);
      return;
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER: *params = a.layer; return;
    case GL_FRAMEBUFFER_ATTACHMENT_LAYERED: *params = a.layered; return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

constexpr GLenum kWindowDepthBuffer = 0x8223;
constexpr GLenum kWindowStencilBuffer = 0x8224;

// Works in two steps: an attachment name that is not recognised is an invalid enum, while a known
// buffer that the visual lacks is an invalid operation. Values are written only after both tests
// have passed.
void windowAttachmentParameter(GlContext* gc, GLenum attachment, GLenum pname, GLint* params) {
  const Visual& v = gc->visual;
  bool allowed = false;
  switch (attachment) {
    case GL_FRONT_LEFT: allowed = true; break;
    case GL_FRONT_RIGHT: allowed = v.stereo != 0; break;
    case GL_BACK_LEFT: allowed = v.doubleBuffer != 0; break;
    case GL_BACK_RIGHT: allowed = v.stereo && v.doubleBuffer; break;
    // With two auxiliary buffers GL_AUX0 and GL_AUX1 give 0 and 1 and are allowed, while GL_AUX2
    // gives 2 and is refused.
    case GL_AUX0: case GL_AUX1: case GL_AUX2: case GL_AUX3: allowed = attachment - GL_AUX0 < v.auxBuffers; break;
    case kWindowDepthBuffer: allowed = v.depthBits != 0; break;
    case kWindowStencilBuffer: allowed = v.stencilBits != 0; break;
    default: return fail(gc, GL_INVALID_ENUM);
  }
  if (!allowed) return fail(gc, GL_INVALID_OPERATION);
  const bool depth = attachment == kWindowDepthBuffer;
  const bool stencil = attachment == kWindowStencilBuffer;
  const bool color = !depth && !stencil;
  switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE: *params = GL_FRAMEBUFFER_DEFAULT; return;
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME: *params = 0; return;
    case GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING: *params = color && v.srgbCapable ? GL_SRGB : GL_LINEAR; return;
    case GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE:
      if (depth) *params = GL_UNSIGNED_NORMALIZED;
      else if (stencil) *params = GL_UNSIGNED_INT;
      else if (!v.rgbaMode) *params = GL_INDEX;
      else *params = v.floatMode ? GL_FLOAT : GL_UNSIGNED_NORMALIZED;
      return;
    case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE: *params = color ? static_cast<GLint>(v.redBits) : 0; return;
    case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE: *params = color ? static_cast<GLint>(v.greenBits) : 0; return;
    case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE: *params = color ? static_cast<GLint>(v.blueBits) : 0; return;
    case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE: *params = color ? static_cast<GLint>(v.alphaBits) : 0; return;
    case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: *params = depth ? static_cast<GLint>(v.depthBits) : 0; return;
    case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE: *params = stencil ? static_cast<GLint>(v.stencilBits) : 0; return;
    default: return fail(gc, GL_INVALID_ENUM);
  }
}

}  // namespace

void imGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname, GLint* params) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferObject* f = framebufferOf(gc, target);
  if (!f) return fail(gc, GL_INVALID_ENUM);
  // The name separates the two kinds of framebuffer, since each accepts its own set of attachment
  // names.
  if (f->name != 0) return objectAttachmentParameter(gc, f, attachment, pname, params);
  windowAttachmentParameter(gc, attachment, pname, params);
}

// Compares the five other faces with face 0 at the base level. Format, border, width and height
// must agree, and face 0 must be square and not empty. imGenerateMipmap needs this because it
// builds levels for all six faces.
bool gcIsCubeBaseComplete(const void* texture) {
  if (gcAttachableTextureTarget(texture) != GL_TEXTURE_CUBE_MAP) return false;
  const int32_t base = gcAttachableTextureBaseLevel(texture);
  AttachableImage first = {};
  if (!gcAttachableTextureImage(texture, 0, base, &first)) return false;
  if (first.width == 0 || first.height == 0 || first.depth == 0 || first.width != first.height) return false;
  for (int32_t face = 1; face < 6; ++face) {
    AttachableImage other = {};
    if (!gcAttachableTextureImage(texture, face, base, &other)) return false;
    if (other.internalFormat != first.internalFormat || other.border != first.border ||
        other.width != first.width || other.height != first.height)
      return false;
  }
  return true;
}

void imGenerateMipmap(GLenum target) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  int32_t count = 1;
  void* texture = nullptr;
  switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_TEXTURE_RECTANGLE:
      texture = gcBoundAttachableTexture(gc, target);
      break;
    case GL_TEXTURE_CUBE_MAP:
      texture = gcBoundAttachableTexture(gc, target);
      if (!texture || !gcIsCubeBaseComplete(texture)) return fail(gc, GL_INVALID_OPERATION);
      count = 6;
      break;
    case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY:
      texture = gcBoundAttachableTexture(gc, target);
      // Each array layer gets its own chain of levels, so the layer count becomes the loop count
      // below. Without a texture the count does not matter, as the function returns before the
      // loop.
      count = texture ? gcAttachableTextureLayers(texture) : 0;
      break;
    default:
      return fail(gc, GL_INVALID_ENUM);
  }
  if (!texture) return;
  // Comes after the target and texture tests, so a refused call flushes nothing.
  gcFlushDeferred(gc);
  const int32_t base = gcAttachableTextureBaseLevel(texture);
  for (int32_t i = 0; i < count; ++i) gcGenerateMipmapLevels(gc, texture, i, base);
}

namespace {

// The size a blit reads from or draws to: the framebuffer object's common
// size, or the drawable's.
void framebufferSize(const FramebufferObject* f, const DrawableDevice* d, int32_t* width, int32_t* height) {
  // A missing drawable yields size 0. clipAxis then finds an empty range, and the blit ends
  // without reaching the back end.
  if (f->name != 0) {
    *width = f->width;
    *height = f->height;
  } else {
    *width = d ? d->lastWidth : 0;
    *height = d ? d->lastHeight : 0;
  }
}

// Clips one axis of a blit: the source span against [0, srcSize) and the
// target span against [0, dstSize), each cut carried over to the other
// through the blit's scale, so that the pixels kept still map to the same
// places. False when nothing is left.
bool clipAxis(int32_t* s0, int32_t* s1, int32_t* d0, int32_t* d1, int32_t srcSize, int32_t dstSize) {
  const double a0 = *s0, a1 = *s1, b0 = *d0, b1 = *d1;
  // An empty span draws nothing, and it would also make limit divide by zero.
  if (a0 == a1 || b0 == b1) return false;
  // Both spans as one parameter t in [0, 1] from (s0, d0) to (s1, d1).
  double lo = 0.0, hi = 1.0;
  // Narrows the shared range lo to hi. For a source from -10 to 30 and size 20, t runs from 10/40
  // = 0.25 to 30/40 = 0.75. If the target spans 0 to 80 inside size 100, it adds no cut, and the
  // result is source 0 to 20 and target 20 to 60, still at scale 2.
  auto limit = [&](double p0, double p1, double size) {
    // Keep t where p0 + t (p1 - p0) lies in [0, size].
    const double dp = p1 - p0;
    double t0 = (0.0 - p0) / dp, t1 = (size - p0) / dp;
    // A mirrored span has a negative dp, which yields the two limits in reverse order; after the
    // swap, flipped blits clip like the others.
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > lo) lo = t0;
    if (t1 < hi) hi = t1;
  };
  limit(a0, a1, srcSize);
  limit(b0, b1, dstSize);
  if (lo >= hi) return false;
  *s0 = static_cast<int32_t>(std::lround(a0 + lo * (a1 - a0)));
  *s1 = static_cast<int32_t>(std::lround(a0 + hi * (a1 - a0)));
  *d0 = static_cast<int32_t>(std::lround(b0 + lo * (b1 - b0)));
  *d1 = static_cast<int32_t>(std::lround(b0 + hi * (b1 - b0)));
  // Rounding to whole pixels can collapse a thin remainder to nothing, so emptiness is tested once
  // more on the integers.
  return *s0 != *s1 && *d0 != *d1;
}

}  // namespace

void imBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                       GLint dstY1, GLbitfield mask, GLenum filter) {
  GlContext* gc = enter();
  SharedObjectsGuard shared(gc);
  if (!gc) return;
  FramebufferState& s = gc->framebuffers;
  const bool drawComplete = gcCheckFramebufferCompleteness(gc, s.draw);
  if (!drawComplete || !gcCheckFramebufferCompleteness(gc, s.read)) return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  // Depth and stencil values cannot be averaged, so a mask with either bit accepts only
  // GL_NEAREST, even if colour is copied in the same call.
  if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) && filter != GL_NEAREST)
    return fail(gc, GL_INVALID_OPERATION);
  // Differing counts are refused only when both sides are multisampled: 4 to 8 fails, while 4 to 0
  // passes as a resolve.
  if (s.draw->samples != 0 && s.read->samples != 0 && s.draw->samples != s.read->samples)
    return fail(gc, GL_INVALID_OPERATION);
  // A multisampled source resolves only onto the same rectangle.
  if (s.read->samples != 0 && (srcX0 != dstX0 || srcY0 != dstY0 || srcX1 != dstX1 || srcY1 != dstY1))
    return fail(gc, GL_INVALID_OPERATION);
  // Integer colour goes only to integer colour, and is never filtered.
  if ((mask & GL_COLOR_BUFFER_BIT) &&
      (s.read->integerFormat != s.draw->integerFormat || (s.read->integerFormat && filter == GL_LINEAR)))
    return fail(gc, GL_INVALID_OPERATION);
  if (s.draw == s.read && srcX0 == dstX0 && srcY0 == dstY0 && srcX1 == dstX1 && srcY1 == dstY1) return;
  // Runs after the argument tests, so a refused blit leaves the back end's bindings alone. It
  // takes the shared-object guard again inside the one already held here.
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  gc->hw.copyTexNotify(gc);
  // One nonzero word is enough to need validation, and a single call is made however many words
  // are set.
  for (uint32_t word : gc->dirty.gl.words)
    if (word) {
      gcValidateState(gc);
      break;
    }
  // Source and target are clipped together: a cut on one side removes the
  // matching part of the other, so nothing is stretched or shifted.
  int32_t readWidth = 0, readHeight = 0, drawWidth = 0, drawHeight = 0;
  framebufferSize(s.read, gc->readDevice, &readWidth, &readHeight);
  framebufferSize(s.draw, gc->drawDevice, &drawWidth, &drawHeight);
  // The source is measured by the read framebuffer and the target by the draw framebuffer. X and Y
  // are clipped separately, and an empty result on either axis ends the call without an error.
  if (!clipAxis(&srcX0, &srcX1, &dstX0, &dstX1, readWidth, drawWidth) ||
      !clipAxis(&srcY0, &srcY1, &dstY0, &dstY1, readHeight, drawHeight))
    return;
  gc->hw.blitFramebuffer(gc, srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

}  // namespace zticd
