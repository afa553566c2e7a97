// Files over the sandbox: CreateFileA with Windows' sharing rule, reads,
// writes, sizes, seeks, deletion, directories and the current directory.
#include <base/sandbox.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "win32_internal.h"

namespace ztwin {

namespace {

// The state behind one open file handle. access and share stay as the caller asked for them,
// because later opens and deletions are judged against them.
struct FileBody {
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  // This is also the key in OpenFiles::byPath; it must not change while the file is open, or
  // destroyFile would not find its entry.
  std::string hostPath;
};

// Every open file by host path, to apply the sharing rule. The sandbox maps
// case variants of a name to the same host path, so the path identifies
// the file.
struct OpenFiles {
  std::mutex lock;
  // One path can have several entries, one for each successful open. The map only points at the
  // bodies; destroyFile deletes them.
  std::multimap<std::string, FileBody*> byPath;
};

OpenFiles& openFiles() {
  static OpenFiles* o = new OpenFiles;  // never destroyed: handles may close after main
  return *o;
}

void destroyFile(void* body) {
  auto* file = static_cast<FileBody*>(body);
  {
    OpenFiles& o = openFiles();
    std::lock_guard<std::mutex> guard(o.lock);
    auto range = o.byPath.equal_range(file->hostPath);
    for (auto it = range.first; it != range.second; ++it) {
      // Entries with the same path are told apart by the body's address. The entry has to go
      // before the body is deleted, or the next sharing check on this path would read freed
      // memory.
      if (it->second == file) {
        o.byPath.erase(it);
        break;
      }
    }
  }
  if (file->fd >= 0) close(file->fd);
  delete file;
}

bool wantsRead(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; }
bool wantsWrite(DWORD access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }

// Windows' rule: a new open conflicts with an open handle when either one
// asks for an access that the other does not share. Opens that ask for no
// data access (attributes only) take no part.
bool conflicts(const FileBody& open, DWORD access, DWORD share) {
  // The test runs in both directions. If a reader opened the file with FILE_SHARE_READ only, a new
  // open for writing fails on the reader's share mode; a new open for reading that shares only
  // writing fails because the existing handle reads.
  if (!wantsRead(open.access) && !wantsWrite(open.access)) return false;
  if (!wantsRead(access) && !wantsWrite(access)) return false;
  if (wantsRead(access) && !(open.share & FILE_SHARE_READ)) return true;
  if (wantsWrite(access) && !(open.share & FILE_SHARE_WRITE)) return true;
  if (wantsRead(open.access) && !(share & FILE_SHARE_READ)) return true;
  if (wantsWrite(open.access) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

bool parentExists(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  // For /box/dir/a.txt the directory tested is /box/dir. A path without a slash, or with its only
  // slash at the front, has no separate parent to test and passes.
  if (slash == std::string::npos || slash == 0) return true;
  struct stat st;
  return stat(hostPath.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Maps a Windows path; sets the last error and returns false when unusable.
bool mapPath(LPCSTR name, std::string* host) {
  // A null name is a bad parameter, while an empty one is a path that cannot be found.
  if (!name || !*name) {
    SetLastError(name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return false;
  }
  *host = ztplat::sandboxMapPath(name);
  if (host->empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

// The pointer is borrowed from the object, so callers keep their KRef in a local for as long as
// they use the file. A failed lookup gives null, which they report as ERROR_INVALID_HANDLE.
FileBody* fileOf(const KRef& object) { return object ? static_cast<FileBody*>(object->body) : nullptr; }

}  // namespace

// ENOENT becomes ERROR_FILE_NOT_FOUND even when a directory on the way is missing; callers that
// must tell the two apart ask parentExists first. Codes without a case become
// ERROR_INVALID_FUNCTION.
DWORD errnoToWin32(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace ztwin

using namespace ztwin;

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flagsAndAttributes, HANDLE) {
  std::string host;
  if (!mapPath(name, &host)) return INVALID_HANDLE_VALUE;
  // The range test relies on the disposition constants running from CREATE_NEW to
  // TRUNCATE_EXISTING without a gap. Truncating an existing file also requires write access.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !wantsWrite(access))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  OpenFiles& o = openFiles();
  // The check and the open happen under one lock, so two opens cannot both
  // pass the sharing rule.
  std::lock_guard<std::mutex> guard(o.lock);
  struct stat st;
  bool exists = stat(host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // A missing parent is reported before a missing file, so ERROR_FILE_NOT_FOUND below means that
  // the directory itself exists.
  if (!exists && !parentExists(host)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (exists && disposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The sharing rule is checked before anything is created or truncated.
  auto range = o.byPath.equal_range(host);
  for (auto it = range.first; it != range.second; ++it) {
    if (conflicts(*it->second, access, share)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  int flags = O_CLOEXEC;
  // Truncation needs a writable descriptor even when the caller asked for no write access:
  // CREATE_ALWAYS with GENERIC_READ opens O_RDWR, and GENERIC_WRITE alone opens O_WRONLY. The
  // descriptor can thus allow more than the handle, which is why ReadFile and WriteFile check the
  // stored access instead.
  if (wantsWrite(access) || truncate) flags |= (wantsRead(access) || !wantsWrite(access)) ? O_RDWR : O_WRONLY;
  else flags |= O_RDONLY;
  // O_EXCL makes the host refuse a file that another process created after the stat above.
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  if (truncate) flags |= O_TRUNC;
  // A file opened as a reparse point is never reached through a link.
  if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
  int fd = open(host.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(errnoToWin32(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto* body = new FileBody;
  body->fd = fd;
  body->access = access;
  body->share = share;
  body->hostPath = host;
  // The entry is added under the same lock as the sharing check, so the next open of this path
  // already sees this handle.
  o.byPath.emplace(host, body);
  auto object = std::make_shared<KObject>(KKind::File);
  object->body = body;
  object->destroyBody = destroyFile;
  // ERROR_ALREADY_EXISTS accompanies a valid handle here: it tells the caller that CREATE_ALWAYS
  // or OPEN_ALWAYS met an existing file. A new file leaves ERROR_SUCCESS.
  SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return handleInsert(std::move(object));
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  KRef object = handleLookup(handle, KKind::File);
  FileBody* file = fileOf(object);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The count is cleared before the other checks, so a rejected call on a valid handle reports 0
  // bytes and not a stale number.
  if (read) *read = 0;
  if (overlapped || !read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only synchronous reads are offered
    return FALSE;
  }
  if (!wantsRead(file->access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD total = 0;
  // The host may return fewer bytes than asked, so the loop goes on until the request is filled or
  // the file ends. A request for 100 bytes with 30 left succeeds with 30, and the next one
  // succeeds with 0.
  while (total < toRead) {
    ssize_t n = ::read(file->fd, static_cast<uint8_t*>(buffer) + total, toRead - total);
    if (n < 0 && errno == EINTR) continue;
    // Bytes that arrived before the error are still reported.
    if (n < 0) {
      *read = total;
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    total += static_cast<DWORD>(n);
  }
  *read = total;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  KRef object = handleLookup(handle, KKind::File);
  FileBody* file = fileOf(object);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (written) *written = 0;
  if (overlapped || !written || (!buffer && toWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!wantsWrite(file->access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  DWORD total = 0;
  while (total < toWrite) {
    ssize_t n = ::write(file->fd, static_cast<const uint8_t*>(buffer) + total, toWrite - total);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as a fault, since repeating a write that makes no progress could loop
    // for ever. A request for 0 bytes never enters the loop and succeeds.
    if (n <= 0) {
      *written = total;
      SetLastError(n < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  *written = total;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  KRef object = handleLookup(handle, KKind::File);
  FileBody* file = fileOf(object);
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A file of 5368709120 bytes gives a high word of 1 and a low word of 0x40000000.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a size of 0xFFFFFFFF from a failure
  return static_cast<DWORD>(size);
}

// A distance of -1 without a high word moves back one byte. With a high word of 0 the same bits
// mean 4294967295 bytes forward; moving back one byte then needs a high word of -1.
DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  KRef object = handleLookup(handle, KKind::File);
  FileBody* file = fileOf(object);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high word the distance is a signed 32-bit value; with one,
  // the two form a signed 64-bit distance.
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : distance;
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(file->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // INT64_MIN is tested first because negating it would overflow, and the last clause keeps base +
  // move in range. In a file of 100 bytes, FILE_END with -100 lands on 0, and -101 fails with
  // ERROR_NEGATIVE_SEEK.
  if (base < 0 || (move < 0 && (move == INT64_MIN || base < -move)) || (move > 0 && base > INT64_MAX - move)) {
    SetLastError(base < 0 ? ERROR_INVALID_HANDLE : ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + move;
  if (lseek(file->fd, target, SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // The low word of a valid position can equal INVALID_SET_FILE_POINTER, so a cleared last error
  // is what marks success.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(target));
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
  KRef object = handleLookup(handle, KKind::File);
  FileBody* file = fileOf(object);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!wantsWrite(file->access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;  // writes reach the host file at once
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
  std::string host;
  if (!mapPath(name, &host)) return FALSE;
  OpenFiles& o = openFiles();
  // CreateFileA takes the same lock, so no new handle can appear between the sharing check and the
  // unlink.
  std::lock_guard<std::mutex> guard(o.lock);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(parentExists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // An open handle that does not share deletion keeps the file.
  auto range = o.byPath.equal_range(host);
  for (auto it = range.first; it != range.second; ++it) {
    const FileBody& open = *it->second;
    // Handles opened for attributes only do not block deletion. A reader that shared only
    // FILE_SHARE_READ does.
    if ((wantsRead(open.access) || wantsWrite(open.access)) && !(open.share & FILE_SHARE_DELETE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (unlink(host.c_str()) != 0) {
    SetLastError(errnoToWin32(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!mapPath(name, &host)) return FALSE;
  struct stat st;
  // An ordinary file of that name gives the same error as a directory.
  if (stat(host.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!parentExists(host)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(host.c_str(), 0755) != 0) {
    // The directory may appear between the stat and mkdir. EEXIST is handled here because
    // errnoToWin32 would turn it into ERROR_FILE_EXISTS, not the error the check above gives.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errnoToWin32(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  std::string host;
  if (!mapPath(name, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(parentExists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  // Only these two values are ever reported on success; the host's permission bits are not
  // translated.
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return copyOutString(ztplat::sandboxCurrentDirectory(), buffer, size);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ztplat::sandboxSetCurrentDirectory(name)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
