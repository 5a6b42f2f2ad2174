// The training screen over the bundled sample data, opened from the
// management menu's training entry and driven by the player's buttons:
// gauge steps at the table's costs, the set skill, abilities from the
// stock, and the apply and discard questions.

#include "common/source/module/briefing/briefingroom/briefingtrainchara.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/briefing/briefingcommon/commandmenu.h"
#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingroom/briefingdialog.h"
#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/testsupport/roompackages.h"
#include "common/source/module/commonlayout/commandmenu.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingRoom {
namespace {

using TaskTest::kFrame;
constexpr int32_t kStartCapital = 50000;
// Stock abilities of the sample data: price (x 100 capital) in brackets.
constexpr uint16_t kFightingSpirit = 3670;  // 2,000
constexpr uint16_t kFieldRepair = 2310;     // 3,000
constexpr uint16_t kRally = 3460;           // 5,000
// The fixture's cost table: a step towards a value up to 100 costs 300,
// 101..120 reads as -3000 (a row that would pay the player), 121..130 is
// free, and up to 999 costs 400.
constexpr int32_t kCheapStep = 300;
using Effects = std::vector<std::string>;
// The packages the training layout embeds: its looping decorations and
// its pane arrows' marks (the stock's order toggle comes with the
// production layouts' packages).
constexpr const char* kTrainExternals[] = {"cursol_3",         "cursor_anime",   "icon_new",
                                           "TrainHeaderAnime", "list_cursor2_L", "list_cursor2_R"};

class BriefingTrainCharaTest : public ::testing::Test, protected testsupport::PointerSpots {
 protected:
  BriefingTrainCharaTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          PointerFrame(x, y, pressed, released);
        }) {}
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(),
        "import os, json; import languages, masterdata; languages.build('.'); "
        "masterdata.build('.'); "
        "s = json.load(open(os.path.join(masterdata.HERE, 'master', 'masterdata.json'))); "
        "s['calc']['8'] = [[100, 300], [120, 62536], [130, 0], [999, 400]]; "
        "masterdata.write('data/resident/MiscData.pkd', masterdata.MasterData(s).misc_data()); "
        "import menuimages; menuimages.write_one('.', 'chara_status', 'G1300C00100_status', 128, "
        "96)",
        &generated))
        << generated;
    folder_.Write(Briefing::kSystemConstantsPath, "Chara_ListMax = 4 StartCapital = 50000");
    BriefingTest::PutRoomPackages(folder_);
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kTrainCharaPackagePath,
                                        LayoutSample::BuildTrainCharaPackage);
    for (const char* external : kTrainExternals)
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    for (const char* external : LayoutSample::kProductExternals)
      folder_.Write(std::string(LayoutAnime::kExternalPackageFolder) + external + ".zip",
                    LayoutSample::BuildExternalPackage(external));
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", "HQA-decide"},
                                                                   {"sa00040.hqa", "HQA-cancel"},
                                                                   {"sa00070.hqa", "HQA-refuse"},
                                                                   {"sa00080.hqa", "HQA-move"},
                                                                   {"sa00130.hqa", "HQA-step"},
                                                                   {"sa00140.hqa", "HQA-cursor"},
                                                                   {"sa00160.hqa", "HQA-question"},
                                                                   {"sa00210.hqa", "HQA-point"}}));
    Sound::LoadSystemBank();
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    Language::SetCurrentLanguage(Language::kJapanese);
    for (const char* name : {"AbilitySpecList", "MachineSpecList", "CharacterSpecList_ps",
                             "StageList", "messagestring", "SpecProfileList", "MiscData"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    GameState::SetEnvironment(&environment_);
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    const Database::CharacterSpec spec =
        Database::FindCharacterSpecExact(Database::ParseSpecId("G1300C00100"));
    ASSERT_TRUE(spec);
    const int32_t slot = Briefing::BBCharaList::CreateAddList(spec, -1, false);
    ASSERT_GE(slot, 0);
    character_ = Briefing::BBCharaList::GetCharacter(slot);
    ASSERT_NE(character_, nullptr);
    // Level 10: two learned skills.
    character_->level = 10;
    ASSERT_TRUE(Briefing::BBAbilityStockList::SetAbilityNum(kFieldRepair, 2));
    ASSERT_TRUE(Briefing::BBAbilityStockList::SetAbilityNum(kRally, 1));
    ASSERT_TRUE(Briefing::BBAbilityStockList::SetAbilityNum(kFightingSpirit, 0));
    sortZip_ = LayoutSample::BuildSortTabPackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(sortZip_.data()), sortZip_.size(),
        BriefingSortTab::kPackageName);
    commandZip_ = LayoutSample::BuildCommandPackage("command");
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(commandZip_.data()), commandZip_.size(), "command");
    Scene::SetSceneResultCode(Scene::kResultBriefingRoom);
    task_ = std::make_unique<BriefingRoomTask>(0, 0);
    task_->Start();
  }
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    display_.Close();
    resetBriefingBuffers();
    GameState::SetEnvironment(nullptr);
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    GameFlags::Clear(false);
    Language::ReleaseAllTables();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    Sound::Finalize();
    Scene::SetSceneResultCode(Scene::kResultDefault);
  }

  // One frame with these buttons newly pressed.
  void Frame(uint32_t pressed = 0) { testsupport::RunScreenFrame(*task_, kFrame, pressed); }
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // False without a graphics device.
  bool OpenDisplay() { return display_.Open(); }
  // The same, the pointer then coming as the window's mouse events through
  // the input module, as in the game.
  bool OpenEventDisplay() {
    if (!display_.Open()) return false;
    display_.UseEvents();
    return true;
  }
  // One frame with the pointer at (x, y), these pointer buttons newly down
  // (and held) and these released, drawn on the display: the buttons test
  // the pointer where they are drawn.
  void PointerFrame(float x, float y, uint32_t pressed = 0, uint32_t released = 0,
                    uint32_t held = 0) {
    display_.Frame(*task_, kFrame, x, y, pressed, released, held);
  }
  // The middle of every drawn repetition of the training screen's button
  // that takes the pointer, in drawing order.
  using PointerSpots::DrawnSpots;
  std::vector<Spot> DrawnSpots(const char* node) {
    return DrawnSpots(BriefingTrainChara::kLayoutName, node);
  }
  // The middle of the words the question's label `node` shows, as drawn.
  Spot DialogWordsSpot(const char* node) {
    const std::vector<Spot> spots = DrawnWords(BriefingDialog::kLayoutName, node);
    EXPECT_EQ(spots.size(), 1u) << node;
    return spots.empty() ? Spot{} : spots[0];
  }
  // Clicks the OK button and waits for the question it opens.
  std::string ClickQuestion(const Spot& at) {
    Click(at);
    return AwaitQuestion();
  }
  // The only drawn spot of a button outside the loops.
  Spot SpotOf(const char* node) { return SpotOf(BriefingTrainChara::kLayoutName, node); }
  Spot SpotOf(const char* layout, const char* node) {
    const std::vector<Spot> spots = DrawnSpots(layout, node);
    EXPECT_EQ(spots.size(), 1u) << node;
    return spots.empty() ? Spot{} : spots[0];
  }

  BriefingTrainChara* Training() const {
    return dynamic_cast<BriefingTrainChara*>(task_->GetTask(kScreenTrainChara));
  }
  // The screen once it takes keys again.
  BriefingTrainChara* AwaitInput() {
    BriefingTrainChara* screen = nullptr;
    const bool ok = RunUntil([&] {
      screen = Training();
      return screen != nullptr && screen->TakesInput();
    });
    if (!ok && screen != nullptr)
      ADD_FAILURE() << "no input: state " << screen->GetState() << ", buttons "
                    << screen->AreButtonsEnabled() << ", active " << screen->IsActive();
    return ok ? screen : nullptr;
  }
  // The menu's fifth entry (the menu keeps its row between visits).
  BriefingTrainChara* OpenTraining() {
    BriefingTop* top = nullptr;
    if (!RunUntil([&] {
          top = dynamic_cast<BriefingTop*>(task_->GetTask(kScreenTop));
          return top != nullptr && top->IsActive() && !top->IsStarting();
        }))
      return nullptr;
    for (int i = 0; i < 5 && top->GetCursor() != 4; ++i) Frame(Input::kDown);
    Frame(Input::kConfirm);
    return AwaitInput();
  }
  // The command list an equip row opened, once it takes keys; null when
  // none comes.
  BriefingCommon::CommandMenu* CommandList() {
    BriefingCommon::CommandMenu* list = nullptr;
    RunUntil([&] {
      list = dynamic_cast<BriefingCommon::CommandMenu*>(task_->GetTask(kScreenCommandMenu));
      return list != nullptr && list->IsActive() && !list->IsStarting();
    });
    return list;
  }
  // The commands the open list offers.
  std::vector<int32_t> Commands() {
    std::vector<int32_t> commands;
    if (BriefingCommon::CommandMenu* list = CommandList())
      for (const auto& entry : list->GetMenu()->GetEntries()) commands.push_back(entry.command);
    return commands;
  }
  // Decide on the equip row under the cursor, then on the list's entry
  // `entry`.
  void ChooseCommand(int entry) {
    Frame(Input::kConfirm);
    ASSERT_NE(CommandList(), nullptr);
    for (int i = 0; i < entry; ++i) Frame(Input::kDown);
    Frame(Input::kConfirm);
  }
  // Presses a key and waits for the question it opens; "" when none.
  std::string Question(uint32_t key) {
    Frame(key);
    return AwaitQuestion();
  }
  // Waits for the question dialog and gives its text; "" when none opens.
  std::string AwaitQuestion() {
    if (!RunUntil([&] {
          auto* dialog = dynamic_cast<BriefingDialog*>(task_->GetTask(kScreenDialog));
          return dialog != nullptr && dialog->IsActive();
        }))
      return "";
    Frame();
    return dynamic_cast<BriefingDialog*>(task_->GetTask(kScreenDialog))->GetShownText();
  }
  // The first stat row whose before value satisfies the test.
  int RowWhere(const std::function<bool(int32_t)>& test) const {
    for (int row = 0; row < BriefingTrainCharaBase::kStatRows; ++row)
      if (test(character_->getBaseStat(BriefingTrainCharaBase::kRowStats[row]))) return row;
    return -1;
  }
  void MoveToRow(BriefingTrainChara* screen, int row) {
    for (int i = 0; i < 24 && screen->GetStatusRow() != row; ++i) {
      ASSERT_NE(AwaitInput(), nullptr);
      Frame(Input::kDown);
    }
    ASSERT_EQ(screen->GetStatusRow(), row);
  }
  const LayoutAnime::LayAniPackage* TrainPackage() const {
    return task_->GetPackage(BriefingTrainChara::kPackageName);
  }

  ScriptTest::DataFolder folder_;
  GameStateTest::FakeEnvironment environment_;
  std::string sortZip_;
  std::string commandZip_;
  Military::Character* character_ = nullptr;
  std::unique_ptr<BriefingRoomTask> task_;
  testsupport::PointerScreen display_;
};

