#include "native/testsupport/privatedisplay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

// After GoogleTest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

namespace native::testing {
namespace {

int ScreenWidthOf(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) return -1;
  const int width = DisplayWidth(display, DefaultScreen(display));
  XCloseDisplay(display);
  return width;
}

TEST(PrivateDisplayTest, EachObjectHasAServerOfItsOwnThatGoesWithIt) {
  pid_t first = -1;
  {
    PrivateDisplay a;
    PrivateDisplay b;
    ASSERT_FALSE(a.Name().empty()) << "no Xvfb started";
    ASSERT_FALSE(b.Name().empty());
    EXPECT_NE(a.Name(), b.Name());
    EXPECT_EQ(ScreenWidthOf(a.Name()), 1920);
    EXPECT_EQ(ScreenWidthOf(b.Name()), 1920);
    first = a.Pid();
  }
  // Stopped and reaped: no such process any more.
  EXPECT_NE(kill(first, 0), 0) << "the server outlived its object";
}

}  // namespace
}  // namespace native::testing
