// The sortie on the running sample stage played with the mouse: the
// player's clicks reach the map as window events through the game's input.
// With every group placed and the sortie screen closed, a mouse-only player
// reopens the screen from the placed warship's menu and starts the stage
// with the screen's start button; and two placed groups change points when
// the screen sends one to the point of the other. On an empty cell the
// status key shows the whole map in a panel at the top right, which the
// player pans and closes with keys and the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagesortie.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/mapgeometry.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/input/playersallyoperation.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/runningmap.h"
#include "common/source/module/tmap/testsupport/samplecampaignmap.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/view/background.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/minimap/mapswitcher.h"
#include "common/source/module/tmap/window/minimap/minimap.h"
#include "common/source/module/tmap/window/sally/playerraidsally.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/sally/raidgroupreplace.h"
#include "common/source/module/tmap/window/sally/sallyrules.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/input.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/testsupport/framewait.h"
#include "native/testsupport/inputevents.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 540;
const dav::math::Size2 kDesign{1920.0f, 1080.0f};

class StageSortieClickTest : public TMapTest::SampleCampaignMapTest {
 protected:
  void SetUp() override {
    SampleCampaignMapTest::SetUp();
    if (HasFatalFailure()) return;
    // The grid the game reads at its start: cells to screen points and back.
    TMap::ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    // The armies' colours, as the game's start hands them over.
    Army::setColorTables(TMap::GetMapConstants().armyColor, TMap::GetMapConstants().masterColor);
    window_ = std::make_unique<dav::Window>(kScreenWidth, kScreenHeight, "sortie clicks");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), kDesign)) {
      dav::DrawManager::Finalize();
      window_.reset();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kScreenWidth), float(kScreenHeight)}, 1);
    // Hidden, the window keeps out of the focus changes of other programs
    // on the shared display; each event comes with the focus a player's
    // click finds.
    native::testsupport::HideWindow(Sdl());
    Input::Initialize(window_.get(), kDesign);
    // The resident command pop-up the game has from its start: the unit
    // menus draw their rows with it.
    for (const char* external : LayoutSample::kCommandExternals) {
      data_.Folder().Write(std::string("data/layout/external/") + external + ".zip",
                           LayoutSample::BuildExternalPackage(external));
    }
    const std::string zip = LayoutSample::BuildCommandPackage("command");
    LayoutAnime::GetGlobalManager().AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()),
                                                      zip.size(), "command");
  }
  void TearDown() override {
    SampleCampaignMapTest::TearDown();
    Army::setColorTables(nullptr, nullptr);
    TMap::ResetMapConstants();
    if (window_ != nullptr) {
      Input::Finalize();
      // What holds device objects goes before the device.
      LayoutAnime::GetGlobalManager().ResetTextureCache();
      Drawing::TextureCache::Clear();
      TMapTest::CloseScreenWindow(window_);
    }
  }
  // How long a frame waits for the work begun before it: room for a loaded
  // machine, while a load that hangs still fails the test.
  static constexpr int64_t kWorkWaitMs = 60000;
  SDL_Window* Sdl() const { return window_->GetHandle()->GetSdlWindow(); }
  // The option byte of the map-switch keys (0: the first pair), put back
  // as it was when the case ends.
  static constexpr size_t kSwitchPairOption = 26;
  struct KeptOption {
    SystemBuffer::ConfigParameter& options;
    size_t byte;
    uint8_t kept;
    ~KeptOption() { options.Set(byte, kept); }
  };

  // One frame as the game loop runs it: the window's events read by the
  // input module (with `keys` pressed on top), the layouts, the tasks, the
  // drawing; the frame ends unseen (Pixel renders the one it reads).
  void EventFrame(uint32_t keys = 0) {
    // An unrendered frame takes a few milliseconds while the game's clock
    // counts it at its full length: it first waits for the loads and jobs
    // begun before it, as the play sessions' frames do (a click could
    // otherwise come while a placement still loads its units' files).
    EXPECT_TRUE(Game::AwaitBegunWork(kWorkWaitMs, nullptr)) << "work begun did not end";
    native::PumpEvents();
    Input::ButtonState pad{};
    Input::MouseState mouse{};
    Input::Update(&pad, &mouse, kFrameSeconds / Game::kFrameUnit);
    pad.triggered |= keys;
    pad.held |= keys;
    pad.repeat |= keys;
    LayoutAnime::GetGlobalManager().Update(kFrameSeconds, mouse);
    host_.Update(TaskUpdateParam{&pad, &mouse, kFrameSeconds});
    if (!drawn_) return;
    dav::DrawManager::Update(kFrameSeconds);
    host_.Draw();
    dav::testing::EndUnseenFrame();
  }
  // A key pressed, then released, each in a frame of its own, as the
  // window delivers it.
  void Tap(SDL_Scancode key) {
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(Sdl(), true);
      native::testsupport::PushKey(Sdl(), key, down);
      EventFrame();
    }
    EventFrame();
  }
  // A key held for `frames` frames, then released.
  void Hold(SDL_Scancode key, int frames) {
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushKey(Sdl(), key, true);
    for (int i = 0; i < frames; ++i) EventFrame();
    native::testsupport::PushKey(Sdl(), key, false);
    EventFrame();
  }
  void ClickSecondary(float x, float y) {
    float point[2] = {x, y};
    dav::VirtualToClient(*window_, point, kDesign);
    const int px = static_cast<int>(std::lround(point[0]));
    const int py = static_cast<int>(std::lround(point[1]));
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(Sdl(), true);
      native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_RIGHT, down, px, py);
      EventFrame();
    }
    EventFrame();
  }
  // The colour at a design point of the next frame drawn.
  std::array<int, 3> Pixel(float x, float y) {
    drawn_ = false;
    EventFrame();
    drawn_ = true;
    dav::DrawManager::Update(kFrameSeconds);
    host_.Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    uint8_t p[4] = {};
    const int px = static_cast<int>(x * kScreenWidth / kDesign.width);
    const int py = static_cast<int>(y * kScreenHeight / kDesign.height);
    dav::gl::ReadPixels(px, kScreenHeight - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    dav::DrawManager::EndFrame();
    return {p[0], p[1], p[2]};
  }
  MiniMap* OpenMiniMap() const { return dynamic_cast<MiniMap*>(Map()->FindTask(MiniMap::kTypeId)); }
  // The cell under the middle of the camera's view.
  static CellPos ViewCentre() {
    const GroundRect view = GetCameraControl()->GetViewGroundRect();
    const float grid = GetMapConstants().gridSize;
    return {static_cast<int16_t>((view.minX + view.maxX) / grid / 2.0f),
            static_cast<int16_t>((view.minZ + view.maxZ) / grid / 2.0f)};
  }
  // An empty cell two rows below or above the unit; None without one.
  static CellPos FreeCellBeside(const Unit* unit) {
    for (const int dy : {2, -2}) {
      const CellPos at{unit->cell.x, static_cast<int16_t>(unit->cell.y + dy)};
      const Cell* cell = unit->map->GetCellAt(at.x, at.y);
      if (cell != nullptr && cell->occupant == nullptr) return at;
    }
    return CellPos::None();
  }
  // The sample's main part plays on its first map; a main part that plays
  // on both (for StartSortie's `mainPart`), the second put in play as the
  // stage script's SetEnableMap puts it.
  static void PlayOnBothMaps(Stage* stage) {
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->GetMap(1), nullptr);
    stage->GetMap(1)->SetEnabled(true);
    stage->UpdateMapLinks();
  }
  // Every group placed by the screen, the screen closed: the placement
  // holds the focus; the placed warship or null.
  Unit* PlaceFirstGroup() {
    const uint16_t group = FirstShipGroup();
    EXPECT_NE(group, PlayerSallyOperation::kNoGroup);
    if (group == PlayerSallyOperation::kNoGroup) return nullptr;
    PlaceByScreen(group);
    return UnitOf(PlayerGroup(group)->getWarship());
  }

  // Event frames until `done`; false when the map ended or the wait is over
  // (native::testsupport::FrameWait).
  bool Run(const std::function<bool()>& done, uint32_t key = 0) {
    native::testsupport::FrameWait wait;
    while (!wait.Expired()) {
      if (done()) return true;
      TMap::RootTask* map = Map();
      if (map == nullptr || map->GetEndState() != BaseTaskHandler::kRunning) return false;
      EventFrame(key);  // waits for the work begun before it
    }
    return false;
  }
  // The pointer moves to a design point, then the left button goes down
  // and up there, each in a frame of its own.
  void Click(float x, float y) {
    float point[2] = {x, y};
    dav::VirtualToClient(*window_, point, kDesign);
    const int px = static_cast<int>(std::lround(point[0]));
    const int py = static_cast<int>(std::lround(point[1]));
    native::testsupport::PushFocus(Sdl(), true);
    native::testsupport::PushMouseMove(Sdl(), px, py, 1, 1);
    EventFrame();
    EventFrame();
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(Sdl(), true);
      native::testsupport::PushMouseButton(Sdl(), SDL_BUTTON_LEFT, down, px, py);
      EventFrame();
    }
    EventFrame();
  }
  void ClickCell(CellPos cell) {
    const dav::math::Vector2 at = cell.ToScreen(true);
    Click(at.x, at.y);
  }
  // The buttons `node` drawn in one frame, top to bottom.
  std::vector<LayoutAnime::DrawnButton> Drawn(const char* node) {
    std::vector<LayoutAnime::DrawnButton> found;
    LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& b) {
      if (b.node == node && b.acts) found.push_back(b);
    });
    EventFrame();
    LayoutAnime::SetButtonDrawObserver(nullptr);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.top < b.top; });
    return found;
  }
  void ClickButton(const LayoutAnime::DrawnButton& b) {
    Click((b.left + b.right) * 0.5f, (b.top + b.bottom) * 0.5f);
  }

  PlayerSallyOperation* Operation() const {
    return dynamic_cast<PlayerSallyOperation*>(Map()->FindTask(PlayerSallyOperation::kTypeId));
  }
  PlayerSally* Screen() const {
    return dynamic_cast<PlayerSally*>(Map()->FindTask(PlayerSally::kTypeId));
  }
  CommandMenu* OpenMenu() const {
    auto* menu = dynamic_cast<CommandMenu*>(Map()->FindTask(CommandMenu::kTypeId));
    return menu != nullptr && menu->IsOpened() ? menu : nullptr;
  }
  static Military::Group* PlayerGroup(uint16_t index) {
    return Military::Buffers::get(0)->getGroup(index);
  }
  static uint16_t FirstShipGroup() {
    for (uint16_t g = 0; g < PlayerSallyOperation::kGroupCount; ++g) {
      const Military::Group* group = PlayerGroup(g);
      if (group != nullptr && !group->isRaid() && group->isPlayerDeployable()) return g;
    }
    return PlayerSallyOperation::kNoGroup;
  }
  static Unit* UnitOf(const Military::Member* member) {
    return member != nullptr ? dynamic_cast<Unit*>(member->unit) : nullptr;
  }

  // The sample stage's main part (its opening event battle won) running
  // its sortie, the sortie screen open at the first group point with the
  // cursor there; `loaded` sees the stage once
  // its maps are there, before the placement reads their sortie
  // positions, and `mainPart` once the main part has taken the stage over,
  // before its sortie. Call as ASSERT_NO_FATAL_FAILURE(StartSortie()).
  void StartSortie(const std::function<void(Stage*)>& loaded = {},
                   const std::function<void(Stage*)>& mainPart = {}) {
    data_.Folder().Write(LayoutSample::kPlayerSallyPackagePath,
                         LayoutSample::BuildPlayerSallyPackage());
    SetStageSortieEnabled(true);
    StartRoot();
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      EventFrame(Input::kConfirm);
      EventFrame();
    }
    ASSERT_NE(Map(), nullptr);
    if (loaded) {
      Stage* stage = nullptr;
      ASSERT_TRUE(Run([&] {
        stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
        return stage != nullptr && stage->GetMapCount() > 0 && stage->GetMap(0) != nullptr;
      }));
      ASSERT_EQ(Operation(), nullptr) << "the placement started before the stage was seen";
      loaded(stage);
    }
    // The opening event battle deploys nothing; its main part does.
    ASSERT_NO_FATAL_FAILURE(WinOpeningBattle());
    if (mainPart) {
      ASSERT_EQ(Operation(), nullptr) << "the main part's placement started before it was seen";
      mainPart(dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage)));
    }
    ASSERT_TRUE(Run([&] {
      TMapTest::ReadStageTalk(*Map());
      const PlayerSallyOperation* op = Operation();
      const PlayerSally* screen = Screen();
      return op != nullptr && op->GetStep() == PlayerSallyOperation::kStepFree &&
             screen != nullptr && screen->state == PlayerSally::kStateInput;
    }));
    drawn_ = true;
  }
  // The open sortie screen decides `group` for its point (with what the
  // sortie rules say it displaces and where that group stands), the
  // placement turns the warship and is confirmed with the decide key.
  void PlaceByScreen(uint16_t group) {
    PlayerSally* screen = Screen();
    ASSERT_NE(screen, nullptr);
    PlayerSallyOperation* op = Operation();
    const SallyRules::Confirmation decided =
        SallyRules(screen->points, screen->currentPoint, group, op->GetSallyFlags())
            .GetConfirmMessage();
    screen->groupIndex = group;
    screen->otherGroupIndex = decided.otherGroupIndex;
    screen->otherPoint = decided.otherPoint;
    screen->End();
    // The facing is kept, then the placement confirmed, with the decide key.
    ASSERT_TRUE(
        Run([&] { return Map()->FindTask(PlayerSallyOperation::kPlacementTurnType) != nullptr; }));
    ASSERT_TRUE(
        Run([&] { return Map()->FindTask(PlayerSallyOperation::kConfirmMenuType) != nullptr; },
            Input::kConfirm));
    ASSERT_TRUE(
        Run([&] { return Map()->FindTask(PlayerSallyOperation::kConfirmMenuType) == nullptr; },
            Input::kConfirm));
    ASSERT_TRUE(Run([&] {
      return Map()->FindTask(PlayerSallyOperation::kConfirmAppearType) == nullptr &&
             Map()->FindTask(CommandMenu::kTypeId) == nullptr &&
             (op->GetSallyFlags() & SortieHost::kPlaced) != 0;
    }));
  }
  // Clicks on the cell until the menu of the unit there is open (the first
  // click brings the cursor when it stands elsewhere); the menu or null.
  // A menu on its way is awaited: a further click would land beside it
  // and close it.
  CommandMenu* OpenMenuByClicks(TMap::Map* map, CellPos cell) {
    for (int i = 0; i < 2 && OpenMenu() == nullptr; ++i) {
      ClickCell(cell);
      Run([&] {
        return OpenMenu() != nullptr || (Map()->FindTask(CommandMenu::kTypeId) == nullptr &&
                                         map->GetCursorCell() == cell && map->IsCursorIdle(true));
      });
    }
    CommandMenu* menu = nullptr;
    Run([&] { return (menu = OpenMenu()) != nullptr; });
    return menu;
  }
  // A click on the menu's row of `command`; false without that row.
  bool ClickMenuRow(const CommandMenu* menu, uint16_t command) {
    const std::vector<CommandMenu::Item>& items = menu->GetItems();
    const auto row =
        std::find_if(items.begin(), items.end(),
                     [command](const CommandMenu::Item& item) { return item.id == command; });
    if (row == items.end()) return false;
    // The rows take the pointer once the opening menu has drawn them all.
    std::vector<LayoutAnime::DrawnButton> rows;
    const bool drawn = Run([&] {
      rows = Drawn("CommandButton");
      return rows.size() == items.size();
    });
    EXPECT_TRUE(drawn) << rows.size() << " of " << items.size() << " rows drawn";
    if (!drawn) return false;
    ClickButton(rows[static_cast<size_t>(row - items.begin())]);
    return true;
  }

  std::unique_ptr<dav::Window> window_;
  // The frames are drawn once the sortie is open: the screens' buttons
  // take the pointer where they were drawn. The stage's start-up runs
  // undrawn, which keeps the test's time down.
  bool drawn_ = false;
};

