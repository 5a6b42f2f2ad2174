#include "common/source/module/credit/credittask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/platform/clock.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace Credit {
namespace {

// Fade groups.
constexpr int32_t kEndGroup = 0;
constexpr int32_t kBackgroundGroup = 2;
constexpr int32_t kStopGroup = 5;

constexpr uint32_t kStartMask = 0x2;
constexpr uint32_t kAccelerate = 0x200;
constexpr int kCompletionBonusWord = 80;
constexpr uint32_t kBonusRecords[] = {249, 250, 251};
// Eviction class of the pictures in their registries.
constexpr int kPictureClass = 1;

bool IsBlank(const char* text) { return text == nullptr || *text == '\0'; }

// A decimal number above 0 (width or height of a picture line), else 0.
float PositiveNumber(const char* text) {
  if (IsBlank(text)) return 0.0f;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return value > 0.0 && value < 1.0e6 ? static_cast<float>(value) : 0.0f;
}

bool AnyMusicChannel() {
  for (int i = Sound::kFirstStreamChannel; i <= Sound::kLastStreamChannel; ++i)
    if (Sound::Owners()[i].kind == Sound::ChannelKind::kBgm) return true;
  return false;
}

}  // namespace

namespace Detail {

TEX_INFO::TEX_INFO(const std::string& file) {
  path = file;
  const size_t slash = file.rfind('/');
  const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
  if (last.size() > 4) name = last.substr(0, last.size() - 4);
}

}  // namespace Detail

// ---- Music --------------------------------------------------------------

CreditBgmTask::~CreditBgmTask() { End(); }

void CreditBgmTask::Start() {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  keptVolume_ = bgm.GetVolume();
  keptRestart_ = bgm.IsRestart();
  bgm.SetRestart(false);
  started_ = true;
}

void CreditBgmTask::End() {
  if (!started_) return;
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.SetVolume(keptVolume_);
  bgm.SetRestart(keptRestart_);
  started_ = false;
}

void CreditBgmTask::PlayNext() {
  if (tracks_.empty()) return;
  index_ = (index_ + 1) % static_cast<int>(tracks_.size());
  const CreditBgmRecord& track = tracks_[static_cast<size_t>(index_)];
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().playVolume = 1.0f;
  bgm.GetParams().fadeTime = kFadeSeconds;
  bgm.GetParams().pause = false;
  channel_ = bgm.PlayFile(track.path.c_str());
  bgm.PopParams();
  bgm.SetRestart(track.playSeconds > 0);
  time_ = 0.0f;
  state_ = kPlaying;
}

void CreditBgmTask::Finish() {
  if (state_ == kFinished) return;
  time_ = 0.0f;
  state_ = kFinishing;
}

void CreditBgmTask::Update(float dt) {
  switch (state_) {
    case kLoad: {
      std::vector<uint8_t> bytes;
      std::optional<std::vector<CreditBgmRecord>> list;
      if (ReadWholeFile(kCreditBgmListPath, &bytes))
        list = ParseCreditBgmList(bytes.data(), bytes.size());
      if (!list) {
        native::Log("[Credit] CreditBgmList.cdbの読み込みに失敗しました。\n");
        state_ = kFinished;
        break;
      }
      tracks_ = std::move(*list);
      if (tracks_.empty()) {
        state_ = kFinished;
        break;
      }
      PlayNext();
      break;
    }
    case kPlaying: {
      time_ += dt;
      const CreditBgmRecord& track = tracks_[static_cast<size_t>(index_)];
      const bool over = track.playSeconds > 0 ? time_ >= static_cast<float>(track.playSeconds)
                                              : !Sound::Specific::Bgm::IsChannelPlaying(channel_);
      if (!over) break;
      if (track.pauseSeconds == 0) {
        PlayNext();
      } else {
        Sound::Specific::GetBgm().StopAll();
        time_ = 0.0f;
        state_ = kPause;
      }
      break;
    }
    case kPause:
      time_ += dt;
      if (time_ >= static_cast<float>(tracks_[static_cast<size_t>(index_)].pauseSeconds))
        PlayNext();
      break;
    case kFinishing: {
      // A fixed-step run's frames do not keep the sound device's pace: its
      // music counts as gone once the stop's fade-out has passed by the
      // frames' clock, so the roll ends at the same frame in every run.
      time_ += dt;
      Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
      const float fade =
          bgm.GetParams().fadeTime >= 0.0f ? bgm.GetParams().fadeTime : bgm.DefaultFadeTime();
      if (dav::IsFixedStep() ? time_ >= fade : !AnyMusicChannel()) state_ = kFinished;
      break;
    }
    default:
      break;
  }
}

