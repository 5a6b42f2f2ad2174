"""Lua data scripts of the sample data: param.luac beside the program,
the script library data/resident/libc.luac and the resident constants
data/resident/SystemConstants.luac and data/resident/MapConstant.luac, the
new game's starting campaign data/resident/NewGameParam.luac, and the
computer players' probabilities data/tmap/resident/comConstant.luac.

The game loads scripts as source text only (the Lua virtual machine does
not verify bytecode), so each file is the readable source from scripts/
under the name the game reads. When luac5.2 is installed, each source is
syntax-checked first so that a broken script fails the build."""
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# Source in scripts/, output relative to the program's folder.
CHUNKS = [
    ("param.lua", "param.luac"),
    ("libc.lua", os.path.join("data", "resident", "libc.luac")),
    ("SystemConstants.lua", os.path.join("data", "resident", "SystemConstants.luac")),
    ("MapConstant.lua", os.path.join("data", "resident", "MapConstant.luac")),
    ("NewGameParam.lua", os.path.join("data", "resident", "NewGameParam.luac")),
    ("comConstant.lua", os.path.join("data", "tmap", "resident", "comConstant.luac")),
]


def find_checker():
    for name in ("luac5.2", "luac"):
        path = shutil.which(name)
        if path:
            return path
    return None


def build(out):
    checker = find_checker()
    for source, target in CHUNKS:
        source_path = os.path.join(HERE, "scripts", source)
        if checker:
            subprocess.run([checker, "-p", source_path], check=True)
        target_path = os.path.join(out, target)
        os.makedirs(os.path.dirname(target_path), exist_ok=True)
        shutil.copyfile(source_path, target_path)
