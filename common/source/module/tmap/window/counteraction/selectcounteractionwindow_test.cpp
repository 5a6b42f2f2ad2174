#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/tutorialrequest.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/flow/phasechange.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/selectsupportunit.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/lockoneffectrenderer.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "engine/scenegraph/camera.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using Op = MapControllerOperation;
using Window = SelectCounterActionWindow;
constexpr float kCounterActionFrame = 1.0f / 59.94f;
constexpr auto kCounterActionWaitLimit = std::chrono::seconds(30);

// Layout updates until the package `name` is ready, 30 seconds of wall
// time at most.
bool LoadPackage(LayoutAnime::LayAniManager& layouts, const char* name) {
  return testsupport::RunFramesUntil([&] { return layouts.IsPackageReady(name); },
                                     [&] { layouts.UpdateNoInput(0.0f); }, kCounterActionWaitLimit);
}

// The player's unit P at (3, 3) of a 10 x 8 plain, attacked by the enemy E
// beside it; the battle's stack as the computer's attack builds it; the
// window on the sample layout, driven by frames of input through the
// input layer.
class SelectCounterActionWindowTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::vector<uint16_t>> cells(8, std::vector<uint16_t>(10, MoveTest::kPlainCell));
    ASSERT_NE(world_->Build(2, cells, Units()), nullptr);
    map_ = world_->GetMap();
    world_->GetStage()->SwitchMap(0);
    player_ = world_->Labelled("P");
    enemy_ = world_->Labelled("E");
    ASSERT_NE(player_, nullptr);
    ASSERT_NE(enemy_, nullptr);
    map_->SetCursorCell(player_->cell);
    camera_ = std::make_unique<CameraControl>(&cameraNode_);
    SetCameraControl(camera_.get());
    TutorialQueue().clear();
    UseHeldButtons();
    PutWindowParts();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    const std::pair<const char*, std::string> packages[] = {
        {Window::kLayoutName, LayoutSample::BuildCounterWindowPackage()},
        {SelectWeaponWindow::kLayoutName, LayoutSample::BuildSelectWeaponWindowPackage()},
        {"command", LayoutSample::BuildCommandPackage("command")}};
    for (const auto& [name, zip] : packages) {
      layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(), name);
      ASSERT_TRUE(LoadPackage(layouts, name)) << name;
    }
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SetPhaseFlowFactories({});
    MoveStageTest::TearDown();
    camera_.reset();
    TutorialQueue().clear();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(Window::kLayoutName, true);
    layouts.RemoveLayout(SelectWeaponWindow::kLayoutName, true);
    layouts.RemoveLayout("command", true);
    layouts.ResetTextureCache();
  }

  // P (alone in its group) attacked by E beside it.
  virtual std::vector<MoveTest::MoveUnitRecord> Units() const {
    return {{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P", "G1300C00100"},
            {3, true, false, MoveTest::kEnemyUnit, 3, 4, "E", "G1300C00200"}};
  }
  void Frame(uint32_t held) {
    held_ = held;
    RunInputFrame(kCounterActionFrame);
  }
  void Press(uint32_t bit) {
    Frame(bit);
    Frame(0);
  }
  template <typename Pred>
  bool RunUntil(Pred done) {
    return testsupport::RunFramesUntil([&] { return static_cast<bool>(done()); },
                                       [this] { Frame(0); }, kCounterActionWaitLimit);
  }
  bool Live(const Task* task) const { return registry_.IsTaskAlive(task); }
  template <typename T>
  T* Find(uint16_t type) const {
    return dynamic_cast<T*>(registry_.FindTask(type));
  }
  // The stack of E's attack on `target` and the window over it.
  Window* Open(Unit* target) {
    AttackChoice choice;
    choice.attacker = enemy_;
    choice.target = target;
    choice.weapon = enemy_->GetUsableWeapon(1);
    stack_ = AddBattleStack(choice);
    auto* window = new Window(target, enemy_, stack_);
    registry_.AddTask(window, Task::kPriorityLast);
    return window;
  }
  // The list slid in and the camera still: it reads input.
  bool Settled(const SelectWeaponWindow* weapons) const {
    return weapons->IsActive() && !weapons->IsSliding() &&
           registry_.FindTask(CameraAction::kTypeMove) == nullptr;
  }
  bool Choosing(const Window* window) const {
    return Live(window) && window->GetWindowState() == Window::kChoosing &&
           registry_.FindTask(CameraAction::kTypeMove) == nullptr;
  }
  const BattleStackEntry* Defender() const { return stack_->GetTargetSideEntry(0); }
  // A text node of the window's unit panel ("<none>" without it).
  static std::string Text(const char* name) {
    LayoutAnime::LayAniPackage* counter =
        LayoutAnime::GetGlobalManager().FindPackage(Window::kLayoutName);
    auto* node = counter != nullptr ? counter->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
                                          Window::kLayoutName, name)
                                    : nullptr;
    return node != nullptr && node->GetText() != nullptr ? node->GetText() : "<none>";
  }
  static LayoutAnime::LayoutNodeLoop* AbilityLines() {
    LayoutAnime::LayAniPackage* counter =
        LayoutAnime::GetGlobalManager().FindPackage(Window::kLayoutName);
    return counter != nullptr ? counter->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(
                                    Window::kLayoutName, "AbilityLoop")
                              : nullptr;
  }
  // The cursor moved to the choice of `kind` with the keys.
  void MoveTo(Window* window, uint8_t kind) {
    for (size_t i = 0; i < window->GetChoices().size(); ++i) {
      if (window->GetChoices()[static_cast<size_t>(window->GetCursor())].kind == kind) return;
      Press(Op::kPadDown);
    }
    FAIL() << "no choice of kind " << int{kind};
  }

  // The support menu's items once it is open; empty while none is.
  std::vector<uint16_t> MenuItems() const {
    auto* menu = Find<CommandMenu>(CommandMenu::kTypeId);
    if (menu == nullptr || !menu->IsOpened() || menu->GetState() == Task::kEnded) return {};
    std::vector<uint16_t> ids;
    for (const CommandMenu::Item& item : menu->GetItems()) ids.push_back(item.id);
    return ids;
  }
  // The open menu's item `id`: the cursor steps down to it and decides.
  void Choose(uint16_t id) {
    ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
    const std::vector<uint16_t> ids = MenuItems();
    const auto at = std::find(ids.begin(), ids.end(), id);
    ASSERT_NE(at, ids.end()) << id;
    for (auto i = ids.begin(); i != at; ++i) Press(Op::kPadDown);
    Press(Op::kPadDecide);
  }
  // The cursor and the camera at rest (camera moves hold the input).
  bool Still() const {
    return map_->IsCursorIdle(true) && registry_.FindTask(MoveCursor::kTypeId) == nullptr &&
           registry_.FindTask(CameraAction::kTypeMove) == nullptr &&
           registry_.FindTask(CameraAction::kTypeZoom) == nullptr;
  }
  // In the support pick, the shoulder button jumps to `unit`; decide.
  void Pick(Unit* unit) {
    SelectSupportUnit* pick = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      pick = Find<SelectSupportUnit>(SelectSupportUnit::kTypeId);
      return pick != nullptr && Still();
    }));
    // The game's root holds the stage the pick finds; this one does not.
    pick->SetStage(world_->GetStage());
    for (int i = 0; i < 8 && pick->GetPicked() != unit; ++i) {
      Press(Op::kPadNextA);
      ASSERT_TRUE(RunUntil([&] { return Still(); }));
      Frame(0);
    }
    ASSERT_EQ(pick->GetPicked(), unit);
    Press(Op::kPadDecide);
  }
  // The target side's units and reactions, in order.
  std::vector<std::pair<const Unit*, uint8_t>> Targets() const {
    std::vector<std::pair<const Unit*, uint8_t>> out;
    for (const BattleStackEntry& e : stack_->GetStack().targets)
      out.emplace_back(dynamic_cast<const Unit*>(e.unit), e.action);
    return out;
  }

  Unit* player_ = nullptr;
  Unit* enemy_ = nullptr;
  BattleUnitStack* stack_ = nullptr;
  dav::Camera cameraNode_;
  std::unique_ptr<CameraControl> camera_;
};

