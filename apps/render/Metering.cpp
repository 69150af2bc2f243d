// Peak and loudness measurement: loudness by our double-precision K-weighting and the meters'
// gating (the tests hold it to libebur128 from 8 to 768 kHz; it costs a fraction of
// libebur128's interleaved frames), true peak by our own meter (libebur128's 4x interpolator
// under-reads sharp onsets by up to 1.7 dB).
#include "render/Metering.h"

#include <numeric>

namespace render
{
namespace
{
double toDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL;
}

// A reading at or below the meter's silence value becomes minus infinity, and so does NaN, since
// the comparison is then false.
double orMinusInfinity (double lufs)
{
    return lufs > quorvane::LoudnessMeter::silence ? lufs : -HUGE_VAL;
}
} // namespace

SignalMeter::SignalMeter (int channelCount, double sampleRate, bool peaks, int step)
    : weighting (channelCount, sampleRate), pieces ((size_t) std::max (0, channelCount)), channels (channelCount), truePeak (channelCount), measuresPeaks (peaks),
      shortTermStep (std::max (0, step))
{
}

SignalMeter::~SignalMeter() = default;

bool SignalMeter::isValid() const noexcept
{
    return channels > 0;
}

// The weighting hands back a mean square for each block it completes, so one call may yield none
// or several. Each feeds both the integrated gating and the ring of recent blocks.
void SignalMeter::addLoudness (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    for (int c = 0; c < channels; ++c)
        pieces[(size_t) c] = buffer.getReadPointer (c, start);
    weighting.add (pieces.data(), count, [this] (double meanSquare)
    {
        gating.addBlock ({ (float) meanSquare, (float) meanSquare });
        // The ring overwrites its oldest block once full; its order does not matter, as only the
        // sum is read.
        recentBlocks[blocksSeen++ % recentBlocks.size()] = meanSquare;
    });
}

void SignalMeter::readShortTerm()
{
    // The last 3 s of blocks, silence before the start, as a short-term reading is defined.
    const double sum = std::accumulate (recentBlocks.begin(), recentBlocks.end(), 0.0);
    // The divisor is the whole ring even before it has filled: a steady tone heard for 1 s of the
    // 3 reads a third of its power, about 4.8 dB low.
    shortTermLufs.push_back ((float) orMinusInfinity (quorvane::LoudnessMeter::toLufs (sum / (double) recentBlocks.size())));
    sinceReading = 0;
}

void SignalMeter::add (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    // Fed in pieces that end on the short-term steps, so each reading comes on its sample.
    for (int done = 0; done < count;)
    {
        // With a step of 4800 and 4000 samples since the last reading, 2000 new samples go in as
        // 800, a reading, then 1200 that count towards the next.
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
        // The lowest sample is negated so that the larger excursion counts: a range of -0.9 to 0.5
        // gives 0.9.
        samplePeak = std::max ({ samplePeak, range.getEnd(), -range.getStart() });
    }
}

Measurement SignalMeter::read() const
{
    Measurement m;
    m.samplePeakDb = toDb (samplePeak);
    // The true peak is never reported below the sample peak, even where the interpolated one comes
    // out lower.
    m.truePeakDb = toDb (std::max (samplePeak, truePeak.read()));
    m.integratedLufs = orMinusInfinity (gating.output().integrated);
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

// Lets the worker drain the queue before it exits, then joins it. A second call finds nothing to
// join, so the destructor may follow finish().
void BackgroundMeter::stop()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
}

// Samples are copied, so the caller may reuse its buffer as soon as this returns.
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
    {
        std::unique_lock<std::mutex> guard (lock);
        // A full queue holds the caller back until the worker takes a batch, which bounds the
        // memory in use.
        changed.wait (guard, [this] { return queue.size() < maxQueued; });
        if (! spare.empty())
        {
            full = std::move (spare.back());
            spare.pop_back();
        }
    }
    // A recycled batch keeps its storage; a new one is allocated here, outside the lock.
    full.audio.setSize (channels, batchLength, false, false, true);
    std::swap (full, filling);
    // The batch swapped in may still carry the count of its last use.
    filling.count = 0;
    {
        std::lock_guard<std::mutex> guard (lock);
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
            // The queue is empty here only once finished is set, so batches queued before the stop
            // are still measured.
            if (queue.empty())
                return;
            batch = std::move (queue.front());
            queue.pop_front();
        }
        // Wakes a send() waiting for room; the measuring then runs unlocked, as only this thread
        // touches the meter until it is joined.
        changed.notify_all();
        meter.add (batch.audio, 0, batch.count);
        std::lock_guard<std::mutex> guard (lock);
        spare.push_back (std::move (batch));
    }
}

// The order matters: the part-filled batch is queued first, the worker measures what is left and
// is joined, and only then can the meter be read without a lock.
Measurement BackgroundMeter::finish()
{
    send();
    stop();
    return meter.read();
}
} // namespace render
