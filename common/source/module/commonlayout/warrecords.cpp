#include "common/source/module/commonlayout/warrecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

constexpr const char* kLayout = WarRecordsPanel::kPackageName;
constexpr const char* kCursorSound = "sa00140.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";
using Input::kCancel;
using Input::kDown;
using Input::kFirstPointer;
using Input::kSecondPointer;
using Input::kUp;
constexpr int32_t kNeverListed = 24;
constexpr int32_t kFourthDifficultyClears = 7;
constexpr int kCompletionWord = 0;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

LayoutAnime::LayAniPackage* ReadyPackage() {
  LayoutAnime::LayAniPackage* package =
      LayoutAnime::GetGlobalManager().FindPackage(WarRecordsPanel::kPackageName);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

int64_t NotBelowZero(int32_t value) { return std::max<int64_t>(value, 0); }

// Cuts a text to at most `limit` bytes without splitting a UTF-8
// character.
void CutText(std::string* text, size_t limit) {
  if (text->size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
  text->resize(end);
}

}  // namespace

std::string FormatRecordText(const char* format, const std::vector<int64_t>& values) {
  std::string out;
  if (format == nullptr) return out;
  size_t next = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p != '\0' && std::strchr("-+ 0#", *p) != nullptr) {
      if (flags.find(*p) == std::string::npos) flags += *p;
      ++p;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = std::min(width * 10 + (*p++ - '0'), 64);
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = std::min(precision * 10 + (*p++ - '0'), 64);
    }
    if (std::strncmp(p, "I64", 3) == 0) {
      p += 3;
    } else {
      while (*p != '\0' && std::strchr("hlqjzt", *p) != nullptr) ++p;
    }
    const char conversion = *p;
    if (conversion == '\0' || std::strchr("diuxX", conversion) == nullptr) {
      // Not a number conversion: kept as written.
      out.append(start, static_cast<size_t>(p - start));
      continue;
    }
    ++p;
    const int64_t value = next < values.size() ? values[next] : 0;
    ++next;
    std::string pattern = "%" + flags + std::to_string(width);
    if (precision >= 0) pattern += "." + std::to_string(precision);
    char buffer[160];
    if (conversion == 'd' || conversion == 'i') {
      pattern += "lld";
      std::snprintf(buffer, sizeof buffer, pattern.c_str(), static_cast<long long>(value));
    } else {
      pattern += "ll";
      pattern += conversion;
      std::snprintf(buffer, sizeof buffer, pattern.c_str(), static_cast<unsigned long long>(value));
    }
    out += buffer;
    if (out.size() > WarRecordsPanel::kMaxText) break;
  }
  CutText(&out, WarRecordsPanel::kMaxText);
  return out;
}

// Labels and formats of the record kinds (kind 24 is never listed).
const std::array<WarRecordsPanel::Kind, WarRecordsPanel::kKindCount> WarRecordsPanel::kKinds = {{
    {104140, 104150}, {104160, 104170}, {104180, 104190}, {104181, 104380}, {104182, 104380},
    {104183, 104380}, {104184, 104380}, {104185, 104380}, {107010, 104220}, {107000, 104260},
    {104240, 104260}, {107011, 104220}, {107001, 104260}, {104241, 104260}, {104270, 104280},
    {104271, 104380}, {104291, 104310}, {104292, 104310}, {104300, 104310}, {104210, 104220},
    {104320, 104330}, {104250, 104260}, {104301, 104310}, {104211, 104220}, {0, 0},
    {104251, 104260}, {104340, 104361}, {104350, 104361},
}};

