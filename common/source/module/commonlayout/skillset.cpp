#include "common/source/module/commonlayout/skillset.h"

#include <algorithm>
#include <cstring>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeExternal;
using LayoutAnime::LayoutNodeFolder;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSprite;
using LayoutAnime::LayoutNodeText;

using Input::kDown;
using Input::kUp;
constexpr uint32_t kInformation = 0x40;
using Input::kCancel;
using Input::kConfirm;
using Input::kSecondPointer;
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kMarqueeMargin = 30.0f;
constexpr float kSlideDistance = 880.0f;
constexpr float kInfoX = 108.0f;
constexpr float kChangeX = 90.0f;
constexpr int kNoSkillSlot = -1;

// Timing keys.
enum : int32_t {
  kRowsIn = 0,
  kRowsOut = 1,
  kInfoSlide = 2,
  kInfoFadeIn = 3,
  kInfoOut = 4,
  kChangeSlide = 5,
  kChangeFadeIn = 6,
  kChangeOut = 7,
};

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The skill a character has set (empty without a character).
Military::SkillRef SetSkillOf(const Military::Character* character) {
  return character != nullptr ? character->getLearnedSkill(character->selectedSkill)
                              : Military::SkillRef();
}

// A skill's name: its record's, else the one of the effect of its code.
const char* SkillName(const Military::SkillRef& skill) {
  if (const char* name = skill.getName()) return name;
  if (skill.isEmpty()) return nullptr;
  return Database::FindAbilityEffect(skill.getEffectCode()).GetName();
}

// The icon of a character's picture (the all-zero id's without one).
Drawing::TextureCache::Entry IconOf(const Military::Character* character) {
  return Drawing::TextureCache::Get(Database::formatSpecId(
      character != nullptr ? character->getPictureId() : Database::SpecId{}));
}

std::string FullWidth(int32_t value) { return Language::ToFullWidthNumber(value, 1, false, true); }

}  // namespace

SkillSet::SkillSet(Military::Character* character, int32_t priority, bool briefing)
    : priority_(priority), character_(character), briefing_(briefing), timings_(this) {}

SkillSet::~SkillSet() {
  timings_.Clear();
  decide_ = nullptr;
  if (package_ != nullptr || added_)
    LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

template <typename T>
T* SkillSet::Node(const char* layout, const char* name) const {
  return package_ != nullptr ? package_->FindNodeOfClass<T>(layout, name) : nullptr;
}

bool SkillSet::LayoutVisible(const char* layout) const {
  const LayoutAnime::LayAniObject* object =
      package_ != nullptr ? package_->FindLayout(layout) : nullptr;
  return object != nullptr && object->IsVisible();
}

void SkillSet::SetRootX(const char* layout, float x) {
  LayoutAnime::LayAniObject* object = package_ != nullptr ? package_->FindLayout(layout) : nullptr;
  if (object != nullptr && object->GetRoot() != nullptr) object->GetRoot()->SetPositionX(x, false);
}

void SkillSet::SetRootAlpha(const char* layout, float alpha) {
  LayoutAnime::LayAniObject* object = package_ != nullptr ? package_->FindLayout(layout) : nullptr;
  if (object != nullptr && object->GetRoot() != nullptr) object->GetRoot()->SetAlpha(alpha, false);
}

float SkillSet::GetRootAlpha(const char* layout) const {
  const LayoutAnime::LayAniObject* object =
      package_ != nullptr ? package_->FindLayout(layout) : nullptr;
  return object != nullptr && object->GetRoot() != nullptr ? object->GetRoot()->GetColor().a : 0.0f;
}

void SkillSet::SetText(const char* layout, const char* node, const std::string& text) {
  if (LayoutNodeText* t = Node<LayoutNodeText>(layout, node)) t->SetTextString(text, false);
}

Military::Group* SkillSet::CharacterGroup() const {
  const Military::Member* member = character_ != nullptr ? character_->getMember() : nullptr;
  return member != nullptr ? member->getGroup() : nullptr;
}

void SkillSet::Open() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  if (manager.FindPackage(kPackageName) == nullptr) {
    const std::string entry = std::string(kPackageName) + ".zip";
    if (const CommonDataManager::DataEntry* zip =
            CommonDataManager::FindCommonZipData(entry.c_str())) {
      manager.AddLayout(zip->data.data(), zip->data.size(), kPackageName);
      added_ = true;
    }
  }
  BuildRows();
}

