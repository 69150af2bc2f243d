// Our processor against other limiters doing the same job, in one process on one machine:
// each is handed the same material in 512-sample blocks and timed on the thread's CPU clock
// around its block calls alone (our processBlock, the peer's LV2 run), so the ratios carry
// no host overhead on either side. The peers are Debian's LV2 builds, loaded through lilv.
//
// Usage: quorvane-peer-bench [repetitions]   (best of that many, 3 by default)
#include "PluginProcessor/PluginProcessor.h"
#include "common/TestSignals.h"

#include <juce_events/juce_events.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvane;

namespace
{
// Both sides are prepared at this rate, and costPerTenSeconds uses it to turn samples into
// seconds. The heading main prints spells out 48 kHz as plain text, so a new rate has to be
// changed there too.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float driveDb = 9.0f; // the peers take the same as input gain

// Reads the CPU time used by the calling thread alone, so time spent waiting or preempted doesn't
// count, and neither does work a processor hands to another thread. Only the difference between
// two readings means anything.
double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// The demonstration mix ten times over: two minutes of hot program material.
juce::AudioBuffer<float> hotMix()
{
    const auto once = signals::demoMix();
    juce::AudioBuffer<float> mix (2, once.getNumSamples() * 10);
    // The copies are laid end to end. If the source is mono, std::min picks channel 0 for both
    // sides, so the result has two channels either way.
    for (int copy = 0; copy < 10; ++copy)
        for (int c = 0; c < 2; ++c)
            mix.copyFrom (c, copy * once.getNumSamples(), once, std::min (c, once.getNumChannels() - 1), 0, once.getNumSamples());
    return mix;
}

// Runs `block` over the material once, block by block, and returns the CPU seconds spent
// inside it per 10 s of audio.
template <typename Block>
double costPerTenSeconds (const juce::AudioBuffer<float>& material, Block&& block)
{
    // One scratch block serves the whole run. It is refilled from the material each time because a
    // block call may overwrite it in place.
    juce::AudioBuffer<float> buffer (2, blockSize);
    double spent = 0.0;
    // Only whole blocks are handed over, since the peers are run with a fixed frame count of
    // blockSize.
    for (int start = 0; start + blockSize <= material.getNumSamples(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, material, c, start, blockSize);
        // The clock is read after the copy and straight after the call, so filling the buffer
        // isn't charged to the processor under test.
        const double before = threadSeconds();
        block (buffer);
        spent += threadSeconds() - before;
    }
    // Scales the total to 10 s of audio: 1.2 s of CPU over 5,760,000 samples (120 s at 48 kHz)
    // gives 1.2 * 480000 / 5760000 = 0.1.
    return spent * 10.0 * sampleRate / material.getNumSamples();
}

struct OurSettings
{
    // Handed on as the osFactor parameter value. In the rows below 0 goes with off, 1 with 2x, 2
    // with 4x and 3 with 8x, so it is a choice index and not the factor itself.
    int oversampling;
    bool truePeak, antiAlias;
};

// Each call builds a new processor, so no filter or limiter state carries over from one repetition
// to the next. Construction and preparation happen before costPerTenSeconds starts its clock.
double ourCost (const juce::AudioBuffer<float>& material, const OurSettings& s)
{
    QuorvaneAudioProcessor processor;
    processor.setParameterValue (param::osFactor, (float) s.oversampling);
    processor.setParameterValue (param::truePeak, s.truePeak ? 1.0f : 0.0f);
    processor.setParameterValue (param::antiAlias, s.antiAlias ? 1.0f : 0.0f);
    processor.setParameterValue (param::drive, driveDb);
    // The parameters are already set and the rate and block size announced when prepareToPlay
    // runs, so it sees the configuration that is going to be measured.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    return costPerTenSeconds (material, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
}

//==============================================================================
// The one feature both peers require: URIs mapped to numbers.
class UridMap
{
public:
    LV2_Feature* feature() noexcept { return &mapFeature; }

private:
    // Gives a URI the same number each time it is asked for. The size is read before the
    // insertion, so the first URI gets 1 and the next new one 2; emplace leaves a known URI as it
    // was and returns its old number. 0 is never given out, as LV2 reserves it for "no URID".
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    // The map data points at this object and the feature below points at the map data, so a
    // UridMap has to stay where it was built for as long as a plug-in may use it.
    LV2_URID_Map mapData { this, &UridMap::map };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
};

struct PeerJob
{
    const char* name;
    const char* uri;
    std::vector<std::pair<const char*, float>> controls; // by port symbol; the rest at their defaults
};

class PeerHost
{
public:
    // Loading every installed bundle is slow, so it is done once per host, outside the timed
    // calls, and the world is shared by all jobs. Plug-in pointers taken from it are owned by the
    // world and end with it.
    PeerHost() : world (lilv_world_new()) { lilv_world_load_all (world); }
    ~PeerHost() { lilv_world_free (world); }

