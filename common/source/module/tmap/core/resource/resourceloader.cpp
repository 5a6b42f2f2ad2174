#include "common/source/module/tmap/core/resource/resourceloader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/source/system/file/file.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/file/txd.h"
#include "common/source/system/file/zip.h"
#include "engine/image/ddsdecoder.h"

namespace TMap {

// ---------------------------------------------------------------- base

ResourceLoader::ResourceLoader(uint8_t kind, uint8_t subtype, std::string key, bool resident)
    : kind_(kind), subtype_(subtype), key_(std::move(key)), flags_(resident ? kFlagResident : 0) {}

ResourceLoader::~ResourceLoader() { CloseFile(); }

void ResourceLoader::Release() { CloseFile(); }

uint32_t ResourceLoader::GetFileSize() const { return file_ != nullptr ? file_->getSize() : 0; }

bool ResourceLoader::StartRead(const std::string& path) {
  file_ = std::make_unique<File::Handle>();
  if (!file_->open(path.c_str())) {
    file_.reset();
    return false;
  }
  file_->read();
  return true;
}

bool ResourceLoader::ReadEnded() { return file_ == nullptr || !file_->wait(false); }

bool ResourceLoader::ReadSucceeded() const {
  return file_ != nullptr && file_->getState() == File::Handle::kDone &&
         file_->getData() != nullptr;
}

bool ResourceLoader::ReadArchive(int32_t kind) {
  return ReadSucceeded() && file_->detectArchive() == kind && file_->getArchive() != nullptr;
}

void ResourceLoader::CloseFile() {
  if (file_ != nullptr) file_->close();
  file_.reset();
}

// ---------------------------------------------------------------- kind 0

std::string TxdLoader::MakePath(uint8_t subtype, const std::string& key) {
  static constexpr const char* kPatterns[] = {
      "data/tmap/txds/%s.txd",
      "data/tmap/stage/%s/miniMap.txd",
      "data/tmap/txds/bg/%s.txd",
      "data/tmap/txds/talkChara/%s.txd",
      "data/images/chara_status/%s_status.txd",
      "data/images/unit_status/%s_status.txd",
      "data/images/series_logo_l/%s_l.txd",
      "data/images/stage_title/%s.txd",
      "data/images/ws_lvup/%s_lvup.txd",
  };
  if (subtype < 1 || subtype > 9) return {};
  const std::string pattern = kPatterns[subtype - 1];
  const size_t at = pattern.find("%s");
  return pattern.substr(0, at) + key + pattern.substr(at + 2);
}

TxdLoader::TxdLoader(const std::string& key, uint8_t subtype, bool resident)
    : ResourceLoader(kKindTextureDictionary, subtype, key, resident) {}

TxdLoader::~TxdLoader() { TxdLoader::Release(); }

void TxdLoader::Update() {
  if (state_ == kNotStarted) {
    const std::string path = MakePath(GetSubtype(), GetKey());
    if (path.empty() || !StartRead(path)) {
      state_ = kFailed;
      return;
    }
    state_ = kReading;
  }
  if (state_ == kReading) {
    if (!ReadEnded()) return;
    if (!ReadArchive(File::kArchiveTxd)) {
      state_ = kFailed;
      Release();
      return;
    }
    file_->getTxd()->load(-1);
    state_ = kUnpacking;
  }
  if (state_ == kUnpacking) {
    Txd::Handle* dictionary = file_->getTxd();
    if (dictionary->isAnyBusy(false)) return;
    const int count = std::min(dictionary->getCount(), 0xFFFF);
    entries_.clear();
    entries_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::string name = dictionary->getName(i);
      Entry entry;
      entry.name = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
      entry.texture = dictionary->getTexture(i);
      entries_.push_back(std::move(entry));
    }
    count_ = static_cast<uint16_t>(count);
    CloseFile();
    state_ = kReady;
    return;
  }
  if (state_ == kFailed) Release();
}

void TxdLoader::Release() {
  CloseFile();
  for (Entry& entry : entries_) entry.texture.Release();
  entries_.clear();
  count_ = 0;
}

const Drawing::Texture* TxdLoader::GetTexture(int index) const {
  if (!IsReady() || index < 0 || index >= count_) return nullptr;
  return &entries_[static_cast<size_t>(index)].texture;
}

const Drawing::Texture* TxdLoader::FindTexture(const char* name) const {
  if (!IsReady() || name == nullptr || name[0] == '\0') return nullptr;
  for (const Entry& entry : entries_)
    if (entry.name == name) return &entry.texture;
  return nullptr;
}

