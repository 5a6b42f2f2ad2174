#include "native/userfiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "native/log.h"

namespace native {
namespace {

constexpr const char* kPartialMark = ".partial-";
constexpr size_t kPartialSuffix = 6;  // mkstemp's letters
constexpr int kSweepDepth = 4;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

}  // namespace

std::string UserDataHome() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    base = xdg;
  else
    base = HomeFolder() + "/.local/share";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

std::string PartialFileTemplate(const std::string& path) { return path + kPartialMark + "XXXXXX"; }

bool IsPartialFileName(const std::string& name) {
  const size_t mark = std::strlen(kPartialMark);
  if (name.size() <= mark + kPartialSuffix) return false;
  const size_t at = name.size() - kPartialSuffix - mark;
  if (name.compare(at, mark, kPartialMark) != 0) return false;
  for (size_t i = name.size() - kPartialSuffix; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

int RemoveInterruptedWrites(const std::string& folder) {
  int removed = 0;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::none,
                                                   ec);
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end;
       it.increment(ec)) {
    if (it.depth() >= kSweepDepth) it.disable_recursion_pending();
    std::error_code kind;
    if (it->is_symlink(kind) || !it->is_regular_file(kind)) continue;
    if (!IsPartialFileName(it->path().filename().string())) continue;
    std::error_code gone;
    if (std::filesystem::remove(it->path(), gone)) {
      Log("## native::RemoveInterruptedWrites - removed %s, left by a write that was cut short\n",
          it->path().c_str());
      ++removed;
    }
  }
  return removed;
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace native
