/*
 * Keeps the one installed test injector in an atomic pointer, where null means none.
 */
#include "files/FileFaults.h"

#include <atomic>

namespace FileFaults {

namespace {
std::atomic<Injector *> g_injector {nullptr};
}

void install(Injector *injector)
{
    g_injector.store(injector);
}

Injector *installed()
{
    return g_injector.load(std::memory_order_relaxed);
}

} // namespace FileFaults
