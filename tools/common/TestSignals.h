// Test signals shared by the tests, the benchmark, the gallery and the renderer's demo.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quorvane::signals
{
juce::AudioBuffer<float> sine (int channels, int length, double rate, double freq, float amplitude, double phase = 0.0);

// Uniform white noise in [-amplitude, amplitude), the same for a given seed.
juce::AudioBuffer<float> noise (int channels, int length, float amplitude, juce::int64 seed = 7);

// The renderer's demonstration mix: 12 s at 48 kHz of drums, bass and chords at 124 BPM,
// stereo, peaking at -0.3 dBFS.
juce::AudioBuffer<float> demoMix();
constexpr double demoMixRate = 48000.0;

// Drums made of noise: stereo white-noise bursts, four per second, each decaying in about
// 40 ms, alternating loud and softer, at 48 kHz.
juce::AudioBuffer<float> noiseBurstDrums (double seconds, juce::int64 seed = 11);

// A tone (12 kHz unless given) with a 6 Hz tremolo (fully down to silence and back), stereo,
// at 48 kHz: near the Nyquist frequency, the hardest case for intersample peaks.
juce::AudioBuffer<float> tremoloTone (double seconds, double frequency = 12000.0);

// Material whose peaks hide between the samples, stereo at 48 kHz:
//  - drums whose hits start at full level within one sample, after silence (a kick that
//    starts at its crest, a noise snare, short hats), two hits a second;
//  - level steps: held levels that jump to other levels, signs and silence every 10 ms;
//  - a square wave, its edges a single sample wide;
//  - noise driven into a hard clip in bursts: flat tops and sharp edges.
juce::AudioBuffer<float> onsetDrums (double seconds, juce::int64 seed = 13);
juce::AudioBuffer<float> levelSteps (double seconds, juce::int64 seed = 17);
juce::AudioBuffer<float> squareWave (double seconds, double frequency);
juce::AudioBuffer<float> clippedNoiseBursts (double seconds, juce::int64 seed = 19);

// Endless program material at 48 kHz, one block at a time: a kick every half second, a
// bass line and a noisy top, the same on every channel.
class ProgramMaterial
{
public:
    explicit ProgramMaterial (juce::int64 seed) : random (seed) {}

    // Fills the block that starts at blockIndex * buffer.getNumSamples().
    void fill (juce::AudioBuffer<float>& buffer, int blockIndex, float level);

private:
    juce::Random random;
};
} // namespace quorvane::signals