TEST_F(SelectCounterActionWindowTest, TheCursorWritesTheReactionAndDecideOpensItsNextStep) {
  Window* window = Open(player_);
  const std::vector<CounterChoice> expected = BuildCounterChoices(player_);
  ASSERT_GE(expected.size(), 2u) << "the sample unit can counter and evade";
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_EQ(TutorialQueue().size(), 1u) << "the first time, the reactions are explained";
  // The attacker is framed by the lock-on mark, the map around the list has
  // darkened fully with the fade, and the panel's name runs as a marquee.
  ASSERT_NE(window->GetLockOn(), nullptr);
  ASSERT_EQ(window->GetLockOn()->GetTargets().size(), 1u);
  EXPECT_EQ(window->GetLockOn()->GetTargets()[0].unit, enemy_);
  ASSERT_NE(window->GetDarkRenderer(), nullptr);
  EXPECT_FLOAT_EQ(window->GetDarkRenderer()->alpha, 1.0f);
  EXPECT_NE(window->GetNameMarquee(), nullptr);
  // The panel over the list is the forecast's unit panel for P: its name,
  // HP and EN, no weapon line, six ability lines.
  {
    LayoutAnime::LayAniPackage* counter =
        LayoutAnime::GetGlobalManager().FindPackage(Window::kLayoutName);
    ASSERT_NE(counter, nullptr);
    const char* name = player_->GetUnitRecord()->getName();
    EXPECT_EQ(Text("UnitName"), name != nullptr ? name : "");
    EXPECT_EQ(Text("HPValue"), ToFullWidthNumber(player_->GetHp(), 0));
    EXPECT_EQ(Text("ENValue"), ToFullWidthNumber(player_->GetEn(), 0));
    EXPECT_FALSE(counter->FindNode(Window::kLayoutName, "IsEnableWeapon")->IsVisible());
    ASSERT_NE(AbilityLines(), nullptr);
    EXPECT_EQ(AbilityLines()->GetLoopCount(), 6);
  }
  ASSERT_EQ(window->GetChoices().size(), expected.size());
  EXPECT_EQ(window->GetCursor(), 0);
  EXPECT_EQ(Defender()->action, CounterActionKind::Counter);
  int32_t help = 0;
  int32_t hide = 0;
  window->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, 5470);

  // Each choice under the cursor is written at once, with its help line;
  // the cursor wraps round the list.
  for (size_t step = 1; step <= expected.size(); ++step) {
    Press(Op::kPadDown);
    const CounterChoice& c = expected[step % expected.size()];
    EXPECT_EQ(Defender()->action, c.kind) << "step " << step;
    EXPECT_FALSE(Defender()->weapon) << "no weapon before one is chosen";
    window->GetInformationMessageId(&help, &hide);
    EXPECT_EQ(help, GetCounterHelpLine(c.kind)) << "step " << step;
  }
  Press(Op::kPadUp);
  EXPECT_EQ(window->GetCursor(), static_cast<int>(expected.size()) - 1);

  // Evade: the forecast opens over the evade written in the stack; backing
  // out of it returns to the choices with the entrance replayed.
  MoveTo(window, CounterActionKind::Evade);
  Press(Op::kPadDecide);
  auto* forecast = Find<BattleConfirmation>(BattleConfirmation::kType);
  ASSERT_NE(forecast, nullptr);
  EXPECT_EQ(Defender()->action, CounterActionKind::Evade);
  EXPECT_EQ(window->GetWindowState(), Window::kWaiting);
  window->GetInformationMessageId(&help, &hide);
  EXPECT_EQ(help, -1);
  // The forecast takes input once its panel has turned.
  ASSERT_TRUE(RunUntil([&] { return forecast->GetStep() == 3; }));
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_EQ(Find<BattleConfirmation>(BattleConfirmation::kType), nullptr);
  EXPECT_TRUE(Live(stack_)) << "the window keeps the stack for the next try";
  EXPECT_TRUE(window->GetHistory().empty());

  // Counter: the weapon list for P with E as its fixed target; cancelling
  // it returns to the choices.
  MoveTo(window, CounterActionKind::Counter);
  Press(Op::kPadDecide);
  auto* weapons = Find<SelectWeaponWindow>(SelectWeaponWindow::kTargetChosenTypeId);
  if (weapons == nullptr) weapons = Find<SelectWeaponWindow>(AttackWeaponSource::kTypeId);
  ASSERT_NE(weapons, nullptr);
  EXPECT_EQ(weapons->GetOwner(), player_);
  ASSERT_TRUE(RunUntil([&] { return Settled(weapons); }));
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_FALSE(Defender()->weapon);

  // Counter again and a weapon chosen: it is written with the reaction and
  // the forecast opens; confirming it starts the battle, which ends the
  // window.
  Press(Op::kPadDecide);
  weapons = Find<SelectWeaponWindow>(AttackWeaponSource::kTypeId);
  ASSERT_NE(weapons, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Settled(weapons); }));
  const Military::MachineWeapon chosen = weapons->GetSelectedWeapon();
  ASSERT_TRUE(chosen) << "the sample unit reaches E";
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return Find<BattleConfirmation>(BattleConfirmation::kType); }));
  EXPECT_EQ(Defender()->action, CounterActionKind::Counter);
  EXPECT_EQ(Defender()->weapon.spec.GetName(), chosen.spec.GetName());
  forecast = Find<BattleConfirmation>(BattleConfirmation::kType);
  ASSERT_TRUE(RunUntil([&] { return forecast->GetStep() == 3; }));
  Press(BattleConfirmation::kButtonOnMap);
  ASSERT_TRUE(RunUntil([&] { return !Live(window); }));
  EXPECT_NE(registry_.FindTask(TaskType::kBattleControl), nullptr);
}

