// Time, DPCs, timers, events, object references, processor and FPU
// services of the OS service layer.
#include "ztgm_os.h"

// Gives the driver its own names for kernel services; nearly every routine passes its arguments
// straight to one kernel call, whose IRQL and lifetime rules then bind the caller. Local time
// fields come from a chain of three: read the system time, shift it to local time, split it into
// fields. A DPC or timer must be initialized before it is queued or set. The floating-point save
// and restore use one caller-owned area.
void ZtgmDoNothing(void) {}

void ZtgmQuerySystemTime(PLARGE_INTEGER time) { KeQuerySystemTime(time); }

void ZtgmQuerySystemTimeFast(PLARGE_INTEGER time) { KeQuerySystemTime(time); }

void ZtgmSystemTimeToLocalTime(PLARGE_INTEGER systemTime, PLARGE_INTEGER localTime) {
  ExSystemTimeToLocalTime(systemTime, localTime);
}

void ZtgmTimeToTimeFields(PLARGE_INTEGER time, PTIME_FIELDS fields) { RtlTimeToTimeFields(time, fields); }

void ZtgmGetLocalTimeFields(PTIME_FIELDS fields) {
  LARGE_INTEGER now, local;
  ZtgmQuerySystemTime(&now);
  ZtgmSystemTimeToLocalTime(&now, &local);
  ZtgmTimeToTimeFields(&local, fields);
}

NTSTATUS ZtgmSaveFloatingPointState(PVOID* saveArea) {
  // The caller supplies the save area: the pointer must already lead to memory, and it is read but
  // never replaced.
  if (!saveArea || !*saveArea) return STATUS_INVALID_PARAMETER;
  return KeSaveFloatingPointState(static_cast<PKFLOATING_SAVE>(*saveArea));
}

NTSTATUS ZtgmRestoreFloatingPointState(PVOID saveArea) {
  if (!saveArea) return STATUS_INVALID_PARAMETER;
  return KeRestoreFloatingPointState(static_cast<PKFLOATING_SAVE>(saveArea));
}

PKEVENT ZtgmCreateNotificationEvent(PUNICODE_STRING name, PHANDLE handle) { return IoCreateNotificationEvent(name, handle); }

LONG_PTR ZtgmReferenceObject(PVOID object) { return ObfReferenceObject(object); }

LONG_PTR ZtgmDereferenceObject(PVOID object) { return ObfDereferenceObject(object); }

void ZtgmInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context) { KeInitializeDpc(dpc, routine, context); }

BOOLEAN ZtgmInsertQueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2) {
  // A DPC that is already queued is not queued again: the result is FALSE and the new arguments
  // are dropped.
  return KeInsertQueueDpc(dpc, argument1, argument2);
}

BOOLEAN ZtgmRemoveQueueDpc(PKDPC dpc) { return KeRemoveQueueDpc(dpc); }

void ZtgmInitializeTimer(PKTIMER timer) { KeInitializeTimer(timer); }

BOOLEAN ZtgmSetTimer(PKTIMER timer, LONGLONG dueTime, PKDPC dpc) {
  LARGE_INTEGER due;
  // Units are 100 ns; a negative value counts from now, so -10000 means 1 ms, and a positive one
  // is an absolute system time.
  due.QuadPart = dueTime;
  return KeSetTimer(timer, due, dpc);
}

BOOLEAN ZtgmIsPassiveLevel(void) { return KeGetCurrentIrql() == PASSIVE_LEVEL ? TRUE : FALSE; }

ULONG ZtgmGetActiveProcessorCount(void) { return KeQueryActiveProcessorCount(nullptr); }
