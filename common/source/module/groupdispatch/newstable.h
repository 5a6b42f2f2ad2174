#pragma once
// The what's-new table of group dispatch: per article a version number, a
// value handed to the page's text layout and the index of its text, read
// from "data/group_dispatch/whats_new/news/" + language folder +
// "whats_new.tbl".
//
// File layout (little-endian): 0 signature 0x4E455753 (the bytes "SWEN"),
// 4 version exactly 0x00020000, 8 entry count n (unsigned), 12 not read,
// from 16 n entries of 12 bytes {int32 version in hundredths, int32 value,
// int32 text index}, then a string table (stringtable.h) whose offsets
// count from its own start. Text indices are entry positions of the string
// table, not ids.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/source/system/language/stringtable.h"
#include "common/source/system/script/datafile.h"

namespace GroupDispatch {

class NewsTable {
 public:
  static constexpr uint32_t kSignature = 0x4E455753;
  static constexpr uint32_t kVersion = 0x00020000;
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kEntrySize = 12;

  NewsTable() = default;
  NewsTable(const NewsTable&) = delete;
  NewsTable& operator=(const NewsTable&) = delete;

  // Checks and adopts a loaded file image; a refused image is freed at
  // once with a line saying why (an empty image is a failed load), and the
  // table then answers every query with its default. Entries that the
  // file cannot hold are refused too. A string block that fails its own
  // check leaves the numbers readable and the texts unavailable.
  void SetData(Script::DataBuffer image);
  bool HasData() const { return !image_.Empty(); }
  uint32_t GetCount() const { return HasData() ? count_ : 0; }

  // The article's version in hundredths; 0 without data or for an index
  // outside 0..n-1.
  int32_t GetVersion(int index) const;
  // The article's value; -1 in the same cases.
  int32_t GetArticleValue(int index) const;
  // The article's text: "" in the same cases, null when its text index is
  // outside the string table.
  const char* GetText(int index) const;

  // The file of a language (0..5).
  static std::string PathFor(int language);
  // Loads the current language's file into a new table; a missing or
  // refused file gives a table without data.
  static std::unique_ptr<NewsTable> Load();

 private:
  const uint8_t* Entry(int index) const;

  Script::DataBuffer image_;
  uint32_t count_ = 0;
  Language::StringTable strings_;
};

}  // namespace GroupDispatch
