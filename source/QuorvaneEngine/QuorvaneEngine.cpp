#include "QuorvaneEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double oversamplerMaxDelay = 4096.0;
constexpr int limiterDryMaxDelay = 1024;
constexpr int detectionOffset = 12;       // the limiter decides on the sample 12 steps back
constexpr float truePeakMargin = 0.0171300173f; // target 0.15 dB under the ceiling with true peak on

// Inputs are held within 120 dB above full scale: far beyond any real signal, and far
// below where the oversamplers' arithmetic could overflow into infinities and NaNs.
constexpr float inputBound = 1.0e6f;

inline float clampToLevel (float x, float level) noexcept
{
    return x > level ? level : (x < -level ? -level : x);
}

void resizeRamp (std::vector<float>& ramp, int size, float fill)
{
    ramp.assign ((size_t) size, fill);
}
} // namespace

QuorvaneEngine::QuorvaneEngine() = default;
QuorvaneEngine::~QuorvaneEngine() = default;

//==============================================================================
void TruePeakInterpolator::computeTable()
{
    auto besselI0 = [] (double y)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= y / ((double) k * (double) k);
            sum += term;
        }
        return sum;
    };

    const double i0Beta = besselI0 (6.25);

    for (auto& row : table)
        row.fill (0.0f);

    for (int r = 1; r <= rows; ++r)
    {
        const double f = r * 0.125;
        std::array<double, taps> weights {};
        double sum = 0.0;

        for (int j = 0; j < taps; ++j)
        {
            const double t = 12.0 - j - f;
            if (std::abs (t) >= 12.0)
                continue;

            const double ratio = t / 12.0;
            const double y = std::pow (5.0 * std::sqrt (1.0 - ratio * ratio), 2.0) * 0.25;
            const double window = besselI0 (y) / i0Beta;
            const double sinc = std::abs (t) < 1e-9 ? 1.0 : std::sin (juce::MathConstants<double>::pi * t)
                                                                / (juce::MathConstants<double>::pi * t);
            weights[(size_t) j] = window * sinc;
            sum += weights[(size_t) j];
        }

        for (int j = 0; j < taps; ++j)
            table[(size_t) j][(size_t) r - 1] = (float) (weights[(size_t) j] / sum);
    }
}

//==============================================================================
float QuorvaneEngine::clipSample (float x, ClipCurve curve, float knee) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const float k = knee < 0.001f ? 0.001f : (knee > 1.0f ? 1.0f : knee);
    const float a = std::abs (x);

    if (a <= 1.0f - k)
        return x;

    const float u = (a - (1.0f - k)) / k;
    float s;

    switch (curve)
    {
        case ClipCurve::Silk:
            s = std::atan (u * 1.5707964f) * 0.63661975f;
            break;
        case ClipCurve::Punch:
            if (u >= 1.5f)
                s = 1.0f;
            else
            {
                const float w = u / 1.5f;
                s = 1.5f * w - 0.5f * w * w * w;
            }
            break;
        case ClipCurve::Crisp:
            if (u <= 0.85f)
                s = u;
            else if (u >= 1.15f)
                s = 1.0f;
            else
                s = u + (u - 0.85f) * (u - 0.85f) / -0.5999999f;
            break;
        case ClipCurve::Warm:
            s = u / (1.0f + u);
            break;
        case ClipCurve::Velour:
        default:
            s = 1.0f - std::exp (-u);
            break;
    }

    const float y = k * s + (1.0f - k);
    return x < 0.0f ? -y : y;
}

float QuorvaneEngine::transfer (float input, ClipCurve curve, float knee, float driveDb,
                                float ceilingDb, float mix, float thresholdDb) noexcept
{
    const float drive = decibelsToGain (driveDb);
    const float ceiling = decibelsToGain (ceilingDb);
    const float threshold = decibelsToGain (std::min (thresholdDb, 0.0f));

    const float y = clipSample (drive * input / threshold, curve, knee);
    const float wet = y * threshold * ceiling;
    const float out = input + mix * (wet - input);
    const float level = ceiling * threshold;
    return std::isfinite (out) ? clampToLevel (out, level) : 0.0f;
}

