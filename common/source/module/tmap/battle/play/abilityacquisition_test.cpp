#include "common/source/module/tmap/battle/play/abilityacquisition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/combatresolver.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/records.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/battle/battlecontrolimpl.h"
#include "common/source/module/tmap/battle/battlecontroltask.h"
#include "common/source/module/tmap/battle/play/battlepresentation.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/holdabilityeffect.h"
#include "common/source/module/tmap/playerturn/testsupport/movestagefixture.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using TaskTest::kFrame;
constexpr int kFrameLimit = 1200;
// Sample abilities that can be stocked, none in an exclusive group.
constexpr uint16_t kFightingSpirit = 3670;
constexpr uint16_t kRally = 3460;
constexpr uint16_t kFieldRepair = 2310;
// The most of each of them the stock holds (their effect records).
constexpr int32_t kStockMost = 9;

using Screen = CharacterAbilityAcquisition;

// The player's unit P (with a pilot) at the middle of a 10 x 8 plain and
// enemies around it; each battle is P against one enemy, which the
// exchange destroys, and the enemy held an ability. The map's
// presentation of ability acquisitions is installed (nothing else of the
// battle is shown).
class AbilityAcquisitionTest : public MoveTest::MoveStageTest {
 protected:
  void SetUp() override {
    MoveStageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ShowPlainStage({{0, true, false, MoveTest::kPlayerUnit, 3, 3, "P", "G1300C00200"},
                                {3, true, false, MoveTest::kEnemyUnit, 3, 4, "E1"},
                                {3, true, false, MoveTest::kEnemyUnit, 4, 3, "E2"},
                                {3, true, false, MoveTest::kEnemyUnit, 2, 3, "E3"},
                                {3, true, false, MoveTest::kEnemyUnit, 3, 2, "E4"},
                                {3, true, false, MoveTest::kEnemyUnit, 4, 4, "E5"}}));
    InstallBattlePresentation();
    BattlePresentation acquisitionOnly;
    acquisitionOnly.abilityAcquisition = GetBattlePresentation().abilityAcquisition;
    SetBattlePresentation(acquisitionOnly);
    // The campaign block holds the ability stock.
    allocateBriefingBuffers();
    Briefing::BBAbilityStockList::Clear();
    savedLanguage_ = Language::GetLanguage();
    Language::SetCurrentLanguage(Language::kJapanese);
    std::filesystem::create_directories("data/language/japanese");
    std::ofstream("data/language/japanese/messagestring.tbl", std::ios::binary)
        << LanguageTest::BuildTable({{106722, "%s acquired abilities."},
                                     {106723, "- %s"},
                                     {106724, "Equipped."},
                                     {106725, "Choose."},
                                     {106726, "Stocked."},
                                     {106727, "Next"},
                                     {106728, "Close"},
                                     {104780, "OK"},
                                     {201227, "Discard?"}});
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    // The editor's boxes need the resident message box.
    const std::string dialog = LayoutSample::BuildDialogPackage();
    LayoutAnime::GetGlobalManager().AddResidentLayout(
        reinterpret_cast<const uint8_t*>(dialog.data()), dialog.size(),
        CommonLayout::CommonDialog::kPackageName);
    savedOption_ = SystemBuffer::GetConfigParameter().Get(Screen::kChooseSlotsOption);
    Input::SetDeviceSource([this](Input::ButtonState& b, Input::MouseState& m, float) {
      b = Input::ButtonState{};
      b.triggered = held_ & ~previous_;
      b.repeat = b.triggered;
      b.held = held_;
      m = Input::MouseState{};
      previous_ = held_;
    });
  }
  void TearDown() override {
    Input::SetDeviceSource(nullptr);
    SetBattlePresentation({});
    SystemBuffer::GetConfigParameter().Set(Screen::kChooseSlotsOption, savedOption_);
    Briefing::BBAbilityStockList::Clear();
    Language::UnloadTable("messagestring");
    Language::SetCurrentLanguage(savedLanguage_);
    MoveStageTest::TearDown();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(Screen::kLayoutName, true);
    layouts.RemoveLayout(CommonLayout::CommonDialog::kPackageName, true);
    layouts.ResetTextureCache();
  }
  // The screen as the map's layout package would give it, with the
  // packages it embeds in the external folder.
  static void ProvideLayout() {
    std::filesystem::create_directories("data/layout/external");
    std::ofstream("data/layout/external/Xmark_button.zip", std::ios::binary)
        << LayoutSample::BuildExternalPackage("Xmark_button");
    std::ofstream("data/layout/external/scrollBar.zip", std::ios::binary)
        << LayoutSample::BuildScrollBarPackage();
    const std::string zip = LayoutSample::BuildAbilityAcquisitionPackage();
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                      Screen::kLayoutName);
    // The embedded packages are read on the loader's thread: real time, a
    // minute at most on a loaded machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!layouts.IsPackageReady(Screen::kLayoutName) &&
           std::chrono::steady_clock::now() < until) {
      layouts.UpdateNoInput(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(layouts.IsPackageReady(Screen::kLayoutName));
  }
  // The battle of P against `enemy`, which holds `ability` and is
  // destroyed by the exchange.
  BattleControlTask* StartBattle(const char* enemy, uint16_t ability) {
    Unit* p = world_->Labelled("P");
    Unit* e = world_->Labelled(enemy);
    e->value16E = static_cast<int16_t>(ability);
    e->value16F = static_cast<int16_t>(ability);
    Combat::BattleUnitStack stack;
    Combat::BattleStackEntry a;
    a.unit = p;
    Combat::BattleStackEntry t;
    t.unit = e;
    stack.attackers.push_back(a);
    stack.targets.push_back(t);
    auto resolver = std::make_unique<Combat::CombatResolver>(stack);
    resolver->GetParticipantAt(0)->experience = 0;
    resolver->GetParticipantAt(0)->damageTaken = 0;
    Combat::BattleParticipant* target = resolver->GetDefender(0);
    target->damageTaken = target->hp;
    auto* control = new BattleControlTask(std::move(resolver), true);
    registry_.AddTask(control, Task::kPriorityLast);
    return control;
  }
  void Frame(uint32_t held = 0) {
    held_ = held;
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    RunInputFrame(kFrame);
  }
  static std::string Text(const char* node) {
    LayoutAnime::LayAniPackage* package =
        LayoutAnime::GetGlobalManager().FindPackage(Screen::kLayoutName);
    auto* text = package != nullptr ? package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(
                                          Screen::kLayoutName, node)
                                    : nullptr;
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }
  // What a key the screen took changes.
  static std::vector<intptr_t> Signature(const Screen& s) {
    return {s.GetStep(),
            s.GetMode(),
            s.GetSlotIndex(),
            s.GetCandidateIndex(),
            reinterpret_cast<intptr_t>(s.GetDialog()),
            static_cast<intptr_t>(std::hash<std::string>{}(s.GetNoticeText()))};
  }
  // The screen waits for the player: a box is fully shown (an answer
  // starts its fade-out), or a notice or the editor is up and nothing of
  // the screen is fading.
  bool Waiting(const Screen& s) const {
    static constexpr int32_t kFades[] = {Screen::kTimingFadeIn, Screen::kTimingNoticeIn,
                                         Screen::kTimingNoticeOut, Screen::kTimingEditorOut,
                                         Screen::kTimingFadeOut};
    if (const CommonLayout::CommonDialog* box = s.GetDialog()) return box->GetFadeRate() >= 1.0f;
    const bool asks = s.GetStep() == Screen::kAutoEquipNotice ||
                      s.GetStep() == Screen::kStockNoticeOpen || s.GetStep() == Screen::kSelection;
    return asks && !registry_.IsAnyTimingActive(&s, kFades);
  }
  // Runs the battle until it ends, pressing `keys` one at a time while the
  // screen waits for the player (a key the screen did not take is pressed
  // again). `seen` gets the notices shown, each with its button's text.
  void RunBattle(BattleControlTask* control, std::vector<uint32_t> keys,
                 std::vector<std::string>* seen) {
    size_t next = 0;
    std::vector<intptr_t> before;
    bool pending = false;
    for (int i = 0; i < kFrameLimit && registry_.HoldsTask(control); ++i) {
      auto* screen = dynamic_cast<Screen*>(registry_.FindTask(Screen::kTypeId));
      // The abilities gather on the pilot's unit while the screen sleeps.
      if (const auto* gather = dynamic_cast<const HoldAbilityEffect*>(
              registry_.FindTask(HoldAbilityEffect::kTypeId));
          gather != nullptr && screen != nullptr) {
        gathered_ = true;
        sleptWhileGathering_ |= screen->GetState() == Task::kSuspended;
        gatherFlights_ = gather->GetFlights().size();
      }
      if (screen != nullptr && !screen->GetNoticeText().empty() &&
          (seen->empty() || seen->back().rfind(screen->GetNoticeText(), 0) != 0)) {
        seen->push_back(screen->GetNoticeText() + "|" + Text("ButtonText"));
      }
      // A key is taken when the screen has changed by the time it waits
      // again (or has ended).
      if (pending && screen == nullptr) {
        pending = false;
        ++next;
      }
      if (screen != nullptr && next < keys.size() && Waiting(*screen)) {
        if (pending && Signature(*screen) != before) {
          pending = false;
          ++next;
          Frame();
          continue;
        }
        before = Signature(*screen);
        pending = true;
        Frame(keys[next]);
        continue;
      }
      Frame();
    }
    EXPECT_FALSE(registry_.HoldsTask(control)) << "the battle waits for ever";
    EXPECT_EQ(next, keys.size()) << "keys left unread";
  }
  // A notice's line for the ability (the sample names are not loaded
  // here: the name may be empty).
  static std::string Line(uint16_t ability) {
    const char* name = Database::FindAbilityEffect(ability).GetName();
    return std::string("- ") + (name != nullptr ? name : "") + "\n";
  }

  uint8_t savedOption_ = 0;
  Language::Type savedLanguage_ = Language::kJapanese;
  bool gathered_ = false;
  bool sleptWhileGathering_ = false;
  size_t gatherFlights_ = 0;
};

