// Stand-ins for the translation of EXT_vertex_shader definitions into
// hardware shaders, installed in the back end's function table until the
// translation lands. They create the objects' hardware records (freed by
// evsHwFreeShader with the ATI_fragment_shader records), keep the
// local-constant generation, record no program and build nothing: the end
// of every definition fails, and the state bindings are values they do not
// take (0).
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "hw/hw_backend_ops.h"
#include "shaderfe/stub_shader_translation.h"

namespace zticd {

namespace {

template <typename Record, typename Object>
Record* ensureRecord(GlContext* gc, Object* shader) {
  if (!shader->hwRecord) shader->hwRecord = gc->services.calloc(gc, 1, sizeof(Record));
  return static_cast<Record*>(shader->hwRecord);
}

}  // namespace

void evsHwResetVertexShader(GlContext*, EvsShaderObject*) {}

void evsHwEndVertexShader(GlContext*, EvsShaderObject* shader) {
  shader->status |= kEvsStatusInvalid;  // no vertex shader is built from the definition
}

int32_t evsHwBuildShader(GlContext* gc, EvsShaderObject* shader, int32_t) {
  EvsHwRecordStandIn* r = ensureRecord<EvsHwRecordStandIn>(gc, shader);
  if (!r || r->seenLocalConstantGeneration == r->localConstantGeneration) return 0;
  r->seenLocalConstantGeneration = r->localConstantGeneration;
  return 1;  // the local constants changed since the last bind
}

void evsHwSetLocalConstant(GlContext*, EvsShaderObject* shader) {
  if (auto* r = static_cast<EvsHwRecordStandIn*>(shader->hwRecord)) ++r->localConstantGeneration;
}

uint32_t evsHwBindLightParameter(GlContext*, EvsShaderObject*, uint32_t, uint32_t) { return 0; }
uint32_t evsHwBindMaterialParameter(GlContext*, EvsShaderObject*, uint32_t, uint32_t) { return 0; }
uint32_t evsHwBindTexGenParameter(GlContext*, EvsShaderObject*, uint32_t, uint32_t) { return 0; }
uint32_t evsHwBindTextureUnitParameter(GlContext*, EvsShaderObject*, uint32_t) { return 0; }
uint32_t evsHwBindParameter(GlContext*, EvsShaderObject*, uint32_t) { return 0; }

}  // namespace zticd