//==============================================================================
void QuorvaneEngine::prepare (double newSampleRate, int samplesPerBlock, int channelCount)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = std::max (1, samplesPerBlock);
    numChannels = juce::jlimit (1, 8, channelCount);

    for (size_t stages = 1; stages <= 3; ++stages)
    {
        oversamplers[stages - 1] = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) numChannels, stages,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversamplers[stages - 1]->initProcessing ((size_t) maxBlockSize);
    }

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };
    osDryDelay.setMaximumDelayInSamples ((int) oversamplerMaxDelay);
    osDryDelay.prepare (spec);
    limiterDryDelay.setMaximumDelayInSamples (limiterDryMaxDelay);
    limiterDryDelay.prepare (spec);

    mixDryBuffer.setSize (numChannels, maxBlockSize);
    bypassDryBuffer.setSize (numChannels, maxBlockSize);
    mixDryBuffer.clear();
    bypassDryBuffer.clear();

    resizeRamp (gainRamp, maxBlockSize, 1.0f);
    resizeRamp (kneeRamp, maxBlockSize, 0.218f);
    resizeRamp (ceilingRamp, maxBlockSize, 1.0f);
    resizeRamp (thresholdRamp, maxBlockSize, 1.0f);
    resizeRamp (mixRamp, maxBlockSize, 1.0f);
    resizeRamp (truePeakRamp, maxBlockSize, 1.0f);
    resizeRamp (bypassRamp, maxBlockSize, 0.0f);
    dcPrevInput.assign ((size_t) numChannels, 0.0f);
    dcPrevOutput.assign ((size_t) numChannels, 0.0f);

    dcCoeff = (float) std::exp (-31.41592653589793 / sampleRate);

    for (auto* s : { &gainSmoother, &kneeSmoother, &ceilingSmoother, &thresholdSmoother, &mixSmoother, &bypassSmoother })
        s->reset (sampleRate, 0.03);
    truePeakSmoother.reset (sampleRate, 0.02);

    lookahead = juce::jlimit (16, 512, (int) std::lround (0.002 * sampleRate));
    limiterDelay = lookahead + 11;

    modeLatencies[0].store (limiterDelay, std::memory_order_relaxed);
    for (size_t m = 1; m < modeLatencies.size(); ++m)
        modeLatencies[m].store (juce::jlimit (0, 4095, (int) std::lround (oversamplers[m - 1]->getLatencyInSamples()))
                                    + limiterDelay,
                                std::memory_order_relaxed);
    historyLength = lookahead + 12;
    releaseCoeff = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));

    truePeakTaps.computeTable();

    limiterHistory.assign ((size_t) numChannels, std::vector<float> ((size_t) historyLength * 2, 0.0f));
    averageRing.assign ((size_t) lookahead, 1.0f);
    gainRequests.prepare (lookahead);
    resetLimiter();

    scopeInterval = std::max (64, (int) std::lround (sampleRate / 120.0));
    pendingFrame = {};
    samplesSinceFrame = 0;

    prepared.store (true, std::memory_order_release);
    applyMode (osMode);
    snapSmoothers = true;
}

void QuorvaneEngine::reset() noexcept
{
    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();

    osDryDelay.reset();
    limiterDryDelay.reset();
    std::fill (dcPrevInput.begin(), dcPrevInput.end(), 0.0f);
    std::fill (dcPrevOutput.begin(), dcPrevOutput.end(), 0.0f);
    resetLimiter();
    snapSmoothers = true;
}

void QuorvaneEngine::resetLimiter() noexcept
{
    for (auto& h : limiterHistory)
        std::fill (h.begin(), h.end(), 0.0f);

    historyWrite = 0;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageWrite = 0;
    averageSum = (double) lookahead;
    envelope = 1.0f;
    gainRequests.reset();
}

void QuorvaneEngine::setOversamplingMode (int mode) noexcept
{
    const int m = juce::jlimit (0, 3, mode);
    if (m == osMode)
        return;

    if (isPrepared())
        applyMode (m);
    else
        osMode = m;
}

void QuorvaneEngine::applyMode (int mode) noexcept
{
    osMode = juce::jlimit (0, 3, mode);

    if (osMode > 0 && oversamplers[(size_t) osMode - 1] != nullptr)
        oversamplers[(size_t) osMode - 1]->reset();

    // The latencies were taken from the oversamplers once, in prepare().
    latencySamples = getLatencyForMode (osMode);
    osLatency = latencySamples - limiterDelay;
    osDryDelay.reset();
    osDryDelay.setDelay ((float) osLatency);
    limiterDryDelay.reset();
    limiterDryDelay.setDelay ((float) limiterDelay);
}

int QuorvaneEngine::getLatencyForMode (int mode) const noexcept
{
    return modeLatencies[(size_t) juce::jlimit (0, 3, mode)].load (std::memory_order_relaxed);
}

//==============================================================================
ScopeFrame QuorvaneEngine::readScopeFrame (uint32_t frameNumber) const noexcept
{
    const auto index = (size_t) (frameNumber & (uint32_t) (scopeRingSize - 1));
    return { scopeFrames[0][index].load (std::memory_order_relaxed),
             scopeFrames[1][index].load (std::memory_order_relaxed),
             scopeFrames[2][index].load (std::memory_order_relaxed) };
}

