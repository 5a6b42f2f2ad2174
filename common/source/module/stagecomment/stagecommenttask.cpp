#include "common/source/module/stagecomment/stagecommenttask.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/campaignrecords.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/kpisend/kpistagesend.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/stagecommentmovieplayer.h"
#include "common/source/module/stagecomment/stagecommentscript.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"
#include "common/source/module/stagecomment/talkwindowbase.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/playerturn/motion/maptimewait.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/deferredsetup.h"
#include "native/log.h"

namespace StageComment {
namespace {

StageCommentTask* g_current = nullptr;

constexpr uint32_t kSkipButton = Input::kCallFunction;
constexpr uint32_t kAutoButton = Input::kStart;
constexpr uint32_t kLogButton = Input::kShowDetail;
constexpr uint32_t kSpeedButtons = Input::kLeft1 | Input::kUp;
// The name and face set of a speaker text that names no character.
constexpr char kUnknownSpeakerName[] = "dummy";
constexpr char kUnknownSpeakerFaces[] = "dummyId";
// Any key but the skip and auto buttons ends the auto mode.
constexpr uint32_t kNotAnyKey = kSkipButton | kAutoButton;
// The held bit the talk windows read as the fast-forward button.
constexpr uint32_t kFastForwardButton = Input::kAccelerate;
// Stage clears at any level.
constexpr int kAnyLevel = 4;
// The series logo dictionaries and where a stage record keeps its series
// number.
constexpr uint8_t kLogoDictionaryKind = 7;
constexpr size_t kSeriesNumberAt = 8;

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using TMap::TalkWindowBase;

// "/stringTable/<language>/".
std::string LanguageFolder() {
  const char* folder = Language::GetFolderName(static_cast<int>(Language::GetLanguage()));
  if (folder == nullptr || *folder == '\0') folder = Language::GetFolderName(0);
  return std::string("/stringTable/") + folder;
}

// Input for the map tasks the scene runs: what the scene's frame does not
// carry reads as nothing pressed and no pointer.
struct IdleInput {
  Input::ButtonState buttons;
  Input::MouseState mouse;
  IdleInput() {
    Input::ClearButtonState(buttons);
    Input::ClearMouseState(mouse);
  }
  TMap::TaskParam Idle(float deltaTime = 0.0f) const {
    return TMap::TaskParam{&buttons, &mouse, deltaTime, 0};
  }
  TMap::TaskParam From(const TaskUpdateParam& param) const {
    return TMap::TaskParam{param.buttons != nullptr ? param.buttons : &buttons,
                           param.mouse != nullptr ? param.mouse : &mouse, param.deltaTime, 0};
  }
};

}  // namespace

StageCommentTask* StageCommentTask::GetCurrent() { return g_current; }

StageCommentTask::StageCommentTask() {
  const uint32_t override = GameFlags::GetWord(kTalkOverrideWord);
  if (override != 0) {
    talkNumber_ = static_cast<int32_t>(override);
    GameFlags::SetWord(kTalkOverrideWord, 0);
  } else {
    talkNumber_ = static_cast<int32_t>(GameFlags::GetWord(kStageWord));
  }
  char name[32];
  std::snprintf(name, sizeof(name), "%03d_%03d", talkNumber_ / 1000, talkNumber_ % 1000);
  talkName_ = name;
  talkFolder_ = "data/stageComment/" + talkName_;
  scriptPath_ = talkFolder_ + "/script.luac";
  seriesEnding_ = talkNumber_ % 1000 % 10 == 3;
  main_.Open(true);
  if (main_.Get() != nullptr) {
    lua_newtable(main_.Get());
    RegisterSystemFunctions(main_.Get());
    lua_setglobal(main_.Get(), "System");
  }
  tasks_ = std::make_unique<TMap::SimpleTaskManager>(TMap::TaskType::kNone, true, 0.0f);
  sounds_ = std::make_unique<TMap::ScriptSoundList>();
  // The talk's event voices are named after the talk.
  sounds_->SetStageName(talkName_);
  effects_ = std::make_unique<TMap::EffectList>();
  GameFlags::SetWord(kSkipResultWord, 0);
  SetSkipRequest(kSkipNone);
  LayoutAnime::GetGlobalManager().AddLayoutFile(kLayoutPath);
  g_current = this;
  subject_.stageId = talkNumber_ % 1000 / 10 * 10 + talkNumber_ / 1000 * 1000;
  subject_.seriesEnding = seriesEnding_;
  TMap::SkipDialog::SetTalkSubject(&subject_);
  // What the talk's first frames draw is made ahead of them.
  dav::RequestDeferredSetup();
}

StageCommentTask::~StageCommentTask() {
  CloseSkipDialog();
  TMap::SkipDialog::SetTalkSubject(nullptr);
  ReleaseTasks();
  if (sounds_ != nullptr) sounds_->StopAll();
  sounds_.reset();
  // A script may have turned the music crossfade off; the time stays.
  Sound::SetBgmCrossfade(true, -1.0f);
  coroutine_.Close();
  main_.Close();
  logo_.reset();
  effectFile_.reset();
  LayoutAnime::GetGlobalManager().RemoveLayout(kLayoutName, false);
  layout_ = nullptr;
  if (g_current == this) g_current = nullptr;
}

const char* StageCommentTask::GetStringTableName() const {
  return seriesEnding_ ? "SeriesEndingStringTable" : "StageCommentStringTable";
}

const char* StageCommentTask::GetVoiceTableName() const {
  return seriesEnding_ ? "SeriesEndingVoiceTable" : "StageCommentVoiceTable";
}

void StageCommentTask::ShowCaptionCursor(bool on, float y) {
  LayoutAnime::LayoutNodeBase* cursor =
      layout_ != nullptr ? layout_->GetNodeBase(kLayoutName, "CursorExternal") : nullptr;
  if (on) {
    if (cursor != nullptr) cursor->SetPositionY(y, false);
    // The screen's animations loop from its set-up on, the cursor's too.
    if (cursorState_ == kCursorHidden) cursorState_ = kCursorFadingIn;
  } else if (cursorState_ != kCursorHidden) {
    cursorState_ = kCursorFadingOut;
  }
}

void StageCommentTask::UpdateCaptionCursor(float seconds) {
  if (cursorState_ == kCursorFadingIn) {
    cursorAlpha_ = std::min(1.0f, cursorAlpha_ + seconds / kCursorFadeSeconds);
    if (cursorAlpha_ >= 1.0f) cursorState_ = kCursorShown;
  } else if (cursorState_ == kCursorFadingOut) {
    cursorAlpha_ = std::max(0.0f, cursorAlpha_ - seconds / kCursorFadeSeconds);
    if (cursorAlpha_ <= 0.0f) cursorState_ = kCursorHidden;
  } else {
    return;
  }
  if (layout_ != nullptr)
    if (LayoutAnime::LayoutNodeBase* cursor = layout_->GetNodeBase(kLayoutName, "CursorExternal"))
      cursor->SetAlpha(cursorAlpha_, false);
}

void StageCommentTask::Fail() {
  state_ = kFailed;
  SetEndState(kEndRequested);
}

void StageCommentTask::LoadScript() {
  lua_State* L = main_.Get();
  if (L == nullptr || main_.LoadFile(scriptPath_.c_str()) != LUA_OK) {
    // A missing, precompiled or unreadable script: this line is its one
    // diagnostic.
    native::Log("[StageComment] スクリプトファイル(%s)の読み込みに失敗しました。\n",
                scriptPath_.c_str());
    if (L != nullptr) lua_settop(L, 0);
    Fail();
    return;
  }
  // The chunk defines the script's functions; its errors are printed by
  // the script host.
  if (main_.PCall(0, 0, 0) != LUA_OK) {
    Fail();
    return;
  }
  lua_State* thread = lua_newthread(L);
  threadRef_ = luaL_ref(L, LUA_REGISTRYINDEX);  // keeps the thread alive
  coroutine_.Attach(thread, false);
  PushGlobalRaw(thread, "Startup");
  const std::string strings = talkFolder_ + LanguageFolder();
  Language::ReloadTable(GetStringTableName(), strings.c_str());
  Language::ReloadTable(GetVoiceTableName(), (talkFolder_ + "/").c_str());
  tasks_->Initialize(TMap::TaskParam{});
  // A series ending continues the stage's log; a normal talk begins it.
  log_ =
      new Backlog(seriesEnding_, [this](int32_t kind, int32_t number) { PlayMovie(number, kind); });
  log_->SetSeriesEnding(seriesEnding_);
  if (AddChild(TaskCreateInfo(log_, Backlog::kTaskName), 0)) {
    log_->GetLog().AddSceneMark();
  } else {
    log_ = nullptr;  // the tree deleted it
  }
  state_ = kFadeIn;
}

// ---- The screen and its buttons ----------------------------------------------------

void StageCommentTask::WaitLayout() {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (layouts.IsPackageReady(kLayoutName)) {
    SetupLayout(layouts.FindPackage(kLayoutName));
  } else if (layouts.IsPackageUnavailable(kLayoutName)) {
    // The talk still plays and answers to the keys.
    native::Log("[StageCommentTask] レイアウト(%s)の読み込みに失敗しました。\n", kLayoutPath);
  } else {
    return;
  }
  skipAllowed_ = true;
  // The stage whose talk this is: the talk's second number rounded down to
  // tens, plus a thousand for each step of its first.
  const int32_t stageId = talkNumber_ % 1000 / 10 * 10 + talkNumber_ / 1000 * 1000;
  if (seriesEnding_) {
    // A series closes: the series achievements, and the telemetry event
    // with the stage's series (sent, stored or dropped as consent says).
    Briefing::NotifySeriesEnding();
    if (const Database::Stage ending = Database::FindStage(stageId, false))
      Kpi::SendEndingReached(static_cast<uint32_t>(ending.GetField4()));
  }
  GameFlags::SetWord(kAutoModeWord, 0);
  if (Database::FindStage(stageId, false))
    GameFlags::SetWord(kClearedWord, Briefing::StageClearBuffer::IsCleared(stageId, kAnyLevel));
  if (layout_ != nullptr) RefreshTalkButtons();
  state_ = kRequestEffectList;
  // A stage without a record has no series to show.
  const Database::Stage record = Database::FindStage(stageId, false);
  if (layout_ == nullptr || !record) return;
  char key[16];
  std::snprintf(key, sizeof(key), "G%04d",
                static_cast<int>(Database::ReadS16(record.Data(), kSeriesNumberAt)));
  logo_ = std::make_unique<TMap::TxdLoader>(key, kLogoDictionaryKind, false);
  state_ = kLoadLogo;
}

void StageCommentTask::WaitLogo() {
  logo_->Update();
  if (logo_->IsReady() && logo_->GetCount() > 0) {
    if (auto* sprite =
            layout_->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(kLayoutName, "LogoTex"))
      sprite->SetTexture(logo_->GetTexture(0)->texture, 0.0f, false);
  } else if (logo_->IsReady() || logo_->IsFailed()) {
    native::Log("[StageCommentTask] シリーズロゴの読み込みに失敗しました。\n");
  } else {
    return;
  }
  state_ = kRequestEffectList;
}

void StageCommentTask::WaitEffectList() {
  effectFile_->Update();
  if (effectFile_->IsReady()) {
    // A damaged list says so itself and keeps what it could read.
    effects_->ReadEffectList(effectFile_->GetData(), effectFile_->GetSize());
  } else if (effectFile_->IsFailed()) {
    native::Log("[StageCommentTask] エフェクトリストの読み込みに失敗しました。\n");
  } else {
    return;
  }
  effectFile_.reset();
  state_ = kRequestScript;
}

void StageCommentTask::SetupLayout(LayAniPackage* package) {
  layout_ = package;
  const int32_t stageId = talkNumber_ % 1000 / 10 * 10 + talkNumber_ / 1000 * 1000;
  const Database::Stage record = Database::FindStage(stageId, false);
  package->SetInputEnable(true, true, kLayoutName);
  package->SetLoop(true, nullptr);
  package->StartAnime(0, nullptr, 1.0f, false);
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayoutName, "Root"))
    root->SetPriority(kLayoutPriority, false);
  if (LayoutAnime::LayoutNodeBase* title = package->FindNode(kLayoutName, "TitleFolder"))
    title->SetVisible(!seriesEnding_, true);
  if (LayoutAnime::LayoutNodeText* number = package->GetNodeText(kLayoutName, "StageNumberText"))
    number->SetTextString(TMap::ToFullWidthNumber(talkNumber_ % 1000 / 10, 2), true);
  if (LayoutAnime::LayoutNodeText* title = package->GetNodeText(kLayoutName, "StageTitleText")) {
    const char* words = record ? Database::GetStageTitle(record) : nullptr;
    title->SetText(words != nullptr ? words : "", true);
  }
  if (LayoutAnime::LayoutNodeBase* cursor = package->GetNodeBase(kLayoutName, "CursorExternal"))
    cursor->SetAlpha(0.0f, false);
  if (LayAniPackage* buttons = package->FindSubPackage(TalkWindowBase::kButtonPackage))
    BindButtons(buttons);
  if (auto* window = package->GetNodeButton(kLayoutName, "WindowButton")) {
    window->SetReleaseCallback([this](LayoutNodeButton*, unsigned int mask) {
      // A click on a window is the window's.
      if (mask == Input::kFirstPointer && ButtonsLive() && talk_ == nullptr && !pending_ &&
          FindChild(kCaptionWindowType) == nullptr)
        windowClicked_ = true;
    });
  }
}

