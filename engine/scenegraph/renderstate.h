#pragma once
// The fixed-function state a render object is drawn with. Every
// enumeration is one byte:
//  - alpha compare: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater,
//    5 not-equal, 6 greater-equal, 7 always;
//  - stencil compare: 0 never, 1 less, 2 less-equal, 3 greater,
//    4 greater-equal, 5 equal, 6 not-equal, 7 always;
//  - stencil operations: 0 keep, 1 zero, 2 replace, 3 incr, 4 decr,
//    5 incr-wrap, 6 decr-wrap, 7 invert;
//  - blend equations: 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max;
//  - blend factors: 0 zero, 1 one, 2 src colour, 3 1-src colour,
//    4 dst colour, 5 1-dst colour, 6 src alpha, 7 1-src alpha,
//    8 dst alpha, 9 1-dst alpha, 10 src alpha saturate.
// Member names are those the fields are stored under in model files.

#include <cstdint>

namespace dav {

struct RenderState {
  bool m_color_mask_red = true;
  bool m_color_mask_green = true;
  bool m_color_mask_blue = true;
  bool m_color_mask_alpha = true;
  bool m_depth_test_enable = true;
  bool m_depth_mask = true;
  bool m_stencil_test_enable = false;
  bool m_alpha_test_enable = false;
  float m_alpha_test_ref = 0.0f;
  uint8_t m_alpha_test_func = 7;
  uint8_t m_stencil_test_func = 7;
  uint8_t m_stencil_op_fail = 0;
  uint8_t m_stencil_op_depth_fail = 0;
  uint32_t m_stencil_mask = 0xFFFFFFFFu;
  uint32_t m_stencil_test_ref = 0;
  uint32_t m_stencil_test_mask = 0xFFFFFFFFu;
  uint8_t m_stencil_op_depth_pass = 0;
  bool m_cull_face_enable = true;
  uint8_t m_cull_face = 0;   // 0 back, 1 front, 2 both
  uint8_t m_front_face = 0;  // 0 counter-clockwise, 1 clockwise
  bool m_blend_enable = true;
  uint8_t m_blend_equation_rgb = 0;
  uint8_t m_blend_equation_alpha = 0;
  uint8_t m_blend_src_factor_rgb = 6;
  uint8_t m_blend_dst_factor_rgb = 7;
  uint8_t m_blend_src_factor_alpha = 6;
  uint8_t m_blend_dst_factor_alpha = 7;
  uint8_t m_front_polygon_mode = 0;  // 0 fill, 1 line, 2 point
  uint8_t m_back_polygon_mode = 0;
  bool m_line_stipple_enable = false;
  uint16_t m_line_stipple_pattern = 0xF0F0;
  float m_line_width = 1.0f;
  int32_t m_line_stipple_factor = 1;

  friend bool operator==(const RenderState&, const RenderState&) = default;
};

}  // namespace dav