// Gauge steps cost the table's value of the stat value they work towards;
// five make a point; apply writes points, remainders and the capital.
TEST_F(BriefingTrainCharaTest, GaugeStepsPayTheTableAndApplyWritesPointsRemaindersAndCapital) {
  // Ren's stats put one row into each cost band of the fixture table.
  const int cheap = RowWhere([](int32_t v) { return v < 100; });
  const int hostile = RowWhere([](int32_t v) { return v >= 100 && v < 120; });
  const int free = RowWhere([](int32_t v) { return v >= 120 && v < 130; });
  ASSERT_GE(cheap, 0);
  ASSERT_GE(hostile, 0);
  ASSERT_GE(free, 0);
  // A stored remainder of 3: two steps complete the point.
  Briefing::BBCharaList::SetGrowthParam(cheap, character_, 3);
  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetPane(), 0);
  EXPECT_NE(TrainPackage(), nullptr) << "the screen loaded its own package";
  // Without changes cancel closes the screen at once, without a question.
  SoundTest::TakePlayedEffects();
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return Training() == nullptr; }));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00040.hqa"});
  screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  const int32_t before = screen->GetBefore(cheap);
  ASSERT_EQ(screen->GetGauge(cheap), 3);
  MoveToRow(screen, cheap);
  SoundTest::TakePlayedEffects();

  struct Step {
    uint32_t key;
    int32_t pending;
    int32_t capital;
    int32_t after;
    Effects sounds;
  };
  const Step steps[] = {
      {Input::kRight, 1, kCheapStep, before, {"sa00130.hqa"}},
      // The second step completes a point.
      {Input::kRight, 2, 2 * kCheapStep, before + 1, {"sa00210.hqa"}},
      // Taking it back refunds the value of that point.
      {Input::kLeft, 1, kCheapStep, before, {"sa00130.hqa"}},
      {Input::kLeft, 0, 0, before, {"sa00130.hqa"}},
      // Nothing pending: refused without a sound.
      {Input::kLeft, 0, 0, before, {}},
  };
  for (const Step& s : steps) {
    ASSERT_NE(AwaitInput(), nullptr);
    Frame(s.key);
    EXPECT_EQ(screen->GetPending(cheap), s.pending);
    EXPECT_EQ(screen->GetTrainingCapital(), s.capital);
    EXPECT_EQ(screen->GetAfter(cheap), s.after);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), s.sounds);
  }
  // Ten steps with capital for three make three; the next ten none.
  Briefing::SetCapital(3 * kCheapStep);
  Frame(Input::kRight1);
  EXPECT_EQ(screen->GetPending(cheap), 3);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00210.hqa"});
  Frame(Input::kRight1);
  EXPECT_EQ(screen->GetPending(cheap), 3);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00070.hqa"});
  Frame(Input::kLeft1);
  EXPECT_EQ(screen->GetPending(cheap), 0);
  EXPECT_EQ(screen->GetTrainingCapital(), 0);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00130.hqa"});
  Briefing::SetCapital(kStartCapital);

  // A cost row read as a negative number never pays: the step is refused.
  MoveToRow(screen, hostile);
  SoundTest::TakePlayedEffects();
  Frame(Input::kRight);
  EXPECT_EQ(screen->GetPending(hostile), 0);
  EXPECT_EQ(screen->GetTrainingCapital(), 0);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00070.hqa"});
  // A free step is still a change: OK asks before applying it.
  MoveToRow(screen, free);
  Frame(Input::kRight);
  EXPECT_EQ(screen->GetPending(free), 1);
  EXPECT_EQ(screen->GetTrainingCapital(), 0);
  EXPECT_TRUE(screen->HasChanges()) << "a free step alone is not lost on leaving";
  MoveToRow(screen, cheap);
  Frame(Input::kRight);
  ASSERT_NE(AwaitInput(), nullptr);
  Frame(Input::kRight);
  ASSERT_EQ(screen->GetTrainingCapital(), 2 * kCheapStep);
  ASSERT_NE(AwaitInput(), nullptr);
  Frame(Input::kStart);
  ASSERT_EQ(screen->GetStatusRow(), BriefingTrainCharaBase::kOkRow);
  EXPECT_EQ(Question(Input::kConfirm), Database::GetMessageText(200205));
  // Declined: nothing written, the edits stay.
  Frame(Input::kCancel);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital);
  EXPECT_EQ(screen->GetPending(cheap), 2);

  const int32_t freeBefore = screen->GetBefore(free);
  EXPECT_EQ(Question(Input::kConfirm), Database::GetMessageText(200205));
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 2 * kCheapStep);
  EXPECT_EQ(character_->getBaseStat(BriefingTrainCharaBase::kRowStats[cheap]), before + 1);
  EXPECT_EQ(Briefing::BBCharaList::GetGrowthParam(cheap, character_), 0);
  EXPECT_EQ(Briefing::BBCharaList::GetGrowthParam(free, character_), 1);
  // The screen stays, showing the applied values as its new start.
  EXPECT_EQ(screen->GetBefore(cheap), before + 1);
  EXPECT_EQ(screen->GetBefore(free), freeBefore);
  EXPECT_EQ(screen->GetGauge(free), 1);
  EXPECT_EQ(screen->GetPending(cheap), 0);
  EXPECT_EQ(screen->GetTrainingCapital(), 0);
  EXPECT_FALSE(screen->HasChanges());
}

