#include "common/source/module/tmap/core/root/telopwindow.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "common/source/module/flow/gameflags.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;

constexpr uint32_t kPadFast = Input::kAccelerate | Input::kLeft1 | Input::kRight1;
constexpr uint32_t kPadNotAKey = Input::kCallFunction | Input::kStart;
constexpr const char* kPageSound = "sa00080.hqa";
constexpr float kVoiceDelay = 0.05f;
constexpr float kEllipsisVoiceDelay = 0.5f;
constexpr float kMinimumHeightScale = 0.1f;

bool IsEventBattle() { return GetCurrentStageRecord().stageNumber % 10 == 1; }

const char* Find(const char* table, int32_t id) {
  const Language::StringTable* found = Language::FindTable(table);
  return found != nullptr && id >= 0 ? found->Find(id) : nullptr;
}

bool IsDecimal(std::string_view text, int32_t* read = nullptr) {
  int32_t value = 0;
  if (read != nullptr) *read = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (read != nullptr) *read = value;
  return !text.empty() && error == std::errc() && at == end;
}

}  // namespace

TelopWindow::TelopWindow()
    : LayoutTask(kTypeId, true, false),
      scene_(dynamic_cast<RootTask*>(GetRoot()) == nullptr
                 ? StageComment::StageCommentTask::GetCurrent()
                 : nullptr) {}

void TelopWindow::Initialize(const TaskParam& param) {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (scene_ != nullptr && layouts.FindPackage(kLayoutName) == nullptr)
    layouts.AddLayoutFile(kLayoutPath);
  LayoutTask::Initialize(param);
}

// The map's script sounds, or the stage talk's when there is no map.
ScriptSoundList* TelopWindow::SoundList() const {
  if (auto* root = dynamic_cast<RootTask*>(GetRoot())) return root->GetScriptSoundList();
  return scene_ != nullptr ? scene_->GetSoundList() : nullptr;
}

TelopWindow::~TelopWindow() {
  message_.reset();
  StopVoice();
}

LayAniPackage* TelopWindow::Bound() const {
  return GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
}

void TelopWindow::SetNodeVisible(const char* name, bool visible) {
  if (LayAniPackage* package = Bound()) {
    if (LayoutNodeBase* node = package->FindNode(kLayoutName, name))
      node->SetVisible(visible, true);
  }
}

// ---- Messages ----------------------------------------------------------------------

void TelopWindow::SetMessage(int32_t messageId) {
  pageFinished_ = false;
  if (state_ > kFirstMessage) {
    state_ = kRevealing;  // already open: no second unfolding
  } else {
    state_ = kFirstMessage;
    shown_ = false;
    Sound::Specific::GetSe().Play(kPageSound, nullptr);
  }
  message_.reset();
  const bool event = IsEventBattle();
  const char* strings = event ? "TMapStringTable" : "TMapStringTable2";
  const char* voices = event ? "VoiceTable" : "VoiceTable2";
  if (scene_ != nullptr) {
    strings = scene_->GetStringTableName();
    voices = scene_->GetVoiceTableName();
  }
  const char* text = Find(strings, messageId);
  if (text == nullptr) {
    native::Log("[TelopWindow] テーブルに存在しないメッセージID(%d)が指定されました。\n",
                messageId);
  }
  text_ = text != nullptr ? text : "Error.";
  if (const char* voice = Find(voices, messageId)) {
    std::vector<std::string_view> fields;
    const std::string_view entry(voice);
    for (size_t start = 0;;) {
      const size_t comma = entry.find(',', start);
      fields.push_back(
          entry.substr(start, comma == std::string_view::npos ? comma : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    int32_t chain = 0;
    const bool malformed = (fields.size() >= 2 && !IsDecimal(fields[1])) ||
                           (fields.size() >= 4 && !IsDecimal(fields[3], &chain));
    if (malformed) {
      native::Log("[TelopWindow] voiceTable(ID: %d) の形式が正しくありません。\n", messageId);
      voiceName_.clear();
    } else {
      voiceName_ = std::string(fields[0]);
      if (chain != 0) text_ += "$e";
    }
  }
  message_ = std::make_unique<ScriptString>(text_.c_str(), kFont, kTextLeft, kTextTop, kTextRight,
                                            kTextBottom, kLineSpacing, 0.0f, false, true, true,
                                            std::vector<int32_t>{});
  message_->priority = kTextPriority;
  message_->SetWrapColumns(kWrapColumns);
  voiceClock_ = 0.0f;
  voiceStarted_ = false;
  ellipsis_ = message_->StartsWithEllipsis();
}

void TelopWindow::Close() {
  message_.reset();
  pageFinished_ = false;
  foldMode_ = kFolding;
  foldTime_ = kFoldSeconds;
  foldClock_ = 0.0f;
  SetNodeVisible("ButtonExternal", false);
  SetNodeVisible("CursorExternal", false);
  if (LayAniPackage* package = Bound()) package->SetInputEnable(false, true, nullptr);
}

void TelopWindow::FinishPage() {
  pageFinished_ = true;
  foldMode_ = kNoFold;
}

void TelopWindow::OpenLog() {
  if (message_ == nullptr || TalkWindow::IsAutoMode()) return;
  message_->RevealAll();
  StopVoice();
  Backlog::Open();
}

bool TelopWindow::FullyShown() const {
  return message_ != nullptr &&
         message_->visibleCount >= static_cast<int32_t>(message_->GetRevealTimes().size());
}

// ---- Frame -------------------------------------------------------------------------

void TelopWindow::OnLayoutReady(const TaskParam& param) {
  (void)param;
  LayAniPackage* package = GetPackage();
  package->SetLoop(true, nullptr);
  package->StartAnime(0, nullptr, 1.0f, false);
  package->SetInputEnable(false, true, nullptr);
  SetNodeVisible("ButtonExternal", false);
  if (dynamic_cast<RootTask*>(GetRoot()) != nullptr) BindButtons();
  if (auto* button = package->FindNodeOfClass<LayoutNodeButton>(kLayoutName, "WindowButton")) {
    button->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer) WindowClicked();
    });
  }
  SetNodeVisible("CursorExternal", false);
  if (LayoutNodeBase* root = package->FindNode(kLayoutName, "Root"))
    root->SetPriority(kWindowPriority, true);
  if (LayoutNodeBase* folder = package->FindNode(kLayoutName, "ScalingFolder"))
    folder->SetScale(0.0f, 0.0f);
  if (state_ == kLoading) state_ = kReady;
}

