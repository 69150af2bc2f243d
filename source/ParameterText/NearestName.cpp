// Suggestions for mistyped names (edit distance, ignoring case).
#include "ParameterText/NearestName.h"

#include <algorithm>
#include <vector>

namespace quorvane
{
namespace
{
// Edits between a and b, ignoring case: insertions, deletions, substitutions, and swaps of
// two neighbours ("slik" is one edit from "silk").
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase(), y = b.toLowerCase();
    const auto width = (size_t) y.length() + 1;
    std::vector<int> d (((size_t) x.length() + 1) * width);
    auto at = [&] (int i, int j) -> int& { return d[(size_t) i * width + (size_t) j]; };
    for (int i = 0; i <= x.length(); ++i)
        at (i, 0) = i;
    for (int j = 0; j <= y.length(); ++j)
        at (0, j) = j;
    for (int i = 1; i <= x.length(); ++i)
        for (int j = 1; j <= y.length(); ++j)
        {
            at (i, j) = std::min ({ at (i - 1, j) + 1, at (i, j - 1) + 1, at (i - 1, j - 1) + (x[i - 1] == y[j - 1] ? 0 : 1) });
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                at (i, j) = std::min (at (i, j), at (i - 2, j - 2) + 1);
        }
    return at (x.length(), y.length());
}
} // namespace

juce::String didYouMean (const juce::String& typed, const juce::StringArray& known)
{
    juce::String best;
    int bestDistance = std::max (1, typed.length() / 3) + 1;
    for (const auto& candidate : known)
    {
        const int distance = editDistance (typed, candidate);
        if (distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best.isEmpty() ? juce::String() : "; did you mean \"" + best + "\"?";
}
} // namespace quorvane
