#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/source/system/file/zipcrc.h"
#include "common/source/system/file/ziprecords.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "native/log.h"

namespace LayoutAnime {

namespace Pb = LayoutAnimakerPb;

// ---- One layout ------------------------------------------------------------

std::unique_ptr<LayoutFile> LayoutFile::Parse(const void* data, size_t size, std::string name) {
  if (size > static_cast<size_t>(INT_MAX)) {
    native::Log("## LayoutLoader::ParseLayout: %s: %zu bytes is too large for a layout; skipped\n",
                name.c_str(), size);
    return nullptr;
  }
  static const uint8_t kNoBytes = 0;
  std::unique_ptr<LayoutFile> layout(new LayoutFile());
  layout->name_ = std::move(name);
  layout->arena_ = std::make_unique<google::protobuf::Arena>();
  layout->manager_ =
      google::protobuf::Arena::CreateMessage<Pb::LayoutManager>(layout->arena_.get());
  {
    // The whole entry as one block, with the library's default limits
    // (nesting 100 messages deep).
    google::protobuf::io::ArrayInputStream input(data != nullptr ? data : &kNoBytes,
                                                 static_cast<int>(size));
    google::protobuf::io::CodedInputStream coded(&input);
    // The parser stops without an error at an end-group tag or a zero tag
    // and leaves the rest unread; that is damage too, not a short layout.
    if (!layout->manager_->ParseFromCodedStream(&coded) || !coded.ConsumedEntireMessage()) {
      native::Log("## LayoutLoader::ParseLayout: %s: the layout data is damaged; skipped\n",
                  layout->name_.c_str());
      return nullptr;
    }
  }
  layout->rootNode_ = BuildItemTree(layout->manager_->mutable_root());
  return layout;
}

LayoutAnimakerPb::BaseItem& LayoutFile::GetRootItem() { return *manager_->mutable_root(); }

int LayoutFile::GetAnimationCount() const {
  return manager_->root().base_parameter().parameters_size();
}

// ---- Checks ----------------------------------------------------------------

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

namespace {

bool MakePackagePath(const char* kind, const char* folder, const std::string& name,
                     std::string* path) {
  path->clear();
  if (!IsPlainFileName(name)) {
    // Print at most the part before any NUL, the rest escaped by length.
    native::Log(
        "## LayoutLoader: %s name \"%.*s\" (%zu bytes) is not a plain file name (no \"..\", "
        "separators, drive or control characters); the package is not loaded\n",
        kind, static_cast<int>(strnlen(name.c_str(), name.size())), name.c_str(), name.size());
    return false;
  }
  *path = std::string(folder) + name + kPackageExtension;
  return true;
}

}  // namespace

bool GetExternalPackagePath(const Pb::FileItem& item, std::string* path) {
  return MakePackagePath("external layout", kExternalPackageFolder, item.file_name(), path);
}

bool GetEffectPackagePath(const Pb::DirectoryItem& item, std::string* path) {
  return MakePackagePath("effect", kEffectPackageFolder, item.directory_name(), path);
}

namespace {

// Walks the node tree of one layout and reports what a valid layout must
// not have.
class LayoutChecker {
 public:
  LayoutChecker(const LayoutFile& layout) : layout_(layout) {}

  int Run() {
    animations_ = layout_.GetAnimationCount();
    const ItemNode* root = layout_.GetRootNode();
    const Pb::ItemType rootType = layout_.GetManager().root().item_type();
    if (root == nullptr || rootType != Pb::Root) {
      native::Log("## LayoutLoader: %s: the root item is of kind %s, not Root\n", Name(),
                  ItemTypeName(rootType));
      ++findings_;
    }
    if (root != nullptr) Visit(*root);
    return findings_;
  }

 private:
  const char* Name() const { return layout_.GetName().c_str(); }

  void List(const ItemNode& node, const char* list, int records) {
    if (records >= animations_) return;
    native::Log(
        "## LayoutLoader: %s: item \"%s\" (%s) has %d records in %s, the layout has %d "
        "animations; the missing records read as defaults\n",
        Name(), node.name.c_str(), ItemTypeName(node.type), records, list, animations_);
    ++findings_;
  }

  void Loops(const ItemNode& node, const Pb::AnimeIndicator_LoopParameter& list) {
    for (int i = 0; i < list.parameters_size(); ++i) {
      const int count = list.parameters(i).count();
      if (count <= kMaxLoopCount) continue;
      native::Log(
          "## LayoutLoader: %s: loop \"%s\" animation %d repeats %d times; drawn %d times\n",
          Name(), node.name.c_str(), i, count, kMaxLoopCount);
      ++findings_;
    }
  }

