#include "common/source/module/topmenu/newgetinfo.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/questconditions.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/topmenu/screens_internal.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace TopMenu {
namespace {

using Input::kDown;
using Input::kUp;
constexpr uint32_t kIconButton = 0x40;
// The embedded button packages: the return button and the condition
// panel's close mark.
constexpr const char* kReturnButton = "return_button";
constexpr const char* kCloseButton = "Xmark_button";
using Input::kCancel;
using Input::kConfirm;
using Input::kFirstPointer;
using Input::kSecondPointer;
using Screens::kCancelSound;
using Screens::kCursorSound;
using Screens::kDecideSound;
constexpr int32_t kQuestSource = 2;
// A content pack whose rewards go straight into the capture list.
constexpr uint32_t kDirectDelivery = 2;
constexpr float kPageSlideSeconds = 0.2f;
constexpr float kConditionFadeSeconds = 0.2f;
constexpr float kHeadingSeconds = 2.16f;
constexpr int32_t kItemAmountMessage = 103222;
constexpr int32_t kQuestStageMessage = 106850;
using Screens::kMarqueeSpeed;

// The quest of a quest reward, none for other sources.
Database::Quest QuestOf(int32_t sourceKind, int32_t sourceValue) {
  if (sourceKind != kQuestSource) return Database::Quest(nullptr);
  return Database::FindQuest(static_cast<uint16_t>(sourceValue));
}

bool IsMultiReward(const Database::Quest& quest) { return quest && quest.HasMultipleChoices(); }

bool IsDirectDelivery(const Database::Quest& quest) {
  return quest && DlcList::GetType(DlcList::Find(quest.GetContentPack())) == kDirectDelivery;
}

// Master texts are null while their table is not loaded.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

template <typename Node>
void SetNodeAlpha(Node* node, float alpha) {
  if (node != nullptr) node->SetAlpha(alpha, false);
}

}  // namespace

bool IsStorableCapture(const Database::SpecId& id) {
  return Briefing::BBCaptureList::IsOptionPart(id) ||
         static_cast<bool>(Database::FindMachineSpec(id));
}

std::vector<Database::SpecId>& PendingDirectAcquisitions() {
  static std::vector<Database::SpecId> pending;
  return pending;
}

bool DeliverDirectAcquisitions() {
  std::vector<Database::SpecId>& pending = PendingDirectAcquisitions();
  const int32_t room =
      Briefing::BBCaptureList::GetCapacity() - Briefing::BBCaptureList::CountByKind(0);
  if (room < static_cast<int32_t>(pending.size())) return false;
  std::vector<Database::SpecId> kept;
  for (const Database::SpecId& id : pending) {
    if (Briefing::BBCaptureList::AddListDirect(id) >= 0) {
      Briefing::ProfileListUnits::AddList(id);
    } else if (IsStorableCapture(id)) {
      kept.push_back(id);
    }
  }
  pending = std::move(kept);
  return pending.empty();
}

// ---- Taking the pending acquisitions ---------------------------------------------

bool NewGetInfo::HasNewAcquisitions() {
  while (Quests::checkQuestConditions(nullptr, nullptr)) {
  }
  Database::SpecId id;
  for (int i = 0; i < 100; ++i) {
    if (!Briefing::GetPendingSpec(i, nullptr, &id)) continue;
    const char kind = id.GetKind();
    if (kind == 'U' || kind == 'W' || kind == 'C') return true;
  }
  for (int i = 0; i < 20; ++i) {
    if (Briefing::GetPendingOptionPart(i, nullptr, nullptr)) return true;
    if (Briefing::GetPendingItems(i, nullptr, nullptr)) return true;
  }
  return false;
}

