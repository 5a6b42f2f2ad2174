"""Compiled Lua chunks of the sample data: param.luac beside the program,
the script library data/resident/libc.luac and the resident constants
data/resident/SystemConstants.luac and data/resident/MapConstant.luac, the
new game's starting campaign data/resident/NewGameParam.luac,
compiled with luac5.2 from the readable sources in scripts/."""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Source in scripts/, output relative to the program's folder.
CHUNKS = [
    ("param.lua", "param.luac"),
    ("libc.lua", os.path.join("data", "resident", "libc.luac")),
    ("SystemConstants.lua", os.path.join("data", "resident", "SystemConstants.luac")),
    ("MapConstant.lua", os.path.join("data", "resident", "MapConstant.luac")),
    ("NewGameParam.lua", os.path.join("data", "resident", "NewGameParam.luac")),
]


def find_compiler():
    for name in ("luac5.2", "luac"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("luac5.2 is missing (Debian package lua5.2)")


def build(out):
    luac = find_compiler()
    for source, target in CHUNKS:
        target_path = os.path.join(out, target)
        os.makedirs(os.path.dirname(target_path), exist_ok=True)
        # Run in scripts/ so the chunk names its source "@param.lua", not
        # a path of the build machine.
        subprocess.run([luac, "-o", os.path.abspath(target_path), source], cwd=os.path.join(HERE, "scripts"),
                       check=True)
