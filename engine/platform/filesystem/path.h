#pragma once
// Paths of the engine: UTF-8 byte strings in which both '/' and '\' separate
// components and a drive letter with ':' may lead. The operations take paths
// apart lexically; nothing here touches the disk except the existence tests
// and CreateDirectories.
//
// On POSIX systems a path reaching the operating system has every '\'
// turned into '/', so data paths written with either separator work. Case
// is kept as stored: names must match the files on disk exactly.

#include <string>
#include <string_view>

namespace dav::filesystem {

class Path {
 public:
  Path() = default;
  Path(std::string text) : text_(std::move(text)) {}
  Path(std::string_view text) : text_(text) {}
  Path(const char* text) : text_(text == nullptr ? "" : text) {}

  const std::string& String() const { return text_; }
  const char* CStr() const { return text_.c_str(); }
  bool Empty() const { return text_.empty(); }
  size_t Size() const { return text_.size(); }

  // Joins with '/': one is inserted when this path is not empty and does
  // not end with '/', and other is not empty and does not start with '/'.
  // Only the forward slash is looked at, so "a\" + "b" gives "a\/b".
  Path& Append(const Path& other);
  Path& operator/=(const Path& other) { return Append(other); }

  // Last component: "a/b.txt" -> "b.txt"; "." for a path ending in a
  // non-root separator ("a/b/" -> "."); "c:foo" -> "foo"; "/" -> "/".
  Path Filename() const;
  // Filename without its extension; "." and ".." stay whole.
  Path Stem() const;
  // Filename from its last '.' inclusive; empty for "." and ".." and for
  // names without a dot ("dir.v2/file" -> "").
  Path Extension() const;
  // Everything before the filename, without trailing separators except a
  // root one: "a/b/c" -> "a/b", "/a" -> "/", "c:/a" -> "c:/", "/" -> "".
  Path ParentPath() const;
  // Cuts the extension off and appends newExtension ('.' added unless it
  // starts with one); an empty newExtension only removes the old one.
  Path& ReplaceExtension(const Path& newExtension);

  // Byte-wise equality: case matters.
  friend bool operator==(const Path& a, const Path& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
};

Path operator/(Path a, const Path& b);
Path Append(Path a, const Path& b);
Path Filename(Path p);
Path Stem(Path p);
Path Extension(Path p);
Path ParentPath(Path p);
Path ReplaceExtension(Path p, const Path& newExtension);

// ASCII case-insensitive comparison: negative, 0 or positive like strcmp.
int EqualsNoCase(std::string_view a, std::string_view b);
// True when the whole suffix / prefix matches (false when text is shorter).
bool EndsWith(std::string_view text, std::string_view suffix);
bool StartsWith(std::string_view text, std::string_view prefix);

// True when a file or folder exists at the path. A null pointer gives false.
bool Exists(const Path& path);
bool PathExists(const char* path);
// True when a folder exists at the path.
bool IsDirectory(const Path& path);
// Creates the folder and every missing parent. True when the folder exists
// afterwards; false when a component is a file or cannot be created.
bool CreateDirectories(const Path& path);

// The path as the operating system takes it: every '\' becomes '/'.
std::string ToNativePath(std::string_view path);

}  // namespace dav::filesystem
