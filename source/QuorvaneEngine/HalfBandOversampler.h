// 2x to 32x oversampling by a cascade of polyphase half-band FIR stages.
#pragma once

#include "QuorvaneEngine/Setup.h"

#include <array>
#include <vector>

namespace quorvane
{
// The filters are exactly the ones JUCE's dsp::Oversampling designs for its equiripple
// half-band FIR type at maximum quality (taken from JUCE's own design function), and the
// output matches it: the same linear-phase stages and the same fractional-delay allpass
// that makes the latency whole. Where JUCE runs each tap product sample by sample, this
// works in polyphase form: a half-band filter's every other tap is zero and the rest are
// symmetric, so each output is a short folded sum, computed for many outputs at once by
// the vector kernels.
class HalfBandOversampler
{
public:
    static constexpr int liveStages = 3; // up to 8x: JUCE's cascade, bit for bit
    static constexpr int maxStages = 5;  // 16x and 32x add stages of our own, for rendering

    // Designs all stages and starts with the setup's mode (if oversampled); allocates.
    void prepare (const Setup&);
    void reset() noexcept;

    // Uses the first `stages` stages (1 = 2x, 2 = 4x, 3 = 8x, 4 = 16x, 5 = 32x), from silence.
    void setStages (int stages) noexcept;

    // The latency of a cascade of `stages` stages in whole base-rate samples: as JUCE
    // reports it for the live cascades, by JUCE's rule for the longer ones.
    int getLatency (int stages) const noexcept;

    // Oversamples len base-rate samples of each channel; returns the oversampled channel c
    // (len << stages samples), to be processed in place before down().
    void up (const float* const* input, int channels, int len) noexcept;
    float* getOversampled (int channel) noexcept;
    void down (float* const* output, int channels, int len) noexcept;

private:
    // One 2x stage: the folded even-tap halves of the up and down filters and their centre taps.
    struct Stage
    {
        std::vector<float> upPairs, downPairs; // up pairs are doubled: the upsampler's gain of 2
        float upCentre = 0.0f, downCentre = 0.0f;
        int upSpan = 0, downSpan = 0;          // the centre tap's index (odd)
        // Per channel: the up filter's input line, the down filter's even- and odd-phase
        // lines, each holding its filter's history before the block in hand.
        std::vector<std::vector<float>> upLine, downEven, downOdd;
        std::vector<std::vector<float>> output; // this stage's upsampled output
        int maxInput = 0;
    };

    void upStage (Stage& stage, const float* input, int channel, int len) noexcept;
    void downStage (Stage& stage, const float* input, float* output, int channel, int len) noexcept;

    std::array<Stage, maxStages> stages;
    std::vector<float> scratch;

    // The first-order Thiran allpass JUCE adds for a whole-sample latency, per cascade length.
    std::array<float, maxStages + 1> allpassCoefficient {};
    std::array<bool, maxStages + 1> allpassUsed {};
    std::array<int, maxStages + 1> latencies {};
    std::vector<float> allpassInput, allpassOutput;

    int numChannels = 0;
    int activeStages = 1;
};
} // namespace quorvane
