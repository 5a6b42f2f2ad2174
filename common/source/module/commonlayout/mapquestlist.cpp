#include "common/source/module/commonlayout/mapquestlist.h"

#include <utility>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace CommonLayout {
namespace {

MapQuestList::MapSource& MapSourceStore() {
  static MapQuestList::MapSource source;
  return source;
}

}  // namespace

void MapQuestList::SetMapSource(MapSource source) { MapSourceStore() = std::move(source); }

const MapQuestList::MapSource& MapQuestList::GetMapSource() { return MapSourceStore(); }

MapQuestList::MapQuestList(int32_t priority, InformationMessage* information)
    : QuestListBase(priority, kLayoutName, kVisibleRows, kScrollBarLength) {
  SetInformation(information);
}

MapQuestList::~MapQuestList() = default;

void MapQuestList::SetStageMode(bool on) {
  if (on)
    flags_ |= kStageMode;
  else
    flags_ &= static_cast<uint8_t>(~kStageMode);
}

void MapQuestList::Start() {
  // The stage's quests are picked out of the whole list while it is
  // collected, so they are asked for first.
  if (IsStageMode()) {
    SetStageQuests(MapSourceStore().stageQuests ? MapSourceStore().stageQuests()
                                                : std::vector<uint16_t>());
    visibleRows_ = kStageVisibleRows;
    scrollBarLength_ = kStageScrollBarLength;
  }
  QuestListBase::Start();
  if (LayoutAnime::GetGlobalManager().FindPackage(kLayoutName) != nullptr) return;
  if (!MapSourceStore().loadLayoutPackage || !MapSourceStore().loadLayoutPackage(kLayoutName))
    native::Log("[MapQuestList] %s を読み込めません。\n", kLayoutName);
}

void MapQuestList::BuildExtras(LayoutAnime::LayAniPackage* package) {
  using LayoutAnime::LayoutNodeButton;
  const int index = IsStageMode() ? 1 : 0;
  for (const char* name : {"HeadTextSwitch", "ClearNumSwitch"})
    if (LayoutAnime::LayoutNodeSwitch* choice = package->GetNodeSwitch(kLayoutName, name))
      choice->SetSwitchIndex(index, true);
  if (LayoutAnime::LayoutNodeBase* offset = package->GetNodeBase(kLayoutName, "ListOffset"))
    offset->SetPositionY(IsStageMode() ? kStageListOffset : 0.0f, true);
  if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayoutName, "QuestListLoop"))
    loop->SetLoopCount(visibleRows_, true);
  if (LayoutAnime::LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (auto* button = close->FindNodeOfClass<LayoutNodeButton>("Xmark_button", "Button")) {
      button->SetAutoState(true);
      button->SetReleaseCallback(
          [this](LayoutNodeButton*, unsigned int mask) { OnCloseRelease(mask); });
    }
  }
  if (LayoutAnime::LayoutNodeText* reward = package->GetNodeText(kLayoutName, "RewardText"))
    rewardMarquee_ = std::make_unique<ScrollText>(reward, kMarqueeSpeed, false);
}

void MapQuestList::Update(const TaskUpdateParam& param) {
  if (state_ == kLoading) {
    LayoutAnime::LayAniPackage* package = Package();
    if (package != nullptr && package->IsReady()) BuildExtras(package);
  }
  QuestListBase::Update(param);
  if (rewardMarquee_ != nullptr) rewardMarquee_->Update(param.deltaTime);
}

void MapQuestList::OnRewardShown() {
  if (rewardMarquee_ == nullptr) return;
  rewardMarquee_->Setup(0.0f);
  rewardMarquee_->Reset();
}

}  // namespace CommonLayout
