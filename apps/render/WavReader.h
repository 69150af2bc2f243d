// Reads RIFF and RF64 WAVE files the way other tools do: the data chunk and the file's real
// size decide how much audio there is, never a RIFF size field; a stream written to a pipe
// (sizes left at a placeholder) is read to its end, and so is a file whose data chunk
// promises more than it holds; 64-bit float samples are read too.
#pragma once

#include "render/FileSafety.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
enum class WavOpening
{
    notWav,  // not a RIFF or RF64 WAVE file at all: another reader may try
    refused, // a WAVE file this reader will not read; problem says why
    opened
};

// Takes the stream only when it opens it; on refusal, problem says why (without the file
// name). Integer samples are converted exactly as JUCE's own WAV reader converts them.
// The watch learns what the header promised and where the audio ends: at opening where the
// stream's length is known, else when the reading meets the end.
WavOpening openWav (std::unique_ptr<juce::InputStream>& stream, ShortReadWatch& watch,
                    std::unique_ptr<juce::AudioFormatReader>& reader, juce::String& problem);
} // namespace render
