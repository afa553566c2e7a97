// Stand-in of the ACPI services: the least that the video-BIOS services
// call until the ACPI methods and notifications land. The evaluation records
// its call and reports the method as not answered (0) unless a test chooses
// another result; the out value is then left as the caller set it.
#include "adapter_lifecycle.h"
#include "bios_services.h"

ULONG ZtgmQueryACPIMethodStatus(AdapterContext*, ULONG, PULONG value, ULONG argumentCount, PULONG arguments) {
  ZtgmStubRecord("ZtgmQueryACPIMethodStatus");
  // A requested argument without a value list is refused.
  if (argumentCount > 1 || (argumentCount == 1 && !arguments)) return 0;
  const int64_t answer = ZtgmStubResult("ZtgmQueryACPIMethodStatus", 0);
  if (!answer) return 0;
  if (value) *value = static_cast<ULONG>(ZtgmStubResult("ZtgmQueryACPIMethodStatus.value", 0));
  return 1;
}
