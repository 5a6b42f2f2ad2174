#include "engine/effect/particlevertex.h"

#include <cstring>

namespace dav::effect {
namespace {

// Sets 0/1 (and 3/4): a corner of the current and next cell; sets 2 (5):
// the weights.
void PutLayer(const LayerUv& layer, bool uMax, bool vMax, float (*uv)[2]) {
  uv[0][0] = uMax ? layer.current.u_max : layer.current.u_min;
  uv[0][1] = vMax ? layer.current.v_max : layer.current.v_min;
  uv[1][0] = uMax ? layer.next.u_max : layer.next.u_min;
  uv[1][1] = vMax ? layer.next.v_max : layer.next.v_min;
  uv[2][0] = layer.currentWeight;
  uv[2][1] = layer.nextWeight;
}

}  // namespace

void WriteSpriteQuad(const Particle& p, const TextureSetting& texture, EffectVertex* out) {
  const float alpha = p.GetParticleAlpha();
  if (alpha == 0.0f) {
    std::memset(out, 0, sizeof(EffectVertex) * 4);
    return;
  }
  const TextureUv uv = EvaluateTextureSetting(texture, p.m_age, p.m_random.s3);
  Mat3 q = RotationZ(p.m_rotation.z);
  for (float& v : q.m) v *= p.m_scale.x;
  for (int row = 0; row < 3; ++row) q.m[row * 3] *= p.m_root->mirror;
  const Mat3& parent = p.m_captured_rotation;
  const float l = math::Length(p.m_parent_scale.Row(0));
  const Mat3 m = q * p.m_root->cameraRotation * parent.Transposed() *
                 Mat3::Diagonal(p.m_captured_scale * l) * parent;
  const math::Vector3 r0 = m.Row(0), r1 = m.Row(1), c = p.m_draw_position;
  const math::Vector3 corners[4] = {c - r0 - r1, c + r0 - r1, c - r0 + r1, c + r0 + r1};
  // Texture corners per vertex: (u_min, v_max), (u_max, v_max), (u_min,
  // v_min), (u_max, v_min).
  static constexpr bool kUMax[4] = {false, true, false, true};
  static constexpr bool kVMax[4] = {true, true, false, false};
  const math::Vector3 colour = p.GetParticleColor();
  for (int i = 0; i < 4; ++i) {
    EffectVertex& v = out[i];
    v.position[0] = corners[i].x;
    v.position[1] = corners[i].y;
    v.position[2] = corners[i].z;
    v.color[0] = colour.x;
    v.color[1] = colour.y;
    v.color[2] = colour.z;
    v.color[3] = alpha;
    PutLayer(uv.layers[0], kUMax[i], kVMax[i], &v.uv[0]);
    PutLayer(uv.layers[1], kUMax[i], kVMax[i], &v.uv[3]);
  }
}

}  // namespace dav::effect
