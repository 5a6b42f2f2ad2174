#include "common/source/module/tmap/window/minimap/mapswitcher.h"

#include <algorithm>
#include <initializer_list>

#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/listcursor.h"
#include "common/source/module/tmap/window/menu/announcewindow.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/renderer/devicetexture.h"

namespace TMap {

namespace {

using LayoutAnime::LayAniPackage;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;

constexpr const char* kMiniMiniMapLayout = MiniMiniMap::kLayoutName;
constexpr float kSlideSeconds = 0.2f;
constexpr float kTimingSeconds = 0.1f;
// Above the map's own 2-D layers, with the map's other windows.
constexpr int32_t kRootPriority = 3000;
// Option bytes: the second pair of switch buttons, and with it the switch
// turned off.
constexpr size_t kSecondPairOption = 26;
constexpr size_t kSwitchOffOption = 27;
// Glyph kinds of the left and right switch buttons, first and second pair.
constexpr int kLeftGlyph = 6;
constexpr int kRightGlyph = 10;
constexpr int kLeftSecondGlyph = 7;
constexpr int kRightSecondGlyph = 11;
constexpr uint32_t kFirstPair = Input::kLeft1 | Input::kRight1;
constexpr uint32_t kSecondPair = Input::kLeft2 | Input::kRight2;
constexpr uint16_t kFirstCommand = TaskType::kFirstCommandOperation;
constexpr uint16_t kSortie = TaskType::kPlayerSallyOperation;

// Screens over the map that the strip slides away for (unless the sortie
// placement runs), and those it fades out for.
constexpr uint16_t kSlideOutTasks[] = {5,  4,  134, 15,  142, 33, 144, 69,  84,  89,
                                       91, 92, 105, 104, 107, 20, 138, 145, 146, 139};
constexpr uint16_t kFadeTasks[] = {5, 27, 33, 91, 92, 107, 145, 119, 139};

Stage* FindStage() {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
}

bool Exists(uint16_t type) {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && root->FindTask(type) != nullptr;
}

// The whole thumbnail in the sprite; a map without one shows none.
void ShowThumbnail(LayoutAnime::LayoutNodeSprite* sprite, const Drawing::Texture* thumbnail) {
  if (sprite == nullptr) return;
  dav::Texture* texture = thumbnail != nullptr ? thumbnail->texture : nullptr;
  sprite->SetVisible(texture != nullptr, true);
  if (texture == nullptr) return;
  sprite->SetTexture(texture, 1.0f, false);
  sprite->SetTexturePosition(0.0f, 0.0f);
  if (const dav::DeviceTexture* device = texture->Get())
    sprite->SetTextureSize(static_cast<float>(device->GetWidth()),
                           static_cast<float>(device->GetHeight()));
}

bool HasFocusOf(uint16_t type) {
  const TaskRegistry* root = GetRoot();
  const Task* focus = root != nullptr ? root->GetFocusTask() : nullptr;
  return focus != nullptr && focus->GetTypeId() == type;
}

}  // namespace

MiniMiniMap::MiniMiniMap() : LayoutTask(kTypeId, true, false) { SetAlwaysInput(true); }

MiniMiniMap::~MiniMiniMap() = default;

void MiniMiniMap::InstallFactory() {
  SetMapSwitcherFactory([]() -> Task* { return new MiniMiniMap; });
}

void MiniMiniMap::SetMapList(std::vector<int32_t> list) {
  mapList_ = std::move(list);
  // The stage's list names a linked map once in each group it belongs to:
  // the strip shows each map once, in the order first met.
  shownMaps_.clear();
  for (const int32_t map : mapList_) {
    if (map >= 0 && std::find(shownMaps_.begin(), shownMaps_.end(), map) == shownMaps_.end())
      shownMaps_.push_back(map);
  }
  if (LayAniPackage* package = GetPackage(); package != nullptr && state_ != kWaitLayout)
    LayOutStrip(package);
}

void MiniMiniMap::LayOutStrip(LayAniPackage* package) {
  const int count = static_cast<int>(shownMaps_.size());
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kMiniMiniMapLayout, "MapLoop"))
    loop->SetLoopCount(count, false);
  if (auto* folder = package->FindNode(kMiniMiniMapLayout, "R2Folder"))
    folder->SetPositionX(static_cast<float>(count) * kThumbnailPitch + kRightGlyphX, false);
}

void MiniMiniMap::SetThumbnails(std::vector<const Drawing::Texture*> thumbnails) {
  thumbnails_ = std::move(thumbnails);
}

