#include "common/source/module/tmap/core/data/mapglobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TMap {
namespace {

std::vector<std::string> GenericClassTexts(int32_t generic) {
  std::vector<std::string> texts;
  for (const Database::SpecId& id : GetGenericClass(generic))
    texts.push_back(Database::formatSpecId(id));
  return texts;
}

TEST(MapGlobalsTest, GenericCharacterClassesAreViewsIntoOneTable) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(GenericClassTexts(1), (Texts{"G9980N91700", "G9980N91800", "G9980N91900"}));
  EXPECT_EQ(GenericClassTexts(5), (Texts{"G9980N92900", "G9980N93000"}));
  EXPECT_EQ(GenericClassTexts(6), (Texts{"G9980N93300"}));
  EXPECT_EQ(GenericClassTexts(7), (Texts{"G9980N93100", "G9980N93200"}));
  EXPECT_EQ(GenericClassTexts(9), (Texts{"G9980N93700"}));
  const size_t sizes[] = {0, 3, 3, 3, 3, 2, 1, 2, 3, 1, 0};
  for (int32_t c = 0; c <= 10; ++c) EXPECT_EQ(GetGenericClass(c).size(), sizes[c]) << c;
  EXPECT_TRUE(GetGenericClass(-1).empty());
  EXPECT_EQ(GetGenericClass(9).data(), &GetGenericCharacters()[20]);
  for (const Database::SpecId& id : GetGenericCharacters()) EXPECT_EQ(id.GetKind(), 'N');

  // Handing out a class walks it with a counter modulo its size: class 6
  // gives its one character every time.
  int32_t next = 0;
  for (int i = 0; i < 2; ++i) {
    const auto list = GetGenericClass(6);
    EXPECT_EQ(Database::formatSpecId(list[static_cast<size_t>(next)]), "G9980N93300");
    next = (next + 1) % static_cast<int32_t>(list.size());
  }
}

TEST(MapGlobalsTest, ConstantsAndProgramStateStartAsTheModeExpects) {
  EXPECT_EQ(ComputeStageChecksum("123456789", 9), 0xCBF43926u) << "the standard check value";
  EXPECT_EQ(ComputeStageChecksum("123456789", 9), 0xCBF43926u) << "every run starts afresh";
  EXPECT_EQ(ComputeStageChecksum(nullptr, 0), 0u);
  EXPECT_EQ(Database::formatSpecId(kGaugeSpecVariant), "G1300U01203");
  EXPECT_EQ(Database::formatSpecId(kGaugeSpecKell), "G0980U08800");
  EXPECT_FLOAT_EQ(kSortiePanelX, 690.0f);
  EXPECT_FLOAT_EQ(kPieceGrey[0], 128.0f / 255.0f);

  GetCurrentStageRecord().stageNumber = 150010;
  GetScriptCursorColor().enabled = true;
  ResetMapGlobals();
  EXPECT_EQ(GetCurrentStageRecord().stageNumber, 0);
  EXPECT_EQ(GetCurrentStageRecord().value, 0u);
  EXPECT_FALSE(GetScriptCursorColor().enabled);
}

}  // namespace
}  // namespace TMap
