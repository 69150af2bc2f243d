// The audio callback, the parameters' host glue and the oversampling hand-over.
#include "PluginProcessor/PluginProcessor.h"

namespace quorvane
{
namespace
{
constexpr Param latencyParameters[] = { Param::osFactor, Param::osRender, Param::antiAlias };
} // namespace

LatencyPlan QuorvaneAudioProcessor::requestedLatencyPlan() const noexcept
{
    return latencyPlanOf (effectiveSettings (reader.values()));
}

QuorvaneAudioProcessor::QuorvaneAudioProcessor (EditorFactory factory)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      editorFactory (std::move (factory)),
      apvts (*this, nullptr, juce::Identifier ("PARAMS"), createParameterLayout()),
      reader (apvts),
      history (historyCallbacks())
{
    addListener (this);
    for (auto p : latencyParameters)
        apvts.addParameterListener (infoOf (p).id, this);
    startTimerHz (latencyPollRate);
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor()
{
    stopTimer();
    for (auto p : latencyParameters)
        apvts.removeParameterListener (infoOf (p).id, this);
    removeListener (this);
}

SettingsHistory::Callbacks QuorvaneAudioProcessor::historyCallbacks()
{
    static const juce::Identifier presetName ("presetName");
    SettingsHistory::Callbacks c;
    c.capture = [this] { return captureSnapshot (apvts); };
    c.apply = [this] (const Snapshot& snapshot) { applySnapshot (apvts, snapshot); };
    c.presetName = [this] { return apvts.state.getProperty (presetName); };
    c.showPresetName = [this] (const juce::var& name) { presets.showName (name); };
    c.changed = [this] { sendChangeMessage(); };
    return c;
}

// Gestures on the sound-shaping parameters, made on the message thread, are the user's
// edits; a snapshot being applied and the monitoring switches are not.
bool QuorvaneAudioProcessor::isUserGesture (int parameterIndex) const
{
    // This test comes first because applying a snapshot also moves parameters on the message
    // thread, where the thread check alone would let it through.
    if (history.isApplying() || ! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    const auto& params = getParameters();
    if (parameterIndex < 0 || parameterIndex >= params.size())
        return false;

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[parameterIndex]);
    return ranged != nullptr && ! isMonitoring (ranged->getParameterID());
}

void QuorvaneAudioProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (isUserGesture (parameterIndex))
        history.gestureBegan();
}

void QuorvaneAudioProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (isUserGesture (parameterIndex))
        history.gestureEnded();
}

juce::RangedAudioParameter& QuorvaneAudioProcessor::parameter (const char* id) const
{
    auto* p = apvts.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

void QuorvaneAudioProcessor::setParameterValue (const char* id, float plainValue)
{
    auto& p = parameter (id);
    // The host works in 0..1, so the plain value is mapped through the parameter's own range
    // first.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

// The plan as the parameters stand: the audio thread switches at the block where the host
// changes them, so an export lands its switches where they were drawn, every time.
quorvane::ClipperSettings QuorvaneAudioProcessor::getCurrentSettings() const noexcept
{
    return effectiveSettings (reader.values());
}

void QuorvaneAudioProcessor::updateSettingsFromParameters() noexcept
{
    settings = getCurrentSettings();
}

void QuorvaneAudioProcessor::syncLatencyPlan()
{
    if (engine.isPrepared())
    {
        const int latency = engine.getLatencyFor (requestedLatencyPlan());
        if (latency != getLatencySamples())
            setLatencySamples (latency);
    }
}

void QuorvaneAudioProcessor::parameterChanged (const juce::String&, float)
{
    // Host automation may arrive on the audio thread, which must not report latency; the
    // timer picks such changes up on the message thread within a poll period. The thread
    // is told apart without MessageManager::isThisTheMessageThread, which takes a lock.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager the test fails and the change is left to the timer.
    if (messages != nullptr && messages->getCurrentMessageThread() == juce::Thread::getCurrentThreadId())
        syncLatencyPlan();
}

// Reports only a latency that changed: an idle poll costs one look at the parameters.
void QuorvaneAudioProcessor::timerCallback()
{
    syncLatencyPlan();
}

juce::AudioProcessorParameter* QuorvaneAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (param::bypass);
}

void QuorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    savedState.write (destData);
}

void QuorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    savedState.read (data, sizeInBytes);
}

juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

//==============================================================================
void QuorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // At least one channel is prepared even if both bus totals are zero; 0 in and 2 out gives 2.
    const int channels = std::max (1, std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    engine.prepare (sampleRate, samplesPerBlock, channels);
    // Has to follow prepare, since it sets a latency only once the engine is prepared.
    syncLatencyPlan();
    updateSettingsFromParameters();
    engine.setOfflineRendering (isNonRealtime());
    engine.applyPlan (latencyPlanOf (settings));
    engine.reset();
    // Read back from the engine after the plan is applied, so the final figure is the engine's
    // own.
    setLatencySamples (engine.getLatencySamples());
}

bool QuorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Mono to mono and stereo to stereo pass; mono to stereo is refused because the sets differ.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void QuorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());

    updateSettingsFromParameters();
    engine.setOfflineRendering (isNonRealtime());
    engine.process (buffer, settings);
}
} // namespace quorvane
