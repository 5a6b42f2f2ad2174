#pragma once
// The time step of one frame at 60 frames per second, which tests pass to
// the tasks they update. Test sources bring it in with a using-declaration
// so that they can share a unity batch.

namespace TaskTest {

inline constexpr float kFrame = 1.0f / 60.0f;

}  // namespace TaskTest
