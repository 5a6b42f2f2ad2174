#include "common/source/module/database/warrecord.h"

#include <algorithm>

#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/playtime.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/savedform.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"

namespace BriefingBuffer {
namespace {

constexpr size_t kPlayTimeAt = 0;
constexpr size_t kTurnsAt = 8;
constexpr size_t kDamageAt = 12;
constexpr size_t kDestroyedAt = 16;
constexpr size_t kEarnedAt = 24;
constexpr size_t kDispatchAt = 32;
static_assert(kDispatchAt + 8 == UserWarRecord::kStoredSize);
constexpr uint64_t kShownTimeMax = 35999999000000ull;  // 9999:59:59
constexpr uint64_t kMicrosPerSecond = 1000000;

int32_t AddClamped(int32_t value, int32_t n, int32_t max) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) + n, 0, max));
}

void PutU64(uint8_t* p, size_t at, uint64_t v) {
  Military::Saved::PutU32(p, at, static_cast<uint32_t>(v));
  Military::Saved::PutU32(p, at + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t ReadU64(const uint8_t* p, size_t at) {
  return Database::ReadU32(p, at) | static_cast<uint64_t>(Database::ReadU32(p, at + 4)) << 32;
}

}  // namespace

namespace {

// 0 for nothing, 100 when complete, else the truncated percentage.
uint8_t Rate(int32_t done, int32_t total) {
  if (done <= 0) return 0;
  if (done == total) return 100;
  if (total <= 0) return 100;
  const float percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(percent), 0, 100));
}

void Tally(UserWarRecord::Split* split, bool contentPack) {
  ++(contentPack ? split->pack : split->base);
}

// The machine or character spec a profile describes, by content pack:
// -1 when it describes nothing.
int PackOfMachineProfile(const Database::SpecProfile& p) {
  const Database::MachineSpec spec = Database::FindMachineSpec(p.GetSubjectId());
  return spec ? (spec.GetContentPack() != 0 ? 1 : 0) : -1;
}
int PackOfCharacterProfile(const Database::SpecProfile& p) {
  const Database::CharacterSpec spec = Database::FindCharacterSpec(p.GetSubjectId());
  return spec ? (spec.GetContentPack() != 0 ? 1 : 0) : -1;
}

}  // namespace

void UserWarRecord::CountProfileTable() {
  tableUnits_ = tableWarships_ = tableCharacters_ = {};
  auto run = [](Split* split, int32_t count, Database::SpecProfile (*get)(int32_t),
                int (*pack)(const Database::SpecProfile&)) {
    for (int32_t i = 0; i < count; ++i)
      if (const int p = pack(get(i)); p >= 0) Tally(split, p != 0);
  };
  run(&tableUnits_, Database::GetUnitProfileCount(), &Database::GetUnitProfile,
      &PackOfMachineProfile);
  run(&tableWarships_, Database::GetWarshipProfileCount(), &Database::GetWarshipProfile,
      &PackOfMachineProfile);
  run(&tableCharacters_, Database::GetCharacterProfileCount(), &Database::GetCharacterProfile,
      &PackOfCharacterProfile);
}

void UserWarRecord::Init(bool recount) {
  Clear();
  if (!recount) return;
  CountProducts();
  CountCharacters();
  CountQuests();
  UpdateCompleteRates();
  CountProfileTable();
  baseTotal_ = tableUnits_.base + tableWarships_.base + tableCharacters_.base;
  packTotal_ = tableUnits_.pack + tableWarships_.pack + tableCharacters_.pack;
  CountUnitProfiles();
  CountWarshipProfiles();
  CountCharacterProfiles();
}

void UserWarRecord::Recount() {
  CountProducts();
  CountCharacters();
  CountQuests();
  if (GameState::IsMapRunning()) return;
  CountUnitProfiles();
  CountWarshipProfiles();
  CountCharacterProfiles();
  UpdateCompleteRates();
  RecountContentPackRates();
}

void UserWarRecord::CountProducts() {
  using namespace Briefing;
  const SpecIdList lists[] = {ProductListUnits::Get(), ProductListWSs::Get(),
                              ProductListSFSs::Get()};
  products_ = {};
  int32_t used = 0;
  for (const SpecIdList& list : lists) {
    products_.base += list.CountBelowPack(1);
    used += std::max<int32_t>(list.GetCount(), 0);
  }
  products_.pack = used - products_.base;
}