const std::string& TxdLoader::GetEntryName(int index) const {
  static const std::string kNone;
  if (!IsReady() || index < 0 || index >= count_) return kNone;
  return entries_[static_cast<size_t>(index)].name;
}

// ---------------------------------------------------------------- kind 1

std::string BinaryLoader::MakeStem(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

BinaryLoader::BinaryLoader(const std::string& path, bool resident)
    : ResourceLoader(kKindBinary, 0, MakeStem(path), resident), path_(path) {}

BinaryLoader::~BinaryLoader() { BinaryLoader::Release(); }

void BinaryLoader::Update() {
  switch (state_) {
    case kNotStarted:
      state_ = StartRead(path_) ? kReading : kFailed;
      return;
    case kReading:
      if (!ReadEnded()) return;
      if (!ReadSucceeded()) {
        state_ = kFailed;
        Release();
        return;
      }
      size_ = file_->getSize();
      data_ = file_->getData(true);
      CloseFile();
      state_ = kReady;
      return;
    case kFailed:
      Release();
      return;
    default:
      return;
  }
}

void BinaryLoader::Release() {
  CloseFile();
  File::FreeBufferAndClear(&data_);
  size_ = 0;
}

// ---------------------------------------------------------------- kind 3

ZipLoader::ZipLoader(const std::string& path, const uint8_t* image, size_t imageSize, bool resident)
    : ResourceLoader(kKindZip, 0, path, resident), image_(image), imageSize_(imageSize) {}

ZipLoader::~ZipLoader() { ZipLoader::Release(); }

Zip::Handle* ZipLoader::Archive() const {
  if (own_ != nullptr) return own_.get();
  return file_ != nullptr ? file_->getZip() : nullptr;
}

void ZipLoader::Update() {
  switch (state_) {
    case kNotStarted:
      if (image_ != nullptr) {
        // Only an image that starts like a zip is one; anything else (a
        // package entry of another kind) fails here instead of reading as
        // an empty archive.
        uint32_t word = 0;
        if (imageSize_ >= 4) std::memcpy(&word, image_, 4);
        own_ = std::make_unique<Zip::Handle>();
        if (word != Zip::kLocalHeaderSignature || !own_->open(image_, imageSize_)) {
          state_ = kFailed;
          Release();
          return;
        }
        own_->load(-1);
        state_ = kUnpacking;
        return;
      }
      state_ = StartRead(GetKey()) ? kReading : kFailed;
      return;
    case kReading:
      if (!ReadEnded()) return;
      if (!ReadArchive(File::kArchiveZip)) {
        state_ = kFailed;
        Release();
        return;
      }
      file_->getZip()->load(-1);
      state_ = kUnpacking;
      return;
    case kUnpacking:
      if (Archive() == nullptr) {
        state_ = kFailed;
        return;
      }
      if (!Archive()->isAnyBusy(false)) state_ = kReady;
      return;
    case kFailed:
      Release();
      return;
    default:
      return;
  }
}

void ZipLoader::Release() {
  if (own_ != nullptr) own_->close();
  own_.reset();
  image_ = nullptr;
  imageSize_ = 0;
  CloseFile();
}

Zip::Handle* ZipLoader::GetZipHandle() const { return IsReady() ? Archive() : nullptr; }

const uint8_t* ZipLoader::GetEntryData(int index, uint32_t* size, bool detach) {
  Zip::Handle* zip = GetZipHandle();
  if (size != nullptr) *size = 0;
  if (zip == nullptr || index < 0 || index >= zip->getCount()) return nullptr;
  uint8_t* data = zip->getData(index, false);
  if (data == nullptr) return nullptr;
  if (size != nullptr) *size = zip->getLoadedSize(index);
  if (detach) zip->forgetData(index);
  return data;
}

const uint8_t* ZipLoader::FindEntryData(const char* name, uint32_t* size, bool detach) {
  Zip::Handle* zip = GetZipHandle();
  if (size != nullptr) *size = 0;
  if (zip == nullptr || name == nullptr) return nullptr;
  return GetEntryData(zip->find(name), size, detach);
}

int ZipLoader::GetCount() const {
  Zip::Handle* zip = GetZipHandle();
  return zip != nullptr ? zip->getCount() : 0;
}

const char* ZipLoader::GetEntryName(int index) const {
  Zip::Handle* zip = GetZipHandle();
  return zip != nullptr ? zip->getName(index) : nullptr;
}

// ---------------------------------------------------------------- kind 4

PkdLoader::PkdLoader(const std::string& path, bool resident)
    : ResourceLoader(kKindPkd, 0, path, resident) {}

PkdLoader::~PkdLoader() { PkdLoader::Release(); }

void PkdLoader::Update() {
  if (state_ == kNotStarted) {
    binary_ = std::make_unique<BinaryLoader>(GetKey(), false);
    state_ = kReading;
  }
  if (state_ == kReading) {
    binary_->Update();
    if (binary_->IsReady()) {
      const uint8_t* image = binary_->GetData();
      const size_t size = binary_->GetSize();
      if (Pkd::Decode::CheckHeader(image, size)) {
        package_ = image;
        packageSize_ = size;
      }
      state_ = kReady;
    } else if (binary_->IsFailed()) {
      state_ = kFailed;
      Release();
    }
    return;
  }
  if (state_ == kFailed) Release();
}

void PkdLoader::Release() {
  CloseFile();
  binary_.reset();
  package_ = nullptr;
  packageSize_ = 0;
}

const uint8_t* PkdLoader::FindEntry(const char* name, uint32_t* size) const {
  if (size != nullptr) *size = 0;
  if (!IsReady() || package_ == nullptr || name == nullptr) return nullptr;
  return Pkd::Decode::FindData(package_, packageSize_, name, size);
}

// ---------------------------------------------------------------- kinds 2, 5

dav::TexturePtr CreateTexture(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  dav::DdsDecoder decoder(data, static_cast<uint32_t>(size));
  auto texture = std::make_shared<dav::Texture>();
  if (!decoder.Decode(texture.get(), 0)) return nullptr;
  return texture;
}

TexturePackageLoader::TexturePackageLoader(uint8_t kind, const std::string& key,
                                           const uint8_t* image, size_t imageSize, bool resident)
    : ResourceLoader(kind, 0, key, resident), image_(image), imageSize_(imageSize) {}

TexturePackageLoader::~TexturePackageLoader() { TexturePackageLoader::Release(); }

void TexturePackageLoader::Update() {
  switch (state_) {
    case kNotStarted:
      zip_ = std::make_unique<ZipLoader>(MakeZipPath(), image_, imageSize_, IsInnerResident());
      state_ = kReading;
      return;
    case kReading:
      zip_->Update();
      if (zip_->IsReady()) {
        state_ = kReady;
        FillTextures();
      } else if (zip_->IsFailed()) {
        state_ = kFailed;
        Release();
      }
      return;
    case kFailed:
      Release();
      return;
    default:
      return;
  }
}

void TexturePackageLoader::Release() {
  CloseFile();
  textures_.clear();
  zip_.reset();
}

Zip::Handle* TexturePackageLoader::GetZipHandle() const {
  return IsReady() && zip_ != nullptr ? zip_->GetZipHandle() : nullptr;
}

dav::TexturePtr TexturePackageLoader::FindTexture(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const NamedTexture& texture : textures_)
    if (texture.name == name) return texture.texture;
  return nullptr;
}

