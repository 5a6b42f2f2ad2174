#include "common/source/game/testsupport/campaignsteps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/game/testsupport/screenshot.h"
#include "common/source/module/briefing/briefingroom/briefingdevelop.h"
#include "common/source/module/briefing/briefingroom/briefingexchange.h"
#include "common/source/module/briefing/briefingroom/briefingproduct.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/briefingtrainchara.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/records.h"
#include "common/source/module/editbgm/editbgmlibrary.h"
#include "common/source/module/editbgm/editbgmreplace.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/editbgm/editbgmselect.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/editbgm/editbgmuser.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/gallery/gallerylist.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/galleryseries.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/groupdispatchtask.h"
#include "common/source/module/groupdispatch/groupdispatchviewmodel.h"
#include "common/source/module/groupdispatch/returndisplayer.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/topmenu/topmenusaveload.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/task/taskmanager.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/client/clientstorage.h"
#include "native/testsupport/inputevents.h"

namespace GameTest {
namespace {

using TitleScreen = Title::Title;

constexpr SDL_Scancode kConfirm = SDL_SCANCODE_RETURN;
constexpr SDL_Scancode kCancel = SDL_SCANCODE_BACKSPACE;
constexpr SDL_Scancode kUp = SDL_SCANCODE_UP;
constexpr SDL_Scancode kDown = SDL_SCANCODE_DOWN;
constexpr SDL_Scancode kRight = SDL_SCANCODE_RIGHT;
constexpr SDL_Scancode kStart = SDL_SCANCODE_RSHIFT;
constexpr SDL_Scancode kNextPane = SDL_SCANCODE_E;

// The top menu's rows.
constexpr int kRowManagement = 1;
constexpr int kRowDispatch = 2;
constexpr int kRowGallery = 4;
constexpr int kRowMusic = 5;
constexpr int kRowSaveLoad = 7;
// The management menu's entries.
constexpr int kEntryTraining = 4;
constexpr int kEntryDevelop = 7;
constexpr int kEntryExchange = 8;
// The sample campaign's quickest mission.
constexpr uint16_t kQuickestMission = 5;
constexpr int64_t kQuickestMissionSeconds = 60;

template <typename Task>
Task* SceneTask(int scene) {
  return static_cast<Task*>(
      TaskManager::Get().FindChild(Scene::GetTaskName(static_cast<Scene::Id>(scene))));
}

BriefingRoom::BriefingRoomTask* ManagementMenu() {
  return SceneTask<BriefingRoom::BriefingRoomTask>(Scene::kBriefingRoom);
}
template <typename Screen>
Screen* ManagementScreen(int id) {
  BriefingRoom::BriefingRoomTask* menu = ManagementMenu();
  return menu != nullptr ? dynamic_cast<Screen*>(menu->GetTask(id)) : nullptr;
}
BriefingRoom::BriefingTop* ManagementTop() {
  return ManagementScreen<BriefingRoom::BriefingTop>(BriefingRoom::kScreenTop);
}

SaveLoad::SaveLoadLayout* SaveLoadShown() {
  auto* menu = SceneTask<TopMenu::TopMenuTask>(Scene::kTopMenu);
  auto* host = menu != nullptr
                   ? static_cast<TopMenu::TopMenuSaveLoad*>(menu->GetTask(TopMenu::kScreenSaveLoad))
                   : nullptr;
  return host != nullptr ? host->GetScreen() : nullptr;
}
bool SaveMenuWaiting() {
  return SaveLoadShown() != nullptr &&
         SaveLoadShown()->GetState() == SaveLoad::SaveLoadLayout::kWaiting;
}
bool SaveListWaiting() {
  return SaveLoadShown() != nullptr &&
         SaveLoadShown()->GetList().GetState() == SaveLoad::SaveLoadList::kWaiting;
}

GroupDispatch::GroupDispatchViewModel* DispatchScreen() {
  auto* task = SceneTask<GroupDispatch::GroupDispatchTask>(Scene::kGroupDispatch);
  return task != nullptr ? &task->GetViewModel() : nullptr;
}
bool DispatchIn(int32_t state) {
  return DispatchScreen() != nullptr && DispatchScreen()->GetState() == state &&
         DispatchScreen()->IsTakingInput();
}

std::string LabelKey(const std::string& layout, const std::string& node) {
  return layout + "/" + node;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

CampaignSteps::CampaignSteps() {
  stopAtFailure_ = true;
  LayoutAnime::SetTextDrawObserver([this](const LayoutAnime::DrawnText& text) {
    if (!text.text.empty() && text.alpha > 0.01f) drawing_.insert(LabelKey(text.layout, text.node));
  });
}

void CampaignSteps::TearDown() {
  PlaySession::TearDown();
  LayoutAnime::SetTextDrawObserver({});
  Scene::SetSceneResultCode(Scene::kResultDefault);
  if (savedHome_.has_value()) setenv("HOME", savedHome_->c_str(), 1);
}

void CampaignSteps::Frame() {
  drawing_.clear();
  PlaySession::Frame();
  shown_.swap(drawing_);
}

bool CampaignSteps::Shows(const char* layout, const char* node) const {
  return shown_.count(LabelKey(layout, node)) != 0;
}

bool CampaignSteps::AwaitShown(const char* layout, const char* node) {
  return RunUntil([&] { return Shows(layout, node); });
}

bool CampaignSteps::PressWhileShown(SDL_Scancode key, const char* layout, const char* node,
                                    const std::function<bool()>& done) {
  int frame = 0;
  return RunUntil([&] {
    if (done()) return true;
    if (frame++ % 30 == 0 && Shows(layout, node)) PlaySession::Key(key);
    return done();
  });
}

bool CampaignSteps::PressUntil(SDL_Scancode key, const std::function<bool()>& done) {
  return PressWhile(
      key, [] { return true; }, done);
}

bool CampaignSteps::PressWhile(SDL_Scancode key, const std::function<bool()>& pressable,
                               const std::function<bool()>& done) {
  int frame = 0;
  return RunUntil([&] {
    if (done()) return true;
    if (frame++ % 30 == 0 && pressable()) PlaySession::Key(key);
    return done();
  });
}

void CampaignSteps::Settle(int frames) {
  for (int i = 0; i < frames && !HasFatalFailure(); ++i) Frame();
}

// ---- The top menu -----------------------------------------------------------------------

bool CampaignSteps::SceneRuns(int scene) {
  return GameTest::SceneRuns(static_cast<Scene::Id>(scene));
}

bool CampaignSteps::TopMenuTakesInput() { return GameTest::TopMenuTakesInput(); }

int CampaignSteps::TopMenuCursor() {
  return TopMenuTopShown() != nullptr ? TopMenuTopShown()->GetCursor() : -1;
}

void CampaignSteps::NewGameToTopMenu() {
  // The first-start message, the studio logo, the auto-save notice and
  // the title's start text, each taken with Confirm.
  int frame = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (TitleState() == TitleScreen::kMainMenu) return true;
    if (frame++ % 10 == 0 && ConfirmLeadsToTheTitleMenu()) PlaySession::Key(kConfirm);
    return TitleState() == TitleScreen::kMainMenu;
  })) << "title state "
      << TitleState();
  ASSERT_EQ(TitleShown()->GetCursor(), 0) << "on New game";
  PlaySession::Key(kConfirm);
  Checkpoint("top-menu", RunUntil(TopMenuTakesInput));
}