// Every group placed and the screen closed, the banner shows the start
// prompt of the keys. A click on a free cell moves the cursor there; the
// warship is chosen by clicking it, its menu's sortie row reopens the
// screen at its point, and the screen's start button starts the stage.
TEST_F(StageSortieClickTest, AMouseOnlyPlayerReopensTheScreenAndStartsTheStage) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  const uint16_t group = FirstShipGroup();
  ASSERT_NE(group, PlayerSallyOperation::kNoGroup);
  ASSERT_NO_FATAL_FAILURE(StartSortie());
  ASSERT_NO_FATAL_FAILURE(PlaceByScreen(group));
  Unit* warship = UnitOf(PlayerGroup(group)->getWarship());
  ASSERT_NE(warship, nullptr);
  TMap::Map* map = warship->map;
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(Screen(), nullptr);
  const auto* header =
      dynamic_cast<PlayerSallyHeader*>(Map()->FindTask(PlayerSallyOperation::kHeaderType));
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->IsStageStartVisible());

  // A click on a free cell beside the warship only moves the cursor.
  CellPos free{static_cast<int16_t>(warship->cell.x), static_cast<int16_t>(warship->cell.y + 2)};
  if (map->GetCellAt(free.x, free.y) == nullptr ||
      map->GetCellAt(free.x, free.y)->occupant != nullptr)
    free.y = static_cast<int16_t>(warship->cell.y - 2);
  ASSERT_NE(map->GetCellAt(free.x, free.y), nullptr);
  ASSERT_EQ(map->GetCellAt(free.x, free.y)->occupant, nullptr);
  ClickCell(free);
  ASSERT_TRUE(Run([&] { return map->GetCursorCell() == free && map->IsCursorIdle(true); }))
      << "cursor at " << map->GetCursorCell().x << "," << map->GetCursorCell().y;
  EXPECT_EQ(OpenMenu(), nullptr);
  EXPECT_EQ(Screen(), nullptr);

  // The first click on the warship brings the cursor, the second opens
  // its menu, whose sortie row reopens the screen at the warship's point.
  ClickCell(warship->cell);
  ASSERT_TRUE(
      Run([&] { return map->GetCursorCell() == warship->cell && map->IsCursorIdle(true); }));
  EXPECT_EQ(OpenMenu(), nullptr);
  CommandMenu* menu = OpenMenuByClicks(map, warship->cell);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetOwner(), warship);
  ASSERT_TRUE(ClickMenuRow(menu, PlayerSallyOperation::kCommandToPoint));
  PlayerSally* screen = nullptr;
  ASSERT_TRUE(Run([&] {
    screen = Screen();
    return screen != nullptr && screen->state == PlayerSally::kStateInput;
  }));
  ASSERT_NE(screen->currentPoint, nullptr);
  EXPECT_TRUE(screen->currentPoint->Contains(warship->cell.x, warship->cell.y));

  // The start button ends the sortie and the first phase begins.
  const std::vector<LayoutAnime::DrawnButton> start = Drawn("StageStartButton");
  ASSERT_EQ(start.size(), 1u) << "the screen's start button takes the pointer";
  ClickButton(start[0]);
  ASSERT_TRUE(Run([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }))
      << "step " << (Operation() != nullptr ? Operation()->GetStep() : -1);
  EXPECT_EQ(Operation(), nullptr);
  EXPECT_EQ(UnitOf(PlayerGroup(group)->getWarship()), warship);
  EXPECT_EQ(warship->map, map);
}

