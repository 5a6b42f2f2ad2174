#include "common/source/module/gallery/gallerylist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/pilotlist.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/gallery/galleryadvice.h"
#include "common/source/module/gallery/galleryprofile.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace Gallery {
namespace {

constexpr int32_t kFadeGroup = 0;
constexpr float kFadeSeconds = 0.2f;
constexpr float kListMarqueeSpeed = 100.0f;
constexpr int32_t kCommandPriority = 20000;
// The status panel over the suspended list.
constexpr int32_t kStatusPriority = 1000;
// The conversion kind that hands a unit over with its commander.
constexpr uint8_t kCommanderConversion = 8;
// The texts of the where-to-obtain panel.
constexpr int32_t kQuestContent = 107052;
constexpr int32_t kMissionContent = 107053;
constexpr int32_t kStageContent = 107054;
constexpr int32_t kStageCondition = 109450;
constexpr int32_t kMissionCondition = 109451;
// The buffers the information texts and the stage line are written into
// (terminator included).
constexpr size_t kFormatBytes = 256;
constexpr size_t kStageLineBytes = 512;
// The stage line of a quest without a stage of its own.
constexpr uint32_t kUnnamedStage = 999990;
constexpr int32_t kNoStageText = 103292;
constexpr int32_t kOtherStageText = 102710;
// The help lines of the lists.
constexpr int32_t kHelpCharacters = 303700;
constexpr int32_t kHelpOthers = 303640;
// The belt animation of the lists, and the advice hand-over's.
constexpr int kBeltList = 2;
constexpr int kBeltAdviceHandOver = 3;
using LayoutAnime::kWhite;
constexpr LayoutAnime::Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

// ---- GalleryListEntry -------------------------------------------------------------------

Database::SpecId GalleryListEntry::GetShownSpec() const {
  if (IsOwnCharacter()) return Database::GetMyCharacterParam(ownCharacter).GetSpecId();
  return profile ? profile.GetSubjectId() : Database::kNoSpecId;
}

std::string GalleryListEntry::GetName() const {
  if (IsOwnCharacter()) {
    const Database::BBMyCharacterParam own = Database::GetMyCharacterParam(ownCharacter);
    if (own.Data() == nullptr) return "";
    // The name field is bounded: never read past it.
    const char* name = own.GetName();
    return std::string(name, strnlen(name, Database::BBMyCharacterParam::kNameBytes));
  }
  return profile ? Text(profile.GetSubjectName()) : "";
}

Database::SpecId GalleryListEntry::GetPictureId() const {
  if (IsOwnCharacter()) {
    const Database::BBMyCharacterParam own = Database::GetMyCharacterParam(ownCharacter);
    if (own.Data() == nullptr || own.GetSpecId().IsNone()) return Database::kNoSpecId;
    return Database::ReadSpecId(own.Data(), Database::BBMyCharacterParam::kPictureIdOffset);
  }
  const Database::CharacterSpec character = Database::FindCharacterSpecExact(GetShownSpec());
  return character ? character.GetPictureId() : Database::kNoSpecId;
}

std::string GalleryListEntry::GetSpecText() const {
  const Database::SpecId shown = GetShownSpec();
  if (shown.IsNone()) return "";
  if (shown.GetKind() != 'C' && !IsOwnCharacter()) return Database::formatSpecId(shown);
  const Database::SpecId picture = GetPictureId();
  return picture.IsNone() ? "" : Database::formatSpecId(picture);
}

GalleryAdviceSources GalleryAdviceSources::Gather(const Database::SpecId& shown) {
  GalleryAdviceSources sources;
  if (shown.IsNone()) return sources;
  const int32_t developCount = Database::MachineDevelopList::GetCount();
  for (int32_t i = 0; i < developCount; ++i) {
    const Database::MachineDevelop record = Database::MachineDevelopList::Get(i);
    for (int e = 0; e < record.GetEntryCount(); ++e) {
      const uint8_t* entry = record.GetEntry(e);
      if (entry != nullptr && record.GetEntryId(e) == shown)
        sources.development.push_back({record.GetId(), entry[8]});
    }
  }
  const int32_t designCount = Database::MachineDesignList::GetCount();
  for (int32_t i = 0; i < designCount; ++i) {
    const Database::MachineDesign record = Database::MachineDesignList::Get(i);
    if (record.GetDesignedId() == shown)
      sources.design.emplace_back(record.GetFirst(), record.GetSecond());
  }
  const Database::MachineSpec spec = Database::FindMachineSpec(shown);
  const Database::SpecId key = spec && !spec.IsWarship() && spec.FollowsPilot()
                                   ? Database::GetPilotListUnit(shown)
                                   : Database::kNoSpecId;
  if (!key.IsNone()) {
    // A form of a unit under its dedicated pilots: the pilots the gallery
    // shows, each once. A unit that follows its pilot without being such a
    // form (the key unit itself) keeps its commander's source below.
    std::vector<Database::SpecId> taken;
    for (const Database::SpecId& id : Database::GetPilotList(shown)) {
      const Database::CharacterSpec character = Database::FindCharacterSpec(id);
      if (character && character.GetGalleryFlag() &&
          std::find(taken.begin(), taken.end(), id) == taken.end())
        taken.push_back(id);
    }
    if (!taken.empty()) sources.organisation.push_back({key, std::move(taken)});
  } else if (spec) {
    const Database::MachineSpec converted = spec.GetConversion(kCommanderConversion);
    if (converted) sources.organisation.push_back({converted.GetId(), {}});
  }
  return sources;
}

// ---- GalleryListBase --------------------------------------------------------------------

GalleryListBase::GalleryListBase(Kind kind, uint32_t series, std::vector<GalleryListEntry> entries)
    : kind_(kind), series_(series), entries_(std::move(entries)) {}

GalleryListBase::~GalleryListBase() = default;

LayoutAnime::LayoutNodeBase* GalleryListBase::Node(const char* name) const {
  return package_ != nullptr ? package_->GetNodeBase(kLayoutName, name) : nullptr;
}

void GalleryListBase::SetSwitch(const char* node, int index) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeSwitch* s = package_->GetNodeSwitch(kLayoutName, node))
    s->SetSwitchIndex(index, true);
}

