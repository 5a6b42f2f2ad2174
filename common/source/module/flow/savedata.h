#pragma once
// The game's save images: the system data (header, content-pack notice
// sets, options, key configuration, music tables, consent settings) and
// the main data (header, owner pools, campaign block, progress flags,
// tactical map), the 32-byte save information record, and the content
// object the save back end calls to build, check and hand over images.
//
// Sections whose owners are not part of the program yet keep their place
// in the system data as zeros (written) or are skipped (read); the main
// data holds the sections that exist (see SaveMainData).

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

// Offsets in the system data.
inline constexpr size_t kSystemDataKeyConfigOffset = 106;
inline constexpr size_t kSystemDataMusicOffset = 354;
inline constexpr size_t kSystemDataMusicSize = 11178908;
inline constexpr size_t kSystemDataConsentOffset = 11179262;
inline constexpr size_t kSystemDataConsentSize = 64;
inline constexpr size_t kSystemDataOptionsSize = 46;
inline constexpr size_t kSystemDataEnd = 11179326;

// Writes the system data from the stream's start (a stream created for
// save type 1); returns 1.
int32_t SaveSystemData(SaveStream& stream);
// Reads system data from the stream's start: refuses (0, after
// "システムデータを読み込めませんでした ...") a foreign signature, a major
// version other than 12 or a minor version above 1; switches the language
// to the stored one; reads the key configuration. Returns the save type.
int32_t LoadSystemData(SaveStream& stream);

// Writes the main data from the stream's start: header, save type, owner
// pool 0, the capital, campaign block and war record (none yet),
// progress flags words 0..127 and the map-state length (0: no map yet).
// Returns the save type written (2).
int32_t SaveMainData(SaveStream& stream);
// Reads main data from the stream's start into the game state; the save
// type, or 0 when the header is refused (nothing changed then).
int32_t LoadMainData(SaveStream& stream);

// Fills a zeroed 32-byte save information record: local date and time,
// stage number, turn counter, war-record counter, play time, icon size.
// Returns the icon size.
uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize);

// What the save back end calls; InstallSaveContent makes it the back
// end's content (start-up).
class GameSaveContent final : public SaveContent {
 public:
  void SaveSystemData(SaveStream& stream) override;
  int32_t LoadSystemData(SaveStream& stream) override;
  int32_t SaveMainData(SaveStream& stream) override;
  MainDataCheck CheckMainData(const uint8_t* image, size_t size) override;
  void AcceptMainData(std::unique_ptr<uint8_t[]> image, size_t size) override;
  uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize) override;
  void SaveOfflineData(SaveStream& stream) override;
  void LoadOfflineData(SaveStream& stream) override;
};

void InstallSaveContent();

}  // namespace SaveLoad
