#pragma once
// A sample panel layout held by the layout manager while a test runs (the
// stack's forecast panel or its group form), with the close mark's
// external package on disk, and what its last draw left in its nodes.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "tools/layoutsample/samplelayouts.h"

namespace MoveTest {

class PanelLayout {
 public:
  // `zip` is the package of the layout `name`; ready once constructed
  // (Package() is null when it did not load in time).
  PanelLayout(std::string name, const std::string& zip) : name_(std::move(name)) {
    std::filesystem::create_directories("data/layout/external");
    std::ofstream("data/layout/external/Xmark_button.zip", std::ios::binary)
        << LayoutSample::BuildExternalPackage("Xmark_button");
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.AddResidentLayout(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                              name_.c_str());
    testsupport::RunFramesUntil([&] { return layouts.IsPackageReady(name_.c_str()); },
                                [&] { layouts.UpdateNoInput(0.0f); }, std::chrono::seconds(60));
  }
  ~PanelLayout() {
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    layouts.RemoveLayout(name_.c_str(), true);
    layouts.ResetTextureCache();
  }
  PanelLayout(const PanelLayout&) = delete;
  PanelLayout& operator=(const PanelLayout&) = delete;

  LayoutAnime::LayAniPackage* Package() const {
    LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
    return layouts.IsPackageReady(name_.c_str()) ? layouts.FindPackage(name_.c_str()) : nullptr;
  }
  const LayoutAnime::LayoutNodeBase* Node(const char* name) const {
    return Package()->FindNode(name_.c_str(), name);
  }
  // The text of the first node of the name below `parent` (the forecast's
  // halves use the same names).
  std::string Text(const char* parent, const char* name) const {
    const auto* text = dynamic_cast<const LayoutAnime::LayoutNodeText*>(Below(Node(parent), name));
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "<none>";
  }
  // The alpha and the visibility of a node (as the last draw left them).
  float Alpha(const char* name) const {
    const LayoutAnime::LayoutNodeBase* node = Node(name);
    return node != nullptr ? node->GetColor().a : -1.0f;
  }
  bool Visible(const char* name) const {
    const LayoutAnime::LayoutNodeBase* node = Node(name);
    return node != nullptr && node->IsVisible();
  }

  static const LayoutAnime::LayoutNodeBase* Below(const LayoutAnime::LayoutNodeBase* parent,
                                                  const std::string& name) {
    if (parent == nullptr) return nullptr;
    for (const LayoutAnime::LayoutNodeBase* child : parent->GetChildren()) {
      if (child->GetName() == name) return child;
      if (const LayoutAnime::LayoutNodeBase* found = Below(child, name)) return found;
    }
    return nullptr;
  }

 private:
  std::string name_;
};

}  // namespace MoveTest