void GalleryListBase::SetupCounts() {
  rows_ = (static_cast<int>(entries_.size()) + kColumns - 1) / kColumns;
}

void GalleryListBase::Start() {
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  fade_->CreateGroup(kFadeGroup, 0.0f);
  fade_->AddInterpolation(kFadeGroup, BriefingTask::kCurveSmoothStep, 0.0f, kFadeSeconds, false);
  fade_->StartIPO(kFadeGroup, 1.0f, false);
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  if (package_->FindLayout(kLayoutName) == nullptr) {
    SetTaskEmergency(kSelf, -1);
    return;
  }
  SetupCounts();
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if (state_ == kStateBrowse && ready_) OnReturn(button, m);
  });
  package_->SetLoop(false, kLayoutName);
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, false);
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "BtnList")) {
    auto cell = [this](int* column, int* row) {
      LayoutAnime::LayoutNodeLoop* x = package_->GetNodeLoop(kLayoutName, "ListX");
      LayoutAnime::LayoutNodeLoop* y = package_->GetNodeLoop(kLayoutName, "ListY");
      *column = x != nullptr ? x->GetCurrentIndex() : -1;
      *row = y != nullptr ? y->GetCurrentIndex() : -1;
    };
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this, cell](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateBrowse || !ready_) return;
      cell(&hoverColumn_, &hoverRow_);
      PlaySe(kCursorSound);
      RefreshCurrent();
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      hoverColumn_ = hoverRow_ = -1;
      if (state_ == kStateBrowse) RefreshCurrent();
    });
    button->SetClickCallback([this, cell](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateBrowse || !ready_ || (mask & Input::kFirstPointer) == 0) return;
      cell(&hoverColumn_, &hoverRow_);
      OnListClick();
    });
  }
  if (LayoutAnime::LayoutNodeLoop* x = package_->GetNodeLoop(kLayoutName, "ListX")) {
    x->SetLoopCount(kColumns, true);
    x->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      LayoutAnime::LayoutNodeLoop* y = package_->GetNodeLoop(kLayoutName, "ListY");
      DrawCell(node->AsLoop()->GetCurrentIndex(), y != nullptr ? y->GetCurrentIndex() : 0);
    });
  }
  if (LayoutAnime::LayoutNodeLoop* y = package_->GetNodeLoop(kLayoutName, "ListY"))
    y->SetLoopCount(std::min(rows_, kVisibleRows), true);
  SetSwitch("SWTitle", kind_);
  SetSwitch("SWBromide", kind_);
  if (LayoutAnime::LayoutNodeButton* status = package_->GetNodeButton(kLayoutName, "BtnStatus")) {
    status->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ == kStateBrowse && ready_ && (mask & Input::kFirstPointer) != 0) OnStatusButton();
    });
    status->SetHitTestEnabled(false);
  }
  if (LayoutAnime::LayoutNodeBase* gauge = Node("FolGetGauge")) gauge->SetVisible(false, true);
  if (LayoutAnime::LayoutNodeBase* advice = Node("AdviceLoop"))
    advice->SetVisible(kind_ == kUnits, true);
  LayoutAnime::LayoutNodeFillRect* bar = package_->GetNodeFillRect(kLayoutName, "_ScrollBar");
  LayoutAnime::LayoutNodeExternal* external = package_->GetNodeExternal(kLayoutName, "ScrollBar");
  if (bar != nullptr && external != nullptr) {
    const LayoutAnime::Vec2 at = bar->GetPosition();
    scrollBar_ = std::make_unique<CommonLayout::CommonScrollBar>(
        bar->GetPriority(), at.x, at.y, rows_, kVisibleRows, bar->GetSize().height, 12.0f, 1.0f,
        package_->FindSubPackage("scrollBar"));
    scrollBar_->hideWhenAllFits = true;
    bar->SetVisible(false, true);
  }
  for (size_t i = 0; i < std::size(kMarqueeTexts); ++i)
    if (LayoutAnime::LayoutNodeText* text = package_->GetNodeText(kLayoutName, kMarqueeTexts[i]))
      marquees_[i] = std::make_unique<CommonLayout::ScrollText>(text, kListMarqueeSpeed, false);
  if (const Database::Series series = Database::FindSeries(series_)) {
    if (LayoutAnime::LayoutNodeText* name = package_->GetNodeText(kLayoutName, "SeriesName")) {
      name->SetPosition(0.0f, 0.0f, true);
      name->SetAlpha(1.0f, true);
    }
    SetMarqueeText(kMarqueeSeries, Text(Database::GetSeriesName(series)));
  }
  RefreshCurrent();
  ShowHelp();
}

const GalleryListEntry* GalleryListBase::GetEntry(int index) const {
  if (index == -1) index = GetCursorIndex();
  return index >= 0 && index < static_cast<int>(entries_.size())
             ? &entries_[static_cast<size_t>(index)]
             : nullptr;
}

