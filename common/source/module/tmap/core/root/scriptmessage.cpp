#include "common/source/module/tmap/core/root/scriptmessage.h"

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/source/module/database/army.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/runningmap.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/stagecommentscript.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/talkspeaker.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/core/root/telop.h"
#include "common/source/module/tmap/core/root/telopwindow.h"
#include "common/source/module/tmap/core/root/twotalkwindow.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/scoutcharactermessage.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/system/script/luastate.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "native/log.h"

namespace TMap {
namespace {

// Table selectors of the log's talk entries.
constexpr int32_t kScoutTable = 2;

bool Skipping(lua_State* L) {
  if (Script::IsSkipping(L)) return true;
  const TaskRegistry* root = GetRoot();
  return root != nullptr && (root->GetFlags() & RootTask::kFlagEventSkipRunning) != 0;
}

int32_t TableSelector() { return GetCurrentStageRecord().stageNumber % 10 == 1 ? 0 : 1; }

Backlog* MapLog() { return Backlog::Find(); }

TalkWindow* FindTalkWindow() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<TalkWindow*>(root->FindTask(TalkWindow::kTypeId)) : nullptr;
}

// The talk window, created on demand (lowest priority); null without a
// running map.
TalkWindow* TalkWindowOnDemand() {
  if (TalkWindow* window = FindTalkWindow()) return window;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  auto* window = new TalkWindow(0);
  root->AddTask(window, Task::kPriorityLast);
  return window;
}

// A window task of the map found by its type id.
template <class T>
T* Find() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<T*>(root->FindTask(T::kTypeId)) : nullptr;
}

// The window of type T, created on demand (lowest priority); null without
// a running map.
template <class T>
T* OnDemand() {
  if (T* window = Find<T>()) return window;
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return nullptr;
  auto* window = new T();
  root->AddTask(window, Task::kPriorityLast);
  return window;
}

std::string SpecText(const Database::SpecId& id) {
  return id.IsNone() ? std::string() : Database::formatSpecId(id);
}

void LogTalk(const Database::SpecId& speaker, int32_t colour, int32_t table, int32_t messageId) {
  if (Backlog* log = MapLog())
    log->AddTalk(&speaker, static_cast<uint8_t>(colour & 0xFF), table, messageId);
}

// ShowMessage (message id, unit, -, name): the unit's pilot speaks, in
// its army's colour; a text as fourth argument replaces the name.
int ShowMessage(lua_State* L) {
  const int32_t messageId = Script::ReadInt32(L, 1);
  native::Log("messageId: %d\n", messageId);
  const Unit* unit = lua_isnoneornil(L, 2) ? nullptr : FindScriptUnit(Script::ReadInt32(L, 2));
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  Database::SpecId speaker;
  std::string picture, name;
  int32_t colourKind = 0;
  if (member != nullptr) {
    speaker = member->getPilotSpecId();
    picture = SpecText(member->getPilotPictureId());
    if (const char* pilot = unit->GetPilotName()) name = pilot;
    const int army = ::Army::indexOf(member->getArmy());
    colourKind = army < 6 ? army : 0;
    if (!speaker.IsNone()) Briefing::AddCharacterProfile(speaker);
  }
  if (lua_type(L, 4) == LUA_TSTRING) name = lua_tostring(L, 4);
  int32_t colour = 0;
  if (Skipping(L)) {
    colour = TalkWindow::LookupLogColor(messageId);
  } else if (TalkWindow* window = TalkWindowOnDemand()) {
    colour = window->SetMessage(messageId, picture.c_str(), 0, name.c_str(), colourKind, false,
                                false, nullptr);
  }
  LogTalk(speaker, colour, TableSelector(), messageId);
  return 0;
}

// The character-text forms: ShowMessageWithCharacterId (message id, text)
// and ShowMessageOnline (message id, text, hide face: the face hidden and
// the communication frame off when true).
int ShowCharacterMessage(lua_State* L, bool online) {
  const int32_t messageId = Script::ReadInt32(L, 1);
  native::Log("messageId: %d\n", messageId);
  const char* text = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  const TalkSpeaker speaker = SpeakerOfText(text, "dummy", "dummyId");
  const bool hideFace = online && lua_toboolean(L, 3) != 0;
  int32_t colour = 0;
  if (Skipping(L)) {
    colour = TalkWindow::LookupLogColor(messageId);
  } else if (TalkWindow* window = TalkWindowOnDemand()) {
    colour = window->SetMessage(messageId, speaker.picture.c_str(), 0, speaker.name.c_str(), 0,
                                online && !hideFace, hideFace, nullptr);
  }
  if (!speaker.id.IsNone()) LogTalk(speaker.id, colour, TableSelector(), messageId);
  return 0;
}

