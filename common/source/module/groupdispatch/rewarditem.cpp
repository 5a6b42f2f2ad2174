#include "common/source/module/groupdispatch/rewarditem.h"

#include <cstring>

#include "common/source/module/database/messagetext.h"
#include "common/source/system/language/fullwidthnumber.h"

namespace GroupDispatch {
namespace {

std::string OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

RewardItem::RewardItem(const Database::MachineSpec& machine, std::optional<float> required)
    : kind_(kMachine), machine_(machine), required_(required) {}

RewardItem::RewardItem(const Database::CharacterSpec& character, std::optional<float> required)
    : kind_(kCharacter), character_(character), required_(required) {}

RewardItem::RewardItem(Kind kind, const Database::AbilitySpec& ability,
                       std::optional<float> required)
    : kind_(kind), ability_(ability), required_(required) {}

RewardItem::RewardItem(Kind kind, int32_t value, std::optional<float> required)
    : kind_(kind), value_(value), required_(required) {}

Database::SpecId RewardItem::GetSpecId() const {
  if (kind_ == kMachine) return machine_.GetId();
  if (kind_ == kCharacter) return character_.GetId();
  return Database::kNoSpecId;
}

uint16_t RewardItem::GetAbilityId() const {
  if ((kind_ != kOptionPart && kind_ != kAbility) || !ability_) return 0;
  return ability_.GetId();
}

std::string RewardItem::GetName() const {
  switch (kind_) {
    case kMachine:
      return machine_ ? OrEmpty(machine_.GetName()) : "";
    case kCharacter:
      return character_ ? OrEmpty(character_.GetName()) : "";
    case kOptionPart:
    case kAbility:
      return ability_ ? OrEmpty(ability_.GetName()) : "";
    case kItems:
      return FormatCount(Database::GetMessageText(kItemsMessage), value_);
    case kMusic: {
      std::string name;
      const int32_t count = Database::GetMyCharaPartsCount();
      for (int32_t i = 0; i < count; ++i) {
        const Database::MyCharaPart part = Database::GetMyCharaPartsEntry(i);
        if (part && part.GetKey() == value_) name = OrEmpty(part.GetName());
      }
      return name;
    }
  }
  return "";
}

namespace {

// `format` with its first "%<conversion>" replaced by `value` and "%%" by
// "%"; every other '%' is copied as it is.
std::string ReplaceFirst(const char* format, const char* conversions, const std::string& value) {
  std::string out;
  if (format == nullptr) return out;
  bool used = false;
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (!used && p[0] == '%' && p[1] != '\0' && std::strchr(conversions, p[1]) != nullptr) {
      out += value;
      used = true;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::string FormatCount(const char* format, int32_t value) {
  return ReplaceFirst(format, "di", std::to_string(value));
}

std::string FormatName(const char* format, const std::string& text) {
  return ReplaceFirst(format, "s", text);
}

std::string FormatFullWidthCount(const char* format, int32_t value) {
  return ReplaceFirst(format, "di", Language::ToFullWidthNumber(value));
}

}  // namespace GroupDispatch
