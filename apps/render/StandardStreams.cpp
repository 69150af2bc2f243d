// Stream inputs read once, and WAV streams on standard output.
#include "render/StandardStreams.h"
#include "render/SystemCalls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace render
{
juce::File standardInput()
{
    // openStream recognises this name and reads descriptor 0 instead of opening the path.
    return juce::File ("/dev/stdin");
}

juce::File standardOutput()
{
    return juce::File ("/dev/stdout");
}

bool isStandardOutput (const juce::File& file)
{
    // Compares path names only, so a link that leads to the same place is not recognised.
    return file == standardOutput();
}

bool isStreamInput (const juce::File& file)
{
    // The name is checked first because standard input counts as a stream even when a regular file
    // is redirected into it, where isStreamPath would say no.
    return file == standardInput() || system::isStreamPath (file);
}

//==============================================================================
ForwardStream::~ForwardStream()
{
    // Descriptors 0 to 2 belong to the process and stay open; one that openStream opened is closed
    // here.
    if (fd > system::standardErrorDescriptor)
        system::closeDescriptor (fd);
}

int ForwardStream::readFromSource (char* dest, int bytes)
{
    // Keeps asking until the request is filled or the stream ends, because a pipe hands over
    // whatever it holds at the moment. Callers may therefore take a short count as the end.
    int got = 0;
    while (got < bytes && ! ended)
    {
        const auto n = system::readSome (fd, dest + got, (size_t) (bytes - got));
        // A signal that asks for no stop only repeats the read. With a stop pending, the
        // interrupted read falls through and ends the stream with an error.
        if (n < 0 && errno == EINTR && stopSignal() == 0)
            continue;
        if (n <= 0)
        {
            // 0 is a plain end and leaves failure() empty; only a negative count records a reason,
            // taken from errno before another call can change it.
            if (n < 0)
                readError = std::strerror (errno);
            ended = true;
            break;
        }
        got += (int) n;
    }
    // Tops the head up to headBytes and no further: with 65000 bytes consumed and 1000 just read,
    // the first 536 are kept. This must run before consumed moves on, as consumed is also the
    // head's size until the head is full.
    if (consumed < headBytes)
        head.insert (head.end(), dest, dest + std::min<juce::int64> (got, headBytes - consumed));
    consumed += got;
    return got;
}

int ForwardStream::read (void* dest, int bytes)
{
    auto* out = static_cast<char*> (dest);
    int done = 0;
    // position is behind consumed only after setPosition stepped back, which it allows only while
    // the head holds everything consumed, so the copy stays inside the head.
    if (position < consumed) // a step back into the head
    {
        done = (int) std::min<juce::int64> (bytes, consumed - position);
        std::memcpy (out, head.data() + position, (size_t) done);
        position += done;
    }
    // One request may span both sources: at position 10 with 100 bytes consumed, a read of 200
    // takes 90 from the head and 110 from the descriptor.
    if (done < bytes)
    {
        const int got = readFromSource (out + done, bytes - done);
        position += got;
        done += got;
    }
    return done;
}

// Back only within what the head still holds whole; forward by reading on.
bool ForwardStream::setPosition (juce::int64 target)
{
    if (target < 0)
        return false;
    if (target <= consumed)
    {
        // Once more has been consumed than the head holds, the bytes in between are gone. At 65536
        // consumed a step back to 0 still works; at 65537 only the current end is accepted.
        if (consumed > (juce::int64) head.size() && target < consumed)
            return false;
        position = target;
        return true;
    }
    // Bytes already consumed need no second pass, so skipping starts where the descriptor stands.
    position = consumed;
    std::vector<char> skipped (1 << 16);
    while (position < target && ! ended)
        read (skipped.data(), (int) std::min<juce::int64> ((juce::int64) skipped.size(), target - position));
    // False when the stream ended before target; the position then stays at the end.
    return position == target;
}

std::unique_ptr<ForwardStream> openStream (const juce::File& file, juce::String& error)
{
    if (file == standardInput())
    {
        // Without this check the read would sit waiting for someone to type.
        if (system::isTerminal (system::standardInputDescriptor))
        {
            error = "standard input is a terminal; pipe a WAV stream into quorvane-render to read it as -";
            return nullptr;
        }
        return std::make_unique<ForwardStream> (system::standardInputDescriptor);
    }
    const int fd = system::openForReading (file);
    if (fd < 0)
    {
        error = "cannot read " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return nullptr;
    }
    return std::make_unique<ForwardStream> (fd);
}

const juce::String interruptedText { "interrupted" };

juce::int64 spoolLimitBytes()
{
    // The environment is read at the first call only, so later changes to the variable have no
    // effect.
    static const juce::int64 limit = []
    {
        const auto* set = std::getenv ("QUORVANE_SPOOL_LIMIT_BYTES");
        const auto value = set != nullptr ? juce::String (set).getLargeIntValue() : 0;
        // Unset, zero, negative and non-numeric settings all give the default. The cast binds
        // before the shift, so 4 << 30 is computed in 64 bits as 4294967296, too large for a
        // 32-bit int.
        return value > 0 ? value : (juce::int64) 4 << 30;
    }();
    return limit;
}

bool spool (ForwardStream& from, const juce::File& to, juce::String& error)
{
    // Succeeds only while the head still holds all that was read, so spool has to be called soon
    // after the format was probed. error must arrive empty, since the result is taken from it.
    if (! from.setPosition (0))
    {
        error = "cannot read the stream again from its start";
        return false;
    }
    // Shared so that the outcome outlives the output: the inner block destroys out first, and
    // anything recorded up to then is seen below.
    auto written = std::make_shared<CheckedFileOutput::Outcome>();
    {
        CheckedFileOutput out (to, written);
        std::vector<char> buffer (1 << 16);
        for (int n; (n = from.read (buffer.data(), (int) buffer.size())) > 0;)
        {
            if (stopSignal() != 0)
            {
                error = interruptedText;
                return false;
            }
            // The position already counts the block just read, so a stream of exactly the limit
            // passes and one byte more fails before that block is written.
            if (from.getPosition() > spoolLimitBytes())
            {
                const auto limit = spoolLimitBytes();
                // Limits from 1 GiB up are shown in GiB and smaller ones in decimal MB: 4294967296
                // gives "4.0 GiB", 5000000 gives "5.0 MB".
                error = "the stream holds more than " + (limit >= (1 << 30) ? juce::String ((double) limit / (1 << 30), 1) + " GiB"
                                                                           : juce::String ((double) limit / 1.0e6, 1) + " MB")
                      + ", more than is kept on disk to read it again; render it from a file";
                return false;
            }
            if (! out.write (buffer.data(), (size_t) n))
                break;
        }
    }
    // A read failure ends the loop just as the stream's end does, so it must be asked for here or
    // a cut-off copy would pass as whole.
    if (from.failure().isNotEmpty())
        error = "cannot read the stream: " + from.failure();
    else if (written->error.isNotEmpty())
        error = "cannot keep a copy of the stream (" + written->error + ")";
    return error.isEmpty();
}

bool copyToStandardOutput (const juce::File& file, juce::String& error)
{
    juce::FileInputStream from (file);
    auto written = std::make_shared<CheckedFileOutput::Outcome>();
    {
        // As in spool, the block ends the output's life before its outcome is read.
        CheckedFileOutput to (system::standardOutputDescriptor, written);
        std::vector<char> buffer (1 << 16);
        for (int n; from.openedOk() && (n = from.read (buffer.data(), (int) buffer.size())) > 0;)
            if (! to.write (buffer.data(), (size_t) n))
                break;
    }
    if (! from.openedOk())
        error = "cannot read the render back: " + from.getStatus().getErrorMessage();
    else if (written->error.isNotEmpty())
        error = "cannot write to standard output (" + written->error + ")";
    return error.isEmpty();
}

//==============================================================================
namespace
{
void putLittleEndian (juce::OutputStream& out, juce::uint32 value, int bytes)
{
    // Lowest byte first whatever the machine's own order: 16 in 4 bytes becomes 10 00 00 00 in
    // hex.
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) (value >> (8 * i)));
}

