// The delta monitor.
#include "QuorvaneEngine/DeltaMonitor.h"
#include "QuorvaneEngine/DryAligner.h"

namespace quorvane
{
// Subtracts a delayed dry copy of the input from the processed signal, chunk by chunk. For an
// audible chunk the tap first replays input history if a path is behind, then feeds the input
// through the live path into `reference`, blending in the other path during a switch, and delays
// the result by the limiter's latency. process() later subtracts that same buffer, so it has to
// follow the tap on the same chunk. `running` tells both whether the filters and lines hold valid
// state; `live` picks one of two paths and `live ^ 1` is the one a switch prepares.
void DeltaMonitor::prepare (const Setup& setup)
{
    for (auto& path : paths)
    {
        path.oversampler.prepare (setup);
        path.extraLines.assign ((size_t) setup.channels, DelayRing (DryAligner::maxOversamplerDelay));
        path.current = false;
    }
    limiterLines.assign ((size_t) setup.channels, DelayRing (DryAligner::maxLimiterDelay));
    for (auto* buffer : { &reference, &incoming })
    {
        buffer->setSize (setup.channels, setup.maxBlock);
        buffer->clear();
    }
    historyCopy.setSize (setup.channels, DryAligner::maxOversamplerDelay);
    historyCopy.clear();
    maxChunk = setup.maxBlock;
    running = switching = false;
    live = 0;
    // Comes last because it reads maxChunk, `live` and the latencies the oversamplers worked out
    // above.
    setMode (setup.oversampling, 0, 0);
}

void DeltaMonitor::setPath (Path& path, int oversampling, int extraDelay) noexcept
{
    path.oversampling = oversampling;
    path.extraDelay = extraDelay;
    // setStages() clamps to at least one stage, so 0 (no oversampling) leaves the oversampler
    // alone and runPath() bypasses it.
    if (oversampling > 0)
        path.oversampler.setStages (oversampling);
    path.current = false;
}

void DeltaMonitor::setMode (int oversampling, int stageExtraDelay, int newLimiterDelay) noexcept
{
    switching = false;
    setPath (paths[(size_t) live], oversampling, stageExtraDelay);
    limiterDelay = newLimiterDelay;
    // The whole path and the limiter's line: the filters' span is twice their latency.
    const int oversamplerLatency = oversampling > 0 ? paths[(size_t) live].oversampler.getLatency (oversampling) : 0;
    // With latency 60, extra delay 10 and limiter delay 100 this is 120 + 10 + 100 + 64 = 294
    // samples. The cap leaves room for the chunk that recentInput() skips, as history and skip
    // share one ring.
    historySamples = std::min (2 * oversamplerLatency + stageExtraDelay + limiterDelay + 64,
                               DryAligner::maxOversamplerDelay - maxChunk);
    running = false;
}

void DeltaMonitor::beginSwitch (int oversampling, int stageExtraDelay) noexcept
{
    setPath (paths[(size_t) (live ^ 1)], oversampling, stageExtraDelay);
    const int oversamplerLatency = oversampling > 0 ? paths[(size_t) (live ^ 1)].oversampler.getLatency (oversampling) : 0;
    // Never shorter than before: if delta comes on during the switch, both paths are filled from
    // the same history.
    historySamples = std::min (std::max (historySamples, 2 * oversamplerLatency + stageExtraDelay + limiterDelay + 64),
                               DryAligner::maxOversamplerDelay - maxChunk);
    switching = true;
}

void DeltaMonitor::endSwitch() noexcept
{
    // Makes a repeated call harmless; a second flip would bring the old path back.
    if (! switching)
        return;
    live ^= 1;
    switching = false;
}

bool DeltaMonitor::needsHistory (const float* on, int len) const noexcept
{
    // The first and last fade values stand for the whole chunk, so len must be at least 1.
    const bool audible = on[0] > 0.0f || on[len - 1] > 0.0f;
    return audible && (! running || (switching && ! paths[(size_t) (live ^ 1)].current));
}

// Runs the history through the paths that are not up to date; starting afresh, the
// limiter's line is filled too.
void DeltaMonitor::catchUp (const float* const* history, int channels) noexcept
{
    // When already running, only the incoming path is replayed; the live path and the limiter's
    // lines hold valid state and must not see old input again.
    const bool fresh = ! running;
    if (fresh)
    {
        for (auto& path : paths)
        {
            path.oversampler.reset();
            for (auto& line : path.extraLines)
                line.clear();
            path.current = false;
        }
        for (auto& line : limiterLines)
            line.clear();
    }

    for (int done = 0; done < historySamples;)
    {
        // The work buffers hold maxChunk samples, so 294 samples at a maxChunk of 128 go through
        // as 128, 128 and 38.
        const int len = std::min (maxChunk, historySamples - done);
        const float* chunk[maxChannels] {};
        for (int c = 0; c < channels; ++c)
            chunk[c] = history[c] + done;
        for (int k = 0; k < 2; ++k)
        {
            auto& path = paths[(size_t) k];
            const bool needed = k == live || switching;
            if (needed && ! path.current)
                runPath (path, chunk, channels, len, k == live ? reference : incoming);
        }
        if (fresh)
            for (int c = 0; c < channels; ++c)
                limiterLines[(size_t) c].delay (reference.getReadPointer (c), reference.getWritePointer (c), len, limiterDelay);
        done += len;
    }

    // Set after the loop, since marking a path current inside it would stop its replay after the
    // first piece.
    for (int k = 0; k < 2; ++k)
        paths[(size_t) k].current = paths[(size_t) k].current || k == live || switching;
    running = true;
}

void DeltaMonitor::ReferenceTap::process (Chunk& chunk) noexcept
{
    const float* on = chunk.ramps[Glide::delta];
    // The skip keeps the present chunk out of the history; captureReference() feeds it next, and
    // it would otherwise pass through the filters twice.
    if (delta.needsHistory (on, chunk.length))
        delta.catchUpFrom (chunk.history, chunk.channels, chunk.length);
    delta.captureReference (chunk.samples, chunk.channels, chunk.length, on, chunk.switchFade);
}

void DeltaMonitor::catchUpFrom (const InputHistory& input, int channels, int skip) noexcept
{
    const float* recent[maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        input.recentInput (c, historyCopy.getWritePointer (c), historySamples, skip);
        recent[c] = historyCopy.getReadPointer (c);
    }
    catchUp (recent, channels);
}

void DeltaMonitor::runPath (Path& path, const float* const* input, int channels, int len, juce::AudioBuffer<float>& out) noexcept
{
    if (path.oversampling > 0)
    {
        path.oversampler.up (input, channels, len);
        // Nothing touches the samples between up() and down(), so only the filtering and its delay
        // remain.
        path.oversampler.down (out.getArrayOfWritePointers(), channels, len);
        for (int c = 0; c < channels; ++c)
            path.extraLines[(size_t) c].delay (out.getReadPointer (c), out.getWritePointer (c), len, path.extraDelay);
        return;
    }
    for (int c = 0; c < channels; ++c)
        path.extraLines[(size_t) c].delay (input[c], out.getWritePointer (c), len, path.extraDelay);
}

void DeltaMonitor::feed (const float* const* input, int channels, int len, const float* switchFade) noexcept
{
    runPath (paths[(size_t) live], input, channels, len, reference);
    if (switching && switchFade != nullptr)
    {
        runPath (paths[(size_t) (live ^ 1)], input, channels, len, incoming);
        for (int c = 0; c < channels; ++c)
        {
            auto* r = reference.getWritePointer (c);
            const auto* n = incoming.getReadPointer (c);
            // A fade of 0.25 between 0.2 and 0.6 gives 0.3.
            for (int i = 0; i < len; ++i)
                r[i] += switchFade[i] * (n[i] - r[i]);
        }
    }
    // Delaying after the blend lets one line per channel serve both paths.
    for (int c = 0; c < channels; ++c)
        limiterLines[(size_t) c].delay (reference.getReadPointer (c), reference.getWritePointer (c), len, limiterDelay);
}

void DeltaMonitor::captureReference (const float* const* input, int channels, int len, const float* on, const float* switchFade) noexcept
{
    const bool audible = on[0] > 0.0f || on[len - 1] > 0.0f;
    if (! audible)
    {
        // The paths are no longer fed from here, so their state goes stale; clearing the flag
        // forces a full catch-up when delta is next audible.
        running = false;
        return;
    }
    if (running)
        feed (input, channels, len, switchFade);
}

void DeltaMonitor::process (float* const* samples, int channels, int len, const float* on) noexcept
{
    if (! running || (on[0] == 0.0f && on[len - 1] == 0.0f))
        return;

    for (int c = 0; c < channels; ++c)
    {
        const auto* dry = reference.getReadPointer (c);
        // With output 0.8 and reference 0.6, a fade of 0.5 leaves 0.5 and a fade of 1 leaves 0.2.
        for (int i = 0; i < len; ++i)
            samples[c][i] -= on[i] * dry[i];
    }
}
} // namespace quorvane
