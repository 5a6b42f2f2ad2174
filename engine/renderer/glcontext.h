#pragma once
// The engine's OpenGL context: presents frames and is made current or not
// current on the calling thread. The renderer owns three: the main one and
// two worker contexts that share its objects.

namespace dav {

class GlContext {
 public:
  virtual ~GlContext();
  // Shows the frame drawn on the main context's window. Answers whether the
  // swap waits for the display's vertical blank (the swap interval was
  // accepted).
  virtual bool Present() = 0;
  // true: makes this context current on the calling thread (answers
  // whether that worked); false: makes no context current on the calling
  // thread (answers true, also when none was).
  virtual bool MakeCurrent(bool current) = 0;

  // The engine context current on the calling thread, or null.
  static GlContext* GetCurrent();

 protected:
  // Records the calling thread's current context (implementations call it
  // whenever they change it).
  static void SetCurrent(GlContext* context);
};

}  // namespace dav
