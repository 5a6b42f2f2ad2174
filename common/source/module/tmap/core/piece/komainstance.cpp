#include "common/source/module/tmap/core/piece/komainstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/source/system/file/zip.h"
#include "engine/exs/exsfile.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/rendernode.h"
#include "native/log.h"

namespace TMap {

KomaInstance::KomaInstance() {
  ssa_.SetDrawMode3d();
  drawer_.player = &ssa_;
}

KomaInstance::~KomaInstance() { drawer_.player = nullptr; }

bool KomaInstance::LoadPiece(Zip::Handle* zip,
                             const std::vector<TexturePackageLoader::NamedTexture>* images) {
  if (zip == nullptr) return false;
  int entry = -1;
  for (int i = 0; i < zip->getCount() && entry < 0; ++i) {
    const char* name = zip->getName(i);
    if (name != nullptr && std::strstr(name, ".exs") != nullptr) entry = i;
  }
  if (entry < 0) return false;
  const uint8_t* data = zip->getData(entry);
  const uint32_t size = data != nullptr ? zip->getLoadedSize(entry) : 0;
  const int32_t result =
      data != nullptr ? ssa_.SetData(std::vector<uint8_t>(data, data + size)) : Exs::kNoData;
  // The piece counts as animated either way (its images are the
  // animation's cells); an animation that does not load shows nothing.
  flags_ |= kFlagLoaded;
  if (result != Exs::kLoaded) {
    native::Log("[TMapKoma] %s: the piece animation does not load (%d)\n", zip->getName(entry),
                result);
    return true;
  }
  blockSize_ = size;
  for (int cell = 0; images != nullptr && cell < ssa_.GetCellCount(); ++cell) {
    const char* cellName = ssa_.GetCellName(cell);
    if (cellName == nullptr) continue;
    for (const auto& image : *images) {
      if (image.texture != nullptr && IsCellImageName(image.name, cellName)) {
        ssa_.Exs::Player::SetCellTexture(cell, image.texture.get());
        break;
      }
    }
  }
  return true;
}

std::vector<std::string> KomaInstance::GetReferences(int index) const {
  std::vector<std::string> out;
  Exs::Data data;
  if (ssa_.GetData() == nullptr || data.Load(ssa_.GetData(), blockSize_) != Exs::kLoaded) {
    return out;
  }
  Exs::Animation animation;
  if (!data.GetAnimation(index, &animation)) return out;
  for (int e = 0; e < animation.entryCount; ++e) {
    Exs::Entry entry;
    Exs::Part part;
    if (!data.GetEntry(animation, e, &entry) || !data.GetPart(entry.partIndex, &part)) continue;
    if (part.kind != Exs::PartKind::Null || part.name.empty() || part.name[0] != '@') continue;
    const std::string name(part.name);
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

void KomaInstance::AttachPart(const std::shared_ptr<EffectLoader>& part) {
  if (part == nullptr) return;
  Part attached;
  attached.loader = part;
  attached.player = std::make_unique<EffectPlayerMap>();
  attached.player->Load(part->GetZipHandle());
  attached.player->SetLoop(true);
  attached.player->setSSAIndex(0);
  parts_.push_back(std::move(attached));
}

void KomaInstance::Refresh() { ssa_.Update(0.0f); }

void KomaInstance::Update(float elapsed) {
  EffectPlayerBase::Update(elapsed);
  for (Part& part : parts_) part.player->Update(elapsed);
}

bool KomaInstance::DrawFlat(const dav::math::Vector3& at, float yaw,
                            const dav::math::Vector3& scale, const float* colour, int blend,
                            int32_t priority) {
  if (!IsLoaded() || !IsVisible() || ssa_.GetData() == nullptr) return false;
  dav::Layer* layer = dav::DrawManager::Get3dLayers().defaultLayer;
  if (layer == nullptr || layer->scene == nullptr) return false;
  position = at;
  // Lay the animation's plane on the ground (its +y to the map's -z),
  // then turn it about the vertical axis.
  static constexpr float kHalfRoot = 0.70710678f;
  const dav::math::Quaternion flat{-kHalfRoot, 0.0f, 0.0f, kHalfRoot};
  const dav::math::Quaternion turn{0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
  drawer_.SetPosition(at.x, at.y, at.z);
  drawer_.SetRotation(dav::math::Quaternion::Multiply(turn, flat));
  drawer_.scale = dav::math::Scale3{scale.x, scale.y, scale.z};
  drawer_.SetColor(colour[0], colour[1], colour[2], colour[3]);
  drawer_.SetBlendMode(blend);
  ssa_.drawParams.blendModeOverride = blend;
  ssa_.drawParams.sortPriority = priority;
  drawer_.renderObject.priority = priority;
  drawer_.MarkDirty();
  dav::RenderObject* placed = layer->Draw(&drawer_, nullptr);
  if (placed == nullptr) return false;
  // The effect parts hang at the locators of their names.
  for (Part& part : parts_) {
    dav::RenderNode* locator = ssa_.GetLocator(part.loader->GetKey());
    if (locator == nullptr) continue;
    // Sorted with the piece, over the map's ground.
    part.player->SetPriority(priority);
    part.player->Draw(locator);
  }
  return true;
}

}  // namespace TMap