  void Polygons(const ItemNode& node, const Pb::AnimeIndicator_PolygonParameter& list) {
    for (int i = 0; i < list.parameters_size(); ++i) {
      const int dropped = BuildPolygonMesh(list.parameters(i)).droppedTriangles;
      if (dropped == 0) continue;
      native::Log(
          "## LayoutLoader: %s: polygon \"%s\" animation %d has %d triangles naming no vertex; "
          "they are left out\n",
          Name(), node.name.c_str(), i, dropped);
      ++findings_;
    }
  }

  void Visit(const ItemNode& node) {
    const KindData& d = node.data;
    List(node, "base_parameter", node.item->base_parameter().parameters_size());
    if (d.loop != nullptr) {
      List(node, "loop_parameter", d.loop->loop_parameter().parameters_size());
      Loops(node, d.loop->loop_parameter());
    }
    if (d.switchItem != nullptr) {
      List(node, "switch_parameter", d.switchItem->switch_parameter().parameters_size());
    }
    if (d.button != nullptr || d.toggleButton != nullptr) {
      List(node, "button_parameter", d.buttonBase->button_parameter().parameters_size());
    }
    if (d.line != nullptr) List(node, "line_parameter", d.line->line_parameter().parameters_size());
    if (d.fillRect != nullptr) {
      List(node, "fill_rect_parameter", d.fillRect->fill_rect_parameter().parameters_size());
    }
    if (d.polygon != nullptr) {
      List(node, "polygon_parameter", d.polygon->polygon_parameter().parameters_size());
      Polygons(node, d.polygon->polygon_parameter());
    }
    if (d.sprite != nullptr) {
      List(node, "sprite_parameter", d.textureHolder->sprite_parameter().parameters_size());
      List(node, "sub_texture_parameter", d.sprite->sub_texture_parameter().parameters_size());
    }
    if (d.number != nullptr) {
      List(node, "number_parameter", d.number->number_parameter().parameters_size());
    }
    if (d.hMiddleExtend != nullptr) {
      List(node, "h_middle_extend_parameter",
           d.hMiddleExtend->h_middle_extend_parameter().parameters_size());
    }
    if (d.vMiddleExtend != nullptr) {
      List(node, "v_middle_extend_parameter",
           d.vMiddleExtend->v_middle_extend_parameter().parameters_size());
    }
    if (d.middleExtend != nullptr) {
      List(node, "middle_extend_parameter",
           d.middleExtend->middle_extend_parameter().parameters_size());
    }
    if (d.optionalSplit != nullptr) {
      List(node, "optional_split_parameter",
           d.optionalSplit->optional_split_parameter().parameters_size());
    }
    if (d.text != nullptr) List(node, "text_parameter", d.text->text_parameter().parameters_size());
    if (d.effectText != nullptr) {
      List(node, "effect_text_parameter", d.effectText->effect_text_parameter().parameters_size());
    }
    std::string path;
    if (d.external != nullptr && !GetExternalPackagePath(*d.file, &path)) ++findings_;
    if (d.ssa != nullptr && !GetEffectPackagePath(*d.directory, &path)) ++findings_;
    for (const auto& child : node.children) Visit(*child);
  }