int ShowMessageWithCharacterId(lua_State* L) { return ShowCharacterMessage(L, false); }
int ShowMessageOnline(lua_State* L) { return ShowCharacterMessage(L, true); }

// ShowScoutMessage (unit, alternative): the pilot's scout line from the
// scout table, shown as a literal page.
int ShowScoutMessage(lua_State* L) {
  const Unit* unit = FindScriptUnit(Script::ReadInt32(L, 1));
  const Military::Member* member = unit != nullptr ? unit->GetMember() : nullptr;
  const Military::Character* pilot = member != nullptr ? member->getPilot() : nullptr;
  const bool alternative = lua_toboolean(L, 2) != 0;
  const int32_t variant = alternative ? 2 : unit != nullptr && unit->IsWarship() ? 1 : 0;
  std::string picture, name;
  if (pilot != nullptr) {
    picture = SpecText(pilot->getPictureId());
    if (const char* own = pilot->getName()) name = own;
  }
  const ScoutCharacterMessage::Line line = ScoutCharacterMessage::Find(picture, variant);
  if (!Skipping(L)) {
    if (TalkWindow* window = TalkWindowOnDemand()) {
      window->SetMessage(-1, picture.c_str(), line.expression, name.c_str(), 0, false, false,
                         line.text.c_str());
    }
  }
  if (Backlog* log = MapLog(); log != nullptr && pilot != nullptr) {
    if (pilot->isMyCharacter()) {
      log->AddScout(static_cast<uint16_t>(pilot->getMyIndex()), 0, kScoutTable, line.messageId);
    } else {
      const Database::SpecId id = pilot->getSpecId();
      log->AddTalk(&id, 0, kScoutTable, line.messageId);
    }
  }
  return 0;
}

// True during a skip; true once the window has its layout; without a
// window, creates it and answers false.
int IsReadyMessageWindow(lua_State* L) {
  bool ready = Skipping(L);
  if (!ready) {
    if (TalkWindow* window = FindTalkWindow()) {
      ready = window->IsReady();
    } else {
      TalkWindowOnDemand();
    }
  }
  lua_pushboolean(L, ready ? 1 : 0);
  return 1;
}

// Whether the current page has been read: the talk window's page (true
// without one), replaced by the two-speaker window's, then by the
// caption's, then by the caption window's, whichever exists last in that
// order; always true while
// skipping, when a running caption block is also faded out.
int IsShowNextMessage(lua_State* L) {
  const bool skipping = Skipping(L);
  const TalkWindow* window = FindTalkWindow();
  bool read = window == nullptr || window->IsPageFinished();
  if (const TwoTalkWindow* two = Find<TwoTalkWindow>()) read = two->IsPageFinished();
  if (Telop* telop = Find<Telop>()) {
    if (skipping) telop->FadeOut();
    read = telop->IsCaptionFinished();
  }
  if (const TelopWindow* window = Find<TelopWindow>()) read = window->IsPageFinished();
  lua_pushboolean(L, read || skipping ? 1 : 0);
  return 1;
}

int CloseMessageWindow(lua_State* L) {
  (void)L;
  if (TalkWindow* window = FindTalkWindow()) window->Close();
  if (TwoTalkWindow* two = Find<TwoTalkWindow>()) two->Close();
  if (TelopWindow* telopWindow = Find<TelopWindow>()) telopWindow->Close();
  return 0;
}

int CloseMessageWindowRight(lua_State* L) {
  (void)L;
  if (TalkWindow* window = FindTalkWindow()) window->SetCloseRight();
  return 0;
}

int CloseMessageWindowFront(lua_State* L) {
  (void)L;
  if (TalkWindow* window = FindTalkWindow()) window->CloseFront();
  return 0;
}

int IsCloseMessageWindowFront(lua_State* L) {
  const TalkWindow* window = FindTalkWindow();
  const bool closed = Skipping(L) || window == nullptr || window->IsFrontClosed();
  lua_pushboolean(L, closed ? 1 : 0);
  return 1;
}

