// Recording stand-ins of the make-current neighbours; each later module
// replaces its function by deleting the definition here (none is left).
#include "hw/stub_hw_make_current_neighbours.h"
