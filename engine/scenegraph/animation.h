#pragma once
// A model animation, shared through std::shared_ptr by the animation
// libraries of scenes. A scene binds each animation of its library to the
// node or material of the same name (Scene::RebuildAnimationBounds); the
// bounds refer to the animation by plain pointer while the library holds
// it.
//
// So far an animation carries no channels: binding needs only its
// identity. Key-frame channels and their evaluation extend this class.

namespace dav {

class Animation {
 public:
  Animation() = default;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;
};

}  // namespace dav
