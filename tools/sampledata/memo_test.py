"""Tests of the generators' result cache (memo.py)."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import memo  # noqa: E402


class MemoTest(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.temporary.name, "cache")
        self.sources = os.path.join(self.temporary.name, "sources")
        os.makedirs(self.sources)
        self.write_source("a.py", "A = 1\n")
        self.saved = (memo.SOURCES, memo._folder, os.environ.get("TAVIS_SAMPLEDATA_CACHE"))
        self.saved_digests = dict(memo._program_digests)
        memo.SOURCES = [self.sources]
        self.use_cache(True)
        self.calls = []

        @memo.cached
        def tone(seconds, seed):
            self.calls.append((seconds, seed))
            return b"tone %r %r" % (seconds, seed)
        self.tone = tone

    def tearDown(self):
        memo._program_digests.clear()
        memo._program_digests.update(self.saved_digests)
        memo.SOURCES, memo._folder, folder = self.saved
        if folder is None:
            os.environ.pop("TAVIS_SAMPLEDATA_CACHE", None)
        else:
            os.environ["TAVIS_SAMPLEDATA_CACHE"] = folder
        self.temporary.cleanup()

    def write_source(self, name, text):
        with open(os.path.join(self.sources, name), "w") as f:
            f.write(text)

    def use_cache(self, on):
        """A new build: the folder is looked up again."""
        memo._folder = None
        if on:
            os.environ["TAVIS_SAMPLEDATA_CACHE"] = self.root
        else:
            os.environ.pop("TAVIS_SAMPLEDATA_CACHE", None)

    def files(self):
        return [os.path.join(d, f) for d, _, names in os.walk(self.root) for f in names]

    def test_a_result_is_computed_once_per_arguments_and_read_back_in_later_builds(self):
        first = self.tone(1.5, 3)
        self.use_cache(True)
        self.assertEqual(self.tone(1.5, 3), first)
        self.assertEqual(self.tone(1.5, 4), b"tone 1.5 4")
        self.assertEqual(self.calls, [(1.5, 3), (1.5, 4)])
        # Without the folder nothing is kept or read.
        self.use_cache(False)
        self.assertEqual(self.tone(1.5, 3), first)
        self.assertEqual(self.calls, [(1.5, 3), (1.5, 4), (1.5, 3)])

    def test_a_changed_source_computes_again_and_only_the_newest_sets_stay(self):
        self.tone(1.0, 1)
        for version in range(2, memo.KEPT_SETS + 4):
            # Modification times a set apart, on a coarse file system too.
            time.sleep(0.01)
            self.write_source("a.py", "A = %d\n" % version)
            self.use_cache(True)
            self.tone(1.0, 1)
        self.assertEqual(len(self.calls), memo.KEPT_SETS + 3)
        self.assertEqual(len(os.listdir(self.root)), memo.KEPT_SETS + 1)
        # The current set is among those kept, and still answers.
        self.use_cache(True)
        self.tone(1.0, 1)
        self.assertEqual(len(self.calls), memo.KEPT_SETS + 3)

    def test_a_damaged_or_foreign_file_is_computed_and_written_again(self):
        self.tone(2.0, 7)
        (path,) = self.files()
        with open(path, "rb") as f:
            whole = f.read()
        for content in (b"", whole[:len(whole) // 2], whole[:-1], whole[:-1] + b"X",
                        b"sounds.other(2.0, 7)\0" + whole.split(b"\0", 1)[1]):
            with open(path, "wb") as f:
                f.write(content)
            self.use_cache(True)
            self.assertEqual(self.tone(2.0, 7), b"tone 2.0 7")
        self.assertEqual(len(self.calls), 6)
        self.use_cache(True)
        self.assertEqual(self.tone(2.0, 7), b"tone 2.0 7")
        self.assertEqual(len(self.calls), 6)

    def test_a_program_runs_again_only_for_other_bytes_of_it_other_arguments_or_input(self):
        program = os.path.join(self.temporary.name, "count.sh")
        runs = os.path.join(self.temporary.name, "runs")

        def make(word):
            with open(program, "w") as f:
                f.write("#!/bin/sh\necho run >> %s\necho %s \"$1\"; cat\n" % (runs, word))
            os.chmod(program, 0o755)

        def count():
            with open(runs) as f:
                return len(f.read().split())
        make("one")
        self.assertEqual(memo.run([program, "a"], b"in"), b"one a\nin")
        self.assertEqual(memo.run([program, "a"], b"in"), b"one a\nin")
        self.assertEqual(count(), 1)
        memo.run([program, "b"], b"in")
        memo.run([program, "a"], b"other")
        self.assertEqual(count(), 3)
        # A new build of the program (its digest is read once a build).
        make("two")
        self.use_cache(True)
        memo._program_digests.clear()
        self.assertEqual(memo.run([program, "a"], b"in"), b"two a\nin")
        self.assertEqual(count(), 4)
        # Without the folder it always runs.
        self.use_cache(False)
        memo.run([program, "a"], b"in")
        self.assertEqual(count(), 5)

    def test_a_result_that_is_not_bytes_is_refused(self):
        @memo.cached
        def samples():
            return [0.0, 0.5]
        for on in (True, False):
            self.use_cache(on)
            with self.assertRaises(TypeError):
                samples()
        self.assertEqual(self.files(), [])


if __name__ == "__main__":
    unittest.main()
