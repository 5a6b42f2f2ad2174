#include "common/source/module/tmap/battle/play/abilityacquisition.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/battle/restorationbuffer.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/holdabilityeffect.h"
#include "common/source/module/tmap/effect/layoutplayer.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeText;

constexpr const char* kAbilityAcquisitionLayout = CharacterAbilityAcquisition::kLayoutName;
// The first-time explanation of abilities.
constexpr int32_t kAcquisitionTutorial = 600300;
// The slot editor removes an ability with the reset button.
constexpr uint32_t kPadRemove = Input::kReset;
constexpr int32_t kRootPriority = 100;
constexpr int32_t kDialogPriority = 3000;
constexpr int8_t kAnswerYes = 1;
constexpr int8_t kAnswerNo = 2;
constexpr float kFadeSeconds = 0.2f;
constexpr float kNoticeDelay = 0.15f;
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kMarqueeMargin = 30.0f;
constexpr float kScrollBarLength = 260.0f;
constexpr float kScrollBarMinThumb = 12.0f;
constexpr float kScrollBarFactor = 1.0f;
constexpr size_t kStockPerNotice = 6;
constexpr size_t kSmallNoticeRows = 4;
constexpr int32_t kHiddenHelpLine = -3;
// Messages: the heading (the character's name), one line per ability
// (its name), the auto-equip closing line, the editor's explanation, the
// stock notice's closing line, its buttons (more to come, last), the
// auto-equip notice's button.
constexpr int32_t kHeadingText = 106722;
constexpr int32_t kAbilityLineText = 106723;
constexpr int32_t kEquippedText = 106724;
constexpr int32_t kExplanationText = 106725;
constexpr int32_t kStockedText = 106726;
constexpr int32_t kNextButtonText = 106727;
constexpr int32_t kLastButtonText = 106728;
constexpr int32_t kOkButtonText = 104780;
constexpr const char* kQuitQuestion = "d01227";
// The notice's geometry: small, then tall.
struct NoticeForm {
  float formY;
  float textY;
  float textHeight;
  float buttonY;
};
constexpr NoticeForm kSmallNotice = {290.0f, 149.0f, 196.0f, 377.0f};
constexpr NoticeForm kTallNotice = {254.0f, 126.0f, 318.0f, 469.0f};

// The slot and candidate buttons tell themselves apart by their number.
constexpr int kSlotButton = 0;
constexpr int kCandidateButton = 1;

void PlayAcquisitionSe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

// The banner: the effects' engine scales, the seconds of one layout frame,
// the time the ball jumps to when the banner is skipped, and the text the
// ball's banner shows when nothing can be equipped.
constexpr float kFlashScale = 5.3f;
constexpr float kFlashTextScale = 8.3f;
constexpr float kFrameSeconds = 0.016683333f;
constexpr float kBallSkipSeconds = 4.004f;
constexpr int32_t kNothingToEquipText = 106758;
constexpr int kBannerTexts = 5;
constexpr int kPortraitSprites = 4;
// A timing needs a duration: an effect whose node starts on frame 0 is
// let go at once.
constexpr float kShortestHold = 0.001f;

// A map effect by its number, not on a cell; null when the map's effect
// list does not name it.
std::unique_ptr<EffectPlayer> MakeEffect(uint32_t number) {
  const EffectList* list = GetMapEffectList();
  const std::string name = list != nullptr ? list->GetEffectName(number) : std::string();
  if (name.empty()) return nullptr;
  auto effect = std::make_unique<EffectPlayer>(name, -1, -1, 0);
  effect->SetInputEnabled(false);
  return effect;
}

bool Alive(const Task* task) { return task != nullptr && task->GetState() != Task::kEnded; }

bool Playing(const EffectPlayer* effect) { return Alive(effect) && effect->IsPlaying(); }

bool Pressed(const TaskParam& param, uint32_t mask) {
  return param.buttons != nullptr && (param.buttons->triggered & mask) != 0;
}

bool PointerPressed(const TaskParam& param, uint32_t mask) {
  return param.mouse != nullptr && (param.mouse->triggered & mask) != 0;
}

// The message with its first "%s" replaced by `arg` ("%%" gives "%"); a
// message is data, so it is never used as a format.
std::string FormatMessage(int32_t id, const char* arg) {
  const std::string message = Database::GetMessageText(id);
  std::string out;
  bool used = false;
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '%' && i + 1 < message.size()) {
      if (message[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (message[i + 1] == 's' && !used) {
        out += arg != nullptr ? arg : "";
        used = true;
        ++i;
        continue;
      }
    }
    out += message[i];
  }
  return out;
}

const char* AbilityName(uint16_t id) {
  const char* name = Database::FindAbilityEffect(id).GetName();
  return name != nullptr ? name : "";
}

// The character's unit while it stands on a map; null otherwise.
Unit* MapUnitOf(const Military::Character& character) {
  const Military::Member* member = character.getMember();
  auto* unit = member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
  return unit != nullptr && unit->placement == Unit::kPlaced && unit->map != nullptr ? unit
                                                                                     : nullptr;
}

uint8_t ArmyIndexOf(const Military::Character& character) {
  const Military::Member* member = character.getMember();
  return member != nullptr ? Army::indexOf(member->getArmy()) : 0xFF;
}

LayoutNodeBase* Node(LayAniPackage* package, const char* name) {
  return package != nullptr ? package->FindNode(kAbilityAcquisitionLayout, name) : nullptr;
}

void ShowNode(LayAniPackage* package, const char* name, bool visible) {
  if (LayoutNodeBase* n = Node(package, name)) n->SetVisible(visible, false);
}

