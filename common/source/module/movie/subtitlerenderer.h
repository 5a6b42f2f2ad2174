#pragma once
// The caption renderer over the resident layout package "subtitle": its
// layout "caption" holds, per language family, variants for captions of
// one to three (Japanese) or four lines, each a folder with a speaker-name
// text and a caption text. A caption of n lines shows variant n (longer
// ones the last). Missing package, layout or nodes leave those parts
// undrawn. The layout is shared: one renderer at a time is meaningful.

#include <array>
#include <string>

#include "common/source/module/movie/eventplayer.h"

namespace LayoutAnime {
class LayAniObject;
class LayoutNodeBase;
class LayoutNodeText;
}  // namespace LayoutAnime

namespace Movie {

class CommonSubtitleRenderer final : public ISubtitleRenderer {
 public:
  static constexpr const char* kPackage = "subtitle";
  static constexpr const char* kLayout = "caption";
  static constexpr float kX = 960.0f;
  static constexpr float kY = 956.0f;

  // Finds the layout and the variants of the current language, hides
  // them all.
  CommonSubtitleRenderer();

  void SetCaption(std::string speaker, std::string text) override;
  void SetPriority(int priority) override;
  void SetPosition(float x, float y) override;
  void Draw() override;

  // The variant index a caption of that text shows (0-based).
  int VariantFor(const std::string& text) const;
  int GetVariantCount() const { return count_; }

 private:
  struct Variant {
    LayoutAnime::LayoutNodeBase* folder = nullptr;
    LayoutAnime::LayoutNodeText* name = nullptr;
    LayoutAnime::LayoutNodeText* text = nullptr;
  };

  LayoutAnime::LayAniObject* layout_ = nullptr;
  std::array<Variant, 4> variants_{};
  int count_ = 0;
};

}  // namespace Movie
