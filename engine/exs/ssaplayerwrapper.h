#pragma once
// The engine's owner of one EXS animation: it owns the file block and the
// textures attached to its cells, chooses how parts are drawn (2-D, 3-D or
// billboard) and publishes the Null parts of the playing animation as
// scene-graph nodes, locators, that other code finds by name to attach
// models, effects or cameras to a point of the animation.
//
// A Null part named "<name>$<d>" (d a digit) is a locator of variant d:
// the locator <name> shows the node of the current variant and none when
// the current variant has no such part. Any other Null part with a name
// is a locator under its whole name.
//
// Locator nodes are owned by the wrapper; they live from one SetAnimation
// (or SetData) to the next. A locator node follows the part as drawn by
// the last draw (its draw parameters), attached under that draw's parent
// node. One thread, the owner's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exs/player.h"

namespace dav {

class RenderNode;
class Texture;

class SsaPlayerWrapper : public Exs::Player {
 public:
  static constexpr int kVariantCount = 10;

  SsaPlayerWrapper();
  ~SsaPlayerWrapper() override;

  // Takes the file block. The locators go and playback stops before the
  // previous block is freed (the part names and the evaluated set point
  // into it); then the player loads the new block. A result other than 0
  // frees the new block too and leaves the wrapper without data and the
  // player with an empty set.
  int32_t SetData(std::vector<uint8_t> block);
  // The owned block; null without one.
  const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }

  // Nothing without a set, for an index out of range or the current
  // animation; otherwise the player's SetAnimation and the locators of the
  // new animation, the current variant's published.
  void SetAnimation(int index) override;
  // The node of the locator named exactly `name`, brought up to date from
  // its part and the last draw's parameters; null when there is no such
  // locator, its variant is not current or its part is hidden.
  RenderNode* GetLocator(const char* name, size_t length);
  RenderNode* GetLocator(std::string_view name) { return GetLocator(name.data(), name.size()); }
  // Unpublishes the current variant's locators, the player's SetVariant
  // (0..9 only) and publishes the now current variant's.
  void SetVariant(int32_t variant);
  // The player's SetCellTexture, then the wrapper owns the texture (a
  // texture given earlier for the same cell is deleted).
  void SetCellTexture(int cell, std::unique_ptr<Texture> texture);
  Texture* GetCellTexture(int cell) const;

  // The image file of a cell below `folder`: "<folder>/<cell name>.dds", or
  // with `reversed` "<folder>/<cell name>_r.dds". Cell names come from the
  // data, so one that would leave the folder (absolute, a drive letter, a
  // ".." component) or is empty gives an empty path and a diagnostic.
  static std::string CellImagePath(std::string_view folder, std::string_view cellName,
                                   bool reversed);
  // Decodes an image file in memory (the cell image format) into the
  // texture of the cell; false, the cell unchanged, when it does not
  // decode.
  bool SetCellImage(int cell, const uint8_t* bytes, size_t size);
  // For every cell: its "_r" image when `reversed` and that file exists,
  // else its plain image, decoded into a texture the wrapper owns. Cells
  // without a readable image keep none. The number of cells given one.
  int LoadCellTextures(std::string_view folder, bool reversed);

  // Callback 0 (2-D), 1 (3-D) or 2 (billboard) with user data 0; locators
  // follow the 2-D form (0) or the 3-D form (1 for the other two).
  void SetDrawMode2d();
  void SetDrawMode3d();
  void SetDrawModeBillboard();
  // Deletes every locator node and forgets every locator.
  void ClearLocators();

  uint8_t billboardLocators = 1;

 private:
  struct Locator {
    Exs::PartState* state = nullptr;
    RenderNode* node = nullptr;
  };
  struct VariantLocator {
    Locator* element = nullptr;  // in locators_
    Exs::PartState* state = nullptr;
    RenderNode* node = nullptr;
  };

  void PublishVariant(int32_t variant);
  // Attaches the node under the last draw's parent node (when set) and
  // marks it out of date.
  void Attach(RenderNode* node) const;
  void UpdateLocator2d(const Exs::PartState& state, RenderNode* node) const;
  void UpdateLocator3d(const Exs::PartState& state, RenderNode* node) const;

  // Keys point into data_ (bytewise order, shorter first on a tie).
  std::map<std::string_view, Locator> locators_;
  std::array<std::vector<VariantLocator>, kVariantCount> variantLocators_;
  std::vector<std::unique_ptr<RenderNode>> nodes_;  // every locator node
  std::vector<uint8_t> data_;
  std::map<int32_t, std::unique_ptr<Texture>> cellTextures_;
};

}  // namespace dav
