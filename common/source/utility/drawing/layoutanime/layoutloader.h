#pragma once
// Loads the contents of one layout package.
//
// The loader obtains the zip archive (a file read on the "File Manager"
// thread, an image in memory, or a view another loader of the same
// top-level package has already opened), waits until the decompression
// threads have inflated every entry, registers the package's texture
// dictionary, parses every ".lab" entry into a layout object with its node
// tree, records the External and effect nodes it built, and waits until the
// effect nodes are ready. The package steps it once a frame until it is
// done and then deletes it.
//
// States: 0 reading the file, 10 inflating, 20 parsing, 30 waiting for the
// effect nodes, 40 finishing, -1 done; kStateFailed when the file cannot be
// read or the archive has no entries (reported once).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"

namespace LayoutAnime {

class LayoutNodeBase;

// A zip archive read for a sub-package, shared by every sub-package of
// that name below one top-level package whose External nodes do not share
// sub-packages. The entry owns the image (freed after the view closes).
struct CachedZip {
  CachedZip() = default;
  ~CachedZip();
  CachedZip(const CachedZip&) = delete;
  CachedZip& operator=(const CachedZip&) = delete;

  Zip::Handle view;
  uint8_t* image = nullptr;
  // Set when the loader that reads the file fails; the others fail too.
  bool failed = false;
};
using ZipCache = std::unordered_map<std::string, std::unique_ptr<CachedZip>>;

class LayoutLoader {
 public:
  enum State : int32_t {
    kStateReading = 0,
    kStateInflating = 10,
    kStateParsing = 20,
    kStateWaitingForEffects = 30,
    kStateFinishing = 40,
    kStateDone = -1,
    kStateFailed = -2,
  };

  // A node the package needs after parsing, with its External or effect
  // name.
  struct NodeRecord {
    std::string name;
    LayoutNodeBase* node = nullptr;
  };

  LayoutLoader(LayoutTexture* textures, LayAniPackage::LayoutMap* layouts, LayAniPackage* package,
               LayAniPackage* parent, bool synchronous);
  virtual ~LayoutLoader();
  LayoutLoader(const LayoutLoader&) = delete;
  LayoutLoader& operator=(const LayoutLoader&) = delete;

  // Starts loading the zip file at `path` (relative to the data root).
  void Load(const char* path);
  // Loads a zip image the caller keeps alive while the loader runs; with
  // synchronous the entries are inflated before this returns.
  void LoadFromMemory(const uint8_t* zip, size_t size, bool synchronous);
  // One step of the state machine; true while busy.
  bool Step();

  // Registers the first ".txd" entry with the registry.
  void ReadTextures(LayoutTexture* textures);
  // Parses every ".lab" entry into the layout map.
  void ParseAll(LayAniPackage::LayoutMap* layouts);
  // Parses one layout and builds its tree; null when the data does not
  // parse.
  std::unique_ptr<LayAniObject> ParseLayout(const uint8_t* data, const char* entryName,
                                            size_t size);
  // The node of one item and, recursively, of its children.
  LayoutNodeBase* BuildNode(LayAniObject* layout, LayoutAnimakerPb::BaseItem* item);

  const std::vector<NodeRecord>& GetExternalNodes() const { return externalNodes_; }
  const std::vector<NodeRecord>& GetEffectNodes() const { return effectNodes_; }
  ZipCache* GetZipCache() const { return zipCache_; }
  const std::string& GetDictionaryName() const { return dictionaryName_; }
  const char* GetPackageName() const { return packageName_.c_str(); }
  int GetLayoutCount() const { return layoutCount_; }
  int32_t GetState() const { return state_; }
  bool IsDone() const { return done_ != 0; }
  bool IsFailed() const { return state_ == kStateFailed; }

 private:
  // Opens the view over the image and queues the inflation of every entry.
  bool OpenView(size_t size);
  void Fail(const char* why);

  LayAniPackage* package_;
  LayAniPackage::LayoutMap* layouts_;
  LayoutTexture* textures_;
  uint8_t done_ = 0;
  uint8_t synchronous_;
  std::string packageName_;
  int layoutCount_ = 0;
  int32_t state_ = kStateReading;
  std::unique_ptr<File::Handle> request_;
  // The view: the loader's own, or one of the zip cache.
  std::unique_ptr<Zip::Handle> ownView_;
  Zip::Handle* view_ = nullptr;
  CachedZip* cached_ = nullptr;
  uint8_t* image_ = nullptr;
  uint8_t ownsImage_ = 1;
  // The cache a top-level loader owns, or the one its sub-packages borrow.
  std::unique_ptr<ZipCache> ownedCache_;
  ZipCache* zipCache_ = nullptr;
  std::string dictionaryName_;
  std::vector<NodeRecord> effectNodes_;
  LayAniPackage* parent_;
  std::vector<NodeRecord> externalNodes_;
};

// The package name of a path: the part after the folder part (which ends
// at the last '/' or '\') and before the last '.'.
std::string PackageNameFromPath(const char* path);

}  // namespace LayoutAnime
