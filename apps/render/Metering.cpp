// Peak and loudness measurement: libebur128 for loudness, our own meter for true peak (libebur128's 4x interpolator under-reads sharp onsets by up to 1.7 dB, and is most
// of a render's cost).
#include "render/Metering.h"

#include <ebur128.h>

namespace render
{
namespace
{
// Measures loudness through libebur128 and peaks through a separate true-peak meter and a plain
// sample maximum, either directly or on a worker thread. SignalMeter feeds each block to both and
// turns the totals into a Measurement on read. BackgroundMeter copies blocks into fixed-length
// batches and hands them through a bounded queue to its worker, which alone feeds the inner
// SignalMeter while it runs. The result is read only after the last batch is sent and the worker
// joined, so finish comes after the last add.
double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL;
}

} // namespace

struct SignalMeter::State
{
    ebur128_state* meter = nullptr;
    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

SignalMeter::SignalMeter (int channelCount, double sampleRate, bool peaks, int step)
    : state (std::make_unique<State>()), channels (channelCount), truePeak (channelCount), measuresPeaks (peaks),
      shortTermStep (std::max (0, step))
{
    // Short-term mode is requested only when a step is set, as readShortTerm needs it.
    state->meter = ebur128_init ((unsigned) channelCount, (unsigned long) std::lround (sampleRate),
                                 shortTermStep > 0 ? EBUR128_MODE_I | EBUR128_MODE_S : EBUR128_MODE_I);
}

SignalMeter::~SignalMeter() = default;

bool SignalMeter::isValid() const noexcept
{
    return state->meter != nullptr;
}

void SignalMeter::addLoudness (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    interleaved.resize ((size_t) (count * channels));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, start + i);
    ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) count);
}

void SignalMeter::readShortTerm()
{
    double lufs = -HUGE_VAL;
    // A failed or non-finite reading is stored as minus infinity, so the list keeps one entry per
    // step and an index still gives the time.
    if (ebur128_loudness_shortterm (state->meter, &lufs) != EBUR128_SUCCESS || ! std::isfinite (lufs))
        lufs = -HUGE_VAL;
    shortTermLufs.push_back ((float) lufs);
    sinceReading = 0;
}

void SignalMeter::add (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    // Fed in pieces that end on the short-term steps, so each reading comes on its sample.
    for (int done = 0; done < count;)
    {
        // With a step of 4800 and 4000 frames already counted, a block of 2000 is split into 800,
        // a reading, then 1200.
        const int n = shortTermStep > 0 ? std::min (count - done, shortTermStep - sinceReading) : count - done;
        addLoudness (buffer, start + done, n);
        done += n;
        if (shortTermStep > 0 && (sinceReading += n) == shortTermStep)
            readShortTerm();
    }
    if (! measuresPeaks)
        return;
    truePeak.add (buffer.getArrayOfReadPointers(), start, count);
    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, start), count);
        // The minimum is negated so that a trough counts by its size: a range of -0.9 to 0.5 gives
        // 0.9.
        samplePeak = std::max ({ samplePeak, range.getEnd(), -range.getStart() });
    }
}

Measurement SignalMeter::read() const
{
    Measurement m;
    double loudness = -HUGE_VAL;
    if (ebur128_loudness_global (state->meter, &loudness) != EBUR128_SUCCESS)
        loudness = -HUGE_VAL;

    m.samplePeakDb = toDb (samplePeak);
    // The true peak is never reported below the sample peak.
    m.truePeakDb = toDb (std::max (samplePeak, truePeak.read()));
    m.integratedLufs = std::isfinite (loudness) ? loudness : -HUGE_VAL;
    return m;
}
//==============================================================================
BackgroundMeter::BackgroundMeter (int channelCount, double sampleRate, bool peaks, int shortTermStep)
    : channels (channelCount), meter (channelCount, sampleRate, peaks, shortTermStep)
{
    filling.audio.setSize (channels, batchLength);
    if (isValid())
        worker = std::thread ([this] { measure(); });
}

BackgroundMeter::~BackgroundMeter()
{
    stop();
}

void BackgroundMeter::stop()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        finished = true;
    }
    changed.notify_all();
    // finish has already joined when the destructor stops again; joinable makes that second call
    // harmless.
    if (worker.joinable())
        worker.join();
}

void BackgroundMeter::add (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    while (count > 0)
    {
        const int n = std::min (count, batchLength - filling.count);
        for (int c = 0; c < channels; ++c)
            filling.audio.copyFrom (c, filling.count, buffer, c, start, n);
        filling.count += n;
        start += n;
        count -= n;
        if (filling.count == batchLength)
            send();
    }
}

void BackgroundMeter::send()
{
    if (filling.count == 0 || ! worker.joinable())
        return;
    Batch full;
    full.audio.setSize (channels, batchLength, false, false, true);
    // Swapping hands over the filled samples without copying them and leaves a fresh buffer to
    // fill.
    std::swap (full.audio, filling.audio);
    full.count = filling.count;
    filling.count = 0;
    {
        std::unique_lock<std::mutex> guard (lock);
        // Holds the caller back while maxQueued batches wait, which bounds memory when measuring
        // is slower than rendering.
        changed.wait (guard, [this] { return queue.size() < maxQueued; });
        queue.push_back (std::move (full));
    }
    changed.notify_all();
}

void BackgroundMeter::measure()
{
    for (;;)
    {
        Batch batch;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return finished || ! queue.empty(); });
            // An empty queue here means finished is set; batches still queued at the stop are
            // measured first.
            if (queue.empty())
                return;
            batch = std::move (queue.front());
            queue.pop_front();
        }
        changed.notify_all();
        // Measured outside the lock, so the caller can queue more meanwhile.
        meter.add (batch.audio, 0, batch.count);
    }
}

Measurement BackgroundMeter::finish()
{
    // The last, partly filled batch must be queued before stop, or its samples would be left out.
    send();
    stop();
    return meter.read();
}
} // namespace render
