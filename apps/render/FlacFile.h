// FLAC files for the renderer, through libsndfile (JUCE as packaged by Debian has no FLAC).
#pragma once

#include "render/FileSafety.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// True when the stream starts as a FLAC file does ("fLaC"); leaves it where it was.
bool looksLikeFlac (juce::InputStream& stream);

// A reader of a FLAC stream; nothing, with the reason in problem, when libsndfile refuses it.
// It decodes to the stream's real end, whatever STREAMINFO's sample count says (0, as a
// writer to a pipe leaves it, or a wrong count); the watch learns the count and the end.
std::unique_ptr<juce::AudioFormatReader> openFlac (std::unique_ptr<juce::InputStream> stream, ShortReadWatch& watch,
                                                   juce::String& problem);

// A writer of 16 or 24-bit FLAC into the stream, which it owns; nothing where libsndfile
// refuses. It takes the same left-justified integers as JUCE's WAV writer, so a FLAC and a
// WAV render of the same file hold the same samples.
std::unique_ptr<juce::AudioFormatWriter> createFlacWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                           int channels, int bits);
} // namespace render
