#pragma once
// The map's resource loaders: one shared object per file the map reads
// (a texture dictionary, a whole file, a piece package, a zip archive, a
// PKD package, an effect package). A loader reads its file through the
// file layer (File::Handle, on the "File Manager" thread), unpacks it on
// the decompression threads, and moves on one state step each time its
// owner (TMap::ResourceManager) steps it, once a frame, on the main thread.
//
// Requesters get loaders from the resource manager as shared pointers,
// poll GetState until it reads kReady (the data may be used) or kFailed
// (it never will be), and reset their pointer when they are done: the
// number of holders decides when the manager drops a loader.
//
// Textures need a current GL context of the render device where a loader
// makes them (the main thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/drawing/texture.h"
#include "engine/renderer/devicetexture.h"

namespace File {
class Handle;
}
namespace Zip {
class Handle;
}

namespace TMap {

class ResourceLoader {
 public:
  enum Kind : uint8_t {
    kKindTextureDictionary = 0,
    kKindBinary = 1,
    kKindKomaPackage = 2,
    kKindZip = 3,
    kKindPkd = 4,
    kKindEffectPackage = 5,
  };
  enum State : uint8_t {
    kNotStarted = 0,
    kReading = 1,
    kUnpacking = 2,
    kReady = 3,
    kFailed = 4,
  };
  static constexpr uint8_t kFlagResident = 1u << 0;

  virtual ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  // One step of the kind's state machine. A failed loader releases what
  // it holds on every step.
  virtual void Update() = 0;
  // Frees the open file request and the kind's own data; the state stays.
  virtual void Release();
  // Size of the open file request's data; 0 when none is open.
  virtual uint32_t GetFileSize() const;

  uint8_t GetKind() const { return kind_; }
  uint8_t GetSubtype() const { return subtype_; }
  uint8_t GetState() const { return state_; }
  const std::string& GetKey() const { return key_; }
  uint8_t GetFlags() const { return flags_; }
  bool IsResident() const { return (flags_ & kFlagResident) != 0; }
  bool IsReady() const { return state_ == kReady; }
  bool IsFailed() const { return state_ == kFailed; }
  // Same kind, subtype and key (case counts).
  bool HasKey(uint8_t kind, uint8_t subtype, const std::string& key) const {
    return kind_ == kind && subtype_ == subtype && key_ == key;
  }
  // Makes the loader fail before its first step (a name it refused).
  void Fail() { state_ = kFailed; }

 protected:
  ResourceLoader(uint8_t kind, uint8_t subtype, std::string key, bool resident);
  // Opens a file request on `path` and queues a whole-file read; false
  // (and no request) when the file layer refuses the path.
  bool StartRead(const std::string& path);
  // The request has ended (done or failed); false while it is in flight.
  bool ReadEnded();
  // The request ended with its data loaded.
  bool ReadSucceeded() const;
  // The request ended with its data loaded and holding an archive of
  // `kind` (File::ArchiveType), whose view is now attached to file_.
  bool ReadArchive(int32_t kind);
  void CloseFile();

  std::unique_ptr<File::Handle> file_;
  uint8_t state_ = kNotStarted;

 private:
  uint8_t kind_;
  uint8_t subtype_;
  std::string key_;
  uint8_t flags_;
};

using ResourceLoaderPtr = std::shared_ptr<ResourceLoader>;

// Kind 0: a texture dictionary at the path pattern of its subtype (1..9,
// see ResourceManager) with the key in it. Ready, it holds one texture per
// entry, named after the entry without its last four characters.
class TxdLoader final : public ResourceLoader {
 public:
  // The path of `key` in the pattern of `subtype`; empty for a subtype
  // outside 1..9.
  static std::string MakePath(uint8_t subtype, const std::string& key);

  TxdLoader(const std::string& key, uint8_t subtype, bool resident);
  ~TxdLoader() override;
  void Update() override;
  void Release() override;

  // The texture of entry `index`; null outside 0..count-1 or not ready.
  const Drawing::Texture* GetTexture(int index) const;
  // The texture of the first entry whose name equals `name` exactly;
  // null for a null or empty name, no match or not ready.
  const Drawing::Texture* FindTexture(const char* name) const;
  uint16_t GetCount() const { return IsReady() ? count_ : 0; }
  const std::string& GetEntryName(int index) const;

 private:
  struct Entry {
    std::string name;
    Drawing::Texture texture;
  };
  // The dictionary is the file request's own texture-dictionary view while
  // unpacking; the request goes once the textures are made.
  std::vector<Entry> entries_;
  uint16_t count_ = 0;
};

// Kind 1: one whole file. Keyed by its stem (file name without folders
// and extension), so a request by path never finds an earlier loader.
class BinaryLoader final : public ResourceLoader {
 public:
  // "data/x/name.ext" -> "name".
  static std::string MakeStem(const std::string& path);

