#include "common/source/utility/drawing/layoutanime/layouttexture.h"

#include <cstring>

#include "native/log.h"

namespace LayoutAnime {

std::string DictionaryKey(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// ---- One dictionary --------------------------------------------------------

DecorateTexture::DecorateTexture(std::string name, const uint8_t* image, size_t size,
                                 bool synchronous, bool blocksReadiness, int evictionClass,
                                 float initialFade)
    : name_(std::move(name)),
      image_(image, image + size),
      view_(std::make_unique<Txd::Handle>()),
      synchronous_(synchronous),
      fade_(initialFade),
      blocksReadiness_(blocksReadiness),
      evictionClass_(evictionClass) {
  view_->open(image_.data(), image_.size());
  view_->load(-1);
}

DecorateTexture::~DecorateTexture() {
  view_.reset();
  for (auto& [name, texture] : subTextures_) texture.Release();
}

void DecorateTexture::ReadEntries() {
  if (view_ == nullptr || view_->isAnyBusy(synchronous_)) return;
  for (int i = 0; i < view_->getCount(); ++i) {
    const std::string key = DictionaryKey(view_->getName(i));
    Drawing::Texture texture = view_->getTexture(i);
    // A name already present keeps its first texture.
    if (!subTextures_.emplace(key, texture).second) texture.Release();
    totalBytes_ += view_->getSize(i);
  }
  view_.reset();
  image_ = {};
  entriesRead_ = true;
}

void DecorateTexture::Step(float dt) {
  if (entriesRead_) {
    fade_ += 2.0f * dt;
    if (fade_ >= 1.0f) {
      fade_ = 1.0f;
      loaded_ = true;
    }
  }
  ReadEntries();
}

dav::Texture* DecorateTexture::FindSubTexture(const std::string& name) {
  const auto it = subTextures_.find(name);
  if (it == subTextures_.end()) return nullptr;
  used_ = true;
  return it->second.texture;
}

bool DecorateTexture::HasSubTexture(const std::string& name) const {
  return subTextures_.count(name) != 0;
}

// ---- The registry ----------------------------------------------------------

LayoutTexture::LayoutTexture(float budgetMiB) {
  if (budgetMiB > 0.0f) {
    budget_ = static_cast<int64_t>(static_cast<double>(budgetMiB) * kBytesPerMiB);
  }
}

LayoutTexture::~LayoutTexture() {
  nameCache_.clear();
  dictionaries_.clear();
}

void LayoutTexture::AddTxdData(const uint8_t* image, size_t size, const char* name,
                               bool synchronous, bool blocksReadiness, int evictionClass,
                               float initialFade) {
  if (name == nullptr || std::strchr(name, '.') == nullptr) {
    native::Log("**** error ファイル名が不正です[%s]\n", name != nullptr ? name : "");
    return;
  }
  const char* extension = std::strrchr(name, '.');
  if (std::strcmp(extension, ".txd") != 0 && std::strcmp(extension, ".TXD") != 0) return;
  if (image == nullptr) return;
  const std::string key = DictionaryKey(name);
  if (FindDictionary(key) != nullptr) return;
  dictionaries_.emplace(
      key, std::make_unique<DecorateTexture>(key, image, size, synchronous, blocksReadiness,
                                             evictionClass, initialFade));
  if (blocksReadiness) ready_ = false;
}

DecorateTexture* LayoutTexture::FindDictionary(const std::string& name) {
  const auto it = dictionaries_.find(name);
  if (it == dictionaries_.end()) return nullptr;
  it->second->MarkUsed();
  return it->second.get();
}

bool LayoutTexture::HasTexture(const char* name) {
  if (name == nullptr) return false;
  if (nameCache_.count(name) != 0) return true;
  for (auto& [key, dictionary] : dictionaries_) {
    if (dictionary->HasSubTexture(name)) {
      nameCache_[name] = dictionary.get();
      return true;
    }
  }
  return false;
}

void LayoutTexture::RemoveDictionary(const std::string& name) {
  const auto it = dictionaries_.find(name);
  if (it == dictionaries_.end()) return;
  for (auto cached = nameCache_.begin(); cached != nameCache_.end();) {
    cached = cached->second == it->second.get() ? nameCache_.erase(cached) : std::next(cached);
  }
  dictionaries_.erase(it);
}

void LayoutTexture::Update(float dt) {
  ready_ = true;
  for (auto& [key, dictionary] : dictionaries_) {
    if (budget_ > 0) dictionary->ClearUsed();
    if (dictionary->IsLoaded()) continue;
    if (dictionary->BlocksReadiness()) ready_ = false;
    dictionary->Step(dt);
  }
}

}  // namespace LayoutAnime
