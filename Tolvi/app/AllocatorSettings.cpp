#include "Tolvi/app/AllocatorSettings.h"

#include <malloc.h>

namespace tolvi {

void applyAllocatorSettings()
{
    // Setting the threshold also keeps the trim threshold at its starting value (128 KB).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace tolvi
