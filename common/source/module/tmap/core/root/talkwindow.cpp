#include "common/source/module/tmap/core/root/talkwindow.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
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

// Pad bits the window reads.
constexpr uint32_t kPadIgnoredForAnyKey = Input::kCallFunction | Input::kStart;
constexpr uint32_t kPadFast = Input::kAccelerate | Input::kLeft1 | Input::kRight1;
constexpr uint16_t kSkipDialogType = 101;
constexpr uint16_t kRunnerType = TaskType::kEventScriptExecuter;
constexpr float kOpenSeconds = 0.25f;
constexpr float kSwapSeconds = 0.3f;
constexpr float kCursorSeconds = 0.15f;
constexpr float kRecedeX = 100.0f;
constexpr float kRecedeY = 55.0f;
constexpr float kLowerWindowPriority = 10050.0f;
constexpr float kLowerOffset = -356.0f;
constexpr float kAutoWaits[TalkWindow::kAutoSpeeds] = {5.0f, 3.0f, 2.0f, 1.0f};

RootTask* MapRoot() { return dynamic_cast<RootTask*>(GetRoot()); }

ScriptSoundList* SoundList() {
  RootTask* root = MapRoot();
  return root != nullptr ? root->GetScriptSoundList() : nullptr;
}

bool IsEventBattle() { return GetCurrentStageRecord().stageNumber % 10 == 1; }

const Language::StringTable* MessageTable() {
  return Language::FindTable(IsEventBattle() ? "TMapStringTable" : "TMapStringTable2");
}
const Language::StringTable* VoiceTable() {
  return Language::FindTable(IsEventBattle() ? "VoiceTable" : "VoiceTable2");
}

bool ParseInt(std::string_view text, int32_t* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end && !text.empty();
}

// A voice entry "name[,expression[,colour kind[,keep front]]]". Any other
// field count, or a number field that is not a decimal integer, gives the
// empty entry.
struct VoiceEntry {
  std::string name;
  int32_t expression = 0;
  int32_t colourKind = 0;
  bool keepFront = false;
};
VoiceEntry ParseVoiceEntry(const char* text) {
  std::vector<std::string_view> fields;
  std::string_view rest(text);
  for (size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
    fields.push_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  fields.push_back(rest);
  if (fields.size() > 4) return {};
  VoiceEntry entry;
  entry.name = std::string(fields[0]);
  int32_t keep = 0;
  if ((fields.size() >= 2 && !ParseInt(fields[1], &entry.expression)) ||
      (fields.size() >= 3 && !ParseInt(fields[2], &entry.colourKind)) ||
      (fields.size() >= 4 && !ParseInt(fields[3], &keep))) {
    return {};
  }
  entry.keepFront = keep != 0;
  return entry;
}

}  // namespace

TalkWindow::TalkWindow(int32_t mode)
    : LayoutTask(mode == 0 ? kTypeId : 0, mode == 0, false),
      verticalOffset_(mode == 1 ? kLowerOffset : 0.0f),
      mode_(mode) {
  speakers_[0].front = 100;
}

TalkWindow::~TalkWindow() {
  page_.reset();
  StopVoice();
}

const char* TalkWindow::GetLayoutName() const {
  return mode_ == 2 ? kLowerLayoutName : kLayoutName;
}

// ---- The shared auto mode ----------------------------------------------------------

bool TalkWindow::IsAutoMode() { return GameFlags::GetWord(kAutoModeWord) != 0; }

int32_t TalkWindow::GetAutoSpeed() {
  return static_cast<int32_t>(GameFlags::GetWord(kAutoSpeedWord) % kAutoSpeeds);
}

float TalkWindow::AutoWaitOf(int32_t speed) {
  return speed >= 0 && speed < kAutoSpeeds ? kAutoWaits[speed] : kAutoWaits[0];
}

void TalkWindow::ToggleAuto() {
  if (!IsAutoMode()) {
    GameFlags::SetWord(kAutoModeWord, 1);
    return;
  }
  const int32_t next = (GetAutoSpeed() + 1) % kAutoSpeeds;
  GameFlags::SetWord(kAutoSpeedWord, static_cast<uint32_t>(next));
  if (next == 0) GameFlags::SetWord(kAutoModeWord, 0);
}