void SkillSet::BuildRows() {
  rows_.clear();
  Military::Group* group = CharacterGroup();
  Military::Member* member = character_ != nullptr ? character_->getMember() : nullptr;
  raid_ = group != nullptr && group->isRaid();
  if (group != nullptr) {
    if (group->getWarship() == member) {
      for (int slot = 0; slot < 6; ++slot)
        if (const Military::Character* crew = member->getCharacter(slot))
          rows_.push_back({SetSkillOf(crew), true});
    } else if (group->getMaster() == member) {
      rows_.push_back({SetSkillOf(character_), true});
      for (int t = 0; t < group->getTeamCount(); ++t) {
        const Military::GroupTeam* team = group->getTeam(t);
        if (team == nullptr) continue;
        for (int slot = 0; slot < team->getSlotCount(); ++slot)
          if (const Military::Member* m = team->getMember(slot, true))
            rows_.push_back({SetSkillOf(m->getPilot()), true});
      }
    } else if (group->isRaid()) {
      for (int slot = 0; slot < kLearnedSkills; ++slot) {
        const Military::SkillRef skill = character_->getLearnedSkill(slot);
        if (skill.isEmpty()) break;
        rows_.push_back({skill, true});
      }
    }
  }
  // On the map a row needs a placed unit, and is usable only while its
  // skill, used by this character's unit, has a target.
  const GameState::MapUnit* user = character_ != nullptr ? character_->getUnit() : nullptr;
  std::vector<SkillSetRow> kept;
  for (SkillSetRow& row : rows_) {
    if (row.skill.holder == nullptr) continue;
    if (const GameState::MapUnit* unit = row.skill.holder->getUnit()) {
      if (!unit->IsPlaced()) continue;
      std::vector<GameState::MapUnit*> targets;
      if (user != nullptr) user->CollectSkillTargets(row.skill, &targets);
      row.usable = !targets.empty();
    }
    kept.push_back(row);
  }
  rows_ = std::move(kept);
}

std::string SkillSet::GetAreaText() const {
  const Military::Member* member = character_ != nullptr ? character_->getMember() : nullptr;
  const Military::Group* group = CharacterGroup();
  int id = 0;
  if (member != nullptr && member->isWarship()) {
    id = 100164;
  } else if (group != nullptr && group->getMaster() == member) {
    id = 100165;
  } else if (group != nullptr && group->isRaid()) {
    id = 100163;
  }
  const char* text = id != 0 ? CommonDataManager::GetMessage(id) : nullptr;
  return text != nullptr ? text : "";
}

std::string SkillSet::GetUseCountText() const {
  const GameState::MapUnit* unit = character_ != nullptr ? character_->getUnit() : nullptr;
  const Military::Member* member = character_ != nullptr ? character_->getMember() : nullptr;
  const bool master = unit != nullptr && member != nullptr && member->isGroupMaster();
  const int most = raid_ && !master ? 5 : 9;
  const int remaining = most - (unit != nullptr ? unit->GetUsedSkillCount() : 0);
  return FullWidth(remaining) + "／" + FullWidth(most);
}

