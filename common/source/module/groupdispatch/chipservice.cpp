#include "common/source/module/groupdispatch/chipservice.h"

#include <cstdio>

#include "common/source/module/database/records.h"
#include "common/source/module/groupdispatch/newsarticle.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"

namespace GroupDispatch {
namespace {

constexpr const char* kCharacterStatusFolder = "data/images/chara_status/";
constexpr const char* kUnitStatusFolder = "data/images/unit_status/";
constexpr const char* kProfileFolder = "data/images/profile/";
constexpr const char* kWarshipLevelUpFolder = "data/images/ws_lvup/";
constexpr const char* kMissionSmallFolder = "data/images/group_dispatch/mission_s/";
constexpr const char* kMissionLargeFolder = "data/images/group_dispatch/mission_l/";
constexpr const char* kWhatsNewFolder = "data/images/group_dispatch/whats_new/";
constexpr int32_t kMaxMissionNumber = 9999;
// Dictionaries of the registry: not evicted (it has no budget) and waited
// for by IsReady.
constexpr int kEvictionClass = 1;

Chip FromIcon(const Drawing::TextureCache::Entry& entry) { return {entry.texture, entry.fade}; }

std::string MissionName(int32_t number, const char* suffix) {
  char name[16];
  std::snprintf(name, sizeof name, "gd%04d%s", static_cast<int>(number), suffix);
  return name;
}

}  // namespace

ChipService::ChipService() = default;
ChipService::~ChipService() = default;

void ChipService::Acquire() {
  if (uses_++ == 0 || registry_ == nullptr) {
    registry_ = std::make_unique<LayoutAnime::LayoutTexture>(0.0f);
  }
}

void ChipService::Release() {
  if (uses_ <= 0) return;  // an unpaired release changes nothing
  if (--uses_ == 0) registry_.reset();
}

bool ChipService::IsReady() const { return registry_ == nullptr || !registry_->IsLoading(); }

void ChipService::Update(float seconds) {
  if (registry_ != nullptr) registry_->Update(seconds);
}

Chip ChipService::GetPilotIcon(const Military::Member* member) {
  return GetCharacterIcon(member != nullptr ? member->getCharacter(0) : nullptr);
}

Chip ChipService::GetMachineIcon(const Military::Member* member) {
  return GetMachineIcon(member != nullptr ? member->getMachine() : nullptr);
}

Chip ChipService::GetIcon(const Database::SpecId& id) {
  if (id.IsNone()) return {};
  return FromIcon(Drawing::TextureCache::Get(Database::formatSpecId(id)));
}

Chip ChipService::GetOptionPartIcon(std::optional<uint16_t> number) {
  if (!number.has_value()) return {};
  return FromIcon(Drawing::TextureCache::GetOptionPartIcon(*number));
}

Chip ChipService::GetMachineIcon(const Military::Machine* machine) {
  return machine != nullptr ? GetIcon(machine->getSpecId()) : Chip{};
}

Chip ChipService::GetCharacterIcon(const Military::Character* character) {
  return character != nullptr ? GetIcon(character->getPictureId()) : Chip{};
}

Chip ChipService::GetCharacterStatusImage(const Database::CharacterSpec& spec) {
  if (!spec) return {};
  return RequestPicture(kCharacterStatusFolder,
                        Database::formatSpecId(spec.GetPictureId()) + "_status");
}

Chip ChipService::GetUnitStatusImage(const Database::SpecId& id) {
  if (id.IsNone()) return {};
  return RequestPicture(kUnitStatusFolder, Database::formatSpecId(id) + "_status");
}

Chip ChipService::GetUnitStatusImage(const Military::Machine* machine) {
  return machine != nullptr ? GetUnitStatusImage(machine->getSpecId()) : Chip{};
}

Chip ChipService::GetProfileImage(const Military::Machine* machine) {
  if (machine == nullptr) return {};
  return RequestPicture(kProfileFolder, Database::formatSpecId(machine->getSpecId()) + "_g");
}

Chip ChipService::GetWarshipLevelUpImage(const Database::SpecId& id) {
  if (id.IsNone()) return {};
  return RequestPicture(kWarshipLevelUpFolder, Database::formatSpecId(id) + "_lvup");
}

Chip ChipService::GetWarshipLevelUpImage(const Military::Machine* machine) {
  return machine != nullptr ? GetWarshipLevelUpImage(machine->getSpecId()) : Chip{};
}

Chip ChipService::GetMissionImageSmall(int32_t number) {
  if (number < 0 || number > kMaxMissionNumber) return {};
  return RequestPicture(kMissionSmallFolder, MissionName(number, "_s"));
}

Chip ChipService::GetMissionImageLarge(int32_t number) {
  if (number < 0 || number > kMaxMissionNumber) return {};
  return RequestPicture(kMissionLargeFolder, MissionName(number, "_l"));
}

Chip ChipService::GetWhatsNewImage(std::string_view name) {
  // The name comes from the article: it never leaves the folder.
  if (!IsSafeNewsPictureName(name)) return {};
  return RequestPicture(kWhatsNewFolder, std::string(name));
}

Chip ChipService::RequestPicture(std::string_view folder, const std::string& name) {
  if (registry_ == nullptr || name.empty() || name.size() > kMaxName) return {};
  const std::string path = std::string(folder) + name + ".txd";
  if (path.size() > kMaxPath) return {};
  if (registry_->HasTexture(name.c_str())) {
    const auto [texture, fade] = registry_->GetTexture(name.c_str());
    return {texture, fade};
  }
  // Registering a dictionary already known only marks it used, so asking
  // on every frame while it loads registers it once.
  registry_->AddTxd(path.c_str(), kEvictionClass, true);
  return {};
}

IChipService& GetChipService() {
  static ChipService service;
  return service;
}

}  // namespace GroupDispatch