void UserWarRecord::CountCharacters() {
  using namespace Briefing;
  hire_ = owned_ = {};
  const SpecIdList hire = ProductListCharas::Get();
  for (int i = 0; i < hire.GetCount(); ++i) {
    const Database::CharacterSpec spec = Database::FindCharacterSpec(hire.GetId(i));
    if (spec) Tally(&hire_, spec.GetContentPack() != 0);
  }
  for (int32_t slot = 0; slot < BBCharaList::kCount; ++slot) {
    const Military::Character* c = BBCharaList::GetCharacter(slot);
    if (c != nullptr && c->spec) Tally(&owned_, c->spec.GetContentPack() != 0);
  }
}

void UserWarRecord::CountQuests() {
  questsAchieved_ = questTotals_ = {};
  for (int32_t i = 0; i < Database::GetQuestCount(); ++i) {
    const Database::Quest quest = Database::GetQuest(i);
    const bool pack = quest.GetContentPack() != 0;
    Tally(&questTotals_, pack);
    if (Briefing::QuestStatusBuffer::GetStatus(quest.GetId()) == 2) Tally(&questsAchieved_, pack);
  }
  questRateBase_ = Rate(questsAchieved_.base, questTotals_.base);
  questRatePack_ = Rate(questsAchieved_.pack, questTotals_.pack);
}

void UserWarRecord::CountUnitProfiles() {
  unitProfiles_ = {};
  const Briefing::SpecIdList list = Briefing::ProfileListUnits::Get();
  for (int i = 0; i < list.GetCount(); ++i) {
    const Database::MachineSpec spec = Database::FindMachineSpec(list.GetId(i));
    if (spec) Tally(&unitProfiles_, spec.GetContentPack() != 0);
  }
}

void UserWarRecord::CountWarshipProfiles() {
  warshipProfiles_ = {};
  const Briefing::SpecIdList list = Briefing::ProfileListWSs::Get();
  for (int i = 0; i < list.GetCount(); ++i) {
    const Database::MachineSpec spec = Database::FindMachineSpec(list.GetId(i));
    if (spec) Tally(&warshipProfiles_, spec.GetContentPack() != 0);
  }
}

void UserWarRecord::CountCharacterProfiles() {
  characterProfiles_ = {};
  const Briefing::SpecIdList list = Briefing::ProfileListCharas::Get();
  for (int i = 0; i < list.GetCount(); ++i) {
    const Database::SpecProfile profile = Database::FindSpecProfile(list.GetId(i));
    if (const int p = profile ? PackOfCharacterProfile(profile) : -1; p >= 0)
      Tally(&characterProfiles_, p != 0);
  }
}

void UserWarRecord::UpdateCompleteRates() {
  baseSum_ = unitProfiles_.base + warshipProfiles_.base + characterProfiles_.base;
  packSum_ = unitProfiles_.pack + warshipProfiles_.pack + characterProfiles_.pack;
  baseRate_ = Rate(baseSum_, baseTotal_);
  packRate_ = Rate(packSum_, packTotal_);
}

void UserWarRecord::RecountContentPackRates() {
  CountProfileTable();
  packTotal_ = tableUnits_.pack + tableWarships_.pack + tableCharacters_.pack;
  baseRate_ = Rate(baseSum_, baseTotal_);
  packRate_ = Rate(packSum_, packTotal_);
}

int32_t UserWarRecord::GetCharactersForHire(bool recount, bool contentPacks) {
  if (recount) CountCharacters();
  return hire_.Of(contentPacks);
}

int32_t UserWarRecord::GetCharactersOwned(bool recount, bool contentPacks) {
  if (recount) CountCharacters();
  return owned_.Of(contentPacks);
}

void UserWarRecord::Clear() {
  Database::SetPlayTime(0);
  products_ = hire_ = owned_ = questsAchieved_ = questTotals_ = {};
  unitProfiles_ = warshipProfiles_ = characterProfiles_ = {};
  tableUnits_ = tableWarships_ = tableCharacters_ = {};
  questRateBase_ = questRatePack_ = baseRate_ = packRate_ = 0;
  baseSum_ = packSum_ = baseTotal_ = packTotal_ = 0;
  turns_ = maxDamage_ = destroyed_ = dispatch_ = 0;
  earned_ = static_cast<uint64_t>(std::max(Briefing::GetCapital(), 0));
}

