// A context header that reaches up into the GL state layer.
#pragma once
#include "glcore/state.h"