SkillSet::BuildResult SkillSet::Build() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  package_ = manager.FindPackage(kPackageName);
  if (package_ == nullptr || package_->IsFailed()) {
    package_ = nullptr;
    return BuildResult::kMissing;
  }
  if (!package_->IsReady()) {
    package_ = nullptr;
    return BuildResult::kWaiting;
  }
  package_->SetInputEnable(true, true, nullptr);
  auto place = [this](const char* layout, bool visible, int32_t priority, float x, float y) {
    LayoutAnime::LayAniObject* object = package_->FindLayout(layout);
    if (object == nullptr) return;
    object->SetVisible(visible);
    if (LayoutNodeBase* root = object->GetRoot()) {
      root->SetPriority(priority, false);
      root->SetPosition(x, y, false);
    }
  };
  place(kMainLayout, true, priority_, 0.0f, 0.0f);
  const char* rowLayout = GetRowLayout();
  place(rowLayout, true, priority_ + 35, 972.0f, 128.0f);
  place(raid_ ? kTeamLayout : kRaidLayout, false, priority_ + 35, 972.0f, 128.0f);
  place(kInfoLayout, false, priority_ + 1, kInfoX, 220.0f);
  SetRootAlpha(kInfoLayout, 0.0f);
  place(kChangeLayout, false, priority_ + 1, kChangeX, 120.0f);
  SetRootAlpha(kChangeLayout, 0.0f);

  if (LayoutNodeBase* base = Node<LayoutNodeFolder>(kMainLayout, "BaseForMap"))
    base->SetAlpha(0.0f, false);
  if (LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation")) {
    info->SetVisible(false, false);
    info->SetAlpha(0.0f, false);
  }
  if (LayoutNodeBase* sprite = Node<LayoutNodeSprite>(kMainLayout, "DWBgForMap"))
    sprite->SetVisible(true, false);

  SetupRowList(rowLayout);
  if (raid_) {
    raidBar_ = std::make_unique<CommonScrollBar>(priority_ + 40, 1788.0f, 208.0f,
                                                 static_cast<int32_t>(rows_.size()), kVisibleRows,
                                                 752.0f, 12.0f, 1.0f);
    raidBar_->hideWhenAllFits = true;
  }

  infoNameMarquee_ = std::make_unique<ScrollText>(Node<LayoutNodeText>(kInfoLayout, "CINLabel"),
                                                  kMarqueeSpeed, false);
  infoSkillMarquee_ = std::make_unique<ScrollText>(Node<LayoutNodeText>(kInfoLayout, "SINLabel"),
                                                   kMarqueeSpeed, false);
  if (LayoutNodeText* area = Node<LayoutNodeText>(kInfoLayout, "TALabel")) {
    area->SetVisible(!raid_, false);
    area->SetTextString(GetAreaText(), false);
  }

  changeNameMarquee_ = std::make_unique<ScrollText>(Node<LayoutNodeText>(kChangeLayout, "CNLabel"),
                                                    kMarqueeSpeed, false);
  if (auto* loop = Node<LayoutNodeLoop>(kChangeLayout, "CandidateSkills"))
    loop->SetItemCallback([this](LayoutNodeFolder* item) {
      DrawCandidateItem(static_cast<LayoutNodeLoop*>(item)->GetCurrentIndex());
    });
  if (auto* item = Node<LayoutNodeButton>(kChangeLayout, "SCItemBg")) {
    item->SetCursorEnterCallback([this](LayoutNodeButton*) {
      if (auto* loop = Node<LayoutNodeLoop>(kChangeLayout, "CandidateSkills"))
        OnCandidateHover(loop->GetCurrentIndex());
    });
    item->SetClickCallback(
        [this](LayoutNodeButton*, unsigned int mask) { OnCandidateClick(mask); });
  }
  changeSkillMarquee_ = std::make_unique<ScrollText>(
      Node<LayoutNodeText>(kChangeLayout, "SCSNLabel"), kMarqueeSpeed, true);
  if (auto* status = Node<LayoutNodeButton>(kChangeLayout, "StatusButton"))
    status->SetClickCallback([this](LayoutNodeButton* button, unsigned int mask) {
      if (mask == 1) OnStatusButton(button->GetButtonNumber());
    });
  if (auto* cursor = Node<LayoutNodeExternal>(kChangeLayout, "SCCursor"))
    if (LayoutAnime::LayAniPackage* sub = cursor->GetPackage()) {
      sub->SetFollowsHost(false);
      sub->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
    }
  if (auto* bar = Node<LayoutNodeExternal>(kChangeLayout, "ScrollBar")) {
    candidateBar_ = std::make_unique<CommonScrollBar>(bar->GetPackage());
  } else {
    candidateBar_ = std::make_unique<CommonScrollBar>();
  }
  candidateBar_->priority = priority_ + 6;
  candidateBar_->alpha = 0.0f;
  candidateBar_->hideWhenAllFits = true;

  if (LayoutAnime::LayAniPackage* close = package_->FindSubPackage("Xmark_button")) {
    for (const auto& [name, layout] : close->GetLayouts()) {
      if (auto* button = close->FindNodeOfClass<LayoutNodeButton>(name.c_str(), "Button")) {
        button->SetClickCallback(
            [this](LayoutNodeButton*, unsigned int mask) { OnCloseClick(mask); });
        button->SetAutoState(true);
      }
    }
  }

  RefreshRow();
  package_->SetLoop(true, nullptr);
  package_->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
  mode_ = kBuilt;
  return BuildResult::kBuilt;
}

void SkillSet::SetupRowList(const char* layout) {
  SetText(layout, "AreaLabel", GetAreaText());
  SetText(layout, "UCCount", GetUseCountText());
  rowNameMarquee_ =
      std::make_unique<ScrollText>(Node<LayoutNodeText>(layout, "CNLabel"), kMarqueeSpeed, false);
  const int buttonId = raid_ ? 1 : 0;
  if (auto* loop = Node<LayoutNodeLoop>(layout, "SkillList")) {
    loop->SetItemCallback([this](LayoutNodeFolder* item) {
      DrawRowItem(static_cast<LayoutNodeLoop*>(item)->GetCurrentIndex());
    });
    loop->SetLoopCount(std::min(static_cast<int>(rows_.size()), kVisibleRows), false);
  }
  if (auto* item = Node<LayoutNodeButton>(layout, "SLItemBg")) {
    item->SetCursorEnterCallback([this, layout, buttonId](LayoutNodeButton*) {
      if (auto* loop = Node<LayoutNodeLoop>(layout, "SkillList"))
        OnRowHover(buttonId, loop->GetCurrentIndex());
    });
    item->SetClickCallback([this](LayoutNodeButton*, unsigned int mask) { OnRowClick(mask); });
  }
  rowSkillMarquee_ =
      std::make_unique<ScrollText>(Node<LayoutNodeText>(layout, "SLSNLabel"), kMarqueeSpeed, true);
  if (auto* status = Node<LayoutNodeButton>(layout, "StatusButton"))
    status->SetClickCallback([this, buttonId](LayoutNodeButton*, unsigned int mask) {
      if (mask == 1) OnStatusButton(buttonId);
    });
  if (auto* cursor = Node<LayoutNodeExternal>(layout, "SLCursor"))
    if (LayoutAnime::LayAniPackage* sub = cursor->GetPackage()) {
      sub->SetFollowsHost(false);
      sub->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
    }
}