void SetText(LayAniPackage* package, const char* name, const char* text) {
  if (package == nullptr) return;
  if (auto* t = package->FindNodeOfClass<LayoutNodeText>(kAbilityAcquisitionLayout, name))
    t->SetText(text != nullptr ? text : "", false);
}

void SetButtonState(LayAniPackage* package, const char* name, int16_t state) {
  if (package == nullptr) return;
  if (auto* b = package->FindNodeOfClass<LayoutNodeButton>(kAbilityAcquisitionLayout, name))
    b->SetButtonState(state);
}

// The "Button" of the external close button, and its package.
LayoutNodeButton* CloseButton(LayAniPackage* package, LayAniPackage** sub) {
  auto* external = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(
                                            kAbilityAcquisitionLayout, "CloseButton")
                                      : nullptr;
  LayAniPackage* inner = external != nullptr ? external->GetPackage() : nullptr;
  const char* name = external != nullptr ? external->GetExternalName() : nullptr;
  if (sub != nullptr) *sub = inner;
  return inner != nullptr && name != nullptr
             ? inner->FindNodeOfClass<LayoutNodeButton>(name, "Button")
             : nullptr;
}

}  // namespace

CharacterAbilityAcquisition::CharacterAbilityAcquisition(Military::Character* character,
                                                         const std::vector<uint16_t>& abilities,
                                                         std::vector<CellPos> sources)
    : LayoutTask(kTypeId, true, false),
      character_(character),
      sources_(std::move(sources)),
      flash_(MakeEffect(kFlashEffect)),
      flashText_(MakeEffect(kFlashTextEffect)),
      banner_(std::make_unique<LayoutPlayer>(kBannerLayoutName, false, false, false, nullptr)) {
  for (uint16_t id : abilities) {
    if (Database::FindAbilityEffect(id)) candidates_.push_back(id);
  }
}

CharacterAbilityAcquisition::~CharacterAbilityAcquisition() = default;

void CharacterAbilityAcquisition::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = step_ == kSelection ? kHelpLine : kHiddenHelpLine;
}

void CharacterAbilityAcquisition::OnInitialize(const TaskParam& param) {
  const uint8_t army = character_ != nullptr ? ArmyIndexOf(*character_) : 0xFF;
  if (army != 0 && army != 1) {
    // Nothing is shown: the players never start.
    flash_.reset();
    flashText_.reset();
    banner_.reset();
    End();
    return;
  }
  // The abilities first gather on the pilot's unit; the screen sleeps
  // until that has played.
  if (Unit* unit = MapUnitOf(*character_)) {
    if (TaskRegistry* root = GetRoot()) {
      root->AddTask(new HoldAbilityEffect(unit->cell, sources_), kPriorityLast);
      Suspend();
    }
  }
  slotCount_ = Military::GetAbilitySlotCount();
  SplitCandidates();
  // Nothing to equip: the ball shows the ability going to the stock.
  if (candidates_.empty()) ball_ = MakeEffect(kBallEffect);
  ForEachPlayer([&param](Task* player) { player->Initialize(param); });
}

void CharacterAbilityAcquisition::ForEachPlayer(const std::function<void(Task*)>& action) {
  for (Task* player : {static_cast<Task*>(flash_.get()), static_cast<Task*>(flashText_.get()),
                       static_cast<Task*>(ball_.get()), static_cast<Task*>(banner_.get())}) {
    if (Alive(player)) action(player);
  }
}

bool CharacterAbilityAcquisition::PreparePlayers() {
  bool ready = true;
  for (EffectPlayer* effect : {flash_.get(), flashText_.get(), ball_.get()}) {
    if (!Alive(effect)) continue;  // none, or failed: nothing to wait for
    if (!effect->IsPlaying()) {
      ready = false;
      continue;
    }
    effect->SetPaused(true);
    effect->flags = static_cast<uint8_t>(effect->flags & ~EffectPlayer::kFlagVisible);
  }
  if (Alive(banner_.get())) {
    if (banner_->GetLayoutState() == kLayoutLoading) {
      ready = false;
    } else if (banner_->GetLayoutState() == kLayoutReady) {
      banner_->SetStopped(true);
      banner_->SetVisible(false);
    }
  }
  return ready;
}

void CharacterAbilityAcquisition::StartBanner() {
  // The map's cursor goes to the pilot's unit.
  if (Unit* unit = character_ != nullptr ? MapUnitOf(*character_) : nullptr) {
    const int16_t x =
        std::clamp<int16_t>(unit->cell.x, 0, static_cast<int16_t>(unit->map->GetWidth() - 1));
    const int16_t y =
        std::clamp<int16_t>(unit->cell.y, 0, static_cast<int16_t>(unit->map->GetHeight() - 1));
    unit->map->SetCursorCell({x, y});
  }
  if (Alive(banner_.get()) && banner_->GetLayoutState() == kLayoutReady) {
    banner_->Play(1.0f, 0);
    banner_->SetStopped(false);
    banner_->SetVisible(true);
    FillBanner();
  } else {
    // No banner: the effects play at once.
    for (EffectPlayer* effect : {flash_.get(), flashText_.get(), ball_.get()}) {
      if (!Playing(effect)) continue;
      effect->SetPaused(false);
      effect->flags |= EffectPlayer::kFlagVisible;
    }
  }
  if (Playing(flash_.get())) flash_->SetEngineScale(kFlashScale);
  if (Playing(flashText_.get())) flashText_->SetEngineScale(kFlashTextScale);
}

