#include "engine/platform/filesystem/path.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace dav::filesystem {
namespace {

constexpr size_t kNone = std::string::npos;

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Start of the last component (see Path::Filename).
size_t FilenamePos(const std::string& s) {
  const size_t n = s.size();
  if (n == 2 && IsSep(s[0]) && IsSep(s[1])) return 0;
  if (n > 0 && IsSep(s[n - 1])) return n - 1;
  size_t lastSep = kNone;
  for (size_t i = n; i > 0; --i) {
    if (IsSep(s[i - 1])) {
      lastSep = i - 1;
      break;
    }
  }
  if (lastSep == kNone) {
    // A drive prefix such as "c:" ends the root; the last character itself
    // is never taken as one.
    if (n > 1) {
      for (size_t i = n - 1; i > 0; --i) {
        if (s[i - 1] == ':') return i;
      }
    }
    return 0;
  }
  if (lastSep == 1 && IsSep(s[0])) return 0;  // "//server"
  return lastSep + 1;
}

// Position of the root directory separator within the first k characters,
// or kNone.
size_t RootDirectoryPos(const std::string& s, size_t k) {
  if (k > 2 && s[1] == ':' && IsSep(s[2])) return 2;
  if (k == 2 && IsSep(s[0]) && IsSep(s[1])) return kNone;
  if (k > 4 && IsSep(s[0]) && IsSep(s[1]) && s[2] == '?' && IsSep(s[3])) {
    for (size_t i = 4; i < k; ++i)
      if (IsSep(s[i])) return i;
    return kNone;
  }
  if (k > 3 && IsSep(s[0]) && IsSep(s[1]) && !IsSep(s[2])) {
    for (size_t i = 2; i < k; ++i)
      if (IsSep(s[i])) return i;
    return kNone;
  }
  if (!s.empty() && IsSep(s[0])) return 0;
  return kNone;
}

// Whether the separator at p belongs to the root ("/", "c:/", "//net/").
bool IsRootSeparator(const std::string& s, size_t p) {
  while (p > 0 && IsSep(s[p - 1])) --p;
  if (p == 0) return true;
  if (p == 2 && IsAsciiLetter(s[0]) && s[1] == ':') return true;
  if (p < 3 || !(IsSep(s[0]) && IsSep(s[1]))) return false;
  for (size_t i = 2; i < s.size(); ++i)
    if (IsSep(s[i])) return i == p;
  return false;
}

std::string FilenameOf(const std::string& s) {
  const size_t f = FilenamePos(s);
  if (!s.empty() && f > 0 && IsSep(s[f]) && !IsRootSeparator(s, f)) return ".";
  return s.substr(f);
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

int LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace

Path& Path::Append(const Path& other) {
  if (!text_.empty() && text_.back() != '/' && !other.text_.empty() && other.text_.front() != '/')
    text_.push_back('/');
  text_ += other.text_;
  return *this;
}

Path Path::Filename() const { return Path(FilenameOf(text_)); }

Path Path::Stem() const {
  std::string name = FilenameOf(text_);
  if (IsDotName(name)) return Path(std::move(name));
  const size_t dot = name.rfind('.');
  if (dot != kNone) name.resize(dot);
  return Path(std::move(name));
}

Path Path::Extension() const {
  const std::string name = FilenameOf(text_);
  if (IsDotName(name)) return Path();
  const size_t dot = name.rfind('.');
  return dot == kNone ? Path() : Path(name.substr(dot));
}

Path Path::ParentPath() const {
  const std::string& s = text_;
  size_t end = FilenamePos(s);
  const bool endsAtSeparator = !s.empty() && IsSep(s[end]);
  const size_t root = RootDirectoryPos(s, end);
  while (end > 0 && end - 1 != root && IsSep(s[end - 1])) --end;
  if (end == 1 && root == 0 && endsAtSeparator) return Path();
  return Path(s.substr(0, end));
}

Path& Path::ReplaceExtension(const Path& newExtension) {
  text_.resize(text_.size() - Extension().Size());
  if (!newExtension.Empty()) {
    if (newExtension.text_.front() != '.') text_.push_back('.');
    text_ += newExtension.text_;
  }
  return *this;
}

Path operator/(Path a, const Path& b) { return std::move(a.Append(b)); }
Path Append(Path a, const Path& b) { return std::move(a.Append(b)); }
Path Filename(Path p) { return p.Filename(); }
Path Stem(Path p) { return p.Stem(); }
Path Extension(Path p) { return p.Extension(); }
Path ParentPath(Path p) { return p.ParentPath(); }
Path ReplaceExtension(Path p, const Path& newExtension) {
  return std::move(p.ReplaceExtension(newExtension));
}

int EqualsNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int d =
        LowerAscii(static_cast<unsigned char>(a[i])) - LowerAscii(static_cast<unsigned char>(b[i]));
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::string ToNativePath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool Exists(const Path& path) { return PathExists(path.CStr()); }

bool PathExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return ::stat(ToNativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const Path& path) {
  if (path.Empty()) return false;
  struct stat st;
  return ::stat(ToNativePath(path.String()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const Path& path) {
  const std::string native = ToNativePath(path.String());
  if (native.empty()) return false;
  // Create each prefix that ends before a separator, then the whole path.
  for (size_t i = 1; i <= native.size(); ++i) {
    if (i < native.size() && native[i] != '/') continue;
    if (native[i - 1] == '/') continue;  // runs of separators and the root
    const std::string prefix = native.substr(0, i);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return IsDirectory(path);
}

}  // namespace dav::filesystem