WarRecordsPanel::WarRecordsPanel(int32_t priority, InformationMessage* information)
    : priority_(priority), information_(information) {
  BriefingBuffer::GetUserWarRecord().Recount();
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath);
  if (information_ != nullptr) information_->SetMessageId(kInformationId);
  const bool completed = static_cast<int32_t>(GameState::GetFlagWord(kCompletionWord)) > 0;
  for (int32_t kind = 0; kind < kKindCount; ++kind) {
    if (kind == kNeverListed || (kind == kFourthDifficultyClears && !completed)) continue;
    rows_.push_back(kind);
  }
  std::array<int64_t, 4> sums{};
  const int32_t stages = Database::GetStageCount();
  for (int32_t i = 0; i < stages; ++i) {
    const int32_t id = Database::GetStageByIndex(i).GetId();
    for (int level = 0; level < 4; ++level)
      sums[static_cast<size_t>(level)] +=
          std::max(Briefing::StageClearBuffer::GetStageClearCountLevel(id, level), 0);
  }
  for (size_t level = 0; level < 4; ++level)
    clears_[level] = static_cast<int32_t>(std::min<int64_t>(sums[level], kCountMax));
}

WarRecordsPanel::~WarRecordsPanel() { Close(); }

void WarRecordsPanel::Close() {
  if (closed_) return;
  closed_ = true;
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
  rows_.clear();
  scrollBar_.reset();
}

std::vector<int64_t> WarRecordsPanel::Values(int32_t kind) const {
  BriefingBuffer::UserWarRecord& war = BriefingBuffer::GetUserWarRecord();
  switch (kind) {
    case 0: {
      uint16_t hours = 0;
      uint8_t minutes = 0, seconds = 0;
      if (!war.GetPlayTime(&hours, &minutes, &seconds)) return {0, 0, 0};
      return {hours, minutes, seconds};
    }
    case 1:
      return {NotBelowZero(war.GetTurns())};
    case 2:
      return {war.GetMaxDamage()};
    case 3: {
      int64_t sum = 0;
      for (int32_t total : clears_) sum += total;
      return {std::min<int64_t>(sum, kCountMax)};
    }
    case 4:
    case 5:
    case 6:
    case 7:
      return {clears_[static_cast<size_t>(kind - 4)]};
    case 8:
      return {NotBelowZero(war.GetDestroyed())};
    case 9:
      return {war.GetProducts().base};
    case 10:
      return {war.GetProfileSum(false)};
    case 11:
      return {NotBelowZero(war.GetDispatchCount())};
    case 12:
      return {war.GetProducts().pack};
    case 13:
      return {war.GetProfileSum(true)};
    case 14:
      return {NotBelowZero(war.GetCharactersOwned(false, false))};
    case 15:
      return {NotBelowZero(war.GetCharactersForHire(false, false))};
    case 16:
      return {std::min<int64_t>(war.GetQuestRate(false), 100)};
    case 17:
      return {std::min<int64_t>(war.GetQuestRate(true), 100)};
    case 18:
      return {war.GetCompleteRate(false)};
    case 19:
      return {NotBelowZero(war.GetQuestsAchieved().base)};
    case 20:
      return {NotBelowZero(war.GetUnitProfiles().base)};
    case 21:
      return {NotBelowZero(war.GetWarshipProfiles().base)};
    case 22:
      return {war.GetCompleteRate(true)};
    case 23:
      return {NotBelowZero(war.GetQuestsAchieved().pack)};
    case 25:
      return {NotBelowZero(war.GetCharacterProfiles().base)};
    case 26:
      return {static_cast<int64_t>(
          std::min<uint64_t>(war.GetEarned(), BriefingBuffer::UserWarRecord::kEarnedMax))};
    case 27:
      return {static_cast<int64_t>(war.GetSpent())};
    default:
      return {};
  }
}

std::string WarRecordsPanel::ValueText(int32_t kind) const {
  if (kind < 0 || kind >= kKindCount) return {};
  return FormatRecordText(Database::GetMessageText(kKinds[static_cast<size_t>(kind)].format),
                          Values(kind));
}

int32_t WarRecordsPanel::LastTop() const {
  return std::max(static_cast<int32_t>(rows_.size()) - kVisibleRows, 0);
}

void WarRecordsPanel::SetAlpha(float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (LayoutAnime::LayAniPackage* package = ReadyPackage()) {
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root"))
      root->SetAlpha(alpha, false);
  }
  if (scrollBar_ != nullptr) scrollBar_->alpha = alpha;
}

