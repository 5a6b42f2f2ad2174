#include "engine/exs/ssaplayerwrapper.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/exs/exsfile.h"
#include "engine/exs/ssasprite.h"
#include "engine/image/imagedecoder.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/platform/filesystem/file.h"
#include "engine/platform/filesystem/path.h"
#include "engine/renderer/devicetexture.h"
#include "engine/scenegraph/rendernode.h"
#include "native/log.h"

namespace dav {
namespace {

constexpr int kCallback2d = 0;
constexpr int kCallback3d = 1;
constexpr int kCallbackBillboard = 2;
constexpr char kVariantMark = '$';
constexpr std::string_view kImageExtension = ".dds";
constexpr std::string_view kReversedSuffix = "_r";

// Whether a relative name stays below the folder it is joined to: not
// absolute, no drive letter, no ".." component (either separator).
bool StaysInside(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// The turn that stands a part of the X-Y plane up in a 3-D scene: 1.571
// radians about x (slightly more than a quarter turn, as the data was
// authored against).
const math::Quaternion& StandUp() {
  static const math::Quaternion q{std::sin(0.7855f), 0.0f, 0.0f, std::cos(0.7855f)};
  return q;
}

// Mirrors the y axis of a 2-D transform (screen y down against node y up).
math::Matrix4x4 MirrorY(math::Matrix4x4 m) {
  m(0, 1) = -m(0, 1);
  m(1, 0) = -m(1, 0);
  m(3, 1) = -m(3, 1);
  return m;
}

}  // namespace

SsaPlayerWrapper::SsaPlayerWrapper() { currentAnimation = -1; }

SsaPlayerWrapper::~SsaPlayerWrapper() {
  ClearLocators();
  // The set refers to the block and the textures: it goes first.
  ClearData();
  cellTextures_.clear();
  data_.clear();
}

int32_t SsaPlayerWrapper::SetData(std::vector<uint8_t> block) {
  ClearLocators();
  Stop();
  ClearData();
  data_ = std::move(block);
  const int32_t result = Player::SetData(data_.data(), data_.size());
  if (result != Exs::kLoaded) {
    // The set stays empty: nothing refers to the block any more.
    data_.clear();
    data_.shrink_to_fit();
  }
  return result;
}

void SsaPlayerWrapper::SetAnimation(int index) {
  if (!animationSet || index < 0 || index >= animationSet->GetAnimationCount() ||
      index == currentAnimation) {
    return;
  }
  Player::SetAnimation(index);
  ClearLocators();
  Exs::PartState* states = animationSet->GetPartStates(index);
  const int32_t count = animationSet->GetPartCount(index);
  for (int32_t i = 0; i < count; ++i) {
    Exs::PartState& state = states[i];
    if (state.kind != static_cast<uint8_t>(Exs::PartKind::Null) || !state.name) continue;
    const std::string_view name(state.name);
    if (name.empty()) continue;
    const size_t n = name.size();
    const bool variant =
        n >= 2 && name[n - 2] == kVariantMark && name[n - 1] >= '0' && name[n - 1] <= '9';
    nodes_.push_back(std::make_unique<RenderNode>());
    RenderNode* node = nodes_.back().get();
    if (variant) {
      // An element already under the key (a plain locator of that name)
      // stays until the variant is published over it.
      Locator& element = locators_[name.substr(0, n - 2)];
      variantLocators_[name[n - 1] - '0'].push_back({&element, &state, node});
    } else {
      locators_[name] = {&state, node};
    }
  }
  PublishVariant(GetVariant());
}

void SsaPlayerWrapper::PublishVariant(int32_t variant) {
  if (variant < 0 || variant >= kVariantCount) return;
  for (const VariantLocator& item : variantLocators_[variant]) {
    item.element->state = item.state;
    item.element->node = item.node;
  }
}

void SsaPlayerWrapper::SetVariant(int32_t variant) {
  const int32_t current = GetVariant();
  if (variant == current) return;
  if (current >= 0 && current < kVariantCount) {
    for (const VariantLocator& item : variantLocators_[current]) item.element->node = nullptr;
  }
  Player::SetVariant(variant);
  PublishVariant(GetVariant());
}

void SsaPlayerWrapper::ClearLocators() {
  locators_.clear();
  for (auto& list : variantLocators_) list.clear();
  // Destroying a node also unlinks it from the parent it was attached to.
  nodes_.clear();
}

RenderNode* SsaPlayerWrapper::GetLocator(const char* name, size_t length) {
  if (!name) return nullptr;
  const auto it = locators_.find(std::string_view(name, length));
  if (it == locators_.end()) return nullptr;
  const Locator& locator = it->second;
  if (!locator.state || !locator.node || locator.state->hidden) return nullptr;
  if (billboardLocators) {
    UpdateLocator3d(*locator.state, locator.node);
  } else {
    UpdateLocator2d(*locator.state, locator.node);
  }
  return locator.node;
}

void SsaPlayerWrapper::Attach(RenderNode* node) const {
  if (drawParams.parentNode) drawParams.parentNode->AddChild(node);
  node->worldDirty = true;
  node->Invalidate();
  RenderNode::UpdateSubtree(node, false);
}

void SsaPlayerWrapper::UpdateLocator2d(const Exs::PartState& state, RenderNode* node) const {
  Attach(node);
  const math::Matrix4x4 r = math::Matrix4x4::Multiply(MirrorY(state.matrix), drawParams.matrix);
  math::Vector3 t;
  math::Scale3 s;
  math::Matrix3x3 rows;
  math::Matrix4x4::Decompose(r, &t, &s, &rows);
  t.y = -t.y;
  t.z = 0.0f;
  s.z = 1.0f;
  const double angle = std::atan2(-static_cast<double>(rows.m[1][0]), rows.m[1][1]);
  const double a = -angle;
  math::Quaternion rotation;
  if (a != 0.0) {
    rotation = {0.0f, 0.0f, static_cast<float>(std::sin(a / 2)),
                static_cast<float>(std::cos(a / 2))};
  }
  node->SetTransform(t, rotation, s);
}

void SsaPlayerWrapper::UpdateLocator3d(const Exs::PartState& state, RenderNode* node) const {
  Attach(node);
  const math::Matrix4x4 r = math::Matrix4x4::Multiply(state.matrix, drawParams.matrix);
  math::Vector3 t;
  math::Scale3 s;
  math::Matrix3x3 rows;
  math::Matrix4x4::Decompose(r, &t, &s, &rows);
  const math::Quaternion q = math::Quaternion::FromMatrix(rows);
  node->SetTransform(t, math::Quaternion::Multiply(q, StandUp()), s);
}

void SsaPlayerWrapper::SetCellTexture(int cell, std::unique_ptr<Texture> texture) {
  Player::SetCellTexture(cell, texture.get());
  cellTextures_[cell] = std::move(texture);
}

Texture* SsaPlayerWrapper::GetCellTexture(int cell) const {
  const auto it = cellTextures_.find(cell);
  return it == cellTextures_.end() ? nullptr : it->second.get();
}

std::string SsaPlayerWrapper::CellImagePath(std::string_view folder, std::string_view cellName,
                                            bool reversed) {
  if (!StaysInside(cellName)) {
    native::Log("## dav::SsaPlayerWrapper::CellImagePath - cell name \"%.*s\" leaves the folder\n",
                static_cast<int>(cellName.size()), cellName.data());
    return {};
  }
  std::string name(cellName);
  if (reversed) name += kReversedSuffix;
  name += kImageExtension;
  return filesystem::Append(filesystem::Path(folder), filesystem::Path(name)).String();
}

int SsaPlayerWrapper::LoadCellTextures(std::string_view folder, bool reversed) {
  int loaded = 0;
  for (int cell = 0; cell < GetCellCount(); ++cell) {
    const char* name = GetCellName(cell);
    if (!name) continue;
    std::optional<std::vector<uint8_t>> bytes;
    if (reversed) {
      const std::string path = CellImagePath(folder, name, true);
      if (!path.empty() && filesystem::PathExists(path.c_str())) {
        bytes = filesystem::ReadWholeFile(filesystem::Path(path));
      }
    }
    if (!bytes) {
      const std::string path = CellImagePath(folder, name, false);
      if (path.empty()) continue;
      bytes = filesystem::ReadWholeFile(filesystem::Path(path));
    }
    if (bytes && SetCellImage(cell, bytes->data(), bytes->size())) ++loaded;
  }
  return loaded;
}

bool SsaPlayerWrapper::SetCellImage(int cell, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0 || size > UINT32_MAX) return false;
  std::unique_ptr<DecoderBase> decoder = CreateDecoder(kImageExtension);
  auto texture = std::make_unique<Texture>();
  decoder->Attach(bytes, static_cast<uint32_t>(size));
  if (!decoder->Decode(texture.get(), 0)) return false;
  SetCellTexture(cell, std::move(texture));
  return true;
}

void SsaPlayerWrapper::SetDrawMode2d() {
  drawCallback = GetSsaDrawCallback(kCallback2d);
  userData = 0;
  billboardLocators = 0;
}

void SsaPlayerWrapper::SetDrawMode3d() {
  drawCallback = GetSsaDrawCallback(kCallback3d);
  userData = 0;
  billboardLocators = 1;
}

void SsaPlayerWrapper::SetDrawModeBillboard() {
  drawCallback = GetSsaDrawCallback(kCallbackBillboard);
  userData = 0;
  billboardLocators = 1;
}

}  // namespace dav