bool SkillSet::Update(float dt, const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (rows_.empty()) return false;
  switch (mode_) {
    case kNotBuilt: {
      const BuildResult result = Build();
      if (result == BuildResult::kMissing) return false;
      if (result == BuildResult::kWaiting) break;
      [[fallthrough]];
    }
    case kBuilt:
      ShowRows();
      mode_ = kChoosingRow;
      [[fallthrough]];
    case kChoosingRow:
      UpdateRowsInput(buttons, mouse);
      break;
    case kChoosingCandidate:
      UpdateCandidatesInput(buttons, mouse);
      break;
    default:
      break;
  }
  timings_.Update(dt);
  if (rowNameMarquee_ != nullptr) rowNameMarquee_->Update(dt);
  if (rowSkillMarquee_ != nullptr) rowSkillMarquee_->Update(dt);
  if (raid_ && package_ != nullptr) {
    if (auto* chip = Node<LayoutNodeSprite>(kRaidLayout, "CharacterChip"))
      chip->SetTextureRef(IconOf(character_), false);
    if (raidBar_ != nullptr) raidBar_->Update(rowTop_, dt);
  }
  UpdateInformationPanel(dt);
  UpdateChangePanel(dt);
  if (mode_ == kClosing && !HasTiming(kRowsOut) && !HasTiming(kInfoOut)) return false;
  return true;
}

bool SkillSet::IsCancel(const Input::ButtonState& buttons, const Input::MouseState& mouse) const {
  return buttons.IsTriggered(kCancel) || (mouse.released & kSecondPointer) != 0 ||
         (requests_ & kCloseRequest) != 0;
}

Military::SkillRef SkillSet::CursorRowSkill() const {
  return rowCursor_ >= 0 && rowCursor_ < static_cast<int>(rows_.size())
             ? rows_[static_cast<size_t>(rowCursor_)].skill
             : Military::SkillRef();
}

void SkillSet::UpdateRowsInput(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (IsTimingActive(kRowsIn) || IsTimingActive(kChangeOut)) return;
  if (TMap::StepListCursor(&rowCursor_, static_cast<int>(rows_.size()), buttons, kUp, kDown,
                           false) != 0) {
    PlaySound("sa00140.hqa");
    RefreshRow();
    TMap::ScrollToShow(&rowTop_, rowCursor_, kVisibleRows);
  }
  if (buttons.IsTriggered(kInformation)) {
    LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation");
    if (info == nullptr || info->IsVisible()) {
      HideInformation(true);
    } else {
      ShowInformation(true);
    }
    return;
  }
  if (IsCancel(buttons, mouse)) {
    requests_ &= static_cast<uint8_t>(~kCloseRequest);
    PlaySound("sa00040.hqa");
    HideRows();
    HideInformation(false);
    mode_ = kClosing;
    return;
  }
  if (buttons.IsTriggered(kConfirm) || (requests_ & kClickRequest) != 0) {
    requests_ &= static_cast<uint8_t>(~kClickRequest);
    const bool exists = rowCursor_ >= 0 && rowCursor_ < static_cast<int>(rows_.size());
    if (exists && rows_[static_cast<size_t>(rowCursor_)].usable) {
      if (briefing_) {
        OpenCandidates();
        mode_ = kChoosingCandidate;
      } else {
        if (decide_) decide_(rows_[static_cast<size_t>(rowCursor_)].skill);
        HideRows();
        mode_ = kClosing;
      }
      HideInformation(false);
      PlaySound("sa00010.hqa");
    } else {
      PlaySound("sa00070.hqa");
    }
  }
}

void SkillSet::OpenCandidates() {
  if (package_ == nullptr || package_->FindLayout(kChangeLayout) == nullptr) return;
  const Military::Character* owner = CursorRowSkill().holder;
  if (owner == nullptr) return;
  setIndex_ = owner->findLearnedSkillIndex(SetSkillOf(owner));
  candidateCursor_ = setIndex_;
  candidates_.clear();
  for (int slot = 0; slot < kLearnedSkills; ++slot) {
    const Military::SkillRef skill = owner->getLearnedSkill(slot);
    if (skill.isEmpty()) break;
    candidates_.push_back(skill);
  }
  SetText(kChangeLayout, "CNLabel", owner->getName() != nullptr ? owner->getName() : "");
  if (changeNameMarquee_ != nullptr) {
    changeNameMarquee_->Setup(kMarqueeMargin);
    changeNameMarquee_->Reset();
  }
  candidateTop_ = 0;
  TMap::ScrollToShow(&candidateTop_, std::max(candidateCursor_, 0), kVisibleRows);
  const int count = static_cast<int>(candidates_.size());
  if (auto* loop = Node<LayoutNodeLoop>(kChangeLayout, "CandidateSkills"))
    loop->SetLoopCount(std::min(count, kVisibleRows), false);
  if (candidateBar_ != nullptr) candidateBar_->SetRange(count, kVisibleRows, 752.0f, 12.0f, 1.0f);
  RefreshCandidate();
  package_->FindLayout(kChangeLayout)->SetVisible(true);
  StartSlide(kChangeSlide, kSlideDistance, kChangeX, kChangeFadeIn);
}

