// The gating and integration of BS.1770-4.
#include "Metering/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvane
{
// Turns blocks of mean-square level into loudness readings for input and output, side by side.
// Each block enters a ring of recent blocks, whose averages give the momentary and short-term
// figures; momentary windows also collect in a list that is gated afresh for the integrated
// figure. Averaging and gating stay in linear power, and toLufs converts at the end, turning
// near-zero power into the silence value.
double LoudnessMeter::toLufs (double meanSquare) noexcept
{
    return meanSquare > 1.0e-20 ? -0.691 + 10.0 * std::log10 (meanSquare) : silence;
}

void LoudnessMeter::update (const LoudnessFeed& feed)
{
    // A reader that fell more than a ring behind skips what was overwritten.
    const uint32_t count = feed.getWriteCount();
    // Unsigned subtraction keeps the distance right when the counter wraps: a count of 5 and a
    // position of 4294967290 are 11 apart.
    if (count - readPosition > (uint32_t) LoudnessFeed::ringSize - 1)
        readPosition = count - (uint32_t) (LoudnessFeed::ringSize - 1);
    for (; readPosition != count; ++readPosition)
        addBlock (feed.readBlock (readPosition));
}

void LoudnessMeter::restart (const LoudnessFeed& feed)
{
    *this = {};
    readPosition = feed.getWriteCount();
}

// The rings and blocksSeen stay, so momentary and short-term readings carry on without a gap.
void LoudnessMeter::resetIntegration()
{
    inPath.windows.clear();
    outPath.windows.clear();
    in.integrated = out.integrated = silence;
    blocksSinceReset = 0;
}

void LoudnessMeter::addBlock (const LoudnessBlock& block)
{
    addTo (inPath, in, block.input);
    addTo (outPath, out, block.output);
    ++blocksSeen;
    ++blocksSinceReset;
}

void LoudnessMeter::addTo (Path& path, Reading& reading, double block)
{
    // addBlock raises blocksSeen after both paths are done, so input and output use the same slot.
    const auto slot = (size_t) (blocksSeen % (int) path.recent.size());
    path.recent[slot] = block;

    auto meanOfLast = [&] (int count)
    {
        double sum = 0.0;
        // Adding the size first keeps the unsigned index from going below zero: in a ring of 30,
        // slot 1 less 3 gives 28.
        for (int k = 0; k < count; ++k)
            sum += path.recent[(slot + path.recent.size() - (size_t) k) % path.recent.size()];
        return sum / count;
    };

    const int seen = blocksSeen + 1;
    if (seen < LoudnessFeed::momentaryBlocks)
        return;

    const double window = meanOfLast (LoudnessFeed::momentaryBlocks);
    reading.momentary = toLufs (window);
    reading.shortTerm = seen >= LoudnessFeed::shortTermBlocks ? toLufs (meanOfLast (LoudnessFeed::shortTermBlocks)) : silence;
    // Only windows wholly after a reset are integrated.
    if (blocksSinceReset + 1 < LoudnessFeed::momentaryBlocks)
        return;
    path.windows.push_back (window);
    reading.integrated = toLufs (gatedMean (path.windows));
}

// BS.1770-4: windows under -70 LUFS are dropped, then those more than 10 LU under the
// mean of the rest.
double LoudnessMeter::gatedMean (const std::vector<double>& windows)
{
    double sum = 0.0;
    int count = 0;
    for (double w : windows)
        if (w > LoudnessFeed::absoluteGate)
        {
            sum += w;
            ++count;
        }
    if (count == 0)
        return 0.0;

    // A tenth of the power is 10 LU down. Windows of 1, 1 and 0.01 average 0.67, so the gate is
    // 0.067 and the last is dropped.
    const double relativeGate = sum / count * 0.1;
    double gatedSum = 0.0;
    int gatedCount = 0;
    for (double w : windows)
        if (w > LoudnessFeed::absoluteGate && w > relativeGate)
        {
            gatedSum += w;
            ++gatedCount;
        }
    return gatedCount > 0 ? gatedSum / gatedCount : 0.0;
}

double LoudnessMeter::integratedChange() const noexcept
{
    // Without this test, one silent side would show as a change of hundreds of LU.
    return in.integrated > silence && out.integrated > silence ? out.integrated - in.integrated : 0.0;
}

double LoudnessMeter::shortTermChange() const noexcept
{
    return in.shortTerm > silence && out.shortTerm > silence ? out.shortTerm - in.shortTerm : 0.0;
}
} // namespace quorvane