// The set skill and the ability slots: from the stock at its price, back
// with a refund, a stored ability lost when replaced; discard keeps the
// record, apply writes record, stock and capital.
TEST_F(BriefingTrainCharaTest, SetSkillAndAbilitiesFromTheStockAreDiscardedOrApplied) {
  ASSERT_EQ(character_->getLearnedSkill(1).isEmpty(), false);
  const uint16_t secondSkill = character_->getLearnedSkill(1).getEffectCode();
  character_->setAbilitySlot(kFightingSpirit, 0);
  character_->selectedSkill = 0;

  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  // The skill pane: the second learned skill becomes the set skill.
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetPane(), 1);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  EXPECT_EQ(screen->GetChosenSkill().getEffectCode(), secondSkill);
  EXPECT_TRUE(screen->HasChanges()) << "a free change is still a change";
  // Discarding leaves the record as it was.
  EXPECT_EQ(Question(Input::kCancel), Database::GetMessageText(200204));
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] { return Training() == nullptr; }));
  EXPECT_EQ(character_->selectedSkill, 0);

  screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetPane(), 2);
  ASSERT_EQ(screen->GetState(), BriefingTrainChara::kStateAbility);
  // By price, every entry: Fighting Spirit (none left), Field Repair,
  // Rally.
  ASSERT_EQ(screen->GetShownTab(), 0);
  const auto& tab = screen->GetStockTabs()[0];
  ASSERT_EQ(tab.size(), 3u);
  EXPECT_EQ(tab[0]->id, kFightingSpirit);
  EXPECT_EQ(tab[1]->id, kFieldRepair);
  EXPECT_EQ(tab[2]->id, kRally);

  // Slot 0 holds the stored Fighting Spirit: taking it out asks first.
  EXPECT_EQ(Question(Input::kShowDetail), Database::GetMessageText(200870));
  Frame(Input::kCancel);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(screen->GetEditedEquipment()[0].getEffectCode(), kFightingSpirit);
  // Its list offers replacing and taking out; replacing asks too, and
  // gives nothing back for it.
  Frame(Input::kConfirm);
  EXPECT_EQ(Commands(), (std::vector<int32_t>{115, 82}));
  EXPECT_EQ(Question(Input::kConfirm), Database::GetMessageText(200880));
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_FALSE(screen->IsEquipListMode());
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);  // none left of the first entry
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00070.hqa"});
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_TRUE(screen->IsEquipListMode());
  EXPECT_EQ(screen->GetEditedEquipment()[0].getEffectCode(), kFieldRepair);
  EXPECT_EQ(screen->GetTrainingCapital(), 3000);
  EXPECT_EQ(screen->GetEditedStock()[0].count, 1);  // by id: Field Repair first

  // An empty slot takes Rally; taking it out again refunds it all.
  Frame(Input::kDown);
  ChooseCommand(0);
  ASSERT_NE(AwaitInput(), nullptr);
  for (int i = 0; i < 3 && tab[static_cast<size_t>(screen->GetStockCursor())]->id != kRally; ++i)
    Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(screen->GetEditedEquipment()[1].getEffectCode(), kRally);
  EXPECT_EQ(screen->GetTrainingCapital(), 8000);
  // Taken out through its list's second entry.
  Frame(Input::kConfirm);
  EXPECT_EQ(Commands(), (std::vector<int32_t>{115, 82}));
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_TRUE(screen->GetEditedEquipment()[1].isEmpty());
  EXPECT_EQ(screen->GetTrainingCapital(), 3000);
  EXPECT_EQ(screen->GetEditedStock()[1].count, 1);
  // The stock and the record are untouched until the apply.
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFieldRepair), 2);

  Frame(Input::kStart);
  EXPECT_EQ(Question(Input::kConfirm), Database::GetMessageText(200205));
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 3000);
  EXPECT_EQ(character_->getEquippedAbility(0).getEffectCode(), kFieldRepair);
  EXPECT_TRUE(character_->getEquippedAbility(1).isEmpty());
  EXPECT_TRUE(character_->findEquippedAbility(kFightingSpirit).isEmpty());
  EXPECT_EQ(character_->selectedSkill, 1);
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFieldRepair), 1);
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kRally), 1);
  EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFightingSpirit), 0);
}

