// Real-time factor (seconds of audio per second of CPU) of the whole processor, stereo
// 48 kHz in 512-sample blocks, per oversampling mode (and render rate, offline) with true
// peak and anti-aliasing on and off; and the limiter's two inner parts against their plain
// forms, measured side by side in one run.
#include "PluginProcessor/PluginProcessor.h"
#include "common/TestSignals.h"
#include "QuorvaneEngine/SimdKernels.h"
#include "render/Metering.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <map>
#include <string>

using namespace quorvane;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void runProcessor (benchmark::State& state, QuorvaneAudioProcessor& processor);

// args: oversampling mode (0..3 live; 4 and 5 the 16x and 32x render rates, offline), true
// peak on, anti-aliasing on
void processorRealtimeFactor (benchmark::State& state)
{
    QuorvaneAudioProcessor processor;
    const int mode = (int) state.range (0);
    processor.setParameterValue (param::osFactor, (float) std::min (mode, 3));
    processor.setParameterValue (param::osRender, (float) std::max (0, mode - 3));
    processor.setNonRealtime (mode > 3);
    processor.setParameterValue (param::truePeak, (float) state.range (1));
    processor.setParameterValue (param::antiAlias, (float) state.range (2));
    runProcessor (state, processor);
}
BENCHMARK (processorRealtimeFactor)
    ->ArgNames ({ "os", "tp", "aa" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

// The same with true peak on for every curve and live rate, anti-aliasing off and on.
void curveCost (benchmark::State& state)
{
    QuorvaneAudioProcessor processor;
    processor.setParameterValue (param::osFactor, (float) state.range (0));
    processor.setParameterValue (param::curve, (float) state.range (1));
    processor.setParameterValue (param::antiAlias, (float) state.range (2));
    runProcessor (state, processor);
}
BENCHMARK (curveCost)
    ->ArgNames ({ "os", "curve", "aa" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2, 3, 4 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

void runProcessor (benchmark::State& state, QuorvaneAudioProcessor& processor)
{
    processor.setParameterValue (param::drive, 12.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Hot program material: with 12 dB of drive the clipper and the limiter both work.
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    signals::ProgramMaterial (1).fill (source, 0, 0.9f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                            benchmark::Counter::kIsRate);
}

//==============================================================================
// The engine alone, same settings and material in every mode, twice: with the kernels the
// CPU allows and forced to the x86-64 baseline, so the two figures of a mode divide into
// what the wider kernels gain. (An earlier engine is measured against this one by
// tools/bench-before-after.sh, which builds it from its revision.)
// args: oversampling mode, true peak on, block size
template <typename Engine, typename Settings, bool baselineKernels = false>
void engineCost (benchmark::State& state)
{
    simd::useBaselineKernels (baselineKernels);
    const int block = (int) state.range (2);
    Engine engine;
    engine.prepare (sampleRate, block, 2);
    Settings settings;
    settings.driveDb = 12.0f;
    settings.oversampling = (int) state.range (0);
    settings.truePeak = state.range (1) != 0;
    engine.reset();

    // The same 4096 samples of program material, a block at a time.
    constexpr int materialLength = 4096;
    juce::AudioBuffer<float> source (2, materialLength), buffer (2, block);
    signals::ProgramMaterial (1).fill (source, 0, 0.9f);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int done = 0; done < block;)
            {
                const int n = std::min (block - done, materialLength - (position + done) % materialLength);
                buffer.copyFrom (c, done, source, c, (position + done) % materialLength, n);
                done += n;
            }
        position = (position + block) % materialLength;
        engine.process (buffer, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
    simd::useBaselineKernels (false);
}
const std::vector<std::vector<int64_t>> engineArgs { { 0, 1, 2, 3 }, { 0, 1 }, { 32, 512, 4096 } };
BENCHMARK_TEMPLATE (engineCost, QuorvaneEngine, ClipperSettings)
    ->Name ("engine")->ArgNames ({ "os", "tp", "block" })->ArgsProduct (engineArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (engineCost, QuorvaneEngine, ClipperSettings, true)
    ->Name ("engine-baseline")->ArgNames ({ "os", "tp", "block" })->ArgsProduct (engineArgs)->Unit (benchmark::kMicrosecond);

//==============================================================================
// What the engine's metering adds to a block: the loudness feed's K-weighting of the input
// and the output and the peak pass behind the clip stage's gain reduction, in the engine's
// 256-sample chunks. The table at the end divides it by the whole engine's cost.
void meteringCost (benchmark::State& state)
{
    const int block = (int) state.range (0);
    LoudnessFeed feed;
    feed.prepare ({ sampleRate, QuorvaneEngine::maxChunk, 2 });
    juce::AudioBuffer<float> buffer (2, block);
    signals::ProgramMaterial (1).fill (buffer, 0, 0.9f);

    for (auto _ : state)
    {
        for (int start = 0; start < block; start += QuorvaneEngine::maxChunk)
        {
            const int len = std::min (QuorvaneEngine::maxChunk, block - start);
            const float* chunk[2] = { buffer.getReadPointer (0, start), buffer.getReadPointer (1, start) };
            feed.addInput (chunk, 2, len);
            float peak = 0.0f;
            for (const float* x : chunk)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (x, len);
                peak = std::max ({ peak, range.getEnd(), -range.getStart() });
            }
            benchmark::DoNotOptimize (peak);
            feed.addOutput (chunk, 2, len);
        }
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (meteringCost)->Name ("metering")->ArgName ("block")->Arg (512)->Unit (benchmark::kMicrosecond);

//==============================================================================
// A render's cost against the processing alone: the demo mix through the processor (4x, true
// peak on) in 512-sample blocks, and the same with the renderer's input and output meters
// (loudness, sample peak and true peak) fed as quorvane-render feeds them.
// arg: meters on
void renderCost (benchmark::State& state)
{
    const bool metered = state.range (0) != 0;
    QuorvaneAudioProcessor processor;
    processor.setParameterValue (param::osFactor, 2.0f);
    processor.setParameterValue (param::truePeak, 1.0f);
    processor.setParameterValue (param::drive, 9.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto mix = signals::demoMix();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        render::SignalMeter input (2, sampleRate), output (2, sampleRate);
        for (int pos = 0; pos + blockSize <= mix.getNumSamples(); pos += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, mix, c, pos, blockSize);
            if (metered)
                input.add (buffer, 0, blockSize);
            processor.processBlock (buffer, midi);
            if (metered)
                output.add (buffer, 0, blockSize);
        }
        benchmark::DoNotOptimize (input.read().truePeakDb + output.read().truePeakDb);
    }
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * mix.getNumSamples() / sampleRate,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK (renderCost)->ArgName ("meters")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

//==============================================================================
// Window minimum over the lookahead (96 samples at 48 kHz): the queue against a scan.
std::vector<float> gainRequestSequence()
{
    juce::Random r (5);
    std::vector<float> v (1 << 16);
    for (auto& x : v)
        x = r.nextFloat() < 0.3f ? 0.5f + 0.5f * r.nextFloat() : 1.0f;
    return v;
}

void windowMinimumQueue (benchmark::State& state)
{
    const int window = (int) state.range (0);
    const auto requests = gainRequestSequence();
    SlidingMinimum minimum;
    minimum.prepare (window);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (minimum.push (requests[i]));
        i = (i + 1) & (requests.size() - 1);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (windowMinimumQueue)->Arg (96)->Arg (512);

void windowMinimumScan (benchmark::State& state)
{
    const int window = (int) state.range (0);
    const auto requests = gainRequestSequence();
    std::vector<float> ring ((size_t) window, 1.0f);
    int write = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        ring[(size_t) write] = requests[i];
        write = write + 1 == window ? 0 : write + 1;
        float m = 1.0f;
        for (float v : ring)
            m = std::min (m, v);
        benchmark::DoNotOptimize (m);
        i = (i + 1) & (requests.size() - 1);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (windowMinimumScan)->Arg (96)->Arg (512);

//==============================================================================
std::vector<float> noiseSignal()
{
    const auto noise = signals::noise (1, 4096, 0.5f, 2);
    return { noise.getReadPointer (0), noise.getReadPointer (0) + noise.getNumSamples() };
}

// Intersample reading per sample: the two-step vector form the limiter and the meter use,
// against the long reconstruction summed directly (15 phases of 64 taps).
void truePeakTwoStep (benchmark::State& state)
{
    constexpr int block = 256;
    TruePeakInterpolator interpolator;
    interpolator.prepare (TruePeakInterpolator::maxHalfPairs, block, 1);
    const auto signal = noiseSignal();
    std::vector<float> peaks (block);
    size_t n = 64;
    for (auto _ : state)
    {
        const float* at[] = { signal.data() + n };
        interpolator.read (at, 1, block, peaks.data());
        benchmark::DoNotOptimize (peaks.data());
        n = n + block + 128 >= signal.size() ? 64 : n + block;
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (truePeakTwoStep);

void truePeakDirect (benchmark::State& state)
{
    float weights[15][64];
    for (int k = 1; k < 16; ++k)
        for (int j = 0; j < 64; ++j)
        {
            const double t = k / 16.0 - (j - 31), ratio = t / 32.0;
            weights[k - 1][j] = (float) (std::cyl_bessel_i (0.0, 10.0 * std::sqrt (1.0 - ratio * ratio)) / std::cyl_bessel_i (0.0, 10.0)
                                         * std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t));
        }
    const auto signal = noiseSignal();
    size_t n = 32;
    for (auto _ : state)
    {
        const float* at = signal.data() + n - 31;
        float peak = 0.0f;
        for (const auto& row : weights)
        {
            float acc = 0.0f;
            for (int j = 0; j < 64; ++j)
                acc += row[j] * at[j];
            peak = std::max (peak, std::abs (acc));
        }
        benchmark::DoNotOptimize (peak);
        n = n + 33 == signal.size() ? 32 : n + 1;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (truePeakDirect);
} // namespace

//==============================================================================
// Prints the figures as they come, then the engine against its baseline kernels as one table
// of ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedCPUTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const auto& [name, baselineTime] : times)
        {
            if (name.rfind ("engine-baseline/", 0) != 0)
                continue;
            const auto args = name.substr (std::string ("engine-baseline").size());
            const auto engine = times.find ("engine" + args);
            if (engine == times.end())
                continue;
            if (! header)
                std::printf ("\n%-24s %16s %12s %16s\n", "us per block", "engine-baseline", "engine", "wider kernels");
            header = true;
            std::printf ("%-24s %16.1f %12.1f %15.2fx\n", args.c_str() + 1, baselineTime, engine->second, baselineTime / engine->second);
        }

        printAntiAliasingCost();

        const auto metering = times.find ("metering/block:512");
        const auto engine = times.find ("engine/os:0/tp:1/block:512");
        if (metering != times.end() && engine != times.end())
            std::printf ("\nmetering: %.1f us per 512-sample block, %.1f %% of the engine at Off with true peak on (%.1f us)\n",
                         metering->second, 100.0 * metering->second / engine->second, engine->second);
    }

private:
    // The processor with anti-aliasing against the same without, which plays as before it
    // existed: per mode and true-peak setting, in one run.
    void printAntiAliasingCost() const
    {
        bool header = false;
        for (const auto& [name, plainTime] : times)
        {
            const std::string plainSuffix = "/aa:0";
            const auto prefix = name.rfind ("processorRealtimeFactor/", 0) == 0 ? std::string ("processorRealtimeFactor/")
                                : name.rfind ("curveCost/", 0) == 0           ? std::string ("curveCost/")
                                                                              : std::string();
            if (prefix.empty() || name.size() < plainSuffix.size()
                || name.compare (name.size() - plainSuffix.size(), plainSuffix.size(), plainSuffix) != 0)
                continue;
            const auto stem = name.substr (0, name.size() - plainSuffix.size());
            const auto smooth = times.find (stem + "/aa:1");
            if (smooth == times.end())
                continue;
            if (! header)
                std::printf ("\n%-36s %12s %14s %8s %16s\n", "processor, us per block", "plain", "anti-aliased", "ratio",
                             "realtime factor");
            header = true;
            std::printf ("%-36s %12.1f %14.1f %7.2fx %15.0fx\n", stem.c_str() + (prefix == "curveCost/" ? 0 : prefix.size()),
                         plainTime, smooth->second, smooth->second / plainTime, blockSize / sampleRate * 1.0e6 / smooth->second);
        }
    }

    std::map<std::string, double> times;
};

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    std::printf ("kernels: %s\n", simd::kernels().name);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