// ---- Pages -----------------------------------------------------------------------

int32_t TalkWindow::LogColorOf(int32_t colourKind) {
  switch (colourKind) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return colourKind;
  }
}

int32_t TalkWindow::LookupLogColor(int32_t messageId) {
  const Language::StringTable* voices = VoiceTable();
  const char* text = voices != nullptr && messageId >= 0 ? voices->Find(messageId) : nullptr;
  if (text == nullptr) return 0;
  return LogColorOf(ParseVoiceEntry(text).colourKind);
}

int32_t TalkWindow::SetMessage(int32_t messageId, const char* faceSet, int32_t expression,
                               const char* name, int32_t colourKind, bool communication,
                               bool hideFace, const char* literal) {
  const int slot = front_;
  Speaker& speaker = speakers_[slot];
  const bool noFace = faceSet == nullptr || faceSet[0] == '\0' || hideFace;
  const std::string nameNode = std::string(SlotName(slot)) + "CharacterName";
  const std::string otherNameNode = std::string(SlotName(1 - slot)) + "CharacterName";
  speaker.faces.reset();
  speaker.faceSet.clear();
  if (noFace) {
    const bool named = faceSet != nullptr && faceSet[0] != '\0';
    if (auto* text = Node<LayoutNodeText>(nameNode.c_str()))
      text->SetText(named ? name : "", false);
    if (auto* face = SlotNode<LayoutNodeSprite>(slot, "CharacterTxd")) face->SetAlpha(0.0f, false);
    state_ = kPageReady;
  } else {
    speaker.faceSet = faceSet;
    if (ResourceManager* manager = FindResourceManager(GetRoot())) {
      speaker.faces = manager->LoadTextureDictionary(faceSet, false, true,
                                                     ResourceManager::kDictionaryTalkChara);
    }
    if (auto* text = Node<LayoutNodeText>(nameNode.c_str())) text->SetText(name, false);
    if (auto* other = Node<LayoutNodeText>(otherNameNode.c_str())) other->SetText("", false);
    state_ = kWaitFace;
  }
  if (names_[slot] != nullptr) {
    names_[slot]->Setup(kNameMargin);
    names_[slot]->Reset();
  }
  speaker.communication = communication;
  if (auto* sw = SlotNode<LayoutNodeSwitch>(slot, "Communication"))
    sw->SetSwitchIndex(communication ? 0 : hideFace ? 2 : 1, false);

  if (messageId >= 0) {
    const Language::StringTable* messages = MessageTable();
    const char* text = messages != nullptr ? messages->Find(messageId) : nullptr;
    speaker.text = text != nullptr ? text : "Error.";
    const Language::StringTable* voices = VoiceTable();
    if (const char* voice = voices != nullptr ? voices->Find(messageId) : nullptr) {
      const VoiceEntry entry = ParseVoiceEntry(voice);
      voiceName_ = entry.name;
      speaker.expression = entry.expression;
      colourKind = entry.colourKind;
      if (entry.keepFront) speaker.text += "$e";
    }
  } else {
    speaker.text = literal != nullptr ? literal : "";
    speaker.expression = expression;
  }
  if (auto* sw = SlotNode<LayoutNodeSwitch>(slot, "ColorSwitch"))
    sw->SetSwitchIndex(colourKind, false);
  flags_ &= static_cast<uint8_t>(~kFlagPageFinished);
  return LogColorOf(colourKind);
}

