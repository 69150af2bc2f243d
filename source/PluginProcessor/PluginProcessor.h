#pragma once

#include "../QuorvaneEngine/QuorvaneEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// The plug-in as the host sees it: parameters, audio callback, host state,
// A/B slots with undo/redo, factory and user presets.
class QuorvaneAudioProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster,
                               public juce::AudioProcessorListener,
                               private juce::AudioProcessorValueTreeState::Listener,
                               private juce::AsyncUpdater,
                               private juce::Timer
{
public:
    using Snapshot = std::vector<float>;

    static constexpr int undoLimit = 64;
    static constexpr juce::int64 maxPresetFileBytes = 65536;
    static constexpr juce::int64 maxStateBytes = 1 << 20;

    QuorvaneAudioProcessor();
    ~QuorvaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void updateSettingsFromAPVTS() noexcept;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    // The host's bypass is the plug-in's own latency-aligned, click-free one.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // Hands the engine the oversampling mode of the "osFactor" parameter and reports its
    // latency to the host. Runs off the audio thread: when the parameter changes on the
    // message thread, from a timer for changes made elsewhere, and on every state restore.
    void syncOversamplingMode();

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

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

    //==============================================================================
    // Slots and history (message thread)
    Snapshot captureSnapshot() const;
    void applySnapshot (const Snapshot& snapshot, bool recordUndo);
    void pushUndo (Snapshot snapshot);
    void undo();
    void redo();
    void toggleAB();
    void copyActiveToOther();

    bool canUndo() const noexcept { return ! undoStack.empty(); }
    bool canRedo() const noexcept { return ! redoStack.empty(); }
    int getActiveSlot() const noexcept { return activeSlot; }
    bool isPresetModified() const noexcept { return presetModified; }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;

    // Presets (message thread)
    juce::StringArray getFactoryPresetNames() const;
    void loadFactoryPreset (int index);
    void setPresetName (const juce::String& name);
    juce::String getPresetName() const;

    static juce::File getUserPresetDirectory();
    juce::Array<juce::File> getUserPresets() const;
    bool saveUserPreset (const juce::File& file);
    bool loadUserPreset (const juce::File& file);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    std::vector<Snapshot> undoStack;
    std::vector<Snapshot> redoStack;
    std::array<Snapshot, 2> slots;
    int activeSlot = 0;
    bool applyingSnapshot = false;
    bool presetModified = false;

    ClipperSettings settings;
    QuorvaneEngine engine;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void startAfreshAfterRestore();

    // Visits every ranged parameter except "bypass", in host order, while fn returns true.
    template <typename Fn>
    void forEachSnapshotParameter (Fn&& fn) const
    {
        for (auto* p : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() != "bypass" && ! fn (*ranged))
                    return;
    }

    std::atomic<float>* inputGainValue = nullptr;
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* kneeValue = nullptr;
    std::atomic<float>* curveValue = nullptr;
    std::atomic<float>* ceilingValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* thresholdValue = nullptr;
    std::atomic<float>* softModeValue = nullptr;
    std::atomic<float>* dcFilterValue = nullptr;
    std::atomic<float>* truePeakValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* osFactorValue = nullptr;

    // The oversampling mode whose latency has been reported; the only one the audio thread uses.
    std::atomic<int> reportedMode { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessor)
};
