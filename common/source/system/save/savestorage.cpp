#include "common/source/system/save/savestorage.h"

#include "native/userfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace SaveLoad::Storage {
namespace {

std::atomic<WriteFunction> g_write{nullptr};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  WriteFunction write = g_write.load();
  if (!write) write = &::write;
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string LocalSaveRoot() { return native::UserDataHome() + "/TAVIS/"; }

WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size) {
  std::string temp = native::PartialFileTemplate(path);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return WriteResult::kOpenFailed;
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return WriteResult::kWriteFailed;
  }
  // Make the rename durable too.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return WriteResult::kOk;
}

ReadResult ReadFile(const std::string& path, void* buffer, size_t capacity, size_t* bytesRead,
                    uint64_t* fileSize) {
  *bytesRead = 0;
  if (fileSize) *fileSize = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ReadResult::kOpenFailed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::kOpenFailed;
  }
  if (fileSize) *fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < capacity) {
    const ssize_t n = ::read(fd, out + done, capacity - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      *bytesRead = done;
      return ReadResult::kReadFailed;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  *bytesRead = done;
  return ReadResult::kOk;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) { return FileExists(path) && ::unlink(path.c_str()) == 0; }

void SetWriteFunctionForTest(WriteFunction function) { g_write.store(function); }

}  // namespace SaveLoad::Storage