void MiniMiniMap::SetUpLayout() {
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->SetVisible(true, kMiniMiniMapLayout);
  if (auto* root = package->FindNode(kMiniMiniMapLayout, "Root"))
    root->SetPriority(kRootPriority, false);
  LayOutStrip(package);
  if (LayoutNodeLoop* maps = package->GetNodeLoop(kMiniMiniMapLayout, "MapLoop")) {
    maps->SetItemCallback(
        [this, maps](LayoutAnime::LayoutNodeFolder*) { SetUpMapItem(maps->GetCurrentIndex()); });
  }
  if (LayoutNodeLoop* links = package->GetNodeLoop(kMiniMiniMapLayout, "LinkMapLoop")) {
    links->SetVisible(false, true);
    links->SetItemCallback(
        [this, links](LayoutAnime::LayoutNodeFolder*) { SetUpLinkItem(links->GetCurrentIndex()); });
  }
  if (LayoutNodeButton* button = package->GetNodeButton(kMiniMiniMapLayout, "MapButton")) {
    button->SetReleaseCallback(
        [this](LayoutNodeButton*, unsigned int mask) { OnMapButtonReleased(mask); });
  }
  package->SetLoop(true, kMiniMiniMapLayout);
  package->StartAnime(-1, kMiniMiniMapLayout, 1.0f, false);
}

void MiniMiniMap::OnTerminate(const TaskParam& param) {
  (void)param;
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kMiniMiniMapLayout, "MapLoop"))
    loop->SetItemCallback(nullptr);
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kMiniMiniMapLayout, "LinkMapLoop"))
    loop->SetItemCallback(nullptr);
  if (LayoutNodeButton* button = package->GetNodeButton(kMiniMiniMapLayout, "MapButton"))
    button->SetReleaseCallback(nullptr);
}

uint32_t MiniMiniMap::SwitchButtons() const {
  const SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  if (options.Get(kSecondPairOption) == 0) return kFirstPair;
  return options.Get(kSwitchOffOption) != 0 ? 0u : kSecondPair;
}

bool MiniMiniMap::MustSlideOut() const {
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  const auto* runner =
      dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter));
  if (runner != nullptr && runner->IsRunningHook() && runner->IsLongEvent()) return true;
  if (const Task* log = root->FindTask(TaskType::kBacklog);
      log != nullptr && log->GetState() == Task::kRunning)
    return true;
  if (Exists(kSortie)) return false;
  return std::any_of(std::begin(kSlideOutTasks), std::end(kSlideOutTasks), Exists);
}

bool MiniMiniMap::MustFade() const {
  const TaskRegistry* root = GetRoot();
  if (root == nullptr) return false;
  if (const auto* announce =
          dynamic_cast<const AnnounceWindow*>(root->FindTask(AnnounceWindow::kTypeId));
      announce != nullptr && announce->GetAnnounceState() == AnnounceWindow::kPlaying)
    return true;
  return std::any_of(std::begin(kFadeTasks), std::end(kFadeTasks), Exists);
}

void MiniMiniMap::OnUpdate(const TaskParam& param) {
  if (state_ == kWaitLayout) {
    LayAniPackage* package = GetPackage();
    if (package == nullptr) return;
    SetUpLayout();
    state_ = kStrip;
    return;
  }
  if (state_ == kStrip) {
    UpdateStrip(param);
  } else if (state_ == kLinkView) {
    UpdateLinkView(param);
  }
  // The link view keeps the buttons it steps with from the map's other
  // tasks, which run after it in this frame.
  if (state_ == kLinkView || state_ == kAnimating)
    Input::ClearButtonState(*const_cast<Input::ButtonState*>(param.buttons));
}

void MiniMiniMap::UpdateStrip(const TaskParam& param) {
  LayAniPackage* package = GetPackage();
  if (const Stage* stage = FindStage(); stage != nullptr && stage->GetCurrentMapIndex() >= 0)
    selected_ = stage->GetCurrentMapIndex();
  const float d = param.deltaTime / kSlideSeconds;
  const bool slideOut = MustSlideOut();
  slideX_ = slideOut ? std::max(slideX_ + kHiddenY * d, kHiddenY)
                     : std::min(slideX_ - kHiddenY * d, 0.0f);
  const bool fade = shownMaps_.size() < 2 || MustFade();
  alpha_ = fade ? std::max(alpha_ - d, 0.0f) : std::min(alpha_ + d, 1.0f);
  if (auto* root = package->FindNode(kMiniMiniMapLayout, "Root")) {
    root->SetPositionY(slideX_, false);
    root->SetAlpha(alpha_, true);
  }
  const uint32_t buttons = SwitchButtons();
  if (alpha_ > 0.0f) {
    const bool second = buttons == kSecondPair;
    if (auto* glyph = package->GetNodeController(kMiniMiniMapLayout, "L2Icon"))
      glyph->SetButtonId(buttons == 0 ? -1 : second ? kLeftSecondGlyph : kLeftGlyph);
    if (auto* glyph = package->GetNodeController(kMiniMiniMapLayout, "R2Icon"))
      glyph->SetButtonId(buttons == 0 ? -1 : second ? kRightSecondGlyph : kRightGlyph);
  }
  if (alpha_ > 0.0f && (param.buttons->held & buttons) != 0 && HasFocusOf(kFirstCommand) &&
      !slideOut) {
    holdTime_ += param.deltaTime;
    if (holdTime_ > kHoldSeconds && OpenLinkView()) holdTime_ = 0.0f;
    return;
  }
  holdTime_ = 0.0f;
}