void StageCommentTask::BindButtons(LayAniPackage* buttons) {
  const char* layout = TalkWindowBase::kButtonPackage;
  if (LayoutAnime::LayoutNodeBase* folder = buttons->FindNode(layout, "SkipFolder"))
    folder->SetVisible(true, true);
  const auto find = [buttons, layout](const char* name) {
    return buttons->FindNodeOfClass<LayoutNodeButton>(layout, name);
  };
  const auto onClick = [this](bool StageCommentTask::*request) {
    return [this, request](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && ButtonsLive()) this->*request = true;
    };
  };
  if (auto* skip = find("SkipButton"))
    skip->SetReleaseCallback(onClick(&StageCommentTask::skipRequested_));
  if (auto* log = find("LogButton"))
    log->SetReleaseCallback(onClick(&StageCommentTask::logRequested_));
  if (auto* automatic = find("AutoButton"))
    automatic->SetReleaseCallback(onClick(&StageCommentTask::autoRequested_));
  if (auto* speed = find("SpeedButton")) {
    speed->SetPressCallback([this](LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer && ButtonsLive() && !TalkWindowBase::IsAutoMode())
        speedHeld_ = true;
    });
    speed->SetReleaseCallback([this](LayoutNodeButton*, unsigned int) { speedHeld_ = false; });
    speed->SetCursorLeaveCallback([this](LayoutNodeButton*) { speedHeld_ = false; });
  }
}

