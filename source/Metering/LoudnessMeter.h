// BS.1770 loudness, the reading half: gating and integration of the feed's 100 ms blocks,
// off the audio thread.
#pragma once

#include "QuorvaneEngine/LoudnessFeed.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quorvane
{
// The message thread's half: momentary (400 ms), short-term (3 s) and gated integrated
// loudness of the output, and the same of the input, from the feed's blocks. Reading
// allocates (the integration keeps every 400 ms window), so it never runs on the audio thread.
class LoudnessMeter
{
public:
    // Quieter than anything measurable: what silence reads.
    static constexpr double silence = -1000.0;

    // Reads every block published since the last call (at most the ring's worth).
    void update (const LoudnessFeed& feed);
    // Adds one block directly (for the renderer and the tests).
    void addBlock (const LoudnessBlock& block);
    // Starts the integration (and the held figures) afresh.
    void resetIntegration();
    // Starts over at the feed's present position, forgetting everything.
    void restart (const LoudnessFeed& feed);

    struct Reading
    {
        double momentary = silence, shortTerm = silence, integrated = silence;
    };
    const Reading& input() const noexcept { return in; }
    const Reading& output() const noexcept { return out; }
    // Output minus input, integrated; 0 until both have been measured.
    double integratedChange() const noexcept;
    // Output minus input over the last 3 s; 0 while either is silent.
    double shortTermChange() const noexcept;

    // LUFS of a mean square (summed over the channels).
    static double toLufs (double meanSquare) noexcept;

private:
    struct Path
    {
        std::array<double, LoudnessFeed::shortTermBlocks> recent {}; // the last 3 s of blocks, a ring
        std::vector<double> windows;      // every 400 ms window since the reset
    };
    void addTo (Path& path, Reading& reading, double block);
    static double gatedMean (const std::vector<double>& windows);

    Path inPath, outPath;
    Reading in, out;
    int blocksSeen = 0, blocksSinceReset = 0;
    uint32_t readPosition = 0;
};
} // namespace quorvane