int SlotOf(const Military::Character& c, uint16_t ability) {
  for (int i = 0; i < Military::GetAbilitySlotCount(); ++i) {
    if (c.getEquippedAbility(i).getEffectCode() == ability) return i;
  }
  return -1;
}

int FirstFreeSlot(const Military::Character& c) { return SlotOf(c, 0); }

TEST_F(AbilityAcquisitionTest, AcquiredAbilitiesAreEquippedOrStockedAsThePlayerChooses) {
  Military::Character* pilot = world_->Labelled("P")->GetCharacter(0);
  ASSERT_NE(pilot, nullptr);
  ASSERT_GT(pilot->countFreeAbilitySlots(), 1);
  const std::string close = "Close";
  const std::string ok = "OK";

  // Without its layout the screen cannot ask: the ability is stocked and
  // the battle goes on.
  {
    SCOPED_TRACE("no layout");
    std::vector<std::string> seen;
    RunBattle(StartBattle("E5", kFieldRepair), {}, &seen);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFieldRepair), 1);
    EXPECT_EQ(SlotOf(*pilot, kFieldRepair), -1);
  }
  // It fits a free slot and the player has not asked to choose: equipped
  // in the first free slot, one notice, nothing stocked.
  {
    SCOPED_TRACE("fits");
    ASSERT_NO_FATAL_FAILURE(ProvideLayout());
    SystemBuffer::GetConfigParameter().Set(Screen::kChooseSlotsOption, 0);
    const int free = FirstFreeSlot(*pilot);
    std::vector<std::string> seen;
    Unit* p = world_->Labelled("P");
    p->map->SetCursorCell({0, 0});
    RunBattle(StartBattle("E1", kFightingSpirit), {Input::kConfirm}, &seen);
    EXPECT_EQ(SlotOf(*pilot, kFightingSpirit), free);
    EXPECT_EQ(p->map->GetCursorCell(), p->cell) << "the banner shows over the pilot";
    // The ability flew from the destroyed unit to the pilot's first.
    EXPECT_TRUE(gathered_);
    EXPECT_TRUE(sleptWhileGathering_);
    EXPECT_EQ(gatherFlights_, 1u);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFightingSpirit), -1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find(pilot->getName()), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find(Line(kFightingSpirit)), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("|" + ok), std::string::npos) << seen[0];
  }
  // Already held: it cannot be equipped, so it goes to the stock with the
  // stock notice, whose button closes the screen.
  {
    SCOPED_TRACE("held already");
    ASSERT_NO_FATAL_FAILURE(ProvideLayout());
    std::vector<std::string> seen;
    RunBattle(StartBattle("E2", kFightingSpirit), {Input::kConfirm}, &seen);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFightingSpirit), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind(Line(kFightingSpirit), 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find("|" + close), std::string::npos) << seen[0];
  }
  // The player chooses: the explanation, then pick the new ability, move
  // the slot cursor from the first free slot up to the slot of Fighting
  // Spirit, place it there, step past the single candidate to the finish
  // button and finish. The replaced ability leaves the pilot and is not
  // stocked.
  {
    SCOPED_TRACE("editor");
    ASSERT_NO_FATAL_FAILURE(ProvideLayout());
    SystemBuffer::GetConfigParameter().Set(Screen::kChooseSlotsOption, 1);
    const int replaced = SlotOf(*pilot, kFightingSpirit);
    const int free = FirstFreeSlot(*pilot);
    ASSERT_GE(replaced, 0);
    ASSERT_GT(free, replaced);
    std::vector<uint32_t> keys = {Input::kConfirm, Input::kConfirm};
    for (int i = replaced; i < free; ++i) keys.push_back(Input::kUp);
    keys.insert(keys.end(), {Input::kConfirm, Input::kDown, Input::kConfirm});
    std::vector<std::string> seen;
    RunBattle(StartBattle("E3", kRally), keys, &seen);
    EXPECT_EQ(SlotOf(*pilot, kRally), replaced);
    EXPECT_EQ(SlotOf(*pilot, kFightingSpirit), -1);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFightingSpirit), 1);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kRally), 0) << "registered, none in stock";
    EXPECT_TRUE(seen.empty());
  }
  // Discarding the edit keeps the pilot's abilities and stocks the new one.
  {
    SCOPED_TRACE("discard");
    ASSERT_NO_FATAL_FAILURE(ProvideLayout());
    std::vector<uint16_t> before(Military::Character::kAbilitySlots);
    for (int i = 0; i < Military::GetAbilitySlotCount(); ++i)
      before[static_cast<size_t>(i)] = pilot->getEquippedAbility(i).getEffectCode();
    std::vector<std::string> seen;
    RunBattle(StartBattle("E4", kFieldRepair),
              {Input::kConfirm, Input::kCancel, Input::kConfirm, Input::kConfirm}, &seen);
    for (int i = 0; i < Military::GetAbilitySlotCount(); ++i)
      EXPECT_EQ(pilot->getEquippedAbility(i).getEffectCode(), before[static_cast<size_t>(i)]);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kFieldRepair), 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind(Line(kFieldRepair), 0), 0u) << seen[0];
  }
  // A full stock takes no more: the ability the pilot holds already is
  // not announced as stocked, and the screen closes by itself.
  {
    SCOPED_TRACE("stock full");
    ASSERT_NO_FATAL_FAILURE(ProvideLayout());
    ASSERT_GE(SlotOf(*pilot, kRally), 0);
    ASSERT_TRUE(Briefing::BBAbilityStockList::SetAbilityNum(kRally, kStockMost));
    std::vector<std::string> seen;
    RunBattle(StartBattle("E5", kRally), {}, &seen);
    EXPECT_EQ(Briefing::BBAbilityStockList::GetCount(kRally), kStockMost);
    EXPECT_TRUE(seen.empty()) << seen.front();
  }
}

}  // namespace
}  // namespace TMap
