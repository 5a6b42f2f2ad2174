#pragma once
// The pop-up of an attack's result over a unit: the number of hits, the
// damage, and up to fourteen abilities that changed the damage, each with
// its plus or minus amount. With abilities listed, the damage first shows
// the value before them and then counts through each ability's amount,
// one every 1/30 s. The pop-up plays the layout "simpleDamage" of the
// map's layout package at the screen position of the unit's cell, fades
// out in 0.2 s and ends itself.
//
// Each pop-up registers its own copy of the package ("simpleDamage0",
// "simpleDamage1", ...: the first name the layout manager does not hold),
// so several play side by side; the copy is removed when the task is
// reaped. A package the map cannot give is reported once and the pop-up
// ends. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeFolder;
}  // namespace LayoutAnime

namespace TMap {

class MapObject;

class NewDamageEffect final : public Task {
 public:
  static constexpr const char* kLayoutName = "simpleDamage";
  // Rows of the ability list.
  static constexpr int32_t kAbilityRows = 14;
  // Flag bits.
  static constexpr uint8_t kFlagShowAsGiven = 1u << 0;
  // The message naming an ability the ability table does not know.
  static constexpr int32_t kUnknownAbilityMessage = 105855;

  // `unit` (not owned) must outlive the task or be null (the pop-up then
  // stays where the layout puts it). The caller passes at least as many
  // ability values as ids; with `showAsGiven` the damage shows at once
  // and never counts.
  NewDamageEffect(const MapObject* unit, int32_t hitCount, int32_t damage,
                  std::vector<int32_t> abilityValues, std::vector<uint16_t> abilityIds, float speed,
                  bool showAsGiven);
  ~NewDamageEffect() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  // The base's, then this pop-up's copy of the layout is removed.
  void Terminate(const TaskParam& param) override;
  // The help line is hidden while the pop-up plays.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The name shown for an ability: its name in the ability table, else
  // message 105855, else "w05855" (empty without the message table).
  static std::string AbilityName(uint16_t id);

  int32_t GetStep() const { return step_; }
  int32_t GetDamage() const { return damage_; }
  float GetSpeed() const { return speed_; }
  float GetCountStart() const { return countStart_; }
  const std::vector<int32_t>& GetRunningTotals() const { return runningTotals_; }
  const std::string& GetPackageName() const { return layoutName_; }
  // The bound copy of the package; null while loading or without one.
  LayoutAnime::LayAniPackage* GetPackage() const;

 private:
  void Start(LayoutAnime::LayAniPackage* package);
  void ShowAbilityRow(LayoutAnime::LayAniPackage* package, int32_t index);

  int32_t step_ = 0;
  const MapObject* unit_;
  int32_t hitCount_;
  int32_t damage_;
  float speed_;
  float elapsed_ = 0.0f;
  float countStart_ = 0.0f;
  uint32_t countIndex_ = 0;
  std::string layoutName_;
  std::vector<int32_t> abilityValues_;
  std::vector<int32_t> runningTotals_;
  std::vector<uint16_t> abilityIds_;
  uint8_t flags_;
  bool registered_ = false;
};

}  // namespace TMap
