#include "common/source/module/stagecomment/stagecommenttwotalkwindow.h"

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/stagecomment/stagecommentbacklog.h"
#include "common/source/module/stagecomment/stagecommenttalkwindow.h"
#include "common/source/module/stagecomment/stagecommenttask.h"

namespace StageComment {

namespace {

// The upper and lower halves' modes of the shared talk window.
constexpr int32_t kUpperMode = 1;
constexpr int32_t kLowerMode = 2;

struct Speaker {
  Database::SpecId id;
  TwoTalkWindow::Page page;
};

// The speaker a character spec id text names: its name and face set; a
// text that names no character speaks under the stand-in name and faces;
// an empty text is nobody.
Speaker SpeakerOf(const char* text, const char* standInName, const char* standInFaces) {
  Speaker speaker;
  if (text == nullptr || text[0] == '\0') return speaker;
  speaker.id = Database::ParseSpecId(text);
  const Database::CharacterSpec spec = Database::FindCharacterSpecByText(text);
  if (!spec) {
    speaker.page.name = standInName;
    speaker.page.faceSet = standInFaces;
    return speaker;
  }
  speaker.id = spec.GetId();
  speaker.page.name = spec.GetName() != nullptr ? spec.GetName() : "";
  const Database::SpecId picture = spec.GetPictureId();
  if (!picture.IsNone()) speaker.page.faceSet = Database::formatSpecId(picture);
  Briefing::AddCharacterProfile(speaker.id);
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
    // A half that holds its page waits for the other, so both pages
    // appear together.
    for (TalkWindow* half : {upper_.get(), lower_.get()}) {
      if (half->GetWindowState() < TalkWindow::kPageReady) half->Update(param);
    }
    ApplyPages();
    if (!pending_ && upper_->GetWindowState() >= TalkWindow::kPageReady &&
        lower_->GetWindowState() >= TalkWindow::kPageReady) {
      state_ = kRunning;
    }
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
