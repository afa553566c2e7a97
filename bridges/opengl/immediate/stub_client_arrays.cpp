// Stand-ins for the client arrays as the client-array draw path reads them.
#include "immediate/stub_client_arrays.h"

#include "globjects/buffer_objects.h"

namespace zticd {

VertexArrayObject vcVertexArrayStandIn = {};
ArrayDrawFields vcArrayDrawStandIn = {};
BufferObject* vcElementBufferStandIn = nullptr;

VertexArrayObject* vcVertexArrayInForce(GlContext*) { return &vcVertexArrayStandIn; }
ArrayDrawFields* vcArrayDraw(GlContext*) { return &vcArrayDrawStandIn; }
BufferObject* vcElementBufferInForce(GlContext*) { return vcElementBufferStandIn; }

// Returns the address of the buffer's own backEnd field, not a copy of the handle, so a write
// through it changes the buffer object and the pointer lasts only as long as that object.
HwBuffer** vcBufferStorage(BufferObject* buffer) {
  if (!buffer || !buffer->storageValid || !buffer->backEnd) return nullptr;
  return reinterpret_cast<HwBuffer**>(&buffer->backEnd);
}

// No type is reported as unfetched, whatever the context.
bool vcTypeNotFetched(GlContext*, uint32_t) { return false; }

}  // namespace zticd