void SkillSet::UpdateCandidatesInput(const Input::ButtonState& buttons,
                                     const Input::MouseState& mouse) {
  if (IsTimingActive(kChangeSlide)) return;
  if (TMap::StepListCursor(&candidateCursor_, static_cast<int>(candidates_.size()), buttons, kUp,
                           kDown, false) != 0) {
    PlaySound("sa00140.hqa");
    RefreshCandidate();
    TMap::ScrollToShow(&candidateTop_, candidateCursor_, kVisibleRows);
  }
  if (buttons.IsTriggered(kInformation)) {
    LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation");
    if (info == nullptr || info->IsVisible()) {
      HideInformation(true);
      ShowRows();
    } else {
      ShowInformation(false);
      HideRows();
    }
    return;
  }
  if (IsCancel(buttons, mouse)) {
    requests_ &= static_cast<uint8_t>(~kCloseRequest);
    PlaySound("sa00040.hqa");
    StartValueTiming(kChangeOut, 0.0f, 0.2f, 0.0f, 1.0f, false);
    HideInformation(false);
    ShowRows();
    mode_ = kChoosingRow;
    return;
  }
  if (buttons.IsTriggered(kConfirm) || (requests_ & kClickRequest) != 0) {
    requests_ &= static_cast<uint8_t>(~kClickRequest);
    const bool inside =
        candidateCursor_ >= 0 && candidateCursor_ < static_cast<int>(candidates_.size());
    const Military::SkillRef candidate =
        inside ? candidates_[static_cast<size_t>(candidateCursor_)] : Military::SkillRef();
    if (candidateCursor_ != setIndex_ && candidate.holder != nullptr) {
      // The rows refer to the live records of the pools.
      const_cast<Military::Character*>(candidate.holder)->selectedSkill =
          static_cast<uint8_t>(candidateCursor_);
      setIndex_ = candidateCursor_;
      rows_[static_cast<size_t>(rowCursor_)].skill = candidate;
      if (decide_) decide_(candidate);
      PlaySound("sa00030.hqa");
    } else {
      PlaySound("sa00070.hqa");
    }
  }
}

void SkillSet::ShowRows() {
  float alpha = 0.0f;
  if (LayoutNodeBase* base = Node<LayoutNodeFolder>(kMainLayout, "BaseForMap")) {
    base->SetVisible(true, false);
    alpha = base->GetColor().a;
  }
  for (const char* layout : {kTeamLayout, kRaidLayout})
    if (std::strcmp(layout, GetRowLayout()) == 0 && package_ != nullptr &&
        package_->FindLayout(layout) != nullptr)
      package_->FindLayout(layout)->SetVisible(true);
  if (raidBar_ != nullptr) raidBar_->alpha = alpha;
  timings_.Remove(TMap::MakeKey(this, kRowsOut));
  StartValueTiming(kRowsIn, 0.0f, 0.1f, alpha, 1.0f, true);
}

void SkillSet::HideRows() {
  LayoutNodeBase* base = Node<LayoutNodeFolder>(kMainLayout, "BaseForMap");
  const float alpha = base != nullptr ? base->GetColor().a : 0.0f;
  if (raidBar_ != nullptr) raidBar_->alpha = alpha;
  StartValueTiming(kRowsOut, 0.0f, 0.1f, alpha, 0.0f, true);
}

void SkillSet::SetRowsAlpha(float alpha, bool visible) {
  if (LayoutNodeBase* base = Node<LayoutNodeFolder>(kMainLayout, "BaseForMap")) {
    base->SetAlpha(alpha, false);
    base->SetVisible(visible, false);
  }
  for (const char* layout : {kTeamLayout, kRaidLayout}) {
    LayoutAnime::LayAniObject* object =
        package_ != nullptr ? package_->FindLayout(layout) : nullptr;
    if (object == nullptr) continue;
    SetRootAlpha(layout, alpha);
    // Only the layout in use shows.
    object->SetVisible(visible && std::strcmp(layout, GetRowLayout()) == 0);
  }
  if (raidBar_ != nullptr) raidBar_->alpha = alpha;
}

