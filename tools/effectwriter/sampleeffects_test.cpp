// The sample particle-effect packages the build wrote are the writer's,
// and each definition in them parses, in its layout, naming textures the
// package carries.

#include "tools/effectwriter/sampleeffects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/effect/definition.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SampleEffects, TheBuiltPackagesParse) {
  const auto effects = EffectWriter::BuildSampleEffects();
  ASSERT_FALSE(effects.empty());
  std::set<bool> layouts;
  for (const EffectWriter::SampleEffect& effect : effects) {
    SCOPED_TRACE(effect.path);
    const std::string package = ReadFile(std::string("../bin/") + effect.path);
    EXPECT_EQ(package, EffectWriter::BuildSamplePackage(effect));
    ASSERT_GE(effect.definition.size(), 4u);
    layouts.insert(effect.definition[1] == 1);
    const auto definition =
        dav::effect::ParseEffectDefinition(effect.definition.data(), effect.definition.size());
    ASSERT_NE(definition, nullptr);
    EXPECT_FALSE(definition->Nodes().empty());
    EXPECT_FALSE(definition->Root()->seCues.empty()) << "every sample effect plays a sound";
    EXPECT_EQ(definition->TextureNames(), effect.textureNames);
    // The package holds the definition first, then each texture by name.
    for (const std::string& name : effect.textureNames)
      EXPECT_NE(package.find(name), std::string::npos) << name;
    if (!effect.config.empty()) {
      EXPECT_NE(package.find("config.luac"), std::string::npos);
    }
  }
  EXPECT_EQ(layouts.size(), 2u) << "both layouts are among the samples";
}

}  // namespace
