#include "engine/platform/filesystem/directoryiterator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace dav::filesystem {

// The folder's entries are read and sorted when the search starts; the
// search is open while entries remain.
class DirectoryIterator::Impl {
 public:
  explicit Impl(const Path& folder) {
    const std::string native = ToNativePath(folder.String());
    DIR* dir = ::opendir(native.empty() ? "." : native.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      bool isDir = e->d_type == DT_DIR;
      bool isLink = e->d_type == DT_LNK;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        isLink = ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      }
      if (e->d_type == DT_UNKNOWN || isLink) {
        // A link counts as what it points to, so a linked folder is listed
        // as a folder.
        struct stat st;
        isDir = ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      entries_.push_back({name, isDir, isLink});
    }
    ::closedir(dir);
    std::sort(entries_.begin(), entries_.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) {
                const int c = EqualsNoCase(a.name, b.name);
                return c != 0 ? c < 0 : a.name < b.name;
              });
  }

  bool Open() const { return next_ < entries_.size(); }
  const DirectoryEntry& Current() const { return entries_[next_]; }
  void Advance() {
    if (next_ < entries_.size()) ++next_;
  }

 private:
  std::vector<DirectoryEntry> entries_;
  size_t next_ = 0;
};

DirectoryIterator::DirectoryIterator(const Path& folder) {
  owner_ = std::make_shared<Impl>(folder);
  impl_ = owner_.get();
}

DirectoryIterator& DirectoryIterator::operator++() {
  if (impl_ != nullptr) impl_->Advance();
  return *this;
}

const DirectoryEntry& DirectoryIterator::operator*() const {
  static const DirectoryEntry kEmpty;
  return impl_ != nullptr && impl_->Open() ? impl_->Current() : kEmpty;
}

const void* DirectoryIterator::SearchId() const {
  return impl_ != nullptr && impl_->Open() ? impl_ : nullptr;
}

const DirectoryIterator& DirectoryIterator::End() {
  static const DirectoryIterator end;
  return end;
}

}  // namespace dav::filesystem