void StageCommentTask::RefreshTalkButtons() {
  if (layout_ == nullptr) return;
  TalkWindowBase::ShowAutoState(layout_->FindSubPackage(TalkWindowBase::kButtonPackage));
  // The fast-forward button cannot stay held through the auto mode.
  if (TalkWindowBase::IsAutoMode()) speedHeld_ = false;
}

bool StageCommentTask::ButtonsLive() const {
  return state_ == kRunning && (log_ == nullptr || !log_->IsShowing());
}

void StageCommentTask::ReadTalkKeys(uint32_t pressed) {
  const bool anyKey = (pressed & ~kNotAnyKey) != 0 || windowClicked_;
  windowClicked_ = false;
  const bool autoOn = TalkWindowBase::IsAutoMode();
  if (autoOn && anyKey) {
    GameFlags::SetWord(kAutoModeWord, 0);
    RefreshTalkButtons();
    WindowsTakeAutoMode();
  } else if (!autoOn && ((pressed & kLogButton) != 0 || logRequested_) && log_ != nullptr) {
    logRequested_ = false;
    speedHeld_ = false;
    if (sounds_ != nullptr) sounds_->StopAllVoice();
    log_->Show();
  } else if ((pressed & kAutoButton) != 0 || autoRequested_) {
    autoRequested_ = false;
    TalkWindowBase::ToggleAuto();
    RefreshTalkButtons();
    WindowsTakeAutoMode();
  }
}

