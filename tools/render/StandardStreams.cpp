// Standard input and output through temporary files.
#include "render/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace render
{
// Creates the temporary file object on the first call and returns the same path afterwards. That
// first call is also what turns usesInput() true.
juce::File StandardStreams::inputFile()
{
    if (input == nullptr)
        input = std::make_unique<juce::TemporaryFile> (".wav");
    return input->getFile();
}

juce::File StandardStreams::outputFile()
{
    if (output == nullptr)
        output = std::make_unique<juce::TemporaryFile> (".wav");
    return output->getFile();
}

// Expects error to be empty on entry, because the result is read from it at the end.
bool StandardStreams::takeInput (juce::String& error)
{
    // Reading from a terminal would sit waiting for someone to type.
    if (isatty (STDIN_FILENO))
    {
        error = "standard input is a terminal; pipe a WAV stream into quorvane-render to read it as -";
        return false;
    }
    juce::FileOutputStream to (inputFile());
    std::vector<char> buffer (1 << 16);
    for (ssize_t n; (n = ::read (STDIN_FILENO, buffer.data(), buffer.size())) != 0;)
    {
        // A signal interrupted the read before any data arrived, so try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || ! to.write (buffer.data(), (size_t) n))
        {
            error = "cannot read standard input: " + juce::String (n < 0 ? std::strerror (errno) : "the temporary copy failed");
            return false;
        }
    }
    // The stream buffers its writes, so a full disk may show up only at this flush; the status is
    // checked after it.
    to.flush();
    if (to.getStatus().failed())
        error = "cannot copy standard input: " + to.getStatus().getErrorMessage();
    return error.isEmpty();
}

bool StandardStreams::sendOutput (juce::String& error)
{
    juce::FileInputStream from (outputFile());
    std::vector<char> buffer (1 << 16);
    for (int n; (n = from.read (buffer.data(), (int) buffer.size())) > 0;)
        for (ssize_t done = 0; done < n;)
        {
            // A pipe may accept only part of the block: if 4096 of 65536 bytes go out, the next
            // pass starts at offset 4096 with 61440 left.
            const auto written = ::write (STDOUT_FILENO, buffer.data() + done, (size_t) (n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                error = "cannot write to standard output: " + juce::String (std::strerror (errno));
                return false;
            }
            done += written;
        }
    return true;
}
} // namespace render
