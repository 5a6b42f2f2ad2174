#include "common/source/module/tmap/window/menu/announcewindow.h"

#include <cstring>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr const char* kLayout = AnnounceWindow::kLayoutName;

}  // namespace

AnnounceWindow::AnnounceWindow() : Task(kTypeId, false) {}

AnnounceWindow::~AnnounceWindow() { LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false); }

LayoutAnime::LayAniPackage* AnnounceWindow::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

void AnnounceWindow::Initialize(const TaskParam& param) {
  (void)param;
  if (!AddMapLayoutPackage(kLayout)) ReportUnavailable();
}

void AnnounceWindow::ReportUnavailable() {
  // Nothing can ever be shown: the waiting announcements go, and so do
  // those that come later.
  queue_.clear();
  if (reported_) return;
  reported_ = true;
  native::Log("## AnnounceWindow: the layout %s cannot be had; no announcements\n", kLayout);
}

void AnnounceWindow::Announce(uint8_t kind, int32_t value) {
  if (reported_) return;
  LayoutAnime::LayAniPackage* package = Package();
  if (package != nullptr && state_ != kPlaying && queue_.empty()) {
    Show(kind, value);
    return;
  }
  queue_.push_back(Entry{kind, value});
}

void AnnounceWindow::Reset() {
  queue_.clear();
  if (LayoutAnime::LayAniPackage* package = Package()) package->StopAnime(kLayout);
  state_ = kIdle;
}

std::string AnnounceWindow::ClipQuestName(const char* text) {
  if (text == nullptr) return {};
  const size_t length = std::strlen(text);
  int columns = 0;
  size_t cut = 0;  // bytes of the whole characters within the last column
  size_t i = 0;
  while (i < length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t bytes = 1;
    int width = 1;
    if (lead >= 0xC0) {
      bytes = lead < 0xE0 ? 2 : 3;
      width = 2;
    }
    // A character cut short by the end of the text counts as far as it
    // goes (never past the terminator).
    if (i + bytes > length) bytes = length - i;
    columns += width;
    if (columns <= kNameColumns + 1) cut = i + bytes;
    i += bytes;
  }
  if (columns <= kNameColumns) return std::string(text, length);
  std::string clipped(text, cut);
  clipped += Database::GetMessageText(kClippedMarkMessage);
  return clipped;
}

void AnnounceWindow::Show(uint8_t kind, int32_t value) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (auto* challenge = package->GetNodeSwitch(kLayout, "IsChallenge")) {
    challenge->SetSwitchIndex(kind == kKindQuest ? 1 : 0, true);
  }
  // The opening event battle (a stage number ending in 1) has its own look.
  if (auto* eventBattle = package->GetNodeSwitch(kLayout, "IsEventBattle")) {
    eventBattle->SetSwitchIndex(GetCurrentStageRecord().stageNumber % 10 == 1 ? 0 : 1, true);
  }
  if (kind == kKindQuest) {
    std::string name;
    if (value >= 0 && value <= 0xFFFF) {
      if (const Database::Quest quest = Database::FindQuest(static_cast<uint16_t>(value))) {
        name = ClipQuestName(Database::GetStageText(quest.GetNameTextIndex()));
      }
    }
    if (auto* text = package->GetNodeText(kLayout, "QuestName")) text->SetText(name.c_str(), true);
  } else if (auto* text = package->GetNodeText(kLayout, "ScoreValue")) {
    text->SetText(ToFullWidthNumber(value, 0).c_str(), true);
  }
  package->SetLoop(false, kLayout);
  package->SetAnime(0, kLayout, 0.0f, false, false, 1.0f, false);
  package->StartAnime(0, kLayout, 1.0f, false);
  state_ = kPlaying;
}

void AnnounceWindow::Update(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = Package();
  switch (state_) {
    case kWaitLayout:
      if (package != nullptr) {
        state_ = kIdle;
      } else if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayout)) {
        ReportUnavailable();
      }
      // Announcements that came before the layout play once it is there.
      if (state_ != kIdle) break;
      [[fallthrough]];
    case kIdle:
    case kPlaying:
      if (state_ == kPlaying && package != nullptr && package->IsAnimePlaying(kLayout)) break;
      if (queue_.empty()) {
        state_ = kIdle;
        break;
      }
      {
        const Entry next = queue_.front();
        queue_.pop_front();
        state_ = kIdle;
        Show(next.kind, next.value);
      }
      break;
  }
}

void AnnounceWindow::Draw(const TaskParam& param) {
  (void)param;
  if (state_ != kPlaying) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
}

}  // namespace TMap