TEST_F(SelectCounterActionWindowTest, AUnitOutsideThePlayersSideGetsTheForecastAtOnce) {
  // E's attack on a unit of its own side: nothing to ask, "no reaction"
  // written, no explanation asked for.
  Window* window = Open(enemy_);
  Frame(0);
  EXPECT_TRUE(window->GetChoices().empty());
  EXPECT_EQ(window->GetWindowState(), Window::kWaiting);
  ASSERT_EQ(window->GetHistory().size(), 1u);
  EXPECT_EQ(window->GetHistory().back(), Window::kReady);
  EXPECT_EQ(Defender()->action, CounterActionKind::None);
  EXPECT_NE(Find<BattleConfirmation>(BattleConfirmation::kType), nullptr);
  EXPECT_EQ(TutorialQueue().size(), 0u);
}

TEST_F(SelectCounterActionWindowTest, AWindowWhoseStackGoesAwayEndsWithoutWaiting) {
  Window* window = Open(player_);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  stack_->End();
  ASSERT_TRUE(RunUntil([&] { return !Live(window); }));
  // Without any stack the window ends at once.
  auto* orphan = new Window(player_, enemy_, nullptr);
  registry_.AddTask(orphan, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return !Live(orphan); }));
}

// P's machine wears a beam coat, which E's beam rifle meets; L's machine
// has a name too long for the panel's box. The forecast's panel is loaded
// too, to follow L into it.
class CounterPanelTest : public SelectCounterActionWindowTest {
 protected:
  // The panel shows the machines' names, measured in the language's
  // fonts: the names' string table, which the game loads with the
  // language, is found by the machine table again.
  static void SetUpTestSuite() {
    PrepareWorld("");
    if (world_ == nullptr) return;
    LanguageTest::LinkResidentTestFonts();
    Language::SetupFonts(Language::kJapanese);
    if (!Language::LoadTable("MachineSpecList")) return;
    size_t size = 0;
    const uint8_t* machines = Database::GetTable(Database::kMachineSpecList, &size);
    Database::CheckTable(Database::kMachineSpecList, machines, size);
  }
  static void TearDownTestSuite() {
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    MoveWorldTest::TearDownTestSuite();
    Language::UnloadTable("MachineSpecList");
  }
  void SetUp() override {
    SelectCounterActionWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string zip = LayoutSample::BuildBattleConfirmationPackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              BattleUnitStack::kLayoutName);
    ASSERT_TRUE(LoadPackage(layouts, BattleUnitStack::kLayoutName));
  }
  void TearDown() override {
    SelectCounterActionWindowTest::TearDown();
    LayoutAnime::GetGlobalManager().RemoveLayout(BattleUnitStack::kLayoutName, true);
  }
  std::vector<MoveTest::MoveUnitRecord> Units() const override {
    return {{0, true, false, kBeamCoatMachine, 3, 3, "P", "G1300C00100"},
            {0, true, false, kLongNameMachine, 6, 3, "L", "G1300C00100"},
            {3, true, false, MoveTest::kPlayerUnit, 3, 4, "E", "G1300C00200"},
            {3, true, false, MoveTest::kPlayerUnit, 6, 4, "E2", "G1300C00200"}};
  }
  // Frames for `seconds` of map time, drawn when `draw` (the forecast's
  // panel fills itself while it draws).
  void RunFor(float seconds, bool draw = false) {
    for (float t = 0.0f; t < seconds; t += kCounterActionFrame) {
      Frame(0);
      if (draw) registry_.DrawTasks(0);
    }
  }

  static constexpr const char* kBeamCoatMachine = "G1400U00200";
  static constexpr const char* kLongNameMachine = "G1300U03301";
};

