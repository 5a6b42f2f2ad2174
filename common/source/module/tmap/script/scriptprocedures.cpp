// Procedures a script starts by name: a unit's blink (waited for by its
// handle), the blinking frame around a unit (switched off by name, kept
// with the map), the camera shake (ended by name) and the stage's title
// call (waited for by its handle). During an event skip no blink and no
// title call starts (the null handle).

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/event/scriptbuffer.h"
#include "common/source/module/tmap/formatstring.h"
#include "common/source/module/tmap/script/blinkaroundunit.h"
#include "common/source/module/tmap/script/blinkunit.h"
#include "common/source/module/tmap/script/scriptargs.h"
#include "common/source/module/tmap/script/scriptcontext.h"
#include "common/source/module/tmap/script/scriptfamilies.h"
#include "common/source/module/tmap/script/titlecall.h"
#include "common/source/module/tmap/view/shakecamera.h"

namespace TMap::Script {
namespace {

// BlinkUnit (unit, interval, duration): the handle of the blink; null for
// a negative id or during a skip. An empty entry of the list blinks no
// piece but still runs its time.
int BlinkUnitFunction(lua_State* L) {
  Context* context = GetContext(L);
  const int32_t id = ReadInt32(L, 1);
  const float interval = ReadFloat(L, 2);
  const float duration = ReadFloat(L, 3);
  const void* handle = nullptr;
  if (context != nullptr && id >= 0 && !context->IsEventSkipping())
    handle = context->StartProcedure(new BlinkUnit(context->GetUnitObject(id), interval, duration));
  PushHandle(L, handle);
  return 1;
}

// BlinkAroundUnit (unit, on, range, red, green, blue): the unit's frame
// that blinks already fades out and its marks go; when on, a new frame of
// that range and colour starts and is kept as a mark of the script state
// (so a saved map brings it back).
int BlinkAroundUnitFunction(lua_State* L) {
  Context* context = GetContext(L);
  const int32_t id = ReadInt32(L, 1);
  const bool on = ReadBool(L, 2);
  const int32_t range = ReadInt32(L, 3);
  const std::array<float, 3> rgb = {ReadFloat(L, 4), ReadFloat(L, 5), ReadFloat(L, 6)};
  Unit* unit = ReadUnit(L, 1);
  if (unit == nullptr) return 0;
  for (Task* task : context->FindLiveTasks(BlinkAroundUnitClass::kType)) {
    auto* blink = dynamic_cast<BlinkAroundUnitClass*>(task);
    if (blink != nullptr && blink->GetUnit() == unit) blink->StartFade();
  }
  ScriptBuffer* buffer = context->GetScriptBuffer();
  if (buffer != nullptr) buffer->RemoveMarks(static_cast<uint32_t>(id));
  if (!on) return 0;
  const int32_t thickness = std::clamp(range, 0, 255);
  context->StartProcedure(new BlinkAroundUnitClass(unit, thickness, rgb));
  if (buffer != nullptr) {
    ScriptBuffer::Mark mark;
    mark.unitId = static_cast<uint32_t>(id);
    mark.rgba = {rgb[0], rgb[1], rgb[2], 1.0f};
    mark.blink = static_cast<uint8_t>(thickness);
    buffer->AddMark(mark);
  }
  return 0;
}

int StartShakeCamera(lua_State* L) {
  if (Context* context = GetContext(L)) context->StartProcedure(new ShakeCamera);
  return 0;
}

int EndShakeCamera(lua_State* L) {
  if (Context* context = GetContext(L)) context->EndTaskOfType(ShakeCamera::kType);
  return 0;
}

// PlayTitleCall (): the handle of the stage's title call, named after the
// current stage ("%03d_%03d" of thousands and rest, without its last
// digit: stage 1011 calls "001_01"); null during a skip.
int PlayTitleCall(lua_State* L) {
  Context* context = GetContext(L);
  const void* handle = nullptr;
  if (context != nullptr && !context->IsEventSkipping()) {
    const int32_t stage = GetCurrentStageRecord().stageNumber;
    std::string name = FormatString("%03d_%03d", stage / 1000, stage % 1000);
    name.pop_back();
    handle = context->StartProcedure(new TitleCall(std::move(name)));
  }
  PushHandle(L, handle);
  return 1;
}

constexpr luaL_Reg kProcedureFunctions[] = {
    {"BlinkUnit", BlinkUnitFunction},       {"BlinkAroundUnit", BlinkAroundUnitFunction},
    {"StartShakeCamera", StartShakeCamera}, {"EndShakeCamera", EndShakeCamera},
    {"PlayTitleCall", PlayTitleCall},
};

}  // namespace

Family ProcedureFunctions() { return kProcedureFunctions; }

}  // namespace TMap::Script