void StageCommentTask::WindowsTakeAutoMode() {
  if (talk_ != nullptr && talk_->GetState() != TMap::Task::kEnded) talk_->AutoModeChanged();
  if (two_ != nullptr && two_->GetState() != TMap::Task::kEnded) two_->AutoModeChanged();
}

void StageCommentTask::Update(const TaskUpdateParam& frame) {
  const uint32_t pressed = frame.buttons != nullptr ? frame.buttons->triggered : 0;
  const uint32_t held = frame.buttons != nullptr ? frame.buttons->held : 0;
  // Left1 with Up held runs the shown scene three times as fast: its
  // fades, its children and its log all take three frames' time.
  TaskUpdateParam param = frame;
  if (state_ >= kFadeIn && state_ <= kFadeOut && (held & kSpeedButtons) == kSpeedButtons)
    param.deltaTime *= 3.0f;
  const float dt = param.deltaTime;
  switch (state_) {
    case kCreated:
      state_ = kWaitLayout;
      return;
    case kWaitLayout:
      WaitLayout();
      return;
    case kLoadLogo:
      WaitLogo();
      return;
    case kRequestEffectList:
      effectFile_ = std::make_unique<TMap::BinaryLoader>(TMap::EffectList::kEffectListPath, false);
      state_ = kLoadEffectList;
      return;
    case kLoadEffectList:
      WaitEffectList();
      return;
    case kRequestScript:
      LoadScript();
      return;
    case kFadeIn:
      UpdateChildren(param);
      fadeClock_ += dt;
      fadeAlpha_ = 1.0f - fadeClock_;
      if (fadeClock_ > 1.0f) {
        fadeClock_ = 0.0f;
        fadeAlpha_ = 0.0f;
        state_ = kRunning;
      }
      return;
    case kRunning:
    case kRunningSkipped: {
      const bool logOpen = log_ != nullptr && log_->IsShowing();
      const bool skipAsked = (pressed & kSkipButton) != 0 || skipRequested_;
      skipRequested_ = false;
      if (state_ == kRunning && !logOpen && skipAllowed_ && skipAsked) OpenSkipDialog(param);
      if (state_ == kRunningSkipped) {
        fadeClock_ += dt;
        fadeAlpha_ = fadeClock_;
        if (fadeClock_ > 1.0f) {
          fadeAlpha_ = 1.0f;
          skipFinished_ = true;
        }
      }
      frameTime_ = dt;
      UpdateCaptionCursor(dt);
      // The held fast-forward button reaches the windows as its key.
      Input::ButtonState buttons;
      if (param.buttons != nullptr) {
        buttons = *param.buttons;
      } else {
        Input::ClearButtonState(buttons);
      }
      if (speedHeld_) buttons.held |= kFastForwardButton;
      TaskUpdateParam scaled = param;
      scaled.buttons = &buttons;
      scaled.deltaTime = dt;
      // While a movie replays over the log, the log takes no input; it
      // has it again once the movie is over.
      const IdleInput idle;
      TaskUpdateParam logParam = scaled;
      if (IsMovieRunning()) {
        logParam.buttons = &idle.buttons;
        logParam.mouse = &idle.mouse;
      }
      UpdateChildren(logParam);
      UpdateTasks(scaled);
      if (!logOpen && state_ == kRunning) ReadTalkKeys(pressed);
      windowClicked_ = false;
      // A key the talk window took may have ended the auto mode.
      RefreshTalkButtons();
      const int status = coroutine_.Resume(0);
      if (status == LUA_YIELD) {
        lua_settop(coroutine_.Get(), 0);
      } else if (status == LUA_OK) {
        state_ = kFadeOut;
      } else {
        native::Log(">> EventScriptExecuter::update() - error(%d)\n", status);
        Fail();
      }
      return;
    }
    case kSkipDialog:
      UpdateSkipDialog(param);
      return;
    case kFadeOut:
      UpdateChildren(param);
      UpdateTasks(param);
      fadeClock_ += dt;
      fadeAlpha_ = fadeClock_;
      if (fadeClock_ > 1.0f) {
        fadeAlpha_ = 1.0f;
        state_ = kFinished;
        Scene::SetSceneResultCode(Scene::kResultDefault);
        SetEndState(kEndRequested);
      }
      return;
    default:
      SetEndState(kEndRequested);
      return;
  }
}

