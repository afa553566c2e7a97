// The only export of libZtKmd.so: the entry point the graphics kernel looks
// up by name after loading the driver.
#include "driver_entry.h"

extern "C" __attribute__((visibility("default"))) NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject,
                                                                       PUNICODE_STRING RegistryPath) {
  return ZtgDriverEntry(DriverObject, RegistryPath);
}
