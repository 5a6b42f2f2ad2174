// The real program replaying an input script: the game built into the
// build's bin folder, started twice as a player starts it (a fresh save
// folder each time, its own copy of the program and the sample data) with
// the script that takes a first start from the boot through the title's
// New game, the stage select and the opening talk to the first stage's
// map. Both runs, one of them as a player watches a replay (every frame
// rendered, at the game's pace) and the other rendering none of its
// frames and recording its input, must reach the same scenes at the same
// frame numbers and write the same saves, byte for byte, and the
// recording must read back to the script's events.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/source/game/inputscript.h"
#include "common/source/game/screenpicture.h"
#include "common/source/game/scriptedrun.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/sourcedir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ReplayRun {
  // The child while it runs, in a folder of its own.
  std::unique_ptr<dav::filesystem::test::TempFolder> folder;
  pid_t pid = -1;
  int fd = -1;
  bool ended = false;
  int status = 0;
  std::string output;
  // The "[Replay] frame N: ..." lines, in order.
  std::vector<std::string> trace;
  // The files of the save folder, by path below it.
  std::map<std::string, std::string> saves;
};

std::string ReadFile(const fs::path& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// The program started in a folder of its own with the script (and
// `options` after it).
ReplayRun Start(const fs::path& script, std::vector<std::string> options = {}) {
  ReplayRun run;
  run.folder = std::make_unique<dav::filesystem::test::TempFolder>();
  const fs::path root = run.folder->Path();
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
  fs::copy_file(bin / "tavis", root / "tavis");
  fs::copy(bin / "data", root / "data", fs::copy_options::recursive);
  fs::create_directories(root / "home");
  fs::create_directories(root / "runtime");
  ::chmod((root / "runtime").c_str(), 0700);
  // The player's own folder: the sample player's home the build writes
  // (the music he picks), as the recorded session had it.
  fs::create_directories(root / "user");
  if (fs::is_directory(bin / "playerhome"))
    fs::copy(bin / "playerhome", root / "user", fs::copy_options::recursive);

  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 &&
        std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "HOME=", 5) != 0)
      vars.emplace_back(*e);
  }
  vars.push_back("XDG_DATA_HOME=" + (root / "home").string());
  vars.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
  vars.push_back("HOME=" + (root / "user").string());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = (root / "tavis").string();
  std::string option = "--input-script";
  std::string path = script.string();
  std::vector<char*> argv = {program.data(), option.data(), path.data()};
  for (std::string& o : options) argv.push_back(o.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  run.pid = pid;
  run.fd = fds[0];
  return run;
}

// One step of a child's run: its output read for a while, its end taken.
void Collect(ReplayRun& run, std::chrono::steady_clock::time_point limit) {
  pollfd p{run.fd, POLLIN, 0};
  // All that is there, so that no child waits on a full pipe.
  for (int wait = 20; run.fd >= 0 && poll(&p, 1, wait) > 0; wait = 0) {
    char buffer[4096];
    const ssize_t n = read(run.fd, buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<size_t>(n));
    } else {
      close(run.fd);
      run.fd = -1;
    }
  }
  if (run.fd < 0) {
    usleep(10000);
  }
  if (run.fd < 0 && waitpid(run.pid, &run.status, WNOHANG) == run.pid) {
    run.ended = true;
    return;
  }
  if (std::chrono::steady_clock::now() > limit) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    if (run.fd >= 0) close(run.fd);
    run.fd = -1;
    run.pid = -1;
  }
}

// The trace lines and the saves of an ended run.
void Gather(ReplayRun& run) {
  for (size_t at = 0; (at = run.output.find("[Replay] frame ", at)) != std::string::npos;) {
    const size_t end = run.output.find('\n', at);
    run.trace.push_back(run.output.substr(at, end - at));
    at = end;
  }
  const fs::path home = fs::path(run.folder->Path()) / "home";
  if (fs::exists(home)) {
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      const std::string name = entry.path().filename().string();
      // The saves and their headers (the platform client's own user file
      // holds the start time).
      if (entry.is_regular_file() &&
          (name.rfind("savedata", 0) == 0 || name.rfind("header", 0) == 0))
        run.saves[fs::relative(entry.path(), home).string()] = ReadFile(entry.path());
    }
  }
}

