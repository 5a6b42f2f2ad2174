#pragma once
// The voice text table: maps 64-bit voice keys to their texts.
//
// Layout (little-endian): 0 magic 0x454D5654 (the bytes "TVME"), 4 version
// 0x00010100..0x000101FF, 8 record count N, 12 unused, 16 N records of
// {u64 voice key (low word first), u32 entry index of text A, u32 entry
// index of text B}, then an embedded string table in the ".tbl" layout
// whose offsets count from its own start. Record indexes are entry indexes
// (not ids) of the embedded table.
//
// Voice keys are built by VoiceKey::Parse (game database).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/source/system/language/stringtable.h"
#include "common/source/system/script/datafile.h"

class VoiceTextTable {
 public:
  static constexpr uint32_t kMagic = 0x454D5654;
  static constexpr uint32_t kVersion = 0x00010100;
  static constexpr uint32_t kVersionLast = 0x000101FF;
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kRecordSize = 16;

  VoiceTextTable() = default;
  VoiceTextTable(const VoiceTextTable&) = delete;
  VoiceTextTable& operator=(const VoiceTextTable&) = delete;

  // Takes a voice file image and checks it (header, record array against
  // the size, then the embedded table's own checks). On success keeps it;
  // on failure prints why, frees the image and stays empty.
  bool SetData(Script::DataBuffer image);

  // For the first record with that key: (text B, text A); (null, null)
  // when no record matches or nothing is held. A record's index outside
  // the embedded table gives null for that text.
  std::pair<const char*, const char*> Find(uint64_t key) const;

  bool HasData() const { return !image_.Empty(); }
  uint32_t GetCount() const { return HasData() ? count_ : 0; }

  // Frees the image and the embedded table.
  void Release();

 private:
  Script::DataBuffer image_;
  uint32_t count_ = 0;
  Language::StringTable texts_;
};