bool NewGetInfo::TakePendingAcquisitions(Pages* pages) {
  bool baseGame = false;
  Briefing::PendingSource source{};
  Database::SpecId id;
  for (int i = 0; i < 100; ++i) {
    if (!Briefing::GetPendingSpec(i, &source, &id)) continue;
    const Database::Quest quest = QuestOf(source.kind, source.parameter);
    Entry entry;
    entry.sourceKind = source.kind;
    entry.sourceValue = source.parameter;
    entry.specId = id;
    int32_t page = kUnitPage;
    switch (id.GetKind()) {
      case 'U': {
        const Database::MachineSpec spec = Database::FindMachineSpec(id);
        entry.kind = kUnit;
        entry.sortKey = spec ? spec.GetContentPack() : 0;
        if (spec && spec.IsSfs()) {
          Briefing::RegisterSfsProduct(id, true);
        } else {
          Briefing::RegisterUnitProduct(id, true);
        }
        break;
      }
      case 'W': {
        const Database::MachineSpec spec = Database::FindMachineSpec(id);
        entry.kind = kWarship;
        entry.sortKey = spec ? spec.GetContentPack() : 0;
        page = kWarshipPage;
        Briefing::RegisterWarshipProduct(id, true);
        break;
      }
      case 'C': {
        const Database::CharacterSpec spec = Database::FindCharacterSpec(id);
        entry.kind = kCharacter;
        entry.sortKey = spec ? spec.GetContentPack() : 0;
        page = kCharacterPage;
        Briefing::AddCharacterProfile(id);
        Briefing::ProductListCharas::AddList(id);
        break;
      }
      default:
        // Nothing the notice knows how to show.
        continue;
    }
    if (entry.sortKey == 0) baseGame = true;
    if (IsMultiReward(quest)) page = kQuestRewardPage;
    if (IsDirectDelivery(quest)) PendingDirectAcquisitions().push_back(id);
    (*pages)[static_cast<size_t>(page)].push_back(entry);
  }
  uint16_t part = 0;
  for (int i = 0; i < 20; ++i) {
    if (!Briefing::GetPendingOptionPart(i, &source, &part)) continue;
    const Database::Quest quest = QuestOf(source.kind, source.parameter);
    const Database::AbilitySpec spec = Database::FindAbilitySpec(part);
    Entry entry;
    entry.kind = kOptionPart;
    entry.sourceKind = source.kind;
    entry.sourceValue = source.parameter;
    entry.item = part;
    entry.sortKey = spec ? spec.GetContentPack() : 0;
    if (entry.sortKey == 0) baseGame = true;
    if (IsMultiReward(quest)) {
      if (IsDirectDelivery(quest)) {
        Briefing::AddOptionPartProduct(part, false);
        // The capture list holds an option part as a zero first word and
        // the part id.
        PendingDirectAcquisitions().push_back(Database::SpecId{0, part});
      }
      (*pages)[kQuestRewardPage].push_back(entry);
    } else {
      Briefing::AddOptionPartProduct(part, false);
      (*pages)[kOptionPartPage].push_back(entry);
    }
  }
  uint16_t amount = 0;
  for (int i = 0; i < 20; ++i) {
    if (!Briefing::GetPendingItems(i, &source, &amount)) continue;
    const Database::Quest quest = QuestOf(source.kind, source.parameter);
    Entry entry;
    entry.kind = kItems;
    entry.sourceKind = source.kind;
    entry.sourceValue = source.parameter;
    entry.item = amount;
    Briefing::AddTimeItems(amount);
    (*pages)[IsMultiReward(quest) ? kQuestRewardPage : kItemPage].push_back(entry);
  }
  std::stable_sort((*pages)[kQuestRewardPage].begin(), (*pages)[kQuestRewardPage].end(),
                   [](const Entry& a, const Entry& b) {
                     if (a.kind != b.kind) return a.kind < b.kind;
                     return a.sortKey < b.sortKey;
                   });
  Briefing::ClearPending();
  return baseGame;
}

// ---- The screen --------------------------------------------------------------------

NewGetInfo::NewGetInfo() = default;
NewGetInfo::~NewGetInfo() = default;

void NewGetInfo::Start() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  Quests::TakeDispatchQuestBaseline();
  UserBgm::Refresh();
}

void NewGetInfo::SetHelpCode(int32_t code) const {
  if (auto* bg = static_cast<TopMenuBG*>(GetTask(kScreenBG))) bg->SetBackgroundCode(code);
}

int NewGetInfo::PagePosition() const {
  const auto it = std::find(pageList_.begin(), pageList_.end(), page_);
  return it == pageList_.end() ? 0 : static_cast<int>(it - pageList_.begin());
}

