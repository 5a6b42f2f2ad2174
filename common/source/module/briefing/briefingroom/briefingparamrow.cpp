#include "common/source/module/briefing/briefingroom/briefingparamrow.h"

#include <algorithm>
#include <cstdlib>

#include "common/source/module/database/messagetext.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace BriefingRoom {
namespace {

constexpr int32_t kParamPlusText = 109082;
constexpr int32_t kParamMinusText = 100922;
const LayoutAnime::Color4 kParamPlusColor{0.4f, 0.8f, 1.0f, 1.0f};
const LayoutAnime::Color4 kParamMinusColor{1.0f, 0.3f, 0.3f, 1.0f};

}  // namespace

void ShowParamRow(LayoutAnime::LayAniPackage* package, const char* layout,
                  const ParamRowNodes& nodes, int32_t base, int32_t bonus, int32_t lo, int32_t hi) {
  if (package == nullptr) return;
  const int32_t total = bonus != 0 ? std::clamp(base + bonus, lo, hi) : base;
  package->GetNodeText(layout, nodes.value)
      ->SetTextString(Language::ToFullWidthNumber(total), true);
  package->GetNodeBase(layout, nodes.folder)
      ->SetColor(bonus > 0   ? kParamPlusColor
                 : bonus < 0 ? kParamMinusColor
                             : LayoutAnime::kWhite,
                 true);
  package->GetNodeBase(layout, nodes.sub)->SetVisible(bonus != 0, true);
  if (nodes.upDown != nullptr)
    package->GetNodeSwitch(layout, nodes.upDown)
        ->SetSwitchIndex(bonus > 0   ? 1
                         : bonus < 0 ? 2
                                     : 0,
                         true);
  if (bonus != 0)
    package->GetNodeText(layout, nodes.subText)
        ->SetTextString(Database::GetMessageText(bonus > 0 ? kParamPlusText : kParamMinusText) +
                            Language::ToFullWidthNumber(std::abs(bonus), 3),
                        true);
}

}  // namespace BriefingRoom
