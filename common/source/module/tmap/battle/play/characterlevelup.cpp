#include "common/source/module/tmap/battle/play/characterlevelup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

constexpr const char* kLevelupLayout = CharacterLevelup::kLayoutName;
constexpr uint32_t kLevelupPadUp = 0x4;
constexpr uint32_t kLevelupPadDown = 0x10;
constexpr uint32_t kLevelupPadDecide = 0x80;
constexpr int32_t kLevelupPriority = 3000;
constexpr float kFadeSeconds = 0.2f;
constexpr float kPopSeconds = 0.2f;
constexpr float kPopInterval = 0.1f;
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kMarqueeMargin = 20.0f;
constexpr float kPortraitShadeAlpha = 0.275f;
// The ability list's geometry: rows of 76 from y 361, the backing 284
// high for three rows.
constexpr float kSkillOffsetY = 361.0f;
constexpr float kSkillRowStep = 76.0f;
constexpr float kSkillBaseHeight = 284.0f;
constexpr float kScrollBarLength = 244.0f;
constexpr float kScrollBarMinThumb = 12.0f;
constexpr float kScrollBarFactor = 0.85f;
constexpr int kStatsPerLoop = 5;
// The stats' names in the message table.
constexpr int32_t kStatNames[2][kStatsPerLoop] = {{100790, 100800, 100810, 100820, 100830},
                                                  {100840, 100841, 100842, 100843, 100850}};
// The nodes of the two stat loops (the first up-folder is spelled so).
struct LoopNodes {
  const char* loop;
  const char* name;
  const char* upSwitch;
  const char* normal;
  const char* total;
  const char* add;
  const char* effect;
  const char* upFolder;
};
constexpr LoopNodes kLoopNodes[2] = {
    {"StatusLoop0", "StatusName0", "IsParameterUp0", "NormalValue0", "TotalValue0", "AddValue0",
     "ParameterEffect0", "ParamaterUp0"},
    {"StatusLoop1", "StatusName1", "IsParameterUp1", "NormalValue1", "TotalValue1", "AddValue1",
     "ParameterEffect1", "ParameterUp1"}};

void PlayLevelupSe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

void SetText(LayAniPackage* package, const char* node, const std::string& text) {
  if (auto* t = package->FindNodeOfClass<LayoutNodeText>(kLevelupLayout, node))
    t->SetText(text.c_str(), false);
}

void ShowNode(LayAniPackage* package, const char* node, bool visible) {
  if (LayoutNodeBase* n = package->FindNode(kLevelupLayout, node)) n->SetVisible(visible, false);
}

void SetSwitch(LayAniPackage* package, const char* node, int index) {
  if (auto* s = package->FindNodeOfClass<LayoutNodeSwitch>(kLevelupLayout, node))
    s->SetSwitchIndex(index, false);
}

void ApplyPop(LayAniPackage* package, const char* effect, const char* upFolder,
              const CharacterLevelup::StatPop& pop) {
  if (LayoutNodeBase* e = package->FindNode(kLevelupLayout, effect)) {
    e->SetScale(pop.scale, pop.scale);
    e->SetAlpha(pop.alpha, false);
  }
  if (LayoutNodeBase* f = package->FindNode(kLevelupLayout, upFolder))
    f->SetPositionY(pop.offsetY, false);
}

LayAniPackage* BoundPackage(const LayoutTask& task) {
  return task.GetLayoutState() == LayoutTask::kLayoutReady ? task.GetPackage() : nullptr;
}

}  // namespace

CharacterLevelup::CharacterLevelup(CellPos cell, Military::Character* character,
                                   const std::array<int32_t, kValueCount>& before,
                                   std::vector<Military::SkillRef> skills, bool playBanner)
    : LayoutTask(kTypeId, true, false),
      character_(character),
      before_(before),
      skills_(std::move(skills)) {
  if (!playBanner) return;
  bannerMade_ = true;
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(kBannerEffect) : std::string();
  TaskRegistry* root = GetRoot();
  if (name.empty() || root == nullptr) return;
  auto* effect = new EffectPlayer(name, cell.x, cell.y, 0);
  effect->SetInputEnabled(false);
  effect->flags |= EffectPlayer::kFlagStartPaused;
  effect->priorityOverride = kBannerPriority;
  banner_ = effect->GetHandle();
  root->AddTask(effect, kPriorityLast);
}

