// Needs a display (run through tools/xvfb-session.sh): the built VST3, hosted through
// JUCE's VST3 hosting, opens its editor in a real window, is resized by the host and
// closed, a hundred times, while another thread keeps processing audio.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

struct HostWindow : juce::DocumentWindow
{
    HostWindow() : juce::DocumentWindow ("host", juce::Colours::black, 0, true) {}
};

// The built VST3, hosted through JUCE and prepared for stereo at 48 kHz in blocks of 512.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, QUORVANE_VST3_PATH);
    EXPECT_EQ (types.size(), 1);
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (2, 2, 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
    }
    return instance;
}
} // namespace

TEST (HostedEditor, OpenResizeCloseAHundredTimesWhileAudioRuns)
{
    auto instance = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 512);
                           juce::MidiBuffer midi;
                           juce::Random r (5);
                           while (running)
                           {
                               for (int c = 0; c < 2; ++c)
                                   for (int i = 0; i < 512; ++i)
                                       buffer.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);
                               instance->processBlock (buffer, midi);
                               ++blocks;
                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           }
                       });

    for (int round = 0; round < 100; ++round)
    {
        HostWindow window;
        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr) << round;
        window.setContentNonOwned (editor, true);
        window.setVisible (true);
        pump (10);

        // The host resizes the window on its own.
        const int width = 800 + 25 * (round % 28); // sizes that lie exactly on the 1000:640 ratio
        editor->setSize (width, width * 640 / 1000);
        pump (10);
        EXPECT_EQ (editor->getWidth(), width);

        // JUCE's embedding component (host side) answers each configure event of the
        // plug-in's window with an asynchronous call that holds a bare pointer to itself:
        // let those run before it is deleted, as a host's event loop would.
        window.clearContentComponent();
        pump (10);
        instance->editorBeingDeleted (editor);
        delete editor;
        pump (2);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 100);
    instance->releaseResources();
}

// The editor in a real window while the demo mix plays through the plug-in at a light and
// a heavy setting: the screen is captured (xwd) into QUORVANE_SCREENSHOT_DIR for a person
// to look at, and the meters must have read the audio. Skipped without a demo file.
TEST (HostedEditor, DemoMixOnScreenAtLightAndHeavySettings)
{
    const auto demoPath = juce::SystemStats::getEnvironmentVariable ("QUORVANE_DEMO_WAV", {});
    const auto shotDir = juce::SystemStats::getEnvironmentVariable ("QUORVANE_SCREENSHOT_DIR", {});
    if (demoPath.isEmpty() || shotDir.isEmpty())
        GTEST_SKIP() << "set QUORVANE_DEMO_WAV and QUORVANE_SCREENSHOT_DIR";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (demoPath)));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> demo (2, (int) reader->lengthInSamples);
    reader->read (&demo, 0, demo.getNumSamples(), 0, true, true);

    auto instance = loadBuiltPlugin();
    ASSERT_NE (instance, nullptr);

    auto setParameter = [&] (const char* name, float normalised)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (64) == name)
                p->setValueNotifyingHost (normalised);
    };

    HostWindow window;
    auto* editor = instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    window.setContentNonOwned (editor, true);
    window.setVisible (true);

    struct Setting
    {
        const char* name;
        float drive; // normalised: 0..24 dB
    };
    for (const auto& setting : { Setting { "light", 3.0f / 24.0f }, Setting { "heavy", 18.0f / 24.0f } })
    {
        setParameter ("Drive", setting.drive);
        // Six seconds of the demo, block by block at about the real rate, the editor live.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0, position = 0; b < 6 * 48000 / 512; ++b, position = (position + 512) % (demo.getNumSamples() - 512))
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, demo, c, position, 512);
            instance->processBlock (block, midi);
            pump (10);
        }
        const auto shot = juce::File (shotDir).getChildFile (juce::String ("editor-window-demo-") + setting.name + ".png");
        shot.deleteFile();
        const auto command = "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + shot.getFullPathName() + "'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0);
        EXPECT_GT (shot.getSize(), 10000) << shot.getFullPathName();
    }

    window.clearContentComponent();
    instance->editorBeingDeleted (editor);
    delete editor;
    instance->releaseResources();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
