#include "common/source/module/tmap/effect/newdamageeffect.h"

#include <numeric>
#include <utility>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr int32_t kHideHelpLine = -3;
constexpr int kPopUpAnimation = 1;
// Layout seconds: one running total per frame of 1/30 s; the count starts
// at (kCountStartFrames - 2 x abilities) / 60 and the fade follows
// kCountHold after the last total's turn.
constexpr float kCountStep = 1.0f / 30.0f;
constexpr float kCountStartFrames = 54.0f;
constexpr float kCountHold = 1.6666666f;
constexpr float kHoldTime = 0.8f;
constexpr float kFadeTime = 0.2f;
constexpr const char* kUnknownAbilityFallback = "w05855";

template <typename Node>
Node* Find(LayoutAnime::LayAniPackage* package, const char* node) {
  return package->FindNodeOfClass<Node>(NewDamageEffect::kLayoutName, node);
}

void SetNumber(LayoutAnime::LayAniPackage* package, const char* node, int value) {
  if (auto* number = Find<LayoutAnime::LayoutNodeNumber>(package, node)) {
    number->SetValue(value, true);
  }
}

void SetShown(LayoutAnime::LayAniPackage* package, const char* node, bool shown) {
  if (LayoutAnime::LayoutNodeBase* base =
          package->GetNodeBase(NewDamageEffect::kLayoutName, node)) {
    base->SetVisible(shown, true);
  }
}

}  // namespace

NewDamageEffect::NewDamageEffect(const MapObject* unit, int32_t hitCount, int32_t damage,
                                 std::vector<int32_t> abilityValues,
                                 std::vector<uint16_t> abilityIds, float speed, bool showAsGiven)
    : Task(TaskType::kNone, true),
      unit_(unit),
      hitCount_(hitCount),
      damage_(damage),
      speed_(speed),
      abilityValues_(std::move(abilityValues)),
      abilityIds_(std::move(abilityIds)),
      flags_(showAsGiven ? kFlagShowAsGiven : 0) {
  // Every listed ability needs its amount.
  if (abilityValues_.size() < abilityIds_.size()) abilityValues_.resize(abilityIds_.size(), 0);
}

NewDamageEffect::~NewDamageEffect() = default;

std::string NewDamageEffect::AbilityName(uint16_t id) {
  const Database::AbilityEffectSpec ability = Database::FindAbilityEffect(id);
  if (ability) {
    if (const char* name = ability.GetName()) return name;
  }
  const Language::StringTable* messages = Language::FindTable("messagestring");
  if (messages == nullptr) return {};
  const char* text = messages->Find(static_cast<uint32_t>(kUnknownAbilityMessage));
  return text != nullptr ? text : kUnknownAbilityFallback;
}

void NewDamageEffect::Initialize(const TaskParam& param) {
  (void)param;
  if (speed_ <= 0.0f) speed_ = 1.0f;
  if ((flags_ & kFlagShowAsGiven) == 0) {
    damage_ -= std::accumulate(abilityValues_.begin(), abilityValues_.end(), 0);
    int32_t total = damage_;
    runningTotals_.clear();
    for (const int32_t value : abilityValues_) {
      total += value;
      runningTotals_.push_back(total);
    }
  }
  countStart_ = (kCountStartFrames - 2.0f * static_cast<float>(abilityIds_.size())) / 60.0f;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  for (int number = 0;; ++number) {
    layoutName_ = kLayoutName + std::to_string(number);
    if (layouts.FindPackage(layoutName_.c_str()) == nullptr) break;
  }
  registered_ = AddMapLayoutPackage(kLayoutName, layoutName_.c_str());
  if (!registered_) {
    native::Log("[TMap::NewDamageEffect] %s がありません。\n", kLayoutName);
    End();
  }
}

LayoutAnime::LayAniPackage* NewDamageEffect::GetPackage() const {
  if (!registered_) return nullptr;
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(layoutName_.c_str());
  return package != nullptr && package->IsReady() ? package : nullptr;
}

