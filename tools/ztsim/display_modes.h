// ztsim display --modes: the mode lists of a started adapter's outputs.
#pragma once

struct AdapterContext;

namespace ztsim {
void printDisplayModes(const AdapterContext* adapter);
}  // namespace ztsim
