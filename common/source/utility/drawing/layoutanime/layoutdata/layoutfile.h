#pragma once
// Layout files and layout packages.
//
// A layout package is a zip archive. Every entry whose name ends in ".lab"
// (exact case) is one layout: the bytes of one serialised
// LayoutAnimakerPb.LayoutManager, nothing before or after. The first entry
// ending in ".txd" is the package's texture dictionary; other entries are
// ignored. A layout is named after its entry, without the folders and
// without everything from the last dot on.
//
// Each parsed layout owns one protobuf arena that holds every message of
// the layout, so unloading it frees them in one step. The messages are
// mutable: the layout engine writes run-time overrides into them.
//
// Damaged input never stops a package: an entry that does not parse, or
// whose zip data is damaged, is reported and skipped, and the package's
// other layouts load as usual.

#include <google/protobuf/arena.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/utility/drawing/layoutanime/layoutdata/itemtree.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutmessages.h"

namespace LayoutAnime {

inline constexpr const char* kLayoutExtension = ".lab";
inline constexpr const char* kTextureDictionaryExtension = ".txd";
// Where the packages of External items and the effect packages of Ssa items
// are loaded from: prefix + name + ".zip".
inline constexpr const char* kExternalPackageFolder = "data/layout/external/";
inline constexpr const char* kEffectPackageFolder = "data/";
inline constexpr const char* kPackageExtension = ".zip";

// One parsed layout: its arena, the LayoutManager on it and the item tree.
class LayoutFile {
 public:
  // Parses the bytes of one ".lab" entry. Null when the protobuf parser
  // rejects them (truncated data, bad varint or length, invalid wire type,
  // nesting deeper than 100 messages) or stops before their end (an
  // end-group or zero tag); the arena and everything parsed so far are
  // freed and the failure is reported with the layout's name. Thread-safe:
  // each layout has its own arena.
  static std::unique_ptr<LayoutFile> Parse(const void* data, size_t size, std::string name);

  LayoutFile(const LayoutFile&) = delete;
  LayoutFile& operator=(const LayoutFile&) = delete;

  const std::string& GetName() const { return name_; }
  LayoutAnimakerPb::LayoutManager& GetManager() { return *manager_; }
  const LayoutAnimakerPb::LayoutManager& GetManager() const { return *manager_; }
  // The root item (created empty when the file has none).
  LayoutAnimakerPb::BaseItem& GetRootItem();
  // The node tree built from the root item; null when the root's kind
  // builds no node (an empty file, or a root of another kind).
  const ItemNode* GetRootNode() const { return rootNode_.get(); }
  // Records in the root item's base_parameter list.
  int GetAnimationCount() const;

 private:
  LayoutFile() = default;

  std::unique_ptr<google::protobuf::Arena> arena_;
  LayoutAnimakerPb::LayoutManager* manager_ = nullptr;  // on arena_
  std::unique_ptr<ItemNode> rootNode_;
  std::string name_;
};

// Reports what a valid layout must not have, once, when it is loaded: an
// item that builds no node at the root, per-animation lists shorter than the
// root's (the missing records read as defaults), loop counts beyond
// kMaxLoopCount (drawn bounded), polygon index entries that name no vertex
// (their triangles are left out) and External or Ssa names that are not
// plain file names (their packages are not loaded). Returns the number of
// findings; 0 for a sound layout.
int CheckLayout(const LayoutFile& layout);

// Whether `name` can stand in a package path: not empty, no "..", no '/' or
// '\\', no ':' (a drive), no NUL and no control character.
bool IsPlainFileName(const std::string& name);
// The package an External item embeds: "data/layout/external/" + file_name
// + ".zip". False with a diagnostic, leaving `path` empty, for a name that
// is not a plain file name.
bool GetExternalPackagePath(const LayoutAnimakerPb::FileItem& item, std::string* path);
// The effect package of an Ssa item: "data/" + directory_name + ".zip";
// refused like GetExternalPackagePath.
bool GetEffectPackagePath(const LayoutAnimakerPb::DirectoryItem& item, std::string* path);

// True when the entry name ends in ".lab" / ".txd" (exact case).
bool IsLayoutEntryName(const char* name);
bool IsTextureDictionaryEntryName(const char* name);
// The entry name without folders and without everything from its last dot.
std::string LayoutNameFromEntry(const char* entryName);

// The layouts and the texture dictionary of one package image.
struct LayoutPackage {
  // Parsed layouts in archive order.
  std::vector<std::unique_ptr<LayoutFile>> layouts;
  // The texture dictionary's uncompressed bytes; empty when the package
  // has none (or it could not be read).
  std::vector<uint8_t> textureDictionary;
  std::string textureDictionaryName;
  // Entries that were layouts but could not be read or parsed.
  int skippedLayouts = 0;

  // The first layout of that name, or null.
  LayoutFile* Find(const std::string& name) const;
};

// Reads a package from a zip image (not kept). `packageName` only labels
// diagnostics. A damaged archive keeps the layouts found before the damage.
LayoutPackage ReadLayoutPackage(const void* image, size_t imageSize, const char* packageName);

}  // namespace LayoutAnime
