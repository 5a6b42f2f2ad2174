#include "tools/effectwriter/effectwriter.h"

#include <cstring>

namespace EffectWriter {

void StreamWriter::U32(uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void StreamWriter::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U32(bits);
}

void StreamWriter::Vector3(const dav::math::Vector3& v) {
  F32(v.x);
  F32(v.y);
  F32(v.z);
}

void StreamWriter::String(const std::string& text) {
  U32(static_cast<uint32_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void StreamWriter::Curve(const fx::KeyframeCurve& curve) {
  U32(static_cast<uint32_t>(curve.Segments().size()));
  for (const fx::KeyframeCurve::Segment& s : curve.Segments()) {
    U32(s.start);
    for (int c = 0; c < curve.Components(); ++c)
      for (int k = 0; k < 4; ++k) F32(c == 0 ? s.a[k].x : c == 1 ? s.a[k].y : s.a[k].z);
  }
}

void StreamWriter::TextureSetting(const fx::TextureSetting& setting) {
  I32(setting.m_combine_mode);
  for (uint32_t w : setting.m_batch_words) U32(w);
  if (legacy_) I32(setting.m_legacy_cross_fade);
  I32(setting.m_layer_count);
  for (const fx::TextureLayer& layer : setting.m_layers) {
    String(layer.m_texture_name);
    // Codes back from the stored values: 0 <- 1, 1 <- 2, 2 <- 3.
    I32(layer.m_address_mode + 1);
    I32(layer.m_filter == 0 ? 1 : 2);
    I32(layer.m_anim_kind);
    I32(layer.m_frame_interval);
    if (!legacy_) I32(layer.m_cross_fade);
    I32(layer.m_grid_division);
    Byte(layer.m_random_start);
    F32(layer.m_scroll_v);
    F32(layer.m_scroll_u);
    Byte(layer.m_frame_loop);
    U32(static_cast<uint32_t>(layer.m_frames.size()));
    for (const fx::FrameEntry& f : layer.m_frames) {
      I32(f.duration);
      F32(f.u);
      F32(f.v);
      F32(f.width);
      F32(f.height);
      F32(f.weight);
    }
  }
}

void StreamWriter::NodeCore(const fx::NodeCoreParameter& p) {
  I32(p.m_start_delay);
  I32(p.m_start_delay_random);
  I32(p.m_particle_life);
  I32(p.m_particle_life_random);
  I32(p.m_finite);
  String(p.m_user_data);
  F32(p.m_draw_order);
  Byte(p.m_sort_particles);
  I32(p.m_position_inherit);
  I32(p.m_rotation_inherit);
  I32(p.m_scale_inherit);
  F32(p.m_color_inherit);
  F32(p.m_alpha_inherit);
  I32(p.m_position_mode);
  Curve(p.m_position_curve);
  Curve(p.m_velocity_curve);
  Vector3(p.m_start_position);
  Vector3(p.m_position_random);
  Vector3(p.m_start_velocity);
  Vector3(p.m_velocity_random);
  Vector3(p.m_start_acceleration);
  Vector3(p.m_acceleration_random);
  I32(p.m_rotation_mode);
  Curve(p.m_rotation_curve);
  Curve(p.m_angular_velocity_curve);
  Vector3(p.m_start_rotation);
  Vector3(p.m_rotation_random);
  Vector3(p.m_start_angular_velocity);
  Vector3(p.m_angular_velocity_random);
  Vector3(p.m_start_angular_acceleration);
  Vector3(p.m_angular_acceleration_random);
  I32(p.m_scale_mode);
  Curve(p.m_scale_curve);
  Curve(p.m_scale_velocity_curve);
  Byte(p.m_uniform_scale);
  Vector3(p.m_start_scale);
  Vector3(p.m_scale_random);
  Vector3(p.m_start_scale_velocity);
  Vector3(p.m_scale_velocity_random);
  Vector3(p.m_start_scale_acceleration);
  Vector3(p.m_scale_acceleration_random);
  I32(p.m_fixed_seed);
  I32(p.m_use_fixed_seed);
  I32(p.m_use_emission_table);
  I32(p.m_emit_count);
  I32(p.m_emit_duration);
  Byte(p.m_loop);
  I32(p.m_repeat_count);
  I32(p.m_repeat_interval);
  I32(p.m_repeat_interval_random);
  U32(static_cast<uint32_t>(p.m_emission_table.size()));
  for (const fx::EmissionEntry& e : p.m_emission_table) {
    F32(e.offset);
    I32(e.count);
  }
  I32(p.m_emit_shape);
  Byte(p.m_velocity_along_shape);
  F32(p.m_emit_inner);
  Vector3(p.m_emit_size);
  Vector3(p.m_node_rotation);
  for (uint32_t w : p.m_carried_words) U32(w);
  F32(p.m_emit_angle_from);
  F32(p.m_emit_angle_to);
  F32(p.m_emit_angle2_from);
  F32(p.m_emit_angle2_to);
  I32(p.m_color_mode);
  Vector3(p.m_color);
  Vector3(p.m_color_random);
  Curve(p.m_color_curve);
  I32(p.m_blend_mode);
  I32(p.m_alpha_mode);
  F32(p.m_alpha);
  F32(p.m_alpha_random);
  Curve(p.m_alpha_curve);
  TextureSetting(p.m_texture_setting);
  Byte(p.m_render_flag);
  Byte(p.m_carried_byte);
  F32(p.m_carried_float);
}

namespace {

void ColourBlock(StreamWriter& w, const fx::ColourBlock& c) {
  w.Vector3(c.colour);
  w.Vector3(c.random);
  w.Curve(c.curve);
}

void Stripe(StreamWriter& w, const fx::StripeParameter& s) {
  w.Byte(s.singleColour);
  ColourBlock(w, s.startColour);
  ColourBlock(w, s.endColour);
  w.F32(s.width);
  w.I32(s.widthMode);
  w.I32(s.widthSubMode);
  w.I32(s.subdivision);
}

}  // namespace

void StreamWriter::KindBlock(fx::NodeKind kind, const fx::KindParameter* block) {
  switch (kind) {
    case fx::NodeKind::kNull:
    case fx::NodeKind::kParticle:
      return;
    case fx::NodeKind::kQuad: {
      static const fx::QuadParameter empty;
      const auto* q = block ? dynamic_cast<const fx::QuadParameter*>(block) : &empty;
      Byte(q->singleColour);
      for (const fx::ColourBlock& c : q->colours) ColourBlock(*this, c);
      I32(q->shapeMode);
      F32(q->centreOffset.x);
      F32(q->centreOffset.y);
      F32(q->halfSize.x);
      F32(q->halfSize.y);
      Curve(q->halfSizeCurve);
      for (const dav::math::Vector4& c : q->corners) {
        F32(c.x);
        F32(c.y);
        F32(c.z);
        F32(c.w);
      }
      I32(q->orientationMode);
      I32(q->orientationSubMode);
      return;
    }
    case fx::NodeKind::kStripe: {
      static const fx::StripeParameter empty;
      Stripe(*this, block ? dynamic_cast<const fx::StripeParameter&>(*block) : empty);
      return;
    }
    case fx::NodeKind::kRibbon: {
      static const fx::RibbonParameter empty;
      const auto& r = block ? dynamic_cast<const fx::RibbonParameter&>(*block) : empty;
      Stripe(*this, r);
      F32(r.parentTangentScale);
      F32(r.particleTangentScale);
      return;
    }
    case fx::NodeKind::kModel: {
      if (legacy_) return;
      Byte(block ? dynamic_cast<const fx::ModelParameter&>(*block).value : 0);
      return;
    }
  }
}

void StreamWriter::ForceField(const fx::AbstractForceField& field) {
  U32(static_cast<uint32_t>(field.Kind()));
  switch (field.Kind()) {
    case fx::ForceFieldKind::kGravity: {
      const auto& f = static_cast<const fx::GravityField&>(field);
      I32(f.strengthMode);
      F32(f.strength);
      Curve(f.strengthCurve);
      I32(f.directionMode);
      Vector3(f.direction);
      Curve(f.directionCurve);
      Byte(f.local);
      return;
    }
    case fx::ForceFieldKind::kWind: {
      const auto& f = static_cast<const fx::WindField&>(field);
      I32(f.centreMode);
      Vector3(f.centre);
      Curve(f.centreCurve);
      I32(f.strengthMode);
      Byte(f.divideByScale);
      F32(f.strength);
      Curve(f.strengthCurve);
      I32(f.regionMode);
      Vector3(f.halfExtents);
      Curve(f.extentsCurve);
      I32(f.directionMode);
      Vector3(f.direction);
      Curve(f.directionCurve);
      F32(f.strengthRandom);
      Byte(f.local);
      return;
    }
    case fx::ForceFieldKind::kVortex: {
      const auto& f = static_cast<const fx::VortexField&>(field);
      I32(f.centreMode);
      Vector3(f.centre);
      Curve(f.centreCurve);
      I32(f.axisMode);
      Vector3(f.axis);
      Curve(f.axisCurve);
      I32(f.speedMode);
      Byte(f.divideByScale);
      Byte(f.fullAngleStep);
      F32(f.speed);
      Curve(f.speedCurve);
      F32(f.speedDivisor);
      I32(f.radiusMode);
      F32(f.radius);
      Curve(f.radiusCurve);
      F32(f.speedRandom);
      Byte(f.local);
      return;
    }
    case fx::ForceFieldKind::kRadialPower: {
      const auto& f = static_cast<const fx::RadialPowerField&>(field);
      I32(f.powerMode);
      F32(f.power);
      Curve(f.powerCurve);
      F32(f.falloff);
      I32(f.radiusMode);
      F32(f.radius);
      Curve(f.radiusCurve);
      I32(f.centreMode);
      Vector3(f.centre);
      Curve(f.centreCurve);
      I32(f.accumulate);
      Byte(f.local);
      return;
    }
    case fx::ForceFieldKind::kDeceleration: {
      const auto& f = static_cast<const fx::DecelerationField&>(field);
      I32(f.rateMode);
      F32(f.rate);
      Curve(f.rateCurve);
      Byte(f.unused);
      return;
    }
    case fx::ForceFieldKind::kCollision: {
      const auto& f = static_cast<const fx::CollisionField&>(field);
      I32(f.shape);
      I32(f.planeAxis);
      I32(f.centreMode);
      Vector3(f.centre);
      Curve(f.centreCurve);
      I32(f.sizeMode);
      Vector3(f.size);
      Curve(f.sizeCurve);
      I32(f.rotationMode);
      Vector3(f.rotation);
      Curve(f.rotationCurve);
      Vector3(f.restitution);
      Byte(f.localMode);
      return;
    }
    case fx::ForceFieldKind::kGoal: {
      const auto& f = static_cast<const fx::GoalField&>(field);
      I32(f.shape);
      F32(f.inner);
      Vector3(f.size);
      Vector3(f.shapeRotation);
      Vector3(f.unused);
      F32(f.angleFrom);
      F32(f.angleTo);
      F32(f.angle2From);
      F32(f.angle2To);
      F32(f.startFraction);
      F32(f.endFraction);
      I32(f.goalMode);
      Vector3(f.goal);
      Curve(f.goalCurve);
      Byte(f.shared);
      Byte(f.world);
      Byte(f.local);
      return;
    }
  }
}

std::vector<uint8_t> Encode(const EffectStream& stream) {
  StreamWriter w(stream.legacy);
  int8_t version[4] = {stream.version[0], stream.version[1], stream.version[2], stream.version[3]};
  if (stream.legacy && version[1] == 2 && version[3] == 0) {
    version[1] = 1;
    version[3] = 7;
  }
  uint32_t entries = 0;
  uint32_t fields = 0;
  for (const Record& r : stream.records)
    (std::holds_alternative<ForceFieldRecord>(r) ? fields : entries) += 1;
  for (int8_t b : version) w.Byte(static_cast<uint8_t>(b));
  w.U32(0);
  w.U32(stream.entryCount >= 0 ? static_cast<uint32_t>(stream.entryCount) : entries);
  w.U32(0);
  w.U32(stream.forceFieldCount >= 0 ? static_cast<uint32_t>(stream.forceFieldCount) : fields);
  for (const Record& record : stream.records) {
    if (const auto* root = std::get_if<RootRecord>(&record)) {
      w.U32(1);
      w.U32(root->lifetime);
      w.String(root->userData);
      w.U32(root->preroll);
      w.Byte(root->depthSort);
    } else if (const auto* node = std::get_if<NodeRecord>(&record)) {
      w.U32(2);
      w.U32(static_cast<uint32_t>(node->kind));
      w.NodeCore(node->core);
      w.KindBlock(node->kind, node->block.get());
      w.U32(node->parent);
    } else {
      const auto& field = std::get<ForceFieldRecord>(record);
      w.U32(3);
      w.ForceField(*field.field);
      w.U32(field.target);
    }
  }
  return w.Bytes();
}

NodeRecord OneParticleNode(fx::NodeKind kind) {
  NodeRecord node;
  node.kind = kind;
  node.core.m_particle_life = 1000;
  node.core.m_emit_count = 1;
  node.core.m_repeat_count = 1;
  node.core.m_start_scale = {1.0f, 1.0f, 1.0f};
  node.core.m_color = {1.0f, 1.0f, 1.0f};
  node.core.m_alpha = 1.0f;
  return node;
}

fx::KeyframeCurve LinearCurve(int components, const dav::math::Vector3& a0,
                              const dav::math::Vector3& a1) {
  fx::KeyframeCurve curve(components);
  fx::KeyframeCurve::Segment s;
  s.a[0] = {a0.x, components > 1 ? a0.y : 0.0f, components > 2 ? a0.z : 0.0f, 0.0f};
  s.a[1] = {a1.x, components > 1 ? a1.y : 0.0f, components > 2 ? a1.z : 0.0f, 0.0f};
  s.a[3].w = 1.0f;
  curve.Add(s);
  return curve;
}

}  // namespace EffectWriter