void SkillSet::ShowInformation(bool fromRight) {
  LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation");
  LayoutAnime::LayAniObject* panel =
      package_ != nullptr ? package_->FindLayout(kInfoLayout) : nullptr;
  if (info == nullptr || panel == nullptr || IsTimingActive(kInfoOut)) return;
  info->SetVisible(true, false);
  info->SetAlpha(0.0f, false);
  panel->SetVisible(true);
  SetRootAlpha(kInfoLayout, 0.0f);
  StartSlide(kInfoSlide, fromRight ? kSlideDistance : 0.0f, fromRight ? 0.0f : kSlideDistance,
             kInfoFadeIn);
}

void SkillSet::HideInformation(bool withSound) {
  LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation");
  if (info == nullptr || package_->FindLayout(kInfoLayout) == nullptr || !info->IsVisible() ||
      IsTimingActive(kInfoOut))
    return;
  if (withSound) PlaySound("sa00060.hqa");
  timings_.Remove(TMap::MakeKey(this, kInfoSlide));
  float from = info->GetColor().a;
  if (const auto* fade = static_cast<const TMap::TimingParameterFloat*>(
          timings_.Find(TMap::MakeKey(this, kInfoFadeIn))))
    from = fade->GetValue();
  timings_.Remove(TMap::MakeKey(this, kInfoFadeIn));
  StartValueTiming(kInfoOut, 0.0f, 0.2f, from, 0.0f, true);
}

void SkillSet::StartSlide(int idA, float from, float to, int idB) {
  StartValueTiming(idA, 0.0f, 0.2f, from, to, true);
  StartValueTiming(idB, 0.05f, 0.2f, 0.0f, 1.0f, false);
}

void SkillSet::StartValueTiming(int key, float delay, float duration, float from, float to,
                                bool eased) {
  auto timing = std::make_unique<TMap::TimingParameterFloat>(TMap::MakeKey(this, key));
  timing->Set(delay, duration, this, false);
  timing->from = from;
  timing->to = to;
  if (eased) timing->curve = new TMap::Reduce2Curve(true);
  timings_.Add(std::move(timing), true);
}

void SkillSet::OnTiming(TMap::TimingParameter* timing) {
  if (package_ == nullptr) return;
  const float value = static_cast<TMap::TimingParameterFloat*>(timing)->GetValue();
  LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation");
  switch (timing->key.id) {
    case kRowsIn:
      SetRowsAlpha(value, true);
      break;
    case kRowsOut:
      SetRowsAlpha(value, !timing->IsFinished());
      break;
    case kInfoSlide:
      if (info != nullptr) info->SetPositionX(value, false);
      SetRootX(kInfoLayout, kInfoX + value);
      break;
    case kInfoFadeIn:
      if (info != nullptr) info->SetAlpha(value, false);
      SetRootAlpha(kInfoLayout, value);
      break;
    case kInfoOut:
      if (info != nullptr) info->SetAlpha(value, false);
      SetRootAlpha(kInfoLayout, value);
      if (timing->IsFinished()) {
        if (info != nullptr) info->SetVisible(false, false);
        if (LayoutAnime::LayAniObject* panel = package_->FindLayout(kInfoLayout))
          panel->SetVisible(false);
      }
      break;
    case kChangeSlide:
      SetRootX(kChangeLayout, value);
      break;
    case kChangeFadeIn:
      SetRootAlpha(kChangeLayout, value);
      if (candidateBar_ != nullptr) candidateBar_->alpha = value;
      break;
    case kChangeOut: {
      const float t = timing->progress;
      const float alpha = (1.0f - t) * (1.0f - t);
      SetRootAlpha(kChangeLayout, alpha);
      if (candidateBar_ != nullptr) candidateBar_->alpha = alpha;
      if (timing->IsFinished()) {
        if (LayoutAnime::LayAniObject* change = package_->FindLayout(kChangeLayout))
          change->SetVisible(false);
        RefreshRow();
      }
      break;
    }
    default:
      break;
  }
}

void SkillSet::RefreshRow() {
  const Military::SkillRef skill = CursorRowSkill();
  const char* layout = GetRowLayout();
  const char* name = skill.holder != nullptr ? skill.holder->getName() : nullptr;
  SetText(layout, "CNLabel", name != nullptr ? name : "");
  if (rowNameMarquee_ != nullptr) {
    rowNameMarquee_->Setup(kMarqueeMargin);
    rowNameMarquee_->Reset();
  }
  if (rowSkillMarquee_ != nullptr) {
    const char* skillName = SkillName(skill);
    rowSkillMarquee_->SetupWithText(kMarqueeMargin, skillName != nullptr ? skillName : "");
    rowSkillMarquee_->Reset();
  }
  RefreshInformation(name, skill);
}

