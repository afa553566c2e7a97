// The kernel's file calls over the file sandbox. Object names are
// "\??\C:\...", "\DosDevices\C:\..." and "\SystemRoot\..."; each handle does
// synchronous I/O with its own current position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ntos_internal.h"
#include "sandbox.h"

namespace ztplat {

namespace {

// Carries out the kernel's file calls with POSIX calls on sandboxed host files. ZwCreateFile turns
// an object name into a Windows path, has sandboxMapPath give the host path, applies the
// disposition and wraps the result in a FileObject behind a handle; ZwOpenFile goes through it
// too. The other calls look the handle up, hold a reference through FileRef while they work, and
// check the rights recorded at open. Most results leave through finish, which fills the status
// block and returns the same status.
struct FileObject {
  // Must stay the first member: the handle table deals in header pointers, and destroyFile and
  // fileFromHandle cast them straight to FileObject.
  NtosObjectHeader header;
  std::string hostPath;
  // The base for names opened relative to this handle when it is passed as RootDirectory.
  std::string windowsPath;
  // Stays -1 for a directory, so calls that use the descriptor must turn directories away first.
  int fd = -1;
  bool directory = false;
  bool canRead = false;
  bool canWrite = false;
  bool appendOnly = false;  // append access without write access
  // Kept here rather than in the descriptor, because pread and pwrite do not move the descriptor's
  // own offset.
  uint64_t position = 0;
};

void destroyFile(NtosObjectHeader* object) {
  FileObject* file = reinterpret_cast<FileObject*>(object);
  if (file->fd >= 0) ::close(file->fd);
  delete file;
}

// Folds only ASCII letters; other bytes, including those of UTF-8 sequences, must match exactly.
bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Adds the specific rights that a generic right stands for, since ZwCreateFile tests only specific
// bits such as FILE_READ_DATA.
ACCESS_MASK expandGeneric(ACCESS_MASK access) {
  if (access & GENERIC_READ) access |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) access |= FILE_GENERIC_WRITE;
  if (access & GENERIC_ALL) access |= FILE_ALL_ACCESS;
  return access;
}

NTSTATUS statusFromErrno(int error) {
  switch (error) {
    case ENOENT: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ENOTDIR: return STATUS_OBJECT_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return STATUS_ACCESS_DENIED;
    case EEXIST: return STATUS_OBJECT_NAME_COLLISION;
    case EISDIR: return STATUS_FILE_IS_A_DIRECTORY;
    case ELOOP: return STATUS_ACCESS_DENIED;  // a link opened as a reparse point
    case ENOSPC: return STATUS_INSUFFICIENT_RESOURCES;
    default: return STATUS_UNSUCCESSFUL;
  }
}

FileObject* fileFromHandle(HANDLE handle) {
  return reinterpret_cast<FileObject*>(ntosReferenceHandle(handle, NtosObjectKind::kFile));
}

// Drops the reference on every return path, so the object outlives the call even if its handle is
// closed meanwhile. A null file is allowed and releases nothing.
struct FileRef {
  FileObject* file;
  ~FileRef() {
    if (file) ntosDereferenceObject(&file->header);
  }
};

// Accepts a null status block, which lets callers report a bad handle before they have checked
// that pointer.
NTSTATUS finish(PIO_STATUS_BLOCK ioStatus, NTSTATUS status, ULONG_PTR information) {
  if (ioStatus) {
    ioStatus->Status = status;
    ioStatus->Information = information;
  }
  return status;
}

}  // namespace

std::string ntosFileObjectNameToWindowsPath(const std::string& name) {
  if (startsWithNoCase(name, "\\??\\")) return name.substr(4);
  if (startsWithNoCase(name, "\\DosDevices\\")) return name.substr(12);
  if (startsWithNoCase(name, "\\SystemRoot\\") || startsWithNoCase(name, "\\SystemRoot")) return name;
  return std::string();
}

}  // namespace ztplat

using namespace ztplat;

