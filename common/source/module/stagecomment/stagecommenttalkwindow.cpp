#include "common/source/module/stagecomment/stagecommenttalkwindow.h"

#include <algorithm>
#include <map>
#include <string>

#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "native/log.h"

namespace StageComment {

namespace {

// The face dictionaries' path pattern ("data/tmap/txds/talkChara/%s.txd").
constexpr uint8_t kTalkFaces = 4;

const char* VoiceTableName() {
  const StageCommentTask* scene = StageCommentTask::GetCurrent();
  return scene != nullptr && scene->IsSeriesEnding() ? "SeriesEndingVoiceTable"
                                                     : "StageCommentVoiceTable";
}

// The window's own motions and the shared motions they play.
struct MotionTiming {
  int32_t motion;
  int32_t timing;
};
constexpr MotionTiming kMotions[] = {
    {TalkWindow::kMotionOpen, TMap::TalkWindowBase::kTimingOpen},
    {TalkWindow::kMotionOtherIn, TMap::TalkWindowBase::kTimingOtherIn},
    {TalkWindow::kMotionSwap, TMap::TalkWindowBase::kTimingSwap},
    {TalkWindow::kMotionClose, TMap::TalkWindowBase::kTimingClose},
    {TalkWindow::kMotionCloseFront, TMap::TalkWindowBase::kTimingCloseFront},
    {TalkWindow::kMotionReopen, TMap::TalkWindowBase::kTimingReopen},
    {TalkWindow::kMotionCursor, TMap::TalkWindowBase::kTimingCursorIn},
};

int32_t MotionOf(int32_t timing) {
  for (const MotionTiming& m : kMotions) {
    if (m.timing == timing) return m.motion;
  }
  return TalkWindow::kMotionNone;
}

int32_t TimingOf(int32_t motion) {
  for (const MotionTiming& m : kMotions) {
    if (m.motion == motion) return m.timing;
  }
  return 0;
}

// The stage talk's windows share a layout package by name (the talk
// window and the two-speaker window's upper half both show "talkWindow"):
// the first to need it adds it, the last to let go removes it. The archive
// whose image the package reads stays with it.
struct SharedLayout {
  int users = 0;
  std::shared_ptr<TMap::PkdLoader> image;  // null: someone else added it
};

std::map<std::string, SharedLayout>& SharedLayouts() {
  static std::map<std::string, SharedLayout> layouts;
  return layouts;
}

}  // namespace

TalkWindow::TalkWindow(int32_t mode)
    : TMap::Task(mode == 0 ? kTypeId : 0, false),
      TMap::TalkWindowBase(mode),
      archive_(std::make_shared<TMap::PkdLoader>(kArchivePath, false)) {}

TalkWindow::~TalkWindow() {
  StopVoice();
  ReleaseLayout();
}

// ---- What the stage talk supplies ----------------------------------------------------

std::shared_ptr<TMap::TxdLoader> TalkWindow::RequestFaces(const std::string& faceSet) {
  // The set name becomes part of a path.
  if (!TMap::IsSafeDataName(faceSet)) return nullptr;
  return std::make_shared<TMap::TxdLoader>(faceSet, kTalkFaces, false);
}

const Language::StringTable* TalkWindow::MessageTable() const {
  const StageCommentTask* scene = StageCommentTask::GetCurrent();
  return Language::FindTable(scene != nullptr ? scene->GetStringTableName()
                                              : "StageCommentStringTable");
}

const Language::StringTable* TalkWindow::VoiceTable() const {
  return Language::FindTable(VoiceTableName());
}

int32_t TalkWindow::LookupLogColor(int32_t messageId) {
  return LookupLogColorIn(Language::FindTable(VoiceTableName()), messageId);
}

void TalkWindow::OnMissingMessage(int32_t messageId) {
  native::Log("[TalkWindow] テーブルに存在しないメッセージID(%d)が指定されました。\n", messageId);
}

void TalkWindow::OnBadVoiceEntry(int32_t messageId) {
  native::Log("[TalkWindow] voiceTable(ID: %d) の形式が正しくありません。\n", messageId);
}

TMap::ScriptSoundList* TalkWindow::Sounds() const {
  StageCommentTask* scene = StageCommentTask::GetCurrent();
  return scene != nullptr ? scene->GetSoundList() : nullptr;
}

// ---- The window's own clock --------------------------------------------------------

void TalkWindow::StartMotion(int32_t id, float seconds) {
  if (id == kTimingAuto) {
    autoRunning_ = true;
    autoClock_ = 0.0f;
    autoSeconds_ = seconds;
    return;
  }
  const int32_t motion = MotionOf(id);
  if (motion == kMotionNone) return;
  motion_ = motion;
  motionClock_ = 0.0f;
  motionSeconds_ = seconds;
}

void TalkWindow::StopMotion(int32_t id) {
  if (id == kTimingAuto) {
    autoRunning_ = false;
  } else if (motion_ != kMotionNone && MotionOf(id) == motion_) {
    motion_ = kMotionNone;
  }
}

void TalkWindow::CancelMotions() {
  motion_ = kMotionNone;
  autoRunning_ = false;
}

void TalkWindow::AdvanceMotions(float seconds) {
  if (motion_ != kMotionNone) {
    motionClock_ += seconds;
    const bool finished = motionClock_ >= motionSeconds_;
    const float t = finished ? 1.0f : std::clamp(motionClock_ / motionSeconds_, 0.0f, 1.0f);
    const int32_t timing = TimingOf(motion_);
    if (finished) motion_ = kMotionNone;
    ApplyMotion(timing, t, finished);
  }
  if (autoRunning_) {
    autoClock_ += seconds;
    if (autoClock_ >= autoSeconds_) {
      autoRunning_ = false;
      ApplyMotion(kTimingAuto, 1.0f, true);
    }
  }
}

// ---- Frames ------------------------------------------------------------------------

void TalkWindow::UpdateLayout() {
  if (package_ != nullptr || layoutFailed_) return;
  const char* name = WindowLayoutName();
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  bool failed = false;
  if (!added_) {
    if (manager.FindPackage(name) != nullptr) {
      // Another window's package (or one the window found loaded).
      ++SharedLayouts()[name].users;
      added_ = true;
    } else {
      if (!archive_->IsReady() && !archive_->IsFailed()) archive_->Update();
      if (archive_->IsFailed()) {
        failed = true;
      } else if (archive_->IsReady()) {
        const std::string entry = std::string(name) + ".zip";
        uint32_t size = 0;
        const uint8_t* zip = archive_->FindEntry(entry.c_str(), &size);
        if (zip == nullptr) {
          failed = true;
        } else {
          manager.AddLayout(zip, size, name);
          SharedLayout& shared = SharedLayouts()[name];
          shared.image = archive_;
          ++shared.users;
          added_ = true;
        }
      }
    }
  }
  if (added_ && !failed) {
    if (manager.IsPackageReady(name)) {
      package_ = manager.FindPackage(name);
      package_->SetLoop(true, nullptr);
      package_->StartAnime(0, nullptr, 1.0f, false);
      // The stage talk has no button strip in the window: the scene shows
      // its own.
      SetupWindowLayout(true);
      if (windowState_ == kLoading) windowState_ = kReady;
      return;
    }
    failed = manager.IsPackageUnavailable(name);
  }
  if (failed) {
    native::Log("[StageComment] 会話ウインドウのレイアウトの読み込みに失敗しました。\n");
    layoutFailed_ = true;
    // The pages still show and are read.
    if (windowState_ == kLoading) windowState_ = kReady;
  }
}

void TalkWindow::Update(const TMap::TaskParam& param) {
  UpdateLayout();
  for (int slot = 0; slot < 2; ++slot) {
    const auto& faces = GetSpeaker(slot).faces;
    if (faces != nullptr && !faces->IsReady() && !faces->IsFailed()) faces->Update();
  }
  UpdateWindow(param);
  AdvanceMotions(param.deltaTime);
}

void TalkWindow::Draw(const TMap::TaskParam& param) {
  (void)param;
  DrawWindow();
  if (package_ != nullptr) package_->Draw();
}

void TalkWindow::Terminate(const TMap::TaskParam& param) {
  TMap::Task::Terminate(param);
  ReleaseNames();
  // The face dictionaries go with the window: the sprites let go first.
  ClearFaces();
  ReleaseLayout();
}

void TalkWindow::ReleaseLayout() {
  package_ = nullptr;
  if (!added_) return;
  added_ = false;
  auto& layouts = SharedLayouts();
  const auto shared = layouts.find(WindowLayoutName());
  if (shared == layouts.end() || --shared->second.users > 0) return;
  if (shared->second.image != nullptr)
    LayoutAnime::GetGlobalManager().RemoveLayout(WindowLayoutName(), false);
  layouts.erase(shared);
}

}  // namespace StageComment
