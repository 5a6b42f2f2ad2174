// Groups, teams and members: slots and blocks of large machines, the
// re-layout that makes room for one, crews with swapping, group swaps,
// rider links, team counts and command values.

#include <gtest/gtest.h>

#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "native/testsupport/logcapture.h"

namespace {

using namespace GameStateTest;
using Military::Member;

class GroupsTest : public GameStateFixture {
 protected:
  Military::Group* group_ = nullptr;
  Military::GroupTeam* team_ = nullptr;
  void SetUp() override {
    GameStateFixture::SetUp();
    group_ = Pool(0)->getGroup(0);
    team_ = &group_->teams[0];
  }
};

TEST_F(GroupsTest, ALargeMachineTakesItsAlignedPairAndCoversTheSecondSlot) {
  Member* large = NewMember(kLarge, kPilot);
  ASSERT_TRUE(team_->setMember(1, large));
  EXPECT_EQ(team_->getMember(0, true), large);
  EXPECT_EQ(team_->getMember(1, true), nullptr);
  EXPECT_EQ(team_->getMember(1, false), large);
  EXPECT_EQ(team_->getMember(2, false), nullptr);
  EXPECT_EQ(team_->getMemberInOrder(1), large);
  EXPECT_EQ(team_->getMemberInOrder(2), nullptr);
  EXPECT_EQ(team_->indexOf(large), 0);
  EXPECT_EQ(large->group, 0);
  EXPECT_EQ(large->team, 0);
  EXPECT_EQ(large->getSlotWidth(), 2);

  // A huge machine needs the whole team; the large one blocks it.
  Member* huge = NewMember(kHuge, Database::SpecId{});
  EXPECT_EQ(team_->findSlot(3, huge->getMachine(), nullptr), -1);
  EXPECT_FALSE(team_->setMember(3, huge));
  EXPECT_EQ(huge->group, Military::kNoIndex);
}

TEST_F(GroupsTest, ARelayoutMovesWhatBlocksALargeMachine) {
  Member* unit = NewMember(kUnit, kCrew);
  ASSERT_TRUE(team_->setMember(1, unit));
  Military::Character* crew = unit->getPilot();
  Military::Machine* small = unit->getMachine();
  Member* holder = NewMember(kLarge, Database::SpecId{});
  Military::Machine* large = holder->getMachine();
  EXPECT_EQ(team_->findSlot(0, large, nullptr), -1);

  Member* slot0 = team_->getOrCreateMember(0, true, true);
  bool changed = true;
  ASSERT_TRUE(slot0->setMachine(large, false, &changed, false));
  EXPECT_FALSE(changed);
  EXPECT_EQ(slot0->getMachine(), large);
  EXPECT_EQ(team_->getMember(1, false), slot0);
  EXPECT_EQ(holder->getMachine(), nullptr);
  // The unit and its pilot went to the first free slot after the block.
  const Member* moved = team_->getMember(2, true);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->getMachine(), small);
  EXPECT_EQ(moved->getPilot(), crew);
  EXPECT_EQ(small->getMember(), moved);
  EXPECT_EQ(unit->getMachine(), nullptr);
  EXPECT_EQ(unit->getPilot(), nullptr);
}

