#pragma once
// The battle voice table "data/sound/voice/btl/voice_table.tbl": for each
// speaker (a packed character id) the lines it can say, each a voice code
// (a category letter and four digits), a length in seconds, the
// conditions under which it may be said and two run-time use counters.
//
// File (little-endian): u32 magic 0x42564F54 ("TOVB" in the file), u32
// version (0x20400; the low byte is free), u32 speaker count, two u32 not
// read, then one u32 byte offset per speaker block. Speaker block: u32
// speaker, u32 line count, then the lines of 52 bytes (code at 0, length
// at 4, stage condition at 8, text id at 12, flags at 16, weapon condition
// at 18, unit, leader voice, follower voice, opponent unit and opponent
// voice conditions at 20..36, minimum tension at 40, the two preference
// bytes at 41 and 42, use count at 44, the armies that used the line as
// bits at 48).
//
// The table keeps the file's bytes and answers lookups on them; a table
// whose data was refused finds nothing.
//
// The battle tables (this one, its subtitles and the tables of
// battletables.h) are read on the main thread: RequestBattleTables when
// the tactical map starts, RequestVoiceTable or RequestVoiceTableAndTexts
// for the menus that play voice lines; then AdoptBattleTables until it
// answers false. ResetBattleTables releases them.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/battle/scene/voicecode.h"

namespace Btl {

class VoiceTable {
 public:
  static constexpr uint32_t kMagic = 0x42564F54;
  static constexpr uint32_t kVersion = 0x20400;
  static constexpr size_t kHeaderSize = 20;
  static constexpr size_t kLineSize = 52;

  // One line, read from the table's bytes.
  struct Line {
    uint32_t code = 0;
    float length = 0.0f;
    uint32_t textId = 0;
    uint16_t useCount = 0;
    uint32_t usedByArmy = 0;
  };

  // One line with everything the choice of a line reads.
  struct Record {
    uint32_t code = 0;
    float length = 0.0f;
    uint32_t stageCond = 0;
    uint16_t flags = 0;
    uint16_t weaponCond = 0;
    uint32_t unitCond = 0;
    uint32_t leaderVoiceCond = 0;
    uint32_t followerVoiceCond = 0;
    uint32_t opponentUnitCond = 0;
    uint32_t opponentVoiceCond = 0;
    uint8_t minTension = 0;
    uint8_t preferB = 0;
    uint8_t preferA = 0;
    uint16_t useCount = 0;
    // Any of the weapon .. minimum tension conditions set.
    bool HasConditions() const {
      return weaponCond != 0 || unitCond != 0 || leaderVoiceCond != 0 || followerVoiceCond != 0 ||
             opponentUnitCond != 0 || opponentVoiceCond != 0 || minTension != 0;
    }
  };

  // Takes the file's bytes (not owned; they must outlive the table or the
  // next SetData/Clear). Refuses, with its message, null data, another
  // magic, another version, and blocks or lines that lie outside the
  // data; a refused table is empty.
  bool SetData(uint8_t* data, size_t size);
  void Clear();

  // Speakers of the accepted data (0 when none).
  uint32_t SpeakerCount() const;
  bool HasSpeaker(uint32_t speaker) const { return FindSpeaker(speaker) != nullptr; }
  // The first line of the speaker whose low 24 bits equal the code's.
  bool FindLine(uint32_t speaker, uint32_t code, Line* line) const;
  // (text id, length) of the first line whose whole code equals the key;
  // (-1, 0) when none.
  std::pair<int32_t, float> GetSubtitle(uint32_t speaker, uint32_t code) const;
  // The speaker's lines of category 'A' without conditions (stage,
  // weapon, unit, leader, follower, opponent unit and voice, minimum
  // tension and the A preference all 0), in table order: their codes.
  std::vector<uint32_t> ListPlainLines(uint32_t speaker) const;
  // Every line of the speaker in table order; empty without the speaker.
  std::vector<Record> GetLines(uint32_t speaker) const;
  // Marks the line used by army 0..6: true when it already was; else sets
  // the army's bit, counts the use and answers false (false as well for a
  // line that does not exist or an army outside 0..6).
  bool MarkUsed(int army, uint32_t speaker, uint32_t code);
  // Clears the armies' marks of every line.
  void ResetUse();

  // The same by text forms: the speaker's 11-character spec id and the
  // line's five-character voice code. A text that does not parse finds
  // no line.
  // Length in seconds of the line; 0 when there is none.
  float GetLength(const char* speaker, const char* code) const;
  bool MarkUsed(int army, const char* speaker, const char* code);

 private:
  // The speaker block (at its speaker word), null when none.
  uint8_t* FindSpeaker(uint32_t speaker) const;
  uint8_t* FindLineBytes(uint32_t speaker, uint32_t code, uint32_t mask) const;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The voice table of the battle tables.
VoiceTable& GetVoiceTable();
// Nothing when the tables are loaded; otherwise resets them and starts
// reading all of their files.
void RequestBattleTables();
// When the voice table holds no speaker, starts reading its file and
// answers true; false when it is loaded.
bool RequestVoiceTable();
// False when both the voice table and its subtitles are loaded; otherwise
// RequestVoiceTable and the read of the subtitles of the current
// language, true.
bool RequestVoiceTableAndTexts();
// Polls the table reads (waiting for them with `block`): true while one
// is still reading; when all have ended hands each file that was read to
// its table, marks the tables loaded and answers false. A file that was
// not requested, or that could not be read, is skipped.
bool AdoptBattleTables(bool block);
bool AreBattleTablesLoaded();
// Closes the reads and clears every table and the loaded flag.
void ResetBattleTables();

}  // namespace Btl