void CharacterAbilityAcquisition::BindEffect(EffectPlayer* effect, const char* node,
                                             int32_t timing) {
  if (!Playing(effect)) return;
  LayAniPackage* package = banner_->GetPackage();
  const LayoutNodeBase* n =
      package != nullptr ? package->FindNode(kBannerLayoutName, node) : nullptr;
  float hold = kShortestHold;
  if (n != nullptr) {
    hold = std::max(kShortestHold, static_cast<float>(n->GetStartFrame()) * kFrameSeconds);
    effect->drawPriority = n->GetPriority();
  }
  if (TaskRegistry* root = GetRoot()) root->StartTiming(timing, 0.0f, hold, this, false, true);
}

void CharacterAbilityAcquisition::FillBanner() {
  BindEffect(flash_.get(), "FlashBomb", kTimingFlash);
  BindEffect(flashText_.get(), "FlashTextBomb", kTimingFlashText);
  BindEffect(ball_.get(), "AbilityBall", kTimingBall);
  LayAniPackage* package = banner_->GetPackage();
  if (package == nullptr) return;
  const auto show = [package](const std::string& name, bool visible) {
    if (LayoutNodeBase* n = package->FindNode(kBannerLayoutName, name.c_str()))
      n->SetVisible(visible, false);
  };
  const int language = Language::GetLanguage();
  const bool jpKr = language == Language::kJapanese;
  const bool cn = language >= Language::kTraditionalChineseTaiwan && language <= Language::kKorean;
  show("AbilityGetJpKr", jpKr);
  show("AbilityGetCn", cn);
  show("AbilityGetEn", !jpKr && !cn);
  const char* pattern = jpKr ? "AGTextJpKr" : cn ? "AGTextCn" : "AGTextEn";
  show("Character", !candidates_.empty());
  if (!candidates_.empty()) {
    // The character's status picture is not loaded by the map yet: the
    // sprites stay hidden, as for a picture without a texture.
    for (int i = 1; i <= kPortraitSprites; ++i) show("CharaSprite" + std::to_string(i), false);
    return;
  }
  for (int i = 1; i <= kBannerTexts; ++i) {
    const std::string name = pattern + std::to_string(i);
    if (auto* text = package->FindNodeOfClass<LayoutNodeText>(kBannerLayoutName, name.c_str()))
      text->SetStringId(kNothingToEquipText, false);
  }
}

void CharacterAbilityAcquisition::SkipBanner() {
  if (Playing(flash_.get())) flash_->Stop();
  if (Playing(flashText_.get())) flashText_->Stop();
  if (Playing(ball_.get())) {
    ball_->SetEngineTime(kBallSkipSeconds);
    ball_->SetPaused(false);
    ball_->flags |= EffectPlayer::kFlagVisible;
  }
  if (TaskRegistry* root = GetRoot()) root->StopTiming(kTimingBall, this);
  if (Alive(banner_.get()) && banner_->GetLayoutState() == kLayoutReady) banner_->SkipToEnd();
}

bool CharacterAbilityAcquisition::BannerPlaying() const {
  return Playing(flash_.get()) || Playing(flashText_.get()) ||
         (Alive(banner_.get()) && banner_->IsPlaying());
}

void CharacterAbilityAcquisition::SplitCandidates() {
  const bool guest = ArmyIndexOf(*character_) == 1;
  const bool choose = SystemBuffer::GetConfigParameter().Get(kChooseSlotsOption) != 0;
  if (guest || (!choose && character_->countFreeAbilitySlots() <= 0)) {
    stockList_.insert(stockList_.end(), candidates_.begin(), candidates_.end());
    candidates_.clear();
    return;
  }
  std::vector<uint16_t> kept;
  for (uint16_t id : candidates_) {
    const bool stocked = std::find(stockList_.begin(), stockList_.end(), id) != stockList_.end();
    if (stocked || !character_->canEquip(Database::FindAbilityEffect(id))) {
      stockList_.push_back(id);
    } else {
      kept.push_back(id);
    }
  }
  candidates_ = std::move(kept);
}