void TelopWindow::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // The layout task said why; the messages still show and are read.
  if (state_ == kLoading) state_ = kReady;
}

void TelopWindow::BindButtons() {
  LayAniPackage* buttons = GetPackage()->FindSubPackage(TalkWindow::kButtonPackage);
  if (buttons == nullptr) return;
  if (LayoutNodeBase* folder = buttons->FindNode(TalkWindow::kButtonPackage, "SkipFolder"))
    folder->SetVisible(TalkWindow::IsSkipOffered(), true);
  const auto find = [buttons](const char* name) {
    return buttons->FindNodeOfClass<LayoutNodeButton>(TalkWindow::kButtonPackage, name);
  };
  const auto onRelease = [this](void (*action)(TelopWindow*)) {
    return [this, action](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && shown_) action(this);
    };
  };
  if (auto* skip = find("SkipButton"))
    skip->SetReleaseCallback(onRelease([](TelopWindow*) { TalkWindow::RequestSkipDialog(); }));
  if (auto* log = find("LogButton"))
    log->SetReleaseCallback(onRelease([](TelopWindow* window) { window->OpenLog(); }));
  if (auto* automatic = find("AutoButton"))
    automatic->SetReleaseCallback(onRelease([](TelopWindow* window) { window->AutoButton(); }));
  if (auto* speed = find("SpeedButton")) {
    speed->SetPressCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && shown_ && state_ == kShown && !TalkWindow::IsAutoMode())
        speedHeld_ = true;
    });
    // Let go on the button or dragged off it (a release away from it never
    // reaches it).
    speed->SetReleaseCallback([this](LayoutNodeButton*, unsigned int) { speedHeld_ = false; });
    speed->SetCursorLeaveCallback([this](LayoutNodeButton*) { speedHeld_ = false; });
  }
  RefreshAutoDisplay();
}

void TelopWindow::AutoButton() {
  TalkWindow::ToggleAuto();
  RefreshAutoDisplay();
}

void TelopWindow::RefreshAutoDisplay() {
  if (LayAniPackage* package = Bound())
    TalkWindow::ShowAutoState(package->FindSubPackage(TalkWindow::kButtonPackage));
  autoClock_ = 0.0f;
}

void TelopWindow::WindowClicked() {
  if (!shown_ || message_ == nullptr || state_ < kRevealing) return;
  if (!message_->RevealAll()) return;
  if (TalkWindow::IsAutoMode()) {
    clicked_ = true;  // turns the auto mode off on the next update
    if (scene_ != nullptr) scene_->NoteWindowClicked();
  } else {
    FinishPage();
  }
}

// ---- Update ------------------------------------------------------------------------