void WarRecordsPanel::FillRow(LayoutAnime::LayAniPackage* package, int index) {
  const size_t at = static_cast<size_t>(top_ + index);
  if (index < 0 || at >= rows_.size()) return;
  const int32_t kind = rows_[at];
  if (LayoutAnime::LayoutNodeText* label = package->GetNodeText(kLayout, "ContentText"))
    label->SetStringId(kKinds[static_cast<size_t>(kind)].label, false);
  if (LayoutAnime::LayoutNodeText* value = package->GetNodeText(kLayout, "NumberText"))
    value->SetText(ValueText(kind).c_str(), false);
}

void WarRecordsPanel::SetUp(LayoutAnime::LayAniPackage* package) {
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetPriority(priority_, false);
    root->SetAlpha(0.0f, false);
  }
  if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "ListLoop")) {
    loop->SetLoopCount(std::min(static_cast<int>(rows_.size()), kVisibleRows), false);
    loop->SetItemCallback([this, package, loop](LayoutAnime::LayoutNodeFolder*) {
      FillRow(package, loop->GetCurrentIndex());
    });
  }
  if (LayoutAnime::LayoutNodeBase* bg = package->GetNodeBase(kLayout, "IsVisibleBg"))
    bg->SetVisible(showBackground_, false);
  if (LayoutAnime::LayAniPackage* back = package->FindSubPackage("return_button")) {
    if (LayoutAnime::LayoutNodeButton* button = back->GetNodeButton("return_button", "Button")) {
      button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointer) closeRequested_ = true;
      });
    }
  }
  if (LayoutAnime::LayAniPackage* decoration = package->FindSubPackage("top_00_base"))
    decoration->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  float x = 0.0f, y = 0.0f;
  if (LayoutAnime::LayoutNodeBase* bar = package->GetNodeBase(kLayout, "scrollBar")) {
    x = bar->GetPosition().x;
    y = bar->GetPosition().y;
  }
  scrollBar_ =
      std::make_unique<CommonScrollBar>(priority_ + 1, x, y, static_cast<int32_t>(rows_.size()),
                                        kVisibleRows, kScrollBarLength, kScrollBarMinThumb, 1.0f);
  scrollBar_->alpha = 0.0f;
  state_ = kFadeIn;
  timer_ = 0.0f;
}

void WarRecordsPanel::Browse(const TaskUpdateParam& param) {
  const uint32_t repeat = param.buttons != nullptr ? param.buttons->repeat : 0;
  const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
  const bool up = (repeat & kUp) != 0, down = (repeat & kDown) != 0;
  if (up != down) {
    top_ += down ? 1 : -1;
    if (top_ > LastTop()) top_ = 0;
    if (top_ < 0) top_ = LastTop();
    PlaySe(kCursorSound);
    return;
  }
  const bool secondPointer =
      param.mouse != nullptr && (param.mouse->triggered & kSecondPointer) != 0;
  if ((pressed & kCancel) != 0 || secondPointer || closeRequested_) {
    closeRequested_ = false;
    PlaySe(kCancelSound);
    state_ = kFadeOut;
    timer_ = 0.0f;
    return;
  }
  if (scrollBar_ != nullptr) top_ = std::clamp(scrollBar_->CheckInput().resultTop, 0, LastTop());
}

bool WarRecordsPanel::Update(const TaskUpdateParam& param) {
  if (closed_) return false;
  const float dt = param.deltaTime;
  switch (state_) {
    case kSetUp:
      if (LayoutAnime::LayAniPackage* package = ReadyPackage()) SetUp(package);
      break;
    case kFadeIn:
      timer_ += dt;
      SetAlpha(timer_ / kFadeSeconds);
      if (timer_ >= kFadeSeconds) state_ = kBrowsing;
      break;
    case kBrowsing:
      Browse(param);
      break;
    case kFadeOut:
      timer_ += dt;
      SetAlpha(1.0f - timer_ / kFadeSeconds);
      if (timer_ >= kFadeSeconds) state_ = kFinished;
      break;
    default:
      break;
  }
  if (scrollBar_ != nullptr) scrollBar_->Update(top_, dt);
  return state_ != kFinished;
}

void WarRecordsPanel::Draw() {
  if (closed_ || state_ == kSetUp) return;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage()) package->Draw();
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

}  // namespace CommonLayout
