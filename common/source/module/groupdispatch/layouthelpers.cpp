#include "common/source/module/groupdispatch/layouthelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"

namespace GroupDispatch {
namespace {

constexpr std::string_view kLayoutFolder = "data/layout/group_dispatch/";
constexpr std::array<std::string_view, 10> kFullWidthDigits = {"０", "１", "２", "３", "４",
                                                               "５", "６", "７", "８", "９"};
constexpr std::string_view kFullWidthColon = "：";
constexpr std::string_view kFullWidthSlash = "／";
constexpr std::string_view kFullWidthPercent = "％";
constexpr std::string_view kIdeographicSpace = "　";
constexpr std::string_view kUnknownNumber = "？？？？？";
constexpr std::string_view kNoTime = "－－－：－－：－－";
constexpr int32_t kGroupHeadingIds[] = {103660, 103670, 103680, 103690};
constexpr int32_t kNoGroupHeadingId = 100200;
constexpr int32_t kKindLabelIds[] = {100290, 100300, 100310, 100320, 100330, 0, 108580};
constexpr int64_t kMaxHours = 999;

// Two full-width digits of 0..99.
void AppendTwoDigits(std::string* text, int64_t value) {
  const int64_t v = std::clamp<int64_t>(value, 0, 99);
  text->append(kFullWidthDigits[static_cast<size_t>(v / 10)]);
  text->append(kFullWidthDigits[static_cast<size_t>(v % 10)]);
}

}  // namespace

std::string MakeLayoutPath(std::string_view name) {
  std::string path(kLayoutFolder);
  path.append(name);
  path.append(".zip");
  return path;
}

std::string FormatPercent(int64_t value, bool withSign) {
  std::string text =
      withSign ? Language::ToSignedFullWidthNumber(value) : Language::ToFullWidthNumber(value);
  text.append(kFullWidthPercent);
  return text;
}

std::string FormatRate(float rate) {
  const float percent = rate * 100.0f;
  // Tested this way round so that a rate that is not a number reads 0.
  const int64_t whole = percent >= 0.0f ? static_cast<int64_t>(std::min(percent, 100.0f)) : 0;
  return FormatPercent(whole, false);
}

std::string FormatFraction(int64_t numerator, int64_t denominator) {
  std::string text = Language::ToFullWidthNumber(numerator);
  text.append(kFullWidthSlash);
  text.append(Language::ToFullWidthNumber(denominator));
  return text;
}

std::string FormatOptionalNumber(std::optional<int64_t> value) {
  return value.has_value() ? Language::ToFullWidthNumber(*value) : std::string(kUnknownNumber);
}

std::string FormatDuration(int64_t seconds) {
  const int64_t wholeHours = seconds / 3600;
  const int64_t hours = std::clamp<int64_t>(wholeHours, 0, kMaxHours);
  const int64_t rest = seconds - wholeHours * 3600;
  std::string text;
  const int64_t hundreds = hours / 100;
  const int64_t tens = hours / 10 % 10;
  text.append(hundreds == 0 ? kIdeographicSpace : kFullWidthDigits[static_cast<size_t>(hundreds)]);
  text.append(tens == 0 ? kIdeographicSpace : kFullWidthDigits[static_cast<size_t>(tens)]);
  text.append(kFullWidthDigits[static_cast<size_t>(hours % 10)]);
  text.append(kFullWidthColon);
  AppendTwoDigits(&text, rest / 60);
  text.append(kFullWidthColon);
  AppendTwoDigits(&text, rest % 60);
  return text;
}

std::string FormatRemaining(std::optional<int64_t> seconds) {
  return seconds.has_value() ? FormatDuration(*seconds) : std::string(kNoTime);
}

int32_t GetGroupHeadingId(std::optional<int> group) {
  if (!group.has_value() || *group < 0 || *group >= static_cast<int>(std::size(kGroupHeadingIds)))
    return kNoGroupHeadingId;
  return kGroupHeadingIds[static_cast<size_t>(*group)];
}

int32_t GetKindLabelId(int kind) {
  if (kind < 0 || kind >= static_cast<int>(std::size(kKindLabelIds))) return 0;
  return kKindLabelIds[static_cast<size_t>(kind)];
}

LayoutAnime::LayoutNodeButton* GetActiveButtonNode(LayoutAnime::LayoutNodeExternal* external) {
  LayoutAnime::LayAniObject* layout = external != nullptr ? external->GetLayout(nullptr) : nullptr;
  LayoutAnime::LayoutNodeBase* node = layout != nullptr ? layout->FindNode("Button") : nullptr;
  if (node == nullptr || node->GetNodeType() != LayoutAnime::kNodeButton) return nullptr;
  return static_cast<LayoutAnime::LayoutNodeButton*>(node);
}

void SetButtonState(LayoutAnime::LayoutNodeButton* button, bool focused, bool enabled) {
  if (button == nullptr) return;
  button->SetButtonState(static_cast<int16_t>((focused ? 2 : 0) + (enabled ? 0 : 1)));
}

void RestartLayoutAnime(LayoutAnime::LayoutNodeExternal* external) {
  LayoutAnime::LayAniPackage* package = external != nullptr ? external->GetPackage() : nullptr;
  if (package == nullptr) return;
  package->SetLoop(true, nullptr);
  package->StartAnime(0, nullptr, 1.0f, false);
}

}  // namespace GroupDispatch