void CharacterAbilityAcquisition::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayAniPackage* package = GetPackage();
  if (LayoutNodeBase* root = GetLayout() != nullptr ? GetLayout()->GetRoot() : nullptr) {
    root->SetAlpha(0.0f, false);
    root->SetPriority(kRootPriority, false);
  }
  ShowNode(package, "AnnounceForm", false);
  ShowNode(package, "SelectionForm", false);
  if (auto* name = package->FindNodeOfClass<LayoutNodeText>(kAbilityAcquisitionLayout, "CNLabel")) {
    const char* text = character_->getName();
    name->SetText(text != nullptr ? text : "", false);
    nameScroll_ = std::make_unique<CommonLayout::ScrollText>(name, kMarqueeSpeed, false);
    nameScroll_->Setup(kMarqueeMargin);
    nameScroll_->Reset();
  }
  if (LayoutNodeButton* close = CloseButton(package, nullptr)) {
    close->SetClickCallback([this](LayoutNodeButton*, unsigned int) {
      if (step_ == kSelection && mode_ != kChoosingSlot && !Busy()) AskToQuit();
    });
  }
  for (const char* name : {"NAButton", "CAButton"}) {
    if (auto* button =
            package->FindNodeOfClass<LayoutNodeButton>(kAbilityAcquisitionLayout, name)) {
      button->SetAcceptMask(Input::kFirstPointer | Input::kSecondPointer);
      button->SetClickCallback(
          [this](LayoutNodeButton* b, unsigned int mask) { OnListButtonClick(b, mask); });
      button->SetCursorEnterCallback([this](LayoutNodeButton* b) { OnListButtonEnter(b); });
    }
  }
  if (auto* remove =
          package->FindNodeOfClass<LayoutNodeButton>(kAbilityAcquisitionLayout, "CARBButton")) {
    remove->SetClickCallback([this](LayoutNodeButton*, unsigned int) {
      if (step_ == kSelection && !Busy()) RemoveCandidate();
    });
  }
  if (auto* finish =
          package->FindNodeOfClass<LayoutNodeButton>(kAbilityAcquisitionLayout, "SFDButtonBase")) {
    finish->SetCursorEnterCallback([this](LayoutNodeButton*) {
      if (step_ != kSelection || Busy() || mode_ == kChoosingSlot) return;
      if (mode_ != kOnFinish) PlayAcquisitionSe("sa00140.hqa");
      mode_ = kOnFinish;
    });
    finish->SetClickCallback([this](LayoutNodeButton* b, unsigned int mask) {
      if (mask != Input::kFirstPointer || step_ != kSelection || mode_ != kOnFinish || Busy())
        return;
      b->SetButtonState(LayoutNodeButton::kPressed);
      Finish(true);
    });
  }
  if (auto* ok =
          package->FindNodeOfClass<LayoutNodeButton>(kAbilityAcquisitionLayout, "OKButton")) {
    ok->SetClickCallback([this](LayoutNodeButton* b, unsigned int mask) {
      if (mask != Input::kFirstPointer) return;
      const int32_t before = step_;
      if (step_ == kAutoEquipNotice) {
        CloseAutoEquipNotice();
      } else if (step_ == kStockNoticeOpen) {
        CloseStockNotice();
      }
      // Closed: the next notice turns it on again.
      if (step_ != before) b->SetHitTestEnabled(false);
    });
  }
  if (LayAniPackage* bar = package->FindSubPackage("scrollBar")) {
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(bar);
    scrollBar_->hideWhenAllFits = true;
  }
}

void CharacterAbilityAcquisition::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // Nothing can be shown or chosen: the abilities still reach the stock.
  const uint8_t army = character_ != nullptr ? ArmyIndexOf(*character_) : 0xFF;
  if (army == 0 || army == 1) StockAll();
  End();
}

void CharacterAbilityAcquisition::StockAll() {
  stockList_.insert(stockList_.end(), candidates_.begin(), candidates_.end());
  candidates_.clear();
  for (uint16_t id : stockList_) {
    if (!Briefing::BBAbilityStockList::AddAbilityNum(id, 1)) continue;
    if (BriefingRestorationBuffer* buffer = GetRestorationBuffer()) buffer->CountAbilityStock(id);
  }
  stockList_.clear();
}

void CharacterAbilityAcquisition::OnTerminate(const TaskParam& param) {
  dialog_.reset();
  if (TaskRegistry* root = GetRoot()) {
    if (Task* effect = root->FindTask(HoldAbilityEffect::kTypeId)) effect->End();
  }
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  // Every player, ended or not: an owned task is not reaped by the root,
  // so this is where it lets go of its package.
  for (Task* player : {static_cast<Task*>(flash_.get()), static_cast<Task*>(flashText_.get()),
                       static_cast<Task*>(ball_.get()), static_cast<Task*>(banner_.get())}) {
    if (player != nullptr) player->Terminate(param);
  }
}

void CharacterAbilityAcquisition::OnDraw(const TaskParam& param) {
  ForEachPlayer([&param](Task* player) { player->Draw(param); });
  if (dialog_ != nullptr) dialog_->Draw();
}

void CharacterAbilityAcquisition::OnDrawLayout(const TaskParam& param) {
  (void)param;
  if (scrollBar_ != nullptr && step_ == kSelection) scrollBar_->Draw();
}

bool CharacterAbilityAcquisition::Busy() const {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->IsTimingActive(kTimingFadeIn, this);
}

void CharacterAbilityAcquisition::OnUpdate(const TaskParam& param) {
  ForEachPlayer([&param](Task* player) { player->Update(param); });
  if (scrollBar_ != nullptr && step_ == kSelection)
    scrollBar_->Update(candidateTop_, param.deltaTime);
  if (GetLayoutState() != kLayoutReady) return;
  if (UpdateDialog(param)) return;
  TaskRegistry* root = GetRoot();
  switch (step_) {
    case kPrepare:
      // The stock is taken from the back: reversed, it keeps the order of
      // acquisition.
      std::reverse(stockList_.begin(), stockList_.end());
      step_ = kStart;
      [[fallthrough]];
    case kStart:
      if (!PreparePlayers()) break;
      StartBanner();
      step_ = kBanner;
      break;
    case kBanner:
      if (Pressed(param, Input::kConfirm | Input::kCancel) ||
          PointerPressed(param, Input::kFirstPointer | Input::kSecondPointer)) {
        SkipBanner();
      }
      if (BannerPlaying()) break;
      // The first acquisition explains abilities before the choice; the
      // dialog takes the input while it shows.
      if (!IsTutorialShown(kAcquisitionTutorial)) {
        RequestTutorial(kAcquisitionTutorial);
        // Without a dialog to hand the keys to (none is made off the
        // map), the screen keeps them.
        if (root != nullptr && root->FindTask(TaskType::kTutorialDialog) != nullptr) {
          SetInputEnabled(false);
          step_ = kTutorial;
          break;
        }
      }
      step_ = kDecide;
      Decide();
      break;
    case kTutorial:
      if (root != nullptr && root->FindTask(TaskType::kTutorialDialog) != nullptr) break;
      SetInputEnabled(true);
      step_ = kDecide;
      [[fallthrough]];
    case kDecide:
      Decide();
      break;
    case kAutoEquipNotice:
      if (Pressed(param, Input::kConfirm)) CloseAutoEquipNotice();
      break;
    case kStockNotice: {
      static constexpr int32_t kWaits[] = {kTimingNoticeOut, kTimingEditorOut, kTimingFadeOut};
      if (root == nullptr || root->IsAnyTimingActive(this, kWaits)) break;
      ShowStockNotice();
      break;
    }
    case kStockNoticeOpen:
      if (Pressed(param, Input::kConfirm)) CloseStockNotice();
      break;
    case kSelectionSetUp:
      SetUpSelection();
      break;
    case kSelection:
      UpdateSelection(param);
      break;
    default:
      break;
  }
}