// Settles the disposition against what exists on the host first and touches the file system only
// afterwards, so a refused request creates or truncates nothing. File attributes, share access and
// extended attributes are ignored.
NTSTATUS ZwCreateFile(PHANDLE fileHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                      PLARGE_INTEGER, ULONG, ULONG, ULONG createDisposition, ULONG createOptions, PVOID, ULONG) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwCreateFile")) return STATUS_UNSUCCESSFUL;
  if (!fileHandle || !attributes || !attributes->ObjectName || !ioStatus) return STATUS_INVALID_PARAMETER;
  // The dispositions are numbered from 0 with FILE_OVERWRITE_IF the highest, so one comparison
  // rejects unknown values.
  if (createDisposition > FILE_OVERWRITE_IF) return STATUS_INVALID_PARAMETER;
  std::string name = ntosUnicodeStringToUtf8(attributes->ObjectName);
  std::string windowsPath;
  if (attributes->RootDirectory) {
    FileRef root{fileFromHandle(attributes->RootDirectory)};
    if (!root.file || !root.file->directory) return finish(ioStatus, STATUS_INVALID_HANDLE, 0);
    // A name under a root directory must be relative; a leading backslash would make it absolute.
    if (name.empty() || name[0] == '\\') return finish(ioStatus, STATUS_OBJECT_NAME_INVALID, 0);
    windowsPath = root.file->windowsPath + "\\" + name;
  } else {
    windowsPath = ntosFileObjectNameToWindowsPath(name);
  }
  std::string host = windowsPath.empty() ? std::string() : sandboxMapPath(windowsPath);
  if (host.empty()) return finish(ioStatus, STATUS_OBJECT_NAME_INVALID, 0);
  const bool wantDirectory = (createOptions & FILE_DIRECTORY_FILE) != 0;
  const bool wantFile = (createOptions & FILE_NON_DIRECTORY_FILE) != 0;
  if (wantDirectory && wantFile) return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);

  // For "/a/b.txt" this is "/a". Checking it separately tells a missing folder (path not found)
  // from a missing file (name not found). A host path directly under "/" gives an empty parent and
  // skips the check.
  std::string parent = host.substr(0, host.find_last_of('/'));
  struct stat st;
  if (!parent.empty() && (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    return finish(ioStatus, STATUS_OBJECT_PATH_NOT_FOUND, 0);
  }
  const bool exists = ::stat(host.c_str(), &st) == 0;
  const bool isDirectory = exists && S_ISDIR(st.st_mode);
  ULONG_PTR information;
  if (exists) {
    if (createDisposition == FILE_CREATE) return finish(ioStatus, STATUS_OBJECT_NAME_COLLISION, 0);
    if (isDirectory && wantFile) return finish(ioStatus, STATUS_FILE_IS_A_DIRECTORY, 0);
    if (!isDirectory && wantDirectory) return finish(ioStatus, STATUS_NOT_A_DIRECTORY, 0);
    const bool truncates = createDisposition == FILE_SUPERSEDE || createDisposition == FILE_OVERWRITE ||
                           createDisposition == FILE_OVERWRITE_IF;
    if (isDirectory && truncates) return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);
    // FILE_SUPERSEDE is tested first because it also counts as truncating. Only FILE_OPEN and
    // FILE_OPEN_IF reach FILE_OPENED.
    information = createDisposition == FILE_SUPERSEDE ? FILE_SUPERSEDED : truncates ? FILE_OVERWRITTEN : FILE_OPENED;
  } else {
    // These two dispositions need an existing file; the others may create one.
    if (createDisposition == FILE_OPEN || createDisposition == FILE_OVERWRITE) {
      return finish(ioStatus, STATUS_OBJECT_NAME_NOT_FOUND, 0);
    }
    // The dispositions left that fail here are FILE_SUPERSEDE and FILE_OVERWRITE_IF, which replace
    // contents and so make no sense for a directory.
    if (wantDirectory && createDisposition != FILE_CREATE && createDisposition != FILE_OPEN_IF) {
      return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);
    }
    information = FILE_CREATED;
  }

  access = expandGeneric(access);
  FileObject* file = new FileObject;
  file->header.kind = NtosObjectKind::kFile;
  file->header.references = 1;
  file->header.destroy = destroyFile;
  file->header.body = file;
  file->hostPath = host;
  file->windowsPath = windowsPath;
  file->directory = isDirectory || (!exists && wantDirectory);
  file->canRead = (access & FILE_READ_DATA) != 0;
  // Either right permits writing; appendOnly below then tells ZwWriteFile to force the data to the
  // end.
  file->canWrite = (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  file->appendOnly = (access & FILE_APPEND_DATA) && !(access & FILE_WRITE_DATA);
  if (file->directory) {
    if (!exists && ::mkdir(host.c_str(), 0777) != 0) {
      // The error is read before the delete, which could change errno.
      NTSTATUS status = statusFromErrno(errno);
      delete file;
      return finish(ioStatus, status, 0);
    }
  } else {
    // A file opened as a reparse point is never reached through a link.
    const int noFollow = (createOptions & FILE_OPEN_REPARSE_POINT) ? O_NOFOLLOW : 0;
    // Asks for read and write whatever access was requested. The caller's rights are enforced by
    // canRead and canWrite in the later calls, not by the descriptor.
    int flags = O_RDWR | O_CLOEXEC | noFollow;
    // O_EXCL makes the open fail if the name has appeared since the stat above, so FILE_CREATED is
    // reported only for a file this call really made.
    if (!exists) flags |= O_CREAT | O_EXCL;
    if (information == FILE_OVERWRITTEN || information == FILE_SUPERSEDED) flags |= O_TRUNC;
    file->fd = ::open(host.c_str(), flags, 0666);
    // A failed creation ends here, as there is no existing file for the read-only attempt below to
    // open.
    if (file->fd < 0 && !exists) {
      NTSTATUS status = statusFromErrno(errno);
      delete file;
      return finish(ioStatus, status, 0);
    }
    if (file->fd < 0) {
      // A read-only host file can still be opened for reading.
      if (file->canWrite) {
        NTSTATUS status = statusFromErrno(errno);
        delete file;
        return finish(ioStatus, status, 0);
      }
      file->fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | noFollow);
      if (file->fd < 0) {
        NTSTATUS status = statusFromErrno(errno);
        delete file;
        return finish(ioStatus, status, 0);
      }
    }
  }
  *fileHandle = ntosCreateHandle(&file->header);
  return finish(ioStatus, STATUS_SUCCESS, information);
}

