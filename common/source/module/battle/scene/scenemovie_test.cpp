// Movie nodes of scenes loaded by the scene player from a real data folder:
// a real movie file played by the game's movie player on the scene's clock
// and drawn into the real default layers.

#include "common/source/module/battle/scene/scenemovie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/logcapture.h"
#include "tools/moviesample/samplemovies.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::PlayRecord;
using testing::TopManager;

TEST(SceneMovieNamesTest, TheMovieIsTheUmvFileBesideTheNamedOne) {
  const struct {
    const char* held;
    const char* name;
    const char* path;
  } cases[] = {
      {"battle/movie/clip.srm", "clip.umv", "data/battle/movie/clip.umv"},
      {"battle/movie//clip", "clip.umv", "data/battle/movie/clip.umv"},
      {"clip.srm", "clip.umv", "data/clip.umv"},
  };
  for (const auto& c : cases) {
    SceneEditorPb::BaseNode node;
    node.mutable_file_holder()->set_file_path(c.held);
    SceneSrm movie(node, nullptr);
    EXPECT_EQ(movie.GetFileName(), c.name) << c.held;
    EXPECT_EQ(movie.GetFilePath(), c.path) << c.held;
  }
}

class SceneMovieTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle movies"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    const std::vector<uint8_t> movie = MovieSample::MakeSampleAlphaMovie();
    folder_.Write("data/battle/movie/clip.umv", std::string(movie.begin(), movie.end()));
    root_ = MakeRoot(scene_, 100);
  }
  void TearDown() override {
    player_.reset();
    Btl::ResetResources();
    dav::Scene::UpdateAll(0.0f);
  }
  SceneEditorPb::BaseNode* Add(int kind, const std::string& name, const std::string& file,
                               int start) {
    SceneEditorPb::BaseNode* n = AddNode(root_, kind, name, start, 60);
    AddKey(n->mutable_alpha(), 0, 1.0f);
    if (kind == 31) n->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
    n->mutable_file_holder()->set_file_path(file);
    return n;
  }
  // Loaded and ready (the movies prepared), as the battle waits for a
  // scene before it shows it, frame by frame.
  void Load() {
    player_ = LoadPlayer(folder_, scene_);
    ASSERT_NE(player_, nullptr);
    ASSERT_TRUE(WaitReady());
  }
  bool WaitReady() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!player_->IsLoaded()) {
      if (std::chrono::steady_clock::now() > until) return false;
      MwCore::ExecuteServer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void Step() {
    TopManager(*player_).Advance(1.0f / 30);
    TopManager(*player_).Draw();
  }
  SceneSrmBase* Node(const char* name) {
    return dynamic_cast<SceneSrmBase*>(TopManager(*player_).FindNodeByName(name));
  }

  ScriptTest::DataFolder folder_;
  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<ScenePlayer> player_;
};

// The movie waits for its local frame 0, then follows the scene's frames
// and shows its picture in each form; a restart after it ended reads it
// again; a missing movie is ready and draws nothing.
TEST_F(SceneMovieTest, MoviesFollowTheSceneFromTheirFirstFrame) {
  Add(30, "sprite", "battle/movie/clip.srm", 3);
  Add(31, "flat", "battle/movie/clip.srm", 0);
  SceneEditorPb::BaseNode* style = Add(32, "style", "battle/movie/clip.srm", 0);
  AddKey(style->mutable_file_holder()
             ->mutable_srm_base_node()
             ->mutable_srm_2d_style_node()
             ->mutable_camera_distance(),
         0, 40.0f);
  Add(31, "missing", "battle/movie/none.srm", 0);
  ASSERT_NO_FATAL_FAILURE(Load());

  SceneSrmBase* sprite = Node("sprite");
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(sprite->GetPlayer(), nullptr);
  EXPECT_EQ(sprite->GetPlayer()->GetStatus(), Movie::kReady);
  Step();
  EXPECT_FALSE(sprite->IsStarted()) << "its local frame is still below 0";
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(sprite->IsStarted());
  for (const char* name : {"sprite", "flat", "style"}) {
    SCOPED_TRACE(name);
    SceneSrmBase* movie = Node(name);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetPlayer()->GetStatus(), Movie::kPlaying);
    EXPECT_EQ(movie->GetPlayer()->GetCurrentFrame(), movie->GetLocalFrame());
    EXPECT_NE(movie->GetRenderNode(), nullptr);
  }
  SceneSrmBase* missing = Node("missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetRenderNode(), nullptr);

  // Past the movie's last frame it ends; the scene's restart reads it anew.
  for (int i = 0; i < 3 * MovieSample::kSampleAlphaFrames; ++i) Step();
  const Movie::Status played = Node("flat")->GetPlayer()->GetStatus();
  EXPECT_TRUE(played == Movie::kPlaying || played == Movie::kPlayEnd) << played;
  TopManager(*player_).Start();
  EXPECT_FALSE(Node("flat")->IsStarted());
  ASSERT_NE(Node("flat")->GetPlayer(), nullptr);
  const Movie::Status reopened = Node("flat")->GetPlayer()->GetStatus();
  EXPECT_TRUE(reopened != Movie::kPlaying && reopened != Movie::kPlayEnd)
      << "the file opened anew: " << reopened;
  ASSERT_TRUE(WaitReady());
  Step();
  EXPECT_TRUE(Node("flat")->IsStarted());
}

// In a scene that plays for a cut-in slot the record mirrors, the movie
// with "_r" before ".umv" is tried first; a scene without a unit assigned
// asks for no mirrored movie.
TEST_F(SceneMovieTest, AMirroredCutinSceneTriesTheMirroredMovieFirst) {
  Add(31, "flat", "battle/movie/clip.srm", 0);
  Add(31, "mirrored", "battle/movie/turned.srm", 0);
  const std::vector<uint8_t> movie = MovieSample::MakeSampleAlphaMovie();
  folder_.Write("data/battle/movie/turned.umv", std::string(movie.begin(), movie.end()));
  folder_.Write("data/battle/movie/turned_r.umv", std::string(movie.begin(), movie.end()));
  const std::string bytes = scene_.SerializeAsString();
  const struct {
    bool assigned;
    const char* clip;
    const char* turned;
  } cases[] = {
      {true, "SRM Load (reversal req YES, used NO), BasePath : data/battle/movie/clip.umv",
       "SRM Load (reversal req YES, used YES), BasePath : data/battle/movie/turned.umv"},
      {false, "SRM Load (reversal req NO, used NO), BasePath : data/battle/movie/clip.umv",
       "SRM Load (reversal req NO, used NO), BasePath : data/battle/movie/turned.umv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assigned ? "a cut-in slot" : "no unit");
    std::unique_ptr<SceneManager> manager = SceneManager::Build(
        SceneFile::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), nullptr);
    ASSERT_NE(manager, nullptr);
    SceneRecord record = PlayRecord();
    record.cutins.slots[0].mirror = 1;
    SceneResource resource;
    resource.CopyRecord(record);
    manager->SetSceneResource(&resource);
    // As a cut-in does with its scene before setting it up.
    if (c.assigned) manager->SetUnit(false, 0);
    native::testing::LogCapture log;
    manager->Setup();
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.clip), std::string::npos) << text;
    EXPECT_NE(text.find(c.turned), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace Scene
