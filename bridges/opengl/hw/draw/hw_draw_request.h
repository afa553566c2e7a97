// The GL side's description of the draw in progress (DrawDescription), which
// the draw paths write before the back end's preparation slot and the
// preparation, the encoders and the vertex streams read.
#pragma once

#include "immediate/vc_draw_paths.h"
