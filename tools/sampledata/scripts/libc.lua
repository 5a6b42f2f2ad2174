-- The script library, shipped as data/resident/libc.luac. Every script
-- state opened with libraries runs it first; the host then adds
-- libc.include(path), which runs another chunk of the data folder in the
-- caller's state so it can define functions and tables for the caller.

libc = {}

libc.version = 1

-- Clamps a number to [low, high].
function libc.clamp(value, low, high)
  if value < low then return low end
  if value > high then return high end
  return value
end

-- True when the table holds the value.
function libc.contains(list, value)
  for _, item in ipairs(list) do
    if item == value then return true end
  end
  return false
end
