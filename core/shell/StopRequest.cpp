/*
 * A process-wide atomic flag: Request sets it, Requested reads it, Clear resets it.
 */
#include "core/shell/StopRequest.h"

#include <atomic>

namespace {
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

namespace StopRequest {

void Request()
{
    g_requested.store(true);
}

bool Requested()
{
    return g_requested.load();
}

void Clear()
{
    g_requested.store(false);
}

} // namespace StopRequest
