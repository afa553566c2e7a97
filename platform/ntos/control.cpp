// The reset entry of the control interface.
#include "ntos_internal.h"

namespace ztplat {

void ntosReset() {
  ntosResetDispatcher();
  ntosResetDebug();
  ntosClearViolations();
  ntosResetHal();
  ntosResetPools();
  ntosResetMemoryInjection();
}

}  // namespace ztplat