void CampaignSteps::OpenTopMenuRow(int row) {
  ASSERT_TRUE(RunUntil(TopMenuTakesInput)) << "the top menu takes input";
  for (int i = 0; i < 2 * TopMenu::TopMenuTop::kRows && TopMenuCursor() != row; ++i)
    PlaySession::Key(TopMenuCursor() < row ? kDown : kUp);
  ASSERT_EQ(TopMenuCursor(), row);
  PlaySession::Key(kConfirm);
}

void CampaignSteps::BackToTopMenu(int scene) {
  int frame = 0;
  const bool back = RunUntil([&] {
    if (TopMenuTakesInput()) return true;
    if (frame++ % 30 == 0 && SceneRuns(scene)) PlaySession::Key(kCancel);
    return TopMenuTakesInput();
  });
  if (!back) {
    ADD_FAILURE() << "Cancel leads back to the top menu; top menu state "
                  << (TopMenuTopShown() != nullptr ? TopMenuTopShown()->GetState() : -2)
                  << ", scene " << scene << (SceneRuns(scene) ? " still runs" : " ended");
    Checkpoint("back-to-the-top-menu", false);
  }
}

// ---- Checkpoints ------------------------------------------------------------------------

void CampaignSteps::Checkpoint(const char* name, bool reached) {
  char numbered[96];
  std::snprintf(numbered, sizeof numbered, "%02d-%s", ++checkpoints_, name);
  const std::filesystem::path folder = std::filesystem::path(previous_) / "betweenstages";
  // The pictures of an earlier run go first.
  if (checkpoints_ == 1) std::filesystem::remove_all(folder);
  CheckpointShot(folder, numbered, reached, [this] { SeenFrame(); });
}

// ---- What the campaign keeps ------------------------------------------------------------

std::map<int32_t, Database::SpecId> CampaignSteps::UnitRoster() {
  std::map<int32_t, Database::SpecId> units;
  for (int32_t slot = 0; slot < Briefing::BBUnitList::kCount; ++slot) {
    if (const Military::Machine* machine = Briefing::BBUnitList::GetMachine(slot))
      units[slot] = machine->spec.GetId();
  }
  return units;
}

CampaignSteps::Kept CampaignSteps::KeptState() {
  Kept kept;
  kept.capital = Briefing::GetCapital();
  kept.units = UnitRoster();
  for (int32_t slot = 0; slot < Briefing::BBCharaList::kCount; ++slot) {
    const Military::Character* character = Briefing::BBCharaList::GetCharacter(slot);
    if (character == nullptr) continue;
    std::vector<int32_t> values = {slot, character->level};
    for (int stat = 0; stat < Military::Character::kStatCount; ++stat)
      values.push_back(character->getBaseStat(stat));
    for (uint16_t ability : character->abilities) values.push_back(ability);
    kept.characters.push_back(std::move(values));
  }
  for (const auto& entry : Briefing::BBAbilityStockList::ListStock())
    kept.stock.emplace_back(entry.id, entry.count);
  for (int group = 0; group < GroupDispatch::kGroupCount; ++group)
    kept.dispatch.push_back(GroupDispatch::GetDispatchMissionId(group));
  return kept;
}

// ---- The management menu ----------------------------------------------------------------

bool CampaignSteps::ManagementMenuTakesInput() const {
  BriefingRoom::BriefingTop* top = ManagementTop();
  return top != nullptr && top->IsActive() && !top->IsStarting() &&
         Shows("BriefingTop", "MenuName") &&
         (ManagementMenu()->GetPanel() == nullptr || !ManagementMenu()->GetPanel()->IsBusy());
}