// ShowTwoMessage (message id 1, character text 1, message id 2, character
// text 2): the upper and the lower speaker of the two-speaker window.
int ShowTwoMessage(lua_State* L) {
  const int32_t ids[2] = {Script::ReadInt32(L, 1), Script::ReadInt32(L, 3)};
  const char* texts[2] = {lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr,
                          lua_type(L, 4) == LUA_TSTRING ? lua_tostring(L, 4) : nullptr};
  const TalkSpeaker speakers[2] = {SpeakerOfText(texts[0], "dummy1", "dummyId1"),
                                   SpeakerOfText(texts[1], "dummy2", "dummyId2")};
  int32_t colours[2] = {0, 0};
  if (Skipping(L)) {
    for (int i = 0; i < 2; ++i) colours[i] = TalkWindow::LookupLogColor(ids[i]);
  } else if (TwoTalkWindow* window = OnDemand<TwoTalkWindow>()) {
    window->SetMessages(ids[0], speakers[0].picture.c_str(), 0, speakers[0].name.c_str(), ids[1],
                        speakers[1].picture.c_str(), 0, speakers[1].name.c_str(), 0, colours);
  }
  for (int i = 0; i < 2; ++i) {
    if (!speakers[i].id.IsNone()) LogTalk(speakers[i].id, colours[i], TableSelector(), ids[i]);
  }
  return 0;
}

int IsReadyTwoMessageWindow(lua_State* L) {
  bool ready = Skipping(L);
  if (!ready) {
    if (const TwoTalkWindow* window = Find<TwoTalkWindow>()) {
      ready = window->IsReady();
    } else {
      OnDemand<TwoTalkWindow>();
    }
  }
  lua_pushboolean(L, ready ? 1 : 0);
  return 1;
}

// The stage talk whose script calls (null on the map): its captions and
// caption window are its children, and its log takes their lines.
StageComment::StageCommentTask* TalkScene(lua_State* L) {
  const Script::Context* context = Script::GetContext(L);
  return context != nullptr && context->IsStageTalk() ? StageComment::StageCommentTask::GetCurrent()
                                                      : nullptr;
}

// The caption window or caption block of the map, or of the stage talk.
template <class T>
T* FindCaption(StageComment::StageCommentTask* scene) {
  return scene != nullptr ? dynamic_cast<T*>(scene->FindChild(T::kTypeId)) : Find<T>();
}

// Made on demand: the map's lowest priority task, or the stage talk's
// child (a caption then belongs to the talk).
template <class T>
T* CaptionOnDemand(StageComment::StageCommentTask* scene) {
  if (scene == nullptr) return OnDemand<T>();
  if (T* window = FindCaption<T>(scene)) return window;
  T* window = nullptr;
  if constexpr (std::is_same_v<T, Telop>) {
    window = new Telop(true);
  } else {
    window = new T();
  }
  scene->AddTask(window);
  return window;
}

// A caption's log entry: the number made of "1" and the character text's
// second to sixth characters (-1 without a text), the character whose spec
// id the text reads as (none for another text), the table selector (the
// stage talk's own in the talk) and the message id.
void LogCaption(lua_State* L, int32_t messageId, const char* text) {
  StageComment::StageCommentTask* scene = TalkScene(L);
  CommonLayout::Backlog* log = nullptr;
  int32_t table = 0;
  if (scene != nullptr) {
    StageComment::Backlog* talkLog = scene->GetLog();
    log = talkLog != nullptr ? &talkLog->GetLog() : nullptr;
    table = talkLog != nullptr ? talkLog->GetTalkTable() : 0;
  } else {
    Backlog* mapLog = MapLog();
    log = mapLog != nullptr ? &mapLog->GetLog() : nullptr;
    table = TableSelector();
  }
  if (log == nullptr) return;
  int32_t nameId = -1;
  Database::SpecId speaker;
  const Database::SpecId* named = nullptr;
  if (text != nullptr) {
    const std::string_view view(text);
    const std::string digits = "1" + std::string(view.substr(std::min<size_t>(1, view.size()), 5));
    int64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
    }
    nameId = static_cast<int32_t>(value);
    speaker = Database::ParseSpecId(text);
    if (!speaker.IsNone()) named = &speaker;
  }
  log->AddTelop(nameId, named, table, messageId, 0);
}

