/* Exports only two of the decoding library's entry points. */
#include <stdint.h>
__attribute__((visibility("default"))) void set_debug_build(int64_t flag) { (void)flag; }
__attribute__((visibility("default"))) int64_t GetDataFeedTaskStatus(void) { return 0; }
