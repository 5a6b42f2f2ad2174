#include "common/source/module/flow/savedata.h"

#include <cstring>
#include <ctime>

#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "native/log.h"

namespace SaveLoad {
namespace {

// Progress words 41..44 hold the user name, 50 the last cleared stage.
constexpr int kUserNameWord = 41;
constexpr int kUserNameWords = 4;
constexpr int kLastStageWord = 50;
// Words of the progress table stored in the main data.
constexpr int kSavedFlagWords = 128;

void PrintTotal(const SaveStream& stream, bool withCapacity) {
  const unsigned long used = static_cast<unsigned long>(stream.GetUsed());
  const float kb = static_cast<float>(used) * 0.0009765625f;
  if (withCapacity)
    native::Log("Total %luB (%.1fKB)/%d\n", used, kb, stream.GetCapacity());
  else
    native::Log("Total %luB (%.1fKB)\n", used, kb);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// ---- Main data header --------------------------------------------------------

void MainDataHeader::Initialize() {
  InitializeCommon(kSignature, kMajorVersion, kMinorVersion);
  std::memset(contentPacks, 0, sizeof(contentPacks));
  contentPacks[0] = 1;  // the base game
}

MainDataHeader MainDataHeader::FromBytes(const uint8_t* bytes) {
  MainDataHeader h;
  h.ReadCommon(bytes);
  std::memcpy(h.contentPacks, bytes + kCommonSize, 16);
  return h;
}

void MainDataHeader::ToBytes(uint8_t* out) const {
  WriteCommon(out);
  std::memcpy(out + kCommonSize, contentPacks, 16);
}

SaveContent::MainDataCheck MainDataHeader::Check() const {
  using Result = SaveContent::MainDataCheck;
  Result result = Result::kRefused;
  if (std::memcmp(signature, kSignature, 16) != 0) {
    result = Result::kForeign;
  } else if (majorVersion != kMajorVersion) {
    result = Result::kRefused;
  } else if (minorVersion == kMinorVersion) {
    result = Result::kAccepted;
  } else if (minorVersion < kMinorVersion) {
    native::Log("subversionが異なるデータを読み込みます。 システム:ver.%d.%d ファイル:ver.%d.%d\n",
                kMajorVersion, kMinorVersion, majorVersion, minorVersion);
    result = Result::kAccepted;
  }
  if (result != Result::kAccepted)
    native::Log("セーブデータを読み込めませんでした。 システム:ver.%d.%d ファイル:ver.%d.%d\n",
                kMajorVersion, kMinorVersion, majorVersion, minorVersion);
  return result;
}

// ---- System data ---------------------------------------------------------------

int32_t SaveSystemData(SaveStream& stream) {
  stream.Rewind();
  stream.SetReading(false);
  SystemDataHeader header;
  header.Initialize();
  uint8_t bytes[SystemDataHeader::kSize];
  header.ToBytes(bytes);
  stream.WriteBytes(bytes, sizeof(bytes));
  stream.SetVersion(header.GetVersion());
  stream.WriteValue<int32_t>(kSaveTypeSystem);
  stream.SetSaveType(kSaveTypeSystem);
  // The two content-pack notice sets and the options record: zeros until
  // their owners exist.
  stream.Skip(32);
  stream.Skip(kSystemDataOptionsSize);
  stream.SerializeKeyConfig();
  // The music assignment tables: zeros likewise.
  stream.Skip(kSystemDataMusicSize);
  Agreement::GetSystemParameter().Write(stream);
  PrintTotal(stream, true);
  return kSaveTypeSystem;
}

int32_t LoadSystemData(SaveStream& stream) {
  stream.Rewind();
  stream.SetReading(true);
  uint8_t bytes[SystemDataHeader::kSize] = {};
  if (!stream.ReadBytes(bytes, sizeof(bytes))) return kSaveTypeNone;
  const SystemDataHeader header = SystemDataHeader::FromBytes(bytes);
  if (!header.IsValid() || header.minorVersion > SystemDataHeader::kMinorVersion) {
    native::Log("システムデータを読み込めませんでした システム:ver.%d.%d ファイル:ver.%d.%d\n",
                SystemDataHeader::kMajorVersion, SystemDataHeader::kMinorVersion,
                header.majorVersion, header.minorVersion);
    return kSaveTypeNone;
  }
  stream.SetVersion(1200 + header.minorVersion);
  if (header.language != Language::GetLanguage() && header.language < Language::kLanguageCount)
    Language::SetLanguage(header.language);
  int32_t type = kSaveTypeNone;
  stream.SerializeInt(&type);
  stream.SetSaveType(type);
  native::Log("SavedataType = %d\n", type);
  stream.Skip(32);
  stream.Skip(kSystemDataOptionsSize);
  stream.LoadKeyConfig();
  stream.Skip(kSystemDataMusicSize);
  Agreement::GetSystemParameter().Serialize(stream);
  PrintTotal(stream, false);
  return type;
}

// ---- Main data -------------------------------------------------------------------

namespace {

// The owner pools of a main save: pool 0, and pools 0, 1 and 2 in a
// tactical-map save. Reading clears each pool before it is read.
void SerializePools(SaveStream& stream, int32_t type) {
  const int pools = type == kSaveTypeMap ? 3 : 1;
  for (uint8_t i = 0; i < pools; ++i) {
    Military::Buffers* pool = Military::Buffers::get(i);
    if (stream.IsReading()) {
      pool->load(stream);
    } else {
      pool->serialize(stream);
    }
  }
}

}  // namespace

int32_t SaveMainData(SaveStream& stream) {
  stream.Rewind();
  stream.SetReading(false);
  MainDataHeader header;
  header.Initialize();
  uint8_t bytes[MainDataHeader::kSize];
  header.ToBytes(bytes);
  stream.WriteBytes(bytes, sizeof(bytes));
  stream.SetVersion(header.majorVersion * 100 + header.minorVersion);
  const int32_t type = kSaveTypeTopMenu;
  stream.WriteValue(type);
  stream.SetSaveType(type);
  SerializePools(stream, type);
  // The user name words: empty on this platform.
  for (int i = 0; i < kUserNameWords; ++i) GameFlags::SetWord(kUserNameWord + i, 0);
  native::Log(">> userName=%s\n", "");
  stream.WriteValue<int32_t>(0);  // the capital
  for (int i = 0; i < kSavedFlagWords; ++i) stream.WriteValue(GameFlags::GetWord(i));
  stream.WriteValue<uint32_t>(0);  // no map state
  PrintTotal(stream, true);
  return type;
}

int32_t LoadMainData(SaveStream& stream) {
  stream.Rewind();
  stream.SetReading(true);
  uint8_t bytes[MainDataHeader::kSize] = {};
  if (!stream.ReadBytes(bytes, sizeof(bytes))) return kSaveTypeNone;
  const MainDataHeader header = MainDataHeader::FromBytes(bytes);
  if (!header.IsLoadable()) return kSaveTypeNone;
  stream.SetVersion(header.majorVersion * 100 + header.minorVersion);
  int32_t type = kSaveTypeNone;
  stream.SerializeInt(&type);
  stream.SetSaveType(type);
  native::Log("SavedataType = %d\n", type);
  SerializePools(stream, type);
  int32_t capital = 0;
  stream.SerializeInt(&capital);
  for (int i = 0; i < kSavedFlagWords; ++i) {
    uint32_t word = 0;
    if (stream.SerializeValue(&word)) GameFlags::SetWord(i, word);
  }
  uint32_t mapLength = 0;
  stream.SerializeValue(&mapLength);
  if (mapLength != 0) stream.Skip(mapLength);  // no tactical map to restore yet
  PrintTotal(stream, false);
  return type;
}

uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Put16(record + 0, static_cast<uint16_t>(local.tm_year + 1900));
  record[2] = static_cast<uint8_t>(local.tm_mon + 1);
  record[3] = static_cast<uint8_t>(local.tm_mday);
  record[4] = static_cast<uint8_t>(local.tm_hour);
  record[5] = static_cast<uint8_t>(local.tm_min);
  Put16(record + 6, 0);
  Put32(record + 8, GameFlags::GetWord(kLastStageWord));
  Put32(record + 12, 0);  // turn counter: not saved on the map
  Put32(record + 16, 0);  // war-record counter
  uint64_t seconds = Database::GetPlayTime() / 1000000u;
  uint64_t hours = seconds / 3600;
  uint32_t minutes = static_cast<uint32_t>(seconds / 60 % 60);
  uint32_t secs = static_cast<uint32_t>(seconds % 60);
  if (hours > 9999) hours = 9999, minutes = 59, secs = 59;
  Put16(record + 20, static_cast<uint16_t>(hours));
  record[22] = static_cast<uint8_t>(minutes);
  record[23] = static_cast<uint8_t>(secs);
  Put32(record + 24, iconSize);
  Put32(record + 28, 0);
  return iconSize;
}

// ---- Content of the save back end ------------------------------------------------

void GameSaveContent::SaveSystemData(SaveStream& stream) { SaveLoad::SaveSystemData(stream); }

int32_t GameSaveContent::LoadSystemData(SaveStream& stream) {
  return SaveLoad::LoadSystemData(stream);
}

int32_t GameSaveContent::SaveMainData(SaveStream& stream) {
  // The offline telemetry store is uploaded first, so the "kpi.dat" written
  // beside this save holds what is left.
  Kpi::SendOfflineData();
  return SaveLoad::SaveMainData(stream);
}

SaveContent::MainDataCheck GameSaveContent::CheckMainData(const uint8_t* image, size_t size) {
  if (!image || size < MainDataHeader::kSize) return MainDataCheck::kForeign;
  return MainDataHeader::FromBytes(image).Check();
}

void GameSaveContent::AcceptMainData(std::unique_ptr<uint8_t[]> image, size_t size) {
  SetPendingSaveLoadRequest(std::move(image), size);
}

uint32_t GameSaveContent::FillSaveInfo(uint8_t* record, uint32_t iconSize) {
  return SaveLoad::FillSaveInfo(record, iconSize);
}

void GameSaveContent::SaveOfflineData(SaveStream& stream) { Kpi::SaveOfflineData(stream); }

void GameSaveContent::LoadOfflineData(SaveStream& stream) { Kpi::LoadOfflineData(stream); }

void InstallSaveContent() {
  static GameSaveContent content;
  SetSaveContent(&content);
}

}  // namespace SaveLoad
