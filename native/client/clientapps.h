#pragma once
// The application as the platform client runs it. Settings:
//   TAVIS_CLIENT_BRANCH  the name of the beta branch the program runs from;
//                        unset or empty: the default branch (no beta).

namespace native::client {

class AppsInterface {
 public:
  // True on a beta branch, with its name copied into `name` (cut to
  // nameSize - 1 bytes, always terminated); false otherwise, with `name`
  // emptied.
  bool GetCurrentBetaName(char* name, int nameSize) const;
};

// Null before Init and after Shutdown.
AppsInterface* Apps();

}  // namespace native::client
