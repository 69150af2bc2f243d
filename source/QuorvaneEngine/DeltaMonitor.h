// Delta: what the clipper adds and removes, the output minus a dry reference that has taken
// the same path through the oversampling filters and delays.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/DelayRing.h"
#include "QuorvaneEngine/HalfBandOversampler.h"
#include "QuorvaneEngine/Setup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace quorvane
{
// The reference is the input through the same up- and downsampling filters as the clip stage
// (none at 1x), its further delay and the limiter's, so a signal the clipper leaves alone
// cancels to the last bit. It runs only while delta is audible; when it comes on, and when
// the clip stage switches, the paths are brought up to date from the input's history, and
// during a switch the reference fades from the old path to the new one with the stage.
class DeltaMonitor : public ChainBlock
{
public:
    void prepare (const Setup&);
    void reset() noexcept { running = false; }
    // The clip stage's mode, its delay beyond its oversampler's and the limiter's delay.
    void setMode (int oversampling, int stageExtraDelay, int limiterDelay) noexcept;
    // The path a switch fades to, until endSwitch().
    void beginSwitch (int oversampling, int stageExtraDelay) noexcept;
    void endSwitch() noexcept;

    // Whether captureReference() needs the input history first: delta is becoming audible,
    // or a switch began while it was.
    bool needsHistory (const float* on, int len) const noexcept;
    // How many samples of history bring every path up to date.
    int historyLength() const noexcept { return historySamples; }
    // history: per channel, historyLength() samples ending just before the chunk in hand.
    void catchUp (const float* const* history, int channels) noexcept;

    // Before the clip stage works in place: the chunk's input, the delta fade per sample and
    // the switch fade (nullptr when not switching).
    void captureReference (const float* const* input, int channels, int len, const float* on, const float* switchFade) noexcept;
    // After the limiter: output minus the reference times the fade.
    void process (float* const* samples, int channels, int len, const float* on) noexcept;

    // Its two places in the chain: the reference, taken before the clip stage (brought up to
    // date from the input's history first when it needs it), and the delta, after the limiter.
    class ReferenceTap final : public ChainBlock
    {
    public:
        explicit ReferenceTap (DeltaMonitor& d) : delta (d) {}
        void process (Chunk&) noexcept override;

    private:
        DeltaMonitor& delta;
    };
    void process (Chunk& chunk) noexcept override
    {
        process (chunk.samples, chunk.channels, chunk.length, chunk.ramps[Glide::delta]);
    }

private:
    struct Path
    {
        HalfBandOversampler oversampler;
        std::vector<DelayRing> extraLines;
        int oversampling = 0, extraDelay = 0;
        bool current = false; // brought up to date since it was last set
    };

    void setPath (Path&, int oversampling, int extraDelay) noexcept;
    void runPath (Path&, const float* const* input, int channels, int len, juce::AudioBuffer<float>& out) noexcept;
    void feed (const float* const* input, int channels, int len, const float* switchFade) noexcept;
    // Catches up from the input's history before the last `skip` samples.
    void catchUpFrom (const InputHistory&, int channels, int skip) noexcept;

    std::array<Path, 2> paths;
    int live = 0;
    bool switching = false;
    std::vector<DelayRing> limiterLines;
    int limiterDelay = 0;
    int maxChunk = 0, historySamples = 0;
    juce::AudioBuffer<float> reference, incoming, historyCopy;
    bool running = false;
};
} // namespace quorvane
