#include "engine/platform/stacktrace.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace stacktrace_test {

struct Trace {
  std::vector<uintptr_t> addresses;
  std::vector<std::string> names;
};

// Innermost function: captures the stack from a context taken right here.
// `registersOnly` keeps only pc, frame pointer and stack pointer, the way a
// caller without a full ucontext would describe a thread.
__attribute__((noinline)) Trace InnerCapture(bool registersOnly) {
  ucontext_t uc;
  getcontext(&uc);
  dav::CrashContext ctx = dav::CrashContextFromUcontext(&uc);
  if (registersOnly) ctx.ucontext = nullptr;
  Trace t;
  t.addresses = dav::CaptureStackTrace(ctx);
  t.names = dav::SymbolizeStackTrace(t.addresses);
  return t;
}

__attribute__((noinline)) Trace OuterCapture(bool registersOnly) {
  Trace t = InnerCapture(registersOnly);
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return t;
}

__attribute__((noinline)) int MarkerFunction(int x) { return x * 3 + 1; }

}  // namespace stacktrace_test

namespace dav {
namespace {

size_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(StackTrace, CapturesCallersInnermostFirstFromAContext) {
  ASSERT_TRUE(InitializeSymbols());
  for (bool registersOnly : {false, true}) {
    SCOPED_TRACE(registersOnly ? "pc/fp/sp only" : "full ucontext");
    stacktrace_test::Trace t = stacktrace_test::OuterCapture(registersOnly);
    ASSERT_EQ(t.addresses.size(), t.names.size());
    ASSERT_GE(t.names.size(), 3u);
    // The trace starts in the function that described the context: the
    // unwinder's own frames are not part of it.
    EXPECT_EQ(t.names[0], "stacktrace_test::InnerCapture(bool)");
    const size_t outer = IndexOf(t.names, "stacktrace_test::OuterCapture(bool)");
    ASSERT_LT(outer, t.names.size()) << ::testing::PrintToString(t.names);
    EXPECT_EQ(outer, 1u);
    // The test body calls OuterCapture, so the walk gets past our code.
    EXPECT_GT(t.names.size(), outer + 1);
    EXPECT_LE(t.addresses.size(), kMaxStackFrames);
  }
}

TEST(StackTrace, SymbolizesNamesAndFallsBackToPointerForm) {
  ASSERT_TRUE(InitializeSymbols());
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  const auto marker = reinterpret_cast<uintptr_t>(&stacktrace_test::MarkerFunction);
  const auto anon = reinterpret_cast<uintptr_t>(page) + 0x10;
  // Inside the first page, which is never mapped (a position-dependent
  // test program's code can lie at any higher low address).
  constexpr uintptr_t kUnmapped = 0xABC;
  std::vector<std::string> names = SymbolizeStackTrace({marker + 4, anon, kUnmapped, marker});
  munmap(page, 4096);
  ASSERT_EQ(names.size(), 4u);
  // Only the function name: an address inside it gives the same text as
  // its entry, with no offset, module or line.
  EXPECT_EQ(names[0], "stacktrace_test::MarkerFunction(int)");
  EXPECT_EQ(names[3], names[0]);
  char expected[32];
  std::snprintf(expected, sizeof(expected), "%016" PRIXPTR, anon);
  EXPECT_EQ(names[1], expected);
  EXPECT_EQ(names[2], "0000000000000ABC");
}

TEST(StackTrace, PointerFormIsFixedWidthUpperCase) {
  static_assert(kPointerFormLength == 16, "64-bit pointer form");
  EXPECT_EQ(FormatPointer(0), "0000000000000000");
  EXPECT_EQ(FormatPointer(UINTPTR_MAX), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(FormatPointer(uintptr_t{0x00007f12AbCd0042}), "00007F12ABCD0042");
  char buf[kPointerFormLength + 1];
  FormatPointer(uintptr_t{0xdeadbeef}, buf);
  EXPECT_STREQ(buf, "00000000DEADBEEF");
}

}  // namespace
}  // namespace dav
