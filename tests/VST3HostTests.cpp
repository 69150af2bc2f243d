// The built VST3 bundle, loaded through JUCE's own VST3 hosting, is the plug-in we test
// everywhere else: same identity, same parameters, same audio, and its state survives a
// round trip through a fresh instance.
#include "RealtimeProbe.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
// The bundle under test: the build's own, or an installed one named by QUORVANE_VST3_BUNDLE
// (the package check loads /usr/lib/vst3/QUORVANE.vst3 this way).
juce::String bundlePath()
{
    const auto* installed = std::getenv ("QUORVANE_VST3_BUNDLE");
    const juce::String bundle = installed != nullptr && *installed != 0 ? juce::String (installed) : juce::String (QUORVANE_VST3_PATH);
#if JUCE_WINDOWS
    // JUCE on Windows finds a bundle's plug-in by the DLL inside it.
    const auto inner = juce::File (bundle).getChildFile ("Contents/x86_64-win").getChildFile (juce::File (bundle).getFileName());
    if (inner.existsAsFile())
        return inner.getFullPathName();
#endif
    return bundle;
}

struct HostedPlugin
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    HostedPlugin()
    {
        format.findAllTypesForFile (types, bundlePath());
        if (types.size() == 1)
        {
            juce::String error;
            instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        }
    }

    // The plug-in's parameters: its own "bypass" is the host's bypass, so the wrapper adds none.
    juce::Array<juce::AudioProcessorParameter*> ownParameters() const
    {
        return instance->getParameters();
    }

    // Lets the wrapper's asynchronous notices (latency changes among them) reach the host side.
    static void pump (int ms = 60) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
} // namespace

TEST (VST3Binary, IdentityAndParameters)
{
    HostedPlugin host;
    ASSERT_EQ (host.types.size(), 1) << bundlePath();
    const auto& desc = *host.types[0];
    EXPECT_EQ (desc.name, "QUORVANE");
    EXPECT_EQ (desc.manufacturerName, "Halvoren");
    EXPECT_EQ (desc.version, QUORVANE_EXPECTED_VERSION);
    EXPECT_EQ (desc.category, "Fx|Distortion");
    EXPECT_FALSE (desc.isInstrument);
    ASSERT_NE (host.instance, nullptr);
    EXPECT_TRUE (host.instance->hasEditor());

    QuorvaneAudioProcessor direct;
    const auto hosted = host.ownParameters();
    const auto& own = direct.getParameters();
    ASSERT_EQ (hosted.size(), own.size());

    // One bypass, the plug-in's own: hosts list a single "Bypass" and drive the aligned one.
    int bypassNamed = 0;
    for (auto* p : hosted)
        bypassNamed += p->getName (64) == "Bypass" ? 1 : 0;
    EXPECT_EQ (bypassNamed, 1);
    ASSERT_NE (host.instance->getBypassParameter(), nullptr);
    EXPECT_EQ (host.instance->getBypassParameter()->getName (64), "Bypass");
    EXPECT_EQ (host.instance->getBypassParameter()->getParameterIndex(), 10);

    for (int i = 0; i < own.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (64), own[i]->getName (64));
        EXPECT_FLOAT_EQ (hosted[i]->getDefaultValue(), own[i]->getDefaultValue()) << own[i]->getName (64);
        EXPECT_EQ (hosted[i]->getCurrentValueAsText(), own[i]->getCurrentValueAsText());
        const float probe = 0.37f;
        EXPECT_EQ (hosted[i]->getText (probe, 32), own[i]->getText (probe, 32)) << own[i]->getName (64);
    }
}