// Two ordinary groups stand on the two group points; the screen at the
// first point decides the second group there, displacing the first: the
// two change points, each warship with its group aboard, and the stage
// holds neither twice.
TEST_F(StageSortieClickTest, TwoPlacedGroupsChangePoints) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  const uint16_t first = FirstShipGroup();
  ASSERT_NE(first, PlayerSallyOperation::kNoGroup);
  // A second ordinary group: a warship of the same kind and captain.
  uint16_t second = PlayerSallyOperation::kNoGroup;
  for (uint16_t g = 0; g < PlayerSallyOperation::kGroupCount; ++g) {
    const Military::Group* group = PlayerGroup(g);
    if (second == PlayerSallyOperation::kNoGroup && group != nullptr && !group->isRaid() &&
        group->getWarship() == nullptr && group->countRaidMembers() == 0)
      second = g;
  }
  ASSERT_NE(second, PlayerSallyOperation::kNoGroup) << "no free group in the sample pool";
  {
    Military::Buffers* pool = Military::Buffers::get(0);
    const Military::Member* model = PlayerGroup(first)->getWarship();
    Military::Member* member = pool->allocMember();
    Military::Machine* machine = pool->allocMachine();
    machine->setSpec(Database::FindMachineSpec(model->getMachine()->getSpecId()), false);
    member->setMachine(machine, false, nullptr, false);
    Military::Character* captain = pool->allocCharacter();
    captain->setSpec(Database::FindCharacterSpec(model->getPilot()->getSpecId()), false);
    member->setCharacter(captain, 0, false);
    PlayerGroup(second)->setArmy(Army::get(0));
    PlayerGroup(second)->setWarship(member);
    ASSERT_TRUE(PlayerGroup(second)->isPlayerDeployable());
  }
  // A second point for ordinary groups on the first map: a free cell on
  // the diagonal of the sample's group point, so that the warship finds
  // the same ground under it there.
  ASSERT_NO_FATAL_FAILURE(StartSortie([](Stage* stage) {
    TMap::Map* map = stage->GetMap(0);
    std::vector<SortiePosition>& positions = map->GetInfo().sortiePositions;
    const auto group = std::find_if(positions.begin(), positions.end(),
                                    [](const SortiePosition& p) { return p.slot == 0; });
    ASSERT_NE(group, positions.end());
    const SortiePosition first = *group;
    for (int step = 1; step < 6; ++step) {
      const int x = first.x + step;
      const int y = first.y - step;
      const Cell* cell = map->GetCellAt(x, y);
      const Cell* ahead = map->GetCellAt(x, y - 1);
      if (cell == nullptr || ahead == nullptr || cell->occupant != nullptr ||
          ahead->occupant != nullptr)
        continue;
      positions.push_back(
          {static_cast<uint8_t>(x), static_cast<uint8_t>(y), first.direction, 0, 0});
      return;
    }
    FAIL() << "no free cell for a second group point";
  }));
  PlayerSallyOperation* op = Operation();
  SallyPoint* pointA = Screen()->currentPoint;
  ASSERT_NE(pointA, nullptr);
  SallyPoint* pointB = nullptr;
  for (const auto& p : op->GetPoints()) {
    if (pointB == nullptr && p.get() != pointA && p->map == pointA->map && p->isNormal != 0)
      pointB = p.get();
  }
  ASSERT_NE(pointB, nullptr) << "the sample stage has a second group point";

  // The first group at A by the screen, the second at B.
  ASSERT_NO_FATAL_FAILURE(PlaceByScreen(first));
  op->SetCurrentGroup(second);
  ASSERT_NE(op->DeployGroupAt(pointB, false), nullptr);
  const auto at = [](const Unit* unit, const SallyPoint* point) {
    return unit != nullptr && unit->map == point->map && unit->cell == CellPos{point->x, point->y};
  };
  const auto warshipOf = [&](uint16_t g) { return UnitOf(PlayerGroup(g)->getWarship()); };
  ASSERT_TRUE(Run([&] { return at(warshipOf(first), pointA) && at(warshipOf(second), pointB); }));
  for (int i = 0; i < 30; ++i) EventFrame();
  const auto aboard = [](const Unit* ship) {
    std::vector<Unit*> units;
    const_cast<Unit*>(ship)->CollectGroupUnits(&units);
    return units.size();
  };
  const size_t crewFirst = aboard(warshipOf(first));
  const size_t crewSecond = aboard(warshipOf(second));
  const auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  const size_t stageUnits = stage->GetUnits().size();

  // The screen at A decides the second group: the rules name the first
  // group to displace and B as the second group's point.
  CommandMenu* menu = OpenMenuByClicks(pointA->map, CellPos{pointA->x, pointA->y});
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetOwner(), warshipOf(first));
  ASSERT_TRUE(ClickMenuRow(menu, PlayerSallyOperation::kCommandToPoint));
  ASSERT_TRUE(
      Run([&] { return Screen() != nullptr && Screen()->state == PlayerSally::kStateInput; }));
  ASSERT_EQ(Screen()->currentPoint, pointA);
  const SallyRules::Confirmation decided =
      SallyRules(Screen()->points, pointA, second, op->GetSallyFlags()).GetConfirmMessage();
  EXPECT_EQ(decided.otherGroupIndex, static_cast<int16_t>(first));
  EXPECT_EQ(decided.otherPoint, pointB);
  ASSERT_NO_FATAL_FAILURE(PlaceByScreen(second));

  EXPECT_TRUE(at(warshipOf(second), pointA));
  EXPECT_TRUE(at(warshipOf(first), pointB));
  EXPECT_EQ(aboard(warshipOf(first)), crewFirst);
  EXPECT_EQ(aboard(warshipOf(second)), crewSecond);
  EXPECT_EQ(stage->GetUnits().size(), stageUnits);
  EXPECT_NE(op->GetSallyFlags() & SortieHost::kPlaced, 0);
}