TEST_F(CounterPanelTest, ThePanelShowsTheUnitsAbilityLinesAndRunsALongName) {
  constexpr uint16_t kBeamCoat = 200;
  ASSERT_TRUE(player_->GetUnitRecord()->hasActiveAbility(kBeamCoat));
  ASSERT_NE(player_->GetUnitRecord()->getName(), nullptr);
  Window* window = Open(player_);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_EQ(Text("UnitName"), player_->GetUnitRecord()->getName());
  EXPECT_EQ(Text("HPValue"), ToFullWidthNumber(player_->GetHp(), 0));
  ASSERT_TRUE(stack_->GetAttackerSideEntry(0)->weapon) << "E attacks with its beam rifle";

  // Line 0 lights for the coat against E's rifle; the lines without an
  // attacker stay dim. Each line is drawn by the window's own callback.
  LayoutAnime::LayoutNodeLoop* lines = AbilityLines();
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->GetLoopCount(), 6);
  const auto lineSwitch = [&] {
    auto* lit = LayoutAnime::GetGlobalManager()
                    .FindPackage(Window::kLayoutName)
                    ->FindNodeOfClass<LayoutAnime::LayoutNodeSwitch>(Window::kLayoutName,
                                                                     "IsEnableAbility");
    return lit != nullptr ? lit->GetSwitchIndex() : -1;
  };
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    lines->SetCurrentIndex(row);
    lines->CallItemCallback();
    EXPECT_EQ(lineSwitch(), row == 0 ? 1 : 0);
    EXPECT_EQ(Text("AbilityNumber0"), ToFullWidthNumber(row + 1, 0));
  }

  // A name that fits stays at rest.
  const CommonLayout::ScrollText* marquee = window->GetNameMarquee();
  ASSERT_NE(marquee, nullptr);
  const float rest = marquee->GetRestX();
  RunFor(3.0f);
  EXPECT_EQ(marquee->GetState(), CommonLayout::ScrollText::kIdle);
  EXPECT_FLOAT_EQ(marquee->GetNode()->GetPosition().x, rest);

  // The next attack is on L: its name overflows the box, waits at rest,
  // then slides left.
  stack_->End();
  ASSERT_TRUE(RunUntil([&] { return !Live(window); }));
  enemy_ = world_->Labelled("E2");
  Unit* longName = world_->Labelled("L");
  ASSERT_NE(longName, nullptr);
  window = Open(longName);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_EQ(Text("UnitName"), longName->GetUnitRecord()->getName());
  marquee = window->GetNameMarquee();
  ASSERT_NE(marquee, nullptr);
  EXPECT_GT(marquee->GetOverflow(), 0.0f);
  EXPECT_EQ(marquee->GetState(), CommonLayout::ScrollText::kWaitStart);
  EXPECT_FLOAT_EQ(marquee->GetNode()->GetPosition().x, marquee->GetRestX());
  RunFor(CommonLayout::ScrollText::kWaitSeconds + 0.5f);
  EXPECT_LT(marquee->GetNode()->GetPosition().x, marquee->GetRestX());
  // The layout stays with the layout manager: the window that ends puts
  // the name back where the next window's marquee takes it from.
  LayoutAnime::LayoutNodeText* nameNode = marquee->GetNode();
  stack_->End();
  ASSERT_TRUE(RunUntil([&] { return !Live(window); }));
  Frame(0);  // the ended window is taken out
  EXPECT_FLOAT_EQ(nameNode->GetPosition().x, rest);
  window = Open(longName);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));

  // In the forecast the stack's panel shows the name on L's half, in a
  // marquee of that half, at rest: its box there is wide enough.
  MoveTo(window, CounterActionKind::Evade);
  Press(Op::kPadDecide);
  auto* forecast = Find<BattleConfirmation>(BattleConfirmation::kType);
  ASSERT_NE(forecast, nullptr);
  ASSERT_TRUE(RunUntil([&] { return forecast->GetStep() == 3; }));
  registry_.DrawTasks(0);
  const CommonLayout::ScrollText* half = stack_->GetNameMarquee(true);
  ASSERT_NE(half, nullptr) << "L's half is the player's";
  LayoutAnime::LayoutNodeText* halfName = half->GetNode();
  ASSERT_NE(halfName, nullptr);
  EXPECT_EQ(std::string(halfName->GetText()), longName->GetUnitRecord()->getName());
  RunFor(CommonLayout::ScrollText::kWaitSeconds + 0.5f, true);
  EXPECT_EQ(half->GetState(), CommonLayout::ScrollText::kIdle);
  EXPECT_FLOAT_EQ(halfName->GetPosition().x, half->GetRestX());
}

