#include "common/source/module/tmap/playerturn/input/displayunitcommandrange.h"

#include <cmath>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/rangearea.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace TMap {

namespace {

constexpr int kStageLevelWord = 2;

Map* CurrentMap() {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

std::string AbilityName(uint16_t id) {
  const Database::AbilityEffectSpec spec = Database::FindAbilityEffect(id);
  const char* name = spec ? spec.GetName() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

DisplayUnitCommandRange::DisplayUnitCommandRange() : Task(kTypeId, false) {}

DisplayUnitCommandRange::~DisplayUnitCommandRange() { delete popup_; }

void DisplayUnitCommandRange::ReleasePopup(const TaskParam& param) {
  if (popup_ == nullptr) return;
  popup_->Finish();
  popup_->Terminate(param);
  delete popup_;
  popup_ = nullptr;
}

void DisplayUnitCommandRange::Update(const TaskParam& param) {
  Map* map = CurrentMap();
  TaskRegistry* root = GetRoot();
  if (map == nullptr || root == nullptr) return;

  // 1. The unit under the cursor once it has nearly reached its cell.
  Unit* u = unit_;
  const Cursor* cursor = map->GetCursor();
  if (std::fabs(cursor->stepOffset.x) <= kSettledOffset &&
      std::fabs(cursor->stepOffset.y) <= kSettledOffset) {
    u = map->GetUnitAtCursor(false);
  }

  // 2., 3. What the focus state and the unit allow.
  bool showRange = false;
  bool showPopup = false;
  if (const auto* state = dynamic_cast<const MapControllerOperation*>(root->GetFocusTask())) {
    showPopup = true;
    showRange = state->GetTypeId() != kSupportSelectionType && state->IsRangeDisplayAllowed();
  }
  if (u != nullptr) {
    u = u->GetRiderOrSelf();
    showRange = showRange && Army::isPlayerSide(u->GetForce()) &&
                SystemBuffer::GetConfigParameter().Get(kRangeOption) < 2;
    showPopup = showPopup && u->GetCurrentHeldAbility() != 0;
  }

  // 4. Another unit counts only once the cursor rests.
  Unit* const previous = unit_;
  if (u != previous) {
    const bool idle = map->IsCursorIdle(true);
    showRange = showRange && idle;
    showPopup = showPopup && idle && map->GetUnitAtCursor(false) != nullptr;
    unit_ = u;
  }

  // 5. The range.
  if (!showRange) {
    if (!showPopup) unit_ = nullptr;
    area_.reset();
    renderer_.reset();
  } else if (u != previous) {
    area_.reset();
    renderer_.reset();
    const int32_t radius = u != nullptr ? u->GetCommandRange() : 0;
    if (radius > 0) area_ = std::make_unique<RangeArea>(u, radius, kAreaBudget);
  }

  // 6. The popup.
  if (!showPopup) {
    ReleasePopup(param);
  } else if (u != previous) {
    ReleasePopup(param);
    if (u != nullptr) {
      popup_ = new LayoutPlayer(kPopupLayout, false, true, false, u);
      popup_->SetListener(this);
      popup_->SetLoopFrame(kPopupLoopFrame);
      popup_->Initialize(param);
    }
  }

  // 7. The range shows once its area is complete.
  if (area_ != nullptr && renderer_ == nullptr && area_->Step()) {
    renderer_ = std::make_unique<CommandRangeRenderer>(unit_, area_->GetResults(), kRangeScale);
    renderer_->options =
        static_cast<uint8_t>(renderer_->options & ~CommandRangeRenderer::kOptionPulse);
  }

  // 8.
  if (renderer_ != nullptr) renderer_->Update(param);
  if (popup_ != nullptr && popup_->GetState() != kEnded) popup_->Update(param);
}

void DisplayUnitCommandRange::Draw(const TaskParam& param) {
  if (renderer_ != nullptr) renderer_->Draw(param);
  if (popup_ != nullptr && popup_->GetState() != kEnded) popup_->Draw(param);
}

void DisplayUnitCommandRange::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  ReleasePopup(param);
}

void DisplayUnitCommandRange::OnReady(LayoutPlayer* player) {
  LayoutAnime::LayAniObject* layout = player->GetLayout();
  if (layout == nullptr || unit_ == nullptr) return;
  const uint16_t first = unit_->GetFirstHeldAbility();
  const uint16_t second = unit_->GetSecondHeldAbility();
  const bool single =
      !(static_cast<int32_t>(GameFlags::GetWord(kStageLevelWord)) >= kDoubleAbilityLevel &&
        second != 0);
  const auto show = [layout](const char* name, bool visible) {
    if (auto* folder =
            LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeFolder>(layout->FindNode(name)))
      folder->SetVisible(visible, true);
  };
  const auto label = [layout](const char* name, uint16_t id) {
    if (auto* text =
            LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeEffectText>(layout->FindNode(name)))
      text->SetText(AbilityName(id).c_str(), false);
  };
  show("PopupSingle", single);
  show("PopupDouble", !single);
  if (single) {
    label("SLabel", first);
  } else {
    label("DLabel1", first);
    label("DLabel2", second);
  }
}

}  // namespace TMap
