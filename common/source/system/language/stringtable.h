#pragma once
// A language string table: one ".tbl" file of numbered UTF-8 strings, read
// whole and used in place.
//
// Layout (little-endian): 0 magic 0x53545254 (the bytes "TRTS"), 4 version
// (accepted when the value with its low byte cleared is 0x00010100), 8
// entry count N (signed), 12 N entries of {u32 string id, u32 offset of the
// NUL-terminated string from the start of the table}, then the strings.
// Ids need not be sorted; the first entry with an id wins.
//
// setTable checks the whole table before attaching it: the header, the
// entry array against the size, and every entry's offset, which must name a
// string that ends inside the table. A table that fails prints why and
// attaches nothing, so a lookup never reads outside the data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/source/system/script/datafile.h"

namespace Language {

class StringTable {
 public:
  static constexpr uint32_t kMagic = 0x53545254;
  static constexpr uint32_t kVersion = 0x00010100;
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kEntrySize = 8;

  StringTable() = default;
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Checks a table image and attaches it without taking ownership (the
  // image must outlive the attachment). name and folderTemplate are copied
  // when given; an absent one keeps the previous copy. On a failed check a
  // message is printed, any previous data is detached and false returned.
  bool setTable(const uint8_t* data, size_t size, const char* name = nullptr,
                const char* folderTemplate = nullptr);
  // The same, taking ownership of the image; a refused image is freed.
  bool setTable(Script::DataBuffer image, const char* name = nullptr,
                const char* folderTemplate = nullptr);

  // Index of the first entry with that id; -1 when absent or without data.
  int FindIndex(uint32_t id) const;
  // The string of an entry; null without data or for an index outside
  // 0..count-1.
  const char* GetString(int index) const;
  // GetString(FindIndex(id)).
  const char* Find(uint32_t id) const { return GetString(FindIndex(id)); }

  bool HasData() const { return data_ != nullptr; }
  int GetCount() const { return data_ != nullptr ? count_ : 0; }
  // Table name, or null when it has none.
  const char* GetName() const { return name_ ? name_->c_str() : nullptr; }
  // Folder template (language folder replaced by "<lng>"), or null for a
  // table of the default folder.
  const char* GetTemplate() const { return template_ ? template_->c_str() : nullptr; }

  // Detaches the data, freeing an owned image; name and template stay.
  void ClearData();
  // Frees the name and template copies and detaches the data.
  void Release();

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int32_t count_ = 0;
  Script::DataBuffer owned_;
  std::optional<std::string> name_;
  std::optional<std::string> template_;
};

// Checks a string-table image as setTable does; prints nothing. Returns
// the reason for a refusal, or null when the image is good.
const char* CheckStringTable(const uint8_t* data, size_t size);

}  // namespace Language