void NewGetInfo::SetUp() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  package_ = manager.FindPackage(kPackageName);
  if (package_ != nullptr)
    scrollBar_ =
        std::make_unique<CommonLayout::CommonScrollBar>(package_->FindSubPackage("scrollBar"));
  // The acquisitions are registered even when the notice cannot be shown.
  do {
    if (TakePendingAcquisitions(&pages_)) collectionChanged_ = true;
  } while (Quests::checkQuestConditions(nullptr, nullptr));
  built_ = true;
  pageList_.clear();
  for (int page = 0; page < kPageCount; ++page) {
    counts_[static_cast<size_t>(page)] =
        static_cast<int32_t>(pages_[static_cast<size_t>(page)].size());
    if (counts_[static_cast<size_t>(page)] > 0) pageList_.push_back(page);
  }
  if (pageList_.empty() || package_ == nullptr) {
    EndTask(kSelf, -1);
    Task()->StartFade(true, 0.5f, false);
    state_ = kEnded;
    return;
  }
  page_ = pageList_.front();
  marquees_[0].node = "UnitName";
  marquees_[1].node = "QuestName";
  for (Marquee& marquee : marquees_) {
    if (auto* text = package_->GetNodeText(kLayoutName, marquee.node)) {
      const LayoutAnime::Vec2 rest = text->GetPosition();
      marquee.restX = marquee.x = rest.x;
      marquee.restY = rest.y;
      marquee.restAlpha = marquee.alpha = text->GetColor().a;
    }
  }
  package_->SetAnime(2, nullptr, 0.0f, false, false, 1.0f, false);
  if (auto* loop = package_->GetNodeLoop(kLayoutName, "ListLoop")) {
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      FillRow(node->AsLoop()->GetCurrentIndex());
    });
    loop->SetLoopCount(std::min(counts_[static_cast<size_t>(page_)], kVisibleRows), true);
  }
  BindButtons();
  SetNodeAlpha(package_->GetNodeBase(kLayoutName, "ReturnExternal"), 0.0f);
  for (const char* name : {"cursor_anime", "icon_new"}) {
    if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage(name)) {
      sub->SetFollowsHost(false);
      sub->SetAnime(0, nullptr, -1.0f, true, true, 1.0f, false);
    }
  }
  Task()->StartFade(true, 0.5f, false);
  ShowPage();
  state_ = kFadeIn;
}

void NewGetInfo::BindButtons() {
  auto bind = [](LayoutAnime::LayoutNodeButton* button,
                 LayoutAnime::LayoutNodeButton::ButtonCallback callback) {
    if (button == nullptr) return;
    button->SetAutoState(true);
    button->SetClickCallback(std::move(callback));
  };
  bind(package_->GetNodeButton(kLayoutName, "OKButton"),
       [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnOk(mask); });
  bind(package_->GetNodeButton(kLayoutName, "IconButton"),
       [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnIcon(mask); });
  // Each embedded button package holds its button in its own layout, named
  // like the package.
  if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage(kReturnButton))
    bind(sub->GetNodeButton(kReturnButton, "Button"),
         [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnReturn(mask); });
  if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage(kCloseButton))
    bind(sub->GetNodeButton(kCloseButton, "Button"),
         [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) { OnCloseMark(mask); });
  if (auto* row = package_->GetNodeButton(kLayoutName, "ListButton")) {
    row->SetAutoState(false);
    row->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kInput) return;
      auto* loop = package_->GetNodeLoop(kLayoutName, "ListLoop");
      if (loop == nullptr) return;
      const int entry = top_ + loop->GetCurrentIndex();
      if (entry == cursor_ || entry < 0 || entry >= static_cast<int>(shown_.size())) return;
      cursor_ = entry;
      UpdateDetail();
      PlaySe(kCursorSound);
    });
  }
}

void NewGetInfo::OnOk(uint32_t mask) {
  if (state_ == kInput && mask == kFirstPointer) input_ |= kOkClicked;
}
void NewGetInfo::OnReturn(uint32_t mask) {
  if (state_ == kInput && mask == kFirstPointer) input_ |= kReturnClicked;
}
void NewGetInfo::OnCloseMark(uint32_t mask) {
  if (state_ == kInput && mask == kFirstPointer && conditionAlpha_ >= 1.0f) input_ |= kCloseClicked;
}
void NewGetInfo::OnIcon(uint32_t mask) {
  if (state_ == kInput && mask == kFirstPointer) input_ |= kIconClicked;
}