NTSTATUS ZwOpenFile(PHANDLE fileHandle, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, PIO_STATUS_BLOCK ioStatus,
                    ULONG shareAccess, ULONG openOptions) {
  return ZwCreateFile(fileHandle, access, attributes, ioStatus, nullptr, 0, shareAccess, FILE_OPEN, openOptions, nullptr, 0);
}

// Completes before returning; the event, APC and key arguments are ignored. A read that crosses
// the end of the file succeeds with fewer bytes: at position 90 of a 100-byte file, a request for
// 20 gives 10, and the next read reports end of file.
NTSTATUS ZwReadFile(HANDLE fileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK ioStatus, PVOID buffer,
                    ULONG length, PLARGE_INTEGER byteOffset, PULONG) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwReadFile")) return STATUS_UNSUCCESSFUL;
  FileRef ref{fileFromHandle(fileHandle)};
  if (!ref.file) return finish(ioStatus, STATUS_INVALID_HANDLE, 0);
  if (!ioStatus || (!buffer && length)) return STATUS_INVALID_PARAMETER;
  if (ref.file->directory) return finish(ioStatus, STATUS_INVALID_DEVICE_REQUEST, 0);
  if (!ref.file->canRead) return finish(ioStatus, STATUS_ACCESS_DENIED, 0);
  uint64_t position = ref.file->position;
  // The "use current position" marker is itself a negative 64-bit value, so it must be recognised
  // before negative offsets are refused.
  if (byteOffset && !(byteOffset->u.HighPart == -1 && byteOffset->u.LowPart == FILE_USE_FILE_POINTER_POSITION)) {
    if (byteOffset->QuadPart < 0) return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);
    position = static_cast<uint64_t>(byteOffset->QuadPart);
  }
  struct stat st;
  if (::fstat(ref.file->fd, &st) != 0) return finish(ioStatus, STATUS_UNSUCCESSFUL, 0);
  // Placed before the end-of-file test, so an empty read succeeds at any position.
  if (length == 0) return finish(ioStatus, STATUS_SUCCESS, 0);
  if (position >= static_cast<uint64_t>(st.st_size)) return finish(ioStatus, STATUS_END_OF_FILE, 0);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(ref.file->fd, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return finish(ioStatus, STATUS_UNSUCCESSFUL, done);
    // The file can shrink after the size was taken; what was read so far is then returned as a
    // success.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // Moves the handle's position even when the caller gave an explicit offset, as synchronous I/O
  // does. An error return above leaves it unchanged.
  ref.file->position = position + done;
  return finish(ioStatus, STATUS_SUCCESS, done);
}