void GalleryListBase::ShowHelp() {
  ShowInformation(kind_ == kCharacters ? kHelpCharacters : kHelpOthers);
}

void GalleryListBase::SetInputEnabled(bool enabled) {
  inputEnabled_ = enabled;
  if (package_ == nullptr) return;
  for (const char* name : {"BtnStatus", "BtnList"})
    if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, name))
      button->SetHitTestEnabled(enabled);
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
}

bool GalleryListBase::IsLayoutPlaying() const {
  return package_ != nullptr && package_->IsAnimePlaying(kLayoutName);
}

void GalleryListBase::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || fade_ == nullptr) return;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  switch (state_) {
    case kStateOpening:
      if (IsLayoutPlaying()) break;
      state_ = kStateReady;
      [[fallthrough]];
    case kStateReady:
      SetInputEnabled(true);
      ready_ = true;
      ShowHelp();
      state_ = kStateBrowse;
      break;
    case kStateBrowse:
      if (param != nullptr && ready_) OnPadInput(*param);
      break;
    case kStateSequenceRun:
      RunSequence(&state_, param);
      break;
    case kStateLeaving:
      if (!IsLayoutPlaying()) state_ = kStateEnd;
      break;
    case kStateEnd:
      EndTask(kSelf, -1);
      state_ = kStateEnd - 1;
      break;
    default:
      break;
  }
  // The scroll bar, the marquee and the picture, in every state.
  if (scrollBar_ != nullptr) {
    scrollBar_->Update(top_, dt);
    if (state_ == kStateBrowse && ready_) {
      const int newTop = scrollBar_->CheckInput().resultTop;
      if (newTop != top_ && newTop >= 0 && newTop <= std::max(0, rows_ - kVisibleRows)) {
        cursorRow_ = std::clamp(cursorRow_ + top_ - newTop, 0, kVisibleRows - 1);
        top_ = newTop;
        RefreshCurrent();
      }
    }
  }
  for (const std::unique_ptr<CommonLayout::ScrollText>& marquee : marquees_)
    if (marquee != nullptr) marquee->Update(dt);
  const GalleryListEntry* entry = GetEntry();
  LayoutAnime::LayoutNodeBase* bromide = Node("SWBromide");
  // An own character without a picture id has no picture to ask for.
  if (entry == nullptr || entry->GetShownSpec().IsNone() || entry->GetSpecText().empty()) {
    if (bromide != nullptr) bromide->SetVisible(false, true);
    return;
  }
  if (bromide != nullptr) bromide->SetVisible(true, true);
  LayoutAnime::LayoutTexture* textures = Task()->GetLayoutTexture();
  if (textures == nullptr) return;
  const std::string name = entry->GetSpecText() + "_status";
  const std::string dictionary =
      std::string(kind_ == kCharacters ? "data/images/chara_status/" : "data/images/unit_status/") +
      name + ".txd";
  // The registry keys a dictionary by its file's name without extension.
  if (!textures->HasTexture(name.c_str()) && !textures->HasDictionary(name))
    textures->AddTxd(dictionary.c_str(), 1, false);
  static constexpr const char* kPictures[3][2] = {{"MSMA_Bromide", "MSMA_BromideS"},
                                                  {"WS_Bromide", "WS_BromideS"},
                                                  {"Chara_Bromide", "Chara_BromideS"}};
  const bool veiled = !entry->registered && entry->questGated;
  for (const char* node : kPictures[kind_]) {
    LayoutAnime::LayoutNodeSprite* sprite = package_->GetNodeSprite(kLayoutName, node);
    if (sprite == nullptr) continue;
    sprite->SetTexture(textures->FindTextureRef(name.c_str(), nullptr), 1.0f, false);
    sprite->SetVertexColor(0, entry->registered || veiled ? kWhite : kBlack, true);
  }
  if (kind_ == kUnits) SetSwitch("SWMSSecret", veiled ? 0 : 1);
  if (kind_ == kCharacters) SetSwitch("SWCharaSecret", veiled ? 0 : 1);
}

void GalleryListBase::Draw() {
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

void GalleryListBase::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GalleryListBase::OnActivate() {
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(inputEnabled_);
}

void GalleryListBase::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GalleryListBase::OnResume() {
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int m) {
    if (state_ == kStateBrowse && ready_) OnReturn(button, m);
  });
}

void GalleryListBase::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t) {
  package_->SetAnime(1, kLayoutName, 0.0f, true, false, 1.0f, true);
  PlayBeltAnime(kBeltList, true, true);
  state_ = kStateLeaving;
  PlaySe(kCancelSound);
  SetInputEnabled(false);
}

void GalleryListBase::OnPadInput(const BriefingTask::BriefingTaskParam& param) {
  const bool held = (param.buttons.held & Input::kAccelerate) != 0;
  const int count = static_cast<int>(entries_.size());
  const bool vertical = BriefingTask::MoveCursorIndexScroll(param.buttons, Input::kUp, Input::kDown,
                                                            &cursorRow_, &top_, rows_, kVisibleRows,
                                                            true, true, held, kMoveSound) != 0;
  int columns = kColumns;
  if ((top_ + cursorRow_ + 1) * kColumns > count && count % kColumns != 0)
    columns = count % kColumns;
  if (cursorColumn_ >= columns) cursorColumn_ = std::max(0, columns - 1);
  const bool horizontal =
      BriefingTask::MoveCursorIndex(param.buttons, Input::kLeft, Input::kRight, &cursorColumn_,
                                    columns, true, true, held, kMoveSound) != 0;
  if (vertical || horizontal) {
    RefreshCurrent();
    return;
  }
  if ((param.buttons.triggered & Input::kConfirm) != 0) {
    hoverColumn_ = hoverRow_ = -1;
    OnListClick();
  } else if ((param.buttons.triggered & Input::kShowDetail) != 0) {
    OnStatusButton();
  } else if ((param.buttons.triggered & Input::kCancel) != 0 ||
             (param.mouse.triggered & Input::kSecondPointer) != 0) {
    OnReturn(returnButton_, Input::kSecondPointer);
  }
}

