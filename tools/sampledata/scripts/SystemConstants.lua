-- The campaign's numeric constants, shipped as
-- data/resident/SystemConstants.luac and read once at start-up. Every
-- global below is read as a number rounded to the nearest integer; a
-- missing one reads 0, except GeneralImageSpecs at the end.

-- Capital of a new campaign.
StartCapital = 50000

-- Caps of the bonuses abilities and parts give to machines.
CorrectionHP_Max = 5000
CorrectionEN_Max = 100
CorrectionATK_Max = 300
CorrectionDEF_Max = 300
CorrectionAGI_Max = 300
CorrectionMOV_Max = 3

-- Caps of the bonuses skills and abilities give to the eleven character
-- stats (Shot, Martial, Defense, Response, Awake, Command, Assistance,
-- Communication, Steering, Maintenance, Charm).
CorrectionShoot_Max = 100
CorrectionFight_Max = 100
CorrectionGuard_Max = 100
CorrectionResponse_Max = 100
CorrectionKf_Max = 100
CorrectionCommand_Max = 100
CorrectionAssist_Max = 100
CorrectionReporter_Max = 100
CorrectionSteer_Max = 100
CorrectionMechanic_Max = 100
CorrectionCharm_Max = 100

-- Caps of weapon power, EN saving and the recoveries.
CorrectionPow_Max = 50
CorrectionEn_ReductionMax = 50
CorrectionHP_RecoveryMax = 50
CorrectionEN_Recovery_Max = 50
CorrectionEWAC_Max = 30

-- Usable sizes of the roster lists.
MS_ListMax = 2000
WS_ListMax = 200
SFS_ListMax = 100
Chara_ListMax = 800
OParts_ListMax = 1200
Capture_ListMax = 200
Ability_ListMax = 1000

-- Machines the group dispatch screens show by their status picture
-- instead of their icon, besides the large units (at most four spec ids).
GeneralImageSpecs = { "G1400U00100" }
