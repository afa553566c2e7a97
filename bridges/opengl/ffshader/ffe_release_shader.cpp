// The release of a hardware shader that the generated-shader cache kept.
#include "ffshader/ffe_release_shader.h"

#include "ffshader/hwp_shaders.h"

namespace zticd {

void ffeReleaseHwShader(HwContext* hw, HwShader* shader) { hwpDestroyShader(shader, hw); }

}  // namespace zticd
