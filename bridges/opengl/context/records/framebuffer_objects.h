// Framebuffer and renderbuffer objects of a GL context: the records, the
// window framebuffer and default renderbuffer embedded in the context, the
// bindings, renderbuffer storage and attachments, and the completeness
// status every draw relies on.
// The records the GL context holds; the functions are declared in
// "globjects/framebuffer_objects.h".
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

}  // namespace zticd