// A raid member chosen for a change of places is drawn by the change
// itself: translucent, at the cursor, above every other piece, and not
// by the map on its own cell.
TEST_F(StageSortieClickTest, TheChosenRaidMemberIsDrawnAtTheCursor) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  ASSERT_NO_FATAL_FAILURE(StartSortie());
  ASSERT_NE(PlaceFirstGroup(), nullptr);
  uint16_t raidGroup = PlayerSallyOperation::kNoGroup;
  for (uint16_t g = 0; g < PlayerSallyOperation::kGroupCount; ++g) {
    const Military::Group* group = PlayerGroup(g);
    if (raidGroup == PlayerSallyOperation::kNoGroup && group != nullptr && group->isRaid() &&
        group->countRaidMembers() > 0)
      raidGroup = g;
  }
  ASSERT_NE(raidGroup, PlayerSallyOperation::kNoGroup) << "the sample game has a raid group";
  PlayerSallyOperation* op = Operation();
  SallyPoint* raidPoint = nullptr;
  for (const auto& p : op->GetPoints()) {
    if (raidPoint == nullptr && p->isRaid != 0) raidPoint = p.get();
  }
  ASSERT_NE(raidPoint, nullptr);
  ASSERT_GE(raidPoint->cells.size(), 2u);
  op->SetCurrentGroup(raidGroup);
  ASSERT_NE(op->DeployGroupAt(raidPoint, true), nullptr);
  const auto raidSally = [&] {
    return dynamic_cast<PlayerRaidSally*>(Map()->FindTask(PlayerRaidSally::kTypeId));
  };
  ASSERT_TRUE(Run(
      [&] { return raidSally() != nullptr && raidSally()->state == PlayerRaidSally::kStateList; }));
  // The list's decide button confirms the member on the point's first cell.
  ASSERT_EQ(raidSally()->cursorSlot, PlayerRaidSally::kDecideSlot);
  EventFrame(Input::kConfirm);
  Unit* member = UnitOf(PlayerGroup(raidGroup)->getOccupiedTeamMember(1));
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(Run([&] { return raidSally() == nullptr && member->IsPlaced(); }));
  TMap::Map* map = raidPoint->map;
  const SallyCell free = raidPoint->cells[1];
  ASSERT_EQ(member->cell, (CellPos{raidPoint->cells[0].x, raidPoint->cells[0].y}));

  op->RaidReplaceAt(member);
  const auto replacing = [&] {
    return dynamic_cast<RaidGroupReplace*>(Map()->FindTask(RaidGroupReplace::kTypeId));
  };
  ASSERT_TRUE(Run([&] {
    return replacing() != nullptr && replacing()->state == RaidGroupReplace::kStateChoose;
  }));
  const CellPos target{free.x, free.y};
  FocusCameraOnCell(target, false, true);
  map->MoveCursorTo(target, 0.1f, false);
  ASSERT_TRUE(Run([&] { return map->GetCursorCell() == target && map->IsCursorIdle(true); }));
  for (int i = 0; i < 3; ++i) EventFrame();
  constexpr uint8_t kShown = Unit::kDrawVisible | Unit::kDrawSquares;
  EXPECT_EQ(member->drawFlags & kShown, 0) << "the map leaves it undrawn";
  const KomaPlayer* piece = member->mainPiece.get();
  ASSERT_NE(piece, nullptr);
  EXPECT_GT(piece->GetLastDrawCount(), 0);
  const float grid = GetMapConstants().gridSize;
  const dav::math::Vector3 adjust = piece->GetPose(piece->GetDirection()).adjustPosition;
  EXPECT_NEAR(piece->GetPosition().x - adjust.x, (static_cast<float>(target.x) + 0.5f) * grid,
              1e-2f);
  EXPECT_FLOAT_EQ(piece->GetColor()[3], RaidGroupReplace::kChosenAlpha);
  for (const auto& other : dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage))->GetUnits()) {
    if (other == nullptr || other.get() == member || !other->IsPlaced() || other->map != map ||
        other->mainPiece == nullptr || other->mainPiece->GetLastDrawCount() == 0)
      continue;
    EXPECT_GT(piece->GetDrawPriority(), other->mainPiece->GetDrawPriority())
        << other->settings.label;
  }
  // Backed out, the map draws it on its cell again.
  EventFrame(Input::kCancel);
  ASSERT_TRUE(Run([&] { return replacing() == nullptr; }));
  for (int i = 0; i < 3; ++i) EventFrame();
  EXPECT_EQ(member->drawFlags & kShown, kShown);
  EXPECT_GT(piece->GetLastDrawCount(), 0);
  EXPECT_NEAR(piece->GetPosition().x - adjust.x,
              (static_cast<float>(raidPoint->cells[0].x) + 0.5f) * grid, 1e-2f);
}