void NewGetInfo::ShowPage() {
  shown_ = pages_[static_cast<size_t>(page_)];
  const int32_t count = static_cast<int32_t>(shown_.size());
  if (scrollBar_ != nullptr) scrollBar_->SetRange(count, kVisibleRows, 680.0f, 12.0f, 1.0f);
  cursor_ = 0;
  top_ = 0;
  UpdateDetail();
  if (package_ != nullptr) {
    const bool last = PagePosition() + 1 >= static_cast<int>(pageList_.size());
    if (auto* next = package_->GetNodeSwitch(kLayoutName, "IsButtonNext"))
      next->SetSwitchIndex(last ? 1 : 0, false);
    SetNodeAlpha(package_->GetNodeBase(kLayoutName, "ReturnExternal"),
                 PagePosition() == 0 ? 0.0f : 1.0f);
  }
  SetHelpCode(kHelpCodes[page_]);
}

void NewGetInfo::UpdateDetail() {
  // The row callback starts the marquees again for the new cursor row.
  for (Marquee& marquee : marquees_) {
    marquee.scroll.reset();
    marquee.x = marquee.restX;
    marquee.alpha = marquee.restAlpha;
  }
  if (cursor_ < 0 || cursor_ >= static_cast<int>(shown_.size())) return;
  const Entry& entry = shown_[static_cast<size_t>(cursor_)];
  if (entry.sourceKind == kQuestSource) {
    input_ |= kQuestReward;
  } else {
    input_ &= static_cast<uint8_t>(~kQuestReward);
  }
  if (package_ == nullptr) return;
  if (auto* bromide = package_->GetNodeSwitch(kLayoutName, "BromideSwitch"))
    bromide->SetSwitchIndex(entry.kind, false);
  if (entry.kind == kOptionPart) {
    const Database::AbilitySpec spec = Database::FindAbilitySpec(entry.item);
    if (auto* name = package_->GetNodeText(kLayoutName, "OptionPartsName"))
      name->SetText(spec ? TextOr(spec.GetName()) : "", false);
    if (auto* detail = package_->GetNodeText(kLayoutName, "OptionPartsDetail"))
      detail->SetText(spec ? TextOr(spec.GetDescriptionText()) : "", false);
  } else if (entry.kind <= kCharacter) {
    Database::SpecId picture = entry.specId;
    const char* folder = "data/images/unit_status/";
    if (entry.kind == kCharacter) {
      const Database::CharacterSpec spec = Database::FindCharacterSpec(entry.specId);
      if (spec) picture = spec.GetSecondId();
      folder = "data/images/chara_status/";
    }
    const std::string name = Database::formatSpecId(picture) + "_status";
    if (LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture()) {
      if (!textures->HasTexture(name.c_str()))
        textures->AddTxd((std::string(folder) + name + ".txd").c_str(), 128, false);
    }
  }
  const bool questReward = entry.sourceKind == kQuestSource;
  if (questReward) {
    const Database::Quest quest = Database::FindQuest(static_cast<uint16_t>(entry.sourceValue));
    if (auto* condition = package_->GetNodeText(kLayoutName, "QuestCondition"))
      condition->SetText(quest ? TextOr(quest.GetText()) : "", false);
  }
  if (auto* clear = package_->GetNodeBase(kLayoutName, "IsQuestClear"))
    clear->SetVisible(questReward, false);
  if (auto* panel = package_->GetNodeBase(kLayoutName, "ConditionAnimation"))
    panel->SetPositionY(entry.kind == kOptionPart ? 496.0f : 680.0f, false);
}

