// How many values a parameter name of a parameter-list command carries, as
// both the save and the execute side of a recorded command size its payload.
#pragma once

#include <GL/gl.h>

namespace zticd {

enum DlParamCommand : int {
  kDlParamFog,
  kDlParamLight,
  kDlParamLightModel,
  kDlParamMaterial,
  kDlParamTexParameter,
  kDlParamTexEnv,
  kDlParamTexGen,
  kDlParamColorTableParameter,
  kDlParamConvolutionParameter,
};

// The value count of pname for the command; 0 when pname is not one of its
// parameters.
int dlParamCount(DlParamCommand command, GLenum pname);

}  // namespace zticd
