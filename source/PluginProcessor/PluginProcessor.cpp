#include "PluginProcessor.h"
#include "PluginEditor/PluginEditor.h"

namespace
{
juce::AudioParameterFloatAttributes decibelAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 1) + " dB"; })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      { return text.retainCharacters ("-0123456789.").getFloatValue(); });
}

juce::AudioParameterFloatAttributes percentAttributes()
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([] (float value, int) { return juce::String (juce::roundToInt (value * 100.0f)) + " %"; })
        .withValueFromStringFunction ([] (const juce::String& text)
                                      { return text.retainCharacters ("-0123456789.").getFloatValue() / 100.0f; });
}

std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name, float min, float max,
                                                           float interval, float defaultValue,
                                                           const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (min, max, interval, 1.0f),
                                                        defaultValue, attributes);
}

float rawValue (const std::atomic<float>* value) noexcept
{
    return value->load (std::memory_order_relaxed);
}

// The oversampling mode the "osFactor" parameter asks for, whatever its raw value.
int modeOf (const std::atomic<float>* osFactor) noexcept
{
    return juce::jlimit (0, 3, juce::roundToInt (rawValue (osFactor)));
}
} // namespace

//==============================================================================
QuorvaneAudioProcessor::QuorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("PARAMS"), createParameterLayout())
{
    inputGainValue = apvts.getRawParameterValue ("inputGain");
    driveValue = apvts.getRawParameterValue ("drive");
    kneeValue = apvts.getRawParameterValue ("knee");
    curveValue = apvts.getRawParameterValue ("curve");
    ceilingValue = apvts.getRawParameterValue ("ceiling");
    mixValue = apvts.getRawParameterValue ("mix");
    thresholdValue = apvts.getRawParameterValue ("threshold");
    softModeValue = apvts.getRawParameterValue ("softMode");
    dcFilterValue = apvts.getRawParameterValue ("dcFilter");
    truePeakValue = apvts.getRawParameterValue ("truePeak");
    bypassValue = apvts.getRawParameterValue ("bypass");
    osFactorValue = apvts.getRawParameterValue ("osFactor");

    reportedMode.store (modeOf (osFactorValue));

    addListener (this);
    apvts.addParameterListener ("osFactor", this);
    startTimerHz (20);
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor()
{
    stopTimer();
    cancelPendingUpdate();
    apvts.removeParameterListener ("osFactor", this);
    removeListener (this);
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorvaneAudioProcessor::createParameterLayout()
{
    const auto db = decibelAttributes();
    const auto percent = percentAttributes();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (floatParameter ("inputGain", "Input Gain", -24.0f, 24.0f, 0.01f, 0.0f, db),
                floatParameter ("drive", "Drive", 0.0f, 24.0f, 0.01f, 2.0f, db),
                floatParameter ("knee", "Knee", 0.1f, 1.0f, 0.001f, 0.218f, percent),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "curve", 1 }, "Curve",
                                                              juce::StringArray { "Velour", "Silk", "Punch", "Crisp", "Warm" }, 0),
                floatParameter ("ceiling", "Ceiling", -12.0f, 0.0f, 0.01f, 0.0f, db),
                floatParameter ("mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f, percent),
                floatParameter ("threshold", "Threshold", -24.0f, 0.0f, 0.01f, 0.0f, db),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "softMode", 1 }, "Soft Mode", false),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "dcFilter", 1 }, "DC Filter", true),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "truePeak", 1 }, "True Peak", true),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "osFactor", 1 }, "Oversampling",
                                                              juce::StringArray { "Off", "2x", "4x", "8x" }, 0));
    return layout;
}

void QuorvaneAudioProcessor::updateSettingsFromAPVTS() noexcept
{
    settings.inputGainDb = rawValue (inputGainValue);
    settings.driveDb = rawValue (driveValue);

    if (rawValue (softModeValue) > 0.5f)
    {
        const float threshold = decibelsToGain (rawValue (thresholdValue));
        settings.knee = std::max (0.1f, juce::jlimit (0.001f, 1.0f, 1.0f - threshold));
        settings.thresholdDb = 0.0f;
    }
    else
    {
        settings.knee = rawValue (kneeValue);
        settings.thresholdDb = rawValue (thresholdValue);
    }

    settings.curve = static_cast<ClipCurve> (juce::jlimit (0, 4, juce::roundToInt (rawValue (curveValue))));
    settings.ceilingDb = rawValue (ceilingValue);
    settings.mix = rawValue (mixValue);
    settings.dcFilter = rawValue (dcFilterValue) > 0.5f;
    settings.truePeak = rawValue (truePeakValue) > 0.5f;
    settings.bypass = rawValue (bypassValue) > 0.5f;
    settings.osMode = reportedMode.load (std::memory_order_acquire);
}

void QuorvaneAudioProcessor::syncOversamplingMode()
{
    const int mode = modeOf (osFactorValue);
    reportedMode.store (mode, std::memory_order_release);

    if (engine.isPrepared())
    {
        const int latency = engine.getLatencyForMode (mode);
        if (latency != getLatencySamples())
            setLatencySamples (latency);
    }
}

void QuorvaneAudioProcessor::parameterChanged (const juce::String&, float)
{
    // Host automation may arrive on the audio thread, which must not report latency;
    // the timer picks such changes up on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        syncOversamplingMode();
}

void QuorvaneAudioProcessor::timerCallback()
{
    if (modeOf (osFactorValue) != reportedMode.load())
        syncOversamplingMode();
}

juce::AudioProcessorParameter* QuorvaneAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

//==============================================================================
void QuorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int channels = std::max (1, std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    engine.prepare (sampleRate, samplesPerBlock, channels);
    syncOversamplingMode();
    updateSettingsFromAPVTS();
    engine.setOversamplingMode (settings.osMode);
    engine.reset();
    setLatencySamples (engine.getLatencySamples());
}

bool QuorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void QuorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());

    updateSettingsFromAPVTS();
    engine.process (buffer, settings);
}

juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    return new QuorvaneAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvaneAudioProcessor();
}