const char* TextArgument(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

// The captions: the message in the caption block, waiting for the player
// (ShowTelop), finishing by itself 6 s after it is fully shown
// (ShowTelopCenter, over the whole screen) or after the given seconds
// (ShowTelopWithoutKeyWait, centred unless the third argument is false;
// in the stage talk not unless it is true).
void ShowCaption(lua_State* L, int32_t messageId, float timeOut, bool centred, const char* text) {
  if (!Skipping(L)) {
    if (Telop* telop = CaptionOnDemand<Telop>(TalkScene(L))) {
      telop->SetTimeOut(timeOut);
      telop->Show(messageId, centred);
    }
  }
  LogCaption(L, messageId, text);
}

int ShowTelop(lua_State* L) {
  ShowCaption(L, Script::ReadInt32(L, 1), FLT_MAX, false, TextArgument(L, 2));
  return 0;
}

int ShowTelopCenter(lua_State* L) {
  ShowCaption(L, Script::ReadInt32(L, 1), 6.0f, true, TextArgument(L, 2));
  return 0;
}

int ShowTelopWithoutKeyWait(lua_State* L) {
  const bool centred = lua_isnoneornil(L, 3) ? TalkScene(L) == nullptr : lua_toboolean(L, 3) != 0;
  const double seconds = lua_tonumber(L, 2);
  // A negative or non-number time finishes as soon as the caption is shown.
  const float timeOut =
      seconds > 0.0 ? static_cast<float>(std::min<double>(seconds, FLT_MAX)) : 0.0f;
  ShowCaption(L, Script::ReadInt32(L, 1), timeOut, centred, TextArgument(L, 4));
  return 0;
}

int IsReadyTelop(lua_State* L) {
  bool ready = Skipping(L);
  if (!ready) {
    StageComment::StageCommentTask* scene = TalkScene(L);
    if (const Telop* telop = FindCaption<Telop>(scene)) {
      ready = telop->GetCaptionState() != Telop::kFading;
    } else {
      CaptionOnDemand<Telop>(scene);
    }
  }
  lua_pushboolean(L, ready ? 1 : 0);
  return 1;
}

// ShowTelopWindow (message id, -, character text): the message in the
// caption window.
int ShowTelopWindow(lua_State* L) {
  const int32_t messageId = Script::ReadInt32(L, 1);
  if (!Skipping(L)) {
    if (TelopWindow* window = CaptionOnDemand<TelopWindow>(TalkScene(L)))
      window->SetMessage(messageId);
  }
  LogCaption(L, messageId, TextArgument(L, 3));
  return 0;
}

int IsReadyTelopWindow(lua_State* L) {
  bool ready = Skipping(L);
  if (!ready) {
    StageComment::StageCommentTask* scene = TalkScene(L);
    if (const TelopWindow* window = FindCaption<TelopWindow>(scene)) {
      ready = window->IsReady();
    } else {
      CaptionOnDemand<TelopWindow>(scene);
    }
  }
  lua_pushboolean(L, ready ? 1 : 0);
  return 1;
}

// What the stage talk's IsShowNextMessage and CloseMessageWindow ask of
// its caption block and caption window.
bool IsCaptionPageRead(Task& child, bool skipFinished) {
  if (auto* telop = dynamic_cast<Telop*>(&child)) {
    if (skipFinished) telop->FadeOut();
    return telop->IsCaptionFinished();
  }
  const auto* window = dynamic_cast<const TelopWindow*>(&child);
  return window == nullptr || window->IsPageFinished();
}

void CloseCaptionWindow(Task& child) {
  if (auto* window = dynamic_cast<TelopWindow*>(&child)) window->Close();
}

constexpr luaL_Reg kStageTalkCaptionFunctions[] = {
    {"ShowTelop", ShowTelop},
    {"ShowTelopCenter", ShowTelopCenter},
    {"ShowTelopWithoutKeyWait", ShowTelopWithoutKeyWait},
    {"ShowTelopWindow", ShowTelopWindow},
    {"IsReadyTelop", IsReadyTelop},
    {"IsReadyTelopWindow", IsReadyTelopWindow},
};

constexpr luaL_Reg kMessageFunctions[] = {
    {"ShowMessage", ShowMessage},
    {"ShowMessageWithCharacterId", ShowMessageWithCharacterId},
    {"ShowMessageOnline", ShowMessageOnline},
    {"ShowScoutMessage", ShowScoutMessage},
    {"IsShowNextMessage", IsShowNextMessage},
    {"CloseMessageWindow", CloseMessageWindow},
    {"CloseMessageWindowRight", CloseMessageWindowRight},
    {"CloseMessageWindowFront", CloseMessageWindowFront},
    {"IsCloseMessageWindowFront", IsCloseMessageWindowFront},
    {"IsReadyMessageWindow", IsReadyMessageWindow},
    {"ShowTwoMessage", ShowTwoMessage},
    {"IsReadyTwoMessageWindow", IsReadyTwoMessageWindow},
    {"ShowTelop", ShowTelop},
    {"ShowTelopCenter", ShowTelopCenter},
    {"ShowTelopWithoutKeyWait", ShowTelopWithoutKeyWait},
    {"IsReadyTelop", IsReadyTelop},
    {"ShowTelopWindow", ShowTelopWindow},
    {"IsReadyTelopWindow", IsReadyTelopWindow},
};

// ---- The formatter's questions ------------------------------------------------------

StageScriptRunner* Runner() {
  TaskRegistry* root = GetRoot();
  return root != nullptr
             ? dynamic_cast<StageScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
             : nullptr;
}

// The script's "GetMessageScriptVariable" (number); -1 when the call
// fails; without a runner the formatter's own answer.
int ScriptVariable(int number) {
  StageScriptRunner* runner = Runner();
  if (runner == nullptr) return ScriptStringHooks::kNoScriptRunning;
  lua_State* thread = runner->CreateThread();
  if (thread == nullptr) return -1;
  PushGlobalRaw(thread, "GetMessageScriptVariable");
  int value = -1;
  // A stage script without the function has no variables: asked at every
  // draw of a text that names one, calling it would log the same error
  // each frame.
  if (!lua_isfunction(thread, -1)) {
    lua_settop(thread, 0);
    runner->ReleaseThread(thread);
    return value;
  }
  lua_pushinteger(thread, number);
  if (runner->RunThread(thread, 1) && lua_gettop(thread) >= 1) {
    int valid = 0;
    const lua_Integer result = lua_tointegerx(thread, 1, &valid);
    if (valid != 0 && result >= INT32_MIN && result <= INT32_MAX) value = static_cast<int>(result);
  }
  lua_settop(thread, 0);
  runner->ReleaseThread(thread);
  return value;
}

bool ConditionLimits(int kind, int* first, int* second) {
  auto* root = dynamic_cast<RootTask*>(GetRoot());
  if (root == nullptr) return false;
  const auto* stage = dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage));
  const StageConditions::Limits limits =
      root->GetStageConditions().GetLimits(kind, stage != nullptr ? stage->GetTurn() : -1);
  *first = limits.turns;
  *second = limits.count;
  return true;
}