void NewGetInfo::FillRow(int repetition) {
  const int index = top_ + repetition;
  if (package_ == nullptr || index < 0 || index >= static_cast<int>(shown_.size())) return;
  const Entry& entry = shown_[static_cast<size_t>(index)];
  static constexpr const char* kChips[] = {"MsChip", "WsChip", "CharacterChip", "OpChip"};
  std::string icon;
  std::string name;
  switch (entry.kind) {
    case kUnit:
    case kWarship: {
      const Database::MachineSpec spec = Database::FindMachineSpec(entry.specId);
      icon = Database::formatSpecId(entry.specId);
      name = spec ? TextOr(spec.GetName()) : "";
      break;
    }
    case kCharacter: {
      const Database::CharacterSpec spec = Database::FindCharacterSpec(entry.specId);
      icon = Database::formatSpecId(entry.specId);
      name = spec ? TextOr(spec.GetLongName()) : "";
      break;
    }
    case kOptionPart: {
      const Database::AbilitySpec spec = Database::FindAbilitySpec(entry.item);
      char text[16];
      std::snprintf(text, sizeof(text), "op%04d", entry.item);
      icon = text;
      name = spec ? TextOr(spec.GetName()) : "";
      break;
    }
    default:
      name =
          SaveLoad::FormatMessageNumber(Database::GetMessageText(kItemAmountMessage), entry.item);
      break;
  }
  if (entry.kind <= kOptionPart) {
    if (auto* chip = package_->GetNodeSprite(kLayoutName, kChips[entry.kind]))
      chip->SetTextureRef(Drawing::TextureCache::Get(icon), true);
  }
  PlaceMarquee(&marquees_[0], index == cursor_, name);
  if (auto* chips = package_->GetNodeSwitch(kLayoutName, "ChipSwitch"))
    chips->SetSwitchIndex(entry.kind, false);
  const bool questReward = entry.sourceKind == kQuestSource;
  std::string questText;
  if (questReward) {
    const Database::Quest quest = Database::FindQuest(static_cast<uint16_t>(entry.sourceValue));
    const int32_t stageId = quest ? static_cast<int32_t>(Database::CheckQuestSeries(quest)) : 0;
    const Database::Stage stage =
        stageId != 0 ? Database::FindStage(stageId, false) : Database::Stage(nullptr);
    questText = SaveLoad::FormatMessageText(Database::GetMessageText(kQuestStageMessage),
                                            stage ? Database::GetStageTitle(stage) : nullptr);
  }
  PlaceMarquee(&marquees_[1], index == cursor_, questText);
  if (auto* clearType = package_->GetNodeSwitch(kLayoutName, "ClearTypeSwitch"))
    clearType->SetSwitchIndex(entry.sourceKind, false);
  if (auto* button = package_->GetNodeButton(kLayoutName, "ListButton"))
    button->SetButtonState(index == cursor_ ? 2 : 0);
  if (auto* mark = package_->GetNodeBase(kLayoutName, "IsVisibleIcon"))
    mark->SetVisible(index == cursor_ && questReward, false);
}

void NewGetInfo::PlaceMarquee(Marquee* marquee, bool cursorRow, const std::string& text) {
  LayoutAnime::LayoutNodeText* node =
      marquee->node != nullptr ? package_->GetNodeText(kLayoutName, marquee->node) : nullptr;
  if (node == nullptr) return;
  node->SetText(text.c_str(), false);
  if (cursorRow && marquee->scroll == nullptr) {
    node->SetPosition(marquee->restX, marquee->restY, false);
    node->SetAlpha(marquee->restAlpha, false);
    marquee->scroll = std::make_unique<CommonLayout::ScrollText>(node, kMarqueeSpeed, false);
    marquee->scroll->SetupWithText(0.0f, text.c_str());
    marquee->scroll->Reset();
  }
  node->SetPosition(cursorRow ? marquee->x : marquee->restX, marquee->restY, false);
  node->SetAlpha(cursorRow ? marquee->alpha : marquee->restAlpha, false);
}

void NewGetInfo::UpdateMarquees(float dt) {
  for (Marquee& marquee : marquees_) {
    if (marquee.scroll == nullptr) continue;
    auto* node = package_->GetNodeText(kLayoutName, marquee.node);
    if (node == nullptr) continue;
    node->SetPosition(marquee.x, marquee.restY, false);
    node->SetAlpha(marquee.alpha, false);
    marquee.scroll->Update(dt);
    marquee.x = node->GetPosition().x;
    marquee.alpha = node->GetColor().a;
  }
}