TEST (VST3Binary, ProcessesLikeTheLinkedProcessor)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    QuorvaneAudioProcessor direct;

    // Drive it hard in 4x with a lower ceiling, through both.
    const std::pair<int, float> settings[] = { { 1, 9.0f }, { 4, -2.0f }, { 11, 2.0f } }; // drive, ceiling, osFactor
    const auto hosted = host.ownParameters();
    for (const auto& [index, plain] : settings)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (direct.getParameters()[index]);
        const float normalised = ranged->convertTo0to1 (plain);
        ranged->setValueNotifyingHost (normalised);
        hosted[index]->setValueNotifyingHost (normalised);
    }

    host.instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    host.instance->prepareToPlay (48000.0, 512);
    prepare (direct, 48000.0, 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the latency reaches the host asynchronously
    EXPECT_EQ (host.instance->getLatencySamples(), direct.getLatencySamples());

    const auto input = noise (2, 512 * 94, 1.2f);
    const auto expected = processInBlocks (direct, input, 512);

    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < input.getNumSamples(); pos += 512)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, 512);
        host.instance->processBlock (view, midi);
    }
    host.instance->releaseResources();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
}

// A host exporting offline gets the render rate at the latency it compensated while playing:
// with "osRender" at 32x the latency stays put when the non-realtime flag switches, the
// export differs from playback (the render rate runs) and lines up with it to the sample.
TEST (VST3Binary, OfflineRenderKeepsTheLatencyAndTheAlignment)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    const auto hosted = host.ownParameters();
    QuorvaneAudioProcessor ranges; // the same parameters, to normalise the values
    const std::pair<Param, float> settings[] = { { Param::drive, 9.0f }, { Param::osFactor, 1.0f }, { Param::osRender, 2.0f } };
    for (const auto& [param, plain] : settings)
        hosted[(int) param]->setValueNotifyingHost (ranges.parameter (param).convertTo0to1 (plain));

    auto input = sine (2, 48000, 48000.0, 220.0, 0.9f);
    for (int i = 24000; i < 24040; ++i) // a transient that every rate clips
        input.setSample (0, i, 1.0f);

    int latencies[2] {};
    juce::AudioBuffer<float> outputs[2];
    for (const bool offline : { false, true })
    {
        host.instance->setNonRealtime (offline);
        host.instance->setPlayConfigDetails (2, 2, 48000.0, 512);
        host.instance->prepareToPlay (48000.0, 512);
        HostedPlugin::pump();
        latencies[offline] = host.instance->getLatencySamples();
        auto& out = outputs[offline];
        out = input;
        juce::MidiBuffer midi;
        for (int pos = 0; pos < input.getNumSamples(); pos += 512)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, std::min (512, input.getNumSamples() - pos));
            host.instance->processBlock (view, midi);
        }
        host.instance->releaseResources();
    }
    EXPECT_EQ (latencies[0], 176); // 2x held at the 32x latency, with anti-aliasing's sample
    EXPECT_EQ (latencies[1], latencies[0]);

    // The export against playback shifted by a sample either way: it differs (the render
    // rate runs) and matches best unshifted, by far.
    const auto rmsDifference = [&] (int shift)
    {
        double sum = 0.0;
        for (int i = 4000; i < 44000; ++i)
            sum += juce::square ((double) outputs[1].getSample (0, i) - outputs[0].getSample (0, i + shift));
        return std::sqrt (sum / 40000.0);
    };
    EXPECT_GT (rmsDifference (0), 0.0);
    EXPECT_LT (rmsDifference (0) * 10.0, std::min (rmsDifference (-1), rmsDifference (1)));
}

