#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/testsupport/errorcapture.h"

namespace {

struct Delivered {
  std::string message;
  uintptr_t v1, v2;
};
std::vector<Delivered> g_first;
std::vector<Delivered> g_second;
void First(const char* m, uintptr_t a, uintptr_t b, void*) { g_first.push_back({m, a, b}); }
void Second(const char* m, uintptr_t a, uintptr_t b, void*) { g_second.push_back({m, a, b}); }

TEST(MwErrorTest, NotifyCodeAppendsTheTextOfEveryResultCode) {
  struct Case {
    int32_t code;
    const char* expected;
  };
  const Case cases[] = {
      {0, "E2008071630:<No Error>"},
      {-1, "E2008071630:Some kind of error."},
      {-2, "E2008071630:Invalid parameter."},
      {-3, "E2008071630:Failed to allocate memory."},
      {-4, "E2008071630:Thread-unsafe function has been executed in parallel."},
      {-5, "E2008071630:Function not implemented."},
      {-6, "E2008071630:Initialize the library before calling this function."},
      {-7, "E2008071630:Unknown Error."},
      {5, "E2008071630:Unknown Error."},
  };
  mwtest::ErrorCapture capture;
  for (const Case& c : cases) {
    capture.Clear();
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2008071630", c.code);
    ASSERT_EQ(capture.Messages(), std::vector<std::string>{c.expected}) << "code " << c.code;
  }
}

TEST(MwErrorTest, LevelsAreCountedAsWarningsOrErrors) {
  mwtest::ErrorCapture capture;
  const int32_t errors = mwErr_GetErrorCount();
  const int32_t warnings = mwErr_GetWarningCount();
  mwErr_Notify(MW_ERR_LEVEL_WARNING, "W1:a");
  mwErr_Notify(0, "E1:b");
  mwErr_Notify(7, "E2:c");  // any level but 1 is an error
  mwErr_NotifyUnknownError();
  mwErr_NotifyUnknownWarning();
  EXPECT_EQ(mwErr_GetErrorCount() - errors, 3);
  EXPECT_EQ(mwErr_GetWarningCount() - warnings, 2);
  EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"W1:a", "E1:b", "E2:c", "Unknown Error", "Unknown Warning"}));
}

TEST(MwErrorTest, ReportsWithoutCallbackAreOnlyCounted) {
  mwErr_SetCallback(nullptr);
  EXPECT_EQ(mwErr_IsCallbackSet(), 0);
  const int32_t errors = mwErr_GetErrorCount();
  mwErr_Notify(MW_ERR_LEVEL_ERROR, "E1:nobody listens");
  EXPECT_EQ(mwErr_GetErrorCount(), errors + 1);
}

TEST(MwErrorTest, ReplacingTheCallbackWarnsBothOldAndNew) {
  g_first.clear();
  g_second.clear();
  mwErr_SetCallback(nullptr);
  mwErr_SetCallback(First);
  EXPECT_TRUE(g_first.empty());
  mwErr_SetCallback(First);  // the same one again: nothing reported
  EXPECT_TRUE(g_first.empty());
  mwErr_SetCallback(Second);
  ASSERT_EQ(g_first.size(), 1u);
  EXPECT_EQ(g_first[0].message.rfind("W2016050998:Error callback function was overwritten.", 0),
            0u);
  ASSERT_EQ(g_second.size(), 1u);
  EXPECT_EQ(g_second[0].message, "W2016050999:Overwrites existing error callback function.");
  mwErr_NotifyFormat2(MW_ERR_LEVEL_ERROR, "E9:%d %d", 4, 5);
  EXPECT_EQ(g_first.size(), 1u);
  ASSERT_EQ(g_second.size(), 2u);
  EXPECT_EQ(g_second[1].v1, 4u);
  EXPECT_EQ(g_second[1].v2, 5u);
  mwErr_SetCallback(nullptr);
  EXPECT_EQ(mwErr_IsCallbackSet(), 0);
  EXPECT_EQ(g_second.size(), 2u);
}

TEST(MwErrorTest, GetMessageFormatsEachValueWithItsConversion) {
  static const char kPath[] = "data/sound.bpk";
  struct Case {
    const char* format;
    uintptr_t v1, v2;
    const char* expected;
  };
  const Case cases[] = {
      {"E1:(%d)+(8)>(%d)", 100, 99, "E1:(100)+(8)>(99)"},
      {"E2:%d", static_cast<uintptr_t>(-5), 0, "E2:-5"},  // a negative int carried in uintptr_t
      {"E3:0x%08X 0x%08x", 0x02780500, 0x2780400, "E3:0x02780500 0x02780400"},
      {"W4:Can not open file. (err = %d, path = %s)", 2, reinterpret_cast<uintptr_t>(kPath),
       "W4:Can not open file. (err = 2, path = data/sound.bpk)"},
      {"E5:%s", 0, 0, "E5:(null)"},
      {"E6:%d %d %s %x", 1, 2, "E6:1 2 (null) 0"},  // past the second value: 0
      {"E7:100%% %5d|%-3u|", 42, 7, "E7:100%    42|7  |"},
      {"E8:%lld %zu", static_cast<uintptr_t>(-1), 3, "E8:-1 3"},
      {"E9:%f", 1, 0, "E9:%f"},
      {"E10:trailing %", 0, 0, "E10:trailing %"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(mwErr_GetMessage(c.format, c.v1, c.v2), c.expected) << c.format;
  }
  // Long texts are cut to the 512-byte buffer.
  std::string big(2000, 'x');
  EXPECT_EQ(strlen(mwErr_GetMessage(big.c_str(), 0, 0)), 511u);
}

}  // namespace