void GalleryListBase::OnListClick() {
  if (hoverColumn_ >= 0 && hoverRow_ >= 0 &&
      (hoverColumn_ != cursorColumn_ || hoverRow_ != cursorRow_)) {
    const int index = (top_ + hoverRow_) * kColumns + hoverColumn_;
    if (index < static_cast<int>(entries_.size())) {
      cursorColumn_ = hoverColumn_;
      cursorRow_ = hoverRow_;
      RefreshCurrent();
      PlaySe(kDecideSound);
    }
    return;
  }
  OnDecide();
  RefreshCurrent();
}

void GalleryListBase::OnDecide() {
  const GalleryListEntry* entry = GetEntry();
  if (entry == nullptr || entry->GetShownSpec().IsNone()) {
    PlaySe(kRefusedSound);
    return;
  }
  SetInputEnabled(false);
  std::vector<int32_t> commands = GatherCommands();
  if (commands.empty()) {
    PlaySe(kRefusedSound);
    SetInputEnabled(true);
    return;
  }
  // Beside the cursor cell: to its right, or to its left on the last
  // column (the menu measures itself once built, so the left side takes
  // the cell's width as well).
  float x = 0.0f;
  float y = 0.0f;
  float stepX = 0.0f;
  float stepY = 0.0f;
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "ListX"))
    stepX = loop->GetItemInterval().x;
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "ListY"))
    stepY = loop->GetItemInterval().y;
  for (const char* name : {"ListBase", "ListCursor"}) {
    if (LayoutAnime::LayoutNodeBase* node = Node(name)) {
      x += node->GetPosition().x;
      y += node->GetPosition().y;
    }
  }
  x += cursorColumn_ * stepX + (cursorColumn_ < kColumns - 1 ? stepX : -stepX);
  y += cursorRow_ * stepY;
  ready_ = false;
  PlaySe(kDecideSound);
  Task()->AddTask(new GalleryCommandMenu(this, std::move(commands), x, y), kScreenCommandMenu, true,
                  GetId());
}

void GalleryListBase::OnCommand(int32_t command) {
  EndTask(kScreenCommandMenu, -1);
  if (command == kCommandProfile && StartProfile()) return;
  if (command == kCommandStatus && HasStatus(GetEntry()) && StartStatus()) return;
  // Cancelled, or a command this list does not open: the list comes back.
  ready_ = true;
  ShowHelp();
  SetInputEnabled(true);
}

bool GalleryListBase::StartProfile() {
  const GalleryListEntry* entry = GetEntry();
  if (entry == nullptr || !entry->registered || entry->GetShownSpec().IsNone()) return false;
  return StartSubScreen(&GalleryListBase::OpenProfile);
}

bool GalleryListBase::StartStatus() {
  if (GetEntry() == nullptr) return false;
  return StartSubScreen(&GalleryListBase::OpenStatus);
}

bool GalleryListBase::StartSubScreen(void (GalleryListBase::*open)()) {
  fade_->StartIPO(kFadeGroup, 0.0f, true);
  StartSequence([this, open](BriefingTask::BriefingTaskParam& param) {
    fade_->Update(param.deltaTime);
    const float alpha = fade_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f);
    if (LayoutAnime::LayoutNodeBase* root = Node("Root")) root->SetAlpha(alpha, true);
    auto* belt = dynamic_cast<GalleryBelt*>(GetTask(kScreenBelt));
    if (belt != nullptr) belt->SetAlpha(alpha);
    switch (sequenceStep_) {
      case 0:
        if (!fade_->IsEnd(kFadeGroup)) return true;
        (this->*open)();
        return true;
      case 10:
        if (awaited_ >= 0 && GetTask(awaited_) != nullptr) return true;
        awaited_ = -1;
        sequenceStep_ = 20;
        return true;
      case 20:
        if (!fade_->IsEnd(kFadeGroup)) return true;
        if (belt != nullptr) belt->SetAlpha(1.0f);
        ready_ = true;
        SetInputEnabled(true);
        ShowHelp();
        sequenceStep_ = -1;
        return false;
      default:
        return false;
    }
  });
  return true;
}

bool GalleryListBase::HasStatus(const GalleryListEntry* entry) const {
  // A profile says whether it has a status page; an own character has one.
  return entry != nullptr && entry->registered && !entry->GetShownSpec().IsNone() &&
         (!entry->profile || entry->profile.HasStatusPage());
}

void GalleryListBase::OnStatusButton() {
  if (!HasStatus(GetEntry())) {
    PlaySe(kRefusedSound);
    return;
  }
  StartStatus();
}