void StageCommentTask::OpenSkipDialog(const TaskUpdateParam& param) {
  if (skipDialog_ != nullptr) return;
  skipDialog_ = std::make_unique<TMap::SkipDialog>();
  skipDialog_->Initialize(IdleInput().Idle(param.deltaTime));
  if (layout_ != nullptr) layout_->SetInputEnable(false, true, kLayoutName);
  // A press that opened the dialog is not read again by the buttons.
  speedHeld_ = false;
  state_ = kSkipDialog;
}

void StageCommentTask::UpdateSkipDialog(const TaskUpdateParam& param) {
  if (skipDialog_ == nullptr) {
    state_ = kRunning;
    return;
  }
  const IdleInput idle;
  skipDialog_->Update(idle.From(param));
  // Done, or ended early (the now-loading screen was up, or its layout
  // cannot be had): the latter answers "back".
  const bool closed = skipDialog_->GetDialogState() == TMap::SkipDialog::kDone ||
                      skipDialog_->GetState() == TMap::Task::kEnded;
  if (!closed) return;
  const int32_t choice = skipDialog_->GetResult() & 0xFF;
  CloseSkipDialog();
  state_ = kRunning;
  if (choice == TMap::SkipDialog::kRowBack) {
    if (layout_ != nullptr) layout_->SetInputEnable(true, true, kLayoutName);
  } else {
    StartSkip(choice);
  }
}