    // Negative when the plug-in is not installed or does not instantiate.
    double cost (const juce::AudioBuffer<float>& material, const PeerJob& job)
    {
        LilvNode* uri = lilv_new_uri (world, job.uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        // The node is only needed for the lookup and is released before the early return, so a
        // plug-in that isn't installed leaks nothing.
        lilv_node_free (uri);
        if (plugin == nullptr)
            return -1.0;

        // LV2 expects the feature list to end with a null pointer.
        const LV2_Feature* features[] = { urids.feature(), nullptr };
        LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return -1.0;

        // The ports own the memory the instance reads and writes. They are local to this call and
        // destroyed at its end, after the instance has been freed below.
        Ports ports (world, plugin, job, urids);
        ports.connect (instance);
        lilv_instance_activate (instance);
        const double seconds = costPerTenSeconds (material, [&] (juce::AudioBuffer<float>& b)
                                                  {
                                                      ports.prepareBlock (b);
                                                      // Only the run and the port setup just before it
                                                      // fall inside the timed call. The setup is a few
                                                      // pointer assignments per block and is counted as
                                                      // part of the peer's cost.
                                                      lilv_instance_run (instance, (uint32_t) blockSize);
                                                  });
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
        return seconds;
    }

private:
    // Every port a buffer: audio in and out, controls at their values, atom sequences empty.
    class Ports
    {
    public:
        Ports (LilvWorld* world, const LilvPlugin* plugin, const PeerJob& job, UridMap& urids)
        {
            const uint32_t count = lilv_plugin_get_num_ports (plugin);
            values.resize (count);
            // Fills in the default value of each port by index. Ports without one come back as
            // NaN, which the loop below turns into 0.
            lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, values.data());
            kinds.resize (count);
            atoms.resize (count);

            LilvNode* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
            LilvNode* input = lilv_new_uri (world, LV2_CORE__InputPort);
            LilvNode* atom = lilv_new_uri (world, LV2_ATOM__AtomPort);
            for (uint32_t i = 0; i < count; ++i)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
                const bool isInput = lilv_port_is_a (plugin, port, input);
                // Audio is tested first, then atom; whatever is neither counts as a control and is
                // connected to its single float in values.
                kinds[i] = lilv_port_is_a (plugin, port, audio) ? (isInput ? Kind::audioIn : Kind::audioOut)
                           : lilv_port_is_a (plugin, port, atom) ? (isInput ? Kind::atomIn : Kind::atomOut)
                                                                 : Kind::control;
                if (std::isnan (values[i]))
                    values[i] = 0.0f;
                const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                // The job's values override the defaults by port symbol. A name that matches no
                // port is passed over silently, so a misspelt symbol would leave the default in
                // force.
                for (const auto& [name, value] : job.controls)
                    if (symbol == name)
                        values[i] = value;
            }
            lilv_node_free (audio);
            lilv_node_free (input);
            lilv_node_free (atom);
            sequenceType = map (urids, LV2_ATOM__Sequence);
            output.setSize (2, blockSize);
        }

        // Hands the instance raw pointers into values, atoms and output, so none of these may be
        // resized afterwards.
        void connect (LilvInstance* instance)
        {
            int out = 0;
            for (uint32_t i = 0; i < (uint32_t) kinds.size(); ++i)
            {
                void* where = &values[i];
                if (kinds[i] == Kind::audioIn)
                    audioIns.push_back (i);
                else if (kinds[i] == Kind::audioOut)
                    where = output.getWritePointer (std::min (out++, 1));
                else if (kinds[i] != Kind::control)
                    where = &atoms[i];
                lilv_instance_connect_port (instance, i, where);
            }
            instanceConnected = instance;
        }

        // Points the audio inputs at the block and empties the atom sequences.
        void prepareBlock (juce::AudioBuffer<float>& block)
        {
            for (size_t n = 0; n < audioIns.size(); ++n)
                lilv_instance_connect_port (instanceConnected, audioIns[n], block.getWritePointer ((int) std::min<size_t> (n, 1)));
            // This is repeated for each block because the plug-in writes its output sequences
            // during a run. An input whose size covers only the sequence body holds no events. An
            // output instead states how much room follows the atom header, 8192 bytes less that
            // header.
            for (size_t i = 0; i < kinds.size(); ++i)
            {
                if (kinds[i] == Kind::atomIn)
                    atoms[i].sequence = { { sizeof (LV2_Atom_Sequence_Body), sequenceType }, { 0, 0 } };
                else if (kinds[i] == Kind::atomOut)
                    atoms[i].sequence = { { (uint32_t) (sizeof (AtomBuffer) - sizeof (LV2_Atom)), 0 }, { 0, 0 } };
            }
        }

