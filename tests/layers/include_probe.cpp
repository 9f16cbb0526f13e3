// Compiled by the layering tests, once per case, with ZUZ_PROBE_HEADER naming
// the header a source of some layer tries to include.
#include ZUZ_PROBE_HEADER
