"""Language fonts of the sample data: data/resident/qz00.rnm .. qz06.rnm.

The game installs these TrueType/OpenType files privately at run time. The
sample set takes them from the system's Debian font packages:
Noto Sans CJK (fonts-noto-cjk) for the language fonts and the alternate
font (it holds the symbol characters U+00A9, U+00AE, U+24C7 and U+2122),
DejaVu Sans (fonts-dejavu-core) for the common Latin font.
"""
import os
import shutil
import subprocess

# Each source: fontconfig pattern, the family fc-match must answer, the
# package that ships it, and known paths tried when fontconfig is absent.
SOURCES = {
    "cjk": ("Noto Sans CJK JP:style=Regular", "Noto Sans CJK JP", "fonts-noto-cjk",
            ["/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"]),
    "latin": ("DejaVu Sans:style=Book", "DejaVu Sans", "fonts-dejavu-core",
              ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]),
}

# qz00 alternate font; qz01 common font; qz02 Japanese and English; qz03
# Traditional Chinese (Taiwan); qz04 Traditional Chinese (Hong Kong); qz05
# Simplified Chinese; qz06 Korean. The CJK collection's first face (the
# Japanese one) covers the characters of all of them.
TARGETS = [
    ("qz00.rnm", "cjk"),
    ("qz01.rnm", "latin"),
    ("qz02.rnm", "cjk"),
    ("qz03.rnm", "cjk"),
    ("qz04.rnm", "cjk"),
    ("qz05.rnm", "cjk"),
    ("qz06.rnm", "cjk"),
]

FONT_SUFFIXES = (".ttf", ".otf", ".ttc")


def find_font(kind):
    pattern, family, package, known = SOURCES[kind]
    try:
        answer = subprocess.run(["fc-match", "-f", "%{family[0]}\n%{file}", pattern],
                                capture_output=True, text=True, check=True).stdout.split("\n")
        if len(answer) == 2 and answer[0] == family and answer[1].lower().endswith(FONT_SUFFIXES) \
                and os.path.isfile(answer[1]):
            return answer[1]
    except (OSError, subprocess.CalledProcessError):
        pass
    for path in known:
        if os.path.isfile(path):
            return path
    raise SystemExit(f"build.py: font '{family}' not found; install the Debian package "
                     f"'{package}' (tools/install-deps.sh does)")


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def up_to_date(target, source):
    try:
        t, s = os.stat(target), os.stat(source)
    except OSError:
        return False
    return t.st_size == s.st_size and t.st_mtime >= s.st_mtime


def build(out):
    resident = os.path.join(out, "data", "resident")
    os.makedirs(resident, exist_ok=True)
    sources = {kind: find_font(kind) for kind in SOURCES}
    first_copy = {}
    for name, kind in TARGETS:
        target = os.path.join(resident, name)
        source = sources[kind]
        if kind in first_copy:
            # Later copies of the same font share the first copy's data.
            if not same_file(target, first_copy[kind]):
                tmp = target + ".tmp"
                if os.path.lexists(tmp):
                    os.remove(tmp)
                try:
                    os.link(first_copy[kind], tmp)
                except OSError:
                    shutil.copyfile(first_copy[kind], tmp)
                os.replace(tmp, target)
            continue
        if not up_to_date(target, source):
            tmp = target + ".tmp"
            shutil.copyfile(source, tmp)
            shutil.copystat(source, tmp)
            os.replace(tmp, target)
        first_copy[kind] = target
