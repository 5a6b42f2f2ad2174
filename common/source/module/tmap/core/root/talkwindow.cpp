#include "common/source/module/tmap/core/root/talkwindow.h"

#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;

constexpr uint16_t kSkipDialogType = 101;
constexpr uint16_t kRunnerType = TaskType::kEventScriptExecuter;

RootTask* MapRoot() { return dynamic_cast<RootTask*>(GetRoot()); }

bool IsEventBattle() { return GetCurrentStageRecord().stageNumber % 10 == 1; }

const Language::StringTable* MapVoiceTable() {
  return Language::FindTable(IsEventBattle() ? "VoiceTable" : "VoiceTable2");
}

}  // namespace

TalkWindow::TalkWindow(int32_t mode)
    : LayoutTask(mode == 0 ? kTypeId : 0, mode == 0, false), TalkWindowBase(mode) {}

TalkWindow::~TalkWindow() { StopVoice(); }

const char* TalkWindow::GetLayoutName() const { return WindowLayoutName(); }

// ---- What the map supplies ---------------------------------------------------------

LayAniPackage* TalkWindow::WindowPackage() const {
  return GetLayoutState() == kLayoutReady ? GetPackage() : nullptr;
}

std::shared_ptr<TxdLoader> TalkWindow::RequestFaces(const std::string& faceSet) {
  ResourceManager* manager = FindResourceManager(GetRoot());
  if (manager == nullptr) return nullptr;
  return manager->LoadTextureDictionary(faceSet.c_str(), false, true,
                                        ResourceManager::kDictionaryTalkChara);
}

const Language::StringTable* TalkWindow::MessageTable() const {
  return Language::FindTable(IsEventBattle() ? "TMapStringTable" : "TMapStringTable2");
}

const Language::StringTable* TalkWindow::VoiceTable() const { return MapVoiceTable(); }

ScriptSoundList* TalkWindow::Sounds() const {
  RootTask* root = MapRoot();
  return root != nullptr ? root->GetScriptSoundList() : nullptr;
}

int32_t TalkWindow::LookupLogColor(int32_t messageId) {
  return LookupLogColorIn(MapVoiceTable(), messageId);
}

void TalkWindow::StartMotion(int32_t id, float seconds) {
  if (TaskRegistry* root = GetRoot()) root->StartTiming(id, 0.0f, seconds, this, false, true);
}

void TalkWindow::StopMotion(int32_t id) {
  if (TaskRegistry* root = GetRoot()) root->StopTiming(id, this);
}

void TalkWindow::CancelMotions() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
}

void TalkWindow::OnTiming(TimingParameter* timing) {
  ApplyMotion(timing->key.id, timing->progress, timing->IsFinished());
}

// ---- The log, the auto mode and the skip --------------------------------------------

void TalkWindow::OpenLog() {
  if ((windowFlags_ & kFlagFast) != 0 || IsAutoMode()) return;
  RevealPage();
  StopVoice();
  Backlog::Open();
}

bool TalkWindow::OnWindowKey(uint32_t pressed) {
  if ((pressed & Input::kShowDetail) != 0) {
    OpenLog();
    return true;
  }
  if ((pressed & Input::kStart) != 0) {
    AutoButton();
    return true;
  }
  return false;
}

void TalkWindow::RefreshAutoDisplay() {
  if (LayAniPackage* package = WindowPackage())
    ShowAutoState(package->FindSubPackage(kButtonPackage));
  TalkWindowBase::RefreshAutoDisplay();
}

void TalkWindow::GateInputOnLog(LayAniPackage* package) {
  const Backlog* log = Backlog::Find();
  if (package != nullptr && log != nullptr)
    package->SetInputEnable(!log->IsShowing(), true, nullptr);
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

// ---- Frames ------------------------------------------------------------------------

void TalkWindow::OnLayoutReady(const TaskParam& param) {
  (void)param;
  SetupWindowLayout(mode_ == 1);
  BindButtons();
  RefreshAutoDisplay();
  if (windowState_ == kLoading) windowState_ = kReady;
}

void TalkWindow::OnLayoutFailed(const TaskParam& param) {
  (void)param;
  // The layout task said why; the pages still show and are read.
  if (windowState_ == kLoading) windowState_ = kReady;
}

void TalkWindow::BindButtons() {
  LayAniPackage* buttons = GetPackage()->FindSubPackage(kButtonPackage);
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
    // Let go on the button or dragged off it: a release away from the
    // button never reaches it, and fast-forward would stay on.
    speed->SetReleaseCallback([this](LayoutNodeButton*, unsigned int) { pointerFlags_ &= ~1u; });
    speed->SetCursorLeaveCallback([this](LayoutNodeButton*) { pointerFlags_ &= ~1u; });
  }
}

void TalkWindow::OnUpdate(const TaskParam& param) { UpdateWindow(param); }

void TalkWindow::Draw(const TaskParam& param) {
  DrawWindow();
  LayoutTask::Draw(param);
}

void TalkWindow::OnTerminate(const TaskParam& param) {
  (void)param;
  ReleaseNames();
}

}  // namespace TMap
