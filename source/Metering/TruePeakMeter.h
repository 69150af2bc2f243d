// True peak of a whole signal, as a long 16x reconstruction reads it.
#pragma once

#include "QuorvaneEngine/TruePeakInterpolator.h"

#include <vector>

namespace quorvane
{
// Streams any number of samples through the limiter's intersample interpolator at its full
// length (64 taps per phase) and keeps the largest reading, the samples included. The signal
// is taken as silence before its start and after its end, so an edge reads as it would
// played. Everything is sized in the constructor; add() never allocates.
class TruePeakMeter
{
public:
    // Up to maxChannels channels.
    TruePeakMeter (int channels, int blockLength = 4096);

    // channelData[c][start .. start + count) for each of the constructor's channels.
    void add (const float* const* channelData, int start, int count) noexcept;

    // The largest reading (linear), the end of the signal included. Adding after it goes on
    // from where the signal stood, as if it had not been called.
    float read() const noexcept;

private:
    float readUpTo (std::vector<std::vector<float>>& lines, int& filled, float peakSoFar) const noexcept;

    int channels, blockLength, behind, tail;
    mutable TruePeakInterpolator interpolator;
    // Each line: `behind` samples already read, then samples waiting for `tail` more.
    std::vector<std::vector<float>> lines;
    mutable std::vector<std::vector<float>> ending;
    mutable std::vector<float> peaks;
    int filled = 0;
    float peak = 0.0f;
};
} // namespace quorvane