TEST_F(GroupsTest, MachinesSwapBetweenMembers) {
  Member* a = NewMember(kUnit, Database::SpecId{});
  Member* b = NewMember(kCarrier, Database::SpecId{});
  Military::Machine* unit = a->getMachine();
  Military::Machine* carrier = b->getMachine();
  ASSERT_TRUE(a->setMachine(carrier, true, nullptr, false));
  EXPECT_EQ(a->getMachine(), carrier);
  EXPECT_EQ(b->getMachine(), unit);
  EXPECT_EQ(unit->getMember(), b);
  // Without swapping the giver is left empty; a machine of another pool
  // or not in use is refused.
  ASSERT_TRUE(a->setMachine(unit, false, nullptr, false));
  EXPECT_EQ(b->getMachine(), nullptr);
  EXPECT_FALSE(a->setMachine(NewMachine(kUnit, 1), false, nullptr, false));
  EXPECT_FALSE(a->setMachine(Pool(0)->getMachine(2000), false, nullptr, false));
  EXPECT_EQ(a->getMachine(), unit);

  // Swapping large machines inside a team: the holder of the block takes
  // the new one, the giver the old one.
  Member* holder = NewMember(kLarge, kPilot);
  ASSERT_TRUE(team_->setMember(0, holder));
  Military::Machine* old = holder->getMachine();
  Member* giver = NewMember(kLarge, Database::SpecId{});
  Military::Machine* fresh = giver->getMachine();
  bool changed = true;
  ASSERT_TRUE(holder->setMachine(fresh, true, &changed, false));
  EXPECT_FALSE(changed);
  EXPECT_EQ(team_->getMember(1, false)->getMachine(), fresh);
  EXPECT_EQ(giver->getMachine(), old);

  // Without a block free at slot 1 (slot 2 holds a machine), the group is
  // laid out again: the large machine takes slots 2-3 and what stood
  // there moves to the first free slot.
  Member* third = NewMember(kUnit, Database::SpecId{});
  Military::Machine* small = third->getMachine();
  ASSERT_TRUE(team_->setMember(2, third));
  Member* fourth = team_->getOrCreateMember(3, true, true);
  ASSERT_TRUE(fourth->setMachine(old, false, &changed, false));
  EXPECT_EQ(team_->getMember(2, false)->getMachine(), old);
  EXPECT_EQ(team_->getMember(3, false)->getMachine(), old);
  EXPECT_EQ(small->getMember()->team, 1);
  EXPECT_EQ(giver->getMachine(), nullptr);
  EXPECT_FALSE(changed);
}

TEST_F(GroupsTest, PilotsAloneInABlockAreTakenOnceThenBlock) {
  Member* huge = NewMember(kHuge, Database::SpecId{});
  Member* first = NewMember(Database::SpecId{}, kPilot);
  ASSERT_TRUE(team_->setMember(1, first));
  Military::Character* pilot = first->getPilot();
  int pilotSlot = -1;
  EXPECT_EQ(team_->findSlot(0, huge->getMachine(), &pilotSlot), 0);
  EXPECT_EQ(pilotSlot, 1);
  Member* second = NewMember(Database::SpecId{}, kCrew);
  ASSERT_TRUE(team_->setMember(2, second));
  EXPECT_EQ(team_->findSlot(0, huge->getMachine(), nullptr), -1);

  // With one pilot alone, the huge machine takes the team and the pilot.
  team_->removeMember(second);
  ASSERT_TRUE(team_->setMember(3, huge));
  EXPECT_EQ(team_->getMember(0, true), huge);
  EXPECT_EQ(huge->getPilot(), pilot);
  EXPECT_EQ(first->getPilot(), nullptr);
  for (int slot = 1; slot < 4; ++slot) EXPECT_EQ(team_->getMember(slot, false), huge) << slot;
}

TEST_F(GroupsTest, FreeSlotsGiveTheLargestSizeClassThatFits) {
  Military::Machine* large = NewMachine(kLarge);
  // Seven of eight slots hold a machine: one free slot fits size class 3.
  for (int slot = 0; slot < 8; ++slot) {
    if (slot == 5) continue;
    ASSERT_TRUE(group_->teams[slot / 4].setMember(slot % 4, NewMember(kUnit, Database::SpecId{})));
  }
  EXPECT_EQ(group_->countFreeSlots(0), 1);
  EXPECT_EQ(group_->getMaxSizeClass(1, 1, large), 3);
  EXPECT_FALSE(group_->canPlaceMachine(1, 1, large));
  // Two more free slots: three in all fit size class 5.
  group_->removeMember(group_->teams[0].getMember(0, true));
  group_->removeMember(group_->teams[0].getMember(1, true));
  EXPECT_EQ(group_->getMaxSizeClass(1, 1, large), 5);
  EXPECT_TRUE(group_->canPlaceMachine(1, 1, large));
  EXPECT_EQ(group_->getMaxSizeClass(2, 1, large), 7);
}

