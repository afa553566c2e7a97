/* The system error codes and HRESULT values. */
#include "win/types.h"