void SkillSet::RefreshCandidate() {
  const bool inside =
      candidateCursor_ >= 0 && candidateCursor_ < static_cast<int>(candidates_.size());
  const Military::SkillRef skill =
      inside ? candidates_[static_cast<size_t>(candidateCursor_)] : Military::SkillRef();
  if (changeSkillMarquee_ != nullptr) {
    const char* skillName = SkillName(skill);
    changeSkillMarquee_->SetupWithText(kMarqueeMargin, skillName != nullptr ? skillName : "");
    changeSkillMarquee_->Reset();
  }
  RefreshInformation(skill.holder != nullptr ? skill.holder->getName() : nullptr, skill);
}

void SkillSet::RefreshInformation(const char* name, const Military::SkillRef& skill) {
  if (package_ == nullptr || package_->FindLayout(kInfoLayout) == nullptr) return;
  SetText(kInfoLayout, "CINLabel", name != nullptr ? name : "");
  const char* skillName = SkillName(skill);
  SetText(kInfoLayout, "SINLabel", skillName != nullptr ? skillName : "");
  for (ScrollText* marquee : {infoNameMarquee_.get(), infoSkillMarquee_.get()}) {
    if (marquee == nullptr) continue;
    marquee->Setup(kMarqueeMargin);
    marquee->Reset();
  }
  const char* effect = skill.getDescriptionText();
  SetText(kInfoLayout, "EIText", effect != nullptr ? effect : "");
  const char* type = skill.getCategoryText();
  SetText(kInfoLayout, "TypeInfoText", type != nullptr ? type : "");
  const Military::Group* group = CharacterGroup();
  if (group != nullptr && group->isRaid()) {
    const char* target = skill.getText6();
    SetText(kInfoLayout, "TargetInfoText", target != nullptr ? target : "");
  } else {
    SetText(kInfoLayout, "TargetInfoText", skill.getKindText());
  }
}

void SkillSet::DrawRowItem(int repetition) {
  const int index = rowTop_ + repetition;
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const SkillSetRow& row = rows_[static_cast<size_t>(index)];
  const bool cursor = index == rowCursor_;
  const char* layout = GetRowLayout();
  if (auto* item = Node<LayoutNodeButton>(layout, "SLItemBg"))
    item->SetButtonState(cursor ? (row.usable ? 2 : 3) : (row.usable ? 0 : 1));
  if (auto* chip = Node<LayoutNodeSprite>(layout, "SLCChip"))
    chip->SetTextureRef(IconOf(row.skill.holder), false);
  if (auto* icon = Node<LayoutNodeSprite>(layout, "SLSIChip"))
    icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(row.skill.getEffectCode()), false);
  if (auto* label = Node<LayoutNodeText>(layout, "SLSNLabel")) {
    const char* name = SkillName(row.skill);
    label->SetTextString(name != nullptr ? name : "", false);
    if (rowSkillMarquee_ != nullptr) {
      const ScrollText& m = *rowSkillMarquee_;
      label->SetPosition(cursor ? m.GetCurrentX() : m.GetRestX(),
                         cursor ? m.GetCurrentY() : m.GetRestY(), false);
      label->SetAlpha(cursor ? m.GetCurrentAlpha() : m.GetRestAlpha(), false);
    }
  }
  if (LayoutNodeBase* fill = Node<LayoutAnime::LayoutNodeFillRect>(layout, "SLDisabledFill"))
    fill->SetVisible(!row.usable, false);
  const bool marks = cursor && mode_ == kChoosingRow;
  if (LayoutNodeBase* status = Node<LayoutNodeFolder>(layout, "SLStatusButton"))
    status->SetVisible(marks, false);
  if (LayoutNodeBase* mark = Node<LayoutNodeBase>(layout, "SLCursor"))
    mark->SetVisible(marks, false);
}

void SkillSet::DrawCandidateItem(int repetition) {
  const int index = candidateTop_ + repetition;
  if (index < 0 || index >= static_cast<int>(candidates_.size())) return;
  const Military::SkillRef& skill = candidates_[static_cast<size_t>(index)];
  const bool cursor = index == candidateCursor_;
  if (auto* item = Node<LayoutNodeButton>(kChangeLayout, "SCItemBg"))
    item->SetButtonState(cursor ? 2 : 0);
  if (auto* icon = Node<LayoutNodeSprite>(kChangeLayout, "SCSIChip"))
    icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(skill.getEffectCode()), false);
  if (auto* label = Node<LayoutNodeText>(kChangeLayout, "SCSNLabel")) {
    const char* name = SkillName(skill);
    label->SetTextString(name != nullptr ? name : "", false);
    if (changeSkillMarquee_ != nullptr) {
      const ScrollText& m = *changeSkillMarquee_;
      label->SetPosition(cursor ? m.GetCurrentX() : m.GetRestX(),
                         cursor ? m.GetCurrentY() : m.GetRestY(), false);
      label->SetAlpha(cursor ? m.GetCurrentAlpha() : m.GetRestAlpha(), false);
    }
  }
  if (LayoutNodeBase* set = Node<LayoutNodeFolder>(kChangeLayout, "SCSet"))
    set->SetVisible(index == setIndex_, false);
  if (LayoutNodeBase* status = Node<LayoutNodeFolder>(kChangeLayout, "SCStatusButton"))
    status->SetVisible(cursor, false);
  if (LayoutNodeBase* mark = Node<LayoutNodeBase>(kChangeLayout, "SCCursor"))
    mark->SetVisible(cursor, false);
}