TEST_F(GroupsTest, CrewMovesWithAndWithoutSwapping) {
  Member* a = NewMember(kUnit, kPilot);
  Member* b = NewMember(kUnit, kCrew);
  Military::Character* c = a->getPilot();
  Military::Character* d = b->getPilot();
  b->setCharacter(c, 0, true);
  EXPECT_EQ(b->getPilot(), c);
  EXPECT_EQ(a->getPilot(), d);
  EXPECT_EQ(d->getMember(), a);
  a->setCharacter(c, 3, false);
  EXPECT_EQ(a->getCharacter(3), c);
  EXPECT_EQ(a->getPilot(), d);
  EXPECT_EQ(b->getPilot(), nullptr);
  EXPECT_EQ(a->findCharacterSlot(c), 3);
  // A character of another pool or not in use is refused.
  a->setCharacter(Pool(1)->allocCharacter(), 4, false);
  a->setCharacter(Pool(0)->getCharacter(700), 4, false);
  EXPECT_EQ(a->getCharacter(4), nullptr);
  a->setCharacter(c, 6, false);
  EXPECT_EQ(a->getCharacter(3), c);
}

TEST_F(GroupsTest, SwappedGroupsKeepTheirMembersPointingAtThem) {
  Military::Group* other = Pool(0)->getGroup(1);
  Member* ship = NewMember(kShip, kPilot);
  Member* unit = NewMember(kUnit, kCrew);
  ASSERT_TRUE(group_->setWarship(ship));
  ASSERT_TRUE(other->teams[1].setMember(2, unit));
  group_->swapGroup(other);
  EXPECT_EQ(group_->teams[1].getMember(2, true), unit);
  EXPECT_EQ(unit->getGroup(), group_);
  EXPECT_EQ(other->getWarship(), ship);
  EXPECT_EQ(ship->getGroup(), other);
  EXPECT_EQ(other->teams[0].getGroup(), other);

  // Groups of two pools are not swapped.
  native::testing::LogCapture logged;
  group_->swapGroup(Pool(1)->getGroup(0));
  EXPECT_EQ(logged.Text(), "error: Group::swapGroup: 同タイプではありません。\n");
  EXPECT_EQ(unit->getGroup(), group_);
}

TEST_F(GroupsTest, RidersMountsAndTheLiveUnit) {
  Member* carrier = NewMember(kCarrier, Database::SpecId{});
  Member* rider = NewMember(kUnit, kPilot);
  carrier->setRider(rider);
  EXPECT_EQ(carrier->rider.get(), rider);
  EXPECT_EQ(rider->mount.get(), carrier);
  FakeUnit live;
  carrier->setUnit(&live);
  EXPECT_EQ(live.member, carrier);
  carrier->release();
  EXPECT_TRUE(rider->mount.isEmpty());
  EXPECT_TRUE(rider->rider.isEmpty());
  EXPECT_EQ(live.member, nullptr);
  EXPECT_FALSE(carrier->isInUse());
  EXPECT_EQ(carrier->unit, nullptr);
}

TEST_F(GroupsTest, TeamsAndSlotsFollowTheWarship) {
  EXPECT_EQ(group_->getTeamCount(), 2);
  EXPECT_EQ(group_->teams[1].getSlotCount(), 4);
  Member* small = NewMember(kSmallShip, kPilot);
  ASSERT_TRUE(group_->setWarship(small));
  EXPECT_EQ(group_->getTeamCount(), 1);
  EXPECT_EQ(group_->teams[0].getSlotCount(), 3);
  EXPECT_EQ(group_->teams[1].getSlotCount(), 0);
  EXPECT_EQ(group_->getUsedWarship(), small);
  EXPECT_TRUE(group_->hasCrewedLeader());
  EXPECT_TRUE(group_->isPlayerDeployable());
  group_->setRaid(true);
  EXPECT_EQ(group_->getTeamCount(), 2);
  EXPECT_EQ(group_->teams[1].getSlotCount(), 4);
  // Roles refuse members whose machine does not fit them.
  EXPECT_FALSE(group_->setMaster(NewMember(kShip, Database::SpecId{})));
  EXPECT_FALSE(group_->setMasterSfs(NewMember(kUnit, Database::SpecId{})));
  EXPECT_FALSE(group_->setWarship(NewMember(kUnit, Database::SpecId{}, 1)));
}

