#include "native/client/clientinput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "native/client/platformclient.h"
#include "native/testsupport/inputevents.h"

namespace native::client {
namespace {

namespace ts = native::testsupport;

class ClientInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ts::AllowBackgroundPads(true);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real controller is connected";
    ASSERT_TRUE(Init());
    ASSERT_TRUE(Input()->Init());
  }
  void TearDown() override {
    pads_.clear();
    CloseControllers();
    Shutdown();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ts::AllowBackgroundPads(false);
  }
  ts::VirtualPad& Attach(uint16_t vendor, uint16_t product) {
    pads_.push_back(std::make_unique<ts::VirtualPad>(true, vendor, product));
    EXPECT_TRUE(pads_.back()->ok()) << SDL_GetError();
    return *pads_.back();
  }
  int Connected() { return GetConnectedControllers(handles_); }

  InputHandle handles_[kMaxInputControllers] = {};
  std::vector<std::unique_ptr<ts::VirtualPad>> pads_;
};

TEST_F(ClientInputTest, ControllersAreListedInConnectionOrderWithTheirKinds) {
  struct Case {
    uint16_t vendor, product;
    InputType type;
  } cases[] = {
      {0x054C, 0x05C4, kInputTypePS4},     {0x045E, 0x02EA, kInputTypeXboxOne},
      {0x045E, 0x028E, kInputTypeXbox360}, {0x054C, 0x0268, kInputTypePS3},
      {0x054C, 0x0CE6, kInputTypePS5},     {0x0000, 0x0000, kInputTypeGenericGamepad},
  };
  for (const Case& c : cases) Attach(c.vendor, c.product);
  ASSERT_EQ(Connected(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NE(handles_[i], 0u);
    EXPECT_EQ(GetInputTypeForHandle(handles_[i]), cases[i].type) << i;
  }
  for (int i = 6; i < kMaxInputControllers; ++i) EXPECT_EQ(handles_[i], 0u);
  const InputHandle third = handles_[2];

  // Unplugging the second closes the gap; handles stay with their pads.
  pads_.erase(pads_.begin() + 1);
  ASSERT_EQ(Connected(), 5);
  EXPECT_EQ(handles_[1], third);
  EXPECT_EQ(GetInputTypeForHandle(handles_[1]), kInputTypeXbox360);
  EXPECT_EQ(GetInputTypeForHandle(0), kInputTypeUnknown);
  EXPECT_EQ(GetInputTypeForHandle(0xFFFFFF), kInputTypeUnknown);
}

TEST_F(ClientInputTest, ActionsReportOnlyInTheActiveSet) {
  ts::VirtualPad& pad = Attach(0, 0);
  ASSERT_EQ(Connected(), 1);
  const InputHandle h = handles_[0];
  const InputActionSetHandle set = GetActionSetHandle("InGameControls");
  const InputDigitalActionHandle confirm = GetDigitalActionHandle("Confirm");
  const InputDigitalActionHandle left2 = GetDigitalActionHandle("Left2");
  const InputAnalogActionHandle stick = GetAnalogActionHandle("LeftStick");
  ASSERT_NE(set, 0u);
  ASSERT_NE(confirm, 0u);
  ASSERT_NE(stick, 0u);
  EXPECT_EQ(GetActionSetHandle("MenuControls"), 0u);
  EXPECT_EQ(GetDigitalActionHandle("Jump"), 0u);

  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed up
  Connected();
  EXPECT_FALSE(GetDigitalActionData(h, confirm).active);
  EXPECT_FALSE(GetAnalogActionData(h, stick).active);

  ActivateActionSet(h, set);
  InputDigitalActionData c = GetDigitalActionData(h, confirm);
  EXPECT_TRUE(c.active);
  EXPECT_TRUE(c.state);
  EXPECT_TRUE(GetDigitalActionData(h, left2).state);
  EXPECT_FALSE(GetDigitalActionData(h, GetDigitalActionHandle("Cancel")).state);
  InputAnalogActionData s = GetAnalogActionData(h, stick);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.y, 1.0f);  // the platform's y grows upward
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_FALSE(GetAnalogActionData(h, GetAnalogActionHandle("TouchPad")).active);
  EXPECT_FALSE(GetDigitalActionData(h, 0).active);
  EXPECT_FALSE(GetDigitalActionData(0, confirm).active);

  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  Connected();
  EXPECT_FALSE(GetDigitalActionData(h, confirm).state);
}

TEST_F(ClientInputTest, NothingAnswersWithoutTheInputInterface) {
  Attach(0, 0);
  ASSERT_EQ(Connected(), 1);
  Input()->Shutdown();
  EXPECT_EQ(Connected(), 0);
  EXPECT_EQ(handles_[0], 0u);
  EXPECT_EQ(GetActionSetHandle("InGameControls"), 0u);
  EXPECT_EQ(GetDigitalActionHandle("Confirm"), 0u);
  Input()->Init();
  EXPECT_EQ(Connected(), 1);
}

}  // namespace
}  // namespace native::client
