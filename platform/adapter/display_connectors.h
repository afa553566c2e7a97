// The display connectors of the adapter (internal to the adapter stand-in).
#pragma once

namespace ztplat {

struct ZtAdapter;

void displayConnectorsForget(ZtAdapter* adapter);

}  // namespace ztplat
