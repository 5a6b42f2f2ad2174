// Linked into every test program: shared libraries stay mapped until the
// process ends.
//
// SDL and the GL driver load helper libraries with dlopen and unload them
// again. An allocation such a library leaks then points into memory that
// is no longer mapped, LeakSanitizer reports its frames as "<unknown
// module>", and the suppressions, which name system libraries, cannot
// match it. Defined in the executable, this dlclose takes precedence over
// the C library's for every library in the process; it keeps the
// library's reference and reports success, as an unload that the loader
// deferred would.
#include <dlfcn.h>

extern "C" int dlclose(void*) noexcept { return 0; }