void CampaignSteps::ProduceUnit() {
  const int32_t capital = Briefing::GetCapital();
  const std::map<int32_t, Database::SpecId> before = UnitRoster();
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowManagement));
  ASSERT_TRUE(AwaitShown("BriefingTop", "MenuName")) << "the management menu opens";
  ASSERT_TRUE(RunUntil([&] { return ManagementMenuTakesInput(); }));
  ASSERT_EQ(ManagementTop()->GetCursor(), 0) << "on unit production";
  // The production list (after the tutorial page of a first visit): its
  // first product (the cursor's) is asked for with Confirm, Confirm buys
  // it at its price, and the roster opens on the bought unit.
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(TutorialThen([&] { return Shows("Product_Base", "ItemName_T"); }))
      << "the production list opens";
  ASSERT_TRUE(PressWhileShown(kConfirm, "Product_Base", "ItemName_T", [&] {
    return Shows("Product_BuyPanel", "ItemName");
  })) << "the purchase question";
  const auto* list =
      ManagementScreen<BriefingRoom::BriefingProductBase>(BriefingRoom::kScreenProductUnit);
  ASSERT_NE(list, nullptr);
  const BriefingRoom::ProductItem product = list->GetListItem();
  const int32_t price = list->GetItemCost(product);
  ASSERT_GT(price, 0) << "the product asked for has a price";
  Settle();
  PlaySession::Key(kConfirm);
  const bool bought = AwaitShown("RosterList", "ListRowName");
  Checkpoint("unit-produced", bought);
  ASSERT_TRUE(bought) << "the roster opens on the bought unit";
  EXPECT_EQ(Briefing::GetCapital(), capital - price);
  const std::map<int32_t, Database::SpecId> after = UnitRoster();
  ASSERT_EQ(after.size(), before.size() + 1);
  for (const auto& [slot, id] : after) {
    if (before.count(slot) == 0) boughtUnit_ = id;
  }
  EXPECT_EQ(boughtUnit_, product.id) << "the unit bought is the one asked for";
  BackToTopMenu(Scene::kBriefingRoom);
}

namespace {

BriefingRoom::BriefingTrainChara* TrainingScreen() {
  return ManagementScreen<BriefingRoom::BriefingTrainChara>(BriefingRoom::kScreenTrainChara);
}
bool TrainingTakesInput() { return TrainingScreen() != nullptr && TrainingScreen()->TakesInput(); }

}  // namespace

void CampaignSteps::TrainCharacter() {
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowManagement));
  ASSERT_TRUE(RunUntil([&] { return ManagementMenuTakesInput(); })) << "the management menu opens";
  for (int i = 0; i < kEntryTraining; ++i) PlaySession::Key(kDown);
  ASSERT_EQ(ManagementTop()->GetCursor(), kEntryTraining);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil(TrainingTakesInput)) << "the training screen opens";
  BriefingRoom::BriefingTrainChara* screen = TrainingScreen();
  Military::Character* character = screen->GetCharacter();
  ASSERT_NE(character, nullptr);
  const int stat = BriefingRoom::BriefingTrainCharaBase::kRowStats[0];
  const int32_t value = character->getBaseStat(stat);
  const int32_t capital = Briefing::GetCapital();
  // Five steps of the first stat's gauge make one point.
  for (int i = 0; i < BriefingRoom::BriefingTrainCharaBase::kGaugeSteps; ++i) {
    PlaySession::Key(kRight);
    Settle(4);
  }
  EXPECT_EQ(screen->GetAfter(0), value + 1) << "five steps raise the stat by a point";
  const int32_t cost = screen->GetTrainingCapital();
  EXPECT_GT(cost, 0);
  // Start takes the cursor to OK, Confirm asks and Confirm applies.
  ASSERT_TRUE(PressUntil(kStart, [&] {
    return screen->GetStatusRow() == BriefingRoom::BriefingTrainCharaBase::kOkRow;
  })) << "Start takes the cursor to OK";
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("BriefingDialog", "Message")) << "the question to apply";
  Settle();
  PlaySession::Key(kConfirm);
  const bool applied =
      RunUntil([&] { return TrainingTakesInput() && character->getBaseStat(stat) != value; });
  Checkpoint("character-trained", applied);
  ASSERT_TRUE(applied) << "the training is applied";
  EXPECT_EQ(character->getBaseStat(stat), value + 1);
  EXPECT_EQ(Briefing::GetCapital(), capital - cost);
  EXPECT_FALSE(screen->HasChanges());
  BackToTopMenu(Scene::kBriefingRoom);
}