void TelopWindow::OnUpdate(const TaskParam& param) {
  const float dt = param.deltaTime;
  switch (state_) {
    case kFirstMessage:
      SetNodeVisible("CursorExternal", false);
      foldMode_ = kUnfolding;
      foldTime_ = kFoldSeconds;
      foldClock_ = 0.0f;
      state_ = kRevealing;
      break;
    case kRevealing:
      if (shown_ && FullyShown()) {
        SetNodeVisible("CursorExternal", true);
        state_ = kShown;
      }
      break;
    default:
      break;
  }
  if (foldMode_ != kNoFold) {
    StepFold(dt);
    if (GetState() == kEnded) return;
  }
  if (shown_ && state_ >= kRevealing) {
    UpdateVoice(dt);
    UpdateInput(param);
  }
  const bool fast = (param.buttons->held & kPadFast) != 0 || speedHeld_;
  if (message_ != nullptr) message_->UpdateReveal(dt, fast);
  if (shown_ && state_ == kShown) TalkWindow::GateInputOnLog(Bound());
}

void TelopWindow::StepFold(float seconds) {
  foldClock_ += seconds;
  const float r = std::min(1.0f, foldTime_ > 0.0f ? foldClock_ / foldTime_ : 1.0f);
  if (foldMode_ == kUnfolding) {
    scale_[0] = std::min(1.0f, 2.0f * r);
    scale_[1] = std::max(kMinimumHeightScale, 2.0f * r - 1.0f);
  } else {
    scale_[0] = std::min(1.0f, 2.0f - 2.0f * r);
    scale_[1] = std::max(kMinimumHeightScale, 1.0f - 2.0f * r);
  }
  if (LayAniPackage* package = Bound()) {
    if (LayoutNodeBase* folder = package->FindNode(kLayoutName, "ScalingFolder"))
      folder->SetScale(scale_[0], scale_[1]);
  }
  if (r < 1.0f) return;
  if (foldMode_ == kUnfolding) {
    if (dynamic_cast<RootTask*>(GetRoot()) != nullptr) SetNodeVisible("ButtonExternal", true);
    shown_ = true;
    if (LayAniPackage* package = Bound()) package->SetInputEnable(true, true, nullptr);
  } else {
    End();
  }
  foldMode_ = kNoFold;
}

void TelopWindow::UpdateInput(const TaskParam& param) {
  const Input::ButtonState& pad = *param.buttons;
  const bool fast = (pad.held & kPadFast) != 0 || speedHeld_;
  const bool auto_ = TalkWindow::IsAutoMode();
  if (auto_ && ((pad.triggered & ~kPadNotAKey) != 0 || clicked_)) {
    clicked_ = false;
    GameFlags::SetWord(TalkWindow::kAutoModeWord, 0);
    RefreshAutoDisplay();
  } else if ((pad.triggered & Input::kShowDetail) != 0) {
    OpenLog();
  } else if ((pad.triggered & Input::kStart) != 0 && scene_ == nullptr) {
    // In the stage talk the talk itself steps the auto mode.
    AutoButton();
  } else if (message_ == nullptr) {
    return;
  } else if (auto_ && FullyShown()) {
    ScriptSoundList* sounds = SoundList();
    const ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr;
    if (voice != nullptr && voice->IsPlaying()) return;
    autoClock_ += param.deltaTime;
    if (autoClock_ >= TalkWindow::AutoWaitOf(TalkWindow::GetAutoSpeed())) {
      autoClock_ = 0.0f;
      FinishPage();
    }
  } else if ((fast && FullyShown()) ||
             ((pad.triggered & Input::kConfirm) != 0 && message_->RevealAll())) {
    FinishPage();
  } else if ((pad.triggered & Input::kCancel) != 0) {
    message_->RevealAll();
  }
}

// ---- Voice -------------------------------------------------------------------------

void TelopWindow::UpdateVoice(float seconds) {
  if (voiceStarted_) return;
  voiceClock_ += seconds;
  if (voiceClock_ <= (ellipsis_ ? kEllipsisVoiceDelay : kVoiceDelay)) return;
  PlayVoice();
  voiceStarted_ = true;
}

void TelopWindow::StopVoice() {
  ScriptSoundList* sounds = SoundList();
  if (ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr)
    voice->Stop(0.0f);
  voice_ = 0;
}

void TelopWindow::PlayVoice() {
  StopVoice();
  if (voiceName_.empty()) return;
  // The name becomes part of a path: a name from a damaged table that is
  // not a plain name plays nothing.
  if (!IsSafeDataName(voiceName_)) {
    native::Log("[TelopWindow] ボイス名(%s)が不正です。\n", voiceName_.c_str());
    return;
  }
  if (ScriptSoundList* sounds = SoundList())
    if (const ScriptSound::Voice* voice = sounds->PlayTalkVoice(voiceName_.c_str(), 0, false))
      voice_ = voice->GetSerial();
}

void TelopWindow::Draw(const TaskParam& param) {
  if (shown_ && message_ != nullptr) message_->Draw(nullptr);
  LayoutTask::Draw(param);
}

}  // namespace TMap