void GalleryListBase::OpenStatus() {
  sequenceStep_ = 10;
  const GalleryListEntry* entry = GetEntry();
  const Database::SpecId spec = entry != nullptr ? entry->GetShownSpec() : Database::kNoSpecId;
  // The status screen needs the master record of what it shows; an own
  // character shows its record in the pool, as the player has raised it.
  const bool found = spec.GetKind() == 'C'
                         ? static_cast<bool>(Database::FindCharacterSpecExact(spec))
                         : static_cast<bool>(Database::FindMachineSpec(spec));
  Military::Character* own = nullptr;
  if (found && entry->IsOwnCharacter()) {
    Military::Buffers* pool = Military::Buffers::get(0);
    own = pool != nullptr ? pool->getMyCharacter(static_cast<uint16_t>(entry->ownCharacter))
                          : nullptr;
  }
  if (spec.IsNone() || !found || (entry->IsOwnCharacter() && own == nullptr)) {
    fade_->StartIPO(kFadeGroup, 0.0f, false);
    return;
  }
  auto* panel =
      own != nullptr
          ? new BriefingRoom::BriefingStatusPanel(own, kStatusPriority, GetInformationPanel())
          : new BriefingRoom::BriefingStatusPanel(spec, kStatusPriority, 0, GetInformationPanel());
  Task()->AddTask(panel, kScreenStatus, true, GetId());
  awaited_ = kScreenStatus;
  SuspendTask(kSelf, -1);
  fade_->StartIPO(kFadeGroup, 0.0f, false);
}

void GalleryListBase::OpenProfile() {
  sequenceStep_ = 10;
  // Every registered entry of the cursor entry's kind (profile records or
  // the player's own characters), from the cursor on, wrapping. The other
  // kind is left out: the viewer pages one kind of record.
  const int count = static_cast<int>(entries_.size());
  const int cursor = GetCursorIndex();
  const GalleryListEntry* current = GetEntry();
  const bool own = current != nullptr && current->IsOwnCharacter();
  std::vector<Database::SpecProfile> pages;
  std::vector<uint8_t*> owns;
  for (int i = 0; i < count && cursor >= 0; ++i) {
    const GalleryListEntry& entry = entries_[static_cast<size_t>((cursor + i) % count)];
    if (!entry.registered) continue;
    if (own && entry.IsOwnCharacter()) {
      if (uint8_t* record = Database::GetMyCharacterParam(entry.ownCharacter).Data())
        owns.push_back(record);
    } else if (!own && entry.profile) {
      pages.push_back(entry.profile);
    }
  }
  if (own ? owns.empty() : pages.empty()) {
    fade_->StartIPO(kFadeGroup, 0.0f, false);
    return;
  }
  Task()->AddTask(own ? new GalleryProfile(owns, GetInformationPanel())
                      : new GalleryProfile(pages, GetInformationPanel()),
                  kScreenProfile, true, GetId());
  awaited_ = kScreenProfile;
  SuspendTask(kSelf, -1);
  fade_->StartIPO(kFadeGroup, 0.0f, false);
}

CommonLayout::CommandMenu* GalleryListBase::GetCommandMenu() const {
  auto* screen = dynamic_cast<GalleryCommandMenu*>(GetTask(kScreenCommandMenu));
  return screen != nullptr ? screen->GetMenu() : nullptr;
}

void GalleryListBase::StartSequence(Sequence sequence) {
  awaited_ = -1;
  state_ = kStateSequenceRun;
  sequenceStep_ = 0;
  SetInputEnabled(false);
  sequence_ = std::move(sequence);
}

void GalleryListBase::DrawCell(int column, int row) {
  const int index = column + kColumns * (top_ + row);
  const bool cursor = column == cursorColumn_ && row == cursorRow_;
  const bool hover = column == hoverColumn_ && row == hoverRow_;
  const int number = column + kColumns * row + 1;
  for (const char* name : {"ListName_T", "ListName_F", "NameStencil"})
    if (LayoutAnime::LayoutNodeBase* node = Node(name))
      node->SetRenderParameter250(static_cast<uint32_t>(number));
  SetSwitch("SWListName", cursor ? 0 : 1);
  if (LayoutAnime::LayoutNodeBase* mark = Node("ListCursor"))
    mark->SetVisible(cursor && ready_, false);
  LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "BtnList");
  LayoutAnime::LayoutNodeText* name = package_->GetNodeText(kLayoutName, "ListName_F");
  LayoutAnime::LayoutNodeBase* image = Node("FolImage");
  const GalleryListEntry* entry = GetEntry(index);
  if (entry == nullptr) {
    if (name != nullptr) name->SetText("", false);
    if (image != nullptr) image->SetVisible(false, false);
    if (button != nullptr) {
      button->SetHitTestEnabled(false);
      button->SetButtonState(cursor ? 3 : 1);
    }
    return;
  }
  if (button != nullptr) button->SetButtonState(cursor || (hover && ready_) ? 2 : 0);
  const Database::MachineSpec spec = Database::FindMachineSpec(entry->GetShownSpec());
  if (spec) {
    if (button != nullptr) button->SetHitTestEnabled(inputEnabled_);
    if (image != nullptr) {
      image->SetVisible(true, false);
      image->SetVertexColor(0, entry->registered ? kWhite : kBlack, false);
    }
    if (auto* chip = package_->GetNodeSprite(kLayoutName, "ChipIcon"))
      chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(spec.GetId())), false);
  } else if (image != nullptr) {
    image->SetVisible(false, false);
  }
  if (name != nullptr)
    name->SetTextString(
        entry->registered ? entry->GetName() : Text(Database::GetMessageText(kHiddenName)), false);
}