void CharacterAbilityAcquisition::Decide() {
  TaskRegistry* root = GetRoot();
  if (candidates_.empty()) {
    step_ = kStockNotice;
    return;
  }
  const bool choose = SystemBuffer::GetConfigParameter().Get(kChooseSlotsOption) != 0;
  const int freeSlots = character_->countFreeAbilitySlots();
  if (!choose && freeSlots >= static_cast<int>(candidates_.size())) {
    std::string text = FormatMessage(kHeadingText, character_->getName()) + "\n";
    for (uint16_t id : candidates_) text += FormatMessage(kAbilityLineText, AbilityName(id)) + "\n";
    text += Database::GetMessageText(kEquippedText);
    ShowNotice(candidates_.size() < kSmallNoticeRows, text, kOkButtonText);
    step_ = kAutoEquipNotice;
    // Into the free slots in order. (Counting them from the end would
    // overwrite an equipped ability when a free slot sits between two.)
    for (uint16_t id : candidates_) character_->equipAbility(id);
    candidates_.clear();
    if (root != nullptr) root->StartTiming(kTimingFadeIn, 0.0f, kFadeSeconds, this, false, true);
    PlayAcquisitionSe("sa00110.hqa");
    return;
  }
  const std::string heading = Database::GetMessageText(kHeadingText);
  const std::string explanation = Database::GetMessageText(kExplanationText);
  if (!heading.empty() && !explanation.empty()) {
    const std::string text =
        FormatMessage(kHeadingText, character_->getName()) + "\n" + explanation;
    dialog_ = std::make_unique<CommonLayout::CommonDialog>(
        kDialogPriority, text.c_str(), kAnswerYes, Input::kConfirm,
        CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
        true, true);
    dialogAsksToQuit_ = false;
  }
  step_ = kSelectionSetUp;
}

void CharacterAbilityAcquisition::ShowNotice(bool small, const std::string& text,
                                             int32_t buttonText) {
  noticeText_ = text;
  LayAniPackage* package = GetPackage();
  const NoticeForm& form = small ? kSmallNotice : kTallNotice;
  if (LayoutNodeBase* announce = Node(package, "AnnounceForm")) {
    announce->SetVisible(true, false);
    announce->SetPositionY(form.formY, false);
  }
  if (auto* formText =
          package->FindNodeOfClass<LayoutNodeText>(kAbilityAcquisitionLayout, "FormText")) {
    formText->SetPositionY(form.textY, false);
    formText->SetTextAreaSize(formText->GetTextAreaSize().width, form.textHeight, false);
    formText->SetText(text.c_str(), false);
  }
  if (LayoutNodeBase* decision = Node(package, "DecisionButton"))
    decision->SetPositionY(form.buttonY, false);
  SetText(package, "ButtonText", Database::GetMessageText(buttonText));
  if (auto* ok = package->FindNodeOfClass<LayoutNodeButton>(kAbilityAcquisitionLayout, "OKButton"))
    ok->SetHitTestEnabled(true);
  ShowNode(package, "FormBaseS", small);
  ShowNode(package, "FormBaseM", !small);
}

void CharacterAbilityAcquisition::CloseAutoEquipNotice() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->IsTimingActive(kTimingFadeIn, this)) return;
  root->StartTiming(stockList_.empty() ? kTimingFadeOut : kTimingNoticeOut, 0.0f, kFadeSeconds,
                    this, false, true);
  PlayAcquisitionSe("sa00010.hqa");
  step_ = kStockNotice;
}

void CharacterAbilityAcquisition::CloseStockNotice() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->IsTimingActive(kTimingFadeIn, this) ||
      root->IsTimingActive(kTimingNoticeIn, this))
    return;
  root->StartTiming(stockList_.empty() ? kTimingFadeOut : kTimingNoticeOut, 0.0f, kFadeSeconds,
                    this, false, true);
  PlayAcquisitionSe("sa00010.hqa");
  step_ = kStockNotice;
}

void CharacterAbilityAcquisition::ShowStockNotice() {
  TaskRegistry* root = GetRoot();
  // Only what reached the stock is announced: an ability whose stock is
  // full (the stock list logs it) is passed over.
  std::string text;
  size_t taken = 0;
  while (!stockList_.empty() && taken < kStockPerNotice) {
    const uint16_t id = stockList_.back();
    stockList_.pop_back();
    if (!Briefing::BBAbilityStockList::AddAbilityNum(id, 1)) continue;
    if (BriefingRestorationBuffer* buffer = GetRestorationBuffer()) buffer->CountAbilityStock(id);
    ++taken;
    text += FormatMessage(kAbilityLineText, AbilityName(id)) + "\n";
  }
  if (taken == 0) {
    // Nothing (left) to announce: the screen fades out.
    root->StartTiming(kTimingFadeOut, 0.0f, kFadeSeconds, this, false, true);
    return;
  }
  text += Database::GetMessageText(kStockedText);
  ShowNotice(taken < kSmallNoticeRows, text,
             stockList_.empty() ? kLastButtonText : kNextButtonText);
  step_ = kStockNoticeOpen;
  if (rootAlpha_ > 0.0f) {
    if (LayoutNodeBase* announce = Node(GetPackage(), "AnnounceForm"))
      announce->SetAlpha(0.0f, false);
    root->StartTiming(kTimingNoticeIn, kNoticeDelay, kFadeSeconds, this, false, true);
  } else {
    root->StartTiming(kTimingFadeIn, kNoticeDelay, kFadeSeconds, this, false, true);
  }
  PlayAcquisitionSe("sa00110.hqa");
}

