"""Results of the generators' costliest pure functions (the synthesised
sounds and the map pieces' pictures, most of a build's time here) and of
the programs they run (the sound encoder), kept between builds in the
folder TAVIS_SAMPLEDATA_CACHE names; without it every result is computed.

A result is found by the function's name and arguments within the digest
of every generator source (this folder's files, the string-table writer
beside it) and the Python that runs them: a changed source starts a new
set, and only the newest few sets are kept. A decorated function depends
on its arguments and those sources alone, and takes arguments whose repr
names their value (numbers, strings, tuples of them) and returns bytes.
A program's output (run) is found by the digest of the program file's
bytes, its arguments and its input: a rebuilt program that writes other
bytes runs again.

Several builds may share the folder at once (the test command's
configurations): a result is written under a name of its own, then
renamed into place, so a reader sees a whole file or none.
"""
import functools
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = [HERE, os.path.join(os.path.dirname(HERE), "stringtable.py")]
# Source sets kept besides the current one's.
KEPT_SETS = 3

_folder = None


def _digest():
    h = hashlib.sha256(sys.version.encode())
    for source in SOURCES:
        paths = [source] if os.path.isfile(source) else sorted(
            os.path.join(root, name) for root, dirs, files in os.walk(source)
            for name in files if "__pycache__" not in root)
        for path in paths:
            h.update(os.path.relpath(path, os.path.dirname(HERE)).encode() + b"\0")
            with open(path, "rb") as f:
                h.update(f.read())
            h.update(b"\0")
    return h.hexdigest()


def _prune(root, current):
    """Removes the source sets older than the newest KEPT_SETS."""
    try:
        sets = [os.path.join(root, name) for name in os.listdir(root) if name != current]
        sets.sort(key=lambda path: os.stat(path).st_mtime, reverse=True)
    except OSError:
        return
    for old in sets[KEPT_SETS:]:
        shutil.rmtree(old, ignore_errors=True)


def folder():
    """This source set's folder, or None when nothing is kept."""
    global _folder
    if _folder is None:
        root = os.environ.get("TAVIS_SAMPLEDATA_CACHE")
        if not root:
            _folder = ""
        else:
            current = _digest()
            _folder = os.path.join(root, current)
            try:
                os.makedirs(_folder, exist_ok=True)
                # The set in use is the newest.
                os.utime(_folder)
            except OSError as error:
                # A folder that cannot be written leaves every result
                # computed, as without one.
                print("memo.py: %s: %s; nothing is kept" % (root, error.strerror), file=sys.stderr)
                _folder = ""
            else:
                _prune(root, current)
    return _folder or None


def _file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def _checked(key, value):
    if not isinstance(value, bytes):
        raise TypeError("%s: a cached result must be bytes" % key)
    return value


def _kept(key, compute):
    """The result of `compute()` (bytes) kept under `key`."""
    where = folder()
    if where is None:
        return _checked(key, compute())
    path = os.path.join(where, hashlib.sha256(key.encode()).hexdigest())
    # A file holds its key, a zero byte, the result's digest, then the
    # result; any other content (a damaged file) is computed and written
    # again.
    head = key.encode() + b"\0"
    try:
        with open(path, "rb") as f:
            stored = f.read()
        if stored.startswith(head):
            digest, value = stored[len(head):len(head) + 32], stored[len(head) + 32:]
            if hashlib.sha256(value).digest() == digest:
                return value
    except OSError:
        pass
    value = _checked(key, compute())
    temporary = None
    try:
        handle, temporary = tempfile.mkstemp(dir=where)
        with os.fdopen(handle, "wb") as f:
            f.write(head + hashlib.sha256(value).digest() + value)
        os.replace(temporary, path)
    except OSError:
        # A full folder leaves the result uncached.
        if temporary is not None:
            try:
                os.remove(temporary)
            except OSError:
                pass
    return value


def cached(function):
    @functools.wraps(function)
    def wrapper(*args):
        key = "%s.%s%r" % (function.__module__, function.__qualname__, args)
        return _kept(key, lambda: function(*args))
    return wrapper


_program_digests = {}


def run(command, data):
    """The standard output of `command` (a program's path, then its
    arguments) given `data` on its standard input; the program must
    succeed."""
    def output():
        return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout
    if folder() is None:
        return output()
    program = command[0]
    if program not in _program_digests:
        _program_digests[program] = _file_digest(program)
    key = "run %s %r %s" % (_program_digests[program], tuple(command[1:]),
                            hashlib.sha256(data).hexdigest())
    return _kept(key, output)
