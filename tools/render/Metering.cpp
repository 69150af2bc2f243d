// Peak and loudness measurement through libebur128.
#include "render/Metering.h"

#include <ebur128.h>

namespace render
{
namespace
{
// Maps linear amplitude to decibels: 1.0 gives 0 dB, 0.5 about -6.02 dB. Zero, negative values and
// NaN fail the test and become -HUGE_VAL without reaching the logarithm.
double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL;
}

} // namespace

struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;
    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

LoudnessMeter::LoudnessMeter (int channelCount, double sampleRate)
    : state (std::make_unique<State>()), channels (channelCount)
{
    // libebur128 takes a whole number of Hz, hence the rounding. A failed init leaves null here,
    // so isValid() has to be checked before add() or read().
    state->meter = ebur128_init ((unsigned) channelCount, (unsigned long) std::lround (sampleRate),
                                 EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isValid() const noexcept
{
    return state->meter != nullptr;
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    interleaved.resize ((size_t) (count * channels));
    // libebur128 expects whole frames, channel after channel: in stereo, frame 3 fills indices 6
    // and 7.
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, start + i);
    ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) count);
}

Measurement LoudnessMeter::read() const
{
    Measurement m;
    double samplePeak = 0, truePeak = 0, loudness = -HUGE_VAL;
    for (int c = 0; c < channels; ++c)
    {
        // Peaks stay linear while the loudest channel is sought; a channel whose query fails adds
        // nothing.
        double v = 0;
        if (ebur128_sample_peak (state->meter, (unsigned) c, &v) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, v);
        if (ebur128_true_peak (state->meter, (unsigned) c, &v) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, v);
    }
    if (ebur128_loudness_global (state->meter, &loudness) != EBUR128_SUCCESS)
        loudness = -HUGE_VAL;

    m.samplePeakDb = toDb (samplePeak);
    m.truePeakDb = toDb (truePeak);
    // Anything not finite, including the result for silence, is reported as -HUGE_VAL.
    m.integratedLufs = std::isfinite (loudness) ? loudness : -HUGE_VAL;
    return m;
}
} // namespace render
