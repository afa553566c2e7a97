// Stand-ins for the EXT_vertex_shader state bindings (glBind*ParameterEXT),
// installed in the back end's function table until they land: they make no
// bound-state symbol and answer 0, which the front end reports as a failed
// binding.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "hw/hw_backend_ops.h"

namespace zticd {

uint32_t evsHwBindLightParameter(GlContext*, EvsShaderObject*, uint32_t, uint32_t) { return 0; }
uint32_t evsHwBindMaterialParameter(GlContext*, EvsShaderObject*, uint32_t, uint32_t) { return 0; }
uint32_t evsHwBindTexGenParameter(GlContext*, EvsShaderObject*, uint32_t, uint32_t) { return 0; }
uint32_t evsHwBindTextureUnitParameter(GlContext*, EvsShaderObject*, uint32_t) { return 0; }
uint32_t evsHwBindParameter(GlContext*, EvsShaderObject*, uint32_t) { return 0; }

}  // namespace zticd