TEST_F(GroupsTest, LeadersTakeTheKindEightFormOutsideRaidGroups) {
  Member* leader = NewMember(kUnit, Database::SpecId{});
  ASSERT_TRUE(group_->teams[1].setMember(0, leader));
  leader->setCharacter(NewCharacter(kPilot), 0, false);
  EXPECT_EQ(leader->getMachineSpecId(), kUnitLeader);
  group_->setRaid(true);
  EXPECT_EQ(leader->getMachineSpecId(), kUnit);
  group_->setRaid(false);
  EXPECT_EQ(leader->getMachineSpecId(), kUnitLeader);
  // Dropping the machine gives its base form back.
  Military::Machine* machine = leader->getMachine();
  leader->dropMachine();
  EXPECT_EQ(machine->spec.GetId(), kUnit);
  EXPECT_EQ(machine->member, Military::kNoIndex);
}

TEST_F(GroupsTest, CommandValuesOfCaptainMasterLeaderAndRaid) {
  // Command 120 falls in the row up to 150: columns 4, 5 and 6 hold 14,
  // 15 and 16; the pilot's innate command skill adds 2.
  Member* ship = NewMember(kShip, kPilot);
  Member* master = NewMember(kUnit, kPilot);
  Member* leader = NewMember(kUnit, kPilot);
  ASSERT_TRUE(group_->setWarship(ship));
  ASSERT_TRUE(group_->setMaster(master));
  ASSERT_TRUE(team_->setMember(0, leader));
  EXPECT_EQ(group_->getCaptainCommandValue(), 16);
  EXPECT_EQ(master->getMasterCommandValue(), 17);
  EXPECT_EQ(leader->getMasterCommandValue(), 0);
  EXPECT_EQ(team_->getLeaderCommandValue(), 18);

  // A large negative skill gives 0, never a negative value.
  master->getPilot()->equipAbility(kPenaltyEffect);
  EXPECT_EQ(master->getMasterCommandValue(), 0);

  // Enemy armies: nothing while campaign word 2 is 0; a unit's override
  // otherwise.
  group_->setArmy(Army::get(3));
  FakeUnit live;
  leader->setUnit(&live);
  EXPECT_EQ(team_->getLeaderCommandValue(), 0);
  environment_.words[2] = 1;
  EXPECT_EQ(team_->getLeaderCommandValue(), 18);
  live.commandOverride = 40;
  EXPECT_EQ(team_->getLeaderCommandValue(), 40);
  live.commandOverride = 0;
  live.suppressesCommand = true;
  EXPECT_EQ(team_->getLeaderCommandValue(), 0);
  environment_.stageId = 1011;
  live.suppressesCommand = false;
  EXPECT_EQ(team_->getLeaderCommandValue(), 0);
  Member* enemyMaster = master;
  FakeUnit masterUnit;
  enemyMaster->setUnit(&masterUnit);
  environment_.words[2] = 0;
  EXPECT_EQ(enemyMaster->getMasterCommandValue(), 0);
  leader->clearUnit();
  enemyMaster->clearUnit();

  // A raid group takes the average Command of its pilots (the marked
  // ones when any are marked): 120 gives column 4 of the 150 row.
  group_->setArmy(Army::get(0));
  environment_.stageId = 0;
  group_->setRaid(true);
  EXPECT_EQ(team_->getLeaderCommandValue(), 0);
  EXPECT_EQ(group_->getRaidCommandValue(), 14);
  leader->setUnit(&live);
  live.excluded = true;
  EXPECT_EQ(group_->getRaidCommandValue(), 0);
  leader->clearUnit();
}

}  // namespace
