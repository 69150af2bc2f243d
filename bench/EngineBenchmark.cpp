// Real-time factor (seconds of audio per second of CPU) of the whole processor, stereo
// 48 kHz in 512-sample blocks, per oversampling mode with true peak on and off; and the
// limiter's two inner parts against their plain forms, measured side by side in one run.
#include "PluginProcessor/PluginProcessor.h"
#include "common/TestSignals.h"
#include "reference/QuorvaneEngine.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

using namespace quorvane;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// args: oversampling mode, true peak on
void processorRealtimeFactor (benchmark::State& state)
{
    QuorvaneAudioProcessor processor;
    processor.setParameterValue (param::osFactor, (float) state.range (0));
    processor.setParameterValue (param::truePeak, (float) state.range (1));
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
BENCHMARK (processorRealtimeFactor)->ArgNames ({ "os", "tp" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

//==============================================================================
// The engine alone against the reference engine (bench/reference), same settings and
// material, so the two figures of a mode divide into a speed-up.
template <typename Engine, typename Settings>
void engineCost (benchmark::State& state)
{
    Engine engine;
    engine.prepare (sampleRate, blockSize, 2);
    Settings settings;
    settings.driveDb = 12.0f;
    settings.osMode = (int) state.range (0);
    settings.truePeak = state.range (1) != 0;
    engine.setOversamplingMode (settings.osMode);
    engine.reset();

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    signals::ProgramMaterial (1).fill (source, 0, 0.9f);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        engine.process (buffer, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK_TEMPLATE (engineCost, reference::QuorvaneEngine, reference::ClipperSettings)
    ->Name ("reference")->ArgNames ({ "os", "tp" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (engineCost, QuorvaneEngine, ClipperSettings)
    ->Name ("engine")->ArgNames ({ "os", "tp" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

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
// Intersample estimate of one sample position: the lane-parallel form against a row-by-row one.
std::vector<float> noiseSignal()
{
    const auto noise = signals::noise (1, 4096, 0.5f, 2);
    return { noise.getReadPointer (0), noise.getReadPointer (0) + noise.getNumSamples() };
}

void truePeakLanes (benchmark::State& state)
{
    TruePeakInterpolator interpolator;
    interpolator.computeTable();
    const auto signal = noiseSignal();
    size_t n = 24;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (interpolator.peak (signal.data() + n));
        n = n + 1 == signal.size() ? 24 : n + 1;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (truePeakLanes);

void truePeakRowByRow (benchmark::State& state)
{
    TruePeakInterpolator interpolator;
    interpolator.computeTable();
    const auto signal = noiseSignal();
    size_t n = 24;
    for (auto _ : state)
    {
        const float* newest = signal.data() + n;
        float peak = 0.0f;
        for (int row = 0; row < TruePeakInterpolator::rows; ++row)
        {
            float acc = 0.0f;
            for (int j = 0; j < TruePeakInterpolator::taps; ++j)
                acc += interpolator.tap (row, j) * newest[-j];
            peak = std::max (peak, std::abs (acc));
        }
        benchmark::DoNotOptimize (peak);
        n = n + 1 == signal.size() ? 24 : n + 1;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (truePeakRowByRow);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
