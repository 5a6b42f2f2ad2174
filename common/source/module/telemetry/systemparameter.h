#pragma once
// The player's answers to the consent questions, kept as the last 64
// bytes of the system data: the licence flag (never written), privacy
// policy accepted, analytics question answered, analytics consent; then
// 60 reserved bytes, written as zeros and skipped when read.
//
// One instance for the whole process. It starts with nothing accepted and
// no consent until the system data is loaded. The flags are atomic: the
// system-data load runs on a save job's worker thread while the main
// thread keeps running frames.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/source/system/save/savestream.h"

namespace Agreement {

class SystemParameter : public SaveLoad::Serializable {
 public:
  static constexpr size_t kStoredSize = 64;
  static constexpr size_t kFlagCount = 4;

  // Setters store 1 for true and 0 for false.
  void SetLicenseAgreed(bool agreed) { Set(kLicense, agreed); }
  void SetPrivacyPolicyAgreed(bool agreed) { Set(kPrivacyPolicy, agreed); }
  void SetAnalyticsAnswered(bool answered) { Set(kAnalyticsAnswered, answered); }
  void SetAnalyticsConsent(bool consent) { Set(kAnalyticsConsent, consent); }

  bool IsPrivacyPolicyAgreed() const { return Get(kPrivacyPolicy); }
  bool IsPrivacyPolicyPending() const { return !IsPrivacyPolicyAgreed(); }
  bool IsAnalyticsAnswered() const { return Get(kAnalyticsAnswered); }
  bool IsAnalyticsConsent() const { return Get(kAnalyticsConsent); }
  bool IsLicenseAgreed() const { return Get(kLicense); }
  // The licence dialog records its answer, but the start-up never asks
  // it: never pending.
  bool IsLicenseAgreementPending() const { return false; }

  // Back to a fresh installation's answers.
  void Reset();

  // Writing stream: the four flags and 60 zero bytes. Reading stream: moves
  // the cursor past the 64 bytes.
  void Write(SaveLoad::SaveStream& stream) const override;
  // Reading stream: the four flags (any non-zero byte is true), then skips
  // the 60 reserved bytes. Writing stream: as Write.
  void Serialize(SaveLoad::SaveStream& stream) override;

 private:
  enum Flag : size_t {
    kLicense = 0,
    kPrivacyPolicy = 1,
    kAnalyticsAnswered = 2,
    kAnalyticsConsent = 3,
  };
  void Set(Flag flag, bool value) { flags_[flag].store(value ? 1 : 0); }
  bool Get(Flag flag) const { return flags_[flag].load() != 0; }

  std::atomic<uint8_t> flags_[kFlagCount] = {};
};

// The one instance.
SystemParameter& GetSystemParameter();

}  // namespace Agreement
