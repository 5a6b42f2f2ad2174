-- The starting campaign of a new game: the first characters and abilities,
-- the first two groups and the starting product lists and unit levels.
-- Spec ids are their 11-character texts; "0" leaves an entry empty.

CharaList = { "G1300C00100", "G1300C00200" }

CharaAbilityList = { "100", "2310", "3460", "3670" }

Group1 = {
  GroupName = "Group1",
  GroupWS = "G1300W00100",
  GroupCrew = { "G1300C00300", "G0880N09100" },
  GroupMaster = { "G1300U00100", "G1300C00100" },
  GroupTeam1 = { "G1300U00200", "G1300C00200", "G1300U03300", "0" },
  GroupTeam2 = { "0", "0" },
  GroupSFS = { "G1300U00300", "0", "0", "0", "0", "0", "0", "0", "0" },
}

Group2 = {
  GroupName = "Group2",
  GroupWS = "0",
  GroupCrew = {},
  GroupMaster = {},
  GroupTeam1 = { "G1400U00100", "G9980N00100" },
  GroupTeam2 = {},
  GroupSFS = { "0" },
}

ProductUnit = { "G1300U00100", "G1300U00200" }
ProductWS = { "G1300W00100" }
ProductSFS = { "G1300U00300" }
ProductChara = { "G1300C00300" }
ProductOparts = { "op100" }

ListUnitLevel = { "G1300U01000", "5" }
