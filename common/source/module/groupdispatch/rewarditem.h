#pragma once
// One reward of a dispatch mission as the result screens list it: a
// machine spec (unit or warship), a character spec, an option part, an
// ability, an amount of time-shortening items or a music track (an id of
// the campaign's downloadable music), with the achievement it may need and
// whether this result granted it.

#include <cstdint>
#include <optional>
#include <string>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"

namespace GroupDispatch {

class RewardItem {
 public:
  enum Kind : uint32_t {
    kMachine = 0,
    kCharacter = 1,
    kOptionPart = 2,
    kAbility = 3,
    kItems = 4,
    kMusic = 5,
  };
  // The message whose text formats the name of an item reward ("%d" takes
  // the number of items).
  static constexpr int32_t kItemsMessage = 108792;

  // Required achievement: a rate 0..1; present and 0 marks a reward of the
  // first completion.
  explicit RewardItem(const Database::MachineSpec& machine,
                      std::optional<float> required = std::nullopt);
  explicit RewardItem(const Database::CharacterSpec& character,
                      std::optional<float> required = std::nullopt);
  // kOptionPart or kAbility.
  RewardItem(Kind kind, const Database::AbilitySpec& ability,
             std::optional<float> required = std::nullopt);
  // kItems (a number of items) or kMusic (a music id).
  RewardItem(Kind kind, int32_t value, std::optional<float> required = std::nullopt);

  Kind GetKind() const { return kind_; }
  int32_t GetValue() const { return value_; }
  // The machine's or the character's spec id (kinds 0 and 1); kNoSpecId
  // for the other kinds.
  Database::SpecId GetSpecId() const;
  // The option part's or ability's id (kinds 2 and 3); 0 otherwise.
  uint16_t GetAbilityId() const;
  const std::optional<float>& GetRequiredAchievement() const { return required_; }
  bool IsFirstTime() const { return required_.has_value() && *required_ == 0.0f; }
  bool IsAcquired() const { return acquired_; }
  void SetAcquired(bool acquired) { acquired_ = acquired; }
  // The spec's name for kinds 0..3; for items the items message with the
  // number; for music the text of the last character-parts entry whose
  // key is the id. "" for a missing record, message or entry.
  std::string GetName() const;

 private:
  Kind kind_;
  Database::MachineSpec machine_;
  Database::CharacterSpec character_;
  Database::AbilitySpec ability_;
  int32_t value_ = 0;
  std::optional<float> required_;
  bool acquired_ = false;
};

// `format` with its first "%d" (or "%i") replaced by `value` and "%%" by
// "%"; every other '%' is copied as it is, so that a message of any
// content never reads arguments that are not there.
std::string FormatCount(const char* format, int32_t value);
// The same with the first "%s" replaced by `text`.
std::string FormatName(const char* format, const std::string& text);
// FormatCount with the number in full-width digits.
std::string FormatFullWidthCount(const char* format, int32_t value);

}  // namespace GroupDispatch