void TalkWindow::ShowPage() {
  Speaker& front = speakers_[front_];
  const bool bothShown = speakers_[0].shown && speakers_[1].shown;
  const bool endMark = page_ == nullptr || page_->HasEndMark();
  bool moved = true;
  if (!speakers_[0].shown && !speakers_[1].shown) {
    flags_ &= static_cast<uint8_t>(~kFlagActive);
    StartTiming(kTimingOpen, kOpenSeconds);
  } else if ((flags_ & kFlagActive) != 0 && endMark) {
    if (front.shown) {
      StartTiming(kTimingSwap, kSwapSeconds);
    } else {
      StartTiming(kTimingOtherIn, kOpenSeconds);
    }
    flags_ &= static_cast<uint8_t>(~kFlagActive);
  } else if ((flags_ & kFlagFrontClosed) != 0) {
    StartTiming(endMark ? kTimingReopen : kTimingOpen, kOpenSeconds);
    flags_ &= static_cast<uint8_t>(~kFlagFrontClosed);
  } else {
    moved = false;
  }
  if (moved && GetLayoutState() == kLayoutReady && (!front.communication || bothShown))
    Sound::Specific::GetSe().Play(kPageSound, nullptr);
  page_.reset();
  pageText_ = front.text;
  const float top = verticalOffset_ + kTextTop;
  page_ = std::make_unique<ScriptString>(pageText_.c_str(), kFont, kTextLeft, top, kTextRight,
                                         top + kTextHeight, kLineSpacing, 0.0f, false, false, false,
                                         std::vector<int32_t>{});
  page_->priority = kTextPriority;
  page_->SetWrapColumns(kWrapColumns);
  flags_ &= static_cast<uint8_t>(~(kFlagAutoTimer | kFlagVoiceStarted | kFlagEllipsis));
  voiceClock_ = 0.0f;
  if (page_->StartsWithEllipsis()) flags_ |= kFlagEllipsis;
}

void TalkWindow::FinishPage() {
  if ((flags_ & kFlagPageFinished) != 0 || page_ == nullptr) return;
  flags_ |= kFlagPageFinished;
  if (TaskRegistry* root = GetRoot()) {
    root->StopTiming(kTimingCursorIn, this);
    root->StopTiming(kTimingCursorOut, this);
  }
  SetCursorAlpha(0.0f);
  if (page_->HasEndMark()) front_ = 1 - front_;
}

void TalkWindow::Close() {
  page_.reset();
  flags_ &= static_cast<uint8_t>(~(kFlagPageFinished | kFlagActive));
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  StartTiming(kTimingClose, kOpenSeconds);
  if (LayAniPackage* package = Bound()) package->SetInputEnable(false, true, nullptr);
  state_ = kClosing;
}

void TalkWindow::CloseFront() {
  flags_ &= static_cast<uint8_t>(~kFlagActive);
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  StartTiming(kTimingCloseFront, kOpenSeconds);
}

void TalkWindow::OpenLog() {
  if ((flags_ & kFlagFast) != 0 || IsAutoMode()) return;
  if (page_ != nullptr) page_->RevealAll();
  StopVoice();
  if (GameFlow::PlaceholderMap* log = MapLog()) log->OpenLog();
}

GameFlow::PlaceholderMap* TalkWindow::MapLog() {
  RootTask* root = MapRoot();
  return root != nullptr ? root->GetPlaceholderMap() : nullptr;
}

void TalkWindow::GateInputOnLog(LayAniPackage* package) {
  const GameFlow::PlaceholderMap* log = MapLog();
  if (package != nullptr && log != nullptr)
    package->SetInputEnable(!log->IsLogShowing(), true, nullptr);
}

// ---- Frames ------------------------------------------------------------------------

void TalkWindow::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayAniPackage* package = GetPackage();
  package->SetInputEnable(false, true, nullptr);
  package->SetVisible(true, nullptr);
  BindButtons();
  RefreshAutoDisplay();
  if (LayoutNodeBase* button = Node<LayoutNodeBase>("ButtonExternal")) {
    button->SetPositionX(speakers_[0].x + kButtonOffsetX, false);
    if (mode_ == 1) button->SetVisible(false, true);
  }
  if (LayoutNodeBase* cursor = Node<LayoutNodeBase>("CursorExternal")) {
    const auto at = cursor->GetPosition();
    cursor->SetPosition(at.x, at.y + verticalOffset_, false);
    cursor->SetAlpha(0.0f, false);
  }
  for (int slot = 0; slot < 2; ++slot) {
    const std::string name = std::string(SlotName(slot)) + "CharacterName";
    names_[slot] = std::make_unique<CommonLayout::ScrollText>(Node<LayoutNodeText>(name.c_str()),
                                                              kNameScrollSpeed, false);
  }
  if (state_ == kLoading) state_ = kReady;
}

