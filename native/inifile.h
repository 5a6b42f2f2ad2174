#pragma once
// A small INI settings file: "[Section]" lines followed by "key=value"
// lines. Section and key names compare without regard to ASCII case;
// lines starting with ';' or '#' are comments. Every call reads or writes
// the file anew, so several users can share one file.

#include <string>

namespace native {

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& GetPath() const { return path_; }

  // The value of the key, trimmed; `fallback` when the file, the section or
  // the key is missing.
  std::string GetString(const char* section, const char* key, const std::string& fallback) const;
  // The leading decimal integer of the value (optional sign; 0 when the
  // value does not start with one, saturated to the int range); `fallback`
  // when the key is missing.
  int GetInt(const char* section, const char* key, int fallback) const;

  // Sets the key, keeping every other line of the file: replaces the key's
  // line, or adds the key at the end of its section, or adds the section
  // at the end of the file. The file is replaced through a temporary file
  // beside it. False when it cannot be written.
  bool SetString(const char* section, const char* key, const std::string& value) const;

 private:
  std::string path_;
};

}  // namespace native