void CharacterAbilityAcquisition::SetUpSelection() {
  LayAniPackage* package = GetPackage();
  ShowNode(package, "SelectionForm", true);
  package->SetLoop(true, nullptr);
  package->StartAnime(0, nullptr, 1.0f, false);
  if (auto* loop =
          package->FindNodeOfClass<LayoutNodeLoop>(kAbilityAcquisitionLayout, "NormalAbilities")) {
    loop->SetLoopCount(slotCount_, false);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { OnSlotItem(loop->GetCurrentIndex()); });
  }
  const int count = static_cast<int>(candidates_.size());
  if (auto* loop = package->FindNodeOfClass<LayoutNodeLoop>(kAbilityAcquisitionLayout,
                                                            "CandidateAbilities")) {
    loop->SetLoopCount(std::min(count, kVisibleRows), false);
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { OnCandidateItem(loop->GetCurrentIndex()); });
  }
  if (scrollBar_ != nullptr) {
    scrollBar_->SetRange(count, kVisibleRows, kScrollBarLength, kScrollBarMinThumb,
                         kScrollBarFactor);
  }
  slots_.clear();
  for (int i = 0; i < slotCount_; ++i)
    slots_.push_back({character_->getEquippedAbility(i).getEffectCode(), false});
  if (TaskRegistry* root = GetRoot())
    root->StartTiming(kTimingFadeIn, 0.0f, kFadeSeconds, this, false, true);
  step_ = kSelection;
  ShowDetails();
  PlayAcquisitionSe("sa00110.hqa");
}

void CharacterAbilityAcquisition::UpdateSelection(const TaskParam& param) {
  if (Busy() || param.buttons == nullptr) return;
  scrolled_ = false;
  const bool cancel =
      Pressed(param, Input::kCancel) || PointerPressed(param, Input::kSecondPointer);
  const bool decide = Pressed(param, Input::kConfirm);
  const int count = static_cast<int>(candidates_.size());
  if (mode_ == kChoosingSlot) {
    if (StepListCursor(&slotIndex_, slotCount_, *param.buttons, Input::kUp, Input::kDown, true) !=
        0) {
      PlayAcquisitionSe("sa00140.hqa");
    } else if (cancel) {
      mode_ = kChoosingCandidate;
      PlayAcquisitionSe("sa00040.hqa");
    } else if (decide) {
      PlaceCandidate();
    }
  } else if (mode_ == kChoosingCandidate) {
    UpdateCandidateInput(param, cancel, decide);
  } else {
    const uint32_t repeat = param.buttons->repeat | param.buttons->triggered;
    if ((repeat & Input::kUp) != 0) {
      mode_ = kChoosingCandidate;
      candidateIndex_ = count - 1;
      PlayAcquisitionSe("sa00140.hqa");
    } else if ((repeat & Input::kDown) != 0) {
      mode_ = kChoosingCandidate;
      candidateIndex_ = 0;
      PlayAcquisitionSe("sa00140.hqa");
    } else if (cancel) {
      AskToQuit();
    } else if (decide) {
      Finish(true);
      return;
    }
  }
  if (nameScroll_ != nullptr) nameScroll_->Update(param.deltaTime);
  if (!scrolled_) ScrollToShow(&candidateTop_, candidateIndex_, kVisibleRows);
  LayAniPackage* package = GetPackage();
  LayAniPackage* close = nullptr;
  if (CloseButton(package, &close) != nullptr && close != nullptr)
    close->SetInputEnable(mode_ != kChoosingSlot, false, nullptr);
  ShowDetails();
  SetButtonState(package, "SFDButtonBase",
                 mode_ == kOnFinish ? LayoutNodeButton::kFocused : LayoutNodeButton::kNormal);
  ShowNode(package, "SFDCursor", mode_ == kOnFinish);
}

void CharacterAbilityAcquisition::UpdateCandidateInput(const TaskParam& param, bool cancel,
                                                       bool decide) {
  const int count = static_cast<int>(candidates_.size());
  const int before = candidateIndex_;
  int step =
      StepListCursor(&candidateIndex_, count, *param.buttons, Input::kUp, Input::kDown, true);
  if (step == 0 && count == 1) {
    if (Pressed(param, Input::kUp)) step = -1;
    if (Pressed(param, Input::kDown)) step = 1;
  }
  if (step != 0) {
    // Past either end the cursor goes to the finish button, which sits
    // between the two ends of the list.
    if (step < 0 && before == 0) {
      candidateIndex_ = 0;
      mode_ = kOnFinish;
    } else if (step > 0 && before == count - 1) {
      candidateIndex_ = count - 1;
      mode_ = kOnFinish;
    }
    PlayAcquisitionSe("sa00140.hqa");
    return;
  }
  if (scrollBar_ != nullptr) {
    const int32_t top = scrollBar_->CheckInput().resultTop;
    if (top != candidateTop_) {
      candidateTop_ = top;
      candidateIndex_ = std::clamp(candidateIndex_, candidateTop_,
                                   std::min(count, candidateTop_ + kVisibleRows) - 1);
      PlayAcquisitionSe("sa00140.hqa");
      scrolled_ = true;
    }
  }
  if (cancel) {
    AskToQuit();
  } else if (decide) {
    const int32_t modeBefore = mode_;
    PickCandidate();
    if (mode_ == modeBefore) mode_ = kOnFinish;
  } else if (Pressed(param, kPadRemove)) {
    RemoveCandidate();
  }
}

