-- The sample stage's event script (data/tmap/stage/<stage>/script.luac).
-- Its opening starts with a short talk of two pilots in the map's talk
-- window (faces, typed lines and their voices; the player reads each page
-- with Confirm), then shows a block of two captions over the map (each
-- finishes by itself a moment after it is typed out; the block then fades
-- out), then shows a picture of the dawn over the map (faded in, held,
-- faded out), then plays the sample event movie (EVBTL001, with its voice line
-- and caption) over the map and waits for its end, then a short pause, so
-- the player takes the map once the opening is over; the movie is logged
-- in the dialogue log for a replay. The script counts the phases it has
-- seen, notes where the guest warship stands once the opening is over, the
-- free cell nearest to it, how many units the stage and its first map have
-- and how many of the enemy fleet stand on the map, and keeps all of it in
-- a saved map. The guest warship blinks once the opening is over, and the
-- stage's opening sequence (sortie, banner, victory conditions, first
-- phase) follows. Before it the script opens the stage's victory and
-- defeat conditions (slot 0 of each, from the stage's condition file):
-- the condition windows and the conditions panel list only open ones.
-- A stage without an opening event battle begins with its main part.
-- Destroying every enemy wins the opening event battle; the stage then
-- goes on with its main part (the same script: the guests come back
-- whole, the enemy fleet worn, the player's groups deploy), and destroying
-- every enemy there clears the stage. Losing every unit of the player's
-- side loses it. After each battle it notes that a battle was fought
-- (battle flag 1) and the challenge's status; once the challenge is met the
-- banner announces the stage's bonus. A map weapon's shot shakes
-- the camera before its hits.

local kept = { phases = 0, openings = 0 }

-- Waits, a frame at a time, while the task behind the handle runs.
local function WaitFor(handle)
  while System.FindProcedure(handle) do coroutine.yield() end
end

-- One page of the talk: waits for the window, shows the line of the
-- stage's message table with the speaker's face and name, and waits until
-- the player has read it.
local function Say(message, speaker)
  while not System.IsReadyMessageWindow() do coroutine.yield() end
  System.ShowMessageWithCharacterId(message, speaker)
  while not System.IsShowNextMessage() do coroutine.yield() end
end

-- One caption of a block: waits for the caption task, types the line of
-- the stage's message table over the map and waits until it has finished
-- (for the block's last caption, until the block has faded out).
local function Caption(message, seconds)
  while not System.IsReadyTelop() do coroutine.yield() end
  System.ShowTelopWithoutKeyWait(message, seconds, false)
  while not System.IsShowNextMessage() do coroutine.yield() end
end

-- An event picture over the map: read, faded in, held, faded out again
-- (at once, and without a picture, while the event is skipped).
local function ShowPicture(name, fade, hold)
  local picture = System.CreateGraphic(name, 0)
  while not System.IsReadyGraphic(picture) do coroutine.yield() end
  System.FadeGraphic(picture, fade, true)
  while not System.IsCompletedFadeGraphic(picture) do coroutine.yield() end
  if not System.IsEventSkip() then WaitFor(System.Wait(hold)) end
  System.FadeGraphic(picture, fade, false)
  WaitFor(picture)
end

-- The units the stage's main part brings back onto the first map, on the
-- cells the stage file first gave them (a unit that has left the map has
-- no cell of its own any more; one the stage lacks is passed over): the
-- friends and guests whole, the enemy fleet (the fourth field) as the
-- opening battle left it, with a hundredth of its HP (at least 1), so
-- that the player's attacks can destroy it.
local kCast = {
  { "EnemyWS", 9, 4, true }, { "EnemyMaster", 8, 5, true }, { "EnemyMS", 7, 5, true },
  { "EnemyMS2", 4, 3, true }, { "FriendWS", 2, 6 }, { "FriendMS", 2, 5 }, { "GuestWS", 7, 7 },
  { "GuestMS", 8, 7 },
}

-- The stage's main part, once its opening event battle is won: the cast
-- comes back whole, the conditions open again and the stage's opening
-- sequence follows (the player's own groups deploy in it).
local function MainPartStartup()
  -- A stage without an opening event battle begins with its main part,
  -- its cast placed by the stage file: the stage starts at once.
  if System.EnemiesExist() then
    kept.units = #System.GetAllUnits(0, 0)
    System.SetOpenCondition(0, 0, true)
    System.SetOpenCondition(1, 0, true)
    return System.StageStart()
  end
  -- The first part's units leave the map first (kind 2: on the map).
  while #System.GetAllUnits(0, 2) > 0 do coroutine.yield() end
  -- The main part plays on the first map again.
  System.SetEnableMap(0, true)
  for _, cast in ipairs(kCast) do
    local unit = System.GetUnit(cast[1])
    if unit >= 0 then
      local values = System.GetParameter(unit)
      values.Hp, values.En = values.MaxHp, values.MaxEn
      if cast[4] then values.Hp = math.max(1, math.floor(values.MaxHp / 100)) end
      System.SetParameter(unit, values)
      local appear = System.AppearJump(unit, 0, cast[2], cast[3], -1, 0)
      if appear then WaitFor(appear) end
    end
  end
  kept.units = #System.GetAllUnits(0, 0)
  System.SetOpenCondition(0, 0, true)
  System.SetOpenCondition(1, 0, true)
  System.StageStart()
end

-- Chapter movies (number, kind) that open a stage before anything else:
-- the series' second stage begins with EVCPT001, which carries the story
-- on from the first stage's end.
local kChapterMovies = { [1021] = { 1, 1 } }

function Startup()
  System.EnableEventSkip(true)
  local chapter = kChapterMovies[kStageNumber or 0]
  if chapter and not kept.chapters then
    kept.chapters = 1
    System.CreateMovie(chapter[1], chapter[2])
    while System.IsPlayingMovie() do coroutine.yield() end
  end
  if not System.IsEventBattle() then return MainPartStartup() end
  kept.openings = kept.openings + 1
  Say(10, "G1300C00100")
  Say(11, "G1400C00100")
  System.CloseMessageWindow()
  Caption(20, 0.3)
  Caption(21, 0.3)
  ShowPicture("ev_dawn", 0.4, 0.8)
  System.CreateMovie(1, 0)
  while System.IsPlayingMovie() do coroutine.yield() end
  if not System.IsEventSkip() then WaitFor(System.Wait(0.2)) end
  while System.WaitAllAsyncProcedures() do coroutine.yield() end
  local guest = System.GetUnit("GuestWS")
  local at = System.GetUnitPosition(guest)
  kept.guest, kept.guestX, kept.guestY = guest, at.X, at.Y
  -- The guest warship blinks as the player takes the map.
  local blink = System.BlinkUnit(guest, 0.1, 0.3)
  kept.blinking = System.FindProcedure(blink) and 1 or 0
  WaitFor(blink)
  kept.music = System.GetMapBgmNo()
  kept.units = #System.GetAllUnits(0, 0)
  local free = System.GetNoUnitCell(at.X, at.Y)
  kept.freeX, kept.freeY = free.X, free.Y
  kept.firstMap = #System.GetUnitsByMapIndex(0, true)
  kept.fleet = #System.GetUnitsByGroupName("EnemyFleet", 2)
  -- The fleet's power-ups restore its HP as the stage loads: the event
  -- battle opens with it worn again, as the stage file gives it.
  for _, cast in ipairs(kCast) do
    local unit = System.GetUnit(cast[1])
    if cast[4] and unit >= 0 then
      local values = System.GetParameter(unit)
      values.Hp = math.max(1, math.floor(values.MaxHp / 100))
      System.SetParameter(unit, values)
    end
  end
  System.SetOpenCondition(0, 0, true)
  System.SetOpenCondition(1, 0, true)
  System.StageStart()
end

function StartPhase(phase)
  kept.phases = kept.phases + 1
  kept.lastPhase = phase
  -- The stage start enters the first phase without a phase change (which
  -- plays the music of every later phase): the stage's music starts here.
  if kept.phases == 1 then System.PlayBGM(System.GetMapBgmNo(), 0.8) end
  -- A main part that has no enemy left to fight is won as it opens.
  if kept.phases == 1 and not System.IsEventBattle() and not System.EnemiesExist() then
    System.StageClear()
  end
end

-- After each battle the stage is decided: won once no enemy stands on the
-- map, lost once none of the player's units does.
function AfterBattle()
  System.SetBattleFlag(1, true)
  -- The first battle after which the challenge stands met: the banner
  -- announces the stage's bonus, which the score takes.
  local challenge = System.CheckCondition(3)
  if challenge == 1 and kept.challenge ~= 1 then System.ShowAnnounceWindow(true) end
  kept.challenge = challenge
  if not System.EnemiesExist() then
    System.StageClear()
  elseif not System.PlayersExist() then
    System.GameOver()
  end
end

-- A map weapon's shot, played before its hits: the weapon's own effect
-- on the firing unit, held until it has loaded, then let run to its end
-- while the camera shakes. The script notes the shot's effect cell, origin
-- and kind.
function MapWeaponEffect(x, y, origin, kind)
  kept.mapWeaponShots = (kept.mapWeaponShots or 0) + 1
  kept.mapWeaponX, kept.mapWeaponY = x, y
  kept.mapWeaponOrigin, kept.mapWeaponKind = origin, kind
  if System.IsEventSkip() then return end
  local attacker = System.MainAttacker()
  local at = System.GetUnitPosition(attacker)
  local shot = System.CreateMapWeaponEffect(attacker, at.X, at.Y,
                                            System.MainAttackerWeapon(attacker))
  -- An effect that cannot load ends by itself: the wait ends with it.
  while System.IsExistSSA(shot) and not System.IsPlayingSSA(shot) do coroutine.yield() end
  System.PauseSSA(shot, false)
  System.StartShakeCamera()
  WaitFor(System.Wait(0.3))
  System.EndShakeCamera()
  WaitFor(shot)
end

-- The dragon's breath: a longer shake.
function DragonMapWeapon()
  kept.mapWeaponShots = (kept.mapWeaponShots or 0) + 1
  if System.IsEventSkip() then return end
  System.StartShakeCamera()
  WaitFor(System.Wait(0.6))
  System.EndShakeCamera()
end

function SaveScriptTable()
  System.SaveScriptTable(kept)
end

function LoadScriptTable()
  System.LoadScriptTable(kept)
end
