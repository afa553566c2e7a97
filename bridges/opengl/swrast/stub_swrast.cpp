// Stand-ins for the later parts of the software rasteriser (see
// stub_swrast.h): each records its name.
#include "swrast/stub_swrast.h"

namespace zticd {

SwStubCalls swStubCalls = {};

void swStubRecord(const char* name) {
  if (swStubCalls.count < 64) swStubCalls.names[swStubCalls.count] = name;
  ++swStubCalls.count;
}

}  // namespace zticd

namespace zticd {

void pxRebuildIndexTables(GlContext*) { swStubRecord("pxRebuildIndexTables"); }

}  // namespace zticd
