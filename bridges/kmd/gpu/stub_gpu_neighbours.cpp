// Stand-ins of the submission code's ring commit and flush sequence and the
// recovery code's engine soft reset until those land: each records its call.
#include "adapter/adapter_lifecycle.h"
#include "gpu/engine_init.h"
#include "gpu/gpu_neighbours.h"


