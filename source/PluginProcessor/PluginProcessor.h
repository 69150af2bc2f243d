// The plug-in as the host sees it: parameters, audio callback, host state, and the settings
// history and presets the editor works through.
#pragma once

#include "ParameterModel/Parameters.h"
#include "SessionHistory/SettingsHistory.h"
#include "PluginProcessor/HostState.h"
#include "PluginProcessor/PresetLibrary.h"
#include "PluginProcessor/PresetSession.h"
#include "PluginProcessor/SavedState.h"
#include "QuorvaneEngine/QuorvaneEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace quorvane
{
class QuorvaneAudioProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster,
                               private juce::AudioProcessorListener,
                               private juce::AudioProcessorValueTreeState::Listener,
                               private juce::Timer
{
public:
    // Opens the editor; the processor itself knows no editor type.
    using EditorFactory = std::function<juce::AudioProcessorEditor* (QuorvaneAudioProcessor&)>;

    // How often (Hz) the message thread looks for latency changes made on other threads.
    // Slow on purpose: changes made on the message thread are reported at once, a host
    // applies a new latency at its own pace anyway, and each poll wakes an idle host.
    static constexpr int latencyPollRate = 10;
    static constexpr juce::int64 maxStateBytes = SavedState::maxBytes;

    explicit QuorvaneAudioProcessor (EditorFactory editorFactory = {});
    ~QuorvaneAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // The host's bypass is the plug-in's own latency-aligned, click-free one.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // Reports the latency that the "osFactor", "osRender" and "antiAlias" parameters give
    // (the audio thread applies them itself, at the block they change in). Runs off the
    // audio thread: when one of them changes on the message thread, from a timer for changes
    // made elsewhere, and on every state restore.
    void syncLatencyPlan();

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return editorFactory != nullptr; }
    const juce::String getName() const override { return "QUORVANE"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Parameters and what the displays read
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    const quorvane::ParameterReader& getParameterReader() const noexcept { return reader; }
    juce::RangedAudioParameter& parameter (const char* id) const; // id: one of quorvane::param::all
    juce::RangedAudioParameter& parameter (quorvane::Param p) const { return parameter (quorvane::infoOf (p).id); }
    // Sets a parameter to a plain value (dB, 0..1, choice index, 0/1) and tells the host,
    // as an automation write would.
    void setParameterValue (const char* id, float plainValue);
    // The settings the next block will use.
    quorvane::ClipperSettings getCurrentSettings() const noexcept;
    const quorvane::QuorvaneEngine& getEngine() const noexcept { return engine; }
    const quorvane::PeakFeed& getPeakFeed() const noexcept { return engine.getPeakFeed(); }

    // Undo/redo, A/B slots and the modified mark (message thread).
    quorvane::SettingsHistory& getHistory() noexcept { return history; }
    const quorvane::SettingsHistory& getHistory() const noexcept { return history; }

    // Presets and the preset's name (message thread).
    PresetSession& getPresets() noexcept { return presets; }
    juce::String getPresetName() const { return presets.name(); }

private:
    void updateSettingsFromParameters() noexcept;
    quorvane::LatencyPlan requestedLatencyPlan() const noexcept;
    quorvane::SettingsHistory::Callbacks historyCallbacks();

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    bool isUserGesture (int parameterIndex) const;
    void timerCallback() override;

    EditorFactory editorFactory;
    juce::AudioProcessorValueTreeState apvts;
    quorvane::ParameterReader reader;
    quorvane::SettingsHistory history;
    PresetSession presets { apvts, history, [this] { sendChangeMessage(); } };
    SavedState savedState { apvts, reader, history, [this] { syncLatencyPlan(); } };

    quorvane::ClipperSettings settings;
    quorvane::QuorvaneEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessor)
};
} // namespace quorvane
