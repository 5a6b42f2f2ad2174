-- The sample stage's event script (data/tmap/stage/<stage>/script.luac).
-- Its opening plays the sample event movie (EVBTL001, with its voice line
-- and caption) over the map and waits for its end, then a short pause, so
-- the player takes the map once the opening is over; the movie is logged
-- in the dialogue log for a replay. The script counts the phases it has
-- seen, notes where the guest warship stands once the opening is over and
-- how many units the stage has, and keeps all of it in a saved map.
-- Destroying every enemy clears the stage; losing every unit of the
-- player's loses it.

local kept = { phases = 0, openings = 0 }

-- Waits, a frame at a time, while the task behind the handle runs.
local function WaitFor(handle)
  while System.FindProcedure(handle) do coroutine.yield() end
end

function Startup()
  System.EnableEventSkip(true)
  kept.openings = kept.openings + 1
  System.CreateMovie(1, 0)
  while System.IsPlayingMovie() do coroutine.yield() end
  if not System.IsEventSkip() then WaitFor(System.Wait(0.2)) end
  while System.WaitAllAsyncProcedures() do coroutine.yield() end
  local guest = System.GetUnit("GuestWS")
  local at = System.GetUnitPosition(guest)
  kept.guest, kept.guestX, kept.guestY = guest, at.X, at.Y
  kept.units = #System.GetAllUnits(0, 0)
end

function StartPhase(phase)
  kept.phases = kept.phases + 1
  kept.lastPhase = phase
end

-- After each battle the stage is decided: won once no enemy stands on the
-- map, lost once none of the player's units does.
function AfterBattle()
  if not System.EnemiesExist() then
    System.StageClear()
  elseif not System.PlayersExist() then
    System.GameOver()
  end
end

function SaveScriptTable()
  System.SaveScriptTable(kept)
end

function LoadScriptTable()
  System.LoadScriptTable(kept)
end