TEST (VST3Binary, StateSurvivesANewInstanceAndDamagedStateIsIgnored)
{
    juce::MemoryBlock saved;
    std::vector<float> expected;
    {
        HostedPlugin host;
        ASSERT_NE (host.instance, nullptr);
        // Legal values only: the plug-in snaps whatever it gets to its parameters' steps.
        juce::Random r (9);
        QuorvaneAudioProcessor reference;
        const auto hosted = host.ownParameters();
        for (int i = 0; i < hosted.size(); ++i)
        {
            auto* own = dynamic_cast<juce::RangedAudioParameter*> (reference.getParameters()[i]);
            hosted[i]->setValueNotifyingHost (own->convertTo0to1 (own->convertFrom0to1 (r.nextFloat())));
        }
        for (auto* p : host.ownParameters())
            expected.push_back (p->getValue());
        host.instance->getStateInformation (saved);
    } // destroyed

    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    std::vector<float> restored;
    for (auto* p : host.ownParameters())
        restored.push_back (p->getValue());
    ASSERT_EQ (restored.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (restored[i], expected[i], 1e-6f) << host.ownParameters()[(int) i]->getName (32);

    // Garbage, truncated and foreign blobs: nothing changes and it keeps processing.
    juce::MemoryBlock garbage (5000);
    juce::Random (4).fillBitsRandomly (garbage.getData(), garbage.getSize());
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("NOTPARAMS"), foreign);
    for (const auto& blob : { garbage, juce::MemoryBlock (saved.getData(), saved.getSize() / 3), foreign })
    {
        host.instance->setStateInformation (blob.getData(), (int) blob.getSize());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (host.ownParameters()[(int) i]->getValue(), expected[i], 1e-6f);
    }

    host.instance->setPlayConfigDetails (2, 2, 44100.0, 256);
    host.instance->prepareToPlay (44100.0, 256);
    auto buffer = noise (2, 256, 1.0f);
    juce::MidiBuffer midi;
    host.instance->processBlock (buffer, midi);
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
    host.instance->releaseResources();
}

namespace
{
// Plays a fixed hot signal through a hosted instance, prepared afresh; afterFirstBlock runs
// between the first block and the rest.
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, const std::function<void()>& afterFirstBlock = {})
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    auto out = noise (2, 512 * 40, 1.5f, 3);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < out.getNumSamples(); pos += 512)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, 512);
        plugin.processBlock (view, midi);
        if (pos == 0 && afterFirstBlock != nullptr)
            afterFirstBlock();
    }
    plugin.releaseResources();
    return out;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

// The plug-in's own state travels inside the hosted VST3's: base64 in its "IComponent"
// element, followed by the wrapper's private data. Adds text before the closing tag of the
// plug-in's document.
juce::MemoryBlock withAddedToPluginState (const juce::MemoryBlock& hostState, const juce::String& addition)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock inner;
    if (component == nullptr || ! inner.fromBase64Encoding (component->getAllSubText()) || inner.getSize() < 8)
        return {};

    const auto* bytes = static_cast<const char*> (inner.getData());
    const auto textBytes = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4); // then a zero
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) textBytes);
    const auto edited = text.replace ("</PARAMS>", addition + "</PARAMS>");
    if (edited == text)
        return {};

    juce::MemoryOutputStream rebuilt;
    rebuilt.writeInt (0x21324356);
    rebuilt.writeInt ((int) edited.getNumBytesAsUTF8());
    rebuilt.write (edited.toRawUTF8(), edited.getNumBytesAsUTF8());
    rebuilt.write (bytes + 8 + textBytes, inner.getSize() - 8 - textBytes); // the zero, the wrapper's own data

    component->deleteAllTextElements();
    component->addTextElement (rebuilt.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

// Restores a state into a fresh instance, plays, saves, restores that save into another
// fresh instance and plays again: both must sound the same, and sound at all.
void expectPlaysWhatItSaves (const juce::MemoryBlock& state, const juce::String& label)
{
    HostedPlugin first, second;
    ASSERT_NE (first.instance, nullptr);
    ASSERT_NE (second.instance, nullptr);
    first.instance->setStateInformation (state.getData(), (int) state.getSize());
    const auto played = play (*first.instance);
    juce::MemoryBlock saved;
    first.instance->getStateInformation (saved);
    second.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto replayed = play (*second.instance);

    EXPECT_TRUE (allFinite (played)) << label;
    EXPECT_GT (played.getRMSLevel (0, 512 * 8, 512 * 32), 0.05f) << label;
    EXPECT_EQ (worstDifference (played, replayed), 0.0f) << label;
    for (auto* p : first.ownParameters())
        EXPECT_TRUE (std::isfinite (p->getValue())) << label << " " << p->getName (32);
}
} // namespace