void GalleryListBase::RefreshCurrent() {
  const GalleryListEntry* entry = GetEntry();
  if (LayoutAnime::LayoutNodeBase* icon = Node("FolIcon")) icon->SetVisible(entry != nullptr, true);
  std::string name;
  if (entry != nullptr)
    name = entry->registered ? entry->GetName() : Text(Database::GetMessageText(kHiddenName));
  SetMarqueeText(kMarqueeListName, name);
  SetMarqueeText(kMarqueeMain, name);
  if (entry != nullptr) {
    if (LayoutAnime::LayoutNodeBase* prof = Node("FolProfIcon"))
      prof->SetAlpha(entry->registered ? 1.0f : 0.4f, true);
    if (LayoutAnime::LayoutNodeBase* status = Node("FolStatusIcon"))
      status->SetVisible(HasStatus(entry), true);
  }
  RefreshKind(entry);
}

void GalleryListBase::ShowGetGauge(const Database::SpecId& spec) {
  const int32_t maximum = Database::FindGuestUnitIndex(spec);
  LayoutAnime::LayoutNodeBase* folder = Node("FolGetGauge");
  gaugeShown_ = maximum >= 0;
  if (folder != nullptr) folder->SetVisible(gaugeShown_, true);
  if (!gaugeShown_) return;
  const int32_t points = Briefing::BBGetGaugePointList::GetPoint(spec);
  gaugeFill_ = maximum == 0 || points >= maximum
                   ? 1.0f
                   : std::max(0.0f, static_cast<float>(points) / static_cast<float>(maximum));
  if (Briefing::IsInProductList(spec, true)) gaugeFill_ = 1.0f;
  SetSwitch("SWGetMax", gaugeFill_ < 1.0f ? 1 : 0);
  LayoutAnime::LayoutNodeFillRect* gauge = package_->GetNodeFillRect(kLayoutName, "Gauge");
  LayoutAnime::LayoutNodeFillRect* param = package_->GetNodeFillRect(kLayoutName, "GaugeParam");
  if (gauge != nullptr && param != nullptr)
    gauge->SetSize(param->GetSize().width * gaugeFill_, gauge->GetSize().height, true);
}

std::string GalleryListBase::CutText(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  // Back over continuation bytes to the start of the character cut.
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string GalleryListBase::FormatInfoText(const char* format, const char* value) {
  const std::string pattern = format != nullptr ? format : "";
  std::string out;
  bool used = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    const char conversion = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (conversion == '%') {
      out += '%';
    } else if (conversion == 's' && !used) {
      out += value != nullptr ? value : "";
      used = true;
    } else {
      // Anything but one text and "%%" is no format of these messages:
      // shown as it is.
      native::Log("## Gallery: message format \"%s\" is not one of a single text\n",
                  CutText(pattern, 64).c_str());
      return CutText(pattern, kFormatBytes - 1);
    }
    ++i;
  }
  return CutText(std::move(out), kFormatBytes - 1);
}

std::string GalleryListBase::GetQuestStageLine(const Database::Quest& quest) {
  const uint32_t stageId = Database::CheckQuestSeries(quest);
  const Database::Stage stage = Database::FindStage(static_cast<int32_t>(stageId), false);
  if (!stage)
    return Text(
        Database::GetMessageText(stageId == kUnnamedStage ? kNoStageText : kOtherStageText));
  if (Briefing::QuestStatusBuffer::GetStatus(quest.GetId()) == 0)
    return Text(Database::GetMessageText(kHiddenName));
  // A fixed pattern of the stage number and title: nothing of the data
  // is read as a format.
  return CutText("ＳＴＡＧＥ" + Language::ToFullWidthNumber((stageId % 1000) / 10, 2, true) +
                     "： " + Text(stage.GetTitle()),
                 kStageLineBytes - 1);
}

void GalleryListBase::ShowGetInfo(const GalleryListEntry* entry) {
  infoShown_ = 0;
  contentText_.clear();
  if (entry != nullptr && entry->profile && !entry->GetShownSpec().IsNone()) {
    const Database::Quest quest = entry->profile.GetQuest();
    const Database::Stage stage = entry->profile.GetStage();
    const Database::GroupSendingMission mission = entry->profile.GetMission();
    std::string condition;
    if (quest) {
      infoShown_ = 1;
      SetSwitch("SWContentInfo", 0);
      const bool open = !entry->questGated || entry->questOpen;
      const char* title = open ? Database::GetStageText(quest.GetNameTextIndex())
                               : Database::GetMessageText(kHiddenName);
      contentText_ = FormatInfoText(Database::GetMessageText(kQuestContent), title);
      condition = open ? Text(Database::GetStageText(quest.GetRewardTextIndex()))
                       : Text(Database::GetMessageText(kHiddenName));
      if (auto* text = package_->GetNodeText(kLayoutName, "QuestCondition"))
        text->SetTextString(condition, true);
      SetMarqueeText(kMarqueeStage, GetQuestStageLine(quest));
    } else if (stage) {
      infoShown_ = 1;
      SetSwitch("SWContentInfo", 1);
      contentText_ = FormatInfoText(Database::GetMessageText(kStageContent), stage.GetTitle());
      condition = FormatInfoText(Database::GetMessageText(kStageCondition), stage.GetTitle());
    } else if (mission) {
      infoShown_ = 1;
      SetSwitch("SWContentInfo", 1);
      contentText_ = FormatInfoText(Database::GetMessageText(kMissionContent), mission.GetName());
      condition = FormatInfoText(Database::GetMessageText(kMissionCondition), mission.GetName());
    }
    if (infoShown_ != 0 && !quest)
      if (auto* text = package_->GetNodeText(kLayoutName, "ConditionString"))
        text->SetTextString(condition, true);
  }
  SetSwitch("SWGetInfo", infoShown_);
  SetMarqueeText(kMarqueeContent, contentText_);
}

