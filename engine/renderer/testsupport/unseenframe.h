#pragma once
// The end of a test frame whose picture no one reads, as the game ends a
// frame it does not show: the child managers draw and the off-screen
// layers requested render (their images are kept for the code that reads
// them), what the frame drew into the default layers is dropped
// unrendered, deferred deletions and requests are served, and nothing is
// presented or paced. A test renders (DrawManager::Draw) only the frames
// whose pixels it reads back; the rest end here, since a rendered
// full-size frame costs a software rasterizer a large part of a second.

#include "engine/renderer/drawmanager.h"

namespace dav::testing {

inline void EndUnseenFrame() {
  DrawManager::DrawUnseen();
  DrawManager::DiscardFrame();
}

}  // namespace dav::testing
