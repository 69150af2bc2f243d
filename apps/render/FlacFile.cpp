// libsndfile's virtual I/O over JUCE streams, wrapped as JUCE readers and writers.
#include "render/FlacFile.h"

#include <sndfile.h>

#include <cstring>
#include <vector>

namespace render
{
namespace
{
// libsndfile calls back into a JUCE stream through these.
template <typename Stream>
sf_count_t streamLength (void* s)
{
    if constexpr (std::is_same_v<Stream, juce::InputStream>)
        return (sf_count_t) static_cast<Stream*> (s)->getTotalLength();
    else
        return (sf_count_t) static_cast<Stream*> (s)->getPosition();
}

template <typename Stream>
sf_count_t streamSeek (sf_count_t offset, int whence, void* s)
{
    auto* stream = static_cast<Stream*> (s);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream->getPosition();
    else if (whence == SEEK_END)
        target += streamLength<Stream> (s);
    return stream->setPosition (target) ? (sf_count_t) stream->getPosition() : -1;
}

template <typename Stream>
sf_count_t streamTell (void* s)
{
    return (sf_count_t) static_cast<Stream*> (s)->getPosition();
}

sf_count_t readFromInput (void* dest, sf_count_t bytes, void* s)
{
    return static_cast<juce::InputStream*> (s)->read (dest, (int) std::min<sf_count_t> (bytes, 1 << 30));
}

sf_count_t writeNothing (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t readNothing (void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t writeToOutput (const void* data, sf_count_t bytes, void* s)
{
    return static_cast<juce::OutputStream*> (s)->write (data, (size_t) bytes) ? bytes : 0;
}

SF_VIRTUAL_IO inputIo { streamLength<juce::InputStream>, streamSeek<juce::InputStream>, readFromInput, writeNothing,
                        streamTell<juce::InputStream> };
SF_VIRTUAL_IO outputIo { streamLength<juce::OutputStream>, streamSeek<juce::OutputStream>, readNothing, writeToOutput,
                         streamTell<juce::OutputStream> };

class FlacReader : public juce::AudioFormatReader
{
public:
    FlacReader (std::unique_ptr<juce::InputStream> stream, SNDFILE* file, const SF_INFO& info, ShortReadWatch& shortReads)
        : juce::AudioFormatReader (stream.release(), "FLAC"), sound (file), watch (shortReads)
    {
        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        lengthInSamples = ShortReadWatch::openEnded; // read to the real end, whatever STREAMINFO says
        usesFloatingPointData = true;
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        bitsPerSample = subtype == SF_FORMAT_PCM_S8 ? 8 : subtype == SF_FORMAT_PCM_16 ? 16 : 24;
    }

    ~FlacReader() override { sf_close (sound); }

    bool readSamples (int* const* dest, int destChannels, int offset, juce::int64 start, int count) override
    {
        if (start != position && sf_seek (sound, start, SEEK_SET) < 0)
            return false;
        interleaved.resize ((size_t) count * numChannels);
        int got = 0; // a decoder may hand over less than asked before the end
        for (sf_count_t n; got < count && (n = sf_readf_float (sound, interleaved.data() + (size_t) got * numChannels, count - got)) > 0;)
            got += (int) n;
        position = start + got;
        // The decoder reads ahead and meets the end of the stream as a matter of course: the
        // audio ends where it stops handing over samples, and a stop on an error is damage.
        if (got < count)
        {
            watch.endsAt (position);
            // A frame the file's end cuts short is its end; anywhere else the data is damaged.
            const bool cutAtTheEnd = input->getTotalLength() >= 0 && input->getPosition() >= input->getTotalLength();
            if (sf_error (sound) != SF_ERR_NO_ERROR && ! cutAtTheEnd && watch.damage.isEmpty())
                watch.damage = sf_strerror (sound);
        }
        watch.forget();
        for (int c = 0; c < destChannels; ++c)
            if (auto* out = reinterpret_cast<float*> (dest[c]))
                for (int i = 0; i < count; ++i)
                    out[offset + i] = i < got && c < (int) numChannels ? interleaved[(size_t) i * numChannels + (size_t) c] : 0.0f;
        return true;
    }

private:
    SNDFILE* sound;
    ShortReadWatch& watch;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};

class FlacWriter : public juce::AudioFormatWriter
{
public:
    FlacWriter (std::unique_ptr<juce::OutputStream> stream, SNDFILE* file, double rate, int channels, int bits)
        : juce::AudioFormatWriter (stream.release(), "FLAC", rate, (unsigned int) channels, (unsigned int) bits), sound (file)
    {
    }

    ~FlacWriter() override
    {
        sf_close (sound); // writes the last frames; the stream is flushed and closed after
    }

    bool write (const int** samples, int count) override
    {
        interleaved.resize ((size_t) count * numChannels);
        for (int i = 0; i < count; ++i)
            for (unsigned int c = 0; c < numChannels; ++c)
                interleaved[(size_t) i * numChannels + c] = samples[c] != nullptr ? samples[c][i] : 0;
        return sf_writef_int (sound, interleaved.data(), count) == count;
    }

private:
    SNDFILE* sound;
    std::vector<int> interleaved;
};
} // namespace

bool looksLikeFlac (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    char magic[4] {};
    const bool flac = stream.read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0;
    stream.setPosition (start);
    return flac;
}

namespace
{
// STREAMINFO's 36-bit sample count, and the patches that make it 0 ("unknown"), so that
// libsndfile decodes to the real end rather than stopping where the count says.
juce::int64 declaredSamples (juce::InputStream& stream, std::vector<PatchedBytes::Patch>& unknownCount)
{
    const auto start = stream.getPosition();
    juce::uint8 head[29] {};
    const bool read = stream.read (head, (int) sizeof (head)) == (int) sizeof (head);
    stream.setPosition (start);
    if (! read || (head[4] & 0x7f) != 0) // the first block is not STREAMINFO
        return -1;
    const auto count = ((juce::int64) (head[21] & 0x0f) << 32) | ((juce::int64) head[22] << 24) | ((juce::int64) head[23] << 16)
                     | ((juce::int64) head[24] << 8) | (juce::int64) head[25];
    unknownCount.push_back ({ start + 21, { (char) (head[21] & 0xf0), 0, 0, 0 } });
    unknownCount.push_back ({ start + 25, { 0, (char) head[26], (char) head[27], (char) head[28] } });
    return count > 0 && count != 0xfffffffffLL ? count : -1; // 0, and all ones from the flac tool on a pipe: unknown
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openFlac (std::unique_ptr<juce::InputStream> stream, ShortReadWatch& watch,
                                                   juce::String& problem)
{
    std::vector<PatchedBytes::Patch> unknownCount;
    watch.declaredFrames = declaredSamples (*stream, unknownCount);
    stream = std::make_unique<PatchedBytes> (std::move (stream), std::move (unknownCount));

    SF_INFO info {};
    SNDFILE* file = sf_open_virtual (&inputIo, SFM_READ, &info, stream.get());
    if (file == nullptr)
    {
        problem = "is not a FLAC file libsndfile can read (" + juce::String (sf_strerror (nullptr)) + ")";
        return nullptr;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC || info.frames < 0)
    {
        sf_close (file);
        problem = "is not a FLAC file";
        return nullptr;
    }
    return std::make_unique<FlacReader> (std::move (stream), file, info, watch);
}

std::unique_ptr<juce::AudioFormatWriter> createFlacWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                           int channels, int bits)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    if (! sf_format_check (&info))
        return nullptr;
    SNDFILE* file = sf_open_virtual (&outputIo, SFM_WRITE, &info, stream.get());
    if (file == nullptr)
        return nullptr;
    return std::make_unique<FlacWriter> (std::move (stream), file, sampleRate, channels, bits);
}
} // namespace render