// The status key released on an empty cell opens the whole map at the top
// right, below the sortie banner: the map's picture with the placed
// warship as a block of its side's colour. Cancel closes it and, nothing
// moved, the cursor stays; a direction key pans, and on closing with the
// status key the cursor jumps to the middle of the view; a secondary click
// closes it as well.
TEST_F(StageSortieClickTest, TheStatusKeyOnAnEmptyCellShowsTheWholeMap) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  // The message log's layout, which the game reads from its common
  // package: the log could open on the same key.
  const std::string logPackage = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(logPackage.data()),
                                            logPackage.size(), CommonLayout::Backlog::kPackageName);
  struct LogLayoutDown {
    ~LogLayoutDown() {
      LayoutAnime::GetGlobalManager().RemoveLayout(CommonLayout::Backlog::kPackageName, false);
    }
  } logLayoutDown;
  ASSERT_NO_FATAL_FAILURE(StartSortie());
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  ASSERT_TRUE(Run([&] { return TMap::Backlog::Find()->PollLayout(); }));
  Unit* warship = nullptr;
  ASSERT_NO_FATAL_FAILURE(warship = PlaceFirstGroup());
  ASSERT_NE(warship, nullptr);
  TMap::Map* map = warship->map;
  ASSERT_NE(map, nullptr);
  // The cursor clicked to an empty cell near the warship that is not the
  // middle of the view (else closing without a move would not show).
  CellPos free = CellPos::None();
  for (const CellPos d : {CellPos{0, 2}, CellPos{0, -2}, CellPos{2, 0}, CellPos{-2, 0},
                          CellPos{2, 2}, CellPos{-2, -2}, CellPos{2, -2}, CellPos{-2, 2}}) {
    const CellPos at{static_cast<int16_t>(warship->cell.x + d.x),
                     static_cast<int16_t>(warship->cell.y + d.y)};
    const Cell* cell = map->GetCellAt(at.x, at.y);
    if (cell == nullptr || cell->occupant != nullptr) continue;
    ClickCell(at);
    ASSERT_TRUE(Run([&] { return map->GetCursorCell() == at && map->IsCursorIdle(true); }));
    for (int i = 0; i < 10; ++i) EventFrame();
    if (ViewCentre() != at) {
      free = at;
      break;
    }
  }
  ASSERT_NE(free, CellPos::None()) << "every empty cell near the warship is the view's middle";

  const MiniMapPlacement panel = PlaceMiniMap(*map, true);
  EXPECT_EQ(panel.width, (map->GetXMax() - map->GetXMin() + 1) * 12.0f);
  EXPECT_EQ(panel.left + panel.width, 1900.0f);
  EXPECT_EQ(panel.top, 180.0f);
  const auto cellPoint = [&](CellPos cell) {
    return std::pair{panel.left + (cell.x - map->GetXMin()) * 12.0f + 6.0f,
                     panel.top + (cell.y - map->GetYMin()) * 12.0f + 6.0f};
  };
  const auto [shipX, shipY] = cellPoint(warship->cell);
  const std::array<int, 3> before = Pixel(shipX, shipY);

  Tap(SDL_SCANCODE_X);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() != nullptr; }));
  EXPECT_FALSE(IsMiniMapClosed());
  EXPECT_EQ(Map()->GetFocusTask(), OpenMiniMap());
  EXPECT_EQ(OpenMiniMap()->GetMap(), map);
  EXPECT_FALSE(TMap::Backlog::Find()->IsShowing()) << "the key is the map's here";
  const std::array<float, 4> side = warship->GetSideColor();
  const std::array<int, 3> ship = Pixel(shipX, shipY);
  EXPECT_NE(ship, before);
  for (size_t c = 0; c < 3; ++c)
    EXPECT_NEAR(ship[c], std::lround(side[c] * side[3] * 255.0f), 3) << "channel " << c;

  // Cancel with nothing moved: the cursor stays.
  Tap(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() == nullptr; }));
  EXPECT_TRUE(IsMiniMapClosed());
  EXPECT_EQ(map->GetCursorCell(), free);
  EXPECT_EQ(Pixel(shipX, shipY), before);

  // Panned with a direction key, closed with the status key.
  Tap(SDL_SCANCODE_X);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() != nullptr; }));
  const dav::math::Vector3 camera = GetCameraControl()->GetStoredPosition();
  Hold(SDL_SCANCODE_LEFT, 20);
  EXPECT_TRUE(OpenMiniMap()->IsMoved());
  EXPECT_EQ(map->GetCursorCell(), free) << "the cursor waits for the closing";
  const bool panned = !(GetCameraControl()->GetStoredPosition() == camera);
  Tap(SDL_SCANCODE_X);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() == nullptr; }));
  CellPos centre = ViewCentre();
  centre = {std::clamp(centre.x, map->GetXMin(), map->GetXMax()),
            std::clamp(centre.y, map->GetYMin(), map->GetYMax())};
  EXPECT_EQ(map->GetCursorCell(), centre) << "camera panned: " << panned;
  EXPECT_NE(map->GetCursorCell(), free);

  // A secondary click closes it too.
  ClickCell(free);
  ASSERT_TRUE(Run([&] { return map->GetCursorCell() == free && map->IsCursorIdle(true); }));
  Tap(SDL_SCANCODE_X);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() != nullptr; }));
  ClickSecondary(shipX, shipY);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() == nullptr; }));
  EXPECT_NE(Operation(), nullptr) << "the click closed nothing else";
}