void StageCommentTask::CloseSkipDialog() {
  if (skipDialog_ == nullptr) return;
  skipDialog_->Terminate(IdleInput().Idle());
  skipDialog_.reset();
}

void StageCommentTask::StartSkip(int32_t choice) {
  state_ = kRunningSkipped;
  fadeClock_ = 0.0f;
  native::Log("ステージ解説　スキップ開始\n");
  // The map reads how the talk was skipped: skip-all also skips the
  // stage's later events; a skip without a question (a series ending)
  // tells it nothing.
  int32_t request = kSkipNone;
  if (choice == TMap::SkipDialog::kRowSkipAll) {
    request = kSkipInAdvance;
  } else if (choice == TMap::SkipDialog::kRowSkip) {
    request = kSkipRequested;
  }
  GameFlags::SetWord(kSkipResultWord, static_cast<uint32_t>(request));
  SetSkipRequest(request);
}

void StageCommentTask::UpdateTasks(const TaskUpdateParam& param) {
  if (sounds_ != nullptr) sounds_->Update();
  // A talk window that has closed goes with the list's next pass.
  if (talk_ != nullptr && talk_->GetState() == TMap::Task::kEnded) talk_ = nullptr;
  if (two_ != nullptr && two_->GetState() == TMap::Task::kEnded) two_ = nullptr;
  const IdleInput idle;
  // With the log open the windows hold still, but a movie the log replays
  // runs over it.
  if (log_ != nullptr && log_->IsShowing() && !IsMovieRunning()) return;
  HandPage();
  tasks_->Update(idle.From(param));
}

void StageCommentTask::AddTask(TMap::Task* task) {
  if (task != nullptr && tasks_ != nullptr) tasks_->Add(task);
}

TMap::Task* StageCommentTask::FindChild(uint16_t type) const {
  if (tasks_ == nullptr) return nullptr;
  for (size_t i = 0; i < tasks_->GetScheduledCount(); ++i)
    if (TMap::Task* task = tasks_->GetScheduled(i); task->GetTypeId() == type) return task;
  for (size_t i = 0; i < tasks_->GetPendingCount(); ++i)
    if (TMap::Task* task = tasks_->GetPending(i); task->GetTypeId() == type) return task;
  return nullptr;
}

bool StageCommentTask::IsChild(const void* handle) const {
  if (tasks_ == nullptr || handle == nullptr) return false;
  for (size_t i = 0; i < tasks_->GetScheduledCount(); ++i)
    if (tasks_->GetScheduled(i) == handle) return true;
  for (size_t i = 0; i < tasks_->GetPendingCount(); ++i)
    if (tasks_->GetPending(i) == handle) return true;
  return false;
}

bool StageCommentTask::IsMovieRunning() const { return FindChild(MoviePlayer::kType) != nullptr; }

bool StageCommentTask::PlayMovie(int32_t number, int32_t kind) {
  if (tasks_ == nullptr || IsMovieRunning()) return false;
  AddTask(new MoviePlayer(number, kind));
  return true;
}

void StageCommentTask::ReleaseTasks() {
  if (tasks_ == nullptr) return;
  tasks_->Terminate(IdleInput().Idle());
  tasks_.reset();
  talk_ = nullptr;
  two_ = nullptr;
}

bool StageCommentTask::IsPageShown() const {
  if (pending_) return true;
  // From the page's hand-over (its face loading) until the window closes.
  const int32_t state = talk_ != nullptr ? talk_->GetWindowState() : 0;
  return state >= TalkWindow::kWaitFace && state != TalkWindow::kClosing;
}