// The ability pane explains itself the first time it is entered, before it
// takes input; later visits go straight in.
TEST_F(BriefingTrainCharaTest, TheAbilityPaneShowsItsTutorialOnTheFirstEntryOnly) {
  folder_.Write(CommonLayout::kTutorialDialogPath, LayoutSample::BuildTutorialDialogPackage());
  Tutorials::ResetFlags();
  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  Frame(Input::kRight2);
  BriefingCommon::TutorialWindow* window = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    window = dynamic_cast<BriefingCommon::TutorialWindow*>(task_->GetTask(kScreenTutorial));
    return window != nullptr && window->GetDialog() != nullptr &&
           window->GetDialog()->GetState() == CommonLayout::TutorialDialog::kShown;
  }));
  EXPECT_EQ(LayoutAnime::GetGlobalManager()
                .FindPackage(CommonLayout::kTutorialDialogPackage)
                ->GetNodeText(CommonLayout::kTutorialDialogPackage, "HeaderText")
                ->GetText(),
            std::string("アビリティ装備"));
  EXPECT_TRUE(Tutorials::IsSeen(BriefingTrainChara::kTutorialId));
  EXPECT_FALSE(screen->TakesInput());
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(screen->GetPane(), 2);
  EXPECT_EQ(screen->GetState(), BriefingTrainChara::kStateAbility);
  // Out to the skill pane and back: no tutorial this time.
  Frame(Input::kLeft2);
  ASSERT_NE(AwaitInput(), nullptr);
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(screen->GetState(), BriefingTrainChara::kStateAbility);
  EXPECT_EQ(task_->GetTask(kScreenTutorial), nullptr);
}

