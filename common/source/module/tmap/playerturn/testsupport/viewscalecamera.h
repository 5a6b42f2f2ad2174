#pragma once
// A fixture over a player-turn stage fixture: the map's camera installed
// for the test under map constants that give each view its own scale (and
// none the neutral 1), so a zoom to the wrong view shows.
//
// `StageTest` is a fixture of MoveStageTest's kind that offers `Frame(0)`
// and a bounded `RunUntil(predicate)`; its TearDown destroys the test's
// tasks, which may still hold the camera, so the camera goes after it.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "engine/scenegraph/camera.h"

namespace MoveTest {

template <class StageTest>
class ViewScaleCameraTest : public StageTest {
 protected:
  static constexpr float kCommandScale = 1.5f;
  static constexpr float kMoveScale = 1.25f;
  static constexpr float kAttackScale = 1.1f;
  static constexpr float kStandardScale = 0.8f;

  void SetUp() override {
    StageTest::SetUp();
    if (this->HasFatalFailure()) return;
    {
      std::ofstream constants(TMap::kMapConstantPath);
      constants << "GridSize = " << StageTest::kStageGridSize
                << "\nCameraScaleCmd = " << kCommandScale << "\nCameraScaleMov = " << kMoveScale
                << "\nCameraScaleAtk = " << kAttackScale << "\nCameraScaleStd = " << kStandardScale
                << "\n";
    }
    TMap::ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    InstallCamera(nullptr);
  }
  void TearDown() override {
    StageTest::TearDown();
    TMap::SetCameraControl(nullptr);
    camera_.reset();
  }

  // A fresh camera control as the map's, reading the camera option from
  // `option` (null: the default byte).
  void InstallCamera(TMap::CameraControl::OptionReader option) {
    camera_ = std::make_unique<TMap::CameraControl>(&cameraNode_);
    camera_->SetOptionReader(option);
    TMap::SetCameraControl(camera_.get());
  }

  // Frames until the camera stands at `zoom` with no zoom running, then a
  // few more: whether it stays there.
  bool ZoomStaysAt(float zoom) {
    const auto there = [&] {
      return this->registry_.FindTask(TMap::CameraAction::kTypeZoom) == nullptr &&
             camera_->GetZoom() == zoom;
    };
    if (!this->RunUntil(there)) return false;
    for (int i = 0; i < 12; ++i) this->Frame(0);
    return there();
  }

  dav::Camera cameraNode_;
  std::unique_ptr<TMap::CameraControl> camera_;
};

}  // namespace MoveTest
