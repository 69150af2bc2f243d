// WAVE reading for the renderer. Written here rather than taken from JUCE or a library:
// JUCE 7.0.5 stops at a RIFF size that is too small, takes a pipe's placeholder sizes for
// a promise and reads no 64-bit float; a general library (libsndfile) would read those, but
// shortens a truncated file without a word, which the renderer must report, and would convert
// samples its own way where this keeps every earlier render bit for bit (JUCE's converters).
#include "render/WavReader.h"

#include <cstring>

namespace render
{
namespace
{
constexpr juce::uint32 fourCC (const char (&id)[5])
{
    return (juce::uint32) (juce::uint8) id[0] | ((juce::uint32) (juce::uint8) id[1] << 8)
         | ((juce::uint32) (juce::uint8) id[2] << 16) | ((juce::uint32) (juce::uint8) id[3] << 24);
}

// Data sizes that writers leave when they cannot seek back (sox's among them): the audio
// runs to the file's end.
bool isStreamPlaceholder (juce::uint32 size)
{
    return size == 0xffffffffu || size == 0x7fffffffu || size == 0x7ffff000u;
}

struct Format
{
    int tag = 0; // 1 integer PCM, 3 IEEE float (extensible formats resolved)
    int channels = 0;
    double sampleRate = 0;
    int bitsPerSample = 0;
};

struct Layout
{
    bool hasFormat = false, hasData = false;
    Format format;
    juce::int64 dataStart = 0;
    juce::uint64 declaredBytes = 0; // what the header says the data chunk holds
    bool streamed = false;          // the header's size is a placeholder
};

bool readFormat (juce::InputStream& in, juce::uint32 size, Format& f)
{
    if (size < 16)
        return false;
    f.tag = (juce::uint16) in.readShort();
    f.channels = (juce::uint16) in.readShort();
    f.sampleRate = (double) (juce::uint32) in.readInt();
    in.readInt(); // bytes per second: derived, not trusted
    in.readShort(); // block align: derived, not trusted
    f.bitsPerSample = (juce::uint16) in.readShort();

    if (f.tag == 0xfffe) // WAVE_FORMAT_EXTENSIBLE: the real format is the GUID's first two bytes
    {
        if (size < 40)
            return false;
        in.skipNextBytes (8); // extension size, valid bits, channel mask
        f.tag = (juce::uint16) in.readShort();
        static const juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        juce::uint8 tail[14] {};
        if (in.read (tail, 14) != 14 || std::memcmp (tail, guidTail, 14) != 0)
            return false;
    }
    return true;
}

// Walks the chunks from the start to the file's end, whatever the RIFF size says.
bool scanChunks (juce::InputStream& in, bool isRF64, Layout& layout)
{
    const juce::int64 fileEnd = in.getTotalLength() >= 0 ? in.getTotalLength() : ShortReadWatch::openEnded;
    juce::uint64 rf64DataBytes = 0;
    juce::int64 pos = 12;

    while (pos + 8 <= fileEnd && ! (layout.hasFormat && layout.hasData))
    {
        if (! in.setPosition (pos))
            return false;
        const auto id = (juce::uint32) in.readInt();
        const auto size = (juce::uint32) in.readInt();
        const juce::int64 body = pos + 8;

        if (id == fourCC ("ds64") && isRF64 && size >= 24)
        {
            in.readInt64(); // RIFF size
            rf64DataBytes = (juce::uint64) in.readInt64();
        }
        else if (id == fourCC ("fmt "))
        {
            if (! readFormat (in, size, layout.format))
                return false;
            layout.hasFormat = true;
        }
        else if (id == fourCC ("data"))
        {
            layout.hasData = true;
            layout.dataStart = body;
            layout.declaredBytes = isRF64 && size == 0xffffffffu ? rf64DataBytes : size;
            layout.streamed = ! isRF64 && isStreamPlaceholder (size);
            if (layout.streamed)
                break; // the audio runs to the end; nothing of use can follow
        }

        pos = body + (juce::int64) size + (juce::int64) (size & 1);
    }
    return true;
}

class WavFileReader : public juce::AudioFormatReader
{
public:
    WavFileReader (juce::InputStream* source, ShortReadWatch& w, const Format& f, juce::int64 dataStart, juce::int64 frames)
        : juce::AudioFormatReader (source, "WAV file"), watch (w), start (dataStart)
    {
        sampleRate = f.sampleRate;
        numChannels = (unsigned int) f.channels;
        bitsPerSample = (unsigned int) f.bitsPerSample;
        usesFloatingPointData = f.tag == 3;
        lengthInSamples = frames;
        bytesPerFrame = f.channels * f.bitsPerSample / 8;
        raw.malloc ((size_t) (bytesPerFrame * framesPerRead));
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 firstFrame, int frames) override
    {
        clearSamplesBeyondAvailableLength (dest, numDest, destOffset, firstFrame, frames, lengthInSamples);
        if (frames <= 0)
            return true;
        if (! input->setPosition (start + firstFrame * bytesPerFrame))
            return false;

        while (frames > 0)
        {
            const int now = std::min (frames, framesPerRead);
            const int wanted = now * bytesPerFrame;
            const int got = std::max (0, input->read (raw, wanted));
            if (got < wanted)
            {
                // The end of a stream: the audio ends at the last whole frame.
                watch.endsAt (firstFrame + got / bytesPerFrame);
                watch.forget();
                std::memset (raw + got, 0, (size_t) (wanted - got));
            }
            firstFrame += now;

            convert (dest, numDest, destOffset, now);
            destOffset += now;
            frames -= now;
        }
        return true;
    }

private:
    static constexpr int framesPerRead = 4096;

