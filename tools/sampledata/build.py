#!/usr/bin/env python3
"""Builds the bundled sample data set into <out>/data from readable sources."""
import os
import sys

import analytics
import battlescenes
import battletables
import credits
import cursor
import dlclist
import fonts
import icons
import imagesequences
import languages
import masterdata
import menuimages
import models
import music
import pieces
import playerhome
import scripts
import sounds
import titlemusic
import tmapdata
import whatsnew


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: build.py <output folder>")
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "data"), exist_ok=True)
    fonts.build(out)
    scripts.build(out)
    languages.build(out)
    masterdata.build(out)
    icons.build(out)
    dlclist.build(out)
    cursor.build(out)
    sounds.build(out)
    music.build(out)
    analytics.build(out)
    whatsnew.build(out)
    models.build(out)
    credits.build(out)
    titlemusic.build(out)
    battletables.build(out)
    battlescenes.build(out)
    imagesequences.build(out)
    menuimages.build(out)
    tmapdata.build(out)
    pieces.build(out)
    playerhome.build(out)


if __name__ == "__main__":
    main()