void TexturePackageLoader::FillTextures() {
  Zip::Handle* zip = GetZipHandle();
  if (zip == nullptr || !textures_.empty()) return;
  for (int i = 0; i < zip->getCount(); ++i) {
    const char* name = zip->getName(i);
    if (name == nullptr || std::strchr(name, '.') != nullptr) continue;
    const uint8_t* data = zip->getData(i);
    // A texture that cannot be made is reported by the decoder and left
    // out; the package's other textures still serve.
    if (dav::TexturePtr texture = CreateTexture(data, data != nullptr ? zip->getLoadedSize(i) : 0))
      textures_.push_back({name, std::move(texture)});
  }
}

KomaLoader::KomaLoader(const std::string& name, const uint8_t* image, size_t imageSize,
                       bool resident)
    : TexturePackageLoader(kKindKomaPackage, name, image, imageSize, resident) {}

std::string KomaLoader::MakeZipPath() const {
  return image_ != nullptr ? GetKey() + ".zip" : "data/tmap/koma/" + GetKey() + ".zip";
}

EffectLoader::EffectLoader(const std::string& name, const uint8_t* image, size_t imageSize,
                           bool resident)
    : TexturePackageLoader(kKindEffectPackage, name, image, imageSize, resident) {}

std::string EffectLoader::MakeZipPath() const { return "data/effect/" + GetKey() + ".zip"; }

void EffectLoader::CollectTextures() { FillTextures(); }

}  // namespace TMap