void GalleryListBase::SetMarqueeText(Marquee marquee, const std::string& text) {
  if (package_ == nullptr) return;
  if (auto* node = package_->GetNodeText(kLayoutName, kMarqueeTexts[marquee]))
    node->SetTextString(text, true);
  if (marquees_[marquee] != nullptr) marquees_[marquee]->Reset();
}

// ---- The three lists --------------------------------------------------------------------

GalleryListUnit::GalleryListUnit(uint32_t series, std::vector<GalleryListEntry> entries)
    : GalleryListBase(kUnits, series, std::move(entries)) {}

void GalleryListUnit::SetupCounts() {
  GalleryListBase::SetupCounts();
  advice_.clear();
  for (const GalleryListEntry& entry : entries_)
    advice_.push_back(GalleryAdviceSources::Gather(entry.GetShownSpec()));
}

void GalleryListUnit::Start() {
  GalleryListBase::Start();
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "AdviceLoop")) {
    loop->SetLoopCount(3, true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int r = node->AsLoop()->GetCurrentIndex();
      SetSwitch("SWAdvice", r);
      if (LayoutAnime::LayoutNodeBase* enabled = Node("FolEnabledAdvice"))
        enabled->SetVisible(IsAdviceEnabled(r), false);
    });
  }
}

bool GalleryListUnit::IsAdviceEnabled(int kind) const {
  const int index = GetCursorIndex();
  if (index < 0 || index >= static_cast<int>(advice_.size())) return false;
  const GalleryAdviceSources& sources = advice_[static_cast<size_t>(index)];
  switch (kind) {
    case 0:
      return !sources.development.empty();
    case 1:
      return !sources.design.empty();
    case 2:
      return !sources.organisation.empty();
    default:
      return false;
  }
}

std::vector<int32_t> GalleryListUnit::GatherCommands() const {
  std::vector<int32_t> commands;
  const GalleryListEntry* entry = GetEntry();
  if (entry == nullptr || !Database::FindMachineSpec(entry->GetShownSpec())) return commands;
  if (entry->registered) commands.push_back(kCommandProfile);
  for (int kind = 0; kind < 3; ++kind)
    if (IsAdviceEnabled(kind)) commands.push_back(kCommandDevelopment + kind);
  if (HasStatus(entry)) commands.push_back(kCommandStatus);
  return commands;
}

void GalleryListUnit::RefreshKind(const GalleryListEntry* entry) {
  const Database::MachineSpec spec =
      entry != nullptr ? Database::FindMachineSpec(entry->GetShownSpec()) : Database::MachineSpec();
  gaugeShown_ = false;
  if (!spec) {
    registration_ = 6;
  } else {
    // A machine the management menu never produces says so; the others
    // tell whether they are on the production list yet.
    if (!spec.IsSellable())
      registration_ = 3;
    else if (Briefing::IsUnitInProductList(spec.GetId()) ||
             Briefing::IsSfsInProductList(spec.GetId()))
      registration_ = 0;
    else
      registration_ = 1;
    ShowGetGauge(spec.GetId());
  }
  SetSwitch("SWRegistration", registration_);
  ShowGetInfo(entry);
}

void GalleryListUnit::OnCommand(int32_t command) {
  if (command >= kCommandDevelopment && command <= kCommandOrganisation) {
    EndTask(kScreenCommandMenu, -1);
    StartAdvice(static_cast<Advice>(command - kCommandDevelopment + 1));
    return;
  }
  GalleryListBase::OnCommand(command);
}

void GalleryListUnit::StartAdvice(Advice advice) {
  const GalleryListEntry* entry = GetEntry();
  if (entry == nullptr || entry->GetShownSpec().IsNone()) return;
  advice_kind_ = advice;
  package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, false);
  PlayBeltAnime(kBeltAdviceHandOver, true, false);
  StartSequence([this](BriefingTask::BriefingTaskParam&) {
    LayoutAnime::LayoutNodeBase* common = Node("common");
    switch (sequenceStep_) {
      case 0:
        if (IsLayoutPlaying() && package_->GetCurrentFrame(kLayoutName) < 10) return true;
        OpenAdvice();
        return true;
      case 10:
        if (common != nullptr) common->SetVisible(false, true);
        if (awaited_ >= 0 && GetTask(awaited_) != nullptr) return true;
        awaited_ = -1;
        sequenceStep_ = 20;
        package_->SetAnime(2, kLayoutName, 0.0f, true, false, 1.0f, true);
        if (common != nullptr) common->SetVisible(true, true);
        return true;
      case 20:
        if (IsLayoutPlaying()) return true;
        ready_ = true;
        SetInputEnabled(true);
        ShowHelp();
        sequenceStep_ = -1;
        return false;
      default:
        return false;
    }
  });
}

void GalleryListUnit::OpenAdvice() {
  sequenceStep_ = 10;
  const GalleryListEntry* entry = GetEntry();
  const int index = GetCursorIndex();
  const Database::MachineSpec spec =
      entry != nullptr ? Database::FindMachineSpec(entry->GetShownSpec()) : Database::MachineSpec();
  if (!spec || index >= static_cast<int>(advice_.size())) return;
  const GalleryAdviceSources& sources = advice_[static_cast<size_t>(index)];
  GalleryTaskHandler* screen = nullptr;
  int16_t id = -1;
  switch (advice_kind_) {
    case kAdviceDevelop:
      screen = new GalleryAdviceDevelop(spec, sources.development);
      id = kScreenAdviceDevelop;
      break;
    case kAdviceDesign:
      screen = new GalleryAdviceDesign(spec, sources.design);
      id = kScreenAdviceDesign;
      break;
    case kAdviceOrg:
      if (sources.organisation.empty()) return;
      if (sources.organisation.front().characters.empty()) {
        screen = new GalleryAdviceCommander(spec, sources.organisation);
        id = kScreenAdviceCommander;
      } else {
        screen = new GalleryAdvicePersonal(spec, sources.organisation);
        id = kScreenAdvicePersonal;
      }
      break;
    default:
      return;
  }
  Task()->AddTask(screen, id, true, GetId());
  awaited_ = id;
}

