#include "common/source/module/battle/scene/scenetrigger.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <string>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/sceneutil.h"
#include "native/log.h"

namespace Scene {

namespace {

constexpr int kUiKindField = 1000;

// A varint field of a closed enumeration whose value the enumeration does
// not name: kept among the message's unknown fields. The last occurrence
// wins, as for a known value; `fallback` when there is none.
int32_t UnknownVarint(const std::string& unknown, int field, int32_t fallback) {
  using google::protobuf::internal::WireFormatLite;
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(unknown.data()),
                                               static_cast<int>(unknown.size()));
  int32_t value = fallback;
  for (uint32_t tag = input.ReadTag(); tag != 0; tag = input.ReadTag()) {
    if (WireFormatLite::GetTagFieldNumber(tag) == field &&
        WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_VARINT) {
      uint64_t raw = 0;
      if (!input.ReadVarint64(&raw)) break;
      value = static_cast<int32_t>(raw);
    } else if (!WireFormatLite::SkipField(&input, tag)) {
      break;
    }
  }
  return value;
}

}  // namespace

int32_t SceneUiTrigger::GetUiKind() const {
  const SceneEditorPb::UITriggerNode& trigger = GetMessage().ui_trigger_node();
  return UnknownVarint(trigger.unknown_fields(), kUiKindField, trigger.ui_trigger_kind());
}

dav::RenderNode* SceneUiTrigger::Draw(SceneDrawParam&, const SceneNodeList&) {
  if (GetLocalFrame() < 0 || fired) return nullptr;
  SceneResource* resource = GetSceneResource();
  SceneResource::UiTriggerCallback callback =
      resource != nullptr ? resource->GetUiTriggerCallback() : nullptr;
  // Without a listener the trigger tries again on the next frame.
  if (callback == nullptr) return nullptr;
  const int32_t kind = GetUiKind();
  native::Log("UI trigger will call : %s\n", GetUiTriggerKindName(kind));
  callback(kind);
  fired = true;
  return nullptr;
}

dav::RenderNode* SceneStopTriggerBase::Draw(SceneDrawParam&, const SceneNodeList&) {
  return nullptr;
}

void SceneEndChapter::Advance(float) {
  if (GetLocalFrame() < 0) return;
  if (!fired) OnReached();
  // The scene waits for the last line to be spoken out.
  if (IsAnyVoicePlaying()) return;
  if (SceneManager* top = GetTopManager()) top->RequestEnd();
}

dav::RenderNode* SceneEndChapter::Draw(SceneDrawParam&, const SceneNodeList&) { return nullptr; }

void SceneResultChapter::OnReached() {
  if (SceneManager* top = GetTopManager()) top->RequestResult();
}

}  // namespace Scene