void TalkWindow::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // The layout task said why; the pages still show and are read.
  if (state_ == kLoading) state_ = kReady;
}

void TalkWindow::BindButtons() {
  LayAniPackage* package = GetPackage();
  for (int slot = 0; slot < 2; ++slot) {
    const std::string name = std::string(SlotName(slot)) + "WindowButton";
    if (auto* button = package->FindNodeOfClass<LayoutNodeButton>(GetLayoutName(), name.c_str())) {
      button->SetReleaseCallback([this, slot](LayoutNodeButton*, unsigned int mask) {
        if (mask == Input::kFirstPointer) WindowClicked(slot);
      });
    }
  }
  LayAniPackage* buttons = package->FindSubPackage(kButtonPackage);
  if (buttons == nullptr) return;
  const auto find = [buttons](const char* name) {
    return buttons->FindNodeOfClass<LayoutNodeButton>(kButtonPackage, name);
  };
  const bool skippable = IsSkipOffered();
  if (LayoutNodeBase* folder = buttons->FindNode(kButtonPackage, "SkipFolder"))
    folder->SetVisible(skippable, true);
  const auto onRelease = [this](void (TalkWindow::*action)()) {
    return [this, action](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && ButtonsLive()) (this->*action)();
    };
  };
  if (auto* skip = find("SkipButton"))
    skip->SetReleaseCallback(onRelease(&TalkWindow::OpenSkipDialog));
  if (auto* log = find("LogButton")) log->SetReleaseCallback(onRelease(&TalkWindow::OpenLog));
  if (auto* automatic = find("AutoButton"))
    automatic->SetReleaseCallback(onRelease(&TalkWindow::AutoButton));
  if (auto* speed = find("SpeedButton")) {
    speed->SetPressCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && ButtonsLive() && !IsAutoMode()) pointerFlags_ |= 1;
    });
    speed->SetReleaseCallback([this](LayoutNodeButton*, unsigned int) { pointerFlags_ &= ~1u; });
  }
}

bool TalkWindow::ButtonsLive() const {
  return (flags_ & kFlagActive) != 0 && state_ >= kRevealing && state_ < kClosing;
}

void TalkWindow::OnUpdate(const TaskParam& param) {
  switch (state_) {
    case kWaitFace:
      UpdateFace();
      break;
    case kPageReady:
      autoWait_ = AutoWaitOf(GetAutoSpeed());
      ShowPage();
      state_ = kRevealing;
      break;
    case kRevealing:
      if ((flags_ & kFlagActive) != 0 && page_ != nullptr &&
          page_->visibleCount >= static_cast<int32_t>(page_->GetRevealTimes().size())) {
        if (LayAniPackage* package = Bound()) package->SetInputEnable(true, true, nullptr);
        state_ = kPageShown;
        StartTiming(kTimingCursorIn, kCursorSeconds);
      }
      break;
    default:
      break;
  }
  if (state_ > kWaitFace && state_ != kClosing) UpdateVoice(param.deltaTime);
  if ((flags_ & kFlagActive) != 0 && state_ > kPageReady && state_ < kClosing) {
    UpdateInput(param);
    if (page_ != nullptr) page_->UpdateReveal(param.deltaTime, (flags_ & kFlagFast) != 0);
    for (auto& name : names_) {
      if (name != nullptr) name->Update(param.deltaTime);
    }
  }
  if (state_ >= kRevealing && state_ < kClosing) GateInputOnLog(Bound());
  pointerFlags_ &= static_cast<uint8_t>(~2u);
}

