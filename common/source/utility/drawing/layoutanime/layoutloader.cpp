#include "common/source/utility/drawing/layoutanime/layoutloader.h"

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/nodefactory.h"
#include "native/log.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

namespace {

// A package's dictionary never fades in, holds back readiness until it is
// loaded and is never evicted for the budget.
constexpr int kPackageDictionaryClass = 16;
constexpr float kPackageDictionaryFade = 1.0f;

}  // namespace

std::string PackageNameFromPath(const char* path) {
  std::string name(path != nullptr ? path : "");
  const size_t folder = name.find_last_of("/\\");
  if (folder != std::string::npos) name.erase(0, folder + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

CachedZip::~CachedZip() {
  view.close();
  File::FreeBuffer(image);
}

LayoutLoader::LayoutLoader(LayoutTexture* textures, LayAniPackage::LayoutMap* layouts,
                           LayAniPackage* package, LayAniPackage* parent, bool synchronous)
    : package_(package),
      layouts_(layouts),
      textures_(textures),
      synchronous_(synchronous ? 1 : 0),
      parent_(parent) {}

LayoutLoader::~LayoutLoader() {
  request_.reset();
  // A view of the cache, and the image it was opened over, stay with the
  // cache; the loader's own go now, before the cache it may own.
  ownView_.reset();
  if (ownsImage_ != 0) File::FreeBuffer(image_);
  image_ = nullptr;
  ownedCache_.reset();
}

void LayoutLoader::Fail(const char* why) {
  if (cached_ != nullptr) cached_->failed = true;
  native::Log("## LayoutLoader: package %s: %s; the package is not loaded\n", packageName_.c_str(),
              why);
  state_ = kStateFailed;
}

void LayoutLoader::Load(const char* path) {
  request_.reset();
  ownView_.reset();
  if (ownsImage_ != 0) File::FreeBuffer(image_);
  image_ = nullptr;
  view_ = nullptr;
  cached_ = nullptr;
  packageName_ = PackageNameFromPath(path);

  if (parent_ == nullptr) {
    if (!package_->SharesExternals()) {
      ownedCache_ = std::make_unique<ZipCache>();
      zipCache_ = ownedCache_.get();
    }
  } else if (LayoutLoader* parentLoader = parent_->GetLoader();
             parentLoader != nullptr && parentLoader->GetZipCache() != nullptr) {
    zipCache_ = parentLoader->GetZipCache();
    auto it = zipCache_->find(packageName_);
    if (it == zipCache_->end()) {
      it = zipCache_->emplace(packageName_, std::make_unique<CachedZip>()).first;
      cached_ = it->second.get();
      view_ = &cached_->view;
    } else {
      // Read (or being read) for an earlier sub-package of that name.
      cached_ = it->second.get();
      view_ = &cached_->view;
      ownsImage_ = 0;
      state_ = kStateInflating;
      return;
    }
  }

  request_ = std::make_unique<File::Handle>();
  if (!request_->open(path)) {
    Fail("its path cannot be opened");
    return;
  }
  request_->read();
  if (synchronous_ != 0) request_->wait(true);
}

void LayoutLoader::LoadFromMemory(const uint8_t* zip, size_t size, bool synchronous) {
  if (ownsImage_ != 0) File::FreeBuffer(image_);
  ownView_.reset();
  cached_ = nullptr;
  ownsImage_ = 0;
  image_ = const_cast<uint8_t*>(zip);
  synchronous_ = synchronous ? 1 : 0;
  ownView_ = std::make_unique<Zip::Handle>();
  view_ = ownView_.get();
  if (zip == nullptr) {
    Fail("it has no zip data");
    return;
  }
  if (!OpenView(size)) return;
  if (synchronous_ != 0) view_->isAnyBusy(true);
  state_ = kStateInflating;
}

bool LayoutLoader::OpenView(size_t size) {
  const bool whole = view_->open(image_, size);
  if (view_->getCount() == 0) {
    Fail(whole ? "its archive has no entries" : "its archive is damaged before its first entry");
    return false;
  }
  if (!whole) {
    native::Log(
        "## LayoutLoader: package %s: the archive is damaged; its first %d entries are read\n",
        packageName_.c_str(), view_->getCount());
  }
  view_->load(-1);
  return true;
}

bool LayoutLoader::Step() {
  switch (state_) {
    case kStateDone:
    case kStateFailed:
      return false;
    case kStateReading: {
      if (request_ == nullptr) {
        Fail("no file was asked for");
        return false;
      }
      if (request_->wait(synchronous_ != 0)) return true;
      uint8_t* data =
          request_->getState() == File::Handle::kDone ? request_->detachData() : nullptr;
      const size_t size = request_->getSize();
      if (data == nullptr) {
        Fail("its file cannot be read");
        return false;
      }
      if (cached_ != nullptr) {
        // The cache owns the image from now on.
        cached_->image = data;
        ownsImage_ = 0;
      } else {
        ownsImage_ = 1;
        ownView_ = std::make_unique<Zip::Handle>();
        view_ = ownView_.get();
      }
      image_ = data;
      if (!OpenView(size)) return false;
      state_ = kStateInflating;
      [[fallthrough]];
    }
    case kStateInflating: {
      if (cached_ != nullptr && cached_->failed) {
        Fail("its archive could not be read for an earlier sub-package");
        return false;
      }
      if (view_ == nullptr || view_->isAnyBusy(synchronous_ != 0) || view_->getImage() == nullptr) {
        return true;
      }
      layoutCount_ = 0;
      for (int i = 0; i < view_->getCount(); ++i) {
        if (IsLayoutEntryName(view_->getName(i))) ++layoutCount_;
      }
      state_ = kStateParsing;
      return true;
    }
    case kStateParsing:
      ReadTextures(textures_);
      ParseAll(layouts_);
      state_ = kStateWaitingForEffects;
      [[fallthrough]];
    case kStateWaitingForEffects:
      for (const NodeRecord& record : effectNodes_) {
        if (!record.node->IsEnabled()) return true;
      }
      state_ = kStateFinishing;
      [[fallthrough]];
    case kStateFinishing:
    default:
      done_ = 1;
      state_ = kStateDone;
      return false;
  }
}

void LayoutLoader::ReadTextures(LayoutTexture* textures) {
  if (textures == nullptr || view_ == nullptr) return;
  for (int i = 0; i < view_->getCount(); ++i) {
    const char* entry = view_->getName(i);
    if (!IsTextureDictionaryEntryName(entry)) continue;
    dictionaryName_ = entry;
    if (parent_ != nullptr) dictionaryName_ = parent_->GetFullName() + dictionaryName_;
    if (view_->isFailed(i)) {
      native::Log("## LayoutLoader: package %s: the texture dictionary %s is damaged; skipped\n",
                  packageName_.c_str(), entry);
      return;
    }
    textures->AddTxdData(view_->getData(i), view_->getLoadedSize(i), dictionaryName_.c_str(),
                         synchronous_ != 0, true, kPackageDictionaryClass, kPackageDictionaryFade);
    return;
  }
}

void LayoutLoader::ParseAll(LayAniPackage::LayoutMap* layouts) {
  if (view_ == nullptr) return;
  int parsed = 0;
  for (int i = 0; i < view_->getCount() && parsed < layoutCount_; ++i) {
    const char* entry = view_->getName(i);
    if (!IsLayoutEntryName(entry)) continue;
    ++parsed;
    if (view_->isFailed(i)) {
      native::Log("## LayoutLoader: package %s: layout %s is damaged; skipped\n",
                  packageName_.c_str(), entry);
      continue;
    }
    std::unique_ptr<LayAniObject> layout =
        ParseLayout(view_->getData(i), entry, view_->getLoadedSize(i));
    if (layout == nullptr) continue;
    const std::string name = layout->GetName();
    // A later layout of a name already present is dropped.
    layouts->emplace(name, std::move(layout));
  }
}

std::unique_ptr<LayAniObject> LayoutLoader::ParseLayout(const uint8_t* data, const char* entryName,
                                                        size_t size) {
  if (data == nullptr) return nullptr;
  std::unique_ptr<LayoutFile> file = LayoutFile::Parse(data, size, LayoutNameFromEntry(entryName));
  if (file == nullptr) return nullptr;
  Pb::BaseItem* rootItem = &file->GetRootItem();
  auto layout = std::make_unique<LayAniObject>(entryName, std::move(file), parent_ != nullptr,
                                               dictionaryName_, package_);
  layout->SetRootNode(BuildNode(layout.get(), rootItem));
  return layout;
}

LayoutNodeBase* LayoutLoader::BuildNode(LayAniObject* layout, Pb::BaseItem* item) {
  LayoutNodeBase* node = MakeNode(layout, item);
  if (node == nullptr) return nullptr;
  if (node->GetNodeType() == kNodeExternal) {
    externalNodes_.push_back({item->file_item().file_name(), node});
  } else if (node->GetNodeType() == kNodeSsa) {
    effectNodes_.push_back({item->directory_item().directory_name(), node});
  }
  for (Pb::BaseItem& child : *item->mutable_children()) {
    if (LayoutNodeBase* built = BuildNode(layout, &child)) node->AddChild(built);
  }
  return node;
}

}  // namespace LayoutAnime
