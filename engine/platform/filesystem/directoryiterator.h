#pragma once
// Lists the entries of one folder (not recursive), without "." and "..".
//
//   for (auto it = DirectoryIterator(folder); it != DirectoryIterator::End(); ++it)
//     Use(it->name, it->isDirectory);
//
// Entries come in name order (ASCII letters compared without case, then
// byte order), so listings are the same on every machine. Copies of an
// iterator share one search: advancing one advances them all.

#include <memory>
#include <string>

#include "engine/platform/filesystem/path.h"

namespace dav::filesystem {

struct DirectoryEntry {
  std::string name;          // the entry's name only, without the folder (UTF-8)
  bool isDirectory = false;  // a link to a folder counts as a folder
  bool isLink = false;       // the entry itself is a symbolic link
};

class DirectoryIterator {
 public:
  class Impl;

  // The end iterator.
  DirectoryIterator() = default;
  // Starts listing folder; equals the end iterator when the folder holds
  // nothing or cannot be listed.
  explicit DirectoryIterator(const Path& folder);

  DirectoryIterator& operator++();
  // The current entry; an empty entry at the end.
  const DirectoryEntry& operator*() const;
  const DirectoryEntry* operator->() const { return &**this; }

  // Iterators are equal when they share one search or are both exhausted.
  friend bool operator==(const DirectoryIterator& a, const DirectoryIterator& b) {
    return a.SearchId() == b.SearchId();
  }

  // The process-wide end iterator, created on first use.
  static const DirectoryIterator& End();

 private:
  const void* SearchId() const;

  Impl* impl_ = nullptr;
  std::shared_ptr<Impl> owner_;
};

// Range-for support: for (const DirectoryEntry& e : DirectoryIterator(folder)).
inline DirectoryIterator begin(DirectoryIterator it) { return it; }
inline DirectoryIterator end(const DirectoryIterator&) { return DirectoryIterator(); }

}  // namespace dav::filesystem