// ---- Roll ---------------------------------------------------------------

CreditTask::CreditTask(bool skippable, int32_t rootPriority)
    : skippable_(skippable),
      rootPriority_(rootPriority),
      music_(std::make_unique<CreditBgmTask>()) {}

CreditTask::~CreditTask() { End(); }

void CreditTask::Start() {
  fade_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  const struct {
    int32_t group;
    int32_t curve;
    float seconds;
  } groups[] = {{kEndGroup, BriefingTask::kCurveQuartOut, 0.0f},
                {kBackgroundGroup, BriefingTask::kCurveCubicIn, kBackgroundFadeSeconds},
                {kStopGroup, BriefingTask::kCurveLinear, 0.0f}};
  for (const auto& g : groups) {
    fade_->CreateGroup(g.group, 0.0f);
    fade_->AddInterpolation(g.group, g.curve, 0.0f, g.seconds, false);
    fade_->StartIPO(g.group, g.seconds, false);
  }
  backgroundLoader_ = std::make_unique<LayoutAnime::LayoutTexture>(kBackgroundBudgetMiB);
  pictureLoader_ = std::make_unique<LayoutAnime::LayoutTexture>(kPictureBudgetMiB);
  BuildLines();
  music_->Start();
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  packageAdded_ = true;
}

const char* CreditTask::Text(const CreditRecord& record, int which) const {
  const Language::StringTable* table = tableLoaded_ ? Language::FindTable(kTableName) : nullptr;
  if (table == nullptr) return "";
  const char* text = table->GetString(static_cast<int>(record.texts[which]));
  return text != nullptr ? text : "";
}

void CreditTask::AddSpacers(int count) {
  for (int i = 0; i < count; ++i) {
    auto line = std::make_unique<Detail::LINE_INFO>();
    line->record.languageMask = 63;
    line->ownsRecord = true;
    lines_.push_back(std::move(line));
  }
}

void CreditTask::QueueBackgrounds(int upTo) {
  int queued = 0;
  while (queuedBackgrounds_ < backgrounds_.size() && queued < upTo) {
    Detail::BG_INFO& entry = *backgrounds_[queuedBackgrounds_++];
    if (!entry.picture) continue;
    // The first pictures hold the roll back until they have loaded.
    backgroundLoader_->AddTxdFile(entry.picture->path.c_str(), false, phase_ == kSettingUp,
                                  kPictureClass, 0.0f);
    ++queued;
  }
}