  BinaryLoader(const std::string& path, bool resident);
  ~BinaryLoader() override;
  void Update() override;
  void Release() override;

  // The file image (owned by the loader) and its size; null and 0 while
  // not ready.
  const uint8_t* GetData() const { return IsReady() ? data_ : nullptr; }
  uint32_t GetSize() const { return IsReady() ? size_ : 0; }
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// Kind 3: a zip archive, read from the file at its key or opened over a
// zip image in memory (not owned; it must outlive the loader). Ready, all
// entries are decompressed.
class ZipLoader final : public ResourceLoader {
 public:
  ZipLoader(const std::string& path, const uint8_t* image, size_t imageSize, bool resident);
  ~ZipLoader() override;
  void Update() override;
  void Release() override;

  // Entry data and its uncompressed size; with `detach` the caller takes
  // the data over (Memory::Free). Null and 0 when not ready or absent.
  const uint8_t* GetEntryData(int index, uint32_t* size, bool detach = false);
  // The same by entry name (ignoring case).
  const uint8_t* FindEntryData(const char* name, uint32_t* size, bool detach = false);
  int GetCount() const;
  const char* GetEntryName(int index) const;
  // The zip view while ready; null otherwise.
  Zip::Handle* GetZipHandle() const;

 private:
  Zip::Handle* Archive() const;

  std::unique_ptr<Zip::Handle> own_;  // only over an image in memory
  const uint8_t* image_;
  size_t imageSize_;
};

// Kind 4: a PKD package read whole. Ready with a null package when its
// header check fails, so every entry lookup then gives null.
class PkdLoader final : public ResourceLoader {
 public:
  PkdLoader(const std::string& path, bool resident);
  ~PkdLoader() override;
  void Update() override;
  void Release() override;

  // The entry's data (inside the package image) and size; null when not
  // ready, without a package or absent.
  const uint8_t* FindEntry(const char* name, uint32_t* size = nullptr) const;
  const uint8_t* GetPackage() const { return IsReady() ? package_ : nullptr; }
  size_t GetPackageSize() const { return IsReady() ? packageSize_ : 0; }

 private:
  std::unique_ptr<BinaryLoader> binary_;
  const uint8_t* package_ = nullptr;
  size_t packageSize_ = 0;
};

// Kinds 2 and 5: a zip package whose entries without any '.' in their
// names are DDS textures; the others ("config.luac") stay in the zip.
class TexturePackageLoader : public ResourceLoader {
 public:
  struct NamedTexture {
    std::string name;
    dav::TexturePtr texture;
  };

  ~TexturePackageLoader() override;
  void Update() override;
  void Release() override;

  // The inner zip loader's zip view while ready; null otherwise.
  Zip::Handle* GetZipHandle() const;
  ZipLoader* GetZipLoader() const { return IsReady() ? zip_.get() : nullptr; }
  const std::vector<NamedTexture>& GetTextures() const { return textures_; }
  // The texture of that entry name; null when none.
  dav::TexturePtr FindTexture(const char* name) const;

 protected:
  TexturePackageLoader(uint8_t kind, const std::string& key, const uint8_t* image, size_t imageSize,
                       bool resident);
  // The inner zip loader's path for the key.
  virtual std::string MakeZipPath() const = 0;
  virtual bool IsInnerResident() const = 0;
  // Fills the texture list from the zip when it is empty.
  void FillTextures();

  std::unique_ptr<ZipLoader> zip_;
  const uint8_t* image_;
  size_t imageSize_;
  std::vector<NamedTexture> textures_;
};

// Kind 2: a unit piece package "data/tmap/koma/<key>.zip" (or over an
// image in memory).
class KomaLoader final : public TexturePackageLoader {
 public:
  KomaLoader(const std::string& name, const uint8_t* image, size_t imageSize, bool resident);

 private:
  std::string MakeZipPath() const override;
  bool IsInnerResident() const override { return false; }
};

// Kind 5: an effect package "data/effect/<key>.zip" (or over an image in
// memory). Its texture list can be dropped and filled again around a
// battle scene.
class EffectLoader final : public TexturePackageLoader {
 public:
  EffectLoader(const std::string& name, const uint8_t* image, size_t imageSize, bool resident);
  void ClearTextures() { textures_.clear(); }
  // Fills the list from the zip when ready and the list is empty.
  void CollectTextures();

 private:
  std::string MakeZipPath() const override;
  bool IsInnerResident() const override { return IsResident(); }
};

// A texture from DDS image bytes; null when the image cannot be made into
// one (the decoder reports why). Needs a current GL context.
dav::TexturePtr CreateTexture(const uint8_t* data, size_t size);

}  // namespace TMap
