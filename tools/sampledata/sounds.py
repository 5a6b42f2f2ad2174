"""The resident sound-effect bank: a PKD container of ".hqa" effects.

The sample bank holds no effects yet; the audio engine's decoder and the
sample sounds come with it.
"""
import os

import pkd


def build(out):
    path = os.path.join(out, "data", "sound", "se", "system.pkd")
    pkd.write_pkd(path, [])
