// The quest id match of the status records: a character entry names one
// character exactly, any other entry a machine whatever its variant, and
// only the first `count` entries of the chosen list take part.

#include "common/source/module/database/statusrecords.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/testsupport/questtable.h"

namespace {

using Database::MakeSpecId;
using Database::Quest;
using Database::SpecId;

TEST(QuestIdMatchTest, CharactersMatchExactlyAndMachinesWithoutTheirVariant) {
  const SpecId pilot = MakeSpecId("G1300C00100");
  const SpecId machine = MakeSpecId("G1300U00105");
  const SpecId other = MakeSpecId("G0880U00300");
  DatabaseTest::QuestSpec spec{};
  spec.id = 1;
  spec.list1 = {pilot, machine};
  spec.list2 = {other};
  const std::string table = DatabaseTest::QuestTable({spec});
  const Quest quest(reinterpret_cast<const uint8_t*>(table.data()) + 12);

  struct Case {
    const char* what;
    SpecId (Quest::*list)(int32_t) const;
    int count;
    SpecId machine, character;
    bool matches;
  };
  const SpecId none{};
  const Case cases[] = {
      {"the character", &Quest::GetIdList1, 2, none, pilot, true},
      {"another variant of the character", &Quest::GetIdList1, 2, none, MakeSpecId("G1300C00101"),
       false},
      {"the machine", &Quest::GetIdList1, 2, machine, none, true},
      {"another variant of the machine", &Quest::GetIdList1, 2, MakeSpecId("G1300U00199"), none,
       true},
      {"another machine number", &Quest::GetIdList1, 2, MakeSpecId("G1300U00205"), none, false},
      {"another series", &Quest::GetIdList1, 2, MakeSpecId("G0880U00105"), none, false},
      {"the character's id given as the machine", &Quest::GetIdList1, 2, pilot, none, false},
      {"the machine's id given as the character", &Quest::GetIdList1, 2, none, machine, false},
      {"the machine beyond the count", &Quest::GetIdList1, 1, machine, none, false},
      {"nothing with a count of 0", &Quest::GetIdList1, 0, none, pilot, false},
      {"the other list", &Quest::GetIdList2, 1, other, none, true},
      {"the first list's machine in the other list", &Quest::GetIdList2, 1, machine, none, false},
      // A count past the list reads empty entries, which name nothing.
      {"past the list", &Quest::GetIdList2, 3, machine, pilot, false},
      {"past the list for a member without machine or pilot", &Quest::GetIdList2, 3, none, none,
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Briefing::QuestStatusBuffer::MatchesAnyQuestId(quest, c.list, c.count, c.machine,
                                                             c.character),
              c.matches)
        << c.what;
}

}  // namespace
