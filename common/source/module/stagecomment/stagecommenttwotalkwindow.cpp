#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"

#include <utility>

#include "common/source/module/database/specid.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/stagecomment/talkspeaker.h"
#include "common/source/module/stagecomment/twotalkhalves.h"

namespace StageComment {

namespace {

// The upper and lower halves' modes of the shared talk window.
constexpr int32_t kUpperMode = 1;
constexpr int32_t kLowerMode = 2;

// The speaker a character spec id text names, as a page of one half: its
// name and face set.
struct Speaker {
  Database::SpecId id;
  TwoTalkWindow::Page page;
};

Speaker SpeakerOf(const char* text, const char* standInName, const char* standInFaces) {
  TMap::TalkSpeaker named = TMap::SpeakerOfText(text, standInName, standInFaces);
  Speaker speaker;
  speaker.id = named.id;
  speaker.page.faceSet = std::move(named.picture);
  speaker.page.name = std::move(named.name);
  return speaker;
}

}  // namespace

TwoTalkWindow::TwoTalkWindow()
    : TMap::Task(kTypeId, false),
      upper_(std::make_unique<TalkWindow>(kUpperMode)),
      lower_(std::make_unique<TalkWindow>(kLowerMode)) {}

TwoTalkWindow::~TwoTalkWindow() = default;

void TwoTalkWindow::Initialize(const TMap::TaskParam& param) {
  upper_->Initialize(param);
  lower_->Initialize(param);
}

void TwoTalkWindow::Update(const TMap::TaskParam& param) {
  if (state_ == kStarting) {
    TMap::UpdateHalvesToPage(*upper_, *lower_, param);
    ApplyPages();
    if (!pending_ && TMap::HalvesHoldPages(*upper_, *lower_)) state_ = kRunning;
  } else {
    upper_->Update(param);
    lower_->Update(param);
  }
  if (upper_->GetState() == kEnded && lower_->GetState() == kEnded) End();
}

void TwoTalkWindow::Draw(const TMap::TaskParam& param) {
  upper_->Draw(param);
  lower_->Draw(param);
}

void TwoTalkWindow::Terminate(const TMap::TaskParam& param) {
  TMap::Task::Terminate(param);
  upper_->Terminate(param);
  lower_->Terminate(param);
}

void TwoTalkWindow::SetMessages(const Page& upper, const Page& lower, int32_t colourKind) {
  pending_ = Pending{upper, lower, colourKind};
  state_ = kStarting;
  ApplyPages();
}

void TwoTalkWindow::ApplyPages() {
  if (!pending_ || !IsReady()) return;
  const Pending pages = std::move(*pending_);
  pending_.reset();
  upper_->SetMessage(pages.upper.messageId, pages.upper.faceSet.c_str(), 0,
                     pages.upper.name.c_str(), pages.colourKind, false, false, "");
  lower_->SetMessage(pages.lower.messageId, pages.lower.faceSet.c_str(), 0,
                     pages.lower.name.c_str(), pages.colourKind, false, false, "");
}

bool TwoTalkWindow::IsReady() const {
  return upper_->GetWindowState() >= TalkWindow::kReady &&
         lower_->GetWindowState() >= TalkWindow::kReady;
}

bool TwoTalkWindow::IsPageFinished() const { return !pending_ && lower_->IsPageFinished(); }

void TwoTalkWindow::AutoModeChanged() {
  upper_->AutoModeChanged();
  lower_->AutoModeChanged();
}

void TwoTalkWindow::Close() {
  pending_.reset();
  upper_->Close();
  lower_->Close();
}

bool TwoTalkWindow::IsReadyIn(StageCommentTask& scene) {
  if (scene.IsSkipFinished()) return true;
  if (const TwoTalkWindow* window = scene.GetTwoTalkWindow()) return window->IsReady();
  scene.OpenTwoTalkWindow();
  return false;
}

void TwoTalkWindow::ShowIn(StageCommentTask& scene, const std::array<int32_t, 2>& ids,
                           const std::array<const char*, 2>& characters) {
  Speaker speakers[2] = {SpeakerOf(characters[0], "dummy1", "dummyId1"),
                         SpeakerOf(characters[1], "dummy2", "dummyId2")};
  speakers[0].page.messageId = ids[0];
  speakers[1].page.messageId = ids[1];
  // The log colours come from the voice table, as the windows read them.
  TwoTalkWindow* window = scene.IsSkipFinished() ? nullptr : scene.OpenTwoTalkWindow();
  if (window != nullptr) window->SetMessages(speakers[0].page, speakers[1].page, 0);
  Backlog* log = scene.GetLog();
  for (const Speaker& speaker : speakers) {
    if (log == nullptr || speaker.id.IsNone()) continue;
    const int32_t colour = TalkWindow::LookupLogColor(speaker.page.messageId);
    log->AddStageTalk(&speaker.id, static_cast<uint8_t>(colour & 0xFF), speaker.page.messageId);
  }
}

}  // namespace StageComment