CharacterLevelup::~CharacterLevelup() = default;

void CharacterLevelup::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = -3;
}

void CharacterLevelup::Draw(const TaskParam& param) {
  if (step_ >= kPops) LayoutTask::Draw(param);
}

void CharacterLevelup::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // Without its panel the screen has nothing to show; the battle goes on.
  End();
}

void CharacterLevelup::OnTerminate(const TaskParam& param) {
  (void)param;
  portrait_.reset();
  // A banner still held paused would stay on the map for good.
  if (step_ < kBannerPlaying) {
    if (EffectPlayer* effect = banner_.Get()) effect->End();
  }
}

void CharacterLevelup::OnUpdate(const TaskParam& param) {
  if (nameScroll_ != nullptr) nameScroll_->Update(param.deltaTime);
  if (step_ > kSetUp && scrollBar_ != nullptr) scrollBar_->Update(skillTop_, param.deltaTime);
  LayAniPackage* package = BoundPackage(*this);
  if (package == nullptr) return;
  switch (step_) {
    case kSetUp:
      SetUp();
      break;
    case kPortrait:
      UpdatePortrait();
      break;
    case kBannerStart:
      UpdateBanner(param, false);
      break;
    case kBannerPlaying:
      UpdateBanner(param, true);
      break;
    case kPops: {
      const bool decide =
          param.buttons != nullptr && (param.buttons->triggered & kLevelupPadDecide) != 0;
      const bool click =
          param.mouse != nullptr && (param.mouse->released & Input::kFirstPointer) != 0;
      if (!decide && !click) break;
      if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
      if (LayoutNodeBase* r = package->FindNode(kLevelupLayout, "Root")) r->SetAlpha(1.0f, false);
      pops_.fill(StatPop{0.0f, 0.0f, 0.0f});
      ApplyCommandPop();
      step_ = kSkipped;
      break;
    }
    case kSkipped:
      step_ = kWaiting;
      break;
    case kWaiting:
      UpdateWaiting(param);
      break;
    case kEnd:
      End();
      break;
    default:
      break;
  }
}

void CharacterLevelup::SetUp() {
  LayAniPackage* package = GetPackage();
  package->SetLoop(true, nullptr);
  package->StartAnime(-1, nullptr, 1.0f, false);
  package->SetVisible(true, nullptr);
  if (LayoutNodeBase* root = package->FindNode(kLevelupLayout, "Root")) {
    root->SetPriority(kLevelupPriority, false);
    root->SetAlpha(0.0f, false);
  }
  SetText(package, "BeforeLevel", ToFullWidthNumber(before_[0], 0));
  SetText(package, "AfterLevel", ToFullWidthNumber(character_->level, 0));
  if (auto* name = package->FindNodeOfClass<LayoutNodeText>(kLevelupLayout, "CharacterName")) {
    const char* text = character_->getName();
    name->SetText(text != nullptr ? text : "", false);
    nameScroll_ = std::make_unique<CommonLayout::ScrollText>(name, kMarqueeSpeed, false);
    nameScroll_->Setup(kMarqueeMargin);
    nameScroll_->Reset();
  }
  after_ = ReadLevelupStats(*character_);
  for (int k = 0; k < kStatCount; ++k) {
    delta_[static_cast<size_t>(k)] =
        after_[static_cast<size_t>(k)] - before_[static_cast<size_t>(k + 1)];
  }
  // Command stands apart from the two loops.
  const bool commandUp = delta_[0] > 0;
  SetSwitch(package, "IsCommandUp", commandUp ? 0 : 1);
  const std::string command = ToFullWidthNumber(after_[0], 0);
  SetText(package, commandUp ? "CommandTotalValue" : "CommandNormalValue", command);
  SetText(package, "CommandEffect", command);
  SetText(package, "CommandAddValue", ToFullWidthNumber(delta_[0], 0));
  for (int l = 0; l < 2; ++l) {
    if (auto* loop = package->FindNodeOfClass<LayoutNodeLoop>(kLevelupLayout, kLoopNodes[l].loop)) {
      loop->SetItemCallback([this, l, loop](LayoutAnime::LayoutNodeFolder*) {
        ShowStatRow(l, loop->GetCurrentIndex());
      });
    }
  }
  const int count = static_cast<int>(skills_.size());
  const int rows = std::min(count, kVisibleSkills);
  if (auto* loop = package->FindNodeOfClass<LayoutNodeLoop>(kLevelupLayout, "SkillLoop")) {
    loop->SetLoopCount(rows, false);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { ShowSkillRow(loop->GetCurrentIndex()); });
  }
  const float missing = static_cast<float>(kVisibleSkills - rows);
  ShowNode(package, "SkillOffset", rows > 0);
  if (LayoutNodeBase* offset = package->FindNode(kLevelupLayout, "SkillOffset"))
    offset->SetPositionY(kSkillOffsetY + kSkillRowStep * missing, false);
  if (auto* base = package->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout, "SkillGetBase"))
    base->SetSize(base->GetSize().width, kSkillBaseHeight - kSkillRowStep * missing);
  auto onNext = [this](LayoutNodeButton*, unsigned int mask) {
    if (step_ == kWaiting && mask == Input::kFirstPointer) nextReleased_ = true;
  };
  // Both buttons show their focus under the pointer by themselves.
  if (auto* next = package->FindNodeOfClass<LayoutNodeButton>(kLevelupLayout, "NextButton")) {
    next->SetReleaseCallback(onNext);
    next->SetAutoState(true);
  }
  if (LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button")) {
      button->SetReleaseCallback(onNext);
      button->SetAutoState(true);
    }
  }
  ShowNode(package, "ScrollBarExternal", count > 0);
  if (count > 0) {
    scrollBar_ =
        std::make_unique<CommonLayout::CommonScrollBar>(package->FindSubPackage("scrollBar"));
    scrollBar_->SetRange(count, kVisibleSkills, kScrollBarLength, kScrollBarMinThumb,
                         kScrollBarFactor);
    scrollBar_->hideWhenAllFits = true;
  }
  TaskRegistry* root = GetRoot();
  if (ResourceManager* manager = root != nullptr ? FindResourceManager(root) : nullptr) {
    const std::string picture = Database::formatSpecId(character_->getPictureId());
    portrait_ = manager->LoadTextureDictionary(picture.c_str(), false, false,
                                               ResourceManager::kDictionaryCharaStatus);
  }
  step_ = kPortrait;
}

