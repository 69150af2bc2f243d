// The engine's own blocks of the chain: those with no state beyond the chunk in hand.
#pragma once

#include "QuorvaneEngine/Chunk.h"

namespace quorvane
{
// Non-finite samples become silence and the rest are held within reach of the filters'
// arithmetic; leaves the input's peak and the driven input's.
struct InputConditioner final : ChainBlock
{
    void process (Chunk&) noexcept override;
};

// How far the clip stage pulled the chunk's peak down, measured against the mix dry.
struct ClipStageMeter final : ChainBlock
{
    void process (Chunk&) noexcept override;
};

// Clipped against dry, time-aligned, by the mix ramp.
struct DryMix final : ChainBlock
{
    void process (Chunk&) noexcept override;
};

// The bypass dry has passed the same latency as the output, so the crossfade is click-free;
// leaves the output's peak.
struct BypassCrossfade final : ChainBlock
{
    void process (Chunk&) noexcept override;
};
} // namespace quorvane
