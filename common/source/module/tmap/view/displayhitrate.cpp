#include "common/source/module/tmap/view/displayhitrate.h"

#include <algorithm>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/script/luastate.h"
#include "engine/drawer/drawer3d.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr float kDigitScale = 0.7f;
constexpr float kBarScale = 0.5f;
// A digit's cell on the "hit_rate" sheet: five to a row, 44 by 48 apart,
// 40 by 44 texels from (4, 4); the percent sign beside them.
constexpr float kDigitWidth = 40.0f;
constexpr float kDigitHeight = 44.0f;
constexpr float kPercentSource[4] = {224.0f, 4.0f, 252.0f, 36.0f};

void SetSource(DisplayHitRate::Quad* quad, float x0, float y0, float x1, float y1) {
  quad->source[0] = x0;
  quad->source[1] = y0;
  quad->source[2] = x1;
  quad->source[3] = y1;
}

}  // namespace

DisplayHitRate::DisplayHitRate(const std::vector<Unit*>& targets, const std::vector<int32_t>& rates)
    : Task(kTypeId, false) {
  SetUpLabel();
  Rebuild(targets, rates);
}

DisplayHitRate::~DisplayHitRate() = default;

void DisplayHitRate::SetUpLabel() {
  const ResourceManager* manager = FindResourceManager(GetRoot());
  uint32_t size = 0;
  const uint8_t* script =
      manager != nullptr ? manager->GetCommonLuaData(kLabelScript, &size) : nullptr;
  if (script == nullptr) {
    native::Log("[TMap::DisplayHitRate] %s がありません。\n", kLabelScript);
    return;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return;
  if (lua.DoBuffer(script, size, kLabelScript) != LUA_OK) {
    native::Log("[TMap::DisplayHitRate] %s が実行できません。\n", kLabelScript);
    return;
  }
  auto label = std::make_unique<TextEffector>();
  label->ReadSettings(L);
  if (!label->HasText()) return;
  label->Render(nullptr);
  label_ = std::move(label);
}

void DisplayHitRate::Rebuild(const std::vector<Unit*>& targets, const std::vector<int32_t>& rates) {
  entries_.clear();
  sprites_.clear();
  const float g = GetMapConstants().gridSize;
  float barWidth = 0.0f;
  float barHeight = 0.0f;
  const bool haveBar =
      GetDeviceTextureSize(FindCommonDeviceTexture(kBarTexture), &barWidth, &barHeight);
  for (size_t i = 0; i < targets.size(); ++i) {
    Unit* unit = targets[i];
    if (unit == nullptr) continue;
    const int32_t rate = std::clamp<int32_t>(i < rates.size() ? rates[i] : 0, 0, 999);
    Entry entry;
    entry.unit = unit;
    entry.rate = rate;
    float bx = (static_cast<float>(unit->cell.x) + 0.5f) * g + unit->cellOffset[0];
    float bz = (static_cast<float>(unit->cell.y) + 0.5f) * g + unit->cellOffset[1];
    if (unit->mount != nullptr && unit->mount->IsCarrierPlatform()) bz -= 0.15f * g;

    Quad& label = entry.quads[kLabel];
    label.position = {bx - 0.43f * g, 0.0f, bz + 0.15f * g};
    label.scale = kBarScale;
    label.priority = kPriorityLabel;
    Quad& frame = entry.quads[kFrame];
    Quad& fill = entry.quads[kFill];
    frame.position = fill.position = {bx - 0.5f * g, 0.0f, bz + 0.12f * g};
    frame.scale = fill.scale = kBarScale;
    frame.priority = kPriorityFrame;
    fill.priority = kPriorityFill;
    if (haveBar) {
      SetSource(&frame, 0.0f, 0.0f, barWidth, 0.5f * barHeight);
      const float t = static_cast<float>(BarFillWidth(unit->GetHp(), unit->GetMaxHp()));
      SetSource(&fill, 0.0f, 0.5f * barHeight, t, barHeight);
    }

    const int32_t digits[3] = {rate / 100, rate / 10 % 10, rate % 10};
    const float x0 = rate < 100 ? bx - 10.0f : bx;
    const float z0 = bz - 10.0f;
    bool shown = false;
    for (int k = 0; k < 3; ++k) {
      Quad& digit = entry.quads[kHundreds + k];
      digit.scale = kDigitScale;
      digit.priority = kPriorityDigits;
      digit.position = {x0 - 0.6f * g + 23.0f * static_cast<float>(k) + 4.0f, 0.0f, z0 - 8.0f};
      shown = shown || digits[k] != 0 || k == 2;
      if (!shown) continue;
      const float sx = 44.0f * static_cast<float>(digits[k] % 5) + 4.0f;
      const float sy = 48.0f * static_cast<float>(digits[k] / 5) + 4.0f;
      SetSource(&digit, sx, sy, sx + kDigitWidth, sy + kDigitHeight);
    }
    Quad& percent = entry.quads[kPercent];
    percent.scale = kDigitScale;
    percent.priority = kPriorityDigits;
    percent.position = {x0 + 0.35f * g, 0.0f, z0 + 0.1f * g - 8.0f};
    SetSource(&percent, kPercentSource[0], kPercentSource[1], kPercentSource[2], kPercentSource[3]);
    entries_.push_back(entry);
  }
  sprites_.resize(entries_.size());
}

void DisplayHitRate::SetEntryVisible(bool visible, const Unit* unit) {
  for (Entry& entry : entries_) {
    if (entry.unit == unit) entry.hidden = !visible;
  }
}

void DisplayHitRate::Initialize(const TaskParam& param) {
  Task::Initialize(param);
  const TaskRegistry* root = GetRoot();
  const auto* overlay = root != nullptr ? dynamic_cast<const DisplayUnitInformation*>(
                                              root->FindTask(DisplayUnitInformation::kType))
                                        : nullptr;
  flags_ = static_cast<uint8_t>(flags_ & ~kFlagOverlayBars);
  if (overlay != nullptr && overlay->displayMode == DisplayUnitInformation::kModeBars)
    flags_ |= kFlagOverlayBars;
}

void DisplayHitRate::Draw(const TaskParam& param) {
  (void)param;
  rendered_ = 0;
  dav::Texture* digits = FindCommonDeviceTexture(kDigitTexture);
  dav::Texture* bar = FindCommonDeviceTexture(kBarTexture);
  dav::Texture* label = label_ != nullptr ? label_->GetTextTexture().get() : nullptr;
  const int lastPart = IsOverlayShowingBars() ? kPercent : kFill;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (entry.hidden) continue;
    for (int part = kHundreds; part <= lastPart; ++part) {
      const Quad& quad = entry.quads[static_cast<size_t>(part)];
      const bool empty = quad.source[2] <= quad.source[0] || quad.source[3] <= quad.source[1];
      if (part != kLabel && empty) continue;
      dav::Texture* texture = part <= kPercent ? digits : part == kLabel ? label : bar;
      if (DrawGroundSprite(sprites_[i][static_cast<size_t>(part)], texture, quad.source,
                           quad.position, quad.scale, quad.priority, part == kLabel)) {
        ++rendered_;
      }
    }
  }
}

}  // namespace TMap
