// Buffer textures: the texel layouts a buffer texture can take.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// True for GL_TEXTURE_BUFFER and an internal format that a buffer texture
// can read, with its bytes per component and component count; false
// otherwise (nothing written then).
bool gcTexBufferFormatLayout(uint32_t target, uint32_t internalFormat, int32_t* bytesPerComponent,
                             int32_t* components);

// The release routine of a buffer texture's node in a buffer's user list:
// the buffer is going away, and the texture is left without one instead of
// with a pointer to freed memory. The node's user is the texture object
// itself, not a uniform-user record with a changed flag.
void gcTextureBufferGone(GlContext* gc, uint8_t* user);

}  // namespace zticd
