#pragma once
// Objects the engine builds ahead of their first use when a mode asks for
// it: a scene that is about to show a lot for the first time (a talk, the
// next mode after the map) requests the setup, and at the start of the
// next frame (DrawManager::Update) every registered entry that is not
// built yet is built, so the first frame that needs one does not stall on
// it. The request is one-shot: it is cleared once run, and entries made
// later wait for their own first use or the next request. Main thread
// only.

namespace dav {

class DeferredSetupEntry {
 public:
  DeferredSetupEntry(const DeferredSetupEntry&) = delete;
  DeferredSetupEntry& operator=(const DeferredSetupEntry&) = delete;

  virtual bool IsBuilt() const = 0;
  // Builds the object; an entry that cannot be built now (no renderer,
  // say) stays unbuilt and is tried again at the next request.
  virtual void Build() = 0;

 protected:
  // Registers the entry; the destructor takes it out again.
  DeferredSetupEntry();
  virtual ~DeferredSetupEntry();
};

void RequestDeferredSetup();
bool IsDeferredSetupRequested();
// With the request set: builds every registered entry not built yet, in
// the order they registered, and clears the request. The frame start
// calls it.
void RunDeferredSetup();

}  // namespace dav