// Crafted additions to a state the plug-in saved: children of another type that carry a
// parameter's ID, NaN values, and JUCE's base64 attribute form.
TEST (VST3Binary, CraftedStatesPlayWhatTheySave)
{
    juce::MemoryBlock base;
    {
        HostedPlugin host;
        ASSERT_NE (host.instance, nullptr);
        host.ownParameters()[1]->setValueNotifyingHost (9.0f / 24.0f); // drive 9 dB
        host.instance->getStateInformation (base);
    }

    // JUCE's value trees read "base64:value" as a second "value", in JUCE's base64 form.
    const double twelve = 12.0;
    const auto base64 = "base64:value=\"" + juce::MemoryBlock (&twelve, sizeof (twelve)).toBase64Encoding() + "\"";
    const juce::String additions[] = {
        R"(<X id="mix" value="nan"/>)",      R"(<X id="knee" value="nan"/>)",
        R"(<X id="ceiling" value="nan"/>)",  R"(<X id="threshold" value="nan"/>)",
        R"(<X id="drive" value="nan"/>)",    R"(<X id="inputGain" value="nan"/>)",
        R"(<PARAM id="mix" value="nan"/>)",  "<PARAM id=\"drive\" " + base64 + " value=\"7.0\"/>",
        "<PARAM id=\"drive\" " + base64 + "/>",
    };
    for (const auto& addition : additions)
    {
        const auto state = withAddedToPluginState (base, addition);
        ASSERT_GT (state.getSize(), 0u) << addition;
        expectPlaysWhatItSaves (state, addition);
    }
}

// A host that sends NaN as a normalised value: the plug-in keeps playing the last good
// value, shows and saves it, and its output stays what it would have been.
TEST (VST3Binary, NaNAutomationKeepsTheLastGoodValue)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    HostedPlugin reference;
    ASSERT_NE (reference.instance, nullptr);
    reference.ownParameters()[1]->setValueNotifyingHost (9.0f / 24.0f);
    const auto expected = play (*reference.instance);

    for (int index = 0; index < reference.ownParameters().size(); ++index)
    {
        HostedPlugin host;
        ASSERT_NE (host.instance, nullptr);
        auto* target = host.ownParameters()[index];
        host.ownParameters()[1]->setValueNotifyingHost (9.0f / 24.0f);
        const auto played = play (*host.instance, [target, nan] { target->setValueNotifyingHost (nan); });
        const auto name = target->getName (32);
        EXPECT_TRUE (allFinite (played)) << name;
        EXPECT_EQ (worstDifference (played, expected), 0.0f) << name;

        juce::MemoryBlock saved;
        host.instance->getStateInformation (saved);
        expectPlaysWhatItSaves (saved, "saved after NaN in " + name);
    }
}

