#pragma once
// The animation instance of a piece player: the ".exs" entry of a piece
// package played by the engine's EXS player and drawn flat on the map
// (the animation's y axis along the map's -z, turned about the vertical
// axis), with the effect packages its parts name attached at its
// locators. Internal to the piece players.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "engine/exs/ssadrawer.h"

namespace TMap {

class KomaInstance final : public EffectPlayerBase {
 public:
  KomaInstance();
  ~KomaInstance() override;

  // Loads the package's ".exs" entry (the first whose name holds ".exs")
  // and gives each cell the package image of the same name (without
  // extension, any case). False, with one "[TMapKoma]" diagnostic for an
  // animation that does not load, when the package has none.
  bool LoadPiece(Zip::Handle* zip, const std::vector<TexturePackageLoader::NamedTexture>* images);
  // The effect packages animation `index` names: its locator parts whose
  // names begin with '@', in entry order, each once.
  std::vector<std::string> GetReferences(int index) const;
  int GetAnimationCount() const { return ssa_.GetAnimationCount(); }
  // An effect package to play at the locator of its name.
  void AttachPart(const std::shared_ptr<EffectLoader>& part);
  size_t GetAttachedCount() const { return parts_.size(); }
  // Evaluates the current time again without advancing it.
  void Refresh();
  void Update(float elapsed) override;
  void SetMainPiece(bool on) { mainPiece_ = on; }
  void SetDrawMode(int mode) { drawMode_ = mode; }
  bool IsMainPiece() const { return mainPiece_; }
  int GetDrawMode() const { return drawMode_; }
  // Draws the animation at `at`, turned by `yaw` about the vertical axis
  // and scaled (x, y of the animation, 1), with the colour, the blend mode
  // (0: the parts' own) and the sort key. False when nothing was drawn.
  bool DrawFlat(const dav::math::Vector3& at, float yaw, const dav::math::Vector3& scale,
                const float* colour, int blend, int32_t priority);

 private:
  struct Part {
    std::shared_ptr<EffectLoader> loader;
    std::unique_ptr<EffectPlayerMap> player;
  };

  dav::SsaDrawer3d drawer_;
  size_t blockSize_ = 0;
  bool mainPiece_ = false;
  int drawMode_ = 1;
  std::vector<Part> parts_;
};

}  // namespace TMap
