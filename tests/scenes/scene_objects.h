// The scenes of GL objects and depth offsets: a framebuffer object drawn
// into and then textured from, polygon offset, and the three S3TC
// compressed texture formats, and a texture under flat shading. Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

void framebufferObjectTexture(const SceneGl& gl);
void texturedFlat(const SceneGl& gl);
void polygonOffset(const SceneGl& gl);
void polygonOffsetDepth(const SceneGl& gl);
void polygonOffsetOutline(const SceneGl& gl);
void compressedDxt1(const SceneGl& gl);
void compressedDxt3(const SceneGl& gl);
void compressedDxt5(const SceneGl& gl);

}  // namespace zttest
