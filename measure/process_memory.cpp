#include "process_memory.h"

#include <fstream>

#include <unistd.h>  // sysconf: the page size

namespace meter::measure {

long residentKib()
{
    // statm's second field: resident pages, the same count as VmRSS.
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0;
    long residentPages = 0;
    if (!(statm >> sizePages >> residentPages))
        return -1;
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace meter::measure
