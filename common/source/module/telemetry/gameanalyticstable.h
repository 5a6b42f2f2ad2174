#pragma once
// The per-language texts of the consent screens' headings and answer
// buttons: "data/qa_melo/game_analytics/" + language folder +
// "game_analytics_message.tbl".
//
// File layout (little-endian): 0 signature 0x47414D54 (the bytes "TMAG"),
// 4 version exactly 0x00010000, then five entry indices into the string
// block (decline answer, accept answer, consent dialog heading, option
// page heading, option page sending explanation), 28 reserved, and from
// 32 a string table (stringtable.h) whose offsets count from its start.
// The indices are entry positions, not ids.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/source/system/language/stringtable.h"
#include "common/source/system/script/datafile.h"

namespace Agreement {

class GameAnalyticsTable {
 public:
  static constexpr uint32_t kSignature = 0x47414D54;
  static constexpr uint32_t kVersion = 0x00010000;
  static constexpr size_t kHeaderSize = 32;

  GameAnalyticsTable() = default;
  GameAnalyticsTable(const GameAnalyticsTable&) = delete;
  GameAnalyticsTable& operator=(const GameAnalyticsTable&) = delete;

  // Adopts a loaded file image after checking its header; the table owns
  // the image in every case and frees a refused one at once. An empty
  // image (a failed load) prints the nullptr line. A string block that
  // fails its own check leaves the table without texts.
  void SetData(Script::DataBuffer image);
  bool HasData() const { return !image_.Empty(); }

  // The text of a header field; "" without data or for an index outside
  // the string block.
  const char* GetNoText() const { return Text(kNoField); }
  const char* GetYesText() const { return Text(kYesField); }
  const char* GetHeadingText() const { return Text(kHeadingField); }
  const char* GetOptionHeadingText() const { return Text(kOptionHeadingField); }
  const char* GetOptionSendText() const { return Text(kOptionSendField); }

  // The file of a language (0..5).
  static std::string PathFor(int language);
  // Loads the current language's file (synchronously, through the file
  // layer) into a new table; a missing or refused file gives a table
  // without data.
  static std::unique_ptr<GameAnalyticsTable> Load();

 private:
  static constexpr size_t kNoField = 8;
  static constexpr size_t kYesField = 12;
  static constexpr size_t kHeadingField = 16;
  static constexpr size_t kOptionHeadingField = 20;
  static constexpr size_t kOptionSendField = 24;

  const char* Text(size_t field) const;

  Script::DataBuffer image_;
  Language::StringTable strings_;
};

}  // namespace Agreement