void UserWarRecord::ToBytes(uint8_t* out) const {
  std::fill(out, out + kStoredSize, uint8_t{0});
  PutU64(out, kPlayTimeAt, Database::GetPlayTime());
  Military::Saved::PutS32(out, kTurnsAt, turns_);
  Military::Saved::PutS32(out, kDamageAt, maxDamage_);
  Military::Saved::PutS32(out, kDestroyedAt, destroyed_);
  PutU64(out, kEarnedAt, earned_);
  Military::Saved::PutS32(out, kDispatchAt, dispatch_);
}

bool UserWarRecord::IsValid(const uint8_t* in) {
  auto within = [](int32_t v, int32_t max) { return v >= 0 && v <= max; };
  return ReadU64(in, kPlayTimeAt) <= Database::kPlayTimeMax &&
         within(Database::ReadS32(in, kTurnsAt), kCountMax) &&
         within(Database::ReadS32(in, kDamageAt), kDamageMax) &&
         within(Database::ReadS32(in, kDestroyedAt), kCountMax) &&
         ReadU64(in, kEarnedAt) <= kEarnedMax &&
         within(Database::ReadS32(in, kDispatchAt), kCountMax);
}

bool UserWarRecord::FromBytes(const uint8_t* in) {
  if (!IsValid(in)) return false;
  Database::SetPlayTime(ReadU64(in, kPlayTimeAt));
  turns_ = Database::ReadS32(in, kTurnsAt);
  maxDamage_ = Database::ReadS32(in, kDamageAt);
  destroyed_ = Database::ReadS32(in, kDestroyedAt);
  earned_ = ReadU64(in, kEarnedAt);
  dispatch_ = Database::ReadS32(in, kDispatchAt);
  return true;
}

void UserWarRecord::Write(SaveLoad::SaveStream& stream) const {
  uint8_t bytes[kStoredSize];
  ToBytes(bytes);
  stream.WriteBytes(bytes, kStoredSize);
}

void UserWarRecord::Serialize(SaveLoad::SaveStream& stream) {
  uint8_t bytes[kStoredSize];
  if (stream.IsReading()) {
    Recount();
    if (stream.ReadBytes(bytes, kStoredSize)) FromBytes(bytes);
  } else {
    Write(stream);
  }
}

bool UserWarRecord::GetPlayTime(uint16_t* hours, uint8_t* minutes, uint8_t* seconds) const {
  const uint64_t micros = Database::GetPlayTime();
  if (micros == 0) return false;
  const uint64_t total = std::min(micros, kShownTimeMax) / kMicrosPerSecond;
  if (hours != nullptr) *hours = static_cast<uint16_t>(total / 3600);
  if (minutes != nullptr) *minutes = static_cast<uint8_t>(total / 60 % 60);
  if (seconds != nullptr) *seconds = static_cast<uint8_t>(total % 60);
  return true;
}

void UserWarRecord::AddTurns(int32_t n) { turns_ = AddClamped(turns_, n, kCountMax); }

void UserWarRecord::UpdateMaxDamage(int32_t value, bool keepMax) {
  if (keepMax) value = std::max(value, maxDamage_);
  maxDamage_ = std::clamp(value, 0, kDamageMax);
}

void UserWarRecord::AddDestroyed(int32_t n) { destroyed_ = AddClamped(destroyed_, n, kCountMax); }

void UserWarRecord::AddDispatchCount(int32_t n) { dispatch_ = AddClamped(dispatch_, n, kCountMax); }

void UserWarRecord::AddEarned(int64_t gain) {
  const int64_t sum = static_cast<int64_t>(std::min(earned_, kEarnedMax)) + gain;
  earned_ = static_cast<uint64_t>(std::clamp<int64_t>(sum, 0, static_cast<int64_t>(kEarnedMax)));
}

uint64_t UserWarRecord::GetEarned() const { return std::min(earned_, kEarnedMax); }

uint64_t UserWarRecord::GetSpent() const {
  const int64_t spent = static_cast<int64_t>(GetEarned()) - Briefing::GetCapital();
  return static_cast<uint64_t>(std::clamp<int64_t>(spent, 0, static_cast<int64_t>(kEarnedMax)));
}

UserWarRecord& GetUserWarRecord() {
  static UserWarRecord record;
  return record;
}

}  // namespace BriefingBuffer