bool StageCommentTask::IsPageFinished() const {
  return !pending_ && talk_ != nullptr && talk_->IsPageFinished();
}

void StageCommentTask::ShowMessage(int32_t messageId, const char* character) {
  // The speaker is named by a character spec id text: its name, face set
  // and log row; a text that names no character speaks as "dummy"; an
  // empty text is nobody.
  Database::SpecId speaker;
  std::string name;
  std::string faces;
  if (character != nullptr && character[0] != '\0') {
    const Database::CharacterSpec spec = Database::FindCharacterSpecByText(character);
    if (spec) {
      speaker = spec.GetId();
      name = spec.GetName() != nullptr ? spec.GetName() : "";
      const Database::SpecId picture = spec.GetPictureId();
      if (!picture.IsNone()) faces = Database::formatSpecId(picture);
    } else {
      name = kUnknownSpeakerName;
      faces = kUnknownSpeakerFaces;
    }
  }
  if (log_ != nullptr) {
    const int32_t colour = TalkWindow::LookupLogColor(messageId);
    log_->AddStageTalk(speaker.IsNone() ? nullptr : &speaker, static_cast<uint8_t>(colour & 0xFF),
                       messageId);
  }
  if (skipFinished_ || OpenTalkWindow() == nullptr) return;
  pending_ = true;
  pendingId_ = messageId;
  pendingFaces_ = faces;
  pendingName_ = name;
  const Language::StringTable* table = Language::FindTable(GetStringTableName());
  const char* text = table != nullptr ? table->Find(static_cast<uint32_t>(messageId)) : nullptr;
  pageText_ = text != nullptr ? text : "Error.";
  HandPage();
}

void StageCommentTask::HandPage() {
  if (!pending_ || talk_ == nullptr || !talk_->IsReady()) return;
  pending_ = false;
  talk_->SetMessage(pendingId_, pendingFaces_.c_str(), 0, pendingName_.c_str(), 0, false, false,
                    nullptr);
}

TalkWindow* StageCommentTask::OpenTalkWindow() {
  if (talk_ == nullptr && tasks_ != nullptr) {
    talk_ = new TalkWindow();
    tasks_->Add(talk_);
  }
  return talk_;
}

TwoTalkWindow* StageCommentTask::OpenTwoTalkWindow() {
  if (two_ == nullptr && tasks_ != nullptr) {
    two_ = new TwoTalkWindow();
    tasks_->Add(two_);
  }
  return two_;
}

void StageCommentTask::CloseMessage() {
  pending_ = false;
  if (talk_ != nullptr) talk_->Close();
}

const void* StageCommentTask::StartWait(float seconds) {
  if (tasks_ == nullptr) return nullptr;
  auto* wait = new TMap::Wait(skipFinished_ ? 0.0f : seconds);
  wait->SetTypeId(TMap::Script::kAsyncProcedureType);
  tasks_->Add(wait);
  return static_cast<TMap::Task*>(wait);
}

void StageCommentTask::Draw() {
  if (state_ >= kFadeIn && state_ <= kSkipDialog) {
    if (layout_ != nullptr) layout_->Draw();
    DrawChildren();
    if (skipDialog_ != nullptr) skipDialog_->Draw(TMap::TaskParam{});
    const bool logOpen = log_ != nullptr && log_->IsShowing();
    if (tasks_ != nullptr && (!logOpen || IsMovieRunning())) tasks_->Draw(TMap::TaskParam{});
  }
  if (fadeAlpha_ > 0.0f)
    TMap::DrawFullScreenRect(kFadePriority, TMap::RectColor{0.0f, 0.0f, 0.0f, fadeAlpha_});
}

void StageCommentTask::End() {
  if (log_ != nullptr) {
    // The opening talk hands its lines to the map's log; a series ending
    // closes the stage's log.
    if (seriesEnding_) {
      CommonLayout::Backlog::ClearHeldEntries();
    } else {
      log_->StashEntries();
    }
  }
  CloseSkipDialog();
  ReleaseTasks();
  KillAllChildren();
  log_ = nullptr;
}

void RegisterScenes() {
  Scene::SetFactory(Scene::kStageCommentOpening,
                    []() -> BaseTaskHandler* { return new StageCommentTask; });
  Scene::SetFactory(Scene::kStageCommentClosing,
                    []() -> BaseTaskHandler* { return new StageCommentTask; });
}

}  // namespace StageComment
