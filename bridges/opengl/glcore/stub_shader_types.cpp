// Stand-in for the shader-type table of the GLSL front end until it lands:
// type codes are taken to be GL type enums already.
#include "glcore/gl_object_records.h"

namespace zticd {

GLenum gcShaderTypeEnum(uint32_t typeCode) { return typeCode; }

}  // namespace zticd
