#pragma once
// A particle effect of the engine's effect system played from an effect
// package: entry 0 is the effect definition, the other entries are the
// ".dds" textures its layers name (a "config.luac" entry is a script of
// the authoring tool and is never loaded; no script of a package runs).
//
// The effect's clock runs in the effect system (advanced on its workers
// every frame); Update only hands the player's speed to it. A definition
// the effect system rejects leaves the player loaded without an effect:
// it then plays nothing, reports no time and draws nothing.
//
// Times: SetTime and GetDuration count 60 effect frames per second, the
// effect packages' authoring rate.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/source/system/drawing/texture.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "engine/renderer/devicetexture.h"

namespace dav {
class DrawerBase;
class RenderNode;
}  // namespace dav

namespace dav::effect {
class EffectFactory;
class PlayingEffect;
}  // namespace dav::effect

// Whether a package entry after the definition is one of the effect's
// textures (the tool's "config.luac" script is not).
bool IsEffectTextureEntry(std::string_view entryName);

class EffectPlayer3D : public EffectPlayerBase {
 public:
  // Textures a caller's resource loader prepared, by file name.
  using TextureTable = std::vector<std::pair<std::string, dav::TexturePtr>>;

  // `screen`: on the 2-D layer rather than in the 3-D scene.
  explicit EffectPlayer3D(bool screen);
  ~EffectPlayer3D() override;

  // Hands the speed to the effect unless paused (a fraction slows the
  // effect down; only 0 stops it).
  void Update(float elapsed) override;
  // Makes the effect from entry 0 and its textures from the other
  // entries; a rejected definition prints one line and leaves no effect.
  void Load(Zip::Handle* package) override;
  // Makes the effect from entry 0 and binds the table's textures instead
  // of the package's.
  void LoadWithTextures(Zip::Handle* package, const TextureTable& table);
  // Binds each record's texture under its name; the names are remembered
  // (in place of those bound before) for UnbindTextures.
  void ApplyTextureTable(const TextureTable& table);
  // Binds no texture to every remembered name (before the caller releases
  // the textures).
  void UnbindTextures();
  bool IsPlaying() const override;
  float GetTime() const override;
  void Rewind() override;
  void Replay() override { Rewind(); }
  // Releases the effect and its definition.
  void Stop() override;
  void setSSAIndex(int) override {}
  void SetTime(float seconds) override;
  void SetLoop(bool loop) override;
  void SetPause(bool pause) override;
  bool IsPaused() const override;
  // A turn about the vertical axis (ignored on the screen).
  void SetAngle(float degrees) override;
  void SetUniformScale(float scale) override;
  // Loop sections are not supported by particle effects: one message each.
  int32_t AddLoopRange(float start, float end) override;
  bool ExitLoop() override;
  // The effect's colour, premultiplied by its alpha.
  void SetColor(float r, float g, float b, float a) override;
  dav::math::Vector3 GetScale() const override;
  float GetDuration() const override;
  bool IsLoop() const override;
  bool IsInLoop() const override { return false; }

  // Main thread: draws the effect at the player's position, turn, scale
  // and colour into the 3-D default layer, or at the centre of the screen
  // with the player's scale and colour into the 2-D layer, under `parent`
  // when given; the effect system prepares and builds it at the start of
  // the render. False when there is nothing to draw or no layer.
  bool Draw(dav::RenderNode* parent = nullptr);
  // Sort key of the effect's render batches in their layer.
  void SetPriority(int32_t priority) { priority_ = priority; }

  bool IsOnScreen() const { return screen_; }
  bool HasEffect() const { return effect_ != nullptr; }
  const dav::effect::PlayingEffect* GetEffect() const { return effect_.get(); }
  const dav::effect::EffectFactory* GetFactory() const { return factory_.get(); }
  // The texture names the package bound, in package order.
  const std::vector<std::string>& GetBoundTextureNames() const { return boundNames_; }
  const dav::math::Quaternion& GetRotation() const { return rotation_; }

 private:
  void ReleaseTextures();
  // Entry 0 into the factory and the effect; false when rejected.
  bool MakeEffect(Zip::Handle* package);

  bool screen_;
  bool paused_ = false;
  std::unique_ptr<dav::effect::EffectFactory> factory_;
  std::unique_ptr<dav::effect::PlayingEffect> effect_;
  // The drawer half of effect_ (a 3-D or a 2-D effect drawer).
  dav::DrawerBase* drawer_ = nullptr;
  int32_t priority_ = 0;
  std::vector<std::string> boundNames_;
  std::vector<Drawing::Texture> textures_;
};