void TalkWindow::UpdateFace() {
  Speaker& speaker = speakers_[front_];
  if (speaker.faces != nullptr && !speaker.faces->IsReady() && !speaker.faces->IsFailed()) return;
  state_ = kPageReady;
  if (speaker.faces == nullptr || speaker.faces->IsFailed()) {
    native::Log("[TalkWindow] 画像(%s)の読み込みに失敗しました。\n", speaker.faceSet.c_str());
    return;
  }
  char textureName[64];
  std::snprintf(textureName, sizeof(textureName), "%s_%02d_win", speaker.faceSet.c_str(),
                speaker.expression);
  const Drawing::Texture* texture = speaker.faces->FindTexture(textureName);
  dav::Texture* device = texture != nullptr ? texture->texture : nullptr;
  if (device == nullptr) {
    native::Log("[TalkWindow] %s の表情番号%d のテクスチャは存在しません。\n",
                speaker.faceSet.c_str(), speaker.expression);
    native::Log("textureCount : %d \n", static_cast<int>(speaker.faces->GetCount()));
  }
  for (const char* suffix : {"CharacterTxd", "CharacterTxdCommunication"}) {
    if (auto* sprite = SlotNode<LayoutNodeSprite>(front_, suffix))
      sprite->SetTexture(device, device != nullptr ? 1.0f : 0.0f, true);
  }
}

void TalkWindow::UpdateInput(const TaskParam& param) {
  const Input::ButtonState& pad = *param.buttons;
  const bool fast = (pad.held & kPadFast) != 0 || (pointerFlags_ & 1) != 0;
  flags_ = static_cast<uint8_t>(fast ? flags_ | kFlagFast : flags_ & ~kFlagFast);
  if (page_ == nullptr) return;
  const bool anyKey = (pad.triggered != 0 && (pad.triggered & kPadIgnoredForAnyKey) == 0) ||
                      (pointerFlags_ & 2) != 0;
  if (IsAutoMode() && anyKey) {
    GameFlags::SetWord(kAutoModeWord, 0);
    RefreshAutoDisplay();
  } else if ((pad.triggered & Input::kShowDetail) != 0) {
    OpenLog();
  } else if ((pad.triggered & Input::kStart) != 0) {
    AutoButton();
  } else if (!IsAutoMode()) {
    if (fast || ((pad.triggered & Input::kConfirm) != 0 && page_->RevealAll())) {
      FinishPage();
    } else if ((pad.triggered & Input::kCancel) != 0) {
      page_->RevealAll();
    }
  } else {
    const bool allShown =
        page_->visibleCount >= static_cast<int32_t>(page_->GetRevealTimes().size());
    ScriptSoundList* sounds = SoundList();
    const ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr;
    const bool speaking = voice != nullptr && voice->IsPlaying();
    if (allShown && !speaking && (flags_ & kFlagVoiceStarted) != 0 &&
        (flags_ & kFlagAutoTimer) == 0) {
      StartTiming(kTimingAuto, autoWait_);
      flags_ |= kFlagAutoTimer;
    }
  }
}

void TalkWindow::WindowClicked(int slot) {
  if (slot != front_ || !ButtonsLive() || page_ == nullptr) return;
  if (!page_->RevealAll()) return;
  if (IsAutoMode()) {
    pointerFlags_ |= 2;  // turns the auto mode off on the next update
  } else {
    FinishPage();
  }
}

void TalkWindow::AutoButton() {
  ToggleAuto();
  RefreshAutoDisplay();
}

void TalkWindow::RefreshAutoDisplay() {
  if (LayAniPackage* package = Bound()) ShowAutoState(package->FindSubPackage(kButtonPackage));
  if (TaskRegistry* root = GetRoot()) root->StopTiming(kTimingAuto, this);
  autoWait_ = AutoWaitOf(GetAutoSpeed());
  flags_ &= static_cast<uint8_t>(~kFlagAutoTimer);
}

void TalkWindow::ShowAutoState(LayAniPackage* buttons) {
  if (buttons == nullptr) return;
  const bool on = IsAutoMode();
  if (auto* loop = buttons->FindNodeOfClass<LayoutNodeSwitch>(kButtonPackage, "AutoSpeedLoop"))
    loop->SetSwitchIndex(on ? GetAutoSpeed() + 1 : 0, false);
  for (const char* name : {"LogButton", "SpeedButton"}) {
    if (auto* button = buttons->FindNodeOfClass<LayoutNodeButton>(kButtonPackage, name)) {
      button->SetButtonState(on ? 1 : 0);
      button->SetVisible(!on, true);
    }
  }
}

bool TalkWindow::IsSkipOffered() {
  TaskRegistry* root = GetRoot();
  const auto* runner = root != nullptr
                           ? dynamic_cast<const StageScriptRunner*>(root->FindTask(kRunnerType))
                           : nullptr;
  return runner != nullptr && runner->IsEventSkipEnabled() &&
         (root->GetFlags() & RootTask::kFlagConfirmSkips) != 0;
}