void CharacterLevelup::UpdatePortrait() {
  if (portrait_ != nullptr && !portrait_->IsReady() && !portrait_->IsFailed()) return;
  const Drawing::Texture* texture = portrait_ != nullptr ? portrait_->GetTexture(0) : nullptr;
  if (texture == nullptr || texture->texture == nullptr) {
    native::Log("[CharacterLevelup] 画像の読み込みに失敗しました。\n");
  } else {
    LayAniPackage* package = GetPackage();
    if (auto* sprite = package->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout, "CharacterTxd"))
      sprite->SetTexture(texture->texture, 0.0f, false);
    if (auto* shade = package->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout, "CharacterBgTxd"))
      shade->SetTexture(texture->texture, kPortraitShadeAlpha, true);
  }
  step_ = kBannerStart;
}

void CharacterLevelup::UpdateBanner(const TaskParam& param, bool playing) {
  EffectPlayer* effect = banner_.Get();
  if (effect == nullptr) {
    if (!playing && bannerMade_) native::Log("[CharacterLevelup] SSAの読み込みに失敗しました。\n");
    StartFadeIn();
    return;
  }
  if (!playing) {
    if (effect->IsPlaying()) {
      effect->SetPaused(false);
      step_ = kBannerPlaying;
    }
    return;
  }
  const bool decide =
      param.buttons != nullptr && (param.buttons->triggered & kLevelupPadDecide) != 0;
  const bool click = param.mouse != nullptr && (param.mouse->released & Input::kFirstPointer) != 0;
  if (decide || click) effect->Stop();
}

void CharacterLevelup::StartFadeIn() {
  if (TaskRegistry* root = GetRoot())
    root->StartTiming(kTimingFadeIn, 0.0f, kFadeSeconds, this, false, false);
  step_ = kPops;
}

