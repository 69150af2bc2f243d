// Real-time factor (seconds of audio per second of CPU) of the processor and engine,
// stereo 48 kHz in 512-sample blocks, plus the limiter's building blocks in isolation.
#include "PluginProcessor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void fillProgram (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.9f * std::sin (0.03f * (float) i + (float) c) + 0.3f * (random.nextFloat() - 0.5f));
}

void setParam (QuorvaneAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// args: oversampling mode, true peak on
void processorRealtimeFactor (benchmark::State& state)
{
    QuorvaneAudioProcessor processor;
    setParam (processor, "osFactor", (float) state.range (0));
    setParam (processor, "truePeak", (float) state.range (1));
    setParam (processor, "drive", 12.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::Random random (1);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillProgram (source, random);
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
BENCHMARK (processorRealtimeFactor)
    ->ArgNames ({ "os", "tp" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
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
