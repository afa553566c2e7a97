// Whole files in the Windows system directory: the profile files the driver
// reads and the user profile file it writes. Paths are "\??\" + the system
// directory + the file name and never longer than 127 characters.
#include "ztgm_os.h"

namespace {

// Turns a bare file name into a full native path, using the Windows directory recorded in the
// registry, and moves whole files with synchronous kernel file calls. Both entry points build the
// path in a stack buffer, open the file, do one transfer from offset 0 and close the handle before
// they look at the outcome. Reading takes the size from the open file and hands the caller a paged
// pool block that the caller must free. Writing replaces the old content. A transfer shorter than
// asked counts as a failure in both directions.
constexpr ULONG kValueInfoBytes = 256;  // value information read for "SystemRoot"
constexpr NTSTATUS kStatusDiskFull = static_cast<NTSTATUS>(0xC000007Fu);

NTSTATUS buildSystemFilePath(PCWSTR name, WCHAR (&path)[ZTGM_SYSTEM_FILE_PATH_CHARS + 1]) {
  if (!name) return STATUS_INVALID_PARAMETER;
  ULONG dirChars = 0;
  path[0] = L'\\';
  path[1] = L'?';
  path[2] = L'?';
  path[3] = L'\\';
  // The directory goes in behind the four prefix characters, so its capacity is the array's size
  // less four, terminator included.
  NTSTATUS status = ZtgmGetSystemDirPath(path + 4, ZTGM_SYSTEM_FILE_PATH_CHARS + 1 - 4, &dirChars);
  if (!NT_SUCCESS(status)) return status;
  SIZE_T nameChars = 0;
  while (name[nameChars] != 0) ++nameChars;
  // Neither count includes a terminator; the array has one extra element for it. With "C:\Windows"
  // the directory part is 20 characters, so 24 are used before the name and a limit of 127 leaves
  // 103 for it.
  if (4 + dirChars + nameChars > ZTGM_SYSTEM_FILE_PATH_CHARS) return STATUS_BUFFER_OVERFLOW;
  // The extra character copied is the name's own NUL, which ends the whole path.
  RtlCopyMemory(path + 4 + dirChars, name, (nameChars + 1) * sizeof(WCHAR));
  return STATUS_SUCCESS;
}

NTSTATUS openSystemFile(PHANDLE handle, PCWSTR path, ACCESS_MASK access, ULONG disposition) {
  UNICODE_STRING objectName;
  RtlInitUnicodeString(&objectName, path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, ZTGM_KEY_ATTRIBUTES, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  // The synchronous option requires SYNCHRONIZE access and makes later reads and writes complete
  // before they return, so callers can use the I/O status block at once. Share access 0 keeps
  // other openers out while the handle is open.
  NTSTATUS status = ZwCreateFile(handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
                                 disposition, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
  if (!NT_SUCCESS(status)) *handle = nullptr;
  return status;
}

}  // namespace

NTSTATUS ZtgmGetSystemDirPath(PWSTR buffer, ULONG bufferChars, PULONG length) {
  if (length) *length = 0;
  // A null buffer is a valid request for the length alone; a buffer with no room is not.
  if (!length || (buffer && bufferChars == 0)) return STATUS_INVALID_PARAMETER;
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, ZT_WSTR("\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &keyName, ZTGM_KEY_ATTRIBUTES, nullptr, nullptr);
  HANDLE key = nullptr;
  NTSTATUS status = ZwOpenKey(&key, KEY_READ, &attributes);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, ZT_WSTR("SystemRoot"));
  // The union gives the raw bytes the alignment of the structure. The fixed fields take 12 of the
  // 256 bytes, which leaves 244 for the string; a longer value makes the query fail.
  union {
    KEY_VALUE_PARTIAL_INFORMATION info;
    UCHAR raw[kValueInfoBytes];
  } value;
  ULONG resultLength = 0;
  status = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, &value, sizeof(value), &resultLength);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return status;
  if (value.info.Type != REG_SZ && value.info.Type != REG_EXPAND_SZ) return STATUS_OBJECT_TYPE_MISMATCH;
  // The stored string may or may not carry its NUL.
  const WCHAR* root = reinterpret_cast<const WCHAR*>(value.info.Data);
  ULONG rootChars = value.info.DataLength / sizeof(WCHAR);
  // Cutting at the first NUL keeps the suffix from being placed behind a terminator, where it
  // would be invisible.
  for (ULONG i = 0; i < rootChars; ++i) {
    if (root[i] == 0) {
      rootChars = i;
      break;
    }
  }
  static const WCHAR kSystem32[] = {'\\', 'S', 'y', 's', 't', 'e', 'm', '3', '2', '\\'};
  constexpr ULONG kSystem32Chars = sizeof(kSystem32) / sizeof(WCHAR);
  // The total leaves out the NUL: 10 characters of "C:\Windows" plus 10 of suffix give 20, and the
  // buffer must hold 21. The length is reported even when the buffer turns out too small, so a
  // caller can retry.
  const ULONG total = rootChars + kSystem32Chars;
  *length = total;
  if (!buffer) return STATUS_SUCCESS;
  if (total + 1 > bufferChars) {
    buffer[0] = 0;
    return STATUS_BUFFER_OVERFLOW;
  }
  RtlCopyMemory(buffer, root, rootChars * sizeof(WCHAR));
  RtlCopyMemory(buffer + rootChars, kSystem32, sizeof(kSystem32));
  buffer[total] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmReadSystemFile(PCWSTR name, PVOID* image, PULONG length) {
  if (image) *image = nullptr;
  if (length) *length = 0;
  if (!image || !length) return STATUS_INVALID_PARAMETER;
  WCHAR path[ZTGM_SYSTEM_FILE_PATH_CHARS + 1];
  NTSTATUS status = buildSystemFilePath(name, path);
  if (!NT_SUCCESS(status)) return status;
  HANDLE file = nullptr;
  status = openSystemFile(&file, path, GENERIC_READ, FILE_OPEN);
  if (!NT_SUCCESS(status)) return status;
  IO_STATUS_BLOCK io{};
  FILE_STANDARD_INFORMATION info{};
  status = ZwQueryInformationFile(file, &io, &info, sizeof(info), FileStandardInformation);
  PVOID block = nullptr;
  ULONG size = 0;
  // The block size and the reported length are 32-bit, so a larger file must be refused before the
  // cast cuts its size.
  if (NT_SUCCESS(status) && (info.EndOfFile.QuadPart < 0 || info.EndOfFile.QuadPart > 0xFFFFFFFFll)) {
    status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status)) {
    size = static_cast<ULONG>(info.EndOfFile.QuadPart);
    // An empty file takes this path too, so success always hands back a non-null block that has to
    // be freed, even with length 0.
    block = ZtgmAllocPool(ZTGM_POOL_PAGED, size, ZTGM_POOL_TAG);
    if (!block) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (NT_SUCCESS(status) && size != 0) {
    LARGE_INTEGER at;
    at.QuadPart = 0;
    io = IO_STATUS_BLOCK{};
    status = ZwReadFile(file, nullptr, nullptr, nullptr, &io, block, size, &at, nullptr);
    // The file gave fewer bytes than its size promised; a partly filled block is never handed out.
    if (NT_SUCCESS(status) && io.Information != size) status = STATUS_END_OF_FILE;
  }
  ZwClose(file);
  if (!NT_SUCCESS(status)) {
    ZtgmFreePoolBlock(block);
    return status;
  }
  *image = block;
  *length = size;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmWriteSystemFile(const void* image, ULONG length, PCWSTR name) {
  // A null image with length 0 is allowed and leaves an empty file.
  if (!image && length != 0) return STATUS_INVALID_PARAMETER;
  WCHAR path[ZTGM_SYSTEM_FILE_PATH_CHARS + 1];
  NTSTATUS status = buildSystemFilePath(name, path);
  if (!NT_SUCCESS(status)) return status;
  HANDLE file = nullptr;
  // This disposition creates the file or empties an existing one on opening, so the old content is
  // gone even if the write then fails.
  status = openSystemFile(&file, path, GENERIC_WRITE, FILE_OVERWRITE_IF);
  if (!NT_SUCCESS(status)) return status;
  if (length != 0) {
    LARGE_INTEGER at;
    at.QuadPart = 0;
    IO_STATUS_BLOCK io{};
    status = ZwWriteFile(file, nullptr, nullptr, nullptr, &io, const_cast<PVOID>(image), length, &at, nullptr);
    if (NT_SUCCESS(status) && io.Information != length) status = kStatusDiskFull;
  }
  ZwClose(file);
  return status;
}
