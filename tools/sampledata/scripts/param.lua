-- Boot parameters, shipped as param.luac beside the program and read once
-- at start-up. Only these three globals are read.

-- Language of the data: "JP", "TW", "HK", "CH", "KR" or "EN". Start-up
-- replaces it with the platform's user-interface language.
Language = "JP"

-- Patch revision written into saves: major in the upper 16 bits, then the
-- minor number and the patch number in one byte each (0x00010000 is 1.00).
PatchRev = 0x00010000

-- Package region, printed at start-up: "JP", "ASIA" or "EN".
Pkg = "JP"