void CreditTask::BuildLines() {
  if (Language::FindTable(kTableName) != nullptr) {
    native::Log("%s は既に読み込まれています。\n", kTableName);
  } else if (!Language::LoadTable(kTableName)) {
    native::Log("[Credit] %s could not be loaded\n", kTableName);
    return;
  }
  tableLoaded_ = true;
  std::vector<uint8_t> bytes;
  std::optional<std::vector<CreditRecord>> records;
  if (ReadWholeFile(kCreditListPath, &bytes)) records = ParseCreditList(bytes.data(), bytes.size());
  if (!records) {
    native::Log("[Credit] CreditList.cdbの読み込みに失敗しました。\n");
    return;
  }
  const int spacers = static_cast<int>(kTopMargin / lineHeight_);
  const int version = BootParam::GetRevisionNumber();
  const uint32_t language = static_cast<uint32_t>(Language::GetLanguage());
  const bool bonus = GameFlags::GetWord(kCompletionBonusWord) != 0;
  for (const CreditRecord& record : *records) {
    if (record.version > version) continue;
    if (language >= 32 || ((record.languageMask >> language) & 1u) == 0) continue;
    const bool bonusRecord = std::find(std::begin(kBonusRecords), std::end(kBonusRecords),
                                       record.id) != std::end(kBonusRecords);
    if (bonusRecord && !bonus) continue;
    if (record.mode == kModeBlank) {
      AddSpacers(std::clamp(record.value, 0, kMaxBlankLines));
      continue;
    }
    if (record.mode == kModeIgnored) continue;
    if (record.mode == kModeBackground) {
      auto entry = std::make_unique<Detail::BG_INFO>();
      const char* path = Text(record, 0);
      if (!IsBlank(path)) {
        entry->picture = std::make_unique<Detail::TEX_INFO>(path);
        if (entry->picture->name.empty()) entry->picture.reset();
      }
      entry->duration = static_cast<float>(record.value);
      backgrounds_.push_back(std::move(entry));
      continue;
    }
    auto line = std::make_unique<Detail::LINE_INFO>();
    line->record = record;
    switch (record.type) {
      case kLinePicture: {
        const float width = PositiveNumber(Text(record, 1));
        const float height = PositiveNumber(Text(record, 2));
        auto picture = std::make_unique<Detail::TEX_INFO>(Text(record, 0));
        if (width <= 0.0f || height <= 0.0f || picture->name.empty()) break;
        pictureLoader_->AddTxdFile(picture->path.c_str(), false, false, kPictureClass, 0.0f);
        line->picture = std::move(picture);
        line->pictureWidth = width;
        line->pictureHeight = height;
        lines_.push_back(std::move(line));
        AddSpacers(static_cast<int>(std::ceil(height / lineHeight_)));
        break;
      }
      case kLineLogo: {
        auto picture = std::make_unique<Detail::TEX_INFO>(Text(record, 0));
        if (!picture->name.empty()) {
          pictureLoader_->AddTxdFile(picture->path.c_str(), false, false, kPictureClass, 0.0f);
          line->picture = std::move(picture);
        }
        lines_.push_back(std::move(line));
        AddSpacers(spacers);
        break;
      }
      case kLineGap:
        lines_.push_back(std::move(line));
        AddSpacers(spacers);
        break;
      case kLineStop:
        lines_.push_back(std::move(line));
        AddSpacers(2 * spacers);
        break;
      default:
        lines_.push_back(std::move(line));
        break;
    }
  }
  QueueBackgrounds(kQueuedBackgrounds);
}

void CreditTask::Update(const TaskUpdateParam& param) {
  const float dt = param.deltaTime;
  if (backgroundLoader_) backgroundLoader_->Update(dt);
  if (pictureLoader_) pictureLoader_->Update(dt);
  if (music_) music_->Update(dt);
  if (phase_ == kSettingUp) {
    SetUp();
  } else if (phase_ == kRunning) {
    Run(param);
  }
  if (fade_) fade_->Update(dt);
}

void CreditTask::SetUp() {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  if (package_ == nullptr) {
    if (manager.IsPackageFailed(kPackageName)) {
      // Without its screen the roll has nothing to show: it ends.
      native::Log("[Credit] %s could not be loaded\n", kPackagePath);
      manager.RemoveLayout(kPackageName, true);
      packageAdded_ = false;
      phase_ = kRunning;
      StartEnding();
      return;
    }
    if (!manager.IsPackageReady(kPackageName)) return;
    package_ = manager.FindPackage(kPackageName);
    if (package_ == nullptr) return;
    package_->SetVisible(true, kLayoutName);
    if (auto* root = package_->GetNodeBase(kLayoutName, "Root"))
      root->SetPriority(rootPriority_, true);
    if (auto* loop = package_->GetNodeLoop(kLayoutName, "TextLoop")) {
      loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) { OnRow(node); });
      rowCount_ = loop->GetLoopCount();
      const float spacing = loop->GetItemInterval().y;
      if (spacing > 0.0f) lineHeight_ = spacing;
    }
    for (const char* name : {"BgAlpha", "Fade"})
      if (auto* node = package_->GetNodeBase(kLayoutName, name)) node->SetAlpha(0.0f, true);
    if (auto* debug = package_->GetNodeBase(kLayoutName, "DebugText"))
      debug->SetVisible(false, true);
  }
  if (backgroundLoader_->IsReady()) phase_ = kRunning;
}