// The pointer: the pane arrows and tabs switch panes, a stock row under it
// becomes the cursor and a click takes it into the slot, and OK asks to
// apply.
TEST_F(BriefingTrainCharaTest, ThePointerSwitchesPanesTakesStockRowsAndDecides) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  // The arrows' buttons are those of the list-cursor packages they show.
  const struct {
    const char* arrow;
    int32_t pane;
  } arrows[] = {
      {"list_cursor2_R", 1}, {"list_cursor2_R", 2}, {"list_cursor2_L", 1}, {"list_cursor2_L", 0}};
  for (const auto& c : arrows) {
    SCOPED_TRACE(c.arrow);
    Click(SpotOf(c.arrow, "Button"));
    ASSERT_NE(AwaitInput(), nullptr);
    EXPECT_EQ(screen->GetPane(), c.pane);
  }
  const std::vector<Spot> tabs = DrawnSpots("TypeBtn");
  ASSERT_EQ(tabs.size(), 3u);
  Click(tabs[1], 4);  // not the first pointer button
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(screen->GetPane(), 0);
  Click(tabs[2]);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetPane(), 2);
  ASSERT_EQ(screen->GetState(), BriefingTrainChara::kStateAbility);

  // The first (empty) slot takes from the stock: by price Fighting Spirit
  // (none left), Field Repair, Rally.
  const std::vector<Spot> rows = DrawnSpots("AbilityStockBtn");
  ASSERT_EQ(rows.size(), 3u);
  Hover(rows[2]);
  EXPECT_EQ(screen->GetStockCursor(), 0) << "the stock is not being chosen from yet";
  ChooseCommand(0);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_FALSE(screen->IsEquipListMode());
  Hover(rows[0]);
  Hover(rows[2]);
  EXPECT_EQ(screen->GetStockCursor(), 2);
  EXPECT_TRUE(screen->GetEditedEquipment()[0].isEmpty()) << "hovering only moves the cursor";
  Click(rows[1]);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_TRUE(screen->IsEquipListMode());
  EXPECT_EQ(screen->GetEditedEquipment()[0].getEffectCode(), kFieldRepair);
  EXPECT_EQ(screen->GetTrainingCapital(), 3000);

  const Spot ok = SpotOf("OKBtn");
  Hover(ok);
  EXPECT_EQ(screen->GetEquipRow(), screen->GetSlotCount() + screen->GetPersonalCount());
  // The question's answers are clicked on their words: the x declines and
  // keeps the changes pending, the OK applies them.
  ASSERT_EQ(ClickQuestion(ok), Database::GetMessageText(200205));
  Click(DialogWordsSpot("CancelMark"));
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_TRUE(screen->HasChanges());
  EXPECT_TRUE(character_->getEquippedAbility(0).isEmpty());
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital);
  ASSERT_EQ(ClickQuestion(ok), Database::GetMessageText(200205));
  Click(DialogWordsSpot("DecideMark"));
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(character_->getEquippedAbility(0).getEffectCode(), kFieldRepair);
  EXPECT_EQ(Briefing::GetCapital(), kStartCapital - 3000);
}

