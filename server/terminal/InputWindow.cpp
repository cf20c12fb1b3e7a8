/*
 * The largest window ever reported serves as the baseline with nothing in flight. Once the stall
 * limit has passed, the bound stays off for good.
 */
#include "terminal/InputWindow.h"

#include <algorithm>

namespace brivane::server::terminal {

std::size_t InputWindow::allowance(std::size_t window, Clock::time_point now)
{
    m_largestWindow = std::max(m_largestWindow, window);
    if (window == 0 || m_unbounded)
        return window;
    // Example: with a largest window of 2048 KiB and 1948 KiB reported, 100 KiB is in flight, so
    // at most 28 KiB more may go now.
    const std::size_t inFlight = m_largestWindow - window;
    if (inFlight < maxInFlight) {
        m_heldSince.reset();
        return std::min(window, maxInFlight - inFlight);
    }
    if (!m_heldSince || window != m_heldAtWindow) { // held back now, or an adjust came meanwhile
        m_heldSince = now;
        m_heldAtWindow = window;
        return 0;
    }
    if (now - *m_heldSince < stallLimit)
        return 0;
    m_unbounded = true;
    return window;
}

} // namespace brivane::server::terminal
