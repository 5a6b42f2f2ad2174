#pragma once
// The pictures of the group dispatch screens, handed out as chips (a
// texture, null while not available, and the alpha the caller applies to
// the node showing it) from one program-wide service:
//   icons     units, warships, characters and option parts, from the
//             resident icon cache (named after the master-data entry's
//             11-character spec id text, "op%04d" for option parts);
//   pictures  one texture dictionary per picture, registered on first
//             request with a registry the service owns and loaded in the
//             background; the request answers an empty chip until the
//             dictionary has loaded, so callers ask again on later frames.
//             Each dictionary holds one texture named like the file.
// Users that need pictures Acquire the service while they run and Release
// it at their end; the registry lives exactly as long as one user holds
// it, and requests while nobody does give empty chips and register
// nothing. Whoever runs a screen calls Update once a frame. Main thread
// only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/specid.h"

namespace dav {
class Texture;
}
namespace LayoutAnime {
class LayoutTexture;
}
namespace Military {
struct Character;
struct Machine;
struct Member;
}  // namespace Military

namespace GroupDispatch {

struct Chip {
  dav::Texture* texture = nullptr;
  float alpha = 0.0f;
};

class IChipService {
 public:
  virtual ~IChipService() = default;
  // The first use creates the registry.
  virtual void Acquire() = 0;
  // The last release deletes the registry with every loaded picture.
  virtual void Release() = 0;
  // No registry, or nothing registered still loading.
  virtual bool IsReady() const = 0;
  // Steps the loading of registered dictionaries.
  virtual void Update(float seconds) = 0;

  // The icon of the character in the member's crew slot 0.
  virtual Chip GetPilotIcon(const Military::Member* member) = 0;
  // The icon of the member's machine.
  virtual Chip GetMachineIcon(const Military::Member* member) = 0;
  virtual Chip GetIcon(const Database::SpecId& id) = 0;
  virtual Chip GetOptionPartIcon(std::optional<uint16_t> number) = 0;
  virtual Chip GetMachineIcon(const Military::Machine* machine) = 0;
  // By the character's picture id.
  virtual Chip GetCharacterIcon(const Military::Character* character) = 0;

  // "data/images/chara_status/" + picture id + "_status".
  virtual Chip GetCharacterStatusImage(const Database::CharacterSpec& spec) = 0;
  // "data/images/unit_status/" + spec id + "_status".
  virtual Chip GetUnitStatusImage(const Database::SpecId& id) = 0;
  virtual Chip GetUnitStatusImage(const Military::Machine* machine) = 0;
  // "data/images/profile/" + spec id + "_g".
  virtual Chip GetProfileImage(const Military::Machine* machine) = 0;
  // "data/images/ws_lvup/" + spec id + "_lvup".
  virtual Chip GetWarshipLevelUpImage(const Database::SpecId& id) = 0;
  virtual Chip GetWarshipLevelUpImage(const Military::Machine* machine) = 0;
  // "data/images/group_dispatch/mission_s/gd%04d_s" and ".../mission_l/
  // gd%04d_l"; a number outside 0..9999 gives an empty chip and registers
  // nothing.
  virtual Chip GetMissionImageSmall(int32_t number) = 0;
  virtual Chip GetMissionImageLarge(int32_t number) = 0;
  // "data/images/group_dispatch/whats_new/" + name; an empty chip for a
  // name that is not safe (newsarticle.h).
  virtual Chip GetWhatsNewImage(std::string_view name) = 0;
};

class ChipService final : public IChipService {
 public:
  // Longest picture name and dictionary path.
  static constexpr size_t kMaxName = 63;
  static constexpr size_t kMaxPath = 255;

  ChipService();
  ~ChipService() override;

  void Acquire() override;
  void Release() override;
  bool IsReady() const override;
  void Update(float seconds) override;

  Chip GetPilotIcon(const Military::Member* member) override;
  Chip GetMachineIcon(const Military::Member* member) override;
  Chip GetIcon(const Database::SpecId& id) override;
  Chip GetOptionPartIcon(std::optional<uint16_t> number) override;
  Chip GetMachineIcon(const Military::Machine* machine) override;
  Chip GetCharacterIcon(const Military::Character* character) override;

  Chip GetCharacterStatusImage(const Database::CharacterSpec& spec) override;
  Chip GetUnitStatusImage(const Database::SpecId& id) override;
  Chip GetUnitStatusImage(const Military::Machine* machine) override;
  Chip GetProfileImage(const Military::Machine* machine) override;
  Chip GetWarshipLevelUpImage(const Database::SpecId& id) override;
  Chip GetWarshipLevelUpImage(const Military::Machine* machine) override;
  Chip GetMissionImageSmall(int32_t number) override;
  Chip GetMissionImageLarge(int32_t number) override;
  Chip GetWhatsNewImage(std::string_view name) override;

  int32_t GetUseCount() const { return uses_; }
  // The registry, null while nobody holds the service.
  LayoutAnime::LayoutTexture* GetRegistry() const { return registry_.get(); }

 private:
  // The picture folder + name, registered when not yet known.
  Chip RequestPicture(std::string_view folder, const std::string& name);

  std::unique_ptr<LayoutAnime::LayoutTexture> registry_;
  int32_t uses_ = 0;
};

IChipService& GetChipService();

}  // namespace GroupDispatch