void SkillSet::UpdateInformationPanel(float dt) {
  if (!LayoutVisible(kInfoLayout)) return;
  const bool candidate = mode_ == kChoosingCandidate || IsTimingActive(kChangeOut);
  Military::SkillRef skill = CursorRowSkill();
  if (candidate)
    skill = candidateCursor_ >= 0 && candidateCursor_ < static_cast<int>(candidates_.size())
                ? candidates_[static_cast<size_t>(candidateCursor_)]
                : Military::SkillRef();
  if (auto* chip = Node<LayoutNodeSprite>(kInfoLayout, "CIIChip"))
    chip->SetTextureRef(IconOf(skill.holder), false);
  if (auto* icon = Node<LayoutNodeSprite>(kInfoLayout, "SIIChip"))
    icon->SetTextureRef(Drawing::TextureCache::GetSkillIcon(skill.getEffectCode()), false);
  if (infoNameMarquee_ != nullptr) infoNameMarquee_->Update(dt);
  if (infoSkillMarquee_ != nullptr) infoSkillMarquee_->Update(dt);
}

void SkillSet::UpdateChangePanel(float dt) {
  if (!LayoutVisible(kChangeLayout)) return;
  if (changeNameMarquee_ != nullptr) changeNameMarquee_->Update(dt);
  const Military::SkillRef row = CursorRowSkill();
  if (auto* chip = Node<LayoutNodeSprite>(kChangeLayout, "CIChip"))
    chip->SetTextureRef(IconOf(row.holder), false);
  if (changeSkillMarquee_ != nullptr) changeSkillMarquee_->Update(dt);
  if (candidateBar_ != nullptr) candidateBar_->Update(candidateTop_, dt);
}

void SkillSet::OnRowHover(int buttonId, int repetition) {
  if (buttonId != (raid_ ? 1 : 0)) return;
  const int index = rowTop_ + repetition;
  if (index == rowCursor_ || mode_ != kChoosingRow) return;
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  rowCursor_ = index;
  PlaySound("sa00140.hqa");
  RefreshRow();
}

void SkillSet::OnRowClick(uint32_t mask) {
  if (mask == 1 && mode_ == kChoosingRow && (requests_ & kStatusClicked) == 0)
    requests_ |= kClickRequest;
  requests_ &= static_cast<uint8_t>(~kStatusClicked);
}

void SkillSet::OnCandidateHover(int repetition) {
  const int index = candidateTop_ + repetition;
  if (index == candidateCursor_ || index < 0 || index >= static_cast<int>(candidates_.size()))
    return;
  candidateCursor_ = index;
  PlaySound("sa00140.hqa");
  RefreshCandidate();
}

void SkillSet::OnCandidateClick(uint32_t mask) {
  if (mask == 1 && (requests_ & kStatusClicked) == 0) requests_ |= kClickRequest;
  requests_ &= static_cast<uint8_t>(~kStatusClicked);
}

void SkillSet::OnStatusButton(int buttonId) {
  if (LayoutNodeBase* info = Node<LayoutNodeFolder>(kMainLayout, "SkillInformation")) {
    if (buttonId == 0) {
      if (info->IsVisible()) {
        HideInformation(true);
      } else {
        ShowInformation(true);
      }
    } else if (buttonId == 1 && !info->IsVisible()) {
      ShowInformation(false);
      HideRows();
    }
  }
  requests_ |= kStatusClicked;
}

void SkillSet::OnCloseClick(uint32_t mask) {
  if (mask == 1) requests_ |= kCloseRequest;
}

int SkillSet::GetHelpMessageId() const {
  if (mode_ == kChoosingRow) return briefing_ ? 300980 : 305140;
  if (mode_ == kChoosingCandidate) return 301000;
  return -1;
}

void SkillSet::SetInputEnabled(bool on) {
  if (package_ != nullptr) package_->SetInputEnable(on, true, nullptr);
}

void SkillSet::Reopen() {
  if (mode_ == kClosing) mode_ = kBuilt;
}

void SkillSet::Draw() {
  if (package_ == nullptr) return;
  package_->Draw();
  if (raidBar_ != nullptr && LayoutVisible(kRaidLayout)) raidBar_->Draw();
  if (candidateBar_ != nullptr && LayoutVisible(kChangeLayout)) candidateBar_->Draw();
}

}  // namespace CommonLayout
