#pragma once
// The campaign's war record: play time, turns, enemies destroyed, the
// highest damage of one attack, capital earned and the group-dispatch
// counter. These five values (40 bytes) are stored in the main save right
// after the campaign block; the collection figures the war-records panels
// show (products, characters, quests, profiles and completion rates,
// split into the base game and content packs) are recounted from the
// block and the master tables and are never saved.
//
// Stored part (little-endian): 0 uint64 play time in microseconds, 8 int32
// turns, 12 int32 highest damage, 16 int32 destroyed, 20 four zero bytes,
// 24 uint64 capital earned, 32 int32 dispatch counter, 36 four zero bytes.
// The play time is the program's play-time counter (playtime.h). Main
// thread only.

#include <cstddef>
#include <cstdint>

#include "common/source/system/save/savestream.h"

namespace BriefingBuffer {

class UserWarRecord : public SaveLoad::Serializable {
 public:
  static constexpr size_t kStoredSize = 40;
  static constexpr int32_t kCountMax = 99999;
  static constexpr int32_t kDamageMax = 9999999;
  static constexpr uint64_t kEarnedMax = 99999999999ull;

  // Every value 0 (the play-time counter too), capital earned the current
  // capital.
  void Clear();

  // Saving: the 40 stored bytes at the cursor. Loading: the same 40 bytes
  // read, taken only when FromBytes accepts them.
  void Write(SaveLoad::SaveStream& stream) const override;
  void Serialize(SaveLoad::SaveStream& stream) override;
  // The stored part as bytes (padding zero), and taken from bytes: false,
  // with nothing changed, when a value lies outside its range.
  void ToBytes(uint8_t* out) const;
  bool FromBytes(const uint8_t* in);
  // Whether FromBytes would take these bytes.
  static bool IsValid(const uint8_t* in);

  // False when no time was played; otherwise the time, capped at
  // 9999:59:59, in hours, minutes and seconds.
  bool GetPlayTime(uint16_t* hours, uint8_t* minutes, uint8_t* seconds) const;
  void AddTurns(int32_t n);
  // With keepMax the value is first raised to the current maximum.
  void UpdateMaxDamage(int32_t value, bool keepMax);
  void AddDestroyed(int32_t n);
  void AddDispatchCount(int32_t n);
  void AddEarned(int64_t gain);
  uint64_t GetEarned() const;
  // Earned minus the current capital, within 0..99,999,999,999.
  uint64_t GetSpent() const;

  // Clear, then with recount every derived count and the profile totals
  // of the profile table.
  void Init(bool recount);
  // The products, characters and quests; unless a tactical map runs also
  // the profiles and the completion rates.
  void Recount();
  void CountProducts();
  void CountCharacters();
  void CountQuests();
  void CountUnitProfiles();
  void CountWarshipProfiles();
  void CountCharacterProfiles();
  void UpdateCompleteRates();
  void RecountContentPackRates();

  // Derived counts, [0] the base game, [1] content packs.
  struct Split {
    int32_t base = 0;
    int32_t pack = 0;
    int32_t Of(bool contentPacks) const { return contentPacks ? pack : base; }
  };
  const Split& GetProducts() const { return products_; }
  int32_t GetCharactersForHire(bool recount, bool contentPacks);
  int32_t GetCharactersOwned(bool recount, bool contentPacks);
  const Split& GetQuestsAchieved() const { return questsAchieved_; }
  const Split& GetQuestTotals() const { return questTotals_; }
  uint8_t GetQuestRate(bool contentPacks) const {
    return contentPacks ? questRatePack_ : questRateBase_;
  }
  const Split& GetUnitProfiles() const { return unitProfiles_; }
  const Split& GetWarshipProfiles() const { return warshipProfiles_; }
  const Split& GetCharacterProfiles() const { return characterProfiles_; }
  // The base-game profiles of each kind in the profile table.
  const Split& GetProfileTableUnits() const { return tableUnits_; }
  const Split& GetProfileTableWarships() const { return tableWarships_; }
  const Split& GetProfileTableCharacters() const { return tableCharacters_; }
  int32_t GetProfileSum(bool contentPacks) const { return contentPacks ? packSum_ : baseSum_; }
  int32_t GetProfileTotal(bool contentPacks) const {
    return contentPacks ? packTotal_ : baseTotal_;
  }
  uint8_t GetCompleteRate(bool contentPacks) const { return contentPacks ? packRate_ : baseRate_; }

  int32_t GetTurns() const { return turns_; }
  int32_t GetMaxDamage() const { return maxDamage_; }
  int32_t GetDestroyed() const { return destroyed_; }
  int32_t GetDispatchCount() const { return dispatch_; }

 private:
  void CountProfileTable();

  Split products_, hire_, owned_, questsAchieved_, questTotals_;
  uint8_t questRateBase_ = 0, questRatePack_ = 0;
  Split unitProfiles_, warshipProfiles_, characterProfiles_;
  Split tableUnits_, tableWarships_, tableCharacters_;
  int32_t baseSum_ = 0, packSum_ = 0, baseTotal_ = 0, packTotal_ = 0;
  uint8_t baseRate_ = 0, packRate_ = 0;
  int32_t turns_ = 0;
  int32_t maxDamage_ = 0;
  int32_t destroyed_ = 0;
  uint64_t earned_ = 0;
  int32_t dispatch_ = 0;
};

// The one record of the run.
UserWarRecord& GetUserWarRecord();

}  // namespace BriefingBuffer