int CharacterAbilityAcquisition::FindSlotOf(uint16_t id) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].isNew && slots_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void CharacterAbilityAcquisition::PickCandidate() {
  if (candidateIndex_ < 0 || candidateIndex_ >= static_cast<int>(candidates_.size())) return;
  if (FindSlotOf(candidates_[static_cast<size_t>(candidateIndex_)]) >= 0) return;
  mode_ = kChoosingSlot;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].id == 0) {
      slotIndex_ = static_cast<int32_t>(i);
      break;
    }
  }
  PlayAcquisitionSe("sa00010.hqa");
}

void CharacterAbilityAcquisition::PlaceCandidate() {
  if (candidateIndex_ < 0 || candidateIndex_ >= static_cast<int>(candidates_.size()) ||
      slotIndex_ < 0 || slotIndex_ >= static_cast<int>(slots_.size()))
    return;
  slots_[static_cast<size_t>(slotIndex_)] = {candidates_[static_cast<size_t>(candidateIndex_)],
                                             true};
  mode_ = kChoosingCandidate;
  PlayAcquisitionSe("sa00020.hqa");
}

void CharacterAbilityAcquisition::RemoveCandidate() {
  if (candidateIndex_ < 0 || candidateIndex_ >= static_cast<int>(candidates_.size())) return;
  const int slot = FindSlotOf(candidates_[static_cast<size_t>(candidateIndex_)]);
  if (slot < 0) return;
  slots_[static_cast<size_t>(slot)] = {character_->getEquippedAbility(slot).getEffectCode(), false};
  PlayAcquisitionSe("sa00040.hqa");
}

void CharacterAbilityAcquisition::SetEditorInput(bool on) {
  if (LayAniPackage* package = GetPackage()) package->SetInputEnable(on, true, nullptr);
}

void CharacterAbilityAcquisition::Finish(bool withSound) {
  if (withSound) PlayAcquisitionSe("sa00010.hqa");
  if (TaskRegistry* root = GetRoot())
    root->StartTiming(kTimingEditorOut, 0.0f, kFadeSeconds, this, false, true);
  step_ = kStockNotice;
  SetEditorInput(false);
}

void CharacterAbilityAcquisition::AskToQuit() {
  if (dialog_ != nullptr) return;
  dialog_ = std::make_unique<CommonLayout::CommonDialog>(
      kDialogPriority, Database::GetLayStringById(kQuitQuestion), kAnswerYes, Input::kConfirm,
      kAnswerNo, Input::kCancel, CommonLayout::CommonDialog::DefaultPosition,
      CommonLayout::CommonDialog::DefaultPosition, true, true);
  dialogAsksToQuit_ = true;
  SetEditorInput(false);
}

bool CharacterAbilityAcquisition::UpdateDialog(const TaskParam& param) {
  if (dialog_ == nullptr) return false;
  static const Input::ButtonState kNoButtons{};
  static const Input::MouseState kNoPointer{};
  const int8_t answer =
      dialog_->UpdateMain(param.buttons != nullptr ? *param.buttons : kNoButtons,
                          param.mouse != nullptr ? *param.mouse : kNoPointer, param.deltaTime);
  if (answer == 0) return true;
  dialog_.reset();
  if (!dialogAsksToQuit_) return true;
  if (answer == kAnswerYes) {
    discard_ = true;
    Finish(false);
  } else {
    SetEditorInput(true);
  }
  return true;
}

void CharacterAbilityAcquisition::Commit() {
  if (!discard_) {
    for (int i = 0; i < slotCount_; ++i) character_->removeAbilityAt(i);
    int next = 0;
    for (const Slot& slot : slots_) {
      if (slot.id == 0) continue;
      character_->setAbilitySlot(slot.id, next++);
      Briefing::BBAbilityStockList::AddAbilityNum(slot.id, 0);
      candidates_.erase(std::remove(candidates_.begin(), candidates_.end(), slot.id),
                        candidates_.end());
    }
  }
  std::reverse(candidates_.begin(), candidates_.end());
  stockList_.insert(stockList_.begin(), candidates_.begin(), candidates_.end());
  candidates_.clear();
  if (stockList_.empty()) {
    if (TaskRegistry* root = GetRoot())
      root->StartTiming(kTimingFadeOut, 0.0f, kFadeSeconds, this, false, true);
  }
  SetEditorInput(true);
}