//==============================================================================
void QuorvaneEngine::process (juce::AudioBuffer<float>& buffer, const ClipperSettings& settings) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());

    if (! isPrepared() || n < 1 || channels < 1)
        return;

    const int mode = juce::jlimit (0, 3, settings.osMode);
    if (mode != osMode)
        applyMode (mode);

    const float targets[] = {
        decibelsToGain (settings.inputGainDb + settings.driveDb),
        settings.knee,
        decibelsToGain (settings.ceilingDb),
        decibelsToGain (std::min (settings.thresholdDb, 0.0f)),
        settings.mix,
        settings.truePeak ? 1.0f : 0.0f,
        settings.bypass ? 1.0f : 0.0f
    };
    Smoother* smoothers[] = { &gainSmoother, &kneeSmoother, &ceilingSmoother, &thresholdSmoother,
                              &mixSmoother, &truePeakSmoother, &bypassSmoother };

    for (size_t s = 0; s < std::size (smoothers); ++s)
    {
        if (snapSmoothers)
            smoothers[s]->setCurrentAndTargetValue (targets[s]);
        else
            smoothers[s]->setTargetValue (targets[s]);
    }
    snapSmoothers = false;

    const int chunk = std::min (maxBlockSize, maxChunk);
    for (int start = 0; start < n; start += chunk)
        processChunk (buffer, channels, start, std::min (chunk, n - start), settings);
}

void QuorvaneEngine::processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                   const ClipperSettings& settings) noexcept
{
    fillRamps (len);
    captureDryAndMeasureInput (buffer, channels, start, len);
    clipStage (buffer, channels, start, len, settings.curve);
    dcAndMixStage (buffer, channels, start, len, settings.dcFilter);
    finalStage (buffer, channels, start, len);
    bypassStage (buffer, channels, start, len);
    accountScope (len);
}

void QuorvaneEngine::fillRamps (int len) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        gainRamp[(size_t) i] = gainSmoother.getNextValue();
        kneeRamp[(size_t) i] = kneeSmoother.getNextValue();
        ceilingRamp[(size_t) i] = ceilingSmoother.getNextValue();
        thresholdRamp[(size_t) i] = thresholdSmoother.getNextValue();
        mixRamp[(size_t) i] = mixSmoother.getNextValue();
        truePeakRamp[(size_t) i] = truePeakSmoother.getNextValue();
        bypassRamp[(size_t) i] = bypassSmoother.getNextValue();
    }
}

void QuorvaneEngine::captureDryAndMeasureInput (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    float inputPeak = 0.0f, drivenPeak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        auto* mixDry = mixDryBuffer.getWritePointer (c);
        auto* bypassDry = bypassDryBuffer.getWritePointer (c);

        for (int i = 0; i < len; ++i)
        {
            // A non-finite input sample would poison the filters, the dry paths and the
            // limiter's gain; it enters the chain as silence instead.
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            x[i] = clampToLevel (x[i], inputBound);

            const float a = std::abs (x[i]);
            inputPeak = std::max (inputPeak, a);
            drivenPeak = std::max (drivenPeak, a * gainRamp[(size_t) i]);
        }

        if (osLatency < 1)
            std::copy (x, x + len, mixDry);
        else
            for (int i = 0; i < len; ++i)
            {
                osDryDelay.pushSample (c, x[i]);
                mixDry[i] = osDryDelay.popSample (c);
            }

        for (int i = 0; i < len; ++i)
        {
            limiterDryDelay.pushSample (c, mixDry[i]);
            bypassDry[i] = limiterDryDelay.popSample (c);
        }
    }

    chunkPeaks = { inputPeak, drivenPeak, 0.0f };
}

void QuorvaneEngine::clipStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len, ClipCurve curve) noexcept
{
    if (osMode == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c, start);
            for (int i = 0; i < len; ++i)
            {
                const float t = thresholdRamp[(size_t) i];
                const float y = clipSample (x[i] * gainRamp[(size_t) i] / t, curve, kneeRamp[(size_t) i]);
                x[i] = y * t * ceilingRamp[(size_t) i];
            }
        }
        return;
    }

    auto& os = *oversamplers[(size_t) osMode - 1];
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) len);
    auto up = os.processSamplesUp (block);

    const int upChannels = std::min ((int) up.getNumChannels(), channels);
    const int upLength = len << osMode;

    for (int c = 0; c < upChannels; ++c)
    {
        auto* x = up.getChannelPointer ((size_t) c);
        for (int j = 0; j < upLength; ++j)
        {
            const auto i = (size_t) (j >> osMode);
            const float t = thresholdRamp[i];
            const float y = clipSample (x[j] * gainRamp[i] / t, curve, kneeRamp[i]);
            x[j] = y * t * ceilingRamp[i];
        }
    }

    os.processSamplesDown (block);
}