void TalkWindow::OpenSkipDialog() { RequestSkipDialog(); }

void TalkWindow::RequestSkipDialog() {
  TaskRegistry* root = GetRoot();
  if (root == nullptr || root->FindTask(kSkipDialogType) != nullptr) return;
  if (auto* runner = dynamic_cast<StageScriptRunner*>(root->FindTask(kRunnerType)))
    runner->OpenSkipDialog();
}

// ---- Voice -------------------------------------------------------------------------

void TalkWindow::UpdateVoice(float seconds) {
  if ((flags_ & kFlagVoiceStarted) != 0) return;
  voiceClock_ += seconds;
  const float delay = (flags_ & kFlagEllipsis) != 0 ? kEllipsisVoiceDelay : kVoiceDelay;
  if (voiceClock_ <= delay) return;
  PlayVoice();
  flags_ |= kFlagVoiceStarted;
}

void TalkWindow::StopVoice() {
  ScriptSoundList* sounds = SoundList();
  if (ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr)
    voice->Stop(0.0f);
  voice_ = 0;
}

void TalkWindow::PlayVoice() {
  StopVoice();
  if (voiceName_.empty()) return;
  // The name becomes part of a path: a name from a damaged table that is
  // not a plain name plays nothing.
  if (!IsSafeDataName(voiceName_)) {
    native::Log("[TalkWindow] ボイス名(%s)が不正です。\n", voiceName_.c_str());
    return;
  }
  if (ScriptSoundList* sounds = SoundList())
    if (const ScriptSound::Voice* voice = sounds->PlayTalkVoice(voiceName_.c_str(), 0, false))
      voice_ = voice->GetSerial();
}

// ---- Motion and drawing -------------------------------------------------------------

void TalkWindow::StartTiming(int32_t id, float seconds) {
  if (TaskRegistry* root = GetRoot()) root->StartTiming(id, 0.0f, seconds, this, false, true);
}

void TalkWindow::MoveButtonExternal(float x, float alpha) {
  if (LayoutNodeBase* button = Node<LayoutNodeBase>("ButtonExternal")) {
    button->SetPositionX(x, false);
    button->SetAlpha(alpha, false);
  }
}

void TalkWindow::SetCursorAlpha(float alpha) {
  if (LayoutNodeBase* cursor = Node<LayoutNodeBase>("CursorExternal"))
    cursor->SetAlpha(alpha, false);
}

