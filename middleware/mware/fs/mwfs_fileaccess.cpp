// "MW FS File Access": the I/O interface over the operating system's files.
//
// Reads and writes are synchronous (pread / pwrite on the device thread), so
// the completion queries always answer 1. Paths may use '\' or '/'.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/fs/mwfs_io.h"
#include "middleware/mware/fs/mwfs_path.h"

namespace {

constexpr size_t kNativePathMax = PATH_MAX;

uintptr_t Value(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
uintptr_t Value(const char* s) { return reinterpret_cast<uintptr_t>(s); }

MwFsNativeFile* Record(MwFsIoHandle handle) { return static_cast<MwFsNativeFile*>(handle); }

// Flags of open(2) for an open mode and an access code; false for a mode or
// access that opens nothing.
bool OpenFlags(int32_t mode, int32_t access, int* out) {
  int flags = 0;
  switch (access) {
    case MWFS_ACCESS_READ:
      flags = O_RDONLY;
      break;
    case MWFS_ACCESS_WRITE:
      flags = O_WRONLY;
      break;
    case MWFS_ACCESS_READ_WRITE:
      flags = O_RDWR;
      break;
    default:
      return false;
  }
  switch (mode) {
    case MWFS_OPEN_ALWAYS:
    case MWFS_OPEN_ALWAYS_2:
      flags |= O_CREAT;
      break;
    case MWFS_OPEN_CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case MWFS_OPEN_CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case MWFS_OPEN_EXISTING:
    case MWFS_OPEN_EXISTING_2:
      break;
    case MWFS_OPEN_TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      return false;
  }
  *out = flags | O_CLOEXEC;
  return true;
}

// Creates every missing folder of a native path: each prefix that ends
// before a '/' which does not follow ':'.
void CreateDirectories(char* path) {
  for (char* p = path + 1; *p != '\0'; ++p) {
    if (*p != '/' || p[-1] == ':' || p[-1] == '/') continue;
    *p = '\0';
    mkdir(path, 0777);
    *p = '/';
  }
}

void WarnOpen(int error, const char* path) {
  mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING, "W2007060101:Can not open file. (err = %d, path = %s)",
                      Value(error), Value(path));
}

int32_t FileExists(const char* path, int32_t* out_flag) {
  if (path == nullptr || out_flag == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015091137", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  char native[kNativePathMax];
  struct stat st;
  *out_flag = mwFsPath_ToNative(native, sizeof native, path) && stat(native, &st) == 0 &&
                      !S_ISDIR(st.st_mode)
                  ? 1
                  : 0;
  return MW_RESULT_OK;
}

int32_t FileRemove(const char* path) {
  if (path == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091021", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  char native[kNativePathMax];
  int error = ENAMETOOLONG;
  if (mwFsPath_ToNative(native, sizeof native, path)) {
    if (unlink(native) == 0) return MW_RESULT_OK;
    error = errno;
  }
  mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING,
                      "W2008091031:Can not delete file. (err = %d, path = %s)", Value(error),
                      Value(path));
  return MW_RESULT_NG;
}

int32_t FileRename(const char* old_path, const char* new_path) {
  if (old_path == nullptr || new_path == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008091022", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  char native_old[kNativePathMax];
  char native_new[kNativePathMax];
  int error = ENAMETOOLONG;
  if (mwFsPath_ToNative(native_old, sizeof native_old, old_path) &&
      mwFsPath_ToNative(native_new, sizeof native_new, new_path)) {
    if (rename(native_old, native_new) == 0) return MW_RESULT_OK;
    error = errno;
  }
  // The message carries three values; the error code goes into the format so
  // that the two paths remain the report's values.
  static thread_local char format[128];
  snprintf(format, sizeof format,
           "W2015091155:Can not rename file. (err = %d, old_path = %%s, new_path = %%s)", error);
  mwErr_NotifyFormat2(MW_ERR_LEVEL_WARNING, format, Value(old_path), Value(new_path));
  return MW_RESULT_NG;
}

int32_t FileOpen(const char* path, int32_t mode, int32_t access, MwFsIoHandle* out) {
  if (path == nullptr || out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015091138", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  *out = nullptr;
  int32_t record_size = -1;
  MwFsNativeFile* file = static_cast<MwFsNativeFile*>(mwFsIo_AllocateRecord(&record_size));
  if (file == nullptr || record_size < static_cast<int32_t>(sizeof(MwFsNativeFile))) {
    mwFsIo_FreeRecord(file);
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2008070911:Can not allocate file handle. (Increase max_files of MwFsConfig.)");
    return MW_RESULT_NG;
  }
  int flags = 0;
  char native[kNativePathMax];
  int fd = -1;
  int error = EINVAL;
  if (!OpenFlags(mode, access, &flags)) {
    error = EINVAL;
  } else if (!mwFsPath_ToNative(native, sizeof native, path)) {
    error = ENAMETOOLONG;
  } else {
    fd = open(native, flags, 0666);
    if (fd < 0 && access != MWFS_ACCESS_READ) {
      CreateDirectories(native);
      fd = open(native, flags, 0666);
    }
    error = fd < 0 ? errno : 0;
  }
  struct stat st;
  if (fd >= 0) {
    if (fstat(fd, &st) != 0) {
      const int stat_error = errno;
      close(fd);
      mwFsIo_FreeRecord(file);
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2015091623:Can not get file size. (err = %d)",
                         Value(stat_error));
      return MW_RESULT_NG;
    }
    if (S_ISDIR(st.st_mode)) {
      // A folder is not a file (the system would open it for reading).
      close(fd);
      fd = -1;
      error = EISDIR;
    }
  }
  if (fd < 0) {
    mwFsIo_FreeRecord(file);
    WarnOpen(error, path);
    return MW_RESULT_NG;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file->fd = fd;
  file->file_size = static_cast<int64_t>(st.st_size);
  file->last_read = 0;
  file->last_write = 0;
  *out = file;
  return MW_RESULT_OK;
}

int32_t FileClose(MwFsIoHandle handle) {
  MwFsNativeFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  mwFsIo_FreeRecord(file);
  return MW_RESULT_OK;
}

int32_t FileGetSize(MwFsIoHandle handle, int64_t* out_size) {
  if (handle == nullptr || out_size == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_size = Record(handle)->file_size;
  return MW_RESULT_OK;
}

int32_t FileRead(MwFsIoHandle handle, int64_t offset, int64_t size, void* buffer,
                 int64_t buffer_size) {
  MwFsNativeFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  int64_t count = size < buffer_size ? size : buffer_size;
  if (offset >= 0 && count > file->file_size - offset) count = file->file_size - offset;
  if (offset >= 0 && count <= 0) {
    file->last_read = 0;
    return MW_RESULT_OK;
  }
  int64_t done = 0;
  int error = offset < 0 || buffer == nullptr ? EINVAL : 0;
  while (error == 0 && done < count) {
    const ssize_t n = pread(file->fd, static_cast<uint8_t*>(buffer) + done,
                            static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
    } else if (n == 0) {
      break;  // the file became shorter since it was opened
    } else {
      done += n;
    }
  }
  if (error != 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2007060103:Reading error occurred. (err = %d)",
                       Value(error));
    file->last_read = -1;
    return MW_RESULT_NG;
  }
  file->last_read = done;
  return MW_RESULT_OK;
}

int32_t FileIsComplete(MwFsIoHandle handle, int32_t* out_flag) {
  if (handle == nullptr || out_flag == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_flag = 1;
  return MW_RESULT_OK;
}

int32_t FileGetReadSize(MwFsIoHandle handle, int64_t* out_size) {
  if (handle == nullptr || out_size == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_size = Record(handle)->last_read;
  return MW_RESULT_OK;
}

int32_t FileWrite(MwFsIoHandle handle, int64_t offset, int64_t size, const void* buffer,
                  int64_t buffer_size) {
  MwFsNativeFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  const int64_t count = size < buffer_size ? size : buffer_size;
  int64_t done = 0;
  int error = offset < 0 || (count > 0 && buffer == nullptr) ? EINVAL : 0;
  while (error == 0 && done < count) {
    const ssize_t n = pwrite(file->fd, static_cast<const uint8_t*>(buffer) + done,
                             static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
    } else {
      done += n;
    }
  }
  if (error != 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2007060104:Writing error occurred. (err = %d)",
                       Value(error));
    file->last_write = -1;
    return MW_RESULT_NG;
  }
  file->last_write = done;
  if (done > 0 && offset + done > file->file_size) file->file_size = offset + done;
  return MW_RESULT_OK;
}

int32_t FileGetWriteSize(MwFsIoHandle handle, int64_t* out_size) {
  if (handle == nullptr || out_size == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_size = Record(handle)->last_write;
  return MW_RESULT_OK;
}

int32_t FileFlush(MwFsIoHandle handle) {
  MwFsNativeFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (fsync(file->fd) != 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2015091129:Failed to flush file buffers. (err = %d)",
                       Value(errno));
    return MW_RESULT_NG;
  }
  return MW_RESULT_OK;
}

int32_t FileResize(MwFsIoHandle handle, int64_t size) {
  MwFsNativeFile* file = Record(handle);
  if (file == nullptr) return MW_RESULT_INVALID_PARAMETER;
  if (size < 0 || ftruncate(file->fd, static_cast<off_t>(size)) != 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2015091130:Can not resize file. (err = %d)",
                       Value(size < 0 ? EINVAL : errno));
    return MW_RESULT_NG;
  }
  file->file_size = size;
  return MW_RESULT_OK;
}

int32_t FileGetNativeHandle(MwFsIoHandle handle, intptr_t* out_native) {
  if (handle == nullptr || out_native == nullptr) return MW_RESULT_INVALID_PARAMETER;
  *out_native = Record(handle)->fd;
  return MW_RESULT_OK;
}

constexpr MwFsIoInterface kFileAccess = {
    FileExists, FileRemove,       FileRename, FileOpen,        FileClose,           FileGetSize,
    FileRead,   FileIsComplete,   nullptr,    FileGetReadSize, FileWrite,           FileIsComplete,
    nullptr,    FileGetWriteSize, FileFlush,  FileResize,      FileGetNativeHandle, nullptr,
};

}  // namespace

const MwFsIoInterface* mwFsIo_GetFileAccessInterface() { return &kFileAccess; }
