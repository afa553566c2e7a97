// A context header with only downward includes.
#pragma once
#include "context/records/state.h"
