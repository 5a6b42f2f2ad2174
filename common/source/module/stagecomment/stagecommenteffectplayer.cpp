#include "common/source/module/stagecomment/stagecommenteffectplayer.h"

#include <cstdio>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "native/log.h"

namespace StageComment {

EffectPlayer::EffectPlayer(const std::string& name) : TMap::EffectPlayer(name, -1, -1, 0) {}

EffectPlayer::~EffectPlayer() = default;

bool EffectPlayer::AcceptsKind(int32_t kind) const {
  if (kind == kKindScreen || kind == kKindParticleScreen) return true;
  native::Log("[StageCommentEffectPlayer] ステージ解説では再生できないエフェクトです。\n");
  return false;
}

void EffectPlayer::Update(const TMap::TaskParam& param) {
  switch (state) {
    case kStateNew: {
      // A name that is not a plain name (it comes from the data) is never
      // made into a path: it fails like a missing package.
      const std::string& name = GetName();
      const std::string path = "data/effect/" + name + ".zip";
      loader_ = std::make_unique<TMap::ZipLoader>(path, nullptr, 0, false);
      if (!name.empty() && !TMap::IsSafeDataName(name)) loader_->Fail();
      state = kStateLoading;
      return;
    }
    case kStateLoading:
      loader_->Update();
      if (loader_->IsFailed()) {
        native::Log("[StageCommentEffectPlayer] 読み込み中にエラーが発生しました。\n");
        state = kStateFailed;
        return;
      }
      if (loader_->IsReady()) state = kStateBuilding;
      return;
    case kStateBuilding:
      state = BuildPlayer(loader_->GetZipHandle()) ? kStatePlaying : kStateFailed;
      return;
    default:
      TMap::EffectPlayer::Update(param);
      return;
  }
}

}  // namespace StageComment
