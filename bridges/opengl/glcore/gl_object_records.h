// Records of GL objects that other modules own: GLSL program objects are
// the shader front end's (shaderfe/glsl_objects.h); buffer objects are
// globjects/buffer_objects.h.
#pragma once

#include "globjects/buffer_objects.h"
#include "shaderfe/glsl_objects.h"
