// The shared test signals.
#include "common/TestSignals.h"

#include <cmath>

namespace quorvane::signals
{
// The phase is in radians. It is worked out afresh from the sample index, so no rounding error
// builds up over a long signal, and every channel gets the same samples.
juce::AudioBuffer<float> sine (int channels, int length, double rate, double freq, float amplitude, double phase)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate + phase));
    return b;
}

// One generator fills the channels one after another, so they differ from each other while the
// first stays the same whatever the channel count.
juce::AudioBuffer<float> noise (int channels, int length, float amplitude, juce::int64 seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (r.nextFloat() * 2.0f - 1.0f));
    return b;
}

juce::AudioBuffer<float> demoMix()
{
    constexpr double sr = demoMixRate;
    constexpr int length = (int) (sr * 12.0);
    juce::AudioBuffer<float> mix (2, length);
    mix.clear();

    // A fixed seed makes every call return the same mix. The snare draws only on its own beats and
    // the hat on every sample, so adding or moving a draw changes all the noise after it.
    juce::Random random (20261216);
    const double beat = 60.0 / 124.0;
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        // Time since the last beat, which restarts the kick and snare. The kick's phase is the
        // integral of a frequency falling from 135 Hz towards 45 Hz with a time constant of 30 ms.
        const double inBeat = std::fmod (t, beat);
        const int beatIndex = (int) (t / beat);

        // Kick on every beat: a falling sine with a click.
        const double kick = std::sin (twoPi * (45.0 * inBeat + 90.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03))))
                            * std::exp (-inBeat / 0.18);
        // Snare on beats 2 and 4: noise and a tone.
        const double snare = (beatIndex % 2 == 1)
                                 ? (random.nextDouble() * 2.0 - 1.0) * 0.7 * std::exp (-inBeat / 0.07)
                                       + 0.3 * std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat / 0.05)
                                 : 0.0;
        // Hats on off-beats.
        const double half = std::fmod (t, beat * 0.5);
        // The envelope restarts every half beat, so a hat sounds on the beat as well as between
        // beats.
        const double hat = (random.nextDouble() * 2.0 - 1.0) * 0.25 * std::exp (-half / 0.02);
        // Bass and chords following a four-bar progression.
        static const double roots[] = { 55.0, 43.65, 49.0, 41.2 };
        // Each root lasts four beats: beat 5 gives 5 / 4 = 1, so 43.65 Hz, and beat 16 returns to
        // 55 Hz.
        const double root = roots[(beatIndex / 4) % 4];
        // The tanh flattens the sine's crests, which adds odd harmonics and holds the bass within
        // about 0.48.
        const double bass = 0.5 * std::tanh (2.0 * std::sin (twoPi * root * t));
        double chord = 0.0;
        // Over a 55 Hz root these give 220, 277.2, 330 and 440 Hz, a major chord. The ratio also
        // serves as a phase offset, so the tones do not start in step.
        for (double ratio : { 4.0, 5.04, 6.0, 8.0 })
            chord += std::sin (twoPi * root * ratio * t + ratio);
        chord *= 0.08 * (0.6 + 0.4 * std::sin (twoPi * 0.25 * t));

        // Only hats and chords differ between the sides, both louder on the left; the rest sits in
        // the centre.
        mix.setSample (0, i, (float) (kick * 0.9 + snare * 0.8 + hat * 0.9 + bass + chord * 1.1));
        mix.setSample (1, i, (float) (kick * 0.9 + snare * 0.8 + hat * 0.6 + bass + chord * 0.9));
    }

    // The peak is taken over both channels and one gain is applied to both, which keeps the stereo
    // balance.
    const float peak = mix.getMagnitude (0, length);
    mix.applyGain (peak > 0 ? 0.966f / peak : 1.0f); // -0.3 dBFS
    return mix;
}

juce::AudioBuffer<float> noiseBurstDrums (double seconds, juce::int64 seed)
{
    constexpr double sr = 48000.0;
    const int length = (int) (seconds * sr);
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (seed);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        const int hit = (int) (t * 4.0);
        // At t = 0.6 the hit is number 2, a loud one, and 0.1 s old, so its envelope has fallen to
        // about 0.08.
        const double sinceHit = t - hit / 4.0;
        const double envelope = (hit % 2 == 0 ? 1.0 : 0.6) * std::exp (-sinceHit / 0.04);
        // A separate draw per channel makes the noise differ between the sides under one shared
        // envelope.
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) (envelope * (r.nextDouble() * 2.0 - 1.0)));
    }
    return b;
}

juce::AudioBuffer<float> tremoloTone (double seconds, double frequency)
{
    constexpr double sr = 48000.0;
    const int length = (int) (seconds * sr);
    juce::AudioBuffer<float> b (2, length);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sr;
        // At 12 kHz the samples meet the sine at only four phases, and the 0.3 offset keeps them
        // off its crest: they reach 0.955 of the tremolo level while the wave between them reaches
        // all of it.
        const double v = std::sin (twoPi * frequency * t + 0.3) * (0.5 + 0.5 * std::sin (twoPi * 6.0 * t));
        b.setSample (0, i, (float) v);
        b.setSample (1, i, (float) v);
    }
    return b;
}