// Picks the offset from the append rule, the caller's offset or the handle's position, in that
// order, then writes until all bytes are out. Starting past the end extends the file, and the gap
// reads as zeros.
NTSTATUS ZwWriteFile(HANDLE fileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK ioStatus, PVOID buffer,
                     ULONG length, PLARGE_INTEGER byteOffset, PULONG) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwWriteFile")) return STATUS_UNSUCCESSFUL;
  FileRef ref{fileFromHandle(fileHandle)};
  if (!ref.file) return finish(ioStatus, STATUS_INVALID_HANDLE, 0);
  if (!ioStatus || (!buffer && length)) return STATUS_INVALID_PARAMETER;
  if (ref.file->directory) return finish(ioStatus, STATUS_INVALID_DEVICE_REQUEST, 0);
  if (!ref.file->canWrite) return finish(ioStatus, STATUS_ACCESS_DENIED, 0);
  struct stat st;
  if (::fstat(ref.file->fd, &st) != 0) return finish(ioStatus, STATUS_UNSUCCESSFUL, 0);
  uint64_t position = ref.file->position;
  const bool toEnd = byteOffset && byteOffset->u.HighPart == -1 && byteOffset->u.LowPart == FILE_WRITE_TO_END_OF_FILE;
  const bool usePointer =
      !byteOffset || (byteOffset->u.HighPart == -1 && byteOffset->u.LowPart == FILE_USE_FILE_POINTER_POSITION);
  // A handle with append access alone ignores whatever offset the caller gives, so it cannot
  // overwrite existing data.
  if (toEnd || ref.file->appendOnly) {
    position = static_cast<uint64_t>(st.st_size);
  } else if (!usePointer) {
    if (byteOffset->QuadPart < 0) return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);
    position = static_cast<uint64_t>(byteOffset->QuadPart);
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(ref.file->fd, static_cast<const char*>(buffer) + done, length - done,
                         static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 also counts as failure, since retrying without progress could loop forever.
    // Information still tells how many bytes were written before the error.
    if (n <= 0) return finish(ioStatus, n < 0 ? statusFromErrno(errno) : STATUS_UNSUCCESSFUL, done);
    done += static_cast<size_t>(n);
  }
  ref.file->position = position + done;
  return finish(ioStatus, STATUS_SUCCESS, done);
}

