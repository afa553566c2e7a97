// A context source that reaches up into the back end.
#include "context/record.h"
#include "hw/device/hw_driver.h"
