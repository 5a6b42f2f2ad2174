-- The tactical map's layout and colour constants, shipped as
-- data/resident/MapConstant.luac and read once at start-up. Colours are
-- 0..255 values: {r, g, b} (alpha 1), {r, g, b, a}, or five numbers for an
-- area colour. Per-army lists follow the army order PLAYER, GUEST,
-- FRIEND, ENEMY1, ENEMY2, SECRET.

GridSize = 64
KomaSsaScale = 1.0
EffectSsaScale = 1.0
CameraScaleCmd = 1.0
CameraScaleMov = 1.2
CameraScaleAtk = 0.9
CameraScaleStd = 1.0
MarkerOffsetG = 0
-- Flying pieces are lifted up the screen (towards -z, away from the
-- viewer) by size class, the last entry a warship's; the lift stays well
-- under half a cell, so a piece is still seen (and clicked) over its own
-- cell, with its shadow on that cell. The cursor's marker rises as much
-- over a flying unit.
MarkerOffsetF = {-8, -8, -10, -10, -12, -12, -14, -16}
FlyOffset = {-8, -8, -10, -10, -12, -12, -14, -16}
DiveOffset = -8
-- The camera height of a script event's view (the camera keeps within
-- heights 1600 to 5000).
CameraPositionY = 3400
GoalAreaSpeed = 1.0
SfsOffset = {0, -6, -12, -18, -24, -30, -36, -42}

ArmyColor = {{64, 128, 255}, {64, 200, 255}, {64, 255, 128}, {255, 64, 64}, {255, 160, 32}, {180, 64, 255}}
MasterColor = {{128, 176, 255}, {128, 224, 255}, {128, 255, 176}, {255, 128, 128}, {255, 200, 96}, {208, 128, 255}}
MMArmyColor = ArmyColor
MMMasterColor = MasterColor
-- Command areas: red, green, blue, the fill's alpha where its pulse
-- starts and where it peaks (the second is also the steady fill of an
-- area that does not pulse, such as the group's areas shown around a
-- selected or moving unit).
TeamAreaColor = {{64, 128, 255, 96, 64}, {64, 200, 255, 96, 64}, {64, 255, 128, 96, 64},
                 {255, 64, 64, 96, 64}, {255, 160, 32, 96, 64}, {180, 64, 255, 96, 64}}
GroupAreaColor = TeamAreaColor
MasterAreaColor = TeamAreaColor
MoveAreaColor = {64, 160, 255, 128, 0}
AttackAreaColor = {255, 64, 64, 128, 0}
BorderColor = {{255, 255, 255, 255}, {200, 200, 200, 255}, {128, 128, 128, 255}, {64, 64, 64, 255}}
DamageColor = {{255, 255, 255, 255}, {255, 255, 0, 255}, {255, 128, 0, 255},
               {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 128, 255, 255}}
DiveColor = {32, 64, 160}
DiveColorWithWaterMap = {16, 48, 128}
CharacterColor = {{255, 255, 255, 255}, {255, 224, 128, 255}, {160, 160, 160, 255}}
RaidGroupColor = ArmyColor
RaidGroupAreaColor = TeamAreaColor
MoveAreaColorHp = {64, 255, 64, 128}
MoveAreaColorEn = {64, 160, 255, 128}
GoalAreaColor = {255, 255, 64, 128, 0}
