#include "common/source/system/sound/ffmpeglibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every slot of the table, for the all-or-nothing checks.
std::vector<bool> Resolved(const Sound::FfmpegFunctions& functions) {
  std::vector<bool> resolved;
#define TAVIS_FFMPEG_FUNCTION(name) resolved.push_back(functions.name != nullptr);
#include "common/source/system/sound/ffmpegfunctions.inc"
#undef TAVIS_FFMPEG_FUNCTION
  return resolved;
}

TEST(FfmpegLibraryTest, TheBuiltSonamesLoadAndResolveEveryFunction) {
  Sound::FfmpegFunctions functions;
  std::string error;
  ASSERT_TRUE(Sound::LoadFfmpegFunctions(Sound::BuiltFfmpegLibraryNames(), &functions, &error))
      << error;
  for (bool resolved : Resolved(functions)) EXPECT_TRUE(resolved);
  // The process's table is the same load.
  ASSERT_NE(Sound::GetFfmpegFunctions(), nullptr);
  EXPECT_EQ(Sound::GetFfmpegFunctions()->avformat_open_input, functions.avformat_open_input);
}

TEST(FfmpegLibraryTest, AMissingLibraryOrFunctionFailsNamingItAndLeavesNoFunction) {
  const Sound::FfmpegLibraryNames& built = Sound::BuiltFfmpegLibraryNames();
  struct Case {
    const char* what;
    Sound::FfmpegLibraryNames names;
    const char* named;
  };
  const Case cases[] = {
      {"a codec library that is not installed",
       {built.avutil, built.swresample, "libavcodec-tavis-missing.so.0", built.avformat},
       "cannot load libavcodec-tavis-missing.so.0"},
      // A library that loads but is not FFmpeg: the first function is missing.
      {"libraries without the functions",
       {"libz.so.1", "libz.so.1", "libz.so.1", "libz.so.1"},
       "no function av_log_set_level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sound::FfmpegFunctions functions;
    functions.av_malloc = &std::malloc;  // cleared by the failed load
    std::string error;
    EXPECT_FALSE(Sound::LoadFfmpegFunctions(c.names, &functions, &error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    for (bool resolved : Resolved(functions)) EXPECT_FALSE(resolved);
  }
}

}  // namespace
