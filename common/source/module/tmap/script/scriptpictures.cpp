// Pictures, screen fades, slide shows and the camera zoom a stage script
// starts and steers by handle. The stage talk shares the picture, fade and
// slide-show functions: its handles are its children, and its skip fades
// take a hundredth of a second where the map's take none.

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/script/eventgraphics.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/view/cameracontrol.h"

namespace TMap::Script {
namespace {

// The caption screen: half dark, over the map's windows but under the
// caption, fading in and out in half a second.
constexpr int32_t kCaptionScreenPriority = 8000;
constexpr float kCaptionScreenAlpha = 0.5f;
constexpr float kCaptionScreenSeconds = 0.5f;
// A zoom's time when the script gives none, and during an event skip.
constexpr float kZoomSeconds = 0.5f;
constexpr float kSkipZoomSeconds = 0.01f;
// A script's time span: a damaged or negative one is none, a huge one an
// hour (so no fade waits longer than a script could mean).
constexpr float kLongestSpan = 3600.0f;

float Span(float seconds) {
  return std::isfinite(seconds) && seconds > 0.0f ? std::min(seconds, kLongestSpan) : 0.0f;
}

float Fraction(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

// The time of a fade the script asks for: none during the map's event
// skip, a hundredth of a second during the stage talk's.
float FadeSeconds(const Context* context, float seconds) {
  if (!IsSkipping(context)) return Span(seconds);
  return context->IsStageTalk() ? kTalkSkipSeconds : 0.0f;
}

EventGraphics* PictureAt(lua_State* L) {
  const Context* context = GetContext(L);
  return context != nullptr ? dynamic_cast<EventGraphics*>(context->GetTask(ReadHandle(L, 1)))
                            : nullptr;
}

// The first live picture of a fixed screen's type, and its handle.
EventGraphics* FirstOfType(const Context* context, uint16_t type) {
  if (context == nullptr) return nullptr;
  for (Task* task : context->FindLiveTasks(type))
    if (auto* picture = dynamic_cast<EventGraphics*>(task)) return picture;
  return nullptr;
}

// A black fill of a fixed screen's type, fading in from nothing.
const void* StartBlackScreen(Context* context, uint16_t type, float seconds,
                             EventGraphics** made = nullptr) {
  auto* screen = new EventGraphics("", 0);
  screen->SetTypeId(type);
  screen->SetColor(0.0f, 0.0f, 0.0f);
  screen->StartFade(true, seconds);
  if (made != nullptr) *made = screen;
  return context->StartProcedure(screen);
}

// CreateGraphic (texture name, priority): the null handle during a skip.
int CreateGraphic(lua_State* L) {
  Context* context = GetContext(L);
  const void* handle = nullptr;
  if (context != nullptr && !IsSkipping(context))
    handle = context->StartProcedure(new EventGraphics(ReadString(L, 1), ReadInt32(L, 2)));
  PushHandle(L, handle);
  return 1;
}

// FadeGraphic (handle, seconds, fade in).
int FadeGraphic(lua_State* L) {
  if (EventGraphics* picture = PictureAt(L))
    picture->StartFade(ReadBool(L, 3), FadeSeconds(GetContext(L), ReadFloat(L, 2)));
  return 0;
}

int IsCompletedFadeGraphic(lua_State* L) {
  const EventGraphics* picture = PictureAt(L);
  lua_pushboolean(L, picture == nullptr || picture->IsFadeCompleted());
  return 1;
}

// Ready once its dictionary has been read (or it has none).
int IsReadyGraphic(lua_State* L) {
  const EventGraphics* picture = PictureAt(L);
  lua_pushboolean(L, picture == nullptr || picture->GetPictureState() > EventGraphics::kLoading);
  return 1;
}

int SetGraphicColor(lua_State* L) {
  if (EventGraphics* picture = PictureAt(L))
    picture->SetColor(Fraction(ReadFloat(L, 2)), Fraction(ReadFloat(L, 3)),
                      Fraction(ReadFloat(L, 4)));
  return 0;
}

int SetGraphicMaxAlpha(lua_State* L) {
  if (EventGraphics* picture = PictureAt(L)) picture->SetMaxAlpha(Fraction(ReadFloat(L, 2)));
  return 0;
}

int ShakeGraphic(lua_State* L) {
  if (EventGraphics* picture = PictureAt(L)) picture->SetShaking(ReadBool(L, 2));
  return 0;
}

int SetGraphicRender3d(lua_State* L) {
  if (EventGraphics* picture = PictureAt(L)) picture->SetOnGround(ReadBool(L, 2));
  return 0;
}

// MoveGraphic (handle, x, y, seconds): the move's handle, null without the
// picture.
int MoveGraphic(lua_State* L) {
  Context* context = GetContext(L);
  EventGraphics* picture = PictureAt(L);
  const void* handle = nullptr;
  if (picture != nullptr) {
    const float dx = ReadFloat(L, 2);
    const float dy = ReadFloat(L, 3);
    handle = context->StartProcedure(new MoveGraphics(picture, std::isfinite(dx) ? dx : 0.0f,
                                                      std::isfinite(dy) ? dy : 0.0f,
                                                      Span(ReadFloat(L, 4))));
  }
  PushHandle(L, handle);
  return 1;
}

// FadeScreen (handle, fade in, seconds, red, green, blue): fading in, a new
// fill of the colour and its handle; fading out, the fill of the handle
// goes, and nothing is returned.
int FadeScreen(lua_State* L) {
  Context* context = GetContext(L);
  const float seconds = FadeSeconds(context, ReadFloat(L, 3));
  if (!ReadBool(L, 2)) {
    if (EventGraphics* picture = PictureAt(L)) picture->StartFade(false, seconds);
    return 0;
  }
  const void* handle = nullptr;
  if (context != nullptr) {
    auto* screen = new EventGraphics("", 0);
    screen->SetColor(Fraction(ReadFloat(L, 4)), Fraction(ReadFloat(L, 5)),
                     Fraction(ReadFloat(L, 6)));
    screen->StartFade(true, seconds);
    handle = context->StartProcedure(screen);
  }
  PushHandle(L, handle);
  return 1;
}

// FadeStartEventScreen (fade in, seconds): the black screen of a stage
// that opens with an announcement; the null handle on any other stage.
int FadeStartEventScreen(lua_State* L) {
  Context* context = GetContext(L);
  const void* handle = nullptr;
  // The stage's record: its number's variant digit rounded off.
  const Database::Stage record = Database::FindStage(GetCurrentStageRecord().stageNumber, true);
  if (context != nullptr && record && record.GetField16() > 0) {
    const float seconds = Span(ReadFloat(L, 2));
    if (ReadBool(L, 1)) {
      handle = StartBlackScreen(context, EventGraphics::kStartEventScreenType, seconds);
    } else if (EventGraphics* screen = FirstOfType(context, EventGraphics::kStartEventScreenType)) {
      screen->StartFade(false, seconds);
      handle = context->GetHandle(screen);
    }
  }
  PushHandle(L, handle);
  return 1;
}

// FadeTelopScreen (fade in): the half-dark screen under a caption; fading
// out acts on the first one.
int FadeTelopScreen(lua_State* L) {
  Context* context = GetContext(L);
  const void* handle = nullptr;
  if (context != nullptr && ReadBool(L, 1)) {
    if (!IsSkipping(context) || context->IsStageTalk()) {
      EventGraphics* screen = nullptr;
      handle = StartBlackScreen(context, EventGraphics::kCaptionScreenType,
                                FadeSeconds(context, kCaptionScreenSeconds), &screen);
      if (handle != nullptr) {
        screen->SetDrawPriority(kCaptionScreenPriority);
        screen->SetMaxAlpha(kCaptionScreenAlpha);
      }
    }
  } else if (EventGraphics* screen = FirstOfType(context, EventGraphics::kCaptionScreenType)) {
    screen->StartFade(false, IsSkipping(context) ? kTalkSkipSeconds : kCaptionScreenSeconds);
    handle = context->GetHandle(screen);
  }
  PushHandle(L, handle);
  return 1;
}

// StartSlideShow (seconds per picture, fade seconds, loop, names ...):
// nothing during a skip; found again only by EndSlideShow.
int StartSlideShow(lua_State* L) {
  Context* context = GetContext(L);
  if (context == nullptr || IsSkipping(context) || context->GetTaskAdder() == nullptr) return 0;
  std::vector<std::string> names;
  for (int i = 4; i <= lua_gettop(L); ++i) names.emplace_back(ReadString(L, i));
  context->StartProcedure(new SlideShowGraphics(std::move(names), Span(ReadFloat(L, 1)),
                                                Span(ReadFloat(L, 2)), ReadBool(L, 3),
                                                context->GetTaskAdder()));
  return 0;
}

int EndSlideShow(lua_State* L) {
  Context* context = GetContext(L);
  const void* handle = nullptr;
  if (context != nullptr) {
    for (Task* task : context->FindLiveTasks(SlideShowGraphics::kType)) {
      if (auto* show = dynamic_cast<SlideShowGraphics*>(task)) {
        show->Finish();
        handle = context->GetHandle(show);
        break;
      }
    }
  }
  PushHandle(L, handle);
  return 1;
}

int GetCameraZoom(lua_State* L) {
  const CameraControl* camera = GetCameraControl();
  lua_pushnumber(L, camera != nullptr ? camera->GetZoom() : 1.0f);
  return 1;
}

// CameraZoom (zoom, seconds): the zoom's handle (its time half a second
// when not given, a hundredth during an event skip).
int CameraZoom(lua_State* L) {
  Context* context = GetContext(L);
  const float zoom = ReadFloat(L, 1);
  float seconds = lua_isnumber(L, 2) ? Span(ReadFloat(L, 2)) : kZoomSeconds;
  if (IsSkipping(context)) seconds = kSkipZoomSeconds;
  const void* handle = nullptr;
  if (context != nullptr && std::isfinite(zoom) && zoom > 0.0f)
    handle = context->StartProcedure(new CameraAction(zoom, seconds));
  PushHandle(L, handle);
  return 1;
}

constexpr luaL_Reg kPictureFunctions[] = {
    {"CreateGraphic", CreateGraphic},
    {"FadeGraphic", FadeGraphic},
    {"IsCompletedFadeGraphic", IsCompletedFadeGraphic},
    {"IsReadyGraphic", IsReadyGraphic},
    {"SetGraphicColor", SetGraphicColor},
    {"SetGraphicMaxAlpha", SetGraphicMaxAlpha},
    {"FadeScreen", FadeScreen},
    {"FadeStartEventScreen", FadeStartEventScreen},
    {"FadeTelopScreen", FadeTelopScreen},
    {"ShakeGraphic", ShakeGraphic},
    {"MoveGraphic", MoveGraphic},
    {"SetGraphicRender3d", SetGraphicRender3d},
    {"StartSlideShow", StartSlideShow},
    {"EndSlideShow", EndSlideShow},
    {"GetCameraZoom", GetCameraZoom},
    {"CameraZoom", CameraZoom},
};

}  // namespace

Family PictureFunctions() { return kPictureFunctions; }

}  // namespace TMap::Script
