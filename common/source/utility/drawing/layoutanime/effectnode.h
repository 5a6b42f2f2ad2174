#pragma once
// The effect node of a layout: a 2-D effect animation placed into the
// tree. The layout names an effect package; the node loads
// "data/" + name + ".zip" itself (file thread, then decompression
// threads), hands it to a screen-effect player and then, every frame,
// copies its transform, colour, blend and stencil state into the player,
// drives the player's time from its own local time and has the player
// draw under its parent. EffectSsaBase wraps the loading and the player.
//
// A package that cannot be read (missing, unreadable, not a zip) leaves
// the effect loaded-empty: ready, so that its layout package finishes
// loading, and showing nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/utility/drawing/layoutanime/layoutnode.h"

class EffectPlayerScreen;

namespace File {
class Handle;
}
namespace Zip {
class Handle;
}
namespace dav {
class RenderNode;
}

namespace LayoutAnime {

class EffectSsaBase {
 public:
  // The per-frame record of Update: the player's step and the effect time.
  struct UpdateParam {
    float step = 0.0f;
    float time = 0.0f;
  };
  // Load steps.
  enum Step : int32_t {
    kWaitingForFile = 0,
    kWaitingForArchive = 1,
    kPlayerCreated = 2,
    kDone = 3,
  };

  // Starts reading "data/" + name + ".zip".
  EffectSsaBase(const char* name, int32_t priority, float x, float y);
  // Deletes the player, the archive, the file image and an unfinished
  // request.
  virtual ~EffectSsaBase();
  EffectSsaBase(const EffectSsaBase&) = delete;
  EffectSsaBase& operator=(const EffectSsaBase&) = delete;

  virtual void Update(const UpdateParam& param) { UpdateAt(param.step, param.time); }
  // When ready: the player draws with the stored priority under `parent`.
  virtual void Draw(dav::RenderNode* parent);
  virtual void SetPriority(int32_t priority);
  // False while not ready.
  virtual bool IsPlaying() const;
  // When ready: time back to 0 and the animation selected again.
  virtual void Restart();
  virtual void SetLoop(bool loop);
  virtual void SetVisible(bool visible);
  // A time of 0 or more: the player's time, or, without a player, kept
  // and applied when the player is created.
  virtual void Seek(float seconds);
  virtual void SetPosition(float x, float y) { SetPositionValues(x, y); }
  virtual void SetPositionValues(float x, float y);
  // The point the effect turns and scales about (layout units from the
  // position).
  virtual void SetOffset(float x, float y);
  virtual void SetScale(float x, float y) { SetScaleValues(x, y); }
  virtual void SetScaleValues(float x, float y);
  // Degrees, about the screen axis.
  virtual void SetRotation(float degrees);
  // SetColor with the stored red, green and blue.
  virtual void SetAlpha(float alpha);
  virtual void SetColor(float r, float g, float b, float a);
  // Renderer numbering.
  virtual void SetBlendMode(int mode);
  virtual void SetStencil(bool on, uint8_t function, uint32_t reference, uint32_t mask,
                          uint8_t fail, uint8_t depthFail, uint8_t pass);
  virtual void SetStencilFlag(bool on);

  // Advances the loading; once ready, the player's time becomes `time` and
  // the player is updated by `step`.
  void UpdateAt(float step, float time);
  bool IsReady() const { return ready_ != 0; }
  int32_t GetLoadStep() const { return loadStep_; }
  const std::string& GetPath() const { return path_; }
  // Null until the player exists (and for a package that did not load).
  EffectPlayerScreen* GetPlayer() const { return player_.get(); }
  float GetSeekTime() const { return seekTime_; }

 private:
  // The package could not be read: ready, with nothing to play.
  void FinishEmpty();
  void CreatePlayer();

  uint8_t ready_ = 0;
  int32_t loadStep_ = kWaitingForFile;
  std::string path_;
  std::unique_ptr<File::Handle> request_;
  std::unique_ptr<Zip::Handle> archive_;
  uint8_t* data_ = nullptr;
  std::unique_ptr<EffectPlayerScreen> player_;
  int32_t priority_ = 0;
  float position_[2] = {0.0f, 0.0f};
  float offset_[2] = {0.0f, 0.0f};
  float scale_[2] = {1.0f, 1.0f};
  float rotation_ = 0.0f;
  float color_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float seekTime_ = -1.0f;
  uint8_t visible_ = 1;
  uint8_t loop_ = 0;
};

class LayoutNodeSSA;
template <>
struct LayoutNodeClassTypes<LayoutNodeSSA> {
  static constexpr int32_t kClassNodeType = kNodeSsa;
};

class LayoutNodeSSA : public LayoutNodeBase, public LayoutNodeClassTypes<LayoutNodeSSA> {
 public:
  // Creates the item's directory item when missing and the effect, which
  // starts loading at once; the effect's loop flag is the node's. The
  // data-less form (null, null) has no effect.
  LayoutNodeSSA(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);
  ~LayoutNodeSSA() override;

  // The effect has loaded (true without effect).
  bool IsEnabled() const override;
  // Advances the loading while the effect is not ready.
  void Update(float dt) override;
  // Copies the node's state into the effect and has it draw under the
  // context's parent; answers that parent (an effect has no children).
  dav::RenderNode* Draw(NodeRenderContext* context, LayoutTexture* textures) override;
  // Also the effect's loop flag.
  void SetParameterFlag(bool on) override;

  // The effect's name; null without item.
  const char* GetEffectName() const;
  // The effect's Restart (the layout calls it when it starts playing).
  void Restart();
  EffectSsaBase* GetEffect() const { return effect_.get(); }

 private:
  LayoutAnimakerPb::DirectoryItem* effectItem_ = nullptr;
  std::unique_ptr<EffectSsaBase> effect_;
};

}  // namespace LayoutAnime
