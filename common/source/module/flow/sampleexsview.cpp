#include "common/source/module/flow/sampleexsview.h"

#include <vector>

#include "common/source/module/flow/sampledatafile.h"
#include "engine/exs/exsfile.h"
#include "engine/exs/ssadrawer.h"
#include "engine/exs/ssaplayerwrapper.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

SampleExsView::SampleExsView() = default;
SampleExsView::~SampleExsView() = default;

void SampleExsView::Start() {
  std::vector<uint8_t> block = ReadSampleDataFile(kExsPath);
  if (block.empty()) return;
  auto player = std::make_unique<dav::SsaPlayerWrapper>();
  const int32_t result = player->SetData(std::move(block));
  if (result != Exs::kLoaded) {
    native::Log("## SampleExsView::Start - the EXS block does not load (%d, %s)\n", result,
                kExsPath);
    return;
  }
  player->LoadCellTextures(kImageFolder, false);
  player->loop = 1;
  player->SetAnimation(0);
  drawer_ = std::make_unique<dav::SsaDrawer2d>();
  drawer_->player = player.get();
  drawer_->SetPosition(kPositionX, kPositionY);
  player_ = std::move(player);
}

void SampleExsView::Update(const TaskUpdateParam& param) {
  if (player_) player_->Update(param.deltaTime);
}

void SampleExsView::Draw() {
  if (!drawer_) return;
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer && layer->scene) layer->Draw(drawer_.get());
}

void SampleExsView::End() {
  // The drawer refers to the player: it goes first.
  drawer_.reset();
  player_.reset();
}

bool SampleExsView::IsPlaying() const { return player_ && player_->playing; }