void CampaignSteps::EquipAbility() {
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowManagement));
  ASSERT_TRUE(RunUntil([&] { return ManagementMenuTakesInput(); })) << "the management menu opens";
  for (int i = 0; i < kEntryTraining; ++i) PlaySession::Key(kDown);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil(TrainingTakesInput)) << "the training screen opens";
  BriefingRoom::BriefingTrainChara* screen = TrainingScreen();
  Military::Character* character = screen->GetCharacter();
  // The ability pane, two panes on (its tutorial page on a first visit).
  PlaySession::Key(kNextPane);
  ASSERT_TRUE(RunUntil(TrainingTakesInput));
  PlaySession::Key(kNextPane);
  ASSERT_TRUE(TutorialThen([&] {
    return screen->GetPane() == 2 && TrainingTakesInput() &&
           screen->GetState() == BriefingRoom::BriefingTrainChara::kStateAbility;
  })) << "the ability pane";
  // Down to the first empty slot.
  const std::vector<Military::SkillRef>& slots = screen->GetEditedEquipment();
  int empty = 0;
  while (empty < screen->GetSlotCount() && !slots[size_t(empty)].isEmpty()) ++empty;
  ASSERT_LT(empty, screen->GetSlotCount()) << "a free ability slot";
  for (int i = 0; i < empty; ++i) PlaySession::Key(kDown);
  ASSERT_EQ(screen->GetEquipRow(), empty);
  ASSERT_FALSE(screen->GetEditedStock().empty()) << "the new campaign's ability stock";
  const int equipped = character->countEquippedAbilities();
  const int32_t capital = Briefing::GetCapital();
  // Confirm opens the slot's command list, whose first command equips
  // from the stock; Confirm takes the stock's first entry.
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("command", "CommandName")) << "the slot's commands";
  Settle();
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil([&] { return !screen->IsEquipListMode() && screen->AreButtonsEnabled(); }))
      << "the stock list";
  Settle();
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil([&] { return screen->IsEquipListMode() && TrainingTakesInput(); }))
      << "the stock entry goes into the slot";
  const Military::SkillRef placed = screen->GetEditedEquipment()[size_t(empty)];
  ASSERT_FALSE(placed.isEmpty());
  const uint16_t ability = placed.getEffectCode();
  const int32_t inStock = Briefing::BBAbilityStockList::GetCount(ability);
  PlaySession::Key(kStart);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("BriefingDialog", "Message")) << "the question to apply";
  Settle();
  PlaySession::Key(kConfirm);
  const bool applied = RunUntil(
      [&] { return TrainingTakesInput() && character->countEquippedAbilities() == equipped + 1; });
  Checkpoint("ability-equipped", applied);
  ASSERT_TRUE(applied) << "the ability is equipped";
  // The slot holds the ability, bought out of the stock at its price.
  EXPECT_FALSE(character->findEquippedAbility(ability).isEmpty());
  EXPECT_EQ(Briefing::GetCapital(),
            capital - BriefingRoom::BriefingTrainCharaBase::GetAbilityPrice(ability));
  // One fewer in stock (an entry used up reads as not stocked).
  EXPECT_EQ(std::max(Briefing::BBAbilityStockList::GetCount(ability), 0), inStock - 1);
  BackToTopMenu(Scene::kBriefingRoom);
}

void CampaignSteps::DevelopUnit() {
  const std::map<int32_t, Database::SpecId> before = UnitRoster();
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowManagement));
  ASSERT_TRUE(RunUntil([&] { return ManagementMenuTakesInput(); })) << "the management menu opens";
  for (int i = 0; i < kEntryDevelop; ++i) PlaySession::Key(kDown);
  ASSERT_EQ(ManagementTop()->GetCursor(), kEntryDevelop);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("RosterList", "ListRowName")) << "the development roster";
  using Develop = BriefingRoom::BriefingDevelop;
  const auto screen = [] { return ManagementScreen<Develop>(BriefingRoom::kScreenDevelop); };
  // The roster's first unit (after the tutorial page of a first visit).
  ASSERT_TRUE(
      PressWhileShown(kConfirm, "RosterList", "ListRowName", [&] { return screen() != nullptr; }));
  ASSERT_TRUE(TutorialThen([&] {
    return screen() != nullptr && screen()->GetState() == 10 && Shows("Develop", "SrcName");
  })) << "the development panel";
  // Right to the first target the unit's level reaches.
  for (int i = 0; i < screen()->GetTargetCount() && !screen()->IsReachable(screen()->GetCursor());
       ++i) {
    PlaySession::Key(kRight);
    Settle(6);
  }
  ASSERT_TRUE(screen()->IsReachable(screen()->GetCursor())) << "a target the unit reaches";
  const Database::SpecId target = screen()->GetTarget(screen()->GetCursor())->id;
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("BriefingDialog", "Message")) << "the question to develop";
  Settle();
  PlaySession::Key(kConfirm);
  const bool developed = RunUntil([&] { return UnitRoster() != before; });
  Settle(30);
  Checkpoint("unit-developed", developed);
  ASSERT_TRUE(developed) << "the development changes the roster";
  // One unit turned into the target, at level 1; the rest stay.
  ExpectOneUnitBecame(before, target);
  BackToTopMenu(Scene::kBriefingRoom);
}

void CampaignSteps::ExpectOneUnitBecame(const std::map<int32_t, Database::SpecId>& before,
                                        const Database::SpecId& result) {
  const std::map<int32_t, Database::SpecId> after = UnitRoster();
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (const auto& [slot, id] : after) {
    if (before.at(slot) == id) continue;
    ++changed;
    EXPECT_EQ(id, result);
    EXPECT_EQ(Briefing::BBUnitList::GetMachine(slot)->level, 1);
  }
  EXPECT_EQ(changed, 1);
}

void CampaignSteps::ExchangeUnit() {
  const std::map<int32_t, Database::SpecId> before = UnitRoster();
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowManagement));
  ASSERT_TRUE(RunUntil([&] { return ManagementMenuTakesInput(); })) << "the management menu opens";
  for (int i = 0; i < kEntryExchange; ++i) PlaySession::Key(kDown);
  ASSERT_EQ(ManagementTop()->GetCursor(), kEntryExchange);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("RosterList", "ListRowName")) << "the exchange roster";
  using Exchange = BriefingRoom::BriefingExchange;
  const auto screen = [] { return ManagementScreen<Exchange>(BriefingRoom::kScreenExchange); };
  ASSERT_TRUE(
      PressWhileShown(kConfirm, "RosterList", "ListRowName", [&] { return screen() != nullptr; }));
  ASSERT_TRUE(TutorialThen([&] {
    return screen() != nullptr && screen()->GetState() == Exchange::kInput &&
           Shows("Exchange", "ListNameNormal");
  })) << "the exchange offers";
  Settle();
  ASSERT_FALSE(screen()->GetOffers().empty());
  const Database::SpecId offer =
      screen()->GetOffers()[size_t(std::max(0, screen()->GetCursor()))].GetId();
  ASSERT_TRUE(PressUntil(kConfirm, [&] { return Shows("BriefingDialog", "Message"); }))
      << "the question to exchange";
  Settle();
  PlaySession::Key(kConfirm);
  const bool exchanged = RunUntil([&] { return UnitRoster() != before; });
  Settle(30);
  Checkpoint("unit-exchanged", exchanged);
  ASSERT_TRUE(exchanged) << "the exchange changes the roster";
  ExpectOneUnitBecame(before, offer);
  BackToTopMenu(Scene::kBriefingRoom);
}

