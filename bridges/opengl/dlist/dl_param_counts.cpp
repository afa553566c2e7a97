#include "dlist/dl_param_counts.h"

#include <GL/glext.h>

namespace zticd {

namespace {

int fogCount(GLenum pname) {
  switch (pname) {
    case GL_FOG_INDEX: case GL_FOG_DENSITY: case GL_FOG_START: case GL_FOG_END: case GL_FOG_MODE:
    case GL_FOG_COORDINATE_SOURCE:
      return 1;
    case GL_FOG_COLOR:
      return 4;
    default:
      return 0;
  }
}

int lightCount(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION:
      return 4;
    case GL_SPOT_DIRECTION:
      return 3;
    case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
      return 1;
    default:
      return 0;
  }
}

int lightModelCount(GLenum pname) {
  switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER: case GL_LIGHT_MODEL_TWO_SIDE: case GL_LIGHT_MODEL_COLOR_CONTROL:
      return 1;
    case GL_LIGHT_MODEL_AMBIENT:
      return 4;
    default:
      return 0;
  }
}

int materialCount(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION: case GL_AMBIENT_AND_DIFFUSE:
      return 4;
    case GL_SHININESS:
      return 1;
    case GL_COLOR_INDEXES:
      return 3;
    default:
      return 0;
  }
}

int texParameterCount(GLenum pname) {
  switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
      return 4;
    case GL_TEXTURE_MAG_FILTER: case GL_TEXTURE_MIN_FILTER: case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_PRIORITY: case GL_TEXTURE_WRAP_R: case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB:
    case GL_TEXTURE_MIN_LOD: case GL_TEXTURE_MAX_LOD: case GL_TEXTURE_BASE_LEVEL: case GL_TEXTURE_MAX_LEVEL:
    case GL_GENERATE_MIPMAP: case GL_TEXTURE_MAX_ANISOTROPY_EXT: case GL_TEXTURE_LOD_BIAS:
    case GL_DEPTH_TEXTURE_MODE: case GL_TEXTURE_COMPARE_MODE: case GL_TEXTURE_COMPARE_FUNC:
      return 1;
    default:
      return 0;
  }
}

int texEnvCount(GLenum pname) {
  switch (pname) {
    case GL_TEXTURE_ENV_COLOR:
      return 4;
    case GL_TEXTURE_ENV_MODE: case GL_ALPHA_SCALE: case GL_COMBINE_RGB: case GL_COMBINE_ALPHA: case GL_RGB_SCALE:
    case GL_SOURCE0_RGB: case GL_SOURCE1_RGB: case GL_SOURCE2_RGB:
    case GL_SOURCE0_ALPHA: case GL_SOURCE1_ALPHA: case GL_SOURCE2_ALPHA:
    case GL_OPERAND0_RGB: case GL_OPERAND1_RGB: case GL_OPERAND2_RGB:
    case GL_OPERAND0_ALPHA: case GL_OPERAND1_ALPHA: case GL_OPERAND2_ALPHA:
    case GL_TEXTURE_LOD_BIAS: case GL_COORD_REPLACE:
      return 1;
    default:
      return 0;
  }
}

int texGenCount(GLenum pname) {
  switch (pname) {
    case GL_TEXTURE_GEN_MODE:
      return 1;
    case GL_OBJECT_PLANE: case GL_EYE_PLANE:
      return 4;
    default:
      return 0;
  }
}

int colorTableParameterCount(GLenum pname) {
  return pname == GL_COLOR_TABLE_SCALE || pname == GL_COLOR_TABLE_BIAS ? 4 : 0;
}

int convolutionParameterCount(GLenum pname) {
  switch (pname) {
    case GL_CONVOLUTION_BORDER_MODE:
      return 1;
    case GL_CONVOLUTION_FILTER_SCALE: case GL_CONVOLUTION_FILTER_BIAS: case GL_CONVOLUTION_BORDER_COLOR:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

int dlParamCount(DlParamCommand command, GLenum pname) {
  switch (command) {
    case kDlParamFog: return fogCount(pname);
    case kDlParamLight: return lightCount(pname);
    case kDlParamLightModel: return lightModelCount(pname);
    case kDlParamMaterial: return materialCount(pname);
    case kDlParamTexParameter: return texParameterCount(pname);
    case kDlParamTexEnv: return texEnvCount(pname);
    case kDlParamTexGen: return texGenCount(pname);
    case kDlParamColorTableParameter: return colorTableParameterCount(pname);
    case kDlParamConvolutionParameter: return convolutionParameterCount(pname);
  }
  return 0;
}

}  // namespace zticd
