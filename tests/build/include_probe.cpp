// One header, named by PROBE_HEADER, compiled with the include directories of
// one library: the include rules' probe.
#include PROBE_HEADER
