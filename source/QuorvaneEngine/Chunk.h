// What every block of the chain sees of the chunk in hand, and the one way a block takes it.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/PeakFrame.h"
#include "QuorvaneEngine/SettingRamps.h"

namespace quorvane
{
struct LoudnessBlock;

// The input's recent history, from which a path coming in is brought up to date.
class InputHistory
{
public:
    // The input's last len samples on a channel before its last `skip`.
    virtual void recentInput (int channel, float* out, int len, int skip) const noexcept = 0;

protected:
    ~InputHistory() = default;
};

struct Chunk
{
    Chunk (float* const* s, int channelCount, int len, const ClipperSettings& set, const SettingRamps& r, const float* fade,
           const InputHistory& input) noexcept
        : samples (s), channels (channelCount), length (len), settings (set), ramps (r), switchFade (fade), history (input)
    {
    }

    // The samples, per channel, worked on in place.
    float* const* samples;
    int channels, length;
    const ClipperSettings& settings;
    const SettingRamps& ramps;
    // How far a switch of the clip stage has faded, per sample (nullptr: not switching).
    const float* switchFade;
    const InputHistory& history;

    // Taps: what a block leaves for the blocks after it.
    const float* const* mixDry = nullptr;    // the dry input, lined up with the clip stage's output
    const float* const* bypassDry = nullptr; // the dry input, lined up with the chain's output
    float peakLimit = 1.0f;                  // the level the limiter held the output's peaks to
    const LoudnessBlock* closedLoudness = nullptr; // the loudness block this chunk closed, if any
    PeakFrame peaks;                         // what the meters and the scope read of the chunk
};

// A block of the chain: it takes the chunk in hand and leaves its taps on it.
class ChainBlock
{
public:
    virtual void process (Chunk&) noexcept = 0;

protected:
    ~ChainBlock() = default;
};
} // namespace quorvane