bool ArmyColor(int army, float rgba[4]) {
  if (army < 0 || army > 5) return false;
  const auto& colour = GetMapConstants().armyColor[army];
  for (int i = 0; i < 4; ++i) rgba[i] = colour[i];
  return true;
}

uint8_t OptionByte(int index) {
  return index < 0 ? 0 : SystemBuffer::GetConfigParameter().Get(static_cast<size_t>(index));
}

// The map's resident exclamation mark ("bikkuri") for the "$b99" icon,
// shown whole; null while the map's common textures do not hold it.
dav::Texture* ExclamationTexture(float rect[4]) {
  dav::Texture* texture = FindCommonDeviceTexture("bikkuri");
  float width = 0.0f, height = 0.0f;
  if (!GetDeviceTextureSize(texture, &width, &height)) return nullptr;
  rect[0] = 0.0f;
  rect[1] = 0.0f;
  rect[2] = width;
  rect[3] = height;
  return texture;
}

}  // namespace

Script::Family MessageScriptFunctions() { return kMessageFunctions; }

// The talk finds its caption children by these task types.
static_assert(StageComment::StageCommentTask::kCaptionType == Telop::kTypeId);
static_assert(StageComment::StageCommentTask::kCaptionWindowType == TelopWindow::kTypeId);

void InstallStageTalkCaptions() {
  StageComment::InstallCaptionHooks(
      {kStageTalkCaptionFunctions, &IsCaptionPageRead, &CloseCaptionWindow});
}

void InstallMessageHooks() {
  ScriptStringHooks& hooks = GetScriptStringHooks();
  hooks.scriptVariable = ScriptVariable;
  hooks.conditionLimits = ConditionLimits;
  hooks.armyColor = ArmyColor;
  hooks.optionByte = OptionByte;
  hooks.exclamationTexture = ExclamationTexture;
}

void RemoveMessageHooks() {
  ScriptStringHooks& hooks = GetScriptStringHooks();
  hooks.scriptVariable = nullptr;
  hooks.conditionLimits = nullptr;
  hooks.armyColor = nullptr;
  hooks.optionByte = nullptr;
  hooks.exclamationTexture = nullptr;
}

}  // namespace TMap