bool CreditTask::StopRunning() const { return !fade_->IsEnd(kStopGroup); }

void CreditTask::StartStopTimer(float seconds) {
  fade_->ResetInterpolation(kStopGroup, 0, BriefingTask::kCurveLinear, 0.0f, seconds, false);
  fade_->StartIPO(kStopGroup, 0.0f, false);
}

void CreditTask::OnRow(LayoutAnime::LayoutNodeFolder* node) {
  if (package_ == nullptr) return;
  const int row = node->AsLoop()->GetCurrentIndex();
  const size_t index = static_cast<size_t>(firstLine_) + static_cast<size_t>(std::max(row, 0));
  if (index >= lines_.size()) return;
  Detail::LINE_INFO& line = *lines_[index];
  const CreditRecord& record = line.record;
  if (auto* choice = package_->GetNodeSwitch(kLayoutName, "TextSwitch"))
    choice->SetSwitchIndex(record.type, false);
  switch (record.type) {
    case kLineName:
      if (auto* text = package_->GetNodeText(kLayoutName, "NameStr")) {
        const char* name = Text(record, 0);
        text->SetText(IsBlank(name) ? Text(record, 1) : name, false);
      }
      break;
    case kLineCast:
      if (auto* text = package_->GetNodeText(kLayoutName, "CastStr1"))
        text->SetText(Text(record, 0), false);
      if (auto* text = package_->GetNodeText(kLayoutName, "CastStr2"))
        text->SetText(Text(record, 1), false);
      break;
    case kLinePicture:
    case kLineLogo: {
      auto* sprite = package_->GetNodeSprite(
          kLayoutName, record.type == kLinePicture ? "OtherSprite" : "LogoSprite");
      if (sprite == nullptr || !line.picture) break;
      const auto [texture, fraction] = pictureLoader_->GetTexture(line.picture->name.c_str());
      sprite->SetTexture(texture, fraction, true);
      if (record.type == kLinePicture && texture != nullptr) {
        const float screenWidth = dav::DrawManager::GetScreenSize().width;
        sprite->SetPositionX((screenWidth - line.pictureWidth) / 2.0f, false);
        sprite->SetSize(line.pictureWidth, line.pictureHeight);
      }
      break;
    }
    case kLineStop:
      if (row == kStopRow && !stopped_) {
        scrolling_ = false;
        stopped_ = true;
        if (record.value >= 1) StartStopTimer(static_cast<float>(record.value));
      }
      break;
    default:
      break;
  }
  if (row != rowCount_ / 2 || line.handled) return;
  line.handled = true;
  switch (record.mode) {
    case kModeStopHere:
      scrolling_ = false;
      break;
    case kModeToggle:
      if (!StopRunning()) {
        const bool wasScrolling = scrolling_;
        scrolling_ = !scrolling_;
        if (wasScrolling && record.value > 0) StartStopTimer(static_cast<float>(record.value));
      }
      break;
    case kModeStopIfNoTime:
      if (record.value <= 0) scrolling_ = false;
      break;
    default:
      break;
  }
}

void CreditTask::StartEnding() {
  ending_ = true;
  fade_->ResetInterpolation(kEndGroup, 0, BriefingTask::kCurveQuartOut, 0.0f, kEndingSeconds,
                            false);
  fade_->StartIPO(kEndGroup, 0.0f, false);
  Sound::Specific::GetBgm().StopAll();
  music_->Finish();
}