// The children's output read until they end (killed at the time limit),
// then their traces and saves.
void Finish(std::vector<ReplayRun*> runs, std::chrono::minutes within = std::chrono::minutes(20)) {
  // Room for a loaded machine: the first stage's run, which draws every
  // frame, takes three to six minutes of a core alone, and the whole case
  // took 763 s and 822 s with a busy loop on every core besides the suite
  // (two test processes a core). Still within ctest's bound for these
  // cases (TAVIS_TEST_LONG_TIMEOUT), so that a hung child fails here with
  // its output.
  const auto limit = std::chrono::steady_clock::now() + within;
  for (bool waiting = true; waiting;) {
    waiting = false;
    for (ReplayRun* run : runs) {
      if (run->pid <= 0 || run->ended) continue;
      waiting = true;
      Collect(*run, limit);
    }
  }
  for (ReplayRun* run : runs) Gather(*run);
}

// The frame number of the first trace line that names `what`; -1 when none.
long FrameOf(const std::vector<std::string>& trace, const std::string& what) {
  for (const std::string& line : trace) {
    if (line.find(what) != std::string::npos) return std::strtol(line.c_str() + 15, nullptr, 10);
  }
  return -1;
}

TEST(ReplayPlayTest, AScriptReachesTheSameScenesAtTheSameFramesWithTheSameSaves) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
  ASSERT_TRUE(fs::exists(bin / "tavis")) << "the build writes the program (target tavis)";
  ASSERT_TRUE(fs::exists(bin / "data")) << "the build writes the sample data (target sampledata)";
  const fs::path script = fs::path(native::testing::SourceDir()) / "tools/replay/firststage.txt";

  // Two runs at once: the script as a player watches it, and the script
  // unrendered (its frames do not depend on what is drawn) with its inputs
  // recorded.
  dav::filesystem::test::TempFolder records;
  const std::string recorded = records / "recorded.txt";
  ReplayRun first = Start(script);
  ReplayRun second = Start(script, {"--render", "checkpoints", "--record-input", recorded});
  Finish({&first, &second});
  ASSERT_TRUE(first.ended && WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0)
      << first.output;
  // The checkpoints of the way, in order, the map last.
  const char* const scenes[] = {"Title::TitleMainTask", "NewGame::InitNewGame",
                                "TopMenu::TopMenuTask", "StageComment::StageCommentTask",
                                "TMap::RootTask",       "end of the script"};
  long previous = 0;
  for (const char* scene : scenes) {
    const long frame = FrameOf(first.trace, scene);
    EXPECT_GT(frame, previous) << scene << " not reached after the checkpoint before:\n"
                               << first.output;
    previous = frame;
  }
  ASSERT_FALSE(first.saves.empty()) << "no save was written";

  ASSERT_TRUE(second.ended && WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0)
      << second.output;
  EXPECT_EQ(second.trace, first.trace);
  ASSERT_EQ(second.saves.size(), first.saves.size());
  for (const auto& [name, bytes] : first.saves) {
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_TRUE(second.saves.count(name) != 0 && second.saves.at(name) == bytes)
        << name << " differs between the runs";
  }

  // The recording reads back to the script's events at the script's
  // frames (the game took each at the frame the script gave it).
  std::vector<Game::ScriptEvent> given;
  std::vector<Game::ScriptEvent> taken;
  std::string error;
  ASSERT_TRUE(Game::LoadInputScript(script.string(), &given, &error)) << error;
  ASSERT_TRUE(Game::LoadInputScript(recorded, &taken, &error)) << error;
  for (auto* events : {&given, &taken}) {
    for (Game::ScriptEvent& e : *events) e.line = 0;
  }
  // The window system's own pointer moves (as the window appears under
  // the pointer) reach the game as a player's do and are recorded too; the
  // script gives none of its own.
  ASSERT_TRUE(std::none_of(given.begin(), given.end(), [](const Game::ScriptEvent& e) {
    return e.kind == Game::ScriptEvent::kPointerMove;
  }));
  std::erase_if(
      taken, [](const Game::ScriptEvent& e) { return e.kind == Game::ScriptEvent::kPointerMove; });
  EXPECT_EQ(taken, given) << ReadFile(recorded);
}

// The share of a kept picture's samples that show its commonest colour;
// 1 when it cannot be read.
double CommonestColourShare(const fs::path& picture) {
  Game::ScreenPicture read;
  return Game::ReadPpm(picture.string(), &read) ? Game::CommonestColourShare(read) : 1.0;
}

