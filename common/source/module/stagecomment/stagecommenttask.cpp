#include "common/source/module/stagecomment/stagecommenttask.h"

#include <lua.hpp>

#include <cstdio>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/stagecommentscript.h"
#include "common/source/module/stagecomment/stagecommentskip.h"
#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"
#include "common/source/module/tmap/core/task/simpletaskmanager.h"
#include "common/source/module/tmap/core/utility/mapdraw.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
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

// "/stringTable/<language>/".
std::string LanguageFolder() {
  const char* folder = Language::GetFolderName(static_cast<int>(Language::GetLanguage()));
  if (folder == nullptr || *folder == '\0') folder = Language::GetFolderName(0);
  return std::string("/stringTable/") + folder;
}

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
  GameFlags::SetWord(kSkipResultWord, 0);
  SetSkipRequest(kSkipNone);
  g_current = this;
}

StageCommentTask::~StageCommentTask() {
  ReleaseTasks();
  if (sounds_ != nullptr) sounds_->StopAll();
  sounds_.reset();
  coroutine_.Close();
  main_.Close();
  if (g_current == this) g_current = nullptr;
}

const char* StageCommentTask::GetStringTableName() const {
  return seriesEnding_ ? "SeriesEndingStringTable" : "StageCommentStringTable";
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
  Language::ReloadTable(seriesEnding_ ? "SeriesEndingVoiceTable" : "StageCommentVoiceTable",
                        (talkFolder_ + "/").c_str());
  tasks_->Initialize(TMap::TaskParam{});
  // A series ending continues the stage's log; a normal talk begins it.
  log_ = new Backlog(seriesEnding_);
  log_->SetSeriesEnding(seriesEnding_);
  if (AddChild(TaskCreateInfo(log_, Backlog::kTaskName), 0)) {
    log_->AddSceneMark();
  } else {
    log_ = nullptr;  // the tree deleted it
  }
  GameFlags::SetWord(kAutoModeWord, 0);
  state_ = kFadeIn;
}

void StageCommentTask::Update(const TaskUpdateParam& param) {
  float dt = param.deltaTime;
  const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
  const uint32_t held = param.buttons != nullptr ? param.buttons->held : 0;
  switch (state_) {
    case kCreated:
      state_ = kRequestScript;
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
      if (state_ == kRunning && !logOpen && (pressed & kSkipButton) != 0) StartSkip();
      if (state_ == kRunningSkipped) {
        fadeClock_ += dt;
        fadeAlpha_ = fadeClock_;
        if (fadeClock_ > 1.0f) {
          fadeAlpha_ = 1.0f;
          skipFinished_ = true;
        }
      }
      if ((held & kSpeedButtons) == kSpeedButtons) dt *= 3.0f;
      frameTime_ = dt;
      clock_ += dt;
      TaskUpdateParam scaled = param;
      scaled.deltaTime = dt;
      UpdateChildren(scaled);
      UpdateTasks(scaled);
      if (!logOpen) {
        if (state_ == kRunning) {
          const bool autoOn = GameFlags::GetWord(kAutoModeWord) != 0;
          if (autoOn && (pressed & ~kNotAnyKey) != 0) {
            GameFlags::SetWord(kAutoModeWord, 0);
          } else if (!autoOn && (pressed & kLogButton) != 0 && log_ != nullptr) {
            log_->Show();
          } else if ((pressed & kAutoButton) != 0) {
            GameFlags::SetWord(kAutoModeWord, autoOn ? 0 : 1);
          }
        }
      }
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

void StageCommentTask::StartSkip() {
  state_ = kRunningSkipped;
  fadeClock_ = 0.0f;
  native::Log("ステージ解説　スキップ開始\n");
  // A series ending skips without asking and leaves nothing for a map.
  if (!seriesEnding_) {
    GameFlags::SetWord(kSkipResultWord, 1);
    SetSkipRequest(kSkipRequested);
  }
}

void StageCommentTask::UpdateTasks(const TaskUpdateParam& param) {
  if (sounds_ != nullptr) sounds_->Update();
  // A talk window that has closed goes with the list's next pass.
  if (talk_ != nullptr && talk_->GetState() == TMap::Task::kEnded) talk_ = nullptr;
  if (two_ != nullptr && two_->GetState() == TMap::Task::kEnded) two_ = nullptr;
  // With the log open the windows hold still.
  if (log_ != nullptr && log_->IsShowing()) return;
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::ClearButtonState(buttons);
  Input::ClearMouseState(mouse);
  const TMap::TaskParam frame{param.buttons != nullptr ? param.buttons : &buttons,
                              param.mouse != nullptr ? param.mouse : &mouse, param.deltaTime, 0};
  HandPage();
  tasks_->Update(frame);
}

void StageCommentTask::ReleaseTasks() {
  if (tasks_ == nullptr) return;
  Input::ButtonState buttons;
  Input::MouseState mouse;
  Input::ClearButtonState(buttons);
  Input::ClearMouseState(mouse);
  tasks_->Terminate(TMap::TaskParam{&buttons, &mouse, 0.0f, 0});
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
  if (skipFinished_ || tasks_ == nullptr) return;
  if (talk_ == nullptr) {
    talk_ = new TalkWindow();
    tasks_->Add(talk_);
  }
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
  waitEnd_ = clock_ + (skipFinished_ ? 0.0f : seconds);
  ++waitSerial_;
  return reinterpret_cast<const void*>(waitSerial_);
}

bool StageCommentTask::IsWaitRunning(const void* handle) const {
  return handle == reinterpret_cast<const void*>(waitSerial_) && clock_ < waitEnd_;
}

void StageCommentTask::Draw() {
  if (state_ >= kFadeIn && state_ <= kFadeOut) {
    DrawChildren();
    const bool logOpen = log_ != nullptr && log_->IsShowing();
    if (!logOpen && tasks_ != nullptr) tasks_->Draw(TMap::TaskParam{});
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
