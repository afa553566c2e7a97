// Stand-ins of the single-adapter GART mapping and of the engine code until
// that code lands: each records its call.
#include "adapter/adapter_lifecycle.h"
#include "gpu/gpu_neighbours.h"
#include "gpu/paging_buffer.h"

uint32_t g_ztEngineCode;



