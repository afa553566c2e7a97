// Services of other GL-object modules and of the software rasteriser that the
// texture objects call. Until those modules land, stub_texture_neighbours.cpp
// stands in for them: each stand-in does what a context without images,
// framebuffer objects, buffer textures or software copies needs (nothing)
// and counts its calls in gcTextureNeighbourCalls.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "context/gc_neighbours.h"
#include "globjects/texture_records.h"

namespace zticd {

struct GlContext;

// Drawable-bound images: gives the pbuffer images of a texture back.
void gcReleasePbufferImages(GlContext* gc, TextureObject* texture);
// Framebuffer objects: resets the attachment points of the bound draw and
// read framebuffers that hold the texture (dropping their references).
void gcDetachTextureFromBoundFramebuffers(GlContext* gc, TextureObject* texture);
// Buffer objects: removes a buffer texture from its buffer's uniform-user
// record.
void gcRemoveTextureBufferUser(GlContext* gc, TextureObject* texture);
// Software rasteriser: releases its copy of a texture.
void swReleaseTextureCopy(GlContext* gc, TextureObject* texture);

struct GcTextureNeighbourCalls {
  GcNeighbourWord<int32_t> releasePbufferImages;
  GcNeighbourWord<int32_t> detachFromFramebuffers;
  GcNeighbourWord<int32_t> removeBufferUser;
  GcNeighbourWord<int32_t> releaseSoftwareCopy;
};
extern GcTextureNeighbourCalls gcTextureNeighbourCalls;

}  // namespace zticd
