#pragma once
// The simple drawable nodes of battle scenes: textured sprites in 3-D and
// 2-D, a sprite turned to the 3-D default layer's camera, a ground shadow
// that follows its parent and takes its size and picture from the unit's
// data, and untextured rectangles with corner colours in 3-D, in 2-D and
// spread over the current camera's whole view at a distance. Each node
// owns one drawer, copies its transform into it at every draw and adds it
// to its layer. The cockpit nodes of cut-in scenes are 2-D sprites whose
// picture names the cut-in gives them after their scene is loaded.
//
// A sprite without its picture still draws its drawer (untextured); a
// shadow without its picture draws nothing.

#include <string>

#include "common/source/module/battle/scene/scenefileholder.h"
#include "common/source/module/battle/scene/timeline.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/drawer/sprite.h"

namespace Scene {

// The sprite form of a node's draw: the node's horizontal flip timeline,
// turned over in a mirrored scene when the node asks for it, goes to the
// drawer's texture flip (not to its scale), and the texture is sampled
// linearly and clamped.
void ApplySpriteFlip(const SceneNodeContainer& node, bool& flipU, dav::TextureSampler& sampler,
                     dav::DrawerBase& drawer);

class SceneSprite : public SceneTextureHolder {
 public:
  using SceneTextureHolder::SceneTextureHolder;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::Sprite3d& GetSprite() const { return sprite_; }

 protected:
  // The sprite form of the 3-D transform and the node's texture.
  void ApplySprite(SceneDrawParam& param);

  dav::Sprite3d sprite_;
};

class SceneSprite2d : public SceneTextureHolder {
 public:
  using SceneTextureHolder::SceneTextureHolder;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::Sprite& GetSprite() const { return sprite_; }

 protected:
  dav::Sprite sprite_;
};

class SceneBillboard final : public SceneTextureHolder {
 public:
  using SceneTextureHolder::SceneTextureHolder;
  // Follows the camera of the first 3-D default layer.
  void Advance(float step) override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::Billboard& GetBillboard() const { return billboard_; }

 private:
  dav::Billboard billboard_;
  bool firstDraw_ = true;
};

// A ground shadow: the picture "shadow%02d" (cut to eight characters) of
// the folder "data/battle/texture/shadow", laid on the ground (y = 0) under
// the parent's world position, facing the parent's heading and fading out
// as the parent rises to 100 units above the ground. Without a unit number
// of its own it takes the nearest model, animation, sequence or action
// scene ancestor's; unless the node keeps its own values, the unit's data
// gives the scale and the picture. A shadow with no picture number, or
// whose scene's background is not one that casts shadows, stays inactive.
class SceneAutoShadow final : public SceneSprite {
 public:
  using SceneSprite::SceneSprite;
  void Prepare() override;
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  const Vec3& GetShadowScale() const { return shadowScale_; }

 private:
  Vec3 shadowScale_{1.0f, 1.0f, 1.0f};
};

// What the three rectangle nodes share: the size timeline and the corner
// colours (premultiplied, when the node uses them; left alone otherwise).
class SceneRectBase : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;
  void Advance(float step) override { (void)step; }
  const Size& GetSize() const { return size_; }

 protected:
  // The size and corner colours of the local frame into the drawer's
  // fields; changes mark the drawer dirty.
  void UpdateRect(dav::math::Vector2& size, dav::CornerColors& corners, dav::DrawerBase& drawer);

  Size size_;
};

class SceneRect : public SceneRectBase {
 public:
  SceneRect(SceneEditorPb::BaseNode& node, SceneManager* manager);
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::RectDrawer3d& GetDrawer() const { return rect_; }

 protected:
  dav::RectDrawer3d rect_;
};

class SceneRect2d final : public SceneRectBase {
 public:
  SceneRect2d(SceneEditorPb::BaseNode& node, SceneManager* manager);
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::RectDrawer& GetDrawer() const { return rect_; }

 private:
  dav::RectDrawer rect_;
};

// A rectangle over the current camera's whole view at the node's distance
// in front of it; the inherited 3-D rectangle is never drawn.
class SceneRect2dStyle final : public SceneRect {
 public:
  SceneRect2dStyle(SceneEditorPb::BaseNode& node, SceneManager* manager);
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;
  const dav::SrmRectDrawer3d& GetStyleDrawer() const { return style_; }

 private:
  dav::SrmRectDrawer3d style_;
};

// The pilot's cockpit picture of a cut-in: "data/battle/cutin/tex_cp/<id>/"
// <id> plus the lip kind's suffix ("_x" for 1, "_y" for 2) ".dds"; a
// mirrored cut-in prefers the "_r" picture.
class SceneCockpit final : public SceneSprite2d {
 public:
  using SceneSprite2d::SceneSprite2d;
  bool CanFlip() const override { return true; }
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  void SetCockpitId(const std::string& value) { cockpitId_ = value; }
  void SetLipKind(int value) { lipKind_ = value; }
  const std::string& GetCockpitId() const { return cockpitId_; }
  int GetLipKind() const { return lipKind_; }

 private:
  std::string cockpitId_;
  int lipKind_ = 0;
};

// The cockpit background picture: "data/battle/cutin/tex_bg/<id>.dds".
class SceneCockpitBg final : public SceneSprite2d {
 public:
  using SceneSprite2d::SceneSprite2d;
  bool CanFlip() const override { return true; }
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  void SetCockpitId(const std::string& value) { backgroundId_ = value; }
  const std::string& GetCockpitId() const { return backgroundId_; }

 private:
  std::string backgroundId_;
};

}  // namespace Scene