void CharacterAbilityAcquisition::OnTiming(TimingParameter* timing) {
  const float p = timing->progress;
  const float e = 1.0f - (1.0f - p) * (1.0f - p);
  LayAniPackage* package = GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
  LayoutNodeBase* root =
      package != nullptr && GetLayout() != nullptr ? GetLayout()->GetRoot() : nullptr;
  switch (timing->key.id) {
    case kTimingFlash:
    case kTimingFlashText:
    case kTimingBall: {
      EffectPlayer* effect = timing->key.id == kTimingFlash       ? flash_.get()
                             : timing->key.id == kTimingFlashText ? flashText_.get()
                                                                  : ball_.get();
      if (timing->IsFinished() && Playing(effect)) {
        effect->SetPaused(false);
        effect->flags |= EffectPlayer::kFlagVisible;
      }
      break;
    }
    case kTimingFadeIn:
      rootAlpha_ = e;
      if (root != nullptr) root->SetAlpha(e, false);
      break;
    case kTimingNoticeIn:
      if (LayoutNodeBase* announce = Node(package, "AnnounceForm")) announce->SetAlpha(e, false);
      break;
    case kTimingNoticeOut:
      if (LayoutNodeBase* announce = Node(package, "AnnounceForm"))
        announce->SetAlpha(1.0f - e, false);
      break;
    case kTimingEditorOut:
      if (LayoutNodeBase* selection = Node(package, "SelectionForm")) {
        selection->SetAlpha(1.0f - e, false);
        selection->SetVisible(!timing->IsFinished(), false);
      }
      if (timing->IsFinished()) Commit();
      break;
    case kTimingFadeOut:
      rootAlpha_ = 1.0f - e;
      if (root != nullptr) root->SetAlpha(1.0f - e, false);
      if (Alive(ball_.get())) {
        for (float& channel : ball_->colour) channel = 1.0f - p;
      }
      if (Alive(banner_.get()) && banner_->GetLayoutState() == kLayoutReady)
        banner_->SetColour({1.0f - p, 1.0f - p, 1.0f - p, 1.0f - p});
      if (timing->IsFinished()) End();
      break;
    default:
      break;
  }
}

void CharacterAbilityAcquisition::ShowDetails() {
  LayAniPackage* package = GetPackage();
  uint16_t id = 0;
  if (mode_ == kChoosingSlot && slotIndex_ >= 0 && slotIndex_ < static_cast<int>(slots_.size())) {
    id = character_->getEquippedAbility(slotIndex_).getEffectCode();
  } else if (mode_ == kChoosingCandidate && candidateIndex_ >= 0 &&
             candidateIndex_ < static_cast<int>(candidates_.size())) {
    id = candidates_[static_cast<size_t>(candidateIndex_)];
  }
  const Database::AbilityEffectSpec ability = Database::FindAbilityEffect(id);
  SetText(package, "DGAbilityName", id != 0 ? AbilityName(id) : "");
  const char* description = id != 0 ? ability.GetText() : nullptr;
  SetText(package, "DGAbilityText", description);
}

void CharacterAbilityAcquisition::OnSlotItem(int slot) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || slot < 0 || slot >= static_cast<int>(slots_.size())) return;
  const Slot& s = slots_[static_cast<size_t>(slot)];
  const bool cursor = mode_ == kChoosingSlot && slot == slotIndex_;
  SetButtonState(package, "NAButton", static_cast<int16_t>((cursor ? 2 : 0) + (s.id == 0 ? 1 : 0)));
  ShowNode(package, "NormalAbilityEnabled", s.id != 0);
  ShowNode(package, "NormalAbilityEmpty", s.id == 0);
  ShowNode(package, "NormalAbilityName", s.id != 0 && !s.isNew);
  ShowNode(package, "EditingNAName", s.id != 0 && s.isNew);
  if (s.id != 0)
    SetText(package, s.isNew ? "EditingNAName" : "NormalAbilityName", AbilityName(s.id));
  ShowNode(package, "NACursor", cursor);
}

void CharacterAbilityAcquisition::OnCandidateItem(int row) {
  LayAniPackage* package = GetPackage();
  const int k = candidateTop_ + row;
  if (package == nullptr || row < 0 || k >= static_cast<int>(candidates_.size())) return;
  const uint16_t id = candidates_[static_cast<size_t>(k)];
  const bool cursor = k == candidateIndex_ && mode_ != kOnFinish;
  const bool placed = FindSlotOf(id) >= 0;
  SetButtonState(package, "CAButton", static_cast<int16_t>((cursor ? 2 : 0) + (placed ? 1 : 0)));
  SetText(package, "CandidateAbilityName", AbilityName(id));
  ShowNode(package, "CABDark", placed);
  ShowNode(package, "CACursor", mode_ == kChoosingCandidate && cursor);
  ShowNode(package, "CARemoveButton", mode_ == kChoosingCandidate && cursor && placed);
}

void CharacterAbilityAcquisition::OnListButtonClick(LayoutNodeButton* button, unsigned int mask) {
  if (mask != Input::kFirstPointer || step_ != kSelection || Busy()) return;
  if (button->GetButtonNumber() == kSlotButton && mode_ == kChoosingSlot) {
    PlaceCandidate();
  } else if (button->GetButtonNumber() == kCandidateButton && mode_ == kChoosingCandidate) {
    PickCandidate();
  }
}

void CharacterAbilityAcquisition::OnListButtonEnter(LayoutNodeButton* button) {
  if (step_ != kSelection || Busy()) return;
  LayAniPackage* package = GetPackage();
  const bool slot = button->GetButtonNumber() == kSlotButton;
  auto* loop = package->FindNodeOfClass<LayoutNodeLoop>(
      kAbilityAcquisitionLayout, slot ? "NormalAbilities" : "CandidateAbilities");
  if (loop == nullptr) return;
  const int row = loop->GetCurrentIndex();
  if (slot && mode_ == kChoosingSlot) {
    if (row != slotIndex_) PlayAcquisitionSe("sa00140.hqa");
    slotIndex_ = row;
  } else if (!slot && mode_ != kChoosingSlot) {
    const int index = row + candidateTop_;
    if (index >= static_cast<int>(candidates_.size())) return;
    if (index != candidateIndex_ || mode_ != kChoosingCandidate) PlayAcquisitionSe("sa00140.hqa");
    candidateIndex_ = index;
    mode_ = kChoosingCandidate;
  }
}

}  // namespace TMap
