// File services of the OS service layer. Paths are kernel object paths
// ("\??\C:\..."), opened for synchronous, non-alertable I/O.
#include "ztgm_os.h"

namespace {

constexpr ACCESS_MASK kWriteAppendAccess = 0x120116;  // generic write, with append
constexpr ACCESS_MASK kWriteAccess = 0x120112;        // generic write, without append
constexpr ACCESS_MASK kReadAccess = 0x120089;         // generic read

NTSTATUS createWithAccess(PHANDLE handle, PCWSTR path, BOOLEAN overwrite, BOOLEAN directory, ACCESS_MASK access) {
  if (!handle || !path) return STATUS_INVALID_PARAMETER;
  *handle = nullptr;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, ZTGM_KEY_ATTRIBUTES, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  // Files the driver writes (logs, traces) are never opened through a link.
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT |
                  (directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
  NTSTATUS status = ZwCreateFile(handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_WRITE,
                                 overwrite ? FILE_OVERWRITE_IF : FILE_OPEN_IF, options, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    *handle = nullptr;
    return status;
  }
  if (!directory) {
    // Later writes at the current position go to the end of the file.
    FILE_STANDARD_INFORMATION info{};
    NTSTATUS query = ZwQueryInformationFile(*handle, &io, &info, sizeof(info), FileStandardInformation);
    if (NT_SUCCESS(query)) {
      FILE_POSITION_INFORMATION position;
      position.CurrentByteOffset = info.EndOfFile;
      query = ZwSetInformationFile(*handle, &io, &position, sizeof(position), FilePositionInformation);
    }
    if (!NT_SUCCESS(query)) {
      ZwClose(*handle);
      *handle = nullptr;
      return query;
    }
  }
  return status;
}

NTSTATUS openWithAccess(PHANDLE handle, PUNICODE_STRING name, ACCESS_MASK access, ULONG share) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, ZTGM_KEY_ATTRIBUTES, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  NTSTATUS status = ZwCreateFile(handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, FILE_OPEN,
                                 FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
  if (!NT_SUCCESS(status)) *handle = nullptr;
  return status;
}

}  // namespace

NTSTATUS ZtgmCreateFileForWrite(PHANDLE handle, PCWSTR path, BOOLEAN overwrite, BOOLEAN directory) {
  return createWithAccess(handle, path, overwrite, directory, kWriteAppendAccess);
}

NTSTATUS ZtgmCreateFile(PHANDLE handle, PCWSTR path, BOOLEAN overwrite, BOOLEAN directory) {
  return createWithAccess(handle, path, overwrite, directory, kWriteAccess);
}

NTSTATUS ZtgmOpenFile(PHANDLE handle, PCWSTR path) {
  if (!handle || !path) return STATUS_INVALID_PARAMETER;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  return openWithAccess(handle, &name, kWriteAccess, FILE_SHARE_READ);
}

NTSTATUS ZtgmOpenFileA(PHANDLE handle, PCSTR path) {
  if (!handle || !path) return STATUS_INVALID_PARAMETER;
  ANSI_STRING narrow;
  RtlInitAnsiString(&narrow, path);
  UNICODE_STRING name;
  NTSTATUS status = RtlAnsiStringToUnicodeString(&name, &narrow, TRUE);
  if (!NT_SUCCESS(status)) return status;
  status = openWithAccess(handle, &name, kReadAccess, FILE_SHARE_READ);
  RtlFreeUnicodeString(&name);
  return status;
}

NTSTATUS ZtgmOpenFileForRead(AdapterContext*, PCWSTR path, PHANDLE handle, ULONG shareAccess, ACCESS_MASK desiredAccess) {
  if (!handle) return STATUS_INVALID_PARAMETER;
  *handle = nullptr;
  if (!path) return STATUS_INVALID_PARAMETER;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  return openWithAccess(handle, &name, desiredAccess | SYNCHRONIZE, shareAccess);
}

NTSTATUS ZtgmSetFilePosition(HANDLE handle, ULONG offsetLow, LONG offsetHigh) {
  if (!handle) return STATUS_INVALID_PARAMETER;
  FILE_POSITION_INFORMATION position;
  position.CurrentByteOffset.u.LowPart = offsetLow;
  position.CurrentByteOffset.u.HighPart = offsetHigh;
  IO_STATUS_BLOCK io{};
  return ZwSetInformationFile(handle, &io, &position, sizeof(position), FilePositionInformation);
}

NTSTATUS ZtgmReadFileEx(HANDLE handle, PVOID buffer, ULONG offset, ULONG length, PULONG bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!handle || !buffer || length == 0) return STATUS_INVALID_PARAMETER;
  LARGE_INTEGER at;
  at.QuadPart = offset;
  IO_STATUS_BLOCK io{};
  NTSTATUS status = ZwReadFile(handle, nullptr, nullptr, nullptr, &io, buffer, length, &at, nullptr);
  if (bytesRead && NT_SUCCESS(status)) *bytesRead = static_cast<ULONG>(io.Information);
  return status;
}

NTSTATUS ZtgmWriteFileEx(HANDLE handle, const void* buffer, ULONG length, PULONG bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  if (!handle || !buffer || length == 0) return STATUS_INVALID_PARAMETER;
  IO_STATUS_BLOCK io{};
  NTSTATUS status =
      ZwWriteFile(handle, nullptr, nullptr, nullptr, &io, const_cast<PVOID>(buffer), length, nullptr, nullptr);
  if (bytesWritten && NT_SUCCESS(status)) *bytesWritten = static_cast<ULONG>(io.Information);
  return status;
}

NTSTATUS ZtgmWriteFile(HANDLE handle, const void* buffer, ULONG length, PLARGE_INTEGER offset, PULONG bytesWritten) {
  if (bytesWritten) *bytesWritten = 0;
  if (!handle || !buffer) return STATUS_INVALID_PARAMETER;
  if (offset) {
    // Whatever the record held, the write appends.
    offset->u.LowPart = FILE_WRITE_TO_END_OF_FILE;
    offset->u.HighPart = -1;
  }
  IO_STATUS_BLOCK io{};
  NTSTATUS status =
      ZwWriteFile(handle, nullptr, nullptr, nullptr, &io, const_cast<PVOID>(buffer), length, offset, nullptr);
  if (bytesWritten && NT_SUCCESS(status)) *bytesWritten = static_cast<ULONG>(io.Information);
  return status;
}

NTSTATUS ZtgmQueryFileStandardInfo(AdapterContext*, HANDLE handle, PFILE_STANDARD_INFORMATION info) {
  if (!handle) return STATUS_SUCCESS;
  if (!info) return STATUS_INVALID_PARAMETER;
  IO_STATUS_BLOCK io{};
  return ZwQueryInformationFile(handle, &io, info, sizeof(*info), FileStandardInformation);
}

NTSTATUS ZtgmReadFile(AdapterContext*, HANDLE handle, PVOID buffer, ULONG length) {
  if (!handle) return STATUS_SUCCESS;
  if (!buffer) return STATUS_INVALID_PARAMETER;
  IO_STATUS_BLOCK io{};
  return ZwReadFile(handle, nullptr, nullptr, nullptr, &io, buffer, length, nullptr, nullptr);
}

NTSTATUS ZtgmCloseFileHandle(AdapterContext*, HANDLE handle) {
  if (!handle) return STATUS_SUCCESS;
  return ZwClose(handle);
}

NTSTATUS ZtgmCloseFile(HANDLE handle) { return ZwClose(handle); }
