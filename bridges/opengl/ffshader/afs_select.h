// An ATI_fragment_shader object on the pixel stage: its selection by the
// per-draw program selection and the GL constants it reads (GL_CON_0_ATI to
// GL_CON_7_ATI, less those its definition sets itself) in the pixel
// constant file: all at selection, per draw those whose value changed.
#pragma once

#include <cstdint>

namespace zticd {

struct AfsShaderObject;
struct GlContext;

// The bound object's shader when its enable or binding changed, and its
// constants; always true.
bool afsHwSelectShader(GlContext* gc, uint32_t dirty);
void afsHwUploadConstants(GlContext* gc, AfsShaderObject* shader);
void afsHwRefreshConstants(GlContext* gc, AfsShaderObject* shader);
// The per-draw step of the state validation for the object the selection
// recorded (null: none).
void afsHwPrepareDraw(GlContext* gc, void* shaderObject);

}  // namespace zticd