// The pointer on the stat, skill and equip rows: entering a row puts the
// cursor on it; a step button steps once when pressed and on every further
// frame it stays held; a skill row clicked becomes the set skill; an equip
// slot clicked opens its command list (from the stock, take out), a
// personal row refuses.
TEST_F(BriefingTrainCharaTest, RowsAndStepButtonsTakeThePointer) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  // Room for two points below the fixture's first costly value.
  const int cheap = RowWhere([](int32_t v) { return v < 98; });
  ASSERT_GT(cheap, 0) << "a cheap row below the first";
  Briefing::BBCharaList::SetGrowthParam(cheap, character_, 0);
  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->GetStatusRow(), 0);
  const std::vector<Spot> panels =
      DrawnSpots(BriefingTrainChara::kLayoutName, "StatusPanel", false);
  ASSERT_EQ(panels.size(), static_cast<size_t>(BriefingTrainCharaBase::kStatRows));
  SoundTest::TakePlayedEffects();
  Hover(panels[static_cast<size_t>(cheap)]);
  EXPECT_EQ(screen->GetStatusRow(), cheap);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00140.hqa"});
  EXPECT_EQ(screen->GetPending(cheap), 0) << "entering a row steps nothing";

  // Held down on "+": one step on the press and one on every further frame
  // it stays held, none once it is let go.
  const Spot plus = DrawnSpots("PlusBtn")[static_cast<size_t>(cheap)];
  Hover(plus);
  const struct {
    uint32_t pressed, released, held;
    int32_t pending;
  } frames[] = {{1, 0, 0, 1}, {0, 0, 1, 2}, {0, 0, 1, 3}, {0, 1, 0, 3}, {0, 0, 0, 3}};
  int32_t pending = 0;
  for (const auto& f : frames) {
    PointerFrame(plus.x, plus.y, f.pressed, f.released, f.held);
    EXPECT_EQ(screen->GetPending(cheap), f.pending);
    EXPECT_EQ(SoundTest::TakePlayedEffects(),
              f.pending != pending ? Effects{"sa00130.hqa"} : Effects{});
    pending = f.pending;
  }
  EXPECT_EQ(screen->GetTrainingCapital(), 3 * kCheapStep);

  // The ten-step buttons: down takes back what is pending, up buys ten;
  // the second pointer button steps nothing.
  const struct {
    const char* button;
    uint32_t mask;
    int32_t pending;
    Effects sounds;
  } clicks[] = {{"Minus10Btn", 1, 0, {"sa00130.hqa"}},
                {"MinusBtn", 1, 0, {}},
                {"Plus10Btn", 4, 0, {}},
                {"Plus10Btn", 1, 10, {"sa00210.hqa"}},
                {"MinusBtn", 1, 9, {"sa00130.hqa"}}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.button);
    ASSERT_NE(AwaitInput(), nullptr);
    Click(DrawnSpots(c.button)[static_cast<size_t>(cheap)], c.mask);
    EXPECT_EQ(screen->GetPending(cheap), c.pending);
    EXPECT_EQ(SoundTest::TakePlayedEffects(), c.sounds);
  }
  EXPECT_EQ(screen->GetTrainingCapital(), 9 * kCheapStep);
  // A step button of another row steps that row.
  ASSERT_NE(AwaitInput(), nullptr);
  Click(DrawnSpots("Plus10Btn")[0]);
  EXPECT_EQ(screen->GetStatusRow(), 0);
  EXPECT_EQ(screen->GetPending(cheap), 9);

  // The skill pane: the second learned skill, clicked, is the set skill.
  ASSERT_FALSE(character_->getLearnedSkill(1).isEmpty());
  character_->selectedSkill = 0;
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetPane(), 1);
  const std::vector<Spot> skills = DrawnSpots("SkillBtn");
  ASSERT_GE(skills.size(), 2u);
  Hover(skills[1]);
  EXPECT_EQ(screen->GetSkillCursor(), 1);
  EXPECT_EQ(screen->GetChosenSkill().getEffectCode(),
            character_->getLearnedSkill(0).getEffectCode());
  SoundTest::TakePlayedEffects();
  Click(skills[1]);
  EXPECT_EQ(screen->GetChosenSkill().getEffectCode(),
            character_->getLearnedSkill(1).getEffectCode());
  EXPECT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00010.hqa"});

  // The ability pane: the second slot, clicked, is filled from the stock.
  Frame(Input::kRight2);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetState(), BriefingTrainChara::kStateAbility);
  const std::vector<Spot> equips = DrawnSpots("AbilityEquipBtn");
  ASSERT_EQ(equips.size(),
            static_cast<size_t>(screen->GetSlotCount() + screen->GetPersonalCount()));
  Hover(equips[1]);
  EXPECT_EQ(screen->GetEquipRow(), 1);
  EXPECT_TRUE(screen->IsEquipListMode());
  // The empty slot's list offers the stock only; a cancel closes it.
  Click(equips[1]);
  EXPECT_EQ(Commands(), std::vector<int32_t>{115});
  Frame(Input::kCancel);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_TRUE(screen->IsEquipListMode());
  EXPECT_EQ(task_->GetTask(kScreenCommandMenu), nullptr);
  Click(equips[1]);
  ASSERT_NE(CommandList(), nullptr);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_FALSE(screen->IsEquipListMode());
  // Field Repair, by price the second entry, goes in; the filled slot's
  // list takes it out again on a click of its second row.
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetEditedEquipment()[1].getEffectCode(), kFieldRepair);
  const int32_t capital = screen->GetTrainingCapital();
  Click(equips[1]);
  ASSERT_NE(CommandList(), nullptr);
  Frame();
  EXPECT_EQ(task_->GetMessageLine(), 1660) << "the replace entry's help";
  const std::vector<Spot> commands = DrawnSpots("command", "CommandButton");
  ASSERT_EQ(commands.size(), 2u);
  Click(commands[1]);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_TRUE(screen->GetEditedEquipment()[1].isEmpty());
  EXPECT_EQ(screen->GetTrainingCapital(), capital - 3000);
  EXPECT_EQ(task_->GetTask(kScreenCommandMenu), nullptr);
  if (screen->GetPersonalCount() > 0) {
    SoundTest::TakePlayedEffects();
    Click(equips[static_cast<size_t>(screen->GetSlotCount())]);
    EXPECT_TRUE(screen->IsEquipListMode());
    Effects sounds = SoundTest::TakePlayedEffects();
    std::sort(sounds.begin(), sounds.end());
    EXPECT_EQ(sounds, (Effects{"sa00070.hqa", "sa00140.hqa"}));
  }
}

