#include "common/source/module/tmap/window/score.h"

#include <algorithm>
#include <string>

#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr const char* kLayout = Score::kLayoutName;

// The steps of a gain's animation (timing ids).
enum : int32_t {
  kTimingBonusIn = 63,
  kTimingCriticalIn = 64,
  kTimingCriticalCount = 65,
  kTimingOverkillIn = 66,
  kTimingOverkillCount = 67,
  kTimingCountIn = 68,
  kTimingBonusOut = 69,
};
constexpr float kStepDelay = 0.5f;
constexpr float kFadeSeconds = 0.3f;
constexpr float kCountSeconds = 0.5f;
// The count into the total runs at 220 points a second, a second at most.
constexpr float kCountInRate = 220.0f;
constexpr float kCountInLongest = 1.0f;

// The windows and scenes that take the screen from the panel.
constexpr uint16_t kCoveringTypes[] = {18, 5,  4,  134, 15,  142, 27,  33,  144, 84,
                                       89, 91, 92, 105, 104, 107, 138, 145, 139};

// The switcher's first state that takes the screen from the panel.
constexpr int32_t kSwitcherLinkView = 2;

const char* const kGainFolders[] = {"Bonus", "GetScore", "Critical", "Overkill"};

int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, Score::kMaxScore));
}

int32_t Between(int32_t from, int32_t to, float p) {
  return from + static_cast<int32_t>(static_cast<float>(to - from) * p);
}

}  // namespace

Score::Score() : Task(kTypeId, false) {}

Score::~Score() { LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false); }

LayoutAnime::LayAniPackage* Score::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

bool Score::IsLoaded() const { return Package() != nullptr; }

void Score::Initialize(const TaskParam& param) {
  (void)param;
  if (!AddMapLayoutPackage(kLayout)) ReportLayoutFailed();
}

void Score::ReportLayoutFailed() {
  if (layoutReported_) return;
  layoutReported_ = true;
  native::Log("## Score: the layout %s cannot be had; no score panel\n", kLayout);
}

void Score::ShowNumber(const char* node, int32_t value) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayout, node)) {
    text->SetText(ToFullWidthNumber(value, 0).c_str(), false);
  }
}

void Score::ShowAlpha(const char* node, float alpha) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* base = package->GetNodeBase(kLayout, node)) {
    base->SetAlpha(alpha, false);
  }
}

void Score::Start(int32_t id, float delay, float duration) {
  if (TaskRegistry* root = GetRoot()) {
    root->StartTiming(id, delay, duration, this, false, true);
  }
}

void Score::Resynchronise() {
  if (TaskRegistry* root = GetRoot()) {
    root->CancelTimings(this);
    shownScore_ = root->GetScore();
  }
  ShowNumber("ScoreText", shownScore_);
  for (const char* folder : kGainFolders) ShowAlpha(folder, 0.0f);
  busy_ = false;
}

void Score::AddScore(const Gain& gain) {
  TaskRegistry* root = GetRoot();
  if (gain.total <= 0 || root == nullptr) return;
  if (shownScore_ != root->GetScore()) Resynchronise();
  root->SetScore(Clamped(static_cast<int64_t>(root->GetScore()) + gain.total));
  gain_ = gain;
  busy_ = true;
  Start(kTimingBonusIn, kStepDelay, kFadeSeconds);
  ShowNumber("GetScoreText", gain.base);
  ShowNumber("CriticalScoreText", gain.critical);
  // The last gain's rows go too: the plain rows of a gain without a bonus
  // would otherwise still show that gain's bonus lines.
  for (const char* folder : kGainFolders) ShowAlpha(folder, 0.0f);
  if (gain.multiplier > 0) {
    // "x1.5" in full-width characters: the multiplier in tenths above 1.
    std::string text = "×";
    text += gain.multiplier < 10 ? "１．" : "２．";
    text += ToFullWidthNumber(gain.multiplier % 10, 0);
    if (LayoutAnime::LayAniPackage* package = Package()) {
      if (LayoutAnime::LayoutNodeText* node = package->GetNodeText(kLayout, "MultiplierText")) {
        node->SetText(text.c_str(), false);
      }
    }
  }
}

void Score::SetScoreQuiet(int32_t value) {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return;
  root->SetScore(Clamped(static_cast<int64_t>(root->GetScore()) + value));
  shownScore_ = root->GetScore();
  ShowNumber("ScoreText", shownScore_);
}

