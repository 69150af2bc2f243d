// Peak and loudness measurement of the renderer's input and output (BS.1770, libebur128).
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace render
{
// Loudness and peak figures of one signal.
struct Measurement
{
    double samplePeakDb = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
    double integratedLufs = -HUGE_VAL;
};

class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    bool isValid() const noexcept;
    void add (const juce::AudioBuffer<float>& buffer, int start, int count);
    Measurement read() const;

private:
    struct State; // libebur128's meter
    std::unique_ptr<State> state;
    int channels;
    std::vector<float> interleaved;
};
} // namespace render
