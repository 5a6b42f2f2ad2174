#include "common/source/module/flow/savedata.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "engine/platform/clock.h"
#include "native/log.h"

namespace SaveLoad {
namespace {

// Progress word 50: the last cleared stage, rounded down to a multiple
// of 10.
constexpr int kLastStageWord = 50;
// Play time in the save information record: at most 9999:59:59.
constexpr uint64_t kMaxRecordedHours = 9999;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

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
  DlcList::PackCampaignFlags(contentPacks);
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

namespace {

std::atomic<int> g_pendingLanguage{-1};

// The two notice sets: bit i for content pack i; bit 0 (the base game) is
// never set.
void WriteNoticeSets(SaveStream& stream) {
  for (int set = 0; set < DlcList::kNoticeSetCount; ++set) {
    uint8_t bits[DlcList::kPackedFlagBytes] = {};
    DlcList::PackNoticeFlags(set, bits);
    bits[0] &= static_cast<uint8_t>(~1u);
    stream.WriteBytes(bits, sizeof(bits));
  }
}

void ReadNoticeSets(SaveStream& stream) {
  for (int set = 0; set < DlcList::kNoticeSetCount; ++set) {
    uint8_t bits[DlcList::kPackedFlagBytes] = {};
    stream.ReadBytes(bits, sizeof(bits));
    DlcList::UnpackNoticeFlags(set, bits);
  }
}

}  // namespace

int32_t SaveSystemData(SaveStream& stream) {
  stream.SetReading(false);
  SystemDataHeader header;
  header.Initialize();
  uint8_t bytes[SystemDataHeader::kSize];
  header.ToBytes(bytes);
  stream.WriteBytes(bytes, sizeof(bytes));
  stream.SetVersion(header.GetVersion());
  stream.WriteValue<int32_t>(kSaveTypeSystem);
  stream.SetSaveType(kSaveTypeSystem);
  WriteNoticeSets(stream);
  SystemBuffer::GetConfigParameter().Write(stream);
  stream.SerializeKeyConfig();
  UserBgm::SaveSection(stream);
  Agreement::GetSystemParameter().Write(stream);
  PrintTotal(stream, true);
  return kSaveTypeSystem;
}

int32_t LoadSystemData(SaveStream& stream) {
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
  // The stored language wins over the platform's; the switch waits for
  // the main thread (ApplyPendingLanguage). A byte outside 0..5 names no
  // language folder and is ignored.
  if (header.language < Language::kLanguageCount && header.language != Language::GetLanguage())
    g_pendingLanguage.store(header.language);
  int32_t type = kSaveTypeNone;
  stream.SerializeInt(&type);
  stream.SetSaveType(type);
  native::Log("SavedataType = %d\n", type);
  // Another image kind: nothing of it is taken over.
  if (type != kSaveTypeSystem) return type;
  ReadNoticeSets(stream);
  SystemBuffer::GetConfigParameter().Serialize(stream);
  stream.LoadKeyConfig();
  UserBgm::LoadSection(stream);
  Agreement::GetSystemParameter().Serialize(stream);
  PrintTotal(stream, false);
  return type;
}

bool ApplyPendingLanguage() {
  const int language = g_pendingLanguage.exchange(-1);
  if (language < 0) return false;
  if (language != Language::GetLanguage())
    Language::SetLanguage(static_cast<Language::Type>(language));
  return true;
}

// ---- Main data -------------------------------------------------------------------

bool GetUserName(uint8_t* buffer) {
  if (!buffer) return false;
  std::memset(buffer, 0, kUserNameBufferSize);
  native::Log(">> userName=%s\n", reinterpret_cast<const char*>(buffer));
  return true;
}

namespace {

// Pools 0, 1 and 2 in a tactical-map save, pool 0 otherwise.
int PoolCount(int32_t type) { return type == kSaveTypeMap ? 3 : 1; }

bool IsMainSaveType(int32_t type) {
  return type == kSaveTypeTopMenu || type == kSaveTypeMap || type == kSaveTypeEndroll;
}

static_assert(kWarRecordSize == BriefingBuffer::UserWarRecord::kStoredSize);

// Everything after the save type, checked without changing anything: the
// pools by their layout and links, the campaign block by its references,
// counts and texts with the capital and the war record by their ranges,
// then the progress words and the map state by the bytes present.
bool CheckMainDataBody(SaveStream& stream, int32_t type) {
  if (!IsMainSaveType(type)) {
    native::Log("## SaveLoad::LoadMainData - 不正なセーブデータの種類です (%d)\n", type);
    return false;
  }
  for (int i = 0; i < PoolCount(type); ++i) {
    if (!Military::Buffers::get(static_cast<uint8_t>(i))->checkSerialized(stream)) return false;
  }
  // A cut-short image is reported below with the rest of the body.
  if (stream.GetRemaining() >= Briefing::kStoredCampaignSize && !checkBriefingBuffers(stream))
    return false;
  const size_t fixed = sizeof(int32_t) + Briefing::kBlockSize + kWarRecordSize +
                       sizeof(uint32_t) * GameFlags::kSavedWordCount;
  uint32_t mapLength = 0;
  if (!stream.Skip(fixed) || !stream.SerializeValue(&mapLength)) {
    native::Log("## SaveLoad::LoadMainData - セーブデータが途中で切れています\n");
    return false;
  }
  if (mapLength > stream.GetRemaining()) {
    native::Log("## SaveLoad::LoadMainData - マップデータの長さが不正です (%u > %zu)\n", mapLength,
                stream.GetRemaining());
    return false;
  }
  return true;
}

// Reads and tests the header and the save type at the cursor; 0 when the
// header is refused or the image is cut short.
int32_t ReadMainHeader(SaveStream& stream, MainDataHeader* header) {
  uint8_t bytes[MainDataHeader::kSize] = {};
  int32_t type = kSaveTypeNone;
  if (!stream.ReadBytes(bytes, sizeof(bytes))) {
    native::Log("## SaveLoad::LoadMainData - セーブデータが途中で切れています\n");
    return kSaveTypeNone;
  }
  *header = MainDataHeader::FromBytes(bytes);
  if (!header->IsLoadable()) return kSaveTypeNone;
  stream.SetVersion(header->majorVersion * 100 + header->minorVersion);
  if (!stream.SerializeInt(&type)) return kSaveTypeNone;
  return type;
}

}  // namespace

int32_t SaveMainData(SaveStream& stream) {
  stream.SetReading(false);
  MainDataHeader header;
  header.Initialize();
  uint8_t bytes[MainDataHeader::kSize];
  header.ToBytes(bytes);
  stream.WriteBytes(bytes, sizeof(bytes));
  stream.SetVersion(header.majorVersion * 100 + header.minorVersion);

  int32_t type = kSaveTypeTopMenu;
  if (GameFlow::IsMapRunning())
    type = kSaveTypeMap;
  else if (GameFlow::IsStaffRollRunning())
    type = kSaveTypeEndroll;
  stream.WriteValue(type);
  stream.SetSaveType(type);

  for (int i = 0; i < PoolCount(type); ++i)
    Military::Buffers::get(static_cast<uint8_t>(i))->serialize(stream);

  GameFlags::SetUserName(nullptr);
  uint8_t name[kUserNameBufferSize] = {};
  if (GetUserName(name)) GameFlags::SetUserName(name);

  saveBriefingBuffers(stream);
  for (int i = 0; i < GameFlags::kSavedWordCount; ++i) stream.WriteValue(GameFlags::GetWord(i));
  GameFlow::SaveMapState(stream);
  PrintTotal(stream, true);
  return type;
}

int32_t LoadMainData(SaveStream& stream) {
  stream.SetReading(true);
  MainDataHeader header;
  const int32_t type = ReadMainHeader(stream, &header);
  if (type == kSaveTypeNone) return kSaveTypeNone;
  stream.SetSaveType(type);
  native::Log("SavedataType = %d\n", type);

  const size_t body = stream.GetUsed();
  if (!CheckMainDataBody(stream, type)) {
    native::Log("セーブデータを読み込めませんでした。 システム:ver.%d.%d ファイル:ver.%d.%d\n",
                MainDataHeader::kMajorVersion, MainDataHeader::kMinorVersion, header.majorVersion,
                header.minorVersion);
    return kSaveTypeNone;
  }
  stream.Seek(body);

  DlcList::UnpackCampaignFlags(header.contentPacks);
  for (int i = 0; i < PoolCount(type); ++i)
    Military::Buffers::get(static_cast<uint8_t>(i))->load(stream);
  loadBriefingBuffers(stream);  // checked with the body above
  for (int i = 0; i < GameFlags::kSavedWordCount; ++i) {
    uint32_t word = 0;
    stream.SerializeValue(&word);
    GameFlags::SetWord(i, word);
  }
  GameFlow::LoadMapState(stream);
  PrintTotal(stream, false);
  return type;
}

SaveContent::MainDataCheck CheckMainDataImage(const uint8_t* image, size_t size) {
  using Result = SaveContent::MainDataCheck;
  if (!image || size < MainDataHeader::kSize) return Result::kForeign;
  const MainDataHeader header = MainDataHeader::FromBytes(image);
  const Result headerCheck = header.Check();
  if (headerCheck != Result::kAccepted) return headerCheck;
  if (size < static_cast<size_t>(kMainDataCapacity)) {
    native::Log("## SaveLoad::CheckMainDataImage - セーブデータが途中で切れています (%zu < %d)\n",
                size, kMainDataCapacity);
    return Result::kRefused;
  }
  // A reading stream never writes into its buffer.
  SaveStream stream;
  stream.Begin(const_cast<uint8_t*>(image), kSaveTypeNone);
  stream.Skip(MainDataHeader::kSize);
  int32_t type = kSaveTypeNone;
  stream.SerializeInt(&type);
  return CheckMainDataBody(stream, type) ? Result::kAccepted : Result::kRefused;
}

uint32_t FillSaveInfo(uint8_t* record, uint32_t iconSize) {
  std::tm local{};
  if (dav::IsFixedStep()) {
    // A replayed run keeps the date its clock reads, so that its saves
    // are the same bytes on every run wherever it runs.
    const std::time_t now = static_cast<std::time_t>(dav::GetFixedStepCalendarSeconds());
    gmtime_r(&now, &local);
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &local);
  }
  Put16(record + 0, static_cast<uint16_t>(local.tm_year + 1900));
  record[2] = static_cast<uint8_t>(local.tm_mon + 1);
  record[3] = static_cast<uint8_t>(local.tm_mday);
  record[4] = static_cast<uint8_t>(local.tm_hour);
  record[5] = static_cast<uint8_t>(local.tm_min);
  Put16(record + 6, 0);
  int32_t stage = static_cast<int32_t>(GameFlags::GetWord(kLastStageWord));
  int32_t turn = 0;
  if (const GameFlow::RunningMap* map = GameFlow::GetRunningMap()) {
    stage = map->GetStageNumber();
    if (!map->GetTurnCounter(&turn)) turn = 0;
  }
  Put32(record + 8, static_cast<uint32_t>(stage));
  Put32(record + 12, static_cast<uint32_t>(turn));
  Put32(record + 16, static_cast<uint32_t>(BriefingBuffer::GetUserWarRecord().GetTurns()));
  const uint64_t seconds = Database::GetPlayTime() / kMicrosecondsPerSecond;
  uint64_t hours = seconds / 3600;
  uint32_t minutes = static_cast<uint32_t>(seconds / 60 % 60);
  uint32_t secs = static_cast<uint32_t>(seconds % 60);
  if (hours > kMaxRecordedHours) hours = kMaxRecordedHours, minutes = 59, secs = 59;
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

int32_t GameSaveContent::SaveMainData(SaveStream& stream) { return SaveLoad::SaveMainData(stream); }

std::function<void()> GameSaveContent::PrepareReportsBeforeMainSave() {
  const int64_t capital = Briefing::GetCapital();
  // The profile figures are recounted first: registrations since the last
  // count would otherwise be missing from the report.
  BriefingBuffer::UserWarRecord& record = BriefingBuffer::GetUserWarRecord();
  record.CountUnitProfiles();
  record.CountWarshipProfiles();
  record.CountCharacterProfiles();
  record.UpdateCompleteRates();
  record.RecountContentPackRates();
  const int32_t completeRate = record.GetCompleteRate(true);
  const int32_t units = record.GetUnitProfiles().pack;
  const int32_t warships = record.GetWarshipProfiles().pack;
  const int32_t characters = record.GetCharacterProfiles().pack;
  const int32_t items = Briefing::GetTimeItems();
  return [=] {
    Kpi::SendCapitalAmount(capital);
    Kpi::SendDlcProfile(completeRate, units, warships, characters);
    Kpi::SendItemHoldingsCount(items);
    Kpi::SendOfflineData();
  };
}

SaveContent::MainDataCheck GameSaveContent::CheckMainData(const uint8_t* image, size_t size) {
  return CheckMainDataImage(image, size);
}

void GameSaveContent::AcceptMainData(SaveBuffer image, size_t size) {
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