void CreditTask::Run(const TaskUpdateParam& param) {
  float factor = 1.0f;
  if (!ending_ && skippable_) {
    const uint32_t pressed = param.buttons != nullptr ? param.buttons->triggered : 0;
    const bool pointer = param.mouse != nullptr && param.mouse->triggered != 0;
    if (pressed == kStartMask || pressed == Input::kConfirm || pressed == Input::kCancel ||
        pointer) {
      StartEnding();
    } else if (param.buttons != nullptr && (param.buttons->held & kAccelerate) != 0) {
      factor = kFastFactor;
    }
  }
  if (ending_) {
    const bool done = fade_->IsEnd(kEndGroup);
    if (package_ != nullptr)
      if (auto* cover = package_->GetNodeBase(kLayoutName, "Fade"))
        cover->SetAlpha(done ? 1.0f : fade_->CalcIPO(kEndGroup, 0, 0.0f, 1.0f), true);
    if (done && music_->IsFinished()) phase_ = kFinished;
  }
  AdvanceBackgrounds(param.deltaTime * factor);
  if (scrolling_ && !ending_) {
    const float distance = kScrollStep * factor;
    rowOffset_ -= distance;
    while (rowOffset_ <= -lineHeight_) rowOffset_ += lineHeight_;
    scrolled_ += distance;
    firstLine_ = static_cast<int>(scrolled_ / lineHeight_);
    if (package_ != nullptr)
      if (auto* loop = package_->GetNodeBase(kLayoutName, "TextLoop"))
        loop->SetPositionY(rowOffset_ - kTopMargin, true);
    // Every line has gone by without a stop: nothing would ever end the
    // roll, so it ends by itself.
    if (static_cast<size_t>(firstLine_) > lines_.size()) StartEnding();
  }
  if (stopped_ && !ending_ && !StopRunning()) skippable_ = true;
}

void CreditTask::AdvanceBackgrounds(float dt) {
  if (nextBackground_ >= backgrounds_.size()) return;
  Detail::BG_INFO& entry = *backgrounds_[nextBackground_];
  LayoutAnime::LayoutNodeSprite* sprite =
      package_ != nullptr ? package_->GetNodeSprite(kLayoutName, "BgSprite") : nullptr;
  LayoutAnime::LayoutNodeBase* alpha =
      package_ != nullptr ? package_->GetNodeBase(kLayoutName, "BgAlpha") : nullptr;
  float fraction = 0.0f;
  dav::Texture* texture = nullptr;
  if (entry.picture) {
    const auto found = backgroundLoader_->GetTexture(entry.picture->name.c_str());
    texture = found.first;
    fraction = found.second;
  }
  switch (backgroundStep_) {
    case 0:  // show
      if (entry.picture) {
        if (sprite != nullptr && texture != nullptr) sprite->SetTexture(texture, 1.0f, false);
        fade_->StartIPO(kBackgroundGroup, 0.0f, false);
        backgroundStep_ = 1;
      } else {
        backgroundStep_ = 2;
      }
      break;
    case 1:  // fading in
      if (alpha != nullptr)
        alpha->SetAlpha(fade_->CalcIPO(kBackgroundGroup, 0, 0.0f, fraction), true);
      if (fade_->IsEnd(kBackgroundGroup)) backgroundStep_ = 2;
      break;
    case 2:  // staying
      entry.elapsed += dt;
      if (entry.elapsed < entry.duration) break;
      if (entry.picture) {
        fade_->StartIPO(kBackgroundGroup, 0.0f, true);
        backgroundStep_ = 3;
      } else {
        ++nextBackground_;
        backgroundStep_ = 0;
      }
      break;
    case 3:  // fading out
      if (alpha != nullptr)
        alpha->SetAlpha(fade_->CalcIPO(kBackgroundGroup, 0, 0.0f, fraction), true);
      if (!fade_->IsEnd(kBackgroundGroup)) break;
      if (sprite != nullptr) sprite->SetTexture(static_cast<dav::Texture*>(nullptr), 0.0f, false);
      backgroundLoader_->RemoveDictionary(entry.picture->name);
      ++nextBackground_;
      QueueBackgrounds(kQueuedBackgrounds - 1);
      backgroundStep_ = 0;
      break;
    default:
      break;
  }
}

void CreditTask::Draw() {
  if (package_ != nullptr && LayoutAnime::GetGlobalManager().IsPackageReady(kPackageName))
    package_->Draw();
}

void CreditTask::End() {
  if (packageAdded_) {
    LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
    packageAdded_ = false;
  }
  package_ = nullptr;
  lines_.clear();
  backgrounds_.clear();
  nextBackground_ = queuedBackgrounds_ = 0;
  fade_.reset();
  backgroundLoader_.reset();
  pictureLoader_.reset();
  if (music_) {
    music_->Finish();
    music_->End();
    music_.reset();
  }
  if (tableLoaded_) {
    Language::UnloadTable(kTableName);
    tableLoaded_ = false;
  }
}

}  // namespace Credit
