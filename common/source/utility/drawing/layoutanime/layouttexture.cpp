#include "common/source/utility/drawing/layoutanime/layouttexture.h"

#include <algorithm>
#include <cstring>

#include "native/log.h"

namespace LayoutAnime {

namespace {

// A dictionary's fade rises by this much a second once its entries are read.
constexpr float kFadePerSecond = 2.0f;

bool IsDictionaryExtension(const char* extension) {
  return std::strcmp(extension, ".txd") == 0 || std::strcmp(extension, ".TXD") == 0;
}

// A counted reference that releases the texture and its palette with its
// last owner; null (the value released) for an empty texture.
dav::TexturePtr Share(Drawing::Texture texture) {
  if (texture.texture == nullptr) {
    texture.Release();
    return nullptr;
  }
  Drawing::Palette* palette = texture.palette;
  return dav::TexturePtr(texture.texture, [palette](dav::Texture* owned) {
    Drawing::Texture value{owned, palette};
    value.Release();
  });
}

DecorateTexture& EmptyDictionary() {
  static DecorateTexture empty("", false, false, 0, 0.0f);
  return empty;
}

}  // namespace

std::string DictionaryKey(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// ---- One dictionary --------------------------------------------------------

DecorateTexture::DecorateTexture(std::string name, bool synchronous, bool blocksReadiness,
                                 int evictionClass, float initialFade)
    : synchronous_(synchronous),
      fade_(initialFade),
      name_(std::move(name)),
      blocksReadiness_(blocksReadiness),
      evictionClass_(evictionClass) {}

DecorateTexture::~DecorateTexture() {
  view_.reset();
  request_.reset();
  subTextures_.clear();
}

void DecorateTexture::LoadFile(const char* path) {
  request_ = std::make_unique<File::Handle>();
  request_->open(path);
  request_->read();
}

void DecorateTexture::LoadImage(const uint8_t* image, size_t size) {
  image_.assign(image, image + size);
  OpenView(image_.data(), image_.size());
}

void DecorateTexture::OpenView(const uint8_t* image, size_t size) {
  view_ = std::make_unique<Txd::Handle>();
  if (!view_->open(image, size)) {
    native::Log(
        "## LayoutAnime::DecorateTexture - the texture dictionary %s is damaged; its %d entries "
        "before the damage are read\n",
        name_.c_str(), view_->getCount());
    failed_ = true;
  }
  view_->load(-1);
}

void DecorateTexture::HoldTexture(dav::TexturePtr texture) {
  shared_ = std::move(texture);
  // A value over the shared texture only to measure it; never released.
  const Drawing::Texture measure{shared_.get(), nullptr};
  totalBytes_ = measure.GetByteSize();
  entriesRead_ = true;
  loaded_ = true;
  fade_ = 1.0f;
  used_ = true;
  blocksReadiness_ = false;
}

void DecorateTexture::ReadEntries() {
  if (view_ == nullptr || view_->isAnyBusy(synchronous_)) return;
  for (int i = 0; i < view_->getCount(); ++i) {
    const std::string key = DictionaryKey(view_->getName(i));
    // An entry that did not inflate whole has no image to decode.
    Drawing::Texture texture = view_->isFailed(i) ? Drawing::Texture{} : view_->getTexture(i);
    // A name already present keeps its first texture (the second one goes
    // with its reference).
    subTextures_.emplace(key, Share(texture));
    totalBytes_ += view_->getSize(i);
  }
  view_.reset();
  request_.reset();
  image_ = {};
  entriesRead_ = true;
}

void DecorateTexture::Step(float dt) {
  if (entriesRead_) {
    fade_ += kFadePerSecond * dt;
    if (fade_ >= 1.0f) {
      fade_ = 1.0f;
      loaded_ = true;
    }
  }
  if (request_ != nullptr && view_ == nullptr) {
    if (request_->wait(synchronous_)) return;
    if (request_->getResult() != File::Handle::kDone || request_->getData() == nullptr) {
      native::Log("## LayoutAnime::DecorateTexture::Step - テクスチャ辞書を読めません(%s)\n",
                  request_->getPath());
      request_.reset();
      failed_ = true;
      return;
    }
    OpenView(request_->getData(), request_->getSize());
  }
  ReadEntries();
}

dav::Texture* DecorateTexture::FindSubTexture(const std::string& name) {
  return FindSubTextureRef(name).get();
}

dav::TexturePtr DecorateTexture::FindSubTextureRef(const std::string& name) {
  if (shared_ != nullptr) {
    if (name != name_) return nullptr;
    used_ = true;
    return shared_;
  }
  const auto it = subTextures_.find(name);
  if (it == subTextures_.end()) return nullptr;
  used_ = true;
  return it->second;
}

bool DecorateTexture::HasSubTexture(const std::string& name) const {
  if (shared_ != nullptr) return name == name_;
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
  evictionList_.clear();
  dictionaries_.clear();
}

DecorateTexture* LayoutTexture::Find(const std::string& key) const {
  const auto it = dictionaries_.find(key);
  return it != dictionaries_.end() ? it->second.get() : nullptr;
}

bool LayoutTexture::HasDictionary(const std::string& name) const { return Find(name) != nullptr; }

DecorateTexture* LayoutTexture::Insert(const std::string& key,
                                       std::unique_ptr<DecorateTexture> dictionary) {
  DecorateTexture* added = dictionary.get();
  dictionaries_.emplace(key, std::move(dictionary));
  if (HasBudget()) evictionList_.push_back(added);
  return added;
}

void LayoutTexture::Touch(DecorateTexture* dictionary) {
  if (!HasBudget()) return;
  const auto it = std::find(evictionList_.begin(), evictionList_.end(), dictionary);
  if (it == evictionList_.end()) return;
  evictionList_.erase(it);
  evictionList_.push_back(dictionary);
}

void LayoutTexture::AddTxd(const char* path, int evictionClass, bool blocksReadiness) {
  AddTxdFile(path, false, blocksReadiness, evictionClass, 0.0f);
}

void LayoutTexture::AddTxdFile(const char* path, bool synchronous, bool blocksReadiness,
                               int evictionClass, float initialFade) {
  if (path == nullptr || std::strchr(path, '.') == nullptr) {
    native::Log("**** error ファイル名が不正です[%s]\n", path != nullptr ? path : "");
    return;
  }
  if (!IsDictionaryExtension(std::strrchr(path, '.'))) {
    native::Log("*** error *** LayoutTextureはTXDファイルのみ受け付けます\nerror:[%s]\n", path);
    return;
  }
  const char* slash = std::strrchr(path, '/');
  const std::string key = DictionaryKey(slash != nullptr ? slash + 1 : path);
  if (FindDictionary(key) != &EmptyDictionary()) return;
  DecorateTexture* added =
      Insert(key, std::make_unique<DecorateTexture>(key, synchronous, blocksReadiness,
                                                    evictionClass, initialFade));
  if (blocksReadiness) ready_ = false;
  added->LoadFile(path);
}

void LayoutTexture::AddTxdData(const uint8_t* image, size_t size, const char* name,
                               bool synchronous, bool blocksReadiness, int evictionClass,
                               float initialFade) {
  if (name == nullptr || std::strchr(name, '.') == nullptr) {
    native::Log("**** error ファイル名が不正です[%s]\n", name != nullptr ? name : "");
    return;
  }
  if (!IsDictionaryExtension(std::strrchr(name, '.'))) return;
  if (image == nullptr) return;
  const std::string key = DictionaryKey(name);
  if (FindDictionary(key) != &EmptyDictionary()) return;
  DecorateTexture* added =
      Insert(key, std::make_unique<DecorateTexture>(key, synchronous, blocksReadiness,
                                                    evictionClass, initialFade));
  if (blocksReadiness) ready_ = false;
  added->LoadImage(image, size);
}

void LayoutTexture::AddSharedTexture(dav::TexturePtr texture, const char* name, int evictionClass) {
  const std::string key = name != nullptr ? name : "";
  if (texture == nullptr) {
    native::Log("## LayoutAnime::LayoutTexture::AddSharedTexture - nullptr (%s)\n", key.c_str());
    return;
  }
  if (FindDictionary(key) != &EmptyDictionary()) return;
  DecorateTexture* added =
      Insert(key, std::make_unique<DecorateTexture>(key, false, false, evictionClass, 1.0f));
  added->HoldTexture(std::move(texture));
}

DecorateTexture* LayoutTexture::FindDictionary(const std::string& name) {
  DecorateTexture* dictionary = Find(name);
  if (dictionary == nullptr) return &EmptyDictionary();
  dictionary->MarkUsed();
  Touch(dictionary);
  return dictionary;
}

bool LayoutTexture::HasTexture(const char* name) {
  if (name == nullptr) return false;
  if (nameCache_.count(name) != 0) return true;
  for (auto& [key, dictionary] : dictionaries_) {
    if (!dictionary->HasSubTexture(name)) continue;
    nameCache_[name] = dictionary.get();
    Touch(dictionary.get());
    return true;
  }
  return false;
}

dav::Texture* LayoutTexture::FindTexture(const char* name, DecorateTexture** dictionary,
                                         const std::string& dictionaryName) {
  return FindTextureRef(name, dictionary, dictionaryName).get();
}

dav::TexturePtr LayoutTexture::FindTextureRef(const char* name, DecorateTexture** dictionary,
                                              const std::string& dictionaryName) {
  if (dictionary != nullptr) *dictionary = nullptr;
  if (name == nullptr || *name == '\0') return nullptr;
  DecorateTexture* answering = nullptr;
  if (!dictionaryName.empty()) {
    const auto cached = nameCache_.find(name);
    if (cached != nameCache_.end() && cached->second->GetName() == dictionaryName) {
      answering = cached->second;
    } else {
      DecorateTexture* named = Find(dictionaryName);
      if (named != nullptr && named->HasSubTexture(name)) answering = named;
    }
  } else {
    const auto cached = nameCache_.find(name);
    if (cached != nameCache_.end()) {
      answering = cached->second;
    } else {
      for (auto& [key, candidate] : dictionaries_) {
        if (!candidate->HasSubTexture(name)) continue;
        answering = candidate.get();
        nameCache_[name] = answering;
        break;
      }
    }
  }
  if (answering == nullptr) return nullptr;
  Touch(answering);
  if (dictionary != nullptr) *dictionary = answering;
  return answering->FindSubTextureRef(name);
}

std::pair<dav::Texture*, float> LayoutTexture::GetTexture(const char* name,
                                                          const std::string& dictionaryName) {
  DecorateTexture* dictionary = nullptr;
  dav::Texture* texture = FindTexture(name, &dictionary, dictionaryName);
  if (texture == nullptr || dictionary == nullptr) return {nullptr, 0.0f};
  return {texture, dictionary->GetFade()};
}

float LayoutTexture::GetFade(const std::string& name) const {
  const auto cached = nameCache_.find(name);
  if (cached != nameCache_.end()) return cached->second->GetFade();
  const DecorateTexture* dictionary = Find(name);
  return dictionary != nullptr ? dictionary->GetFade() : 0.0f;
}

void LayoutTexture::Remove(DecorateTexture* dictionary) {
  evictionList_.erase(std::remove(evictionList_.begin(), evictionList_.end(), dictionary),
                      evictionList_.end());
  for (auto cached = nameCache_.begin(); cached != nameCache_.end();) {
    cached = cached->second == dictionary ? nameCache_.erase(cached) : std::next(cached);
  }
  dictionaries_.erase(dictionary->GetName());
}

void LayoutTexture::RemoveDictionary(const std::string& name) {
  if (DecorateTexture* dictionary = Find(name)) Remove(dictionary);
}

void LayoutTexture::Evict() {
  int64_t excess = usedBytes_ - budget_;
  for (int evictionClass : kEvictableClasses) {
    for (size_t i = 0; i < evictionList_.size() && excess >= 0;) {
      DecorateTexture* dictionary = evictionList_[i];
      if (dictionary->IsUsed() || !dictionary->IsLoaded() ||
          dictionary->GetEvictionClass() != evictionClass) {
        ++i;
        continue;
      }
      excess -= dictionary->GetTotalBytes();
      Remove(dictionary);  // takes it out of the list: i names the next one
    }
    if (excess < 0) return;
  }
}

bool LayoutTexture::IsLoading() const {
  for (const auto& [key, dictionary] : dictionaries_)
    if (!dictionary->IsLoaded() && !dictionary->IsFailed()) return true;
  return false;
}

void LayoutTexture::Update(float dt) {
  if (HasBudget() && usedBytes_ > budget_) Evict();
  ready_ = true;
  usedBytes_ = 0;
  std::vector<DecorateTexture*> unusedShared;
  for (auto& [key, dictionary] : dictionaries_) {
    if (HasBudget()) {
      if (dictionary->IsShared() && !dictionary->IsUsed()) unusedShared.push_back(dictionary.get());
      dictionary->ClearUsed();
      usedBytes_ += dictionary->GetTotalBytes();
    }
    if (dictionary->IsLoaded()) continue;
    if (dictionary->BlocksReadiness() && !dictionary->IsSettled()) ready_ = false;
    if (!dictionary->IsSettled()) dictionary->Step(dt);
  }
  for (DecorateTexture* dictionary : unusedShared) Remove(dictionary);
}

}  // namespace LayoutAnime