// A team of the ship S's group: P attacked by E, its team mates M2 and M3
// close enough to strike E and to defend P.
class CounterSupportTest : public SelectCounterActionWindowTest {
 protected:
  std::vector<MoveTest::MoveUnitRecord> Units() const override {
    return {{0, true, false, MoveTest::kPlayerShip, 3, 3, "S", "G1300C00300"},
            {0, false, true, MoveTest::kPlayerUnit, 4, 3, "P", "G1300C00100"},
            {0, false, false, MoveTest::kPlayerUnit, 5, 4, "M2", "G1300C00100"},
            {0, false, false, MoveTest::kPlayerUnit, 5, 2, "M3", "G1300C00100"},
            {3, true, false, MoveTest::kEnemyUnit, 5, 3, "E", "G1300C00200"}};
  }
};

TEST_F(CounterSupportTest, SupportersJoinTheDefenderAndGoBackStepByStep) {
  using W = Window;
  using K = CounterActionKind;
  Unit* mate = world_->Labelled("M2");
  ASSERT_NE(mate, nullptr);
  Window* window = Open(player_);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_EQ(stack_->GetTargetCapacity(), 3) << "a unit of a team may call two supporters";
  const auto& defenders = window->GetSupportDefenseCandidates();
  ASSERT_NE(std::find(defenders.begin(), defenders.end(), mate), defenders.end());
  const auto& attackers = window->GetSupportAttackCandidates();
  ASSERT_NE(std::find(attackers.begin(), attackers.end(), mate), attackers.end())
      << "M2's weapon reaches E";

  // Evade: only support defence is offered; M2 defends in P's place, after
  // which no second defender is offered and the menu can step back.
  MoveTo(window, K::Evade);
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{W::kForecastCommand, W::kSupportDefenseCommand}));
  // The forecast previews a supporter only while the cursor is on a
  // support command.
  EXPECT_FALSE(stack_->IsSupportPreview()) << "the cursor opens on the forecast";
  Choose(W::kSupportDefenseCommand);
  EXPECT_TRUE(stack_->IsSupportPreview()) << "chosen on support defence";
  ASSERT_NO_FATAL_FAILURE(Pick(mate));
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_FALSE(stack_->IsSupportPreview()) << "the menu built anew opens on the forecast";
  using Targets_ = std::vector<std::pair<const Unit*, uint8_t>>;
  EXPECT_EQ(Targets(), (Targets_{{player_, K::Evade}, {mate, K::Defend}}));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{W::kForecastCommand, CommandMenu::kCloseCommand}));
  EXPECT_TRUE(window->GetSupportDefenseRemaining().empty() ||
              std::find(window->GetSupportDefenseRemaining().begin(),
                        window->GetSupportDefenseRemaining().end(),
                        mate) == window->GetSupportDefenseRemaining().end());

  // Cancel: M2 leaves and is offered again; cancel once more: back to the
  // choices.
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(Targets(), (Targets_{{player_, K::Evade}}));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{W::kForecastCommand, W::kSupportDefenseCommand}));
  Press(Op::kPadCancel);
  ASSERT_TRUE(RunUntil([&] { return Choosing(window); }));
  EXPECT_TRUE(window->GetHistory().empty());

  // Counter with a weapon: M2 strikes back beside P with its own weapon,
  // then S defends: the side is full (close and undo only); undo sends both
  // back to the lists.
  MoveTo(window, K::Counter);
  Press(Op::kPadDecide);
  auto* weapons = Find<SelectWeaponWindow>(AttackWeaponSource::kTypeId);
  ASSERT_NE(weapons, nullptr);
  ASSERT_TRUE(RunUntil([&] { return Settled(weapons); }));
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{W::kForecastCommand, W::kSupportAttackCommand,
                                                W::kSupportDefenseCommand}));
  Choose(W::kSupportAttackCommand);
  ASSERT_NO_FATAL_FAILURE(Pick(mate));
  ASSERT_TRUE(RunUntil([&] {
    weapons = Find<SelectWeaponWindow>(AttackWeaponSource::kTypeId);
    return weapons != nullptr && Settled(weapons);
  }));
  EXPECT_EQ(weapons->GetOwner(), mate);
  const Military::MachineWeapon mateWeapon = weapons->GetSelectedWeapon();
  Press(Op::kPadDecide);
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  ASSERT_EQ(Targets(), (Targets_{{player_, K::Counter}, {mate, K::Counter}}));
  EXPECT_TRUE(stack_->GetTargetSideEntry(0)->weapon);
  EXPECT_EQ(stack_->GetTargetSideEntry(1)->weapon.spec.GetName(), mateWeapon.spec.GetName());
  Unit* third = world_->Labelled("M3");
  Choose(W::kSupportDefenseCommand);
  ASSERT_NO_FATAL_FAILURE(Pick(third));
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(Targets(), (Targets_{{player_, K::Counter}, {mate, K::Counter}, {third, K::Defend}}));
  EXPECT_EQ(MenuItems(), (std::vector<uint16_t>{W::kForecastCommand, CommandMenu::kCloseCommand,
                                                W::kUndoCommand}));
  Choose(W::kUndoCommand);
  ASSERT_TRUE(RunUntil([&] { return !MenuItems().empty(); }));
  EXPECT_EQ(Targets(), (Targets_{{player_, K::Counter}}));
  const auto& a = window->GetSupportAttackRemaining();
  const auto& d = window->GetSupportDefenseRemaining();
  for (Unit* u : {mate, third}) {
    EXPECT_NE(std::find(a.begin(), a.end(), u), a.end()) << u->settings.label << " may strike";
    EXPECT_NE(std::find(d.begin(), d.end(), u), d.end()) << u->settings.label << " may defend";
  }

  // The forecast from the menu; the battle ends the window.
  Choose(W::kForecastCommand);
  auto* forecast = Find<BattleConfirmation>(BattleConfirmation::kType);
  ASSERT_TRUE(RunUntil([&] {
    forecast = Find<BattleConfirmation>(BattleConfirmation::kType);
    return forecast != nullptr && forecast->GetStep() == 3;
  }));
  Press(BattleConfirmation::kButtonOnMap);
  ASSERT_TRUE(RunUntil([&] { return !Live(window); }));
  EXPECT_NE(registry_.FindTask(TaskType::kBattleControl), nullptr);
}

}  // namespace
}  // namespace TMap
