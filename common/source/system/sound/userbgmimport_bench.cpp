// Importing a music folder of 4,000 MP3 files (40 albums of 100 files, a
// few other files among them) into an empty user music list, compared in
// one run:
//   filesystem - a plain recursive std::filesystem walk that collects the
//                relative paths of the ".mp3" files (the baseline: the
//                folder reading alone);
//   import     - UserBgm::Import into an emptied list: the same walk
//                through the engine's directory listing (sorted, links
//                not followed), the merge with the list and the relink
//                of the assignments.
//   reimport   - UserBgm::Import of the same folder again: every file is
//                found in the list (the common case of a player who
//                imports after adding a few files).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmimport.h"

namespace {

constexpr int kAlbums = 40;
constexpr int kFilesPerAlbum = 100;

// The generated folder, removed at the end of the run.
class MusicFolder {
 public:
  MusicFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/musicfolder-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    for (int a = 0; a < kAlbums; ++a) {
      const std::filesystem::path album = path_ / ("Album " + std::to_string(a));
      std::filesystem::create_directories(album / "Disc 1");
      std::ofstream(album / "cover.jpg") << "x";
      for (int f = 0; f < kFilesPerAlbum; ++f)
        std::ofstream(album / "Disc 1" / ("Track " + std::to_string(f) + ".mp3")) << "x";
    }
  }
  ~MusicFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const MusicFolder& Folder() {
  static const MusicFolder folder;
  return folder;
}

void BM_Import_filesystem(benchmark::State& state) {
  const std::filesystem::path& root = Folder().Path();
  for (auto _ : state) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && e.path().extension() == ".mp3")
        found.push_back(e.path().lexically_relative(root).string());
    }
    if (found.size() != kAlbums * kFilesPerAlbum) {
      state.SkipWithError("files missing");
      break;
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * kAlbums * kFilesPerAlbum);
}
BENCHMARK(BM_Import_filesystem)->Unit(benchmark::kMillisecond);

void BM_Import_import(benchmark::State& state) {
  const std::string root = Folder().Path().string();
  UserBgm::Clear();
  UserBgm::Initialize();
  for (auto _ : state) {
    // Emptied the way the player does it: the store's pages stay in
    // memory, as in a running game (a cleared store would measure the
    // system making its pages).
    state.PauseTiming();
    UserBgm::RemoveAll();
    state.ResumeTiming();
    UserBgm::Import(root.c_str());
  }
  if (UserBgm::GetUserMusicList()[kAlbums * kFilesPerAlbum - 1].path[0] == '\0')
    state.SkipWithError("files missing");
  state.SetItemsProcessed(state.iterations() * kAlbums * kFilesPerAlbum);
  UserBgm::Clear();
}
BENCHMARK(BM_Import_import)->Unit(benchmark::kMillisecond);

void BM_Import_reimport(benchmark::State& state) {
  const std::string root = Folder().Path().string();
  UserBgm::Clear();
  UserBgm::Initialize();
  UserBgm::Import(root.c_str());
  for (auto _ : state) UserBgm::Import(root.c_str());
  if (UserBgm::GetUserMusicList()[kAlbums * kFilesPerAlbum - 1].path[0] == '\0')
    state.SkipWithError("files missing");
  state.SetItemsProcessed(state.iterations() * kAlbums * kFilesPerAlbum);
  UserBgm::Clear();
}
BENCHMARK(BM_Import_reimport)->Unit(benchmark::kMillisecond);

}  // namespace