bool Score::IsHidden() const {
  TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  const auto* runner =
      dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
  if (runner != nullptr && runner->IsLongEvent()) return true;
  // The map's message log covers the panel while it shows.
  if (const Backlog* log = Backlog::Find(); log != nullptr && log->IsShowing()) return true;
  return std::any_of(std::begin(kCoveringTypes), std::end(kCoveringTypes),
                     [root](uint16_t type) { return root->FindTask(type) != nullptr; });
}

void Score::OnTiming(TimingParameter* timing) {
  if (!IsLoaded()) {
    // Nothing to animate on: the gain ends where it stands, so nobody
    // waiting for the panel waits for ever.
    if (timing->IsFinished()) Resynchronise();
    return;
  }
  const float p = timing->progress;
  const bool finished = timing->IsFinished();
  const int32_t base = gain_.base;
  const int32_t critical = base + gain_.critical;
  const float countIn = std::min(static_cast<float>(gain_.total) / kCountInRate, kCountInLongest);
  switch (timing->key.id) {
    case kTimingBonusIn:
      ShowAlpha("Bonus", p);
      ShowAlpha("GetScore", p);
      if (!finished) return;
      if (gain_.critical > 0) {
        Start(kTimingCriticalIn, 0.0f, kFadeSeconds);
      } else if (gain_.multiplier == 0) {
        Start(kTimingCountIn, 0.0f, countIn);
      } else {
        Start(kTimingOverkillIn, 0.0f, kFadeSeconds);
      }
      return;
    case kTimingCriticalIn:
      ShowAlpha("Critical", p);
      ShowAlpha("GetScore", 1.0f - p);
      if (finished) Start(kTimingCriticalCount, kStepDelay, kCountSeconds);
      return;
    case kTimingCriticalCount:
      ShowNumber("GetScoreText", Between(base, critical, p));
      if (!finished) return;
      if (gain_.multiplier == 0) {
        Start(kTimingCountIn, kStepDelay, countIn);
      } else {
        Start(kTimingOverkillIn, kStepDelay, kFadeSeconds);
      }
      return;
    case kTimingOverkillIn:
      ShowAlpha("Overkill", p);
      ShowAlpha("GetScore", 1.0f - p);
      if (finished) Start(kTimingOverkillCount, kStepDelay, kCountSeconds);
      return;
    case kTimingOverkillCount:
      ShowNumber("GetScoreText", Between(critical, gain_.total, p));
      if (finished) Start(kTimingCountIn, kStepDelay, countIn);
      return;
    case kTimingCountIn:
      ShowNumber("GetScoreText", gain_.total - Between(0, gain_.total, p));
      ShowNumber("ScoreText",
                 Clamped(static_cast<int64_t>(shownScore_) + Between(0, gain_.total, p)));
      if (!finished) return;
      shownScore_ = Clamped(static_cast<int64_t>(shownScore_) + gain_.total);
      ShowNumber("ScoreText", shownScore_);
      Start(kTimingBonusOut, 0.0f, kFadeSeconds);
      return;
    case kTimingBonusOut:
      ShowAlpha("Bonus", 1.0f - p);
      if (finished) busy_ = false;
      return;
    default:
      return;
  }
}

void Score::Update(const TaskParam& param) {
  if (!bound_ && IsLoaded()) {
    // The panel as the layout comes: the score kept so far, no gain.
    bound_ = true;
    Package()->SetVisible(true, kLayout);
    ShowNumber("ScoreText", shownScore_);
    for (const char* folder : kGainFolders) ShowAlpha(folder, 0.0f);
  } else if (!bound_ && LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayout)) {
    ReportLayoutFailed();
  }
  const float step = kSlideSpeed * param.deltaTime;
  // The map switcher's link view and its animations have the top of the
  // screen to themselves, a gain or not.
  const TaskRegistry* root = GetRoot();
  const auto* switcher =
      root != nullptr
          ? dynamic_cast<const MapSwitcherView*>(root->FindTask(MapSwitcherView::kTypeId))
          : nullptr;
  const bool switching = switcher != nullptr && switcher->GetSwitcherState() >= kSwitcherLinkView;
  if ((busy_ || !IsHidden()) && !switching) {
    slideY_ = std::min(0.0f, slideY_ + step);
  } else {
    slideY_ = std::max(kHiddenY, slideY_ - step);
  }
}

void Score::Draw(const TaskParam& param) {
  (void)param;
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetPriority(drawPriority_, false);
    root->SetPositionY(slideY_, false);
  }
  package->Draw();
}

}  // namespace TMap
