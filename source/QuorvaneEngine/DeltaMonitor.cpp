// The delta monitor.
#include "QuorvaneEngine/DeltaMonitor.h"

namespace quorvane
{
void DeltaMonitor::prepare (const Setup& setup)
{
    transparentPath.prepare (setup);
    aligner.prepare (setup);
    for (auto* buffer : { &reference, &scratch })
    {
        buffer->setSize (setup.channels, setup.maxBlock);
        buffer->clear();
    }
    osMode = setup.osMode;
    running = false;
}

void DeltaMonitor::setMode (int mode, int stageExtraDelay, int limiterDelay) noexcept
{
    osMode = mode;
    if (osMode > 0)
        transparentPath.setStages (osMode);
    aligner.setDelays (stageExtraDelay, limiterDelay);
    running = false;
}

void DeltaMonitor::captureReference (const float* const* input, int channels, int len, const float* on) noexcept
{
    const bool audible = on[0] > 0.0f || on[len - 1] > 0.0f;
    if (! audible || osMode == 0)
    {
        running = false;
        return;
    }
    if (! running)
    {
        transparentPath.reset();
        aligner.reset();
        running = true;
    }

    transparentPath.up (input, channels, len);
    float* filtered[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        filtered[c] = scratch.getWritePointer (c);
    transparentPath.down (filtered, channels, len);
    for (int c = 0; c < channels; ++c)
        aligner.process (c, filtered[c], filtered[c], reference.getWritePointer (c), len);
}

void DeltaMonitor::process (float* const* samples, int channels, int len, const float* on,
                            const float* const* bypassDry) noexcept
{
    if (on[0] == 0.0f && on[len - 1] == 0.0f)
        return;

    for (int c = 0; c < channels; ++c)
    {
        const auto* dry = osMode == 0 ? bypassDry[c] : reference.getReadPointer (c);
        for (int i = 0; i < len; ++i)
            samples[c][i] -= on[i] * dry[i];
    }
}
} // namespace quorvane
