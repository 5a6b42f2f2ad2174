#include "common/source/module/tmap/effect/animatehpbar.h"

#include <algorithm>

#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/script/luastate.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr const char* kBarTextures[3] = {"HP_bar", "EN_bar", "MP_bar"};
constexpr const char* kLabelScripts[3] = {"HP.luac", "EN.luac", "MP.luac"};
constexpr float kBarScale = 0.5f;
constexpr int32_t kHideHelpLine = -3;
// The GET gauge: its layout's nodes, priority and timings.
constexpr const char* kGetRoot = "Root";
constexpr const char* kGetBarSprite = "BarSprite";
constexpr const char* kGetMax = "GetMax";
constexpr int32_t kGetRootPriority = 2000;
constexpr float kGetBarWidth = 100.0f;
constexpr float kGetFullAfter = 0.6f;
constexpr float kGetFullAnimationTime = 2.0f;
constexpr int kGetFullAnimation = 1;
constexpr int32_t kGetGaugeTutorial = 600080;
constexpr float kGetRootShiftX = -20.0f;

float Ratio(int64_t value, int64_t maximum) {
  if (maximum <= 0) return 0.0f;
  return std::clamp(static_cast<float>(value) / static_cast<float>(maximum), 0.0f, 1.0f);
}

// The package of the GET gauge once it can be drawn.
LayoutAnime::LayAniPackage* GetBarPackage() {
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(AnimateHpBar::kGetBarLayout);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

}  // namespace

AnimateHpBar::AnimateHpBar(int32_t kind, const Unit* unit, int32_t amount, float speed)
    : Task(TaskType::kNone, true), kind_(kind), unit_(unit), speed_(speed) {
  const float g = GetMapConstants().gridSize;
  if (unit_ != nullptr) {
    position_ = {(static_cast<float>(unit_->cell.x) + 0.5f) * g + unit_->cellOffset[0], 0.0f,
                 (static_cast<float>(unit_->cell.y) + 0.5f) * g + unit_->cellOffset[1]};
  }
  if (IsGetGauge()) {
    getGauge_ = std::make_unique<GetGauge>();
    getGauge_->position = position_;
    const int32_t percent = unit_ != nullptr ? unit_->GetGetGaugePercent() : 0;
    getGauge_->from = static_cast<float>(percent + amount) / 100.0f;
    getGauge_->to = std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
    getGauge_->full = static_cast<float>(percent) / 100.0f >= 1.0f;
    return;
  }
  int64_t value = 0;
  int64_t maximum = 0;
  if (unit_ != nullptr) {
    switch (kind_) {
      case kHp:
        value = unit_->GetHp();
        maximum = unit_->GetMaxHp();
        break;
      case kEn:
        value = unit_->GetEn();
        maximum = unit_->GetMaxEn();
        break;
      default: {
        value = unit_->GetMp();
        const Military::Character* pilot = unit_->GetCharacter(0);
        maximum = pilot != nullptr ? pilot->getTensionMax() : 0;
        break;
      }
    }
  }
  startRatio_ = Ratio(value, maximum);
  endRatio_ = Ratio(value - amount, maximum);
  ratio_ = startRatio_;
  barTexture_ = kBarTextures[kind_];
}

AnimateHpBar* AnimateHpBar::FromValue(int32_t kind, const Unit* unit, int32_t value, int32_t amount,
                                      float speed) {
  auto* bar = new AnimateHpBar(kind, unit, amount, speed);
  if (bar->IsGetGauge() || unit == nullptr) return bar;
  const int64_t maximum = kind == kHp   ? unit->GetMaxHp()
                          : kind == kEn ? unit->GetMaxEn()
                          : unit->GetCharacter(0) != nullptr
                              ? unit->GetCharacter(0)->getTensionMax()
                              : 0;
  bar->startRatio_ = Ratio(value, maximum);
  bar->endRatio_ = Ratio(int64_t{value} - amount, maximum);
  bar->ratio_ = bar->startRatio_;
  return bar;
}

AnimateHpBar::~AnimateHpBar() = default;

float AnimateHpBar::FillWidth(float ratio) { return (ratio * 50.0f + 24.0f) * 2.0f; }

void AnimateHpBar::Initialize(const TaskParam& param) {
  (void)param;
  if (IsGetGauge()) {
    layoutHeld_ = AddMapLayoutPackage(kGetBarLayout);
    if (!layoutHeld_) {
      getGauge_->done = true;
      native::Log("[TMap::AnimateHpBar] %s がありません。\n", kGetBarLayout);
      End();
    }
    return;
  }
  SetUpLabel();
}