bool MiniMiniMap::OpenLinkView() {
  // The group that holds the selected map: its position is known once the
  // negative entry closing the group is met.
  std::vector<int32_t> group;
  bool found = false;
  for (const int32_t map : mapList_) {
    if (map >= 0) {
      group.push_back(map);
      continue;
    }
    const auto at = std::find(group.begin(), group.end(), selected_);
    if (at != group.end()) {
      cursor_ = static_cast<int32_t>(at - group.begin());
      firstSlot_ = static_cast<uint8_t>(std::max(0, kCentreSlot - cursor_));
      found = true;
      break;
    }
    group.clear();
  }
  if (!found || group.size() < 2 || group.size() > static_cast<size_t>(kLinkSlots)) return false;
  linkedMaps_ = std::move(group);
  for (int s = 0; s < kLinkSlots; ++s) {
    const int index = s - firstSlot_;
    slotShown_[static_cast<size_t>(s)] = index >= 0 && index < static_cast<int>(linkedMaps_.size());
  }
  LayAniPackage* package = GetPackage();
  if (LayoutNodeLoop* links = package->GetNodeLoop(kMiniMiniMapLayout, "LinkMapLoop")) {
    const auto at = std::find(shownMaps_.begin(), shownMaps_.end(), selected_);
    const auto position = static_cast<float>(at - shownMaps_.begin());
    links->SetVisible(true, false);
    links->SetAlpha(0.0f, true);
    links->SetPositionX(position * kThumbnailPitch + kLinkViewX, false);
  }
  scroll_ = 0.0f;
  slotOffsets_.fill(0.0f);
  StartTiming(kTimingOpen);
  state_ = kAnimating;
  return true;
}

void MiniMiniMap::UpdateLinkView(const TaskParam& param) {
  if (MustSlideOut()) {
    // Covered by another screen: the view closes without a switch.
    if (LayAniPackage* package = GetPackage())
      if (LayoutNodeLoop* links = package->GetNodeLoop(kMiniMiniMapLayout, "LinkMapLoop"))
        links->SetVisible(false, true);
    linkedMaps_.clear();
    state_ = kStrip;
    return;
  }
  const uint32_t buttons = SwitchButtons();
  if (buttons == 0 || (param.buttons->held & buttons) == 0) {
    StartTiming(kTimingClose);
    state_ = kAnimating;
    return;
  }
  int cursor = cursor_;
  if (StepListCursor(&cursor, static_cast<int>(linkedMaps_.size()), *param.buttons, Input::kUp,
                     Input::kDown, false) == 0 ||
      cursor == cursor_)
    return;
  cursor_ = cursor;
  selected_ = linkedMaps_[static_cast<size_t>(cursor_)];
  Sound::Specific::GetSe().Play(kStepSound, nullptr);
  scrollFrom_ = scroll_;
  scrollTo_ = static_cast<float>(kCentreSlot - firstSlot_ - cursor_) * kSlotPitch;
  StartTiming(kTimingScroll);
  state_ = kAnimating;
}

void MiniMiniMap::StartTiming(int32_t id) {
  TaskRegistry* root = GetRoot();
  TimingParameter* timing =
      root != nullptr ? root->StartTiming(id, 0.0f, kTimingSeconds, this, false, true) : nullptr;
  // Without the map's timings the step completes at once.
  if (timing == nullptr) {
    TimingParameter done(MakeKey(this, id));
    done.progress = 1.0f;
    done.flags |= TimingParameter::kFinished;
    OnTiming(&done);
  }
}