// What a strict validator does: parameters fuzzed from several threads while audio runs,
// sample-rate and block-size changes, state saved and restored in between, and the heap
// allocations the plug-in makes inside the audio callback.
TEST (VST3Binary, SurvivesParameterFuzzingRateChangesAndStateRoundTrips)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    auto& plugin = *host.instance;
    const auto params = host.ownParameters();

    struct Config
    {
        double rate;
        int block;
    };
    const Config configs[] = { { 44100, 512 }, { 96000, 64 }, { 48000, 1024 }, { 192000, 256 }, { 22050, 33 } };
    int allocations = 0, locks = 0, systemCalls = 0, processed = 0, counted = 0;
    bool finite = true;

    for (const auto& config : configs)
    {
        plugin.setPlayConfigDetails (2, 2, config.rate, config.block);
        plugin.prepareToPlay (config.rate, config.block);

        juce::AudioBuffer<float> buffer (2, config.block);
        juce::MidiBuffer midi;
        juce::Random r (7);
        auto processOne = [&] (bool count)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < config.block; ++i)
                    buffer.setSample (c, i, 2.0f * r.nextFloat() - 1.0f);
            RealtimeProbe probe ("QUORVANE.so"); // the host side's own calls are not ours
            plugin.processBlock (buffer, midi);
            if (count)
            {
                allocations += probe.allocations();
                locks += probe.locks();
                systemCalls += probe.systemCalls();
                ++counted;
            }
            finite = finite && std::isfinite (buffer.getMagnitude (0, config.block));
            ++processed;
        };

        // Steady playback first (after the wrapper's first blocks), then oversampling mode
        // changes delivered the way hosts deliver automation: with the audio.
        for (int b = 0; b < 100; ++b)
            processOne (b >= 10);
        for (int b = 0; b < 40; ++b)
        {
            params[11]->setValueNotifyingHost ((float) (b % 4) / 3.0f);
            processOne (true);
        }

        std::atomic<bool> running { true };
        std::vector<std::thread> fuzzers;
        for (int t = 0; t < 3; ++t)
            fuzzers.emplace_back ([&, t]
                                  {
                                      juce::Random fuzz (t + 1);
                                      while (running)
                                      {
                                          auto* p = params[fuzz.nextInt (params.size())];
                                          p->beginChangeGesture();
                                          p->setValueNotifyingHost (fuzz.nextFloat());
                                          p->endChangeGesture();
                                          std::this_thread::yield();
                                      }
                                  });
        for (int b = 0; b < 200; ++b)
            processOne (false);
        running = false;
        for (auto& f : fuzzers)
            f.join();
        plugin.releaseResources();

        // State saved under fuzzing restores into the same plug-in.
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    EXPECT_EQ (processed, 1700);
    EXPECT_TRUE (finite);
    // JUCE 7.0.5's VST3 wrapper allocates once per block while it remaps the host's buffers,
    // and takes the processor's uncontended callback lock once per block, before our
    // processBlock runs (processBlock itself is proven free of both in the realtime tests);
    // anything beyond that would be ours. No system call at all.
    if (RealtimeProbe::available())
    {
        EXPECT_LE (allocations, counted);
        EXPECT_LE (locks, counted);
        EXPECT_EQ (systemCalls, 0);
    }
}

// The host's bypass button, through the wrapper: the dry signal arrives exactly as late as
// the reported latency, in every mode, and a restored 4x session reports 4x at once.
TEST (VST3Binary, HostBypassStaysInTimeAndRestoredModesAreReported)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    auto& plugin = *host.instance;
    auto* bypass = plugin.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    const auto params = host.ownParameters();

    for (int mode : { 0, 1, 2, 3 })
    {
        QuorvaneAudioProcessor direct;
        setParam (direct, param::osFactor, (float) mode);
        prepare (direct, 48000.0, 512);

        params[11]->setValueNotifyingHost ((float) mode / 3.0f);
        bypass->setValueNotifyingHost (1.0f);
        plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);
        HostedPlugin::pump();
        const int latency = plugin.getLatencySamples();
        EXPECT_EQ (latency, direct.getLatencySamples()) << "mode " << mode;

        const auto input = noise (2, 512 * 24, 0.8f, mode + 11);
        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < input.getNumSamples(); pos += 512)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, pos, 512);
            plugin.processBlock (view, midi);
        }
        plugin.releaseResources();

        float error = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 512 * 4; i < input.getNumSamples(); ++i) // after the wrapper's first blocks
                error = std::max (error, std::abs (out.getSample (c, i) - input.getSample (c, i - latency)));
        EXPECT_LT (error, 1e-6f) << "mode " << mode;
    }

    // Saved bypassed at 4x, restored into a fresh, prepared instance: 4x is reported
    // without a single block being processed.
    params[11]->setValueNotifyingHost (2.0f / 3.0f);
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    HostedPlugin fresh;
    ASSERT_NE (fresh.instance, nullptr);
    fresh.instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    fresh.instance->prepareToPlay (48000.0, 512);
    HostedPlugin::pump();
    const int offLatency = fresh.instance->getLatencySamples();
    fresh.instance->setStateInformation (state.getData(), (int) state.getSize());
    HostedPlugin::pump();
    EXPECT_GT (fresh.instance->getLatencySamples(), offLatency);
    QuorvaneAudioProcessor direct;
    setParam (direct, param::osFactor, 2.0f);
    prepare (direct, 48000.0, 512);
    EXPECT_EQ (fresh.instance->getLatencySamples(), direct.getLatencySamples());
    EXPECT_GT (fresh.instance->getBypassParameter()->getValue(), 0.5f);
    fresh.instance->releaseResources();
}

