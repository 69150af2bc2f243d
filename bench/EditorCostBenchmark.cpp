// What the editor costs the message thread: the real editor on a real window, fed by the real
// engine playing the demo in real time from an audio thread of its own. Reports, per size and
// state, the message thread's CPU time (per cent of one core), the frames painted and the
// pixels painted per second (the median of three windows). It reports; it does not pass or
// fail.
//
//   quorvane-editor-bench [SECONDS_PER_WINDOW] [--json FILE] [--state NAME] [--size PERCENT]
//
// Needs a display (tools/xvfb-session.sh gives it a private one).
#include "PluginEditor/PluginEditor.h"
#include "common/TestSignals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#if JUCE_LINUX
namespace juce
{
// The step of JUCE's own message loop (what a host or the Standalone runs), which waits in
// poll() for the next message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace
{
// Runs the message loop as a host does. runDispatchLoopUntil() would not do: it polls with
// a 1 ms sleep, a thousand wake-ups a second that no host makes.
void runMessagesFor (double seconds)
{
#if JUCE_LINUX
    bool done = false;
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [&done] { done = true; });
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
#else
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
#endif
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// Feeds the processor one block at a time at the pace of a 48 kHz device.
class RealTimePlayer
{
public:
    enum class Input { demo, silence };

    explicit RealTimePlayer (quorvane::QuorvaneAudioProcessor& p) : processor (p), demo (quorvane::signals::demoMix())
    {
        thread = std::thread ([this] { run(); });
    }
    ~RealTimePlayer()
    {
        running = false;
        thread.join();
    }
    std::atomic<Input> input { Input::demo };

private:
    static constexpr int blockSize = 512;
    static constexpr double rate = 48000.0;

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / rate));
        while (running)
        {
            fill (buffer);
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        if (input == Input::silence)
        {
            buffer.clear();
            return;
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, demo.getSample (ch % demo.getNumChannels(), (position + i) % demo.getNumSamples()));
        position = (position + blockSize) % demo.getNumSamples();
    }

    quorvane::QuorvaneAudioProcessor& processor;
    juce::AudioBuffer<float> demo;
    int position = 0;
    std::atomic<bool> running { true };
    std::thread thread;
};

// The window's top component: holds the editor and counts what the window paints.
class CountingWindow : public juce::Component
{
public:
    explicit CountingWindow (juce::Component& editor)
    {
        addAndMakeVisible (editor);
        setOpaque (true);
    }
    void resized() override
    {
        if (auto* editor = getChildComponent (0))
            editor->setBounds (getLocalBounds());
    }
    // Called once for every paint of the window, whatever part of it was invalid.
    void paintOverChildren (juce::Graphics& g) override
    {
        ++frames;
        pixels += (double) g.getClipBounds().getWidth() * g.getClipBounds().getHeight();
    }
    int frames = 0;
    double pixels = 0.0;
};

struct Figures
{
    double cpuPercent, framesPerSecond, megapixelsPerSecond;
};

Figures measureOnce (CountingWindow& window, double seconds)
{
    window.frames = 0;
    window.pixels = 0.0;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    runMessagesFor (seconds);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    return { 100.0 * cpu / wall, window.frames / wall, window.pixels / wall * 1e-6 };
}

// The median of three windows after the views settle: on a shared machine one window can
// read a point or two high.
Figures measure (CountingWindow& window, double seconds)
{
    runMessagesFor (8.0); // let the views settle (the scope holds 3.8 s, a meter's hold 7 s)
    std::array<Figures, 3> runs {};
    for (auto& run : runs)
        run = measureOnce (window, seconds);
    std::sort (runs.begin(), runs.end(), [] (const Figures& a, const Figures& b) { return a.cpuPercent < b.cpuPercent; });
    return runs[1];
}

struct State
{
    const char* name;
    RealTimePlayer::Input input;
    bool bypassed, shown;
};

constexpr State states[] = {
    { "playing", RealTimePlayer::Input::demo, false, true },
    { "silence", RealTimePlayer::Input::silence, false, true },
    { "bypass", RealTimePlayer::Input::demo, true, true },
    { "hidden", RealTimePlayer::Input::demo, false, false },
};

// What to measure: every state at 100 % and 150 % unless narrowed (to profile one).
struct Selection
{
    juce::String state;
    int percent = 0;
};

juce::String runAll (double seconds, const Selection& only)
{
    juce::String json = "[";
    for (const int percent : { 100, 150 })
    {
        if (only.percent != 0 && only.percent != percent)
            continue;
        quorvane::QuorvaneAudioProcessor processor { [] (quorvane::QuorvaneAudioProcessor& p) { return new editor::QuorvaneAudioProcessorEditor (p); } };
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.setParameterValue (quorvane::param::drive, 6.0f);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        CountingWindow window (*editor);
        window.setSize (editor::QuorvaneAudioProcessorEditor::canvasWidth * percent / 100,
                        editor::QuorvaneAudioProcessorEditor::canvasHeight * percent / 100);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        RealTimePlayer player (processor);

        for (const auto& state : states)
        {
            if (only.state.isNotEmpty() && only.state != state.name)
                continue;
            player.input = state.input;
            processor.setParameterValue (quorvane::param::bypass, state.bypassed ? 1.0f : 0.0f);
            window.setVisible (state.shown);
            const auto figures = measure (window, seconds);
            std::printf ("%4d %%  %-8s  message thread %5.1f %% of a core  %6.1f frames/s  %7.2f Mpixel/s\n", percent,
                         state.name, figures.cpuPercent, figures.framesPerSecond, figures.megapixelsPerSecond);
            std::fflush (stdout);
            json << (json.length() > 1 ? ",\n " : "") << "{\"size\": " << percent << ", \"state\": \"" << state.name
                 << "\", \"cpuPercent\": " << juce::String (figures.cpuPercent, 2)
                 << ", \"framesPerSecond\": " << juce::String (figures.framesPerSecond, 2)
                 << ", \"megapixelsPerSecond\": " << juce::String (figures.megapixelsPerSecond, 3) << "}";
        }
        window.removeFromDesktop();
        processor.editorBeingDeleted (editor.get());
    }
    return json + "]\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    double seconds = 5.0;
    juce::File jsonFile;
    Selection only;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--json" && i + 1 < argc)
            jsonFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--state" && i + 1 < argc)
            only.state = argv[++i];
        else if (arg == "--size" && i + 1 < argc)
            only.percent = juce::String (argv[++i]).getIntValue();
        else if (arg.containsOnly ("0123456789.") && arg.getDoubleValue() > 0.0)
            seconds = arg.getDoubleValue();
        else
        {
            std::fprintf (stderr, "usage: quorvane-editor-bench [SECONDS_PER_WINDOW] [--json FILE] [--state NAME] [--size PERCENT]\n");
            return 2;
        }
    }
    const auto json = runAll (seconds, only);
    if (jsonFile != juce::File() && ! jsonFile.replaceWithText (json))
    {
        std::fprintf (stderr, "quorvane-editor-bench: cannot write %s\n", jsonFile.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
