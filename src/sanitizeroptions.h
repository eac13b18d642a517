#pragma once

// Built into the executables of the sanitizer build (FRAMELIGHT_SANITIZE), as their defaults; ASAN_OPTIONS
// still overrides them.
//
// intercept_tls_get_addr=0: libjpeg-turbo keeps its SIMD flags in a thread-local variable. Loaded at run time
// with Qt's JPEG image plugin, that variable lives in dynamic TLS, and GCC 12's LeakSanitizer, walking the
// dynamic TLS blocks it recorded through __tls_get_addr, reads a block of the wrong bounds on glibc 2.36 and
// crashes at exit ("DTLS ... Tracer caught signal 11"), failing every test that decodes a JPEG once the
// image plugins are installed. Without the interception LeakSanitizer no longer treats dynamic TLS blocks as
// roots; leak checking itself stays on, and our own thread-locals, linked into the executable, live in static
// TLS, which it still scans. A pointer held only in a run-time-loaded library's TLS could at worst show up as
// a leak, never hide one.
#if defined(__SANITIZE_ADDRESS__)
#define FRAMELIGHT_ASAN_DEFAULT_OPTIONS                                                                        \
    extern "C" const char *__asan_default_options()                                                            \
    {                                                                                                          \
        return "intercept_tls_get_addr=0";                                                                     \
    }
#else
#define FRAMELIGHT_ASAN_DEFAULT_OPTIONS
#endif
