// The scenes of lighting and texturing: lit spheres under each kind of
// light, the texture environments and the texture filters. Listed in
// kScenes (scene_table.cpp).
#pragma once

#include "scene_table.h"

namespace zttest {

void litSpheres(const SceneGl& gl);
void textureEnvs(const SceneGl& gl);
void textureFilters(const SceneGl& gl);
void textureMinLinear(const SceneGl& gl);

}  // namespace zttest
