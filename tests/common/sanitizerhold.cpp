// Sanitizer builds only (see CMakeLists.txt): the test program holds the pixel library
// that the module brings with cairo. Its constructor builds tables that it keeps in a
// global; when a test unloads the module, the library went with it and LeakSanitizer
// reported the tables as lost. Held here, they stay reachable to the end.
#include <pixman.h>

namespace {
[[maybe_unused]] const int heldPixmanVersion = pixman_version ();
}