void QuorvaneEngine::dcAndMixStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len, bool dcOn) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* dry = mixDryBuffer.getReadPointer (c);
        float x1 = dcPrevInput[(size_t) c];
        float y1 = dcPrevOutput[(size_t) c];

        for (int i = 0; i < len; ++i)
        {
            const float w = x[i];
            const float y = y1 * dcCoeff + (w - x1);
            const float d = dry[i];
            const float m = mixRamp[(size_t) i];
            x[i] = ((dcOn ? y : w) - d) * m + d;
            x1 = w;
            y1 = y;
        }

        // The blocker is the one recursive state in the chain: should anything non-finite
        // ever reach it, it starts afresh instead of holding the channel silent for good.
        if (! std::isfinite (y1) || ! std::isfinite (x1))
            x1 = y1 = 0.0f;

        dcPrevInput[(size_t) c] = x1;
        dcPrevOutput[(size_t) c] = y1;
    }
}

void QuorvaneEngine::finalStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    float* samples[8] {};
    float* history[8] {};
    for (int c = 0; c < channels; ++c)
    {
        samples[c] = buffer.getWritePointer (c, start);
        history[c] = limiterHistory[(size_t) c].data();
    }

    const int h = historyLength;

    for (int i = 0; i < len; ++i)
    {
        const float level = ceilingRamp[(size_t) i] * thresholdRamp[(size_t) i];
        const float m = truePeakRamp[(size_t) i];
        float samplePeak = 0.0f, interPeak = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            float* hist = history[c];
            hist[historyWrite] = samples[c][i];
            hist[historyWrite + h] = samples[c][i];
            const float* newest = hist + historyWrite + h; // newest[-j] is the sample j steps back

            if (m > 0.0f)
                interPeak = std::max (interPeak, truePeakTaps.peak (newest));

            samplePeak = std::max (samplePeak, std::abs (newest[-detectionOffset]));
        }

        float u = samplePeak + m * (std::max (interPeak, samplePeak) - samplePeak);
        if (! std::isfinite (u))
            u = 0.0f;

        const float target = (1.0f - truePeakMargin * m) * level;
        const float request = u > target ? target / u : 1.0f;
        const float minimum = gainRequests.push (request);

        historyWrite = historyWrite + 1 == h ? 0 : historyWrite + 1;

        envelope += (1.0f - envelope) * releaseCoeff;
        envelope = std::min (envelope, minimum);

        averageSum += (double) envelope - (double) averageRing[(size_t) averageWrite];
        averageRing[(size_t) averageWrite] = envelope;
        averageWrite = averageWrite + 1 == lookahead ? 0 : averageWrite + 1;

        const auto gain = (float) (averageSum / (double) lookahead);

        for (int c = 0; c < channels; ++c)
            samples[c][i] = clampToLevel (history[c][historyWrite] * gain, level);
    }
}

void QuorvaneEngine::bypassStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    float outputPeak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* dry = bypassDryBuffer.getReadPointer (c);

        for (int i = 0; i < len; ++i)
        {
            const float o = x[i];
            x[i] = (dry[i] - o) * bypassRamp[(size_t) i] + o;
            outputPeak = std::max (outputPeak, std::abs (x[i]));
        }
    }

    chunkPeaks.outputPeak = outputPeak;
}

void QuorvaneEngine::accountScope (int len) noexcept
{
    pendingFrame.inputPeak = std::max (pendingFrame.inputPeak, chunkPeaks.inputPeak);
    pendingFrame.drivenPeak = std::max (pendingFrame.drivenPeak, chunkPeaks.drivenPeak);
    pendingFrame.outputPeak = std::max (pendingFrame.outputPeak, chunkPeaks.outputPeak);
    samplesSinceFrame += len;

    if (samplesSinceFrame >= scopeInterval)
        pushScopeFrame();
}

void QuorvaneEngine::pushScopeFrame() noexcept
{
    const uint32_t n = scopeWriteCount.load (std::memory_order_relaxed);
    const auto index = (size_t) (n & (uint32_t) (scopeRingSize - 1));
    scopeFrames[0][index].store (pendingFrame.inputPeak, std::memory_order_relaxed);
    scopeFrames[1][index].store (pendingFrame.drivenPeak, std::memory_order_relaxed);
    scopeFrames[2][index].store (pendingFrame.outputPeak, std::memory_order_relaxed);
    scopeWriteCount.store (n + 1, std::memory_order_release);

    pendingFrame = {};
    samplesSinceFrame = 0;
}