namespace
{
// An offline export of a hot noise with a render-rate step automated at a known block.
juce::AudioBuffer<float> exportWithRenderRateStep (int stepBlock, bool step)
{
    HostedPlugin host;
    if (host.instance == nullptr)
        return {};
    QuorvaneAudioProcessor ranges;
    auto* renderOversampling = host.ownParameters()[(int) Param::osRender];
    renderOversampling->setValueNotifyingHost (ranges.parameter (Param::osRender).convertTo0to1 (0.0f));
    host.instance->setNonRealtime (true);
    host.instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    host.instance->prepareToPlay (48000.0, 512);

    auto out = noise (2, 512 * 24, 1.5f, 11);
    juce::MidiBuffer midi;
    for (int k = 0; k * 512 < out.getNumSamples(); ++k)
    {
        if (k == stepBlock && step)
            renderOversampling->setValue (ranges.parameter (Param::osRender).convertTo0to1 (2.0f));
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, k * 512, 512);
        host.instance->processBlock (view, midi);
    }
    host.instance->releaseResources();
    return out;
}
} // namespace

// A render-rate step automated in an export takes effect in the block the host sends it in
// (the output departs from an export without the step there), and two exports of the same
// session are identical to the bit.
TEST (VST3Binary, AutomatedQualityStepLandsAtItsBlockInEveryExport)
{
    constexpr int stepBlock = 9;
    const auto first = exportWithRenderRateStep (stepBlock, true);
    ASSERT_GT (first.getNumSamples(), 0);
    const auto second = exportWithRenderRateStep (stepBlock, true);
    const auto without = exportWithRenderRateStep (stepBlock, false);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (0, std::memcmp (first.getReadPointer (c), second.getReadPointer (c), sizeof (float) * (size_t) first.getNumSamples()));

    int departs = -1;
    for (int i = 0; i < first.getNumSamples() && departs < 0; ++i)
        if (first.getSample (0, i) != without.getSample (0, i))
            departs = i;
    EXPECT_GE (departs, stepBlock * 512);
    EXPECT_LT (departs, (stepBlock + 1) * 512);
}

// As a validating host checks a restore: unsnapped values set from a thread of its own, the
// state restored on the message thread, every value read back as saved. Repeated, so a
// restore that depends on timing shows.
TEST (VST3Binary, RestoreReadsBackAsSavedEveryTime)
{
    HostedPlugin host;
    ASSERT_NE (host.instance, nullptr);
    host.instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    host.instance->prepareToPlay (48000.0, 512);
    const auto hosted = host.ownParameters();
    juce::Random r (7);
    for (int run = 0; run < 12; ++run)
    {
        std::vector<float> saved;
        for (auto* p : hosted)
            saved.push_back (p->getValue());
        juce::MemoryBlock state;
        host.instance->getStateInformation (state);

        std::thread other ([&]
                           {
                               for (auto* p : hosted)
                                   p->setValue (r.nextFloat());
                           });
        other.join();
        HostedPlugin::pump (run % 3 == 0 ? 0 : 30 * (run % 3));
        host.instance->setStateInformation (state.getData(), (int) state.getSize());
        HostedPlugin::pump (run % 2 == 0 ? 0 : 120);
        for (int i = 0; i < hosted.size(); ++i)
            EXPECT_NEAR (hosted[i]->getValue(), saved[(size_t) i], 1e-6f) << hosted[i]->getName (32) << " run " << run;

        QuorvaneAudioProcessor ranges; // the next run saves other (legal) values
        for (int i = 0; i < hosted.size(); ++i)
        {
            auto* own = dynamic_cast<juce::RangedAudioParameter*> (ranges.getParameters()[i]);
            hosted[i]->setValueNotifyingHost (own->convertTo0to1 (own->convertFrom0to1 (r.nextFloat())));
        }
        HostedPlugin::pump (30);
    }
    host.instance->releaseResources();
}
