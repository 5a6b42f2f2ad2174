#include "engine/exs/ssadrawer.h"

#include "engine/exs/ssaplayerwrapper.h"
#include "engine/math/matrix4x4.h"
#include "engine/scenegraph/renderobject.h"

namespace dav {

void FillSsaDrawParams(SsaPlayerWrapper* player, const DrawerBase& drawer,
                       const RenderObject& placement, RenderNode* parent, Scene* scene,
                       bool twoDimensional) {
  const RenderObject& t = drawer.GetTemplate();
  const RenderState& s = t.renderState;
  Exs::DrawParams& p = player->drawParams;
  p.sortPriority = t.priority;
  p.polygonMode = s.m_front_polygon_mode;
  p.cullFaceEnable = s.m_cull_face_enable;
  p.cullFace = s.m_cull_face;
  const ColorCorrectionParameter& c = drawer.colorCorrection;
  p.colorCorrection.enable = c.enable;
  p.colorCorrection.monochrome = c.monochrome;
  p.colorCorrection.negative = c.negative;
  p.colorCorrection.brightness = c.brightness;
  p.colorCorrection.contrast = c.contrast;
  p.colorCorrection.hue = c.hue;
  p.colorCorrection.color[0] = c.color.r;
  p.colorCorrection.color[1] = c.color.g;
  p.colorCorrection.color[2] = c.color.b;
  p.fog = t.GetFogParameter();
  p.depthTestEnable = s.m_depth_test_enable;
  p.alphaTestEnable = s.m_alpha_test_enable;
  p.overglow = t.GetOverglowParameter().enable ? 1 : 0;
  // The material colour is stored premultiplied; the parts take it
  // straight. Alpha 0 has no straight colour: transparent black.
  const Material& m = t.GetMaterial();
  const float a = m.alpha;
  if (a != 0.0f) {
    p.color[0] = m.ambient.r / a;
    p.color[1] = m.ambient.g / a;
    p.color[2] = m.ambient.b / a;
  } else {
    p.color[0] = p.color[1] = p.color[2] = 0.0f;
  }
  p.color[3] = a;
  p.colorMask[0] = s.m_color_mask_red;
  p.colorMask[1] = s.m_color_mask_green;
  p.colorMask[2] = s.m_color_mask_blue;
  p.colorMask[3] = s.m_color_mask_alpha;
  player->SetStencilOverride(s.m_stencil_test_enable, s.m_stencil_test_func,
                             static_cast<int32_t>(s.m_stencil_test_ref),
                             static_cast<int32_t>(s.m_stencil_test_mask), s.m_stencil_op_fail,
                             s.m_stencil_op_depth_fail, s.m_stencil_op_depth_pass);
  player->SetBlendOverride(s.m_blend_enable, s.m_blend_equation_rgb, s.m_blend_equation_alpha,
                           s.m_blend_src_factor_rgb, s.m_blend_dst_factor_rgb,
                           s.m_blend_src_factor_alpha, s.m_blend_dst_factor_alpha);
  p.parentNode = parent;
  p.scene = scene;
  math::Matrix4x4 matrix =
      math::Matrix4x4::Compose(placement.position, placement.orientation, placement.scale);
  if (twoDimensional) {
    // Cancels the 2-D draw callback's own mirroring, so the parts end up
    // with the placement's transform.
    matrix(0, 1) = -matrix(0, 1);
    matrix(1, 0) = -matrix(1, 0);
    matrix(3, 1) = -matrix(3, 1);
  }
  p.matrix = matrix;
}

namespace {

template <typename Drawer, typename Base>
RenderObject* DrawAnimation(Drawer* drawer, RenderNode* parent, Scene* scene, bool twoDimensional,
                            void (SsaPlayerWrapper::*selectMode)()) {
  SsaPlayerWrapper* player = drawer->player;
  if (!player) return nullptr;
  (player->*selectMode)();
  RenderObject* placement = drawer->Base::Draw(parent, scene);
  if (!placement) return nullptr;
  FillSsaDrawParams(player, *drawer, *placement, parent, scene, twoDimensional);
  player->Draw();
  return placement;
}

}  // namespace

RenderObject* SsaDrawer2d::Draw(RenderNode* parent, Scene* scene) {
  return DrawAnimation<SsaDrawer2d, Drawer2dBase>(this, parent, scene, true,
                                                  &SsaPlayerWrapper::SetDrawMode2d);
}

RenderObject* SsaDrawer3d::Draw(RenderNode* parent, Scene* scene) {
  return DrawAnimation<SsaDrawer3d, Drawer3dBase>(this, parent, scene, false,
                                                  &SsaPlayerWrapper::SetDrawMode3d);
}

RenderObject* SsaDrawerBillboard::Draw(RenderNode* parent, Scene* scene) {
  return DrawAnimation<SsaDrawerBillboard, Drawer3dBase>(this, parent, scene, false,
                                                         &SsaPlayerWrapper::SetDrawModeBillboard);
}

}  // namespace dav
