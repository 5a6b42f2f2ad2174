#pragma once
// Layouts written through the schema's classes for the layout engine's
// tests, parsed into layout objects with their node trees.

#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layoutloader.h"

namespace LayoutTest {

namespace Pb = LayoutAnimakerPb;

inline void SetVec2(Pb::PbTimelineParamVec2F* param, float x, float y) {
  param->mutable_constant()->set_x(x);
  param->mutable_constant()->set_y(y);
}

inline void SetSize(Pb::PbTimelineParamSizeF* param, float width, float height) {
  param->mutable_constant()->set_width(width);
  param->mutable_constant()->set_height(height);
}

inline void SetColor(Pb::ColorParam* color, float r, float g, float b, float a) {
  color->mutable_rgb()->mutable_constant()->set_r(r);
  color->mutable_rgb()->mutable_constant()->set_g(g);
  color->mutable_rgb()->mutable_constant()->set_b(b);
  color->mutable_alpha()->set_constant(a);
}

// One colour for the whole node.
inline void SetSingleColor(Pb::BaseParameter* record, float r, float g, float b, float a) {
  record->mutable_color()->set_single_color(true);
  SetColor(record->mutable_color()->mutable_color_top_left(), r, g, b, a);
}

// Four corner colours: top-left, top-right, bottom-left, bottom-right,
// each {r, g, b, a}.
inline void SetCornerColors(Pb::BaseParameter* record, const float (&corners)[4][4]) {
  Pb::VertexColorParam* color = record->mutable_color();
  color->set_single_color(false);
  Pb::ColorParam* params[4] = {color->mutable_color_top_left(), color->mutable_color_top_right(),
                               color->mutable_color_bottom_left(),
                               color->mutable_color_bottom_right()};
  for (int i = 0; i < 4; ++i) {
    SetColor(params[i], corners[i][0], corners[i][1], corners[i][2], corners[i][3]);
  }
}

// A float key of value a + b dt + c dt^2 + d dt^3 at `time`.
inline void AddKey(Pb::PbTimelineFloat* timeline, float time, float a, float b = 0.0f,
                   float c = 0.0f, float d = 0.0f) {
  Pb::PbParameterFloat* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->set_x(a);
  key->mutable_coefficients()->set_y(b);
  key->mutable_coefficients()->set_z(c);
  key->mutable_coefficients()->set_w(d);
}

inline void AddKey(Pb::PbTimelineInt* timeline, float time, float a, float b = 0.0f) {
  Pb::PbParameterFloat* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->set_x(a);
  key->mutable_coefficients()->set_y(b);
}

// A two-component key moving from (x, y) by (dx, dy) a frame.
inline void AddKey(Pb::PbTimelineVec2F* timeline, float time, float x, float y, float dx = 0.0f,
                   float dy = 0.0f) {
  Pb::PbParameterVec2F* key = timeline->add_keys();
  key->set_time(time);
  key->mutable_coefficients()->mutable_row0()->set_x(x);
  key->mutable_coefficients()->mutable_row0()->set_y(y);
  key->mutable_coefficients()->mutable_row1()->set_x(dx);
  key->mutable_coefficients()->mutable_row1()->set_y(dy);
}

inline void AddKey(Pb::PbTimelineBool* timeline, float time, bool value) {
  Pb::PbParameterBool* key = timeline->add_keys();
  key->set_time(time);
  key->set_value(value);
}

// An item of natural size (scale 1), opaque white, visible over [start,
// start + duration] in every animation of `durations` (one base record
// each).
inline Pb::BaseItem* Fill(Pb::BaseItem* item, Pb::ItemType type, const char* name, int start = 0,
                          std::vector<int> durations = {100}, bool visible = true) {
  item->set_item_type(type);
  item->set_name(name);
  for (int duration : durations) {
    Pb::BaseParameter* record = item->mutable_base_parameter()->add_parameters();
    record->set_start_frame(start);
    record->set_duration(duration);
    record->mutable_visible()->set_constant(visible);
    SetVec2(record->mutable_scale(), 1.0f, 1.0f);
    SetSingleColor(record, 1.0f, 1.0f, 1.0f, 1.0f);
  }
  return item;
}

inline Pb::BaseItem* Add(Pb::BaseItem* parent, Pb::ItemType type, const char* name, int start = 0,
                         std::vector<int> durations = {100}, bool visible = true) {
  return Fill(parent->add_children(), type, name, start, std::move(durations), visible);
}

// Base record `animation` of an item.
inline Pb::BaseParameter* Base(Pb::BaseItem* item, int animation = 0) {
  return item->mutable_base_parameter()->mutable_parameters(animation);
}

// The message's root item, holding a dark blue "backdrop" rectangle of
// the given size, so that on-screen tests tell drawn pixels from none.
inline Pb::BaseItem* FillRootWithBackdrop(Pb::LayoutManager* message, float width, float height) {
  Pb::BaseItem* root = Fill(message->mutable_root(), Pb::Root, "root");
  Pb::BaseItem* backdrop = Add(root, Pb::FillRect, "backdrop");
  SetSize(backdrop->mutable_primitive_item()
              ->mutable_fill_rect_item()
              ->mutable_fill_rect_parameter()
              ->add_parameters()
              ->mutable_size(),
          width, height);
  SetSingleColor(Base(backdrop), 0.0f, 0.0f, 0.5f, 1.0f);
  return root;
}

// Parses the message as the loader parses a ".lab" entry and builds its
// node tree.
inline std::unique_ptr<LayoutAnime::LayAniObject> Parse(const Pb::LayoutManager& message,
                                                        const char* entryName = "test.lab") {
  const std::string bytes = message.SerializeAsString();
  LayoutAnime::LayoutLoader loader(nullptr, nullptr, nullptr, nullptr, false);
  return loader.ParseLayout(reinterpret_cast<const uint8_t*>(bytes.data()), entryName,
                            bytes.size());
}

}  // namespace LayoutTest