void AnimateHpBar::SetUpLabel() {
  const char* name = kLabelScripts[kind_];
  const ResourceManager* manager = FindResourceManager(GetRoot());
  uint32_t size = 0;
  const uint8_t* script = manager != nullptr ? manager->GetCommonLuaData(name, &size) : nullptr;
  if (script == nullptr) {
    native::Log("[TMap::AnimateHpBar] %s がありません。\n", name);
    return;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return;
  if (lua.DoBuffer(script, size, name) != LUA_OK) {
    native::Log("[TMap::AnimateHpBar] %s が実行できません。\n", name);
    return;
  }
  auto label = std::make_unique<TextEffector>();
  label->ReadSettings(L);
  if (!label->HasText()) return;
  label->Render(nullptr);
  label_ = std::move(label);
}

void AnimateHpBar::Update(const TaskParam& param) {
  if (IsGetGauge()) {
    UpdateGetGauge(param.deltaTime);
    return;
  }
  elapsed_ += speed_ * param.deltaTime;
  ratio_ = startRatio_ + (endRatio_ - startRatio_) * elapsed_ / kSlideTime;
  if (elapsed_ > kSlideTime) ratio_ = endRatio_;
  if (elapsed_ > kEndTime) End();
}

void AnimateHpBar::UpdateGetGauge(float dt) {
  GetGauge& gauge = *getGauge_;
  if (gauge.done) return;
  LayoutAnime::LayAniPackage* package = GetBarPackage();
  if (package == nullptr && LayoutAnime::GetGlobalManager().IsPackageUnavailable(kGetBarLayout)) {
    // The package failed where it loaded; without it there is nothing to show.
    FinishGetGauge();
    return;
  }
  LayoutAnime::LayoutNodeSprite* bar =
      package != nullptr ? package->GetNodeSprite(kGetBarLayout, kGetBarSprite) : nullptr;
  const auto setWidth = [bar](float ratio) {
    if (bar != nullptr) bar->SetSize(ratio * kGetBarWidth, bar->GetSize().height);
  };
  // The gauge's first-time explanation; the gauge waits for its dialog.
  const auto tutorialCheck = [&gauge] {
    if (IsTutorialShown(kGetGaugeTutorial)) {
      gauge.done = true;
      return;
    }
    RequestTutorial(kGetGaugeTutorial);
    gauge.step = 3;
  };
  switch (gauge.step) {
    case 0: {
      const LayoutAnime::LayAniObject* layout =
          package != nullptr ? package->FindLayout(kGetBarLayout) : nullptr;
      if (layout == nullptr) break;
      package->SetVisible(true, nullptr);
      if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kGetBarLayout, kGetRoot)) {
        root->SetPriority(kGetRootPriority, true);
      }
      setWidth(gauge.from);
      if (LayoutAnime::LayoutNodeBase* max = package->GetNodeBase(kGetBarLayout, kGetMax)) {
        max->SetVisible(gauge.full, true);
      }
      gauge.elapsed = 0.0f;
      gauge.step = 1;
      break;
    }
    case 1:
      if (gauge.elapsed < kSlideTime) {
        setWidth(gauge.from + (gauge.to - gauge.from) * gauge.elapsed / kSlideTime);
      } else if (gauge.elapsed >= kGetFullAfter) {
        setWidth(gauge.to);
        if (!gauge.full) {
          tutorialCheck();
        } else {
          package->SetAnime(kGetFullAnimation, nullptr, 0.0f, true, false, 1.0f, false);
          gauge.elapsed = 0.0f;
          gauge.step = 2;
        }
      } else {
        setWidth(gauge.to);
      }
      break;
    case 2:
      if (gauge.elapsed >= kGetFullAnimationTime) tutorialCheck();
      break;
    case 3: {
      const TaskRegistry* root = GetRoot();
      if (root == nullptr || root->FindTask(TaskType::kTutorialDialog) == nullptr)
        gauge.done = true;
      break;
    }
    default:
      break;
  }
  gauge.elapsed += dt;
  if (gauge.done) FinishGetGauge();
}

void AnimateHpBar::FinishGetGauge() {
  getGauge_->done = true;
  if (layoutHeld_) {
    LayoutAnime::GetGlobalManager().RemoveLayout(kGetBarLayout, false);
    layoutHeld_ = false;
  }
  End();
}

void AnimateHpBar::Draw(const TaskParam& param) {
  (void)param;
  if (IsGetGauge()) {
    DrawGetGauge();
  } else {
    DrawBar();
  }
}

void AnimateHpBar::DrawGetGauge() {
  LayoutAnime::LayAniPackage* package = GetBarPackage();
  if (package == nullptr || getGauge_->step == 0) return;
  const dav::math::Vector2 screen = WorldToScreen(getGauge_->position);
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kGetBarLayout, kGetRoot)) {
    root->SetPosition(screen.x + kGetRootShiftX, screen.y, true);
  }
  package->Draw();
}

void AnimateHpBar::DrawBar() {
  quads_.clear();
  const float g = GetMapConstants().gridSize;
  float w = 0.0f;
  float h = 0.0f;
  if (GetDeviceTextureSize(FindCommonDeviceTexture(barTexture_), &w, &h)) {
    const dav::math::Vector3 corner{position_.x - 0.5f * g, 0.0f, position_.z + 0.12f * g};
    quads_.push_back({barTexture_, {0.0f, 0.0f, w, 0.5f * h}, corner, kBarScale, kPriorityFrame});
    quads_.push_back(
        {barTexture_, {0.0f, 0.5f * h, FillWidth(ratio_), h}, corner, kBarScale, kPriorityFill});
  }
  if (label_ != nullptr) {
    quads_.push_back({"label",
                      {},
                      {position_.x - 0.43f * g, 0.0f, position_.z + 0.15f * g},
                      kBarScale,
                      kPriorityLabel});
  }

  if (sprites_.size() < quads_.size()) sprites_.resize(quads_.size());
  for (size_t i = 0; i < quads_.size(); ++i) {
    const Quad& quad = quads_[i];
    const bool isLabel = quad.texture == std::string_view("label");
    dav::Texture* texture =
        isLabel ? label_->GetTextTexture().get() : FindCommonDeviceTexture(quad.texture);
    DrawGroundSprite(sprites_[i], texture, quad.source, quad.position, quad.scale, quad.priority,
                     isLabel);
  }
}

void AnimateHpBar::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (layoutHeld_) {
    LayoutAnime::GetGlobalManager().RemoveLayout(kGetBarLayout, false);
    layoutHeld_ = false;
  }
}

void AnimateHpBar::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHideHelpLine;
}

}  // namespace TMap
