"""String tables of the sample data, one set per language folder, written
from language/strings.json and the other sources in language/ (each a
"tables" object of its own, and optionally "help_lines", message ids also
written HELP_LINE_BASE higher; an id given twice is an error) with the table
writer in tools/stringtable.py:
data/language/<language folder>/<name>.tbl and the event-movie voice text
table data/sound/voice/EVM/text/<language folder>/text.tbl."""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import stringtable  # noqa: E402

# Where the map's help line reads the help texts: this much above the
# number a screen gives.
HELP_LINE_BASE = 300000

# Language folders in language-index order.
LANGUAGE_FOLDERS = ["japanese", "tchinese/tw", "tchinese/hk", "schinese", "korean", "english"]


def text_for(value, language):
    """A text of the source: one string for all, or an object by folder."""
    if isinstance(value, str):
        return value
    if language in value:
        return value[language]
    if "*" in value:
        return value["*"]
    raise ValueError("no text for %s in %r" % (language, value))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def load_json(path):
    """The JSON file, refused when an object names a key twice: the reader
    would silently keep only the last of the two texts."""

    def unique(pairs):
        result = {}
        for key, value in pairs:
            if key in result:
                raise ValueError("%s: the key %s is given twice" % (path, key))
            result[key] = value
        return result

    with open(path, encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=unique)


def build(out):
    folder = os.path.join(HERE, "language")
    source = load_json(os.path.join(folder, "strings.json"))
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json") or name == "strings.json":
            continue
        extra = load_json(os.path.join(folder, name))
        # Help lines a screen gives by number also stand 300000 higher, where
        # the map's help line reads them (the management menu's reads them as
        # numbered).
        for string_id in extra.get("help_lines", []):
            messages = extra["tables"]["messagestring"]
            messages[str(HELP_LINE_BASE + int(string_id))] = messages[string_id]
        for table, strings in extra["tables"].items():
            merged = source["tables"].setdefault(table, {})
            twice = sorted(set(merged) & set(strings), key=int)
            if twice:
                raise ValueError("%s: ids already in the string tables: %s" % (name, twice))
            merged.update(strings)
    data = os.path.join(out, "data")
    for language in LANGUAGE_FOLDERS:
        for name, strings in source["tables"].items():
            entries = [(int(string_id), text_for(value, language)) for string_id, value in strings.items()]
            write(os.path.join(data, "language", language, name + ".tbl"), stringtable.build_string_table(entries))
        voice = source["voicetext"]
        records = [(r["voice"], text_for(r["speaker"], language), text_for(r["caption"], language))
                   for r in voice["records"]]
        write(os.path.join(data, voice["folder"], language, "text.tbl"), stringtable.build_voice_table(records))