// The shoulder keys switch the map under the minimap only when the options
// let them; the minimap then shows the map switched to.
TEST_F(StageSortieClickTest, TheMiniMapSwitchesMapsWhenTheOptionsAllow) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  ASSERT_NO_FATAL_FAILURE(StartSortie({}, PlayOnBothMaps));
  Unit* warship = nullptr;
  ASSERT_NO_FATAL_FAILURE(warship = PlaceFirstGroup());
  ASSERT_NE(warship, nullptr);
  auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  ASSERT_GE(stage->GetMapCount(), 2);
  ASSERT_EQ(stage->GetCurrentMapIndex(), 0);
  ASSERT_NE(stage->GetMap(1), nullptr);
  ASSERT_TRUE(stage->GetMap(1)->IsEnabled());
  // The cursor on an empty cell.
  TMap::Map* map = stage->GetMap(0);
  const CellPos free = FreeCellBeside(warship);
  ASSERT_NE(free, CellPos::None());
  ClickCell(free);
  ASSERT_TRUE(Run([&] { return map->GetCursorCell() == free && map->IsCursorIdle(true); }));
  Tap(SDL_SCANCODE_X);
  ASSERT_TRUE(Run([&] { return OpenMiniMap() != nullptr; }));

  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  const KeptOption restore{options, kSwitchPairOption, options.Get(kSwitchPairOption)};
  struct Case {
    uint8_t option;
    int32_t mapAfter;
  } cases[] = {{1, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << int(c.option));
    options.Set(kSwitchPairOption, c.option);
    Tap(SDL_SCANCODE_3);  // Right1
    for (int i = 0; i < 10; ++i) EventFrame();
    EXPECT_TRUE(Run([&] {
      return !stage->IsSwitchPending() && stage->GetBackground()->GetState() == Background::kShown;
    }));
    EXPECT_EQ(stage->GetCurrentMapIndex(), c.mapAfter);
    ASSERT_NE(OpenMiniMap(), nullptr);
    EXPECT_EQ(OpenMiniMap()->GetMap(), stage->GetMap(c.mapAfter));
    EXPECT_EQ(OpenMiniMap()->GetPicture(), stage->GetMiniMapPicture(c.mapAfter));
  }
  EXPECT_NE(stage->GetMiniMapPicture(1), nullptr);
  EXPECT_NE(stage->GetMiniMapPicture(1), stage->GetMiniMapPicture(0));
  // The minimap stays open: the map ends under it.
}

