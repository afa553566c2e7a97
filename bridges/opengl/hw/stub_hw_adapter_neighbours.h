// The adapter operations and the format table that adapter opening used to
// take from stand-ins now live in hw_texture_formats.h; this header stays
// for the files that include it.
#pragma once

#include "hw/hw_driver.h"
#include "hw/hw_texture_formats.h"