// ---- Save and load ----------------------------------------------------------------------

void CampaignSteps::SaveAndLoadBack(const std::function<void()>& meanwhile) {
  const std::filesystem::path file = native::client::CloudFolder() + "/SaveData/savedata0.dat";
  const Kept saved = KeptState();
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowSaveLoad));
  ASSERT_TRUE(RunUntil(SaveMenuWaiting)) << "the save/load menu";
  // Its second row, the save list; Confirm on the first slot saves.
  PlaySession::Key(kDown);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil(SaveListWaiting)) << "the save list";
  const bool empty = SaveLoadShown()->GetList().IsSlotEmpty(0);
  PlaySession::Key(kConfirm);
  if (!empty) {
    // A slot in use asks before it is written over.
    Settle(30);
    PlaySession::Key(kConfirm);
  }
  ASSERT_TRUE(RunUntil(SaveMenuWaiting)) << "the save is written";
  const std::string written = FileBytes(file);
  ASSERT_FALSE(written.empty()) << "no save in " << file;
  int frame = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (TopMenuTakesInput()) return true;
    if (frame++ % 30 == 0 && SaveMenuWaiting()) PlaySession::Key(kCancel);
    return false;
  })) << "Cancel leads back to the top menu";
  // The campaign goes on after the save.
  ASSERT_NO_FATAL_FAILURE(meanwhile());
  const Kept changed = KeptState();
  EXPECT_FALSE(changed == saved) << "the campaign changed after the save";
  // The load list (the menu's first row), its first slot the save;
  // Confirm loads it.
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowSaveLoad));
  ASSERT_TRUE(RunUntil(SaveMenuWaiting)) << "the save/load menu";
  for (int i = 0; i < 4 && SaveLoadShown()->GetCursor() != 0; ++i) PlaySession::Key(kUp);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil(SaveListWaiting)) << "the load list";
  EXPECT_FALSE(SaveLoadShown()->GetList().IsSlotEmpty(0));
  Checkpoint("load-list", true);
  PlaySession::Key(kConfirm);
  // The campaign of the save comes back at the top menu.
  ASSERT_TRUE(RunUntil([] { return SaveLoadShown() == nullptr && TopMenuTakesInput(); }))
      << "the load leads back to the top menu";
  EXPECT_TRUE(KeptState() == saved) << "the loaded campaign is the one saved";
  EXPECT_EQ(FileBytes(file), written) << "loading leaves the save as written";
}

// ---- Group dispatch ---------------------------------------------------------------------

void CampaignSteps::SendGroupOnDispatch() {
  using VM = GroupDispatch::GroupDispatchViewModel;
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowDispatch));
  ASSERT_TRUE(TutorialThen([&] { return DispatchIn(VM::kMissionList); })) << "the mission list";
  // Down to the quickest mission of the day.
  for (int i = 0; i < 20 && DispatchScreen()->GetSelectedMission() != kQuickestMission; ++i) {
    PlaySession::Key(kDown);
    ASSERT_TRUE(RunUntil([] { return DispatchIn(VM::kMissionList); }));
  }
  ASSERT_EQ(DispatchScreen()->GetSelectedMission(), kQuickestMission)
      << "the sample mission of a minute is on the list";
  // Confirm opens the setting, Confirm its group form, Confirm picks the
  // first group; the third row starts, and the question is answered yes.
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil([] { return DispatchIn(VM::kDispatchSetting); })) << "the setting";
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("group_dispatch_group_setting", "group_setting_heading"));
  Settle();
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("group_dispatch_group_item", "group_name_text")) << "a group is picked";
  ASSERT_TRUE(RunUntil([] { return DispatchIn(VM::kDispatchSetting); }));
  PlaySession::Key(kDown);
  PlaySession::Key(kDown);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(AwaitShown("group_dispatch_dialog01", "dialog_message")) << "the question";
  Settle();
  PlaySession::Key(kConfirm);
  // A stage's mid-map save, which the dispatch's save replaces, is given
  // up when the caution about it is answered OK.
  const bool out = PressWhileShown(kConfirm, "group_dispatch_dialog02", "dialog_message", [&] {
    for (int group = 0; group < GroupDispatch::kGroupCount; ++group) {
      if (GroupDispatch::GetDispatchMissionId(group) == kQuickestMission) {
        dispatchedGroup_ = group;
        return Shows("group_dispatch_mission_item", "out_text");
      }
    }
    return false;
  });
  Checkpoint("group-dispatched", out);
  ASSERT_TRUE(out) << "the group is out on the mission";
  dispatchedMission_ = kQuickestMission;
  EXPECT_EQ(GroupDispatch::GetDispatchReturnTime(dispatchedGroup_) -
                GroupDispatch::GetDispatchStartTime(dispatchedGroup_),
            kQuickestMissionSeconds);
  BackToTopMenu(Scene::kGroupDispatch);
}