class StreamWavWriter : public juce::AudioFormatWriter
{
public:
    // The base class takes over the released stream and deletes it. The constructor writes the
    // whole 44-byte header at once, as nothing can be patched in later.
    StreamWavWriter (std::unique_ptr<juce::OutputStream> stream, double rate, int channels, int bits, bool floatingPoint)
        : juce::AudioFormatWriter (stream.release(), "WAV file", rate, (unsigned int) channels, (unsigned int) bits)
    {
        usesFloatingPointData = floatingPoint;
        // One sample for every channel: 24-bit stereo gives 2 * 24 / 8 = 6 bytes, and at 48000 Hz
        // a byte rate of 288000.
        const int frameBytes = channels * bits / 8;
        output->write ("RIFF", 4);
        putLittleEndian (*output, 0xffffffffu, 4);
        output->write ("WAVEfmt ", 8);
        putLittleEndian (*output, 16, 4);
        // Format tag 3 is IEEE float, 1 is integer PCM.
        putLittleEndian (*output, floatingPoint ? 3 : 1, 2);
        putLittleEndian (*output, (juce::uint32) channels, 2);
        putLittleEndian (*output, (juce::uint32) rate, 4);
        putLittleEndian (*output, (juce::uint32) ((juce::uint32) rate * (juce::uint32) frameBytes), 4);
        putLittleEndian (*output, (juce::uint32) frameBytes, 2);
        putLittleEndian (*output, (juce::uint32) bits, 2);
        output->write ("data", 4);
        putLittleEndian (*output, 0xffffffffu, 4);
    }

    // Runs before the base destructor deletes output, so the stream is still there to flush.
    ~StreamWavWriter() override { output->flush(); }

    // The samples as JUCE's WAV writer puts them: left-justified integers shifted down, or the
    // float bit patterns as they are.
    bool write (const int** samples, int count) override
    {
        const int bytes = (int) bitsPerSample / 8;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i)
            for (unsigned int c = 0; c < numChannels && ok; ++c)
            {
                // A missing channel is written as silence, which keeps the frames whole.
                const int v = samples[c] != nullptr ? samples[c][i] : 0;
                // At 24 bits 0x12345600 shifts down by 8 to 0x123456 and goes out as 56 34 12.
                const auto value = usesFloatingPointData ? (juce::uint32) v : (juce::uint32) (v >> (32 - (int) bitsPerSample));
                for (int b = 0; b < bytes; ++b)
                    ok = output->writeByte ((char) (value >> (8 * b)));
            }
        return ok;
    }
};
} // namespace

std::unique_ptr<juce::AudioFormatWriter> createStreamWavWriter (double sampleRate, int channels, int bits, bool floatingPoint,
                                                                std::shared_ptr<CheckedFileOutput::Outcome> outcome)
{
    // The caller keeps its own reference to the outcome, to read errors after the writer is gone.
    auto stream = std::make_unique<CheckedFileOutput> (system::standardOutputDescriptor, std::move (outcome));
    return std::make_unique<StreamWavWriter> (std::move (stream), sampleRate, channels, bits, floatingPoint);
}
} // namespace render
