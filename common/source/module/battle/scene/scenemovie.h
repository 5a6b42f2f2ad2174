#pragma once
// Movie nodes: a ".umv" movie (the node's file path with its extension
// replaced, below "data/") played on the movie player's manual clock and
// seeked every advance to the node's local frame, its picture shown on a
// 3-D sprite, a 2-D sprite, or a quad over the current camera's whole view
// at the node's distance. The movie starts at the first advance whose
// local frame is 0 or more; a restart of a scene whose movie plays or has
// ended reads the file again. In a mirrored cut-in scene the "_r" movie is
// preferred. A movie that cannot be read leaves the node ready, drawing
// nothing; one that fails is released at the next readiness question.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/battle/scene/scenefileholder.h"
#include "common/source/system/movie/movieplayer.h"

namespace Scene {

class SceneSrmBase : public SceneFileHolder {
 public:
  using SceneFileHolder::SceneFileHolder;
  ~SceneSrmBase() override;
  bool CanFlip() const override { return true; }
  void OnStart() override;
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  void Setup() override;
  bool IsReady() override;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;

  const Movie::Player* GetPlayer() const { return player_.get(); }
  bool IsStarted() const { return started_; }

 protected:
  // The current picture drawn; no render node in the base.
  virtual dav::RenderNode* DrawFrame(SceneDrawParam& param) {
    (void)param;
    return nullptr;
  }
  Movie::Player* MutablePlayer() { return player_.get(); }

 private:
  void Release();

  std::unique_ptr<Movie::Player> player_;
  bool started_ = false;
  uint8_t* image_ = nullptr;  // the movie file the player reads
};

class SceneSrm final : public SceneSrmBase {
 public:
  using SceneSrmBase::SceneSrmBase;

 protected:
  dav::RenderNode* DrawFrame(SceneDrawParam& param) override;
};

class SceneSrm2d final : public SceneSrmBase {
 public:
  using SceneSrmBase::SceneSrmBase;

 protected:
  dav::RenderNode* DrawFrame(SceneDrawParam& param) override;
};

class SceneSrm2dStyle final : public SceneSrmBase {
 public:
  using SceneSrmBase::SceneSrmBase;

 protected:
  dav::RenderNode* DrawFrame(SceneDrawParam& param) override;
};

}  // namespace Scene