void NewDamageEffect::Start(LayoutAnime::LayAniPackage* package) {
  package->SetVisible(true, nullptr);
  package->SetLoop(false, nullptr);
  package->SetAnime(kPopUpAnimation, nullptr, 0.0f, true, false, 1.0f, false);
  package->SetSpeed(speed_, nullptr);
  SetShown(package, "IsVisibleHitCount", hitCount_ > 0);
  SetNumber(package, "HitNumber", hitCount_);
  SetNumber(package, "DamageNumber", damage_);
  if (auto* loop = Find<LayoutAnime::LayoutNodeLoop>(package, "AbilityLoop")) {
    loop->SetLoopCount(kAbilityRows, true);
    loop->SetItemCallback([this, package, loop](LayoutAnime::LayoutNodeFolder*) {
      ShowAbilityRow(package, loop->GetCurrentIndex());
    });
  }
  step_ = abilityIds_.empty() ? 2 : 1;
}

void NewDamageEffect::ShowAbilityRow(LayoutAnime::LayAniPackage* package, int32_t index) {
  // The abilities fill the last rows, the newest at the bottom.
  const int32_t a = index + static_cast<int32_t>(abilityIds_.size()) - kAbilityRows;
  SetShown(package, "IsVisibleAbility", a >= 0);
  if (a < 0) return;
  const std::string name = AbilityName(abilityIds_[static_cast<size_t>(a)]);
  const int32_t value = abilityValues_[static_cast<size_t>(a)];
  const bool minus = value < 1;
  if (auto* sign = Find<LayoutAnime::LayoutNodeSwitch>(package, "IsPlus")) {
    sign->SetSwitchIndex(minus ? 1 : 0, true);
  }
  SetNumber(package, minus ? "MinusNumber" : "PlusNumber", value < 0 ? -value : value);
  if (auto* text =
          Find<LayoutAnime::LayoutNodeText>(package, minus ? "MinusAbility" : "PlusAbility")) {
    text->SetText(name.c_str(), true);
  }
}

void NewDamageEffect::Update(const TaskParam& param) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  switch (step_) {
    case 0:
      if (package != nullptr) {
        Start(package);
      } else if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(layoutName_.c_str())) {
        // Reported where it failed; nothing to show.
        End();
      }
      break;
    case 1: {
      if (package == nullptr || !package->IsAnimePlaying(kLayoutName)) {
        step_ = 3;
        break;
      }
      const LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayoutName, "Root");
      const float now = root != nullptr ? root->GetAnimeTime() : 0.0f;
      if (now > static_cast<float>(countIndex_) * kCountStep + countStart_) {
        if (countIndex_ < runningTotals_.size()) {
          SetNumber(package, "DamageNumber", runningTotals_[countIndex_]);
          ++countIndex_;
        } else if (now > static_cast<float>(runningTotals_.size()) * kCountStep + kCountHold) {
          step_ = 3;
        }
      }
      break;
    }
    case 2:
      elapsed_ += speed_ * param.deltaTime;
      if (elapsed_ > kHoldTime) {
        elapsed_ = 0.0f;
        step_ = 3;
      }
      break;
    default:
      elapsed_ += speed_ * param.deltaTime;
      if (package != nullptr) {
        if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayoutName, "Root")) {
          root->SetAlpha(1.0f - elapsed_ / kFadeTime, true);
        }
      }
      if (elapsed_ > kFadeTime) End();
      break;
  }
}

void NewDamageEffect::Draw(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (step_ <= 0 || package == nullptr) return;
  if (unit_ != nullptr) {
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayoutName, "Root")) {
      const dav::math::Vector2 screen = unit_->cell.ToScreen(true);
      root->SetPosition(screen.x, screen.y, true);
    }
  }
  package->Draw();
}

void NewDamageEffect::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (registered_) {
    LayoutAnime::GetGlobalManager().RemoveLayout(layoutName_.c_str(), false);
    registered_ = false;
  }
}

void NewDamageEffect::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHideHelpLine;
}

}  // namespace TMap
