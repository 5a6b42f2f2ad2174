#pragma once
// One layout package of the sortie package
// "data/layout/map/tmapPlayerSally.pkd", registered with the global layout
// manager under its own name. The sortie windows each keep one: it asks
// the map's resource manager for the sortie package, adds the layout zip
// once the package is ready (unless the layout manager holds that name
// already), keeps the package image alive while the layout may read it,
// and removes the layout again on Release. A sortie package or entry that
// cannot be had makes the layout unavailable with one "[TMapPlayerSally]"
// line, so a window waiting for it goes on without it. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace Database {
struct SpecId;
}
namespace LayoutAnime {
class LayAniPackage;
}

namespace TMap {

class PkdLoader;

class SallyLayoutPackage {
 public:
  static constexpr const char* kPackagePath = "data/layout/map/tmapPlayerSally.pkd";

  enum Status : uint8_t { kLoading = 0, kReady = 1, kUnavailable = 2 };

  // `name`: the layout's package name without ".zip".
  explicit SallyLayoutPackage(std::string name);
  // Release.
  ~SallyLayoutPackage();
  SallyLayoutPackage(const SallyLayoutPackage&) = delete;
  SallyLayoutPackage& operator=(const SallyLayoutPackage&) = delete;

  // Asks for the sortie package (nothing when asked already). Without the
  // map's resource manager the layout is unavailable unless the layout
  // manager already holds it.
  void Request();
  // Adds the layout once the sortie package is ready and answers where
  // the layout stands. Call once a frame while waiting.
  Status Poll();
  // The layout manager's package of that name once it is ready; null
  // otherwise.
  LayoutAnime::LayAniPackage* GetPackage() const;
  bool IsReady() const { return GetPackage() != nullptr; }
  bool IsUnavailable() const { return status_ == kUnavailable; }
  // Removes the layout from the layout manager (when it is there) and lets
  // go of the sortie package.
  void Release();
  const std::string& GetName() const { return name_; }

 private:
  void Fail(const char* why);

  std::string name_;
  std::shared_ptr<PkdLoader> pkd_;
  bool requested_ = false;
  bool released_ = false;
  Status status_ = kLoading;
};

// The sortie windows' chips: the sprite `node` of `layout` shows the
// picture of `id` (a machine's spec id or a pilot's picture id), or hides
// when there is none (`id` null).
void ShowSpecChip(LayoutAnime::LayAniPackage* package, const char* layout, const char* node,
                  const Database::SpecId* id);

}  // namespace TMap
