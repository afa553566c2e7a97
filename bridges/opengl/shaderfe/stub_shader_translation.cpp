// Stand-ins for the translation of ATI_fragment_shader and EXT_vertex_shader
// definitions into hardware shaders, installed in the back end's function
// table until the translation lands. They create and free the objects'
// hardware records, keep the passes and instruction counts of an ATI
// definition and the local-constant generation of an EXT shader, record no
// program and build nothing: the end of every definition fails, and the
// state bindings are values they do not take (0).
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "hw/hw_backend_ops.h"
#include "shaderfe/afs_passes.h"
#include "shaderfe/stub_shader_translation.h"

namespace zticd {

namespace {

// Both object kinds start with the same three fields.
struct ShaderObjectHead {
  int32_t refCount;
  uint32_t flags;
  void* hwRecord;
};
static_assert(offsetof(AfsShaderObject, hwRecord) == offsetof(ShaderObjectHead, hwRecord));
static_assert(offsetof(EvsShaderObject, hwRecord) == offsetof(ShaderObjectHead, hwRecord));

template <typename Record, typename Object>
Record* ensureRecord(GlContext* gc, Object* shader) {
  if (!shader->hwRecord) shader->hwRecord = gc->services.calloc(gc, 1, sizeof(Record));
  return static_cast<Record*>(shader->hwRecord);
}

}  // namespace

int32_t afsHwBuildShader(GlContext* gc, AfsShaderObject* shader, int32_t) {
  ensureRecord<AfsHwRecordStandIn>(gc, shader);
  return 0;  // nothing is built
}

void evsHwFreeShader(GlContext* gc, void* object) {
  auto* head = static_cast<ShaderObjectHead*>(object);
  if (!head || !head->hwRecord) return;
  gc->services.free(gc, head->hwRecord);
  head->hwRecord = nullptr;
}

void afsHwResetFragmentShader(GlContext* gc, AfsShaderObject* shader) {
  if (shader->hwRecord) afsHwResetDefinition(gc);
}

int32_t afsHwEndFragmentShader(GlContext*, AfsShaderObject* shader) {
  if (auto* r = static_cast<AfsHwRecordStandIn*>(shader->hwRecord)) ++r->recordedGeneration;
  return 0;  // no pixel shader is built from the definition
}

void afsHwPassTexCoord(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t, uint32_t) {
  afsHwRouteInDefinition(gc, shader, dst);
}

void afsHwSampleMap(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t, uint32_t) {
  afsHwRouteInDefinition(gc, shader, dst);
}

void afsHwColorFragmentOp1(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t, uint32_t, uint32_t,
                           uint32_t a1, uint32_t, uint32_t) {
  const uint32_t args[] = {a1};
  afsHwCountInDefinition(gc, shader, op, false, args, 1);
}

void afsHwColorFragmentOp2(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t, uint32_t, uint32_t,
                           uint32_t a1, uint32_t, uint32_t, uint32_t a2, uint32_t, uint32_t) {
  const uint32_t args[] = {a1, a2};
  afsHwCountInDefinition(gc, shader, op, false, args, 2);
}

void afsHwColorFragmentOp3(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t, uint32_t, uint32_t,
                           uint32_t a1, uint32_t, uint32_t, uint32_t a2, uint32_t, uint32_t, uint32_t a3, uint32_t,
                           uint32_t) {
  const uint32_t args[] = {a1, a2, a3};
  afsHwCountInDefinition(gc, shader, op, false, args, 3);
}

void afsHwAlphaFragmentOp1(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t, uint32_t, uint32_t a1,
                           uint32_t, uint32_t) {
  const uint32_t args[] = {a1};
  afsHwCountInDefinition(gc, shader, op, true, args, 1);
}

void afsHwAlphaFragmentOp2(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t, uint32_t, uint32_t a1,
                           uint32_t, uint32_t, uint32_t a2, uint32_t, uint32_t) {
  const uint32_t args[] = {a1, a2};
  afsHwCountInDefinition(gc, shader, op, true, args, 2);
}

void afsHwAlphaFragmentOp3(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t, uint32_t, uint32_t a1,
                           uint32_t, uint32_t, uint32_t a2, uint32_t, uint32_t, uint32_t a3, uint32_t, uint32_t) {
  const uint32_t args[] = {a1, a2, a3};
  afsHwCountInDefinition(gc, shader, op, true, args, 3);
}

void afsHwSetFragmentShaderConstant(GlContext*, AfsShaderObject*, uint32_t, const float*) {}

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
