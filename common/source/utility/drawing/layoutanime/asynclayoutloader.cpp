#include "common/source/utility/drawing/layoutanime/asynclayoutloader.h"

#include <chrono>
#include <memory>
#include <thread>

#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/renderer/renderer.h"

namespace LayoutAnime {

namespace {

constexpr std::chrono::milliseconds kStepPause{1};

}  // namespace

AsyncLayoutLoader::AsyncLayoutLoader(LayAniManager* manager, const char* packageName)
    : manager_(manager), name_(packageName != nullptr ? packageName : "") {
  task_ = std::async(std::launch::async, [this] { Run(); });
}

AsyncLayoutLoader::~AsyncLayoutLoader() {
  stop_ = true;
  if (task_.valid()) task_.wait();
}

bool AsyncLayoutLoader::IsFinished() const {
  return !task_.valid() || task_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void AsyncLayoutLoader::Run() {
  std::unique_ptr<dav::Renderer::ContextLock> context;
  if (dav::Renderer* renderer = dav::Renderer::GetInstance()) context = renderer->LockContext();
  while (!stop_) {
    // A package that is gone or failed will never become ready.
    const LayAniPackage* package = manager_->FindPackage(name_.c_str());
    if (package == nullptr || package->IsReady() || package->IsFailed()) break;
    manager_->UpdatePackages(0.0f);
    std::this_thread::sleep_for(kStepPause);
  }
}

}  // namespace LayoutAnime
