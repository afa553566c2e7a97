// The two HD-audio codecs of the display engines, as the adapter's MMIO
// registers show them (internal to the adapter stand-in).
#pragma once

namespace ztplat {

struct ZtAdapter;

void audioCodecsAttach(ZtAdapter* adapter);
void audioCodecsForget(ZtAdapter* adapter);

}  // namespace ztplat