void NewGetInfo::MoveCursor(int step) {
  const int count = static_cast<int>(shown_.size());
  if (count == 0 || step == 0) return;
  const int before = cursor_;
  cursor_ = WrapIndex(cursor_, step, count);
  if (cursor_ < top_) top_ = cursor_;
  if (cursor_ >= top_ + kVisibleRows) top_ = cursor_ - kVisibleRows + 1;
  if (cursor_ != before) {
    UpdateDetail();
    PlaySe(kCursorSound);
  }
}

void NewGetInfo::HandleInput(const BriefingTask::BriefingTaskParam& param) {
  const int step = Input::GetButtonAxis(param.buttons.repeat, kUp, kDown);
  if (step != 0) {
    MoveCursor(step);
    return;
  }
  const int position = PagePosition();
  if ((param.buttons.triggered & kConfirm) != 0 || (input_ & kOkClicked) != 0) {
    input_ &= static_cast<uint8_t>(~kOkClicked);
    PlaySe(kDecideSound);
    if (position + 1 >= static_cast<int>(pageList_.size())) {
      EndTask(kSelf, -1);
      state_ = kEnded;
      return;
    }
    input_ &= static_cast<uint8_t>(~kConditionOpen);
    nextPage_ = pageList_[static_cast<size_t>(position + 1)];
    pageTimer_ = 0.0f;
    state_ = kPageOut;
    return;
  }
  const bool back = (param.buttons.triggered & kCancel) != 0 ||
                    (param.mouse.triggered & kSecondPointer) != 0 || (input_ & kReturnClicked) != 0;
  if (back) {
    input_ &= static_cast<uint8_t>(~kReturnClicked);
    if (position > 0) {
      input_ &= static_cast<uint8_t>(~kConditionOpen);
      nextPage_ = pageList_[static_cast<size_t>(position - 1)];
      pageTimer_ = 0.0f;
      state_ = kPageOut;
      PlaySe(kCancelSound);
    }
    return;
  }
  if ((param.buttons.triggered & kIconButton) != 0 || (input_ & kIconClicked) != 0) {
    input_ &= static_cast<uint8_t>(~kIconClicked);
    if ((input_ & kQuestReward) != 0) {
      input_ ^= kConditionOpen;
      PlaySe(kDecideSound);
    }
    return;
  }
  if ((input_ & kCloseClicked) != 0) {
    input_ &= static_cast<uint8_t>(~(kConditionOpen | kCloseClicked));
    PlaySe(kDecideSound);
    return;
  }
  if (scrollBar_ != nullptr) {
    const CommonLayout::CommonScrollBar::State& bar = scrollBar_->CheckInput();
    if (bar.resultTop != top_) {
      top_ = bar.resultTop;
      const int before = cursor_;
      cursor_ = std::clamp(cursor_, top_, top_ + kVisibleRows - 1);
      if (cursor_ != before) UpdateDetail();
      PlaySe(kCursorSound);
    }
  }
}

void NewGetInfo::SlideList(float t) {
  if (package_ == nullptr) return;
  if (auto* list = package_->GetNodeBase(kLayoutName, "ListAnimation")) {
    list->SetPositionX(128.0f - 1200.0f * t, false);
    list->SetAlpha(1.0f - t, false);
  }
  if (auto* bromide = package_->GetNodeBase(kLayoutName, "BromideSwitch")) {
    bromide->SetPositionX(500.0f * t, false);
    bromide->SetAlpha(1.0f - t, false);
  }
}

void NewGetInfo::UpdateCondition(float dt) {
  const bool open = (input_ & (kConditionOpen | kQuestReward)) == (kConditionOpen | kQuestReward);
  const float step = dt / kConditionFadeSeconds;
  conditionAlpha_ =
      open ? std::min(1.0f, conditionAlpha_ + step) : std::max(0.0f, conditionAlpha_ - step);
  if (package_ == nullptr) return;
  if (auto* panel = package_->GetNodeBase(kLayoutName, "ConditionAnimation")) {
    panel->SetAlpha(conditionAlpha_, false);
    if (open)
      panel->SetScale(std::min(1.0f, 2.0f * conditionAlpha_),
                      std::max(0.0f, (conditionAlpha_ - 0.5f) * 1.8f) + 0.1f);
  }
}