// The stock panel's own controls, for the pointer while a stock entry is
// being chosen: the All / In-stock pair, the order toggle, the sort button
// and, under the category sort, the side tabs and list cursors (the
// shoulder keys step too); the scroll bar follows the tab shown.
TEST_F(BriefingTrainCharaTest, TheStockPanelsTabsOrderAndSortTakeThePointer) {
  ASSERT_TRUE(OpenEventDisplay()) << "no graphics device";
  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  Frame(Input::kLeft2);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetState(), BriefingTrainChara::kStateAbility);
  constexpr const char* kStrip = "FilterTab";
  const LayoutAnime::LayAniPackage* room = task_->GetPackage(BriefingRoomTask::kRoomPackage);
  ASSERT_NE(room, nullptr);
  auto shownText = [&] {
    return std::string(room->GetNodeText(kStrip, "Text_tab_m1M")->GetText());
  };
  auto barTotal = [&] {
    return screen->GetScrollBar() != nullptr ? screen->GetScrollBar()->GetTotal() : -1;
  };
  // By price, every entry: Fighting Spirit (none left), Field Repair, Rally.
  EXPECT_EQ(barTotal(), 3);
  const std::vector<Spot> zero = DrawnSpots(kStrip, "BtnZero", false);
  ASSERT_EQ(zero.size(), 1u);
  Click(zero[0]);
  EXPECT_EQ(screen->GetShownTab(), 0) << "the panel waits for a stock choice";

  ChooseCommand(0);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_FALSE(screen->IsEquipListMode());
  Click(SpotOf(kStrip, "BtnZero"));
  EXPECT_EQ(screen->GetShownTab(), 1);
  EXPECT_EQ(barTotal(), 2) << "in stock: Field Repair and Rally";
  Click(SpotOf(kStrip, "BtnAll"));
  EXPECT_EQ(screen->GetShownTab(), 0);
  // The order toggle reverses the list: the dearest first.
  const Spot order = SpotOf(LayoutSample::kOrderToggleLayoutName, "Button");
  Click(order);
  EXPECT_FALSE(screen->IsAscending());
  {
    // The toggle's own marks show the order.
    LayoutAnime::LayAniPackage* toggle =
        TrainPackage()->FindSubPackage(LayoutSample::kOrderToggleLayoutName);
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->GetNodeBase(LayoutSample::kOrderToggleLayoutName, "Text_up")->IsVisible());
    EXPECT_TRUE(
        toggle->GetNodeBase(LayoutSample::kOrderToggleLayoutName, "Text_down")->IsVisible());
  }
  EXPECT_EQ(screen->GetStockTabs()[0].front()->id, kRally);
  EXPECT_EQ(std::string(TrainPackage()
                            ->GetNodeText(BriefingTrainChara::kLayoutName, "AbilityStockNameSCR")
                            ->GetText()),
            Database::FindAbilityEffect(kRally).GetName())
      << "the entry under the cursor is the dearest now";

  // The sort button offers the sort kinds; the category sort has a tab
  // per category (Field Repair 0x1; Rally 0x2 and, kindless, 0x100).
  Click(SpotOf(BriefingTrainChara::kLayoutName, "BtnFilter"));
  ASSERT_TRUE(RunUntil([&] {
    auto* tab = task_->GetTask(kScreenSortTab);
    return tab != nullptr && tab->IsActive();
  }));
  Frame();
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_NE(AwaitInput(), nullptr);
  ASSERT_EQ(screen->GetSortKind(), BriefingTrainCharaBase::kSortCategory);
  EXPECT_EQ(shownText(), Database::GetMessageText(107063));
  const struct {
    const char* button;
    int32_t tab;
    int32_t entries;
  } steps[] = {{"BtnTabL2", 7, 1}, {"list_cursor_R", 8, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.button);
    Click(SpotOf(kStrip, step.button));
    ASSERT_NE(AwaitInput(), nullptr);
    EXPECT_EQ(screen->GetShownTab(), step.tab);
    EXPECT_EQ(barTotal(), step.entries);
    EXPECT_EQ(shownText(), Database::GetMessageText(step.tab < 8 ? 107063 + step.tab : 102710));
  }
  Frame(Input::kLeft1);
  ASSERT_NE(AwaitInput(), nullptr);
  EXPECT_EQ(screen->GetShownTab(), 7);
  EXPECT_EQ(std::string(room->GetNodeText(kStrip, "Text_tab_r1M")->GetText()),
            Database::GetMessageText(102710));
}

// The status pane as the player sees it: the stat rows stand in three
// groups (0, 1..5, 6..10) with a gap between groups; the level-up mark of
// a completed point stands on that row's gauge; the decorations loop.
TEST_F(BriefingTrainCharaTest, StatRowsStandInGroupsAndTheLevelUpMarkOnTheRowItCompleted) {
  ASSERT_TRUE(OpenDisplay()) << "no graphics device";
  // A row of the last group whose next point has a usable cost (the
  // fixture's 101..120 rows are refused), one step from completing it.
  int row = -1;
  for (int r = 6; r < BriefingTrainCharaBase::kStatRows && row < 0; ++r) {
    const int32_t v = character_->getBaseStat(BriefingTrainCharaBase::kRowStats[r]);
    if (v < 99 || (v >= 121 && v < 998)) row = r;
  }
  ASSERT_GE(row, 6) << "a row of the last group";
  Briefing::BBCharaList::SetGrowthParam(row, character_, 4);
  BriefingTrainChara* screen = OpenTraining();
  ASSERT_NE(screen, nullptr);
  // The character's status picture comes in the background.
  EXPECT_TRUE(RunUntil([&] {
    return TrainPackage()
               ->GetNodeSprite(BriefingTrainChara::kLayoutName, "CharaImage")
               ->ResolveTexture(nullptr) != nullptr;
  })) << "the character's picture";

  const std::vector<Spot> panels =
      DrawnSpots(BriefingTrainChara::kLayoutName, "StatusPanel", false);
  ASSERT_EQ(panels.size(), static_cast<size_t>(BriefingTrainCharaBase::kStatRows));
  const float step = TrainPackage()
                         ->GetNodeLoop(BriefingTrainChara::kLayoutName, "StatusLoop")
                         ->GetItemInterval()
                         .y;
  ASSERT_GT(step, 0.0f);
  for (size_t r = 1; r < panels.size(); ++r) {
    SCOPED_TRACE(r);
    const float gap = r == 1 || r == 6 ? 44.0f : 0.0f;
    EXPECT_FLOAT_EQ(panels[r].top - panels[r - 1].top, step + gap);
  }

  MoveToRow(screen, row);
  SoundTest::TakePlayedEffects();
  Frame(Input::kRight);
  ASSERT_EQ(SoundTest::TakePlayedEffects(), Effects{"sa00210.hqa"});
  ASSERT_TRUE(TrainPackage()->IsAnimePlaying(BriefingTrainChara::kGaugeUpLayout));
  const std::vector<Spot> marks = DrawnWords(BriefingTrainChara::kGaugeUpLayout, "GaugeUpMark");
  ASSERT_EQ(marks.size(), 1u) << "the level-up mark is shown";
  const Spot& panel = panels[static_cast<size_t>(row)];
  EXPECT_GE(marks[0].y, panel.top);
  EXPECT_LE(marks[0].y, panel.bottom) << "the mark stands on the completed row";
  // While it plays, the row's gauge still shows the point being completed:
  // the four stored cells and the bought one; once it has played, the
  // point is made and the gauge starts empty.
  using Cells = std::vector<int8_t>;
  EXPECT_EQ(screen->GetDrawnGaugeCells(row), (Cells{1, 1, 1, 1, 2}));
  ASSERT_TRUE(RunUntil(
      [&] { return !TrainPackage()->IsAnimePlaying(BriefingTrainChara::kGaugeUpLayout); }));
  DrawnSpots(BriefingTrainChara::kLayoutName, "StatusPanel", false);
  EXPECT_EQ(screen->GetDrawnGaugeCells(row), (Cells{0, 0, 0, 0, 0}));
  EXPECT_EQ(screen->GetPending(row), 1);

  // The screen and its decorations keep playing long after one pass of
  // their animation; the pane arrows' packages are embedded too.
  for (int i = 0; i < 150; ++i) Frame();
  EXPECT_TRUE(TrainPackage()->IsAnimePlaying(BriefingTrainChara::kLayoutName));
  for (const char* external : kTrainExternals) {
    SCOPED_TRACE(external);
    const LayoutAnime::LayAniPackage* sub = TrainPackage()->FindSubPackage(external);
    ASSERT_NE(sub, nullptr);
    const std::string name(external);
    if (name != "icon_new" && name.rfind("list_", 0) != 0) {
      EXPECT_TRUE(sub->IsAnimePlaying(nullptr));
    }
  }
}

