// The DC filter: a first-order high-pass at 5 Hz, one state pair per channel.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane
{
// y[n] = x[n] - x[n-1] + R y[n-1] with R = exp (-2 pi 5 Hz / fs): a zero at DC and a pole
// just inside it, so the corner sits at 5 Hz, below anything musical, while the offset an
// asymmetric input leaves behind decays with a 32 ms time constant.
class DcBlocker : public ChainBlock
{
public:
    static constexpr double twoPiCorner = 31.41592653589793; // 2 pi x 5 Hz

    void prepare (const Setup& setup)
    {
        coefficient = (float) std::exp (-twoPiCorner / setup.sampleRate);
        previousInput.assign ((size_t) setup.channels, 0.0f);
        previousOutput.assign ((size_t) setup.channels, 0.0f);
    }

    void reset() noexcept
    {
        std::fill (previousInput.begin(), previousInput.end(), 0.0f);
        std::fill (previousOutput.begin(), previousOutput.end(), 0.0f);
    }

    // The chunk, channel by channel, filtered while the DC filter is on.
    void process (Chunk& chunk) noexcept override
    {
        int c = 0;
        for (; c + 1 < chunk.channels; c += 2)
            processPair (chunk.samples[c], chunk.samples[c + 1], chunk.length, c, chunk.settings.dcFilter);
        for (; c < chunk.channels; ++c)
            process (chunk.samples[c], chunk.length, c, chunk.settings.dcFilter);
    }

    // Filters x in place when `on`; the state follows the signal either way, so switching
    // the filter on later starts from the present instead of a stale past.
    void process (float* x, int len, int channel, bool on) noexcept
    {
        float x1 = previousInput[(size_t) channel];
        float y1 = previousOutput[(size_t) channel];

        for (int i = 0; i < len; ++i)
        {
            const float w = x[i];
            const float y = y1 * coefficient + (w - x1);
            x[i] = on ? y : w;
            x1 = w;
            y1 = y;
        }
        keep (channel, x1, y1);
    }

    // Channels c and c + 1 as process() does each: the two recursions side by side, so each
    // one's latency hides the other's.
    void processPair (float* a, float* b, int len, int c, bool on) noexcept
    {
        float xa = previousInput[(size_t) c], ya = previousOutput[(size_t) c];
        float xb = previousInput[(size_t) c + 1], yb = previousOutput[(size_t) c + 1];
        for (int i = 0; i < len; ++i)
        {
            const float wa = a[i], wb = b[i];
            const float na = ya * coefficient + (wa - xa), nb = yb * coefficient + (wb - xb);
            a[i] = on ? na : wa;
            b[i] = on ? nb : wb;
            xa = wa;
            xb = wb;
            ya = na;
            yb = nb;
        }
        keep (c, xa, ya);
        keep (c + 1, xb, yb);
    }

    float getCoefficient() const noexcept { return coefficient; }

private:
    void keep (int channel, float x1, float y1) noexcept
    {
        // The blocker is the one recursive state in the chain: should anything non-finite
        // ever reach it, it starts afresh instead of holding the channel silent for good.
        if (! std::isfinite (y1) || ! std::isfinite (x1))
            x1 = y1 = 0.0f;
        previousInput[(size_t) channel] = x1;
        previousOutput[(size_t) channel] = y1;
    }

    float coefficient = 0.0f;
    std::vector<float> previousInput, previousOutput;
};
} // namespace quorvane
