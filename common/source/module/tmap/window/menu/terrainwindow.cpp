#include "common/source/module/tmap/window/menu/terrainwindow.h"

#include <algorithm>
#include <vector>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/stage/terrainqueries.h"
#include "common/source/module/tmap/core/task/layouttask.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr const char* kLayout = TerrainWindow::kLayoutName;
constexpr const char* kZeroText = "\xEF\xBC\x90";  // a full-width 0

// Windows alive: the last one to go removes the shared package.
int liveWindows = 0;

const Map* CurrentMap() {
  const TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  return stage != nullptr ? stage->GetCurrentMap() : nullptr;
}

}  // namespace

UnitTerrainSummary::UnitTerrainSummary(const Unit& unit) {
  const UnitTerrain terrain = GetUnitTerrain(unit);
  attribute = terrain.attribute;
  averageValue = static_cast<uint8_t>(std::min<uint32_t>(terrain.averageBonus, 255));
}

TerrainWindow::Rows TerrainWindow::CollectRows(const Cell* cell, bool withUnit, uint8_t unitLayer,
                                               uint8_t unitValue) {
  Rows rows;
  if (cell != nullptr && cell->attribute) {
    const uint8_t flags = cell->attribute.GetLayerFlags();
    for (uint8_t k = 0; k < kLayerCount; ++k) {
      if ((flags & (1u << k)) != 0) rows.rows[rows.count++] = {k, cell->GetTerrainValue(k)};
    }
  }
  if (withUnit && rows.count < kLayerCount) {
    if (unitLayer >= kLayerCount) {
      rows.count = 0;
    } else {
      rows.rows[0] = {unitLayer, unitValue};
      rows.count = 1;
    }
  }
  return rows;
}

bool TerrainWindow::DescribeRow(const Rows& rows, int index, int32_t* textId, uint8_t* value) {
  if (rows.count >= 1 && rows.count < kLayerCount && index >= 0 && index < rows.count) {
    const Row& row = rows.rows[static_cast<size_t>(index)];
    *textId = kLayerNameFirst + 10 * row.layer;
    *value = row.value;
    return true;
  }
  if (index == 0 && (rows.count == 0 || rows.count == kLayerCount)) {
    *textId = rows.count == 0 ? kNoTerrainText : kAllTerrainText;
    *value = 0;
    return true;
  }
  return false;
}

TerrainWindow::TerrainWindow(const Unit* unit, bool takesInput, const Map* map)
    : Task(kTypeId, takesInput) {
  ++liveWindows;
  if (unit != nullptr) {
    shown_ = takesInput;
    withUnit_ = true;
    unitValue_ = UnitTerrainSummary(*unit).averageValue;
    unitLayer_ = unit->terrainLayer;
  } else {
    shown_ = true;
  }
  if (map == nullptr) map = CurrentMap();
  if (map != nullptr) {
    cell_ = map->GetCursorCell();
    cellRecord_ = map->GetCell(cell_);
  }
}

LayoutAnime::LayAniPackage* TerrainWindow::Package() const {
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(kLayout) ? layouts.FindPackage(kLayout) : nullptr;
}

void TerrainWindow::Initialize(const TaskParam& param) {
  (void)param;
  if (LayoutAnime::GetGlobalManager().FindPackage(kLayout) == nullptr) AddMapLayoutPackage(kLayout);
}

void TerrainWindow::ShowBeside(bool show, float x, float y) {
  shown_ = show;
  x_ = x;
  y_ = y;
  explicitPosition_ = true;
  if (LayoutAnime::LayAniPackage* package = Package()) Place(package);
}

void TerrainWindow::Place(LayoutAnime::LayAniPackage* package) {
  LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root");
  if (root == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  if (explicitPosition_) {
    // The window's right edge meets the point.
    const LayoutAnime::LayoutNodeSprite* base = package->GetNodeSprite(kLayout, "BaseTex");
    x = x_ - (base != nullptr ? base->GetSize().width : 0.0f);
    y = y_;
  } else {
    const dav::math::Vector2 point = cell_.ToScreen(true);
    x = point.x;
    y = point.y;
  }
  root->SetPosition(x, y, false);
}

void TerrainWindow::SetUp(LayoutAnime::LayAniPackage* package) {
  rows_ = CollectRows(cellRecord_, withUnit_, unitLayer_, unitValue_);
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetPriority(kRootPriority, false);
  }
  Place(package);
  if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "TerrainLoop")) {
    loop->SetItemCallback(
        [this, loop](LayoutAnime::LayoutNodeFolder*) { FillRow(loop->GetCurrentIndex()); });
    loop->SetLoopCount(rows_.count >= 1 && rows_.count < kLayerCount ? rows_.count : 1, false);
  }
  package->SetVisible(true, kLayout);
  state_ = 1;
}

void TerrainWindow::FillRow(int index) {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr || Language::FindTable("messagestring") == nullptr) return;
  LayoutAnime::LayoutNodeBase* folder = package->GetNodeBase(kLayout, "BaseFolder");
  int32_t textId = 0;
  uint8_t value = 0;
  const bool shown = DescribeRow(rows_, index, &textId, &value);
  if (folder != nullptr) folder->SetVisible(shown, false);
  if (!shown) return;
  if (auto* name = package->GetNodeText(kLayout, "TerrainName")) {
    name->SetText(Database::GetMessageText(textId), false);
  }
  if (auto* number = package->GetNodeText(kLayout, "Number")) {
    number->SetTextString(value == 0 ? std::string(kZeroText) : ToFullWidthNumber(value, 0), false);
  }
}

void TerrainWindow::Update(const TaskParam& param) {
  if (state_ == 0) {
    LayoutAnime::LayAniPackage* package = Package();
    if (package != nullptr) {
      SetUp(package);
    } else if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kLayout)) {
      // A window that cannot show would still hold the player's input.
      native::Log("## TerrainWindow: the layout %s cannot be had; the window closes\n", kLayout);
      End();
    }
    return;
  }
  alpha_ = shown_ ? std::min(1.0f, alpha_ + param.deltaTime / kFadeSeconds)
                  : std::max(0.0f, alpha_ - param.deltaTime / kFadeSeconds);
  const Input::ButtonState* buttons = param.buttons;
  const Input::MouseState* mouse = param.mouse;
  if ((buttons != nullptr &&
       (buttons->triggered != 0 || buttons->rightX > 0.0f || buttons->rightY > 0.0f)) ||
      (mouse != nullptr && mouse->released != 0)) {
    End();
  }
}

void TerrainWindow::Draw(const TaskParam& param) {
  (void)param;
  if (!shown_ || state_ == 0) return;
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetAlpha(alpha_, false);
  }
  package->Draw();
}

TerrainWindow::~TerrainWindow() { --liveWindows; }

void TerrainWindow::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (liveWindows == 1) LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false);
}

void TerrainWindow::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  *messageId = kHelpLine;
}

}  // namespace TMap
