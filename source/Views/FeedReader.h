// How the views read the engine's peak feed.
#pragma once

#include "QuorvaneEngine/PeakFeed.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace views
{
// Level in dB for display, floored at -120 dB (silence included).
inline float levelDb (float linear)
{
    return linear > 0.0f ? std::max (20.0f * std::log10 (linear), -120.0f) : -120.0f;
}

// Hands every peak frame published since readPosition to fn, oldest first, and moves
// readPosition to the feed's count. A reader more than maxPending frames behind jumps
// ahead and keeps only the newest `keep`. Counts compare by unsigned 32-bit difference, so
// the counter's wrap is harmless. Returns how many frames were pending after any jump.
template <typename Fn>
uint32_t drainPeakFrames (const quorvane::PeakFeed& feed, uint32_t& readPosition, uint32_t maxPending, uint32_t keep, Fn&& fn)
{
    const uint32_t count = feed.getWriteCount();
    uint32_t pending = count - readPosition;
    if (pending > maxPending)
    {
        readPosition = count - keep;
        pending = keep;
    }
    for (; readPosition != count; ++readPosition)
        fn (feed.readFrame (readPosition));
    return pending;
}
// A view repaints only when what it draws changes: true (and remembered) when `look`
// differs from the look last painted.
template <typename Look>
bool lookChanged (std::optional<Look>& painted, Look look)
{
    if (painted.has_value() && *painted == look)
        return false;
    painted = std::move (look);
    return true;
}
} // namespace views