juce::AudioBuffer<float> onsetDrums (double seconds, juce::int64 seed)
{
    constexpr double sr = 48000.0;
    const int length = (int) (seconds * sr);
    juce::AudioBuffer<float> b (2, length);
    // The gaps between hits are never written, so they need clearing here.
    b.clear();
    juce::Random r (seed);
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Kicks fill 12000 samples from 2400, and snares 9600 from 14400, so the two never overlap and
    // can overwrite the buffer.
    for (int start = 2400; start < length; start += 24000)
        for (int i = start; i < std::min (length, start + 12000); ++i)
        {
            const double t = (i - start) / sr;
            // A cosine starts at its crest, so the first sample of the hit is already 1.
            const double kick = std::cos (twoPi * 52.0 * t) * std::exp (-t / 0.15);
            b.setSample (0, i, (float) kick);
            b.setSample (1, i, (float) kick);
        }
    for (int start = 14400; start < length; start += 24000)
        for (int i = start; i < std::min (length, start + 9600); ++i)
        {
            const double t = (i - start) / sr;
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, (float) ((r.nextDouble() * 2.0 - 1.0) * std::exp (-t / 0.06)));
        }
    // Hats fall on top of kicks and snares, so they are added, and only after both have been
    // written.
    for (int start = 8400; start < length; start += 6000)
        for (int i = start; i < std::min (length, start + 1200); ++i)
        {
            const double t = (i - start) / sr;
            // The sign flips on every sample, which puts the hat's energy near the Nyquist
            // frequency; the random factor, 0.5 to 1, changes only its size.
            const double hat = (i % 2 == 0 ? 0.7 : -0.7) * (r.nextDouble() * 0.5 + 0.5) * std::exp (-t / 0.008);
            for (int c = 0; c < 2; ++c)
                b.addSample (c, i, (float) hat);
        }
    return b;
}

juce::AudioBuffer<float> levelSteps (double seconds, juce::int64 seed)
{
    const int length = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (seed);
    const float levels[] = { 1.0f, -1.0f, 0.5f, -0.7f, 0.0f, 0.9f, -0.3f };
    float level = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        // Sample 0 draws a level too, so the initial zero is never heard. A draw may repeat the
        // current level, which then holds for another 10 ms.
        if (i % 480 == 0)
            level = levels[r.nextInt ((int) std::size (levels))];
        b.setSample (0, i, level);
        b.setSample (1, i, -level);
    }
    return b;
}

juce::AudioBuffer<float> squareWave (double seconds, double frequency)
{
    constexpr double sr = 48000.0;
    const int length = (int) (seconds * sr);
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        // The 0.01 keeps samples off the edges: at 1000 Hz sample 24 would land on exactly half a
        // cycle, where rounding could pick either side, and now lands on 0.51.
        const float v = std::fmod (i * frequency / sr + 0.01, 1.0) < 0.5 ? 0.9f : -0.9f;
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

juce::AudioBuffer<float> clippedNoiseBursts (double seconds, juce::int64 seed)
{
    constexpr double sr = 48000.0;
    const int length = (int) (seconds * sr);
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (seed);
    for (int i = 0; i < length; ++i)
    {
        // Three bursts a second, each on for 40% of its third: about 133 ms of noise, then 200 ms
        // of silence. With a gain of 3, about two thirds of the noise samples end up on the clip.
        const bool on = std::fmod (i / sr * 3.0, 1.0) < 0.4;
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, on ? (float) juce::jlimit (-1.0, 1.0, 3.0 * (r.nextDouble() * 2.0 - 1.0)) : 0.0f);
    }
    return b;
}

void ProgramMaterial::fill (juce::AudioBuffer<float>& buffer, int blockIndex, float level)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Time follows from the block index, so successive calls must use one buffer size or the
        // material jumps. The noise instead carries on from the previous call, so a repeatable
        // result also needs the same order of blocks.
        const double t = (blockIndex * buffer.getNumSamples() + i) / 48000.0;
        const double beat = std::fmod (t, 0.5);
        // The three parts add up to at most 1.5 before the level is applied, so a level of 0.6
        // keeps the result within 0.9.
        const double v = std::sin (2 * juce::MathConstants<double>::pi * 55.0 * beat) * std::exp (-beat / 0.12)
                         + 0.35 * std::sin (2 * juce::MathConstants<double>::pi * 110.0 * t)
                         + 0.15 * (random.nextDouble() * 2 - 1) * (0.5 + 0.5 * std::sin (t * 3.0));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, (float) (level * v));
    }
}
} // namespace quorvane::signals