// The skill pane names each learned skill with the type and target texts
// of its effect, whatever character and row it stands on.
TEST_F(BriefingTrainCharaTest, TheSkillPaneShowsEachLearnedSkillsTypeAndTarget) {
  const struct {
    const char* character;
    int32_t level;
    int row;
    const char* name;
    const char* type;
    const char* target;
  } cases[] = {
      {"G1300C00100", 10, 0, "Steady Aim", "コマンド（戦闘中持続）", "自分"},
      {"G1300C00100", 10, 1, "Evasive Drill", "常時", "自部隊"},
      {"G1300C00200", 1, 0, "Emergency Repair", "コマンド（戦闘中持続）", "指揮範囲の1機"},
      // A target class above the listed ones: the wider text around the
      // second. The captain's list starts with the tension raise and the
      // drill.
      {"G1300C00300", 30, 2, "Ability Seal", "コマンド（1回のみ）", "指揮範囲の1機（複数回）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.character) + " row " + std::to_string(c.row));
    // The case's character alone on the roster.
    Briefing::BBCharaList::Remove(Briefing::BBCharaList::IndexOf(character_));
    const Database::CharacterSpec spec =
        Database::FindCharacterSpecExact(Database::ParseSpecId(c.character));
    ASSERT_TRUE(spec);
    const int32_t slot = Briefing::BBCharaList::CreateAddList(spec, -1, false);
    ASSERT_GE(slot, 0);
    character_ = Briefing::BBCharaList::GetCharacter(slot);
    character_->level = c.level;

    BriefingTrainChara* screen = OpenTraining();
    ASSERT_NE(screen, nullptr);
    Frame(Input::kRight2);
    ASSERT_NE(AwaitInput(), nullptr);
    ASSERT_EQ(screen->GetPane(), 1);
    for (int i = 0; i < c.row; ++i) Frame(Input::kDown);
    Frame();
    const LayoutAnime::LayAniPackage* package = TrainPackage();
    auto text = [&](const char* node) {
      const char* shown = package->GetNodeText(BriefingTrainChara::kLayoutName, node)->GetText();
      return std::string(shown != nullptr ? shown : "");
    };
    EXPECT_EQ(text("SkillListName_SCR"), c.name);
    EXPECT_EQ(text("SkillType"), c.type);
    EXPECT_EQ(text("SkillTarget"), c.target);
    // Leaving without changes asks nothing.
    Frame(Input::kCancel);
    ASSERT_TRUE(RunUntil([&] { return Training() == nullptr; }));
  }
}

// With nobody on the roster the menu refuses the entry and stays.
TEST_F(BriefingTrainCharaTest, WithoutACharacterTheTrainingEntryIsRefused) {
  Briefing::BBCharaList::Remove(Briefing::BBCharaList::IndexOf(character_));
  ASSERT_TRUE(RunUntil([&] {
    auto* top = dynamic_cast<BriefingTop*>(task_->GetTask(kScreenTop));
    return top != nullptr && top->IsActive() && !top->IsStarting();
  }));
  for (int i = 0; i < 4; ++i) Frame(Input::kDown);
  SoundTest::TakePlayedEffects();
  Frame(Input::kConfirm);
  Frame();
  EXPECT_EQ(Training(), nullptr);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), (Effects{"sa00010.hqa", "sa00070.hqa"}));
  EXPECT_TRUE(task_->GetTask(kScreenTop)->IsActive());
}

}  // namespace
}  // namespace BriefingRoom