void CampaignSteps::SeeDispatchReturn() {
  using VM = GroupDispatch::GroupDispatchViewModel;
  ASSERT_GE(dispatchedGroup_, 0) << "a group was sent";
  ASSERT_TRUE(GroupDispatch::IsGroupDispatched(dispatchedGroup_));
  // The top menu's notice of the groups back tells of this one once the
  // game's clock has passed its return time (the mission's minute at
  // most); the wait reads the game, never a clock of its own.
  const auto noticed = [&] {
    const TopMenu::TopMenuTask* menu = TopMenuShown();
    const GroupDispatch::GroupDispatchReturnDisplayer* notice =
        menu != nullptr ? menu->GetReturnDisplayer() : nullptr;
    if (notice == nullptr || !TopMenuTakesInput() ||
        notice->GetPhase() != GroupDispatch::GroupDispatchReturnDisplayer::kRunning)
      return false;
    const std::vector<int32_t>& groups = notice->GetReturnedGroups();
    return std::find(groups.begin(), groups.end(), dispatchedGroup_) != groups.end();
  };
  const bool noticeShown = RunUntil(noticed);
  Checkpoint("group-back-notice", noticeShown);
  ASSERT_TRUE(noticeShown) << "the top menu tells of no group back";
  // One group back reads as one heading.
  using Notice = GroupDispatch::GroupDispatchReturnDisplayer;
  EXPECT_TRUE(Shows(Notice::kLayoutName, "group_current"));
  EXPECT_FALSE(Shows(Notice::kLayoutName, "group_next")) << "the group's heading is shown twice";
  const int32_t capital = Briefing::GetCapital();
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowDispatch));
  // The dispatch screen tells of the return and shows its report; Confirm
  // pages through it and takes the results.
  bool reported = false;
  int frame = 0;
  const bool home = RunUntil([&] {
    VM* screen = DispatchScreen();
    if (screen != nullptr && screen->GetState() == VM::kReturnReport) reported = true;
    if (screen != nullptr && screen->GetState() == VM::kMissionList && screen->IsTakingInput())
      return true;
    if (frame++ % 20 == 0) PlaySession::Key(kConfirm);
    return false;
  });
  Checkpoint("group-returned", home);
  ASSERT_TRUE(home) << "the return leads to the mission list";
  EXPECT_TRUE(reported) << "the return's report was shown";
  EXPECT_FALSE(GroupDispatch::IsGroupDispatched(dispatchedGroup_)) << "the group is home";
  EXPECT_GE(Briefing::GetCapital(), capital);
  BackToTopMenu(Scene::kGroupDispatch);
}

// ---- The gallery and the music editor ---------------------------------------------------

namespace {

template <typename Screen>
Screen* GalleryScreen(int id) {
  auto* gallery = SceneTask<Gallery::GalleryTask>(Scene::kGallery);
  return gallery != nullptr ? dynamic_cast<Screen*>(gallery->GetTask(id)) : nullptr;
}

}  // namespace

void CampaignSteps::BrowseGallery() {
  using Gallery::GalleryListBase;
  using Gallery::GalleryMenu;
  using Gallery::GallerySeries;
  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowGallery));
  const auto menu = [] { return GalleryScreen<GalleryMenu>(Gallery::kScreenMenu); };
  ASSERT_TRUE(TutorialThen([&] {
    return menu() != nullptr && menu()->GetState() == GalleryMenu::kStateInputWait &&
           Shows("GalleryTop", "MenuText");
  })) << "the gallery's menu";
  ASSERT_EQ(menu()->GetCursor(), 0) << "on the series";
  // The series list: down to the series of the bought unit, Confirm, and
  // Confirm on its first category, the units.
  const auto series = [] { return GalleryScreen<GallerySeries>(Gallery::kScreenSeries); };
  ASSERT_TRUE(PressWhile(
      kConfirm, [&] { return series() == nullptr; },
      [&] { return series() != nullptr && series()->GetState() == GallerySeries::kStateSeries; }))
      << "the series list";
  // Down to the first series that lists a unit of the player's roster.
  std::vector<Database::SpecId> roster;
  for (const auto& [slot, id] : UnitRoster()) roster.push_back(id);
  const auto owned = [&](const Database::SpecId& id) {
    return std::find(roster.begin(), roster.end(), id) != roster.end();
  };
  const auto ownedEntry = [&](const std::vector<Gallery::GalleryListEntry>& entries) {
    for (const Gallery::GalleryListEntry& entry : entries) {
      if (owned(entry.GetShownSpec())) return &entry;
    }
    return static_cast<const Gallery::GalleryListEntry*>(nullptr);
  };
  // A new game has not met every unit yet (the enemies' frames join the
  // gallery when they appear on the map): the series wanted lists a
  // roster unit and one not yet registered.
  const auto unseenEntry = [](const std::vector<Gallery::GalleryListEntry>& entries) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [](const auto& entry) { return !entry.registered; });
    return found != entries.end() ? &*found : nullptr;
  };
  const auto holdsUnit = [&] {
    const Gallery::GallerySeriesEntry* selected = series()->GetSelected();
    return selected != nullptr && ownedEntry(selected->entries[0]) != nullptr &&
           unseenEntry(selected->entries[0]) != nullptr;
  };
  for (size_t i = 0; i < series()->GetSeries().size() && !holdsUnit(); ++i) {
    PlaySession::Key(kDown);
    Settle(6);
  }
  ASSERT_TRUE(holdsUnit()) << "a series lists a unit of the roster and one not met yet";
  const Gallery::GallerySeriesEntry chosen = *series()->GetSelected();
  ASSERT_TRUE(PressWhile(
      kConfirm, [&] { return series()->GetState() == GallerySeries::kStateSeries; },
      [&] { return series()->GetState() == GallerySeries::kStateCategory; }))
      << "the series' categories";
  ASSERT_EQ(series()->GetCategoryCursor(), 0) << "on the units";
  const auto list = [] { return GalleryScreen<GalleryListBase>(Gallery::kScreenListUnit); };
  ASSERT_TRUE(PressWhile(
      kConfirm,
      [&] { return list() == nullptr && series()->GetState() == GallerySeries::kStateCategory; },
      [&] { return list() != nullptr && list()->GetState() == GalleryListBase::kStateBrowse; }))
      << "the unit list";
  Settle(30);
  // Every unit of the series has its cell, and the units of the roster
  // are registered.
  std::vector<Gallery::GalleryListEntry> shown;
  for (int i = 0; list()->GetEntry(i) != nullptr; ++i) shown.push_back(*list()->GetEntry(i));
  EXPECT_EQ(shown.size(), chosen.entries[0].size());
  for (const Gallery::GalleryListEntry& entry : shown) {
    if (owned(entry.GetShownSpec())) {
      EXPECT_TRUE(entry.registered) << "a unit of the roster: " << entry.GetName();
    }
  }
  const auto registered =
      std::count_if(shown.begin(), shown.end(), [](const auto& entry) { return entry.registered; });
  EXPECT_GT(registered, 0);
  EXPECT_EQ(static_cast<uint32_t>(registered), chosen.registered[0]);
  EXPECT_LT(static_cast<size_t>(registered), shown.size()) << "a unit not met yet is listed";
  // The cursor goes onto the first unit not met yet, which stays
  // unregistered under it (the list draws it as a dark shape without its
  // name).
  const auto unseen =
      std::find_if(shown.begin(), shown.end(), [](const auto& entry) { return !entry.registered; });
  ASSERT_NE(unseen, shown.end());
  const int unseenIndex = static_cast<int>(unseen - shown.begin());
  // Down to its row, then right along the row (the arrows wrap within a
  // row and a column).
  constexpr int kColumns = GalleryListBase::kColumns;
  for (int i = 0;
       i < list()->GetRowCount() && list()->GetCursorIndex() / kColumns != unseenIndex / kColumns;
       ++i) {
    PlaySession::Key(kDown);
    Settle(6);
  }
  for (int i = 0; i < kColumns && list()->GetCursorIndex() != unseenIndex; ++i) {
    PlaySession::Key(SDL_SCANCODE_RIGHT);
    Settle(6);
  }
  ASSERT_EQ(list()->GetCursorIndex(), unseenIndex) << unseen->GetName();
  ASSERT_NE(list()->GetEntry(), nullptr);
  EXPECT_FALSE(list()->GetEntry()->registered) << unseen->GetName();
  Checkpoint("gallery-units", true);
  BackToTopMenu(Scene::kGallery);
}