void MiniMiniMap::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const float t = std::clamp(timing->GetEased(), 0.0f, 1.0f);
  const bool end = timing->IsFinished();
  LayAniPackage* package = GetPackage();
  LayoutNodeLoop* links =
      package != nullptr ? package->GetNodeLoop(kMiniMiniMapLayout, "LinkMapLoop") : nullptr;
  auto setOffsets = [this](float scale) {
    for (int s = 0; s < kLinkSlots; ++s)
      slotOffsets_[static_cast<size_t>(s)] =
          scale * static_cast<float>(s - kCentreSlot) * kSlotPitch;
  };
  switch (timing->key.id) {
    case kTimingOpen:
      if (links != nullptr) links->SetAlpha(t, true);
      setOffsets(t);
      if (end) state_ = kLinkView;
      break;
    case kTimingClose:
      if (links != nullptr) links->SetAlpha(1.0f - t, true);
      setOffsets(1.0f - t);
      if (end) {
        if (links != nullptr) links->SetVisible(false, true);
        linkedMaps_.clear();
        state_ = kStrip;
        SwitchStageTo(selected_);
      }
      break;
    case kTimingScroll:
      scroll_ = scrollFrom_ + (scrollTo_ - scrollFrom_) * t;
      if (end) state_ = kLinkView;
      break;
    default:
      break;
  }
}

void MiniMiniMap::SwitchStageTo(int32_t map) {
  Stage* stage = FindStage();
  if (stage == nullptr || map < 0 || map >= stage->GetMapCount()) return;
  if (map != stage->GetCurrentMapIndex()) stage->SwitchMap(map);
}

void MiniMiniMap::SetUpMapItem(int index) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || index < 0 || index >= static_cast<int>(shownMaps_.size())) return;
  const int32_t map = shownMaps_[static_cast<size_t>(index)];
  ShowThumbnail(package->GetNodeSprite(kMiniMiniMapLayout, "MinimapTex"),
                map < static_cast<int32_t>(thumbnails_.size())
                    ? thumbnails_[static_cast<size_t>(map)]
                    : nullptr);
  // The selected map lit; the others plain, and still taking the pointer.
  if (LayoutNodeButton* button = package->GetNodeButton(kMiniMiniMapLayout, "MapButton"))
    button->SetButtonState(map == selected_ ? LayoutNodeButton::kFocused
                                            : LayoutNodeButton::kNormal);
  if (auto* mark = package->FindNode(kMiniMiniMapLayout, "IsNotLinkedMap")) {
    const bool linked = std::find(linkedMaps_.begin(), linkedMaps_.end(), map) != linkedMaps_.end();
    mark->SetVisible(state_ != kStrip && !linked, true);
  }
}

void MiniMiniMap::SetUpLinkItem(int slot) {
  LayAniPackage* package = GetPackage();
  if (package == nullptr || slot < 0 || slot >= kLinkSlots) return;
  auto* folder = package->FindNode(kMiniMiniMapLayout, "OffsetFolder");
  if (folder == nullptr) return;
  const bool shown = slotShown_[static_cast<size_t>(slot)];
  folder->SetVisible(shown, true);
  if (!shown) return;
  folder->SetPositionY(slotOffsets_[static_cast<size_t>(slot)] + scroll_, false);
  const int index = slot - firstSlot_;
  const int32_t map = index >= 0 && index < static_cast<int>(linkedMaps_.size())
                          ? linkedMaps_[static_cast<size_t>(index)]
                          : -1;
  ShowThumbnail(package->GetNodeSprite(kMiniMiniMapLayout, "LinkMinimapTex"),
                map >= 0 && map < static_cast<int32_t>(thumbnails_.size())
                    ? thumbnails_[static_cast<size_t>(map)]
                    : nullptr);
  if (auto* mark = package->GetNodeSwitch(kMiniMiniMapLayout, "IsSelectedMap"))
    mark->SetSwitchIndex(map == selected_ ? 0 : 1, false);
}

void MiniMiniMap::OnMapButtonReleased(unsigned int mask) {
  if (mask != Input::kFirstPointer || state_ != kStrip) return;
  if (!HasFocusOf(kSortie) && !HasFocusOf(kFirstCommand)) return;
  LayAniPackage* package = GetPackage();
  LayoutNodeLoop* maps =
      package != nullptr ? package->GetNodeLoop(kMiniMiniMapLayout, "MapLoop") : nullptr;
  if (maps == nullptr) return;
  const int index = maps->GetCurrentIndex();
  if (index < 0 || index >= static_cast<int>(shownMaps_.size())) return;
  selected_ = shownMaps_[static_cast<size_t>(index)];
  SwitchStageTo(selected_);
}

}  // namespace TMap
