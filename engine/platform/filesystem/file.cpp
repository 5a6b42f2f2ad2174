#include "engine/platform/filesystem/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dav::filesystem {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), flags_(other.flags_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    flags_ = other.flags_;
  }
  return *this;
}

bool File::Open(const Path& path, uint32_t flags) {
  Close();
  int oflags = O_CLOEXEC;
  bool canWrite = false;
  if (flags & kAppend) {
    oflags |= O_WRONLY | O_APPEND;
    canWrite = true;
  } else if ((flags & kRead) && (flags & kWrite)) {
    oflags |= O_RDWR;
    canWrite = true;
  } else if (flags & kWrite) {
    oflags |= O_WRONLY;
    canWrite = true;
  } else {
    oflags |= O_RDONLY;
  }
  if (flags & kOpenAlways) {
    oflags |= O_CREAT;
  } else if (flags & kCreateNew) {
    oflags |= O_CREAT | O_EXCL;
  } else if (flags & kTruncateExisting) {
    // Emptying a file takes write access.
    if (!canWrite) return false;
    oflags |= O_TRUNC;
  } else if (flags & kAppend) {
    oflags |= O_CREAT;
  }
  const std::string native = ToNativePath(path.String());
  if (native.empty()) return false;
  int fd;
  do {
    fd = ::open(native.c_str(), oflags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  flags_ = flags;
  return true;
}

bool File::Close() {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  flags_ = 0;
  return ::close(fd) == 0;
}

uint64_t File::GetSize() const {
  if (fd_ < 0) return 0;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

size_t File::Read(void* buffer, size_t count) {
  if (fd_ < 0 || !(flags_ & kRead) || (flags_ & kAppend)) return 0;
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd_, p + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

size_t File::Write(const void* buffer, size_t count) {
  if (fd_ < 0 || !(flags_ & (kWrite | kAppend))) return 0;
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd_, p + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    done += static_cast<size_t>(put);
  }
  return done;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const Path& path) {
  File file;
  if (!file.Open(path, File::kRead)) return std::nullopt;
  const uint64_t size = file.GetSize();
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (size > 0 && file.Read(data.data(), data.size()) != data.size()) return std::nullopt;
  return data;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      open_(std::exchange(other.open_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

bool MappedFile::Open(const Path& path) {
  Close();
  File file;
  if (!file.Open(path, File::kRead)) return false;
  const uint64_t size = file.GetSize();
  if (size > 0) {
    if (size > SIZE_MAX) return false;
    void* mapped =
        ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, file.NativeHandle(), 0);
    if (mapped == MAP_FAILED) return false;
    data_ = static_cast<const uint8_t*>(mapped);
    size_ = static_cast<size_t>(size);
  }
  // The mapping stays valid after the file is closed.
  open_ = true;
  return true;
}

void MappedFile::Close() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  open_ = false;
}

}  // namespace dav::filesystem