    void convert (int* const* dest, int numDest, int offset, int frames) const
    {
        const int ch = (int) numChannels;
        using LE = juce::AudioData::LittleEndian;
        using namespace juce;
        switch (bitsPerSample)
        {
            case 8: ReadHelper<AudioData::Int32, AudioData::UInt8, LE>::read (dest, offset, numDest, raw, ch, frames); break;
            case 16: ReadHelper<AudioData::Int32, AudioData::Int16, LE>::read (dest, offset, numDest, raw, ch, frames); break;
            case 24: ReadHelper<AudioData::Int32, AudioData::Int24, LE>::read (dest, offset, numDest, raw, ch, frames); break;
            case 32:
                if (usesFloatingPointData)
                    ReadHelper<AudioData::Float32, AudioData::Float32, LE>::read (dest, offset, numDest, raw, ch, frames);
                else
                    ReadHelper<AudioData::Int32, AudioData::Int32, LE>::read (dest, offset, numDest, raw, ch, frames);
                break;
            case 64: convertDoubles (dest, numDest, offset, frames); break;
            default: jassertfalse; break;
        }
    }

    // Float samples travel in the int buffers as their bit patterns, as JUCE's readers do.
    void convertDoubles (int* const* dest, int numDest, int offset, int frames) const
    {
        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*> (dest[c] + offset);
            for (int i = 0; i < frames; ++i)
            {
                if (c >= (int) numChannels)
                {
                    out[i] = 0.0f;
                    continue;
                }
                juce::uint64 bits = juce::ByteOrder::littleEndianInt64 (raw + (i * (int) numChannels + c) * 8);
                double value = 0.0;
                std::memcpy (&value, &bits, sizeof (value));
                out[i] = (float) value;
            }
        }
    }

    ShortReadWatch& watch;
    juce::int64 start;
    int bytesPerFrame = 0;
    juce::HeapBlock<char> raw;
};

juce::String checkFormat (const Format& f)
{
    if (f.tag != 1 && f.tag != 3)
        return "is a WAV file in a compressed or unknown encoding (format " + juce::String (f.tag) + ")";
    if (f.channels != 1 && f.channels != 2)
        return "has " + juce::String (f.channels) + " channels; only mono and stereo are supported";
    const bool sizeOk = f.tag == 1 ? (f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32)
                                   : (f.bitsPerSample == 32 || f.bitsPerSample == 64);
    if (! sizeOk)
        return "has an unsupported sample size of " + juce::String (f.bitsPerSample) + " bits";
    if (! (f.sampleRate >= 8000.0 && f.sampleRate <= 768000.0))
        return "has an unsupported sample rate " + juce::String (f.sampleRate);
    return {};
}
} // namespace

WavOpening openWav (std::unique_ptr<juce::InputStream>& stream, ShortReadWatch& watch,
                    std::unique_ptr<juce::AudioFormatReader>& reader, juce::String& problem)
{
    auto& in = *stream;
    const auto origin = in.getPosition();
    const auto riff = (juce::uint32) in.readInt();
    in.readInt(); // the RIFF size: the chunks and the file's length are what count
    const auto wave = (juce::uint32) in.readInt();
    const bool isRF64 = riff == fourCC ("RF64");
    if ((riff != fourCC ("RIFF") && ! isRF64) || wave != fourCC ("WAVE"))
    {
        in.setPosition (origin);
        return WavOpening::notWav;
    }

    Layout layout;
    if (! scanChunks (in, isRF64, layout) || ! layout.hasFormat)
        problem = "is a damaged WAV file: no readable format chunk";
    else if (! layout.hasData)
        problem = "is a WAV file without audio: it has no data chunk";
    else
        problem = checkFormat (layout.format);
    if (problem.isNotEmpty())
        return WavOpening::refused;

    // Frames are channels times sample size, as JUCE has always read them: block-align fields
    // are too often wrong to trust. A promise beyond the file's end is read as far as it goes.
    const auto frameBytes = (juce::uint64) (layout.format.channels * layout.format.bitsPerSample / 8);
    const bool lengthKnown = in.getTotalLength() >= 0;
    const auto available = (juce::uint64) std::max<juce::int64> (0, in.getTotalLength() - layout.dataStart);
    const bool promise = ! layout.streamed;
    juce::int64 frames = ShortReadWatch::openEnded;
    if (lengthKnown)
        frames = (juce::int64) ((promise ? std::min (layout.declaredBytes, available) : available) / frameBytes);
    else if (promise)
        frames = (juce::int64) (layout.declaredBytes / frameBytes);
    if (promise)
        watch.declaredFrames = (juce::int64) (layout.declaredBytes / frameBytes);
    if (lengthKnown)
        watch.endsAt (frames);

    reader = std::make_unique<WavFileReader> (stream.release(), watch, layout.format, layout.dataStart, frames);
    return WavOpening::opened;
}
} // namespace render
