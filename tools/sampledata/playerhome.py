"""A sample player's home folder beside the data: "playerhome/Sample
album/First light.mp3", the music the player picks in the music editor
when the sample campaign is played through (the keyed playthrough and its
replay give this folder as the player's home).

The track is an MPEG-1 Layer III stream of silence: 40 frames of
128 kbit/s at 44.1 kHz, stereo, each its four header bytes and 413 zero
bytes (no side information: every granule is empty), about a second.
"""
import os

ALBUM = "Sample album"
TRACK = "First light.mp3"
FRAMES = 40
# Sync word, MPEG-1 Layer III without CRC; 128 kbit/s, 44.1 kHz, no
# padding; stereo; original.
FRAME_HEADER = bytes([0xFF, 0xFB, 0x90, 0x04])
# A frame's length at 128 kbit/s and 44.1 kHz: 144 * 128000 / 44100 = 417.
FRAME_BYTES = 417


def silent_mp3(frames):
    frame = FRAME_HEADER + bytes(FRAME_BYTES - len(FRAME_HEADER))
    return frame * frames


def build(out):
    folder = os.path.join(out, "playerhome", ALBUM)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, TRACK), "wb") as f:
        f.write(silent_mp3(FRAMES))