void NewGetInfo::UpdatePicture() {
  if (package_ == nullptr || cursor_ < 0 || cursor_ >= static_cast<int>(shown_.size())) return;
  const Entry& entry = shown_[static_cast<size_t>(cursor_)];
  static constexpr const char* kPictures[][2] = {
      {"MsTex", "MsShadowTex"}, {"WsTex", "WsShadowTex"}, {"CharacterTex", "CharacterShadowTex"}};
  if (entry.kind > kCharacter) return;
  Database::SpecId picture = entry.specId;
  if (entry.kind == kCharacter) {
    const Database::CharacterSpec spec = Database::FindCharacterSpec(entry.specId);
    if (spec) picture = spec.GetPictureId();
  }
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  const std::string name = Database::formatSpecId(picture) + "_status";
  for (const char* node : kPictures[entry.kind])
    SetSpriteTexture(package_->GetNodeSprite(kLayoutName, node), textures, name);
}

void NewGetInfo::Update(BriefingTask::BriefingTaskParam* param) {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  switch (state_) {
    case kSetUp:
      if (!manager.IsPackageReady(kPackageName) && !manager.IsPackageFailed(kPackageName)) return;
      SetUp();
      if (state_ == kEnded) return;
      break;
    case kFadeIn:
      if (!Task()->IsFadeDone()) break;
      package_->SetLoop(false, nullptr);
      package_->StartAnime(package_->GetCurrentFrame(kLayoutName), nullptr, 1.0f, false);
      state_ = kOpening;
      break;
    case kOpening: {
      const LayoutAnime::LayAniObject* layout = package_->FindLayout(kLayoutName);
      const bool playing = package_->IsAnimePlaying(kLayoutName);
      if (!playing || (layout != nullptr && layout->GetTime() >= kHeadingSeconds)) {
        if (auto* heading = package_->GetNodeSwitch(kLayoutName, "HeadingTextSwitch"))
          heading->SetSwitchIndex(page_ + 1, false);
      }
      if (!playing) state_ = kInput;
      break;
    }
    case kInput:
      HandleInput(*param);
      if (state_ == kEnded) return;
      break;
    case kPageOut:
      pageTimer_ += param->deltaTime;
      SlideList(std::min(1.0f, pageTimer_ / kPageSlideSeconds));
      if (pageTimer_ / kPageSlideSeconds > 1.0f) {
        page_ = nextPage_;
        if (auto* heading = package_->GetNodeSwitch(kLayoutName, "HeadingTextSwitch"))
          heading->SetSwitchIndex(page_ + 1, false);
        if (auto* loop = package_->GetNodeLoop(kLayoutName, "ListLoop"))
          loop->SetLoopCount(std::min(counts_[static_cast<size_t>(page_)], kVisibleRows), true);
        ShowPage();
        pageTimer_ = 0.0f;
        state_ = kPageIn;
      }
      break;
    case kPageIn:
      pageTimer_ += param->deltaTime;
      SlideList(1.0f - std::min(1.0f, pageTimer_ / kPageSlideSeconds));
      if (pageTimer_ / kPageSlideSeconds > 1.0f) {
        if (auto* ok = package_->GetNodeButton(kLayoutName, "OKButton")) ok->SetButtonState(0);
        pageTimer_ = 0.0f;
        state_ = kInput;
      }
      break;
    default:
      return;
  }
  if (state_ > kSetUp) {
    if (scrollBar_ != nullptr) scrollBar_->Update(top_, param->deltaTime);
    UpdateCondition(param->deltaTime);
    UpdatePicture();
    if (package_ != nullptr) UpdateMarquees(param->deltaTime);
  }
}

void NewGetInfo::Draw() {
  if (package_ != nullptr && package_->IsReady()) package_->Draw();
}

void NewGetInfo::End() {
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
  package_ = nullptr;
  if (collectionChanged_)
    GameFlags::SetWord(kCollectionChangedWord, GameFlags::GetWord(kCollectionChangedWord) | 1u);
}

}  // namespace TopMenu
