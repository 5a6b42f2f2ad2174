-- The computer players' probabilities, one entry per stage level 0..3
-- unless said otherwise.

-- Chance in percent that a unit (not a warship) joins an attack as support.
MSSupportPercent = { 40, 50, 60, 70 }
-- The same for a warship.
WSSupportPercent = { 20, 30, 40, 50 }
-- Chance in percent that a warship leads a group attack.
GroupAttackPercent = { 10, 20, 30, 40 }
-- Chance in percent that a unit picks its most damaging attack, by
-- preference index (personality kind less the stage level).
AttackPreferDamage = { 30, 50, 70, 90 }
CounterPreferDamage = { 30, 50, 70, 90 }
CharacterAddWeaponTrend = { 10, 10, 10, 10, 10, 10 }
-- Weapon-trend rules of machines that prefer shooting, the longest reach
-- and close combat.
MSAddWeaponTrend = { 20, 30, 10 }
