// The renderer's reports: text for people, JSON for scripts.
#pragma once

#include "render/RenderLoop.h"

#include <vector>

namespace render
{
juce::String formatReport (const FileReport& report);

// A figure as the reports show it: "-3.21 dBTP", "-inf LUFS" in silence, "--" where undefined.
juce::String formatDb (double value, const char* unit);
// Output minus input integrated loudness; not a number where either is silent.
double loudnessChange (const FileReport& report);
juce::var reportToJson (const FileReport& report);

// What became of one file of a batch.
enum class FileStatus { pending, rendered, failed, skipped, notFinished };

struct FileOutcome
{
    juce::String input, output;
    FileStatus status = FileStatus::pending;
    FileReport report; // complete where rendered
    juce::String error; // where failed
};

struct BatchCounts
{
    int rendered = 0, failed = 0, skipped = 0, notFinished = 0, overCeiling = 0;
};
BatchCounts countOutcomes (const std::vector<FileOutcome>& outcomes);

// The last line of a batch in text: "12 rendered, 1 failed, 2 skipped, 1 over its ceiling".
juce::String batchSummary (const BatchCounts& counts);

// The whole batch as one JSON object: "files" (reports of rendered files), "failed",
// "skipped", "notFinished", their counts, and whether it was interrupted.
juce::var batchToJson (const std::vector<FileOutcome>& outcomes, bool interrupted);

// The batch as CSV (RFC 4180): a header, then one row per file with its status, every figure,
// its warnings and every parameter's value.
juce::String batchToCsv (const std::vector<FileOutcome>& outcomes);

// One line of JSON whose figures carry two decimals; non-finite numbers become null.
juce::String toJson (const juce::var& value);
} // namespace render