// The strip shows the stage's two maps once each, the current one chosen;
// a click on the other thumbnail switches the stage to it.
TEST_F(StageSortieClickTest, AClickedMapThumbnailSwitchesTheStage) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  ASSERT_NO_FATAL_FAILURE(StartSortie({}, PlayOnBothMaps));
  Unit* warship = nullptr;
  ASSERT_NO_FATAL_FAILURE(warship = PlaceFirstGroup());
  ASSERT_NE(warship, nullptr);
  auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  auto* strip = dynamic_cast<MiniMiniMap*>(Map()->FindTask(MiniMiniMap::kTypeId));
  ASSERT_NE(strip, nullptr) << "the stage makes the switcher";
  ASSERT_TRUE(Run([&] {
    return strip->GetState() == MiniMiniMap::kStrip && strip->GetAlpha() == 1.0f &&
           strip->GetSlideY() == 0.0f;
  }));
  EXPECT_EQ(strip->GetShownMaps(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(strip->GetSelected(), 0);

  std::vector<LayoutAnime::DrawnButton> maps;
  ASSERT_TRUE(Run([&] {
    maps = Drawn("MapButton");
    return maps.size() == 2;
  })) << maps.size()
      << " thumbnails take the pointer";
  std::sort(maps.begin(), maps.end(), [](const auto& a, const auto& b) { return a.left < b.left; });
  EXPECT_NEAR(maps[1].left - maps[0].left, LayoutSample::kMiniMiniMapPitch, 0.5f);
  // Each thumbnail shows its own map's picture.
  const auto middle = [](const LayoutAnime::DrawnButton& b) {
    return std::pair{(b.left + b.right) * 0.5f, (b.top + b.bottom) * 0.5f};
  };
  const auto [x0, y0] = middle(maps[0]);
  const auto [x1, y1] = middle(maps[1]);
  const std::array<int, 3> first = Pixel(x0, y0);
  const std::array<int, 3> second = Pixel(x1, y1);
  EXPECT_NE(first, second);

  ClickButton(maps[1]);
  ASSERT_TRUE(Run([&] {
    return stage->GetCurrentMapIndex() == 1 && !stage->IsSwitchPending() &&
           stage->GetBackground()->GetState() == Background::kShown;
  }));
  EXPECT_EQ(strip->GetSelected(), 1);
  EXPECT_NE(Operation(), nullptr) << "the click closed nothing else";
}

// On the player's first command the switch key held for less than a
// second does nothing; held longer it opens the column of the linked maps,
// the direction keys choose among them, and the key's release switches
// the stage to the map chosen.
TEST_F(StageSortieClickTest, HoldingTheSwitchKeyChoosesAmongTheLinkedMaps) {
  ASSERT_NO_FATAL_FAILURE(ApplySampleNewGame());
  // The frames as the game runs them (each drawn frame ends), undrawn
  // until the player's phase.
  StartRoot();
  for (int i = 0; i < 12 && Map() == nullptr; ++i) {
    EventFrame(Input::kConfirm);
    EventFrame();
  }
  ASSERT_NE(Map(), nullptr);
  ASSERT_TRUE(Run([&] { return TMapTest::IsPlayerPhaseUnderWay(*Map()); }));
  drawn_ = true;
  auto* stage = dynamic_cast<Stage*>(Map()->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  auto* strip = dynamic_cast<MiniMiniMap*>(Map()->FindTask(MiniMiniMap::kTypeId));
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(
      Run([&] { return strip->GetState() == MiniMiniMap::kStrip && strip->GetAlpha() == 1.0f; }));
  ASSERT_EQ(stage->GetCurrentMapIndex(), 0);
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  const KeptOption restore{options, kSwitchPairOption, options.Get(kSwitchPairOption)};
  // The first pair of switch keys.
  options.Set(kSwitchPairOption, 0);

  const int secondFrames = static_cast<int>(std::ceil(1.0f / kFrameSeconds));

  // Right1 held for about half a second opens nothing (its release is the
  // first command's own: it steps to the next map).
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushKey(Sdl(), SDL_SCANCODE_3, true);
  for (int i = 0; i < secondFrames / 2; ++i) EventFrame();
  EXPECT_GT(strip->GetHoldTime(), 0.0f);
  EXPECT_EQ(strip->GetState(), MiniMiniMap::kStrip);
  native::testsupport::PushKey(Sdl(), SDL_SCANCODE_3, false);
  EventFrame();
  EXPECT_EQ(strip->GetHoldTime(), 0.0f);
  for (int i = 0; i < secondFrames; ++i) EventFrame();
  EXPECT_EQ(strip->GetState(), MiniMiniMap::kStrip);
  ASSERT_TRUE(Run([&] {
    return !stage->IsSwitchPending() && stage->GetBackground()->GetState() == Background::kShown;
  }));
  const int32_t before = stage->GetCurrentMapIndex();
  const int32_t other = 1 - before;

  // Held past the second: the column opens.
  native::testsupport::PushFocus(Sdl(), true);
  native::testsupport::PushKey(Sdl(), SDL_SCANCODE_3, true);
  ASSERT_TRUE(Run([&] { return strip->GetState() == MiniMiniMap::kLinkView; }));
  EXPECT_EQ(strip->GetLinkedMaps(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(strip->GetSelected(), before);
  // A direction key chooses the other map; the stage waits for the release.
  const SDL_Scancode step = other == 1 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP;
  native::testsupport::PushKey(Sdl(), step, true);
  EventFrame();
  native::testsupport::PushKey(Sdl(), step, false);
  ASSERT_TRUE(Run([&] { return strip->GetState() == MiniMiniMap::kLinkView; }));
  EXPECT_EQ(strip->GetSelected(), other);
  EXPECT_EQ(stage->GetCurrentMapIndex(), before);
  native::testsupport::PushKey(Sdl(), SDL_SCANCODE_3, false);
  ASSERT_TRUE(Run([&] {
    return strip->GetState() == MiniMiniMap::kStrip && stage->GetCurrentMapIndex() == other &&
           !stage->IsSwitchPending();
  }));
  EXPECT_TRUE(strip->GetLinkedMaps().empty());
}

}  // namespace
}  // namespace TMap
