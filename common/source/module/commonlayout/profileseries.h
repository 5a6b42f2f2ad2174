#pragma once
// The profile panel of one series: its name, logo and profile text, with
// scrolling and closing only (no pages, no option buttons).

#include <cstdint>
#include <string>

#include "common/source/module/commonlayout/profilemain.h"
#include "common/source/module/database/misctables.h"

namespace CommonLayout {

class ProfileSeries : public ProfileMain {
 public:
  ProfileSeries(int32_t priority, uint32_t seriesCode, InformationMessage* line)
      : ProfileMain(priority, seriesCode, line) {}

  bool Update(const TaskUpdateParam* param) override;
  void Draw() override { ProfileMain::Draw(); }

  // The logo texture ("<series code>_l") and its dictionary; the series
  // "G9982" reads it from the language's folder.
  static std::string LogoTextureName(uint32_t seriesCode);
  static std::string LogoDictionaryPath(uint32_t seriesCode);
  const std::string& GetSeriesName() const { return seriesName_; }
  const std::string& GetText() const { return text_; }

 protected:
  void Setup() override;
  void HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse) override;
  void ShowPage() override;
  void UpdateView(float dt) override;

 private:
  Database::SeriesProfile series_;
  std::string seriesName_;
  std::string text_;
};

}  // namespace CommonLayout