// The whole sample campaign as the keyed playthrough recorded it, replayed
// by the real program rendering only its checkpoints: every checkpoint is
// reached in its order and shows what the recorded session saw there (the
// program compares the scene, the funds, the roster and the main save, and
// ends with a failure naming the checkpoint on a difference or a screen of
// one colour), the staff roll comes before the title again at the end, and
// the main save left is the one the session left. The checkpoints'
// pictures are kept in replayplay/ beside the test's working folder.
TEST(ReplayPlayTest, TheSampleCampaignReplaysFromAFirstStartToTheStaffRollAndTheTitle) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
  ASSERT_TRUE(fs::exists(bin / "tavis")) << "the build writes the program (target tavis)";
  ASSERT_TRUE(fs::exists(bin / "data")) << "the build writes the sample data (target sampledata)";
  const fs::path script = fs::path(native::testing::SourceDir()) / "tools/replay/campaign.txt";
  std::vector<Game::ScriptEvent> events;
  std::vector<Game::ScriptCheckpoint> checkpoints;
  std::string error;
  ASSERT_TRUE(Game::LoadInputScript(script.string(), &events, &error, &checkpoints)) << error;
  ASSERT_FALSE(checkpoints.empty());

  const fs::path pictures = fs::current_path() / "replayplay";
  fs::remove_all(pictures);
  ReplayRun run =
      Start(script, {"--checkpoint-folder", pictures.string(), "--render", "checkpoints"});
  Finish({&run}, std::chrono::minutes(12));
  ASSERT_TRUE(run.ended) << "the replay did not end in time:\n"
                         << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000
                                                                       : 0);
  // A checkpoint the program failed names itself.
  for (const std::string& line : run.trace) {
    if (line.find(" failed: ") != std::string::npos) ADD_FAILURE() << line;
  }
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "the replay ended with status " << run.status;

  long previous = -1;
  for (const Game::ScriptCheckpoint& checkpoint : checkpoints) {
    const long frame = FrameOf(run.trace, ": checkpoint " + checkpoint.name + " ");
    const fs::path picture = pictures / (checkpoint.name + ".ppm");
    ASSERT_GT(frame, previous) << "checkpoint " << checkpoint.name
                               << " not reached after the one before; the run's last lines:\n"
                               << run.output.substr(
                                      run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    previous = frame;
    EXPECT_LT(CommonestColourShare(picture), 0.97)
        << "checkpoint " << checkpoint.name << ": the screen shows one colour (kept in "
        << picture.string() << ")";
  }
  // The end: the staff roll, then the title again, then the script's end.
  long roll = -1;
  long title = -1;
  for (const std::string& line : run.trace) {
    const long frame = std::strtol(line.c_str() + 15, nullptr, 10);
    if (line.find(": scene 15 ") != std::string::npos) roll = frame;
    if (line.find(": scene 3 ") != std::string::npos) title = frame;
  }
  EXPECT_GT(roll, 0) << "the staff roll never ran";
  EXPECT_GT(title, roll) << "the title did not come again after the staff roll";
  EXPECT_GT(FrameOf(run.trace, "end of the script"), title);

  // The main save on disk is the one the recorded session left.
  std::string main;
  for (const auto& [name, bytes] : run.saves) {
    if (fs::path(name).filename() == "savedata1.dat") main = bytes;
  }
  ASSERT_FALSE(main.empty()) << "no main save was written";
  std::string expected;
  for (const Game::ScriptCheckpoint& checkpoint : checkpoints) {
    if (checkpoint.save.has_value()) expected = *checkpoint.save;
  }
  EXPECT_EQ(ScriptedRun::SaveChecksum(main), expected)
      << "the main save left differs from the recorded one";
}

// A damaged script is refused before the game starts: its line is named
// and the program ends with an error, writing nothing.
TEST(ReplayedRun, ADamagedScriptIsRefusedBeforeTheGameStarts) {
  dav::filesystem::test::TempFolder folder;
  const fs::path script = fs::path(folder.Path()) / "bad.txt";
  if (std::FILE* file = std::fopen(script.c_str(), "wb")) {
    std::fputs("10 key down Return\n11 key down Retrun\n", file);
    std::fclose(file);
  }
  ReplayRun run = Start(script);
  Finish({&run});
  ASSERT_TRUE(run.ended);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.output;
  EXPECT_NE(run.output.find(script.string() + ": line 2: unknown key \"Retrun\""),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(run.trace.empty());
  EXPECT_TRUE(run.saves.empty());
}

}  // namespace