NTSTATUS ZwQueryInformationFile(HANDLE fileHandle, PIO_STATUS_BLOCK ioStatus, PVOID info, ULONG length,
                                FILE_INFORMATION_CLASS infoClass) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwQueryInformationFile")) return STATUS_UNSUCCESSFUL;
  FileRef ref{fileFromHandle(fileHandle)};
  if (!ref.file) return finish(ioStatus, STATUS_INVALID_HANDLE, 0);
  if (!info || !ioStatus) return STATUS_INVALID_PARAMETER;
  struct stat st;
  // Uses the path rather than the descriptor because directory handles have none.
  if (::stat(ref.file->hostPath.c_str(), &st) != 0) return finish(ioStatus, STATUS_UNSUCCESSFUL, 0);
  switch (infoClass) {
    case FileStandardInformation: {
      if (length < sizeof(FILE_STANDARD_INFORMATION)) return finish(ioStatus, STATUS_INFO_LENGTH_MISMATCH, 0);
      FILE_STANDARD_INFORMATION* s = static_cast<FILE_STANDARD_INFORMATION*>(info);
      std::memset(s, 0, sizeof *s);
      uint64_t size = ref.file->directory ? 0 : static_cast<uint64_t>(st.st_size);
      s->EndOfFile.QuadPart = static_cast<LONGLONG>(size);
      // Rounds up to a multiple of 4096: a size of 5000 gives 8192, 4096 stays 4096 and 0 stays 0.
      s->AllocationSize.QuadPart = static_cast<LONGLONG>((size + 4095) & ~uint64_t(4095));
      s->NumberOfLinks = 1;
      s->Directory = ref.file->directory ? TRUE : FALSE;
      return finish(ioStatus, STATUS_SUCCESS, sizeof *s);
    }
    case FilePositionInformation: {
      if (length < sizeof(FILE_POSITION_INFORMATION)) return finish(ioStatus, STATUS_INFO_LENGTH_MISMATCH, 0);
      static_cast<FILE_POSITION_INFORMATION*>(info)->CurrentByteOffset.QuadPart =
          static_cast<LONGLONG>(ref.file->position);
      return finish(ioStatus, STATUS_SUCCESS, sizeof(FILE_POSITION_INFORMATION));
    }
    default:
      return finish(ioStatus, STATUS_INVALID_INFO_CLASS, 0);
  }
}

// Can move the handle's position or change the file's size; any other class is refused.
NTSTATUS ZwSetInformationFile(HANDLE fileHandle, PIO_STATUS_BLOCK ioStatus, PVOID info, ULONG length,
                              FILE_INFORMATION_CLASS infoClass) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwSetInformationFile")) return STATUS_UNSUCCESSFUL;
  FileRef ref{fileFromHandle(fileHandle)};
  if (!ref.file) return finish(ioStatus, STATUS_INVALID_HANDLE, 0);
  if (!info || !ioStatus) return STATUS_INVALID_PARAMETER;
  switch (infoClass) {
    case FilePositionInformation: {
      if (length < sizeof(FILE_POSITION_INFORMATION)) return finish(ioStatus, STATUS_INFO_LENGTH_MISMATCH, 0);
      LONGLONG offset = static_cast<FILE_POSITION_INFORMATION*>(info)->CurrentByteOffset.QuadPart;
      if (offset < 0) return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);
      // A position past the end is accepted. A later read there reports end of file, while a write
      // extends the file.
      ref.file->position = static_cast<uint64_t>(offset);
      return finish(ioStatus, STATUS_SUCCESS, 0);
    }
    case FileEndOfFileInformation: {
      if (length < sizeof(FILE_END_OF_FILE_INFORMATION)) return finish(ioStatus, STATUS_INFO_LENGTH_MISMATCH, 0);
      // Directories are refused here because they have no descriptor to truncate.
      if (ref.file->directory || !ref.file->canWrite) return finish(ioStatus, STATUS_ACCESS_DENIED, 0);
      LONGLONG size = static_cast<FILE_END_OF_FILE_INFORMATION*>(info)->EndOfFile.QuadPart;
      // Shrinks the file or grows it with zeros. The negative check comes first, so ftruncate is
      // not called for such a size. The handle's position is left alone, even if it now lies past
      // the end.
      if (size < 0 || ::ftruncate(ref.file->fd, static_cast<off_t>(size)) != 0) {
        return finish(ioStatus, STATUS_INVALID_PARAMETER, 0);
      }
      return finish(ioStatus, STATUS_SUCCESS, 0);
    }
    default:
      return finish(ioStatus, STATUS_INVALID_INFO_CLASS, 0);
  }
}