void CharacterLevelup::UpdateWaiting(const TaskParam& param) {
  const int count = static_cast<int>(skills_.size());
  if (param.buttons != nullptr &&
      StepListCursor(&skillTop_, count - (kVisibleSkills - 1), *param.buttons, kLevelupPadUp,
                     kLevelupPadDown, false) != 0) {
    PlayLevelupSe("sa00140.hqa");
    return;
  }
  const bool decide =
      param.buttons != nullptr && (param.buttons->triggered & kLevelupPadDecide) != 0;
  if (decide || nextReleased_) {
    if (TaskRegistry* root = GetRoot())
      root->StartTiming(kTimingFadeOut, 0.0f, kFadeSeconds, this, false, false);
    PlayLevelupSe("sa00010.hqa");
    step_ = kFadingOut;
    return;
  }
  if (scrollBar_ != nullptr) {
    const int32_t top = scrollBar_->CheckInput().resultTop;
    if (top != skillTop_) {
      skillTop_ = top;
      PlayLevelupSe("sa00140.hqa");
    }
  }
}

void CharacterLevelup::ApplyCommandPop() {
  if (LayAniPackage* package = BoundPackage(*this))
    ApplyPop(package, "CommandEffect", "CommandUp", pops_[0]);
}

void CharacterLevelup::OnTiming(TimingParameter* timing) {
  const float p = timing->progress;
  const int32_t id = timing->key.id;
  LayAniPackage* package = BoundPackage(*this);
  LayoutNodeBase* root = package != nullptr ? package->FindNode(kLevelupLayout, "Root") : nullptr;
  if (id == kTimingFadeIn) {
    if (root != nullptr) root->SetAlpha(p, false);
    if (!timing->IsFinished()) return;
    if (TaskRegistry* registry = GetRoot()) {
      for (int i = 0; i < kStatCount; ++i) {
        registry->StartTiming(kTimingPopFirst + i, kPopInterval * static_cast<float>(i),
                              kPopSeconds, this, false, false);
      }
    }
    step_ = kPops;
  } else if (id >= kTimingPopFirst && id < kTimingPopFirst + kStatCount) {
    const int k = id - kTimingPopFirst;
    StatPop& pop = pops_[static_cast<size_t>(k)];
    if (timing->IsFinished()) {
      pop = StatPop{0.0f, 0.0f, 0.0f};
    } else {
      pop.scale = 1.0f + 0.5f * p;
      pop.offsetY = -14.0f * (0.5f - std::fabs(0.5f - p));
      pop.alpha = p < 0.3f ? p + 0.5f : (1.0f - p) * 0.8f / 0.7f;
    }
    if (k == 0) {
      if (timing->IsNew()) PlayLevelupSe("sa00201.hqa");
      ApplyCommandPop();
    }
    if (k == kStatCount - 1 && timing->IsFinished()) step_ = kWaiting;
  } else if (id == kTimingFadeOut) {
    if (root != nullptr) root->SetAlpha(1.0f - p, false);
    if (timing->IsFinished()) step_ = kEnd;
  }
}

void CharacterLevelup::ShowStatRow(int l, int row) {
  LayAniPackage* package = BoundPackage(*this);
  if (package == nullptr || row < 0 || row >= kStatsPerLoop) return;
  const LoopNodes& n = kLoopNodes[l];
  const int k = 1 + l * kStatsPerLoop + row;
  const int32_t delta = delta_[static_cast<size_t>(k)];
  const std::string value = ToFullWidthNumber(after_[static_cast<size_t>(k)], 0);
  const char* name = Database::GetMessageText(kStatNames[l][row]);
  if (name[0] != '\0') SetText(package, n.name, name);
  SetSwitch(package, n.upSwitch, delta > 0 ? 0 : 1);
  SetText(package, delta > 0 ? n.total : n.normal, value);
  SetText(package, n.add, ToFullWidthNumber(delta, 0));
  SetText(package, n.effect, value);
  ApplyPop(package, n.effect, n.upFolder, pops_[static_cast<size_t>(k)]);
}

void CharacterLevelup::ShowSkillRow(int row) {
  LayAniPackage* package = BoundPackage(*this);
  const size_t index = static_cast<size_t>(skillTop_ + row);
  if (package == nullptr || row < 0 || index >= skills_.size()) return;
  const Military::SkillRef& skill = skills_[index];
  const char* name = skill.getName();
  SetText(package, "SkillName", name != nullptr ? name : "");
  if (auto* icon = package->FindNodeOfClass<LayoutNodeSprite>(kLevelupLayout, "SkillIcon"))
    icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(skill.getEffectCode()), true);
}

}  // namespace TMap