namespace {

template <typename Screen>
Screen* MusicEditorScreen(int id) {
  auto* editor = SceneTask<EditBGM::EditBGMTask>(Scene::kEditBgm);
  return editor != nullptr ? dynamic_cast<Screen*>(editor->GetTask(id)) : nullptr;
}
EditBGM::EditBGMMenu* MusicEditorMenu() {
  return MusicEditorScreen<EditBGM::EditBGMMenu>(EditBGM::kScreenMenu);
}
bool MusicEditorMenuTakesInput() {
  return MusicEditorMenu() != nullptr &&
         MusicEditorMenu()->GetState() == EditBGM::EditBGMMenu::kStateInput;
}

}  // namespace

void CampaignSteps::PickUserMusic() {
  using EditBGM::EditBGMMenu;
  // The player's music: the sample player's home folder the build writes
  // beside the data (an album of one track), which he picks as his music
  // folder.
  const std::filesystem::path music = std::filesystem::path(folder_.Path()) / "home";
  const std::filesystem::path& home = music;
  const std::filesystem::path built =
      std::filesystem::path(previous_) / ".." / "bin" / "playerhome";
  ASSERT_TRUE(std::filesystem::is_directory(built))
      << "the build writes the sample player's home folder (target sampledata)";
  std::filesystem::copy(built, music, std::filesystem::copy_options::recursive);
  if (!savedHome_.has_value())
    savedHome_ = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);

  ASSERT_NO_FATAL_FAILURE(OpenTopMenuRow(kRowMusic));
  ASSERT_TRUE(TutorialThen(MusicEditorMenuTakesInput)) << "the music editor's menu";
  Checkpoint("music-editor", true);
  // Own music (the third item), its second entry: the import.
  PlaySession::Key(kDown);
  PlaySession::Key(kDown);
  ASSERT_EQ(MusicEditorMenu()->GetTree().selected, 2);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil(MusicEditorMenuTakesInput));
  ASSERT_EQ(MusicEditorMenu()->GetLevel(), 1);
  PlaySession::Key(kDown);
  PlaySession::Key(kConfirm);
  const auto transfer = [] {
    return MusicEditorScreen<EditBGM::UserBGMTransfer>(EditBGM::kScreenUserTransfer);
  };
  ASSERT_TRUE(RunUntil([&] {
    return transfer() != nullptr && transfer()->GetDialog() != nullptr &&
           transfer()->GetDialog()->GetState() == CommonLayout::CommonDialog::kWaiting;
  })) << "the import's question";
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return transfer() != nullptr && transfer()->GetState() == EditBGM::UserBGMTransfer::kStatePick;
  })) << "the folder picker";
  // The picker opens at the home folder (no music folder yet) and runs
  // frames of its own inside the game's frame: the player's Ctrl+Enter,
  // pressed as its first frame begins (after a replayed run's own step of
  // that frame), picks the folder it shows.
  const std::vector<SDL_Scancode> pick = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RETURN};
  const std::function<void()> previous = Game::GetModalFrameHook();
  bool pressed = false;
  Game::SetModalFrameHook([&] {
    if (previous) previous();
    if (pressed) return;
    pressed = true;
    for (SDL_Scancode key : pick) native::testsupport::PushKey(window_, key, true);
  });
  Frame();
  Game::SetModalFrameHook(previous);
  EXPECT_TRUE(pressed) << "the folder picker ran no frame of its own";
  for (SDL_Scancode key : pick) native::testsupport::PushKey(window_, key, false);
  ASSERT_NE(transfer(), nullptr);
  EXPECT_EQ(transfer()->GetFolder(), music.string()) << "the picked folder";
  ASSERT_TRUE(RunUntil([&] { return transfer() == nullptr && MusicEditorMenuTakesInput(); }))
      << "the import is saved and the menu takes input again";
  // The library holds the file under its album.
  const UserBgm::UserMusicEntry* list = UserBgm::GetUserMusicList();
  int found = -1;
  for (int i = 0; i < UserBgm::kUserMusicCount && found < 0; ++i) {
    if (std::string(list[i].fileName) == "First light.mp3") found = i;
  }
  ASSERT_GE(found, 0) << "the imported track";
  EXPECT_STREQ(list[found].album, "Sample album");
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), music.string() + "/");
  // The browser of own music (the entry above) lists the album.
  PlaySession::Key(kUp);
  PlaySession::Key(kConfirm);
  const auto browser = [] {
    return MusicEditorScreen<EditBGM::UserBGMControl>(EditBGM::kScreenUserControl);
  };
  ASSERT_TRUE(RunUntil([&] {
    return browser() != nullptr && browser()->GetState() == EditBGM::UserBGMControl::kAlbums;
  })) << "the own music's albums";
  Settle(30);
  const std::vector<std::string>& albums = browser()->GetAlbums();
  EXPECT_NE(std::find(albums.begin(), albums.end(), "Sample album"), albums.end());
  Checkpoint("own-music", true);
  PlaySession::Key(kCancel);
  ASSERT_TRUE(RunUntil([&] { return browser() == nullptr && MusicEditorMenuTakesInput(); }));
  // The management menu's music (the replace item's first entry) takes
  // the own track: Cancel to the main items, up to the replace item,
  // Confirm twice; Confirm on its row opens the pick list, whose last
  // tab (the first shoulder key from the first) lists the own music by
  // album: Confirm on the album, Confirm on its track.
  PlaySession::Key(kCancel);
  ASSERT_TRUE(
      RunUntil([&] { return MusicEditorMenuTakesInput() && MusicEditorMenu()->GetLevel() == 0; }));
  PlaySession::Key(kUp);
  ASSERT_EQ(MusicEditorMenu()->GetTree().selected, 1);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(
      RunUntil([&] { return MusicEditorMenuTakesInput() && MusicEditorMenu()->GetLevel() == 1; }));
  ASSERT_EQ(MusicEditorMenu()->Selected().value, 3);
  PlaySession::Key(kConfirm);
  const auto places = [] {
    return MusicEditorScreen<EditBGM::EditBGMBriefing>(EditBGM::kScreenBriefing);
  };
  ASSERT_TRUE(RunUntil([&] {
    return places() != nullptr && places()->GetState() == EditBGM::EditBGMReplaceBase::kStateInput;
  })) << "the management menu's music";
  ASSERT_FALSE(places()->GetRows().empty());
  UserBgm::MusicSlot* slot = places()->GetRows()[0].assignment;
  ASSERT_NE(slot, nullptr);
  const auto picker = [] {
    return MusicEditorScreen<EditBGM::EditBGMSelect>(EditBGM::kScreenSelect);
  };
  ASSERT_TRUE(PressWhile(
      kConfirm, [&] { return picker() == nullptr; },
      [&] {
        return picker() != nullptr && picker()->GetState() == EditBGM::EditBGMSelect::kStateBrowse;
      }))
      << "the pick list";
  for (int i = 0; i < EditBGM::EditBGMSelect::kTabCount &&
                  picker()->GetTab() != EditBGM::EditBGMSelect::kTabOwn;
       ++i) {
    PlaySession::Key(SDL_SCANCODE_1);
    Settle(6);
  }
  ASSERT_EQ(picker()->GetTab(), EditBGM::EditBGMSelect::kTabOwn);
  const auto& shelves = picker()->GetAlbums();
  int album = 0;
  while (album < int(shelves.size()) && shelves[size_t(album)].title != "Sample album") ++album;
  ASSERT_LT(album, int(shelves.size())) << "the pick list shows the album";
  for (int i = 0; i < 2 * int(shelves.size()) && picker()->GetAlbumRow() != album; ++i)
    PlaySession::Key(picker()->GetAlbumRow() < album ? kDown : kUp);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil([&] { return picker()->IsInsideAlbum(); }));
  Settle(6);
  Checkpoint("own-music-pick", true);
  PlaySession::Key(kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return picker() == nullptr && places()->GetState() == EditBGM::EditBGMReplaceBase::kStateInput;
  })) << "the pick is taken";
  EXPECT_EQ(slot->Kind(), UserBgm::kUserTrack);
  EXPECT_EQ(int(slot->Number()), found);
  // Leaving the editor saves the change with the system data.
  const std::filesystem::path system = native::client::CloudFolder() + "/System/savedata0.dat";
  const std::string before = FileBytes(system);
  BackToTopMenu(Scene::kEditBgm);
  EXPECT_EQ(slot->Kind(), UserBgm::kUserTrack) << "the choice is kept";
  EXPECT_EQ(int(slot->Number()), found);
  const std::string after = FileBytes(system);
  EXPECT_FALSE(after.empty()) << "the system data is saved";
  EXPECT_NE(after, before);
}

}  // namespace GameTest
