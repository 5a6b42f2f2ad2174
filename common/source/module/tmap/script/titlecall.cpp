#include "common/source/module/tmap/script/titlecall.h"

#include <cstdio>
#include <utility>

#include "common/source/module/database/lereader.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/formatstring.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;

// Where the stage record keeps the series number and the title voice delay.
constexpr size_t kSeriesNumberAt = 8;
constexpr size_t kVoiceDelayAt = 10;
constexpr uint32_t kSkipButton = Input::kConfirm;

// The decimal number of `count` characters from `at`, as "%d" reads it; 0
// when it does not parse or the id is too short.
int32_t ReadNumber(const std::string& id, size_t at, size_t count) {
  if (id.size() <= at) return 0;
  const std::string part = id.substr(at, count);
  int value = 0;
  if (std::sscanf(part.c_str(), "%d", &value) != 1) return 0;
  return value;
}

bool IsEventSkipping() {
  TaskRegistry* root = GetRoot();
  const auto* runner =
      root != nullptr
          ? dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
          : nullptr;
  return runner != nullptr && runner->IsSkippingEvent();
}

}  // namespace

float TitleCall::ReadVoiceDelay(const uint8_t* record) {
  return record != nullptr ? static_cast<float>(Database::ReadU16(record, kVoiceDelayAt)) / 100.0f
                           : 0.0f;
}

int16_t TitleCall::ReadSeriesNumber(const uint8_t* record) {
  return record != nullptr ? Database::ReadS16(record, kSeriesNumberAt) : 0;
}

TitleCall::TitleCall(std::string titleCallId)
    : ScriptProcedure(kNoType, true), titleCallId_(std::move(titleCallId)) {
  SetInputEnabled(true);
  layoutGiven_ = AddMapLayoutPackage(kLayoutName);
  const int32_t group = ReadNumber(titleCallId_, 0, 3);
  stageNumber_ = ReadNumber(titleCallId_, 4, 2);
  const Database::Stage stage = Database::FindStage(group * 1000 + stageNumber_ * 10, false);
  if (stage.Data() != nullptr) {
    seriesKey_ = FormatString("G%04d", ReadSeriesNumber(stage.Data()));
    const char* title = Database::GetStageTitle(stage);
    titleText_ = title != nullptr ? title : "";
    voiceDelay_ = ReadVoiceDelay(stage.Data());
  }
  logoLoader_ = std::make_unique<TxdLoader>(seriesKey_, kLogoDictionaryKind, false);
}

TitleCall::~TitleCall() {
  LayoutAnime::GetGlobalManager().RemoveLayout(kLayoutName, false);
  logoLoader_.reset();
}

LayAniPackage* TitleCall::ReadyPackage() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayoutName) ? layouts.FindPackage(kLayoutName) : nullptr;
}

void TitleCall::Update(const TaskParam& param) {
  const float dt = param.deltaTime;
  const bool skipPressed =
      param.buttons != nullptr && (param.buttons->triggered & kSkipButton) != 0;
  if (state_ <= kHolding && IsEventSkipping()) {
    if (LayAniPackage* package = ReadyPackage()) package->SetSpeed(kHurrySpeed, nullptr);
    state_ = kClosing;
  }
  if (state_ > kWaitingForLayout) elapsed_ += dt;
  if (!voicePlayed_ && (state_ == kIntro || state_ == kHolding) && elapsed_ >= voiceDelay_) {
    const std::string path = FormatString(kVoicePattern, titleCallId_.c_str());
    voiceChannel_ = Sound::Specific::GetVoice().PlayFile(path.c_str());
    voicePlayed_ = true;
  }
  LayAniPackage* package = ReadyPackage();
  switch (state_) {
    case kWaitingForLogo:
      logoLoader_->Update();
      if (logoLoader_->IsReady() || logoLoader_->IsFailed()) state_ = kWaitingForLayout;
      break;
    case kWaitingForLayout:
      if (package != nullptr) {
        StartLayout(package);
        state_ = kIntro;
      } else if (!layoutGiven_) {
        GiveUp("the map has no such layout package");
      } else if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayoutName)) {
        GiveUp("the layout package failed to load");
      } else if ((layoutWait_ += dt) > kLayoutWaitSeconds) {
        GiveUp("the layout package did not become ready in time");
      }
      break;
    case kIntro: {
      if (skipPressed) {
        Hurry();
        break;
      }
      const LayoutAnime::LayoutNodeBase* root =
          package != nullptr ? package->FindNode(kLayoutName, "Root") : nullptr;
      if (root != nullptr && root->GetAnimeTime() >= kIntroSeconds) {
        package->StopAnime(nullptr);
        state_ = kHolding;
      }
      break;
    }
    case kHolding:
      outroTimer_ += dt;
      if (skipPressed) {
        ResumeLayout();
        Hurry();
      } else if (outroTimer_ > kOutroHoldSeconds &&
                 !Sound::Specific::GetBgm().IsPlaying(jingleChannel_)) {
        ResumeLayout();
        state_ = kClosing;
      }
      break;
    case kClosing:
      if (package == nullptr || !package->IsAnimePlaying(nullptr)) Finish();
      break;
    default:
      break;
  }
}

void TitleCall::StartLayout(LayAniPackage* package) {
  package->SetLoop(false, nullptr);
  package->StartAnime(0, nullptr, 1.0f, false);
  if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayoutName, "Root"))
    root->SetPriority(kRootPriority, true);
  if (auto* title =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayoutName, "StageTitle"))
    title->SetText(titleText_.c_str(), true);
  if (auto* number =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayoutName, "StageNumber"))
    number->SetText(ToFullWidthNumber(stageNumber_, 2).c_str(), true);
  package->SetSpeed(kIntroSpeed, nullptr);
  const Drawing::Texture* logo = logoLoader_->GetCount() > 0 ? logoLoader_->GetTexture(0) : nullptr;
  auto* sprite = package->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(kLayoutName, "SeriesLogo");
  if (logo != nullptr && logo->texture != nullptr && sprite != nullptr)
    sprite->SetTexture(logo->texture, 0.0f, false);
  const std::string jingle = FormatString(kJinglePattern, seriesKey_.c_str());
  jingleChannel_ = Sound::Specific::GetBgm().PlayFile(jingle.c_str());
}

void TitleCall::Hurry() {
  if (LayAniPackage* package = ReadyPackage()) package->SetSpeed(kHurrySpeed, nullptr);
  state_ = kClosing;
}

void TitleCall::ResumeLayout() {
  LayAniPackage* package = ReadyPackage();
  LayoutAnime::LayAniObject* layout =
      package != nullptr ? package->FindLayout(kLayoutName) : nullptr;
  if (layout != nullptr) layout->Start(layout->GetTime(), 1.0f, false);
}

void TitleCall::GiveUp(const char* why) {
  native::Log("[TMap::TitleCall] タイトルコールを表示できません: %s (%s)\n", why, kLayoutName);
  End();
}

void TitleCall::Finish() {
  if (voicePlayed_) Sound::Specific::GetVoice().Stop(voiceChannel_);
  Sound::Specific::GetBgm().StopAll();
  End();
}

void TitleCall::Draw(const TaskParam& param) {
  (void)param;
  if (LayAniPackage* package = ReadyPackage()) package->Draw();
}

}  // namespace TMap
