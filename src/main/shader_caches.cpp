#include "main/shader_caches.h"

#include <stdlib.h>

namespace brisko {

void keep_shader_caches_off_disk() {
    // Only where nobody chose otherwise.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ::setenv("QT_DISABLE_SHADER_DISK_CACHE", "1", 0);
}

}  // namespace brisko
