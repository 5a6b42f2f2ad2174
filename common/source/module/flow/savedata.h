#pragma once
// The game's save images: the system data (header, content-pack notice
// sets, options, key configuration, music tables, consent settings) and
// the main data (header, owner pools, campaign block, progress flags,
// tactical map), the 32-byte save information record, and the content
// object the save back end calls to build, check and hand over images.
//
// The war record's counters other than the play time are not part of the
// program yet: they keep their place in the main data as zeros (written)
// and are skipped (read).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/source/system/save/savecontent.h"
#include "common/source/system/save/savestream.h"

namespace SaveLoad {

// The first 40 bytes of the main data.
struct MainDataHeader : SaveHeaderFields {
  static constexpr size_t kSize = 40;
  static constexpr uint8_t kMajorVersion = 6;
  static constexpr uint8_t kMinorVersion = 0;
  // "2SKORVAGEVAS", a zero byte, "TAD".
  static constexpr uint8_t kSignature[16] = {'2', 'S', 'K', 'O', 'R', 'V', 'A', 'G',
                                             'E', 'V', 'A', 'S', 0,   'T', 'A', 'D'};

  // Bit i: content pack i belongs to the campaign (bit 0: the base game).
  uint8_t contentPacks[16] = {};

  // The running program's header.
  void Initialize();
  static MainDataHeader FromBytes(const uint8_t* bytes);
  void ToBytes(uint8_t* out) const;
  // The header test of a load against the program's own header: the
  // signature and major version must match, a lower minor version is
  // accepted with a notice, a higher one refused. Refusal prints
  // "セーブデータを読み込めませんでした。 ..."; kForeign when the signature
  // differs, kRefused for another version.
  SaveContent::MainDataCheck Check() const;
  bool IsLoadable() const { return Check() == SaveContent::MainDataCheck::kAccepted; }
};

// The system data (little-endian):
//   0        24  header (SystemDataHeader)
//   24        4  save type 1
//   28       32  two content-pack notice sets of 128 bits (bit 0 clear)
//   60       46  the options record (SystemBuffer::ConfigParameter)
//   106     248  the key configuration
//   354          the music assignment tables (UserBgm, 11,178,908 bytes)
//   11179262 64  the consent settings (Agreement::SystemParameter)
// ending at 11,179,326; the rest of the 11,264,000-byte image is zero.
inline constexpr size_t kSystemDataNoticeOffset = 28;
inline constexpr size_t kSystemDataOptionsOffset = 60;
inline constexpr size_t kSystemDataKeyConfigOffset = 106;
inline constexpr size_t kSystemDataMusicOffset = 354;
inline constexpr size_t kSystemDataMusicSize = 11178908;
inline constexpr size_t kSystemDataConsentOffset = 11179262;
inline constexpr size_t kSystemDataConsentSize = 64;
inline constexpr size_t kSystemDataOptionsSize = 46;
inline constexpr size_t kSystemDataEnd = 11179326;

// Writes the system data at the stream's cursor (a stream created for
// save type 1); returns 1.
int32_t SaveSystemData(SaveStream& stream);
// Reads system data at the stream's cursor into the notice flags, the
// options (bytes out of range back to their defaults), the key
// configuration, the music tables and the consent settings. Refuses
// (0, after "システムデータを読み込めませんでした ...") a foreign signature,
// a major version other than 12 or a minor version above 1, before
// anything changes; an image of another save type is not taken over
// either (its type is returned). A stored language 0..5 other than the
// current one is kept for ApplyPendingLanguage. Returns the save type.
int32_t LoadSystemData(SaveStream& stream);
// Main thread, after a system-data load: switches to the language the
// loaded data asked for. False when it asked for none.
bool ApplyPendingLanguage();

// The main data (little-endian, written field by field):
//   0   40  header (MainDataHeader)
//   40   4  save type: 2 outside the map, 3 on the tactical map, 4 outside
//           the map while the staff roll runs
//   44      owner pool 0; for type 3 also pools 1 and 2 (their own layout)
//        4  the campaign's capital
//           the campaign block (Briefing::kBlockSize bytes)
//       40  the war record (play time in microseconds, then counters)
//      512  progress words 0..127
//        4  map-state length L, then L bytes of map state
inline constexpr size_t kWarRecordSize = 40;

// Writes the main data at the stream's cursor (a stream created for a
// main save type); returns the save type written. Words 41..44 of the
// progress table get the user name (empty) first.
int32_t SaveMainData(SaveStream& stream);
// Reads main data from the stream's cursor into the game state and
// returns its save type. The whole image is checked before anything
// changes: a refused header, a save type other than 2, 3 or 4, a pool
// section that is cut short, counted otherwise or links out of its pools,
// a campaign block that checkBriefingBuffers refuses, and a section or
// map state running past the capacity are refused with
// their diagnostic and give 0, the game state left as it was.
int32_t LoadMainData(SaveStream& stream);
// The same checks over an unscrambled image of `size` bytes, without
// changing anything (the load job checks an image before accepting it).
SaveContent::MainDataCheck CheckMainDataImage(const uint8_t* image, size_t size);

// Fills a zeroed 32-byte save information record: local date and time,
// stage number (the running map's stage, else progress word 50), the
// map's turn counter, the war record's first counter, play time, icon
// size. Returns the icon size.
uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize);

// The user name of this platform: writes 18 zero bytes (an empty name),
// prints ">> userName=..." and answers true; false for a null buffer.
inline constexpr size_t kUserNameBufferSize = 18;
bool GetUserName(uint8_t* buffer);

// What the save back end calls; InstallSaveContent makes it the back
// end's content (start-up).
class GameSaveContent final : public SaveContent {
 public:
  void SaveSystemData(SaveStream& stream) override;
  int32_t LoadSystemData(SaveStream& stream) override;
  int32_t SaveMainData(SaveStream& stream) override;
  std::function<void()> PrepareReportsBeforeMainSave() override;
  MainDataCheck CheckMainData(const uint8_t* image, size_t size) override;
  void AcceptMainData(SaveBuffer image, size_t size) override;
  uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize) override;
  void SaveOfflineData(SaveStream& stream) override;
  void LoadOfflineData(SaveStream& stream) override;
};

void InstallSaveContent();

}  // namespace SaveLoad
