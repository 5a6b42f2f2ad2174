// AddressSanitizer defaults of this test program.
//
// intercept_tls_get_addr=0: Mesa's software rasteriser loads libLLVM,
// whose thread-local storage the sanitizer's dynamic-TLS tracking misreads
// on this platform; LeakSanitizer's exit-time scan then reads a bogus range
// and dies ("Tracer caught signal 11"), failing a test that passed, at
// random depending on memory layout. Without the tracking, dynamic TLS of
// loaded libraries is not scanned for pointers; leaks inside those
// libraries are suppressed anyway (tools/lsan.supp), and our own
// thread-locals live in static TLS, which is still scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