    private:
        enum class Kind
        {
            audioIn,
            audioOut,
            control,
            atomIn,
            atomOut
        };
        // Reserves 8192 bytes behind a sequence header, with the alignment the sequence type
        // needs, so a plug-in has room to write events after it.
        union AtomBuffer
        {
            LV2_Atom_Sequence sequence;
            char room[8192];
        };

        static LV2_URID map (UridMap& urids, const char* uri)
        {
            // Goes through the same feature the plug-in was given, so the sequence type set here
            // is the very number the plug-in gets for that URI.
            auto* m = static_cast<LV2_URID_Map*> (urids.feature()->data);
            return m->map (m->handle, uri);
        }

        std::vector<float> values;
        std::vector<Kind> kinds;
        std::vector<AtomBuffer> atoms;
        std::vector<uint32_t> audioIns;
        juce::AudioBuffer<float> output;
        LilvInstance* instanceConnected = nullptr;
        LV2_URID sequenceType = 0;
    };

    LilvWorld* world;
    UridMap urids;
};

struct Row
{
    const char* job;
    int oversampling;
    bool truePeak;
    PeerJob peer;
};

// The same drive as a linear factor, 10^(9/20) or about 2.82, for the peers whose rows set g_in;
// the x42 row passes decibels. It has to stand above rows, because both are initialised at
// start-up in the order they are written.
const float inputGain = std::pow (10.0f, driveDb / 20.0f);

const Row rows[] = {
    { "Off, true peak on", 0, true, { "x42-dpl, true peak on", "http://gareus.org/oss/lv2/dpl#stereo", { { "gain", driveDb }, { "threshold", 0.0f }, { "truepeak", 1.0f } } } },
    { "2x, true peak on", 1, true, { "LSP limiter, Full x2(2L)", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "g_in", inputGain }, { "ovs", 11.0f } } } },
    { "4x, true peak on", 2, true, { "LSP limiter, Full x4(2L)", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "g_in", inputGain }, { "ovs", 15.0f } } } },
    { "8x, true peak on", 3, true, { "LSP limiter, Full x8(2L)", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "g_in", inputGain }, { "ovs", 19.0f } } } },
    { "Off, true peak off", 0, false, { "LSP limiter, no oversampling", "http://lsp-plug.in/plugins/lv2/limiter_stereo", { { "g_in", inputGain }, { "ovs", 0.0f } } } },
};

template <typename Measure>
double bestOf (int repetitions, Measure&& measure)
{
    // Takes the smallest result, since interference from the rest of the machine only adds time.
    // The -1 of a plug-in that can't be loaded is smaller than any real time, so it comes through
    // as the result.
    double best = 1.0e9;
    for (int r = 0; r < repetitions; ++r)
        best = std::min (best, measure());
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message manager alive for the whole run; it is declared first so that it is
    // destroyed last.
    juce::ScopedJuceInitialiser_GUI juce;
    // Text that isn't a number reads as 0 and is raised to 1, as are negative counts.
    const int repetitions = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    const auto material = hotMix();
    PeerHost host;

    std::printf ("CPU seconds per 10 s of stereo 48 kHz (the demo mix ten times, %d-sample blocks, best of %d)\n\n", blockSize, repetitions);
    std::printf ("%-20s %10s %10s  %-30s %8s %14s\n", "job", "ours, aa off", "aa on", "peer", "peer", "ratio off / on");
    for (const auto& row : rows)
    {
        const double off = bestOf (repetitions, [&] { return ourCost (material, { row.oversampling, row.truePeak, false }); });
        const double on = bestOf (repetitions, [&] { return ourCost (material, { row.oversampling, row.truePeak, true }); });
        const double peer = bestOf (repetitions, [&] { return host.cost (material, row.peer); });
        // The ratios are our cost divided by the peer's: 0.05 against 0.10 prints 0.50, so below 1
        // means ours is cheaper. A missing peer gets no ratio, which also avoids dividing by its
        // -1.
        if (peer <= 0.0)
            std::printf ("%-20s %12.4f %10.4f  %-30s %8s\n", row.job, off, on, row.peer.name, "missing");
        else
            std::printf ("%-20s %12.4f %10.4f  %-30s %8.4f %7.2f / %.2f\n", row.job, off, on, row.peer.name, peer, off / peer, on / peer);
    }
    return 0;
}
