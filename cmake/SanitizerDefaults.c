// SPDX-License-Identifier: GPL-3.0-or-later
/* Sanitizer options that every sanitized binary of the project carries itself, so a test
 * binary started by hand, the app run by the end-to-end driver and the fuzz replays all get
 * them, whatever ASAN_OPTIONS the caller sets (those are read after these and win).
 *
 * intercept_tls_get_addr=0: GCC 12's runtime intercepts __tls_get_addr to track dynamic TLS
 * blocks, and misreads one that happens to sit at a particular offset. LeakSanitizer's
 * thread stopper then crashes at exit ("Tracer caught signal 11"), by chance, and the more
 * threads a process has (llvmpipe's rasteriser, the X11 driver's) the likelier. Without the
 * interceptor the TLS of other threads is still scanned through their static TLS ranges;
 * pointers held only in dlopen'ed libraries' dynamic TLS are not, which none of ours are. */
const char *__asan_default_options(void);
const char *__asan_default_options(void) { return "intercept_tls_get_addr=0"; }