GalleryListWS::GalleryListWS(uint32_t series, std::vector<GalleryListEntry> entries)
    : GalleryListBase(kWarships, series, std::move(entries)) {}

std::vector<int32_t> GalleryListWS::GatherCommands() const {
  std::vector<int32_t> commands;
  const GalleryListEntry* entry = GetEntry();
  if (entry == nullptr || !entry->registered || !Database::FindMachineSpec(entry->GetShownSpec()))
    return commands;
  commands.push_back(kCommandProfile);
  if (HasStatus(entry)) commands.push_back(kCommandStatus);
  return commands;
}

void GalleryListWS::RefreshKind(const GalleryListEntry* entry) {
  const Database::MachineSpec spec =
      entry != nullptr ? Database::FindMachineSpec(entry->GetShownSpec()) : Database::MachineSpec();
  gaugeShown_ = false;
  if (!spec) {
    registration_ = 6;
  } else {
    if (!spec.IsSellable())
      registration_ = 3;
    else
      registration_ = Briefing::IsInProductList(spec.GetId(), true) ? 0 : 1;
    ShowGetGauge(spec.GetId());
  }
  SetSwitch("SWRegistration", registration_);
  ShowGetInfo(entry);
}

GalleryListChara::GalleryListChara(uint32_t series, std::vector<GalleryListEntry> entries)
    : GalleryListBase(kCharacters, series, std::move(entries)) {}

std::vector<int32_t> GalleryListChara::GatherCommands() const {
  std::vector<int32_t> commands;
  const GalleryListEntry* entry = GetEntry();
  if (entry == nullptr || !entry->registered ||
      !Database::FindCharacterSpecExact(entry->GetShownSpec()))
    return commands;
  // The viewer pages profile records, or the own characters' records.
  commands.push_back(kCommandProfile);
  if (HasStatus(entry)) commands.push_back(kCommandStatus);
  return commands;
}

void GalleryListChara::RefreshKind(const GalleryListEntry* entry) {
  const Database::CharacterSpec spec = entry != nullptr
                                           ? Database::FindCharacterSpecExact(entry->GetShownSpec())
                                           : Database::CharacterSpec();
  gaugeShown_ = false;
  // Only a character the gallery flags tells whether it has joined.
  if (!spec || !spec.GetGalleryFlag())
    registration_ = 6;
  else
    registration_ = Briefing::IsInProductList(spec.GetId(), true) ? 4 : 5;
  SetSwitch("SWRegistration", registration_);
  ShowGetInfo(entry);
}

void GalleryListChara::DrawCell(int column, int row) {
  GalleryListBase::DrawCell(column, row);
  const GalleryListEntry* entry = GetEntry(column + kColumns * (top_ + row));
  if (entry == nullptr) return;
  LayoutAnime::LayoutNodeBase* image = Node("FolImage");
  if (image != nullptr) {
    image->SetVisible(true, false);
    image->SetVertexColor(0, entry->registered ? kWhite : kBlack, false);
  }
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "BtnList"))
    button->SetHitTestEnabled(inputEnabled_);
  const Database::SpecId picture = entry->GetPictureId();
  if (!picture.IsNone())
    if (auto* chip = package_->GetNodeSprite(kLayoutName, "ChipIcon"))
      chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(picture)), false);
}

// ---- GalleryCommandMenu -----------------------------------------------------------------

GalleryCommandMenu::GalleryCommandMenu(GalleryListBase* list, std::vector<int32_t> commands,
                                       float x, float y)
    : list_(list), menu_(std::make_unique<CommonLayout::CommandMenu>(x, y, kCommandPriority)) {
  for (int32_t command : commands) menu_->AddCommand(command, false, 0, -1);
}

GalleryCommandMenu::~GalleryCommandMenu() = default;

void GalleryCommandMenu::Start() { GalleryTaskHandler::Start(); }

void GalleryCommandMenu::Update(BriefingTask::BriefingTaskParam* param) {
  if (answered_ || param == nullptr) return;
  menu_->Update(param->deltaTime, &param->buttons);
  int32_t choice = -1;
  if ((param->buttons.triggered & Input::kConfirm) != 0 || menu_->decided) {
    menu_->decided = false;
    choice = menu_->GetCommand(-1);
    PlaySe(GalleryListBase::kDecideSound);
  } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
             (param->mouse.triggered & Input::kSecondPointer) != 0 || menu_->closeRequested) {
    menu_->closeRequested = false;
    choice = 0;
    PlaySe(GalleryListBase::kCancelSound);
  }
  if (choice < 0) return;
  answered_ = true;
  if (list_ != nullptr && GetTask(GetReturnId()) == list_) {
    list_->OnCommand(choice);
  } else {
    EndTask(kSelf, -1);
  }
}

void GalleryCommandMenu::Draw() {
  if (menu_ != nullptr) menu_->Draw();
}

}  // namespace Gallery
