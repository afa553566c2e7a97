// The scenes of vertex arrays and textures beyond the plain 2D image:
// client arrays, buffer objects, cube maps and their generated
// coordinates, 3D textures, mipmaps generated and given level by level,
// two texture units, generated linear coordinates, a texture of sizes other
// than powers of two, and pixels drawn under fractional and negative zoom.
// Listed in kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

void clientArrays(const SceneGl& gl);
void bufferObjects(const SceneGl& gl);
void bufferObjectsRewritten(const SceneGl& gl);
void cubeMapFaces(const SceneGl& gl);
void cubeMapGenerated(const SceneGl& gl);
void texture3d(const SceneGl& gl);
void mipmapsGenerated(const SceneGl& gl);
void mipmapsExplicit(const SceneGl& gl);
void multitexture(const SceneGl& gl);
void texgenLinear(const SceneGl& gl);
void textureNpot(const SceneGl& gl);
void drawZoomedFractional(const SceneGl& gl);

}  // namespace zttest