void TalkWindow::OnTiming(TimingParameter* timing) {
  const float t = timing->progress;
  const bool finished = timing->IsFinished();
  const auto frontFolder = [this](int slot, float alpha) {
    const std::string name = std::string("IsVisible") + SlotName(slot) + "Front";
    if (LayoutNodeBase* folder = Node<LayoutNodeBase>(name.c_str())) folder->SetAlpha(alpha, false);
  };
  const auto comeIn = [this, t](Speaker& s) {
    s.alpha = t;
    s.x = (1.0f - t) * kSlideDistance;
    s.y = 0.0f;
    s.plateX = (1.0f - t) * kPlateDistance - s.x;
    s.plateY = -s.y;
    s.front = 100;
    MoveButtonExternal(s.x + kButtonOffsetX, t);
  };
  const auto recede = [t](Speaker& s) {
    s.alpha = 1.0f - 0.5f * t;
    s.x = t * kRecedeX;
    s.y = t * kRecedeY;
    s.front = 0;
  };
  const auto goOut = [this, t](Speaker& s, float from) {
    s.x = t * kSlideDistance + from;
    s.alpha = 1.0f - t;
    if ((flags_ & kFlagCloseRight) == 0) {
      s.plateX = t * kPlateDistance - s.x;
      s.plateY = -s.y;
    }
  };
  Speaker& front = speakers_[front_];
  Speaker& other = speakers_[1 - front_];
  switch (timing->key.id) {
    case kTimingOpen:
      comeIn(front);
      if (finished) {
        front.shown = true;
        flags_ |= kFlagActive;
      }
      break;
    case kTimingOtherIn:
      comeIn(front);
      recede(other);
      frontFolder(1 - front_, 1.0f - t);
      if (finished) {
        front.shown = true;
        flags_ |= kFlagActive;
      }
      break;
    case kTimingSwap:
      front.alpha = 0.5f + 0.5f * t;
      front.x = (1.0f - t) * kRecedeX;
      front.y = (1.0f - t) * kRecedeY;
      front.front = 100;
      recede(other);
      frontFolder(front_, t);
      frontFolder(1 - front_, 1.0f - t);
      if (finished) flags_ |= kFlagActive;
      break;
    case kTimingClose: {
      front_ = speakers_[0].front == 100 ? 0 : 1;
      Speaker& closing = speakers_[front_];
      Speaker& behind = speakers_[1 - front_];
      if (closing.shown) {
        goOut(closing, 0.0f);
        MoveButtonExternal(closing.x + kButtonOffsetX, 1.0f - t);
      }
      if (behind.shown) goOut(behind, kRecedeX);
      if (finished) End();
      break;
    }
    case kTimingCloseFront: {
      const bool endMark = page_ == nullptr || page_->HasEndMark();
      Speaker& closing = endMark ? other : front;
      closing.x = t * kSlideDistance;
      closing.alpha = 1.0f - t;
      MoveButtonExternal(closing.x + kButtonOffsetX, 1.0f - t);
      if (finished) {
        closing.shown = false;
        flags_ |= kFlagFrontClosed;
      }
      break;
    }
    case kTimingReopen:
      comeIn(front);
      frontFolder(front_, t);
      if (finished) flags_ |= kFlagActive;
      break;
    case kTimingCursorIn:
    case kTimingCursorOut:
      SetCursorAlpha(timing->key.id == kTimingCursorIn ? t : 1.0f - t);
      break;
    case kTimingAuto:
      if (finished) FinishPage();
      break;
    default:
      break;
  }
}

void TalkWindow::Draw(const TaskParam& param) {
  if ((flags_ & kFlagActive) != 0 && page_ != nullptr) page_->Draw(nullptr);
  if (LayAniPackage* package = Bound()) {
    const float base = mode_ == 2 ? kLowerWindowPriority : static_cast<float>(kWindowPriority);
    for (int slot = 0; slot < 2; ++slot) {
      const Speaker& s = speakers_[slot];
      const std::string name = std::string(SlotName(slot)) + "Window";
      if (LayoutNodeBase* window = Node<LayoutNodeBase>(name.c_str())) {
        window->SetPriority(static_cast<int32_t>(base) + s.front, true);
        window->SetPosition(s.x, s.y + verticalOffset_, false);
        window->SetAlpha(s.alpha, false);
      }
      if (auto* sw = SlotNode<LayoutNodeBase>(slot, "Communication"))
        sw->SetPositionX(s.plateX, false);
    }
    for (const char* name : {"ButtonExternal", "CursorExternal"}) {
      if (LayoutNodeBase* node = Node<LayoutNodeBase>(name)) node->SetPriority(kTextPriority, true);
    }
    (void)package;
  }
  LayoutTask::Draw(param);
}

void TalkWindow::OnTerminate(const TaskParam& param) {
  (void)param;
  names_[0].reset();
  names_[1].reset();
}

LayAniPackage* TalkWindow::Bound() const {
  return GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
}

template <class T>
T* TalkWindow::Node(const char* name) const {
  LayAniPackage* package = Bound();
  if (package == nullptr) return nullptr;
  if constexpr (std::is_same_v<T, LayoutNodeBase>) {
    return package->FindNode(GetLayoutName(), name);
  } else {
    return package->FindNodeOfClass<T>(GetLayoutName(), name);
  }
}

template <class T>
T* TalkWindow::SlotNode(int slot, const char* suffix) const {
  // "IsFirstCommunication" / "FirstColorSwitch" / "FirstCharacterTxd".
  const std::string name = std::string_view(suffix) == "Communication"
                               ? std::string("Is") + SlotName(slot) + suffix
                               : std::string(SlotName(slot)) + suffix;
  return Node<T>(name.c_str());
}

}  // namespace TMap