  const LayoutFile& layout_;
  int animations_ = 0;
  int findings_ = 0;
};

}  // namespace

int CheckLayout(const LayoutFile& layout) { return LayoutChecker(layout).Run(); }

// ---- Packages --------------------------------------------------------------

namespace {

bool EndsWith(const char* name, const char* suffix) {
  const size_t length = std::strlen(name);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength &&
         std::memcmp(name + length - suffixLength, suffix, suffixLength) == 0;
}

// Deflate expands at most about 1032 to 1; a recorded size beyond that for
// the stored bytes, or beyond kMaxEntrySize, is a lie and is not allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;
constexpr uint64_t kMaxEntrySize = 256u << 20;

// The uncompressed bytes of one entry, checked against its CRC-32. Null
// reason on success.
const char* ReadEntry(const uint8_t* header, size_t available, std::vector<uint8_t>* out) {
  if (Zip::HasParentComponent(header, available)) return "its name has a \"..\" folder";
  const uint8_t* stored = Zip::GetEntryData(header, available);
  if (stored == nullptr) return "its header runs past the end of the package";
  const uint32_t compressed = Zip::GetCompressedSize(header, available);
  const uint32_t uncompressed = Zip::GetUncompressedSize(header, available);
  const uint32_t inImage = Zip::GetAvailableSize(header, available);
  if (inImage < compressed) return "its data is cut off by the end of the package";
  const size_t storedAvailable = available - static_cast<size_t>(stored - header);
  switch (Zip::GetCompressionMethod(header, available)) {
    case Zip::kMethodStored:
      if (uncompressed != compressed) return "its stored sizes disagree";
      out->assign(stored, stored + uncompressed);
      break;
    case Zip::kMethodDeflated: {
      if (uncompressed > kMaxEntrySize ||
          uncompressed > static_cast<uint64_t>(compressed) * kMaxInflateRatio + kInflateSlack) {
        return "its recorded size is larger than its data can give";
      }
      // One byte of room even for an empty entry: zlib reports an error
      // when it has no output space, although the stream holds nothing.
      out->resize(std::max<size_t>(uncompressed, 1));
      const int64_t written = Zip::InflateRaw(out->data(), out->size(), stored,
                                              std::min<size_t>(compressed, storedAvailable));
      if (written != static_cast<int64_t>(uncompressed)) return "its deflated data is damaged";
      out->resize(uncompressed);
      break;
    }
    default:
      return "it uses an unknown compression method";
  }
  if (Zip::Crc32(0, out->data(), out->size()) != Zip::GetCrc(header, available)) {
    return "its CRC-32 does not match";
  }
  return nullptr;
}

}  // namespace

bool IsLayoutEntryName(const char* name) { return EndsWith(name, kLayoutExtension); }

bool IsTextureDictionaryEntryName(const char* name) {
  return EndsWith(name, kTextureDictionaryExtension);
}

std::string LayoutNameFromEntry(const char* entryName) {
  std::string name(entryName);
  const size_t folder = name.find_last_of("/\\");
  if (folder != std::string::npos) name.erase(0, folder + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

LayoutFile* LayoutPackage::Find(const std::string& name) const {
  for (const auto& layout : layouts) {
    if (layout->GetName() == name) return layout.get();
  }
  return nullptr;
}

LayoutPackage ReadLayoutPackage(const void* image, size_t imageSize, const char* packageName) {
  LayoutPackage package;
  std::vector<const uint8_t*> headers;
  Zip::WalkStop stop = Zip::WalkStop::kEndRecord;
  size_t stopOffset = 0;
  if (!Zip::ListEntries(image, imageSize, &headers, &stop, &stopOffset)) {
    native::Log(
        "## LayoutLoader: %s: the package is damaged at offset %zu; only the %zu entries before "
        "it are read\n",
        packageName, stopOffset, headers.size());
  }
  const auto* end = static_cast<const uint8_t*>(image) + imageSize;
  bool dictionarySeen = false;
  for (const uint8_t* header : headers) {
    const size_t available = static_cast<size_t>(end - header);
    char name[Zip::kMaxNameLength + 1];
    const int length = Zip::CopyEntryName(header, available, name, sizeof(name), true);
    if (length < 0) continue;
    if (length >= static_cast<int>(sizeof(name))) {
      native::Log(
          "## LayoutLoader: %s: entry %s... has a name longer than %zu characters; skipped\n",
          packageName, name, Zip::kMaxNameLength);
      continue;
    }
    const bool layout = IsLayoutEntryName(name);
    const bool dictionary = !layout && !dictionarySeen && IsTextureDictionaryEntryName(name);
    if (!layout && !dictionary) continue;
    // Only the first dictionary entry counts, even when it cannot be read.
    dictionarySeen = dictionarySeen || dictionary;
    std::vector<uint8_t> bytes;
    if (const char* why = ReadEntry(header, available, &bytes)) {
      native::Log("## LayoutLoader: %s: entry %s cannot be read: %s; skipped\n", packageName, name,
                  why);
      if (layout) ++package.skippedLayouts;
      continue;
    }
    if (dictionary) {
      package.textureDictionary = std::move(bytes);
      package.textureDictionaryName = name;
      continue;
    }
    auto parsed = LayoutFile::Parse(bytes.data(), bytes.size(), LayoutNameFromEntry(name));
    if (parsed == nullptr) {
      ++package.skippedLayouts;
      continue;
    }
    package.layouts.push_back(std::move(parsed));
  }
  return package;
}

}  // namespace LayoutAnime
