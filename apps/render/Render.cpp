// quorvane-render: the batch around the render loop (checks, presets, reports).
#include "render/Render.h"
#include "ParameterText/PresetNameText.h"
#include "render/FileSafety.h"
#include "render/LoudnessTarget.h"
#include "render/Plot.h"
#include "render/StandardStreams.h"
#include "render/SystemCalls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace render
{
namespace
{
// Messages quote names as given; a control character in one is shown as its code point,
// never sent to the terminal. Line breaks stay.
juce::String printable (const juce::String& text)
{
    auto lines = juce::StringArray::fromTokens (text, "\n", "");
    for (auto& line : lines)
        line = quorvane::preset_name::escapedForDisplay (line);
    return lines.joinIntoString ("\n");
}

int fail (const juce::String& message, int status = exitFileFailed)
{
    std::fprintf (stderr, "quorvane-render: %s\n", printable (message).toRawUTF8());
    return status;
}

int failAsJson (const juce::String& message, int status = exitFileFailed)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("error", message);
    std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    return fail (message, status);
}

// A wrong command line: one line pointing at --help (or the JSON error), exit status 2.
int usageError (const Options& options, const juce::String& message)
{
    return options.json ? failAsJson (message, exitUsage) : fail (message + " (see --help)", exitUsage);
}

// Checks a planned batch before anything is rendered: no output may be an input or a
// folder, no two outputs may share a file, and each output's name says a format it can hold.
bool checkJobs (const std::vector<std::pair<juce::File, juce::File>>& jobs, const Options& options, juce::String& error)
{
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const auto& out = jobs[j].second;
        if (isStandardOutput (out))
            continue;
        if (containerOf (out).isEmpty())
        {
            error = "cannot write " + out.getFullPathName()
                  + ": quorvane-render writes WAV, FLAC and AIFF files; name the output .wav, .flac or .aiff";
            return false;
        }
        if (containerOf (out) != "WAV" && options.floatOutput)
        {
            error = "cannot write " + out.getFullPathName() + ": " + containerOf (out)
                  + " output holds 16 or 24-bit samples; use --format 16 or 24, or a .wav name for float";
            return false;
        }
        if (out.isDirectory())
        {
            error = "refusing to replace the folder " + out.getFullPathName() + " with a file; to render into it, use --out-dir "
                  + out.getFullPathName();
            return false;
        }
        for (const auto& job : jobs)
            if (isSameFile (job.first, out))
            {
                error = "refusing to overwrite the input " + job.first.getFullPathName();
                return false;
            }
        for (size_t k = 0; k < j; ++k)
            if (isSameFile (jobs[k].second, out))
            {
                error = jobs[k].first.getFullPathName() + " and " + jobs[j].first.getFullPathName()
                      + " would both be written to " + out.getFullPathName() + "; nothing was rendered";
                return false;
            }
    }
    return true;
}
// One bar for the whole batch, drawn by the main thread while the jobs run; shown on a
// terminal for batches longer than 10 s of audio.
class BatchProgress
{
public:
    BatchProgress (const juce::String& label, juce::int64 totalSamples, double seconds, bool allowed)
        : name (label), total (totalSamples), enabled (allowed && system::isTerminal (system::standardErrorDescriptor) && seconds > 10.0)
    {
    }

    ~BatchProgress()
    {
        if (enabled && lastPercent >= 0)
            std::fprintf (stderr, "\r%*s\r", 72, "");
    }

    void draw (juce::int64 done)
    {
        if (! enabled || total <= 0)
            return;
        const int percent = (int) juce::jlimit<juce::int64> (0, 100, done * 100 / total);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 30;
        const int filled = percent * width / 100;
        std::fprintf (stderr, "\r%-30.30s [%s%s] %3d%%", name.toRawUTF8(), juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (".", width - filled).toRawUTF8(), percent);
        std::fflush (stderr);
    }

private:
    juce::String name;
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;
};

// Outcomes decided before rendering: outputs that exist, under --skip-existing or --no-clobber.
std::vector<FileOutcome> plannedOutcomes (const std::vector<std::pair<juce::File, juce::File>>& jobs, const Options& options)
{
    std::vector<FileOutcome> outcomes (jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        outcomes[j].input = jobs[j].first.getFullPathName();
        outcomes[j].output = jobs[j].second.getFullPathName();
    }
    for (size_t j = 0; j < jobs.size(); ++j)
        if (isStandardOutput (jobs[j].second))
            continue;
        else if (jobs[j].second.existsAsFile() && options.skipExisting)
            outcomes[j].status = FileStatus::skipped;
        else if (jobs[j].second.existsAsFile() && options.noClobber)
        {
            outcomes[j].status = FileStatus::failed;
            outcomes[j].error = existingOutputError (jobs[j].second);
        }
    return outcomes;
}

// What renderFile's result means for the batch.
FileStatus statusAfterRender (bool ok, const juce::String& error, const Options& options, const juce::File& output)
{
    if (ok)
        return FileStatus::rendered;
    if (error == interruptedError)
        return FileStatus::notFinished;
    if (options.skipExisting && error == existingOutputError (output))
        return FileStatus::skipped;
    return FileStatus::failed;
}

// Where --plot draws a job, and the title the plot carries.
struct PlotTarget
{
    juce::File png;
    juce::String title;
};

// --target-lufs renders a file several times; a stream, which can be read only once, is
// kept on disk first (up to spoolLimitBytes).
bool renderStreamOrFileToLoudness (const juce::File& input, const juce::File& output, const Options& options, FileOutcome& outcome,
                                   std::atomic<juce::int64>& samplesDone)
{
    if (! isStreamInput (input))
        return renderToLoudness (input, output, options, outcome.report, outcome.error, &samplesDone);
    auto stream = openStream (input, outcome.error);
    Spool copy;
    if (stream == nullptr || ! spool (*stream, copy.file.getFile(), outcome.error))
        return false;
    const bool ok = renderToLoudness (copy.file.getFile(), output, options, outcome.report, outcome.error, &samplesDone);
    outcome.report.input = input.getFullPathName();
    outcome.error = outcome.error.replace (copy.file.getFile().getFullPathName(), input.getFullPathName())
                        .replace (copy.file.getFile().getFileName(), input.getFileName());
    return ok;
}

// Renders one job and draws its plot where one is asked for; false with the reason.
bool renderJob (const juce::File& input, const juce::File& output, const Options& options, const PlotTarget* plot,
                FileOutcome& outcome, std::atomic<juce::int64>& samplesDone)
{
    bool ok = false;
    if (std::isfinite (options.targetLufs))
        ok = renderStreamOrFileToLoudness (input, output, options, outcome, samplesDone);
    else
        ok = renderFile (input, output, options, outcome.report, outcome.error, &samplesDone);
    if (! ok || plot == nullptr)
        return ok;
    const bool drawn = writePlot (plot->png, outcome.report, plot->title, outcome.error);
    outcome.report.trace.reset(); // a long batch holds every report
    return drawn;
}

// The batch's length in samples and seconds, from the headers, for the progress bar.
std::pair<juce::int64, double> batchLength (const std::vector<std::pair<juce::File, juce::File>>& jobs, const std::vector<size_t>& pending)
{
    juce::int64 totalSamples = 0;
    double totalSeconds = 0.0;
    for (const auto j : pending)
    {
        if (isStreamInput (jobs[j].first)) // read once, by its render
            continue;
        auto stream = std::make_unique<juce::FileInputStream> (jobs[j].first);
        ShortReadWatch* watch = nullptr;
        juce::String problem;
        if (! stream->openedOk())
            continue;
        if (const auto reader = openAudio (std::move (stream), watch, problem); reader != nullptr && watch->endFrame >= 0)
        {
            totalSamples += watch->endFrame;
            totalSeconds += (double) watch->endFrame / reader->sampleRate;
        }
    }
    return { totalSamples, totalSeconds };
}

// Renders the pending jobs on up to `threads` threads; outcomes keep the order of the jobs.
// After a stop signal no further file is started.
void renderAll (const std::vector<std::pair<juce::File, juce::File>>& jobs, const Options& options,
                const std::vector<PlotTarget>& plots, std::vector<FileOutcome>& outcomes)
{
    std::vector<size_t> pending;
    for (size_t j = 0; j < jobs.size(); ++j)
        if (outcomes[j].status == FileStatus::pending)
            pending.push_back (j);
    if (pending.empty())
        return;
    const auto [totalSamples, totalSeconds] = batchLength (jobs, pending);

    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int threads = (int) std::min<size_t> (pending.size(), (size_t) (options.jobs > 0 ? options.jobs : cores));
    const auto label = pending.size() == 1 ? jobs[pending.front()].first.getFileName()
                                           : juce::String ((int) pending.size()) + " files";
    BatchProgress progress (label, totalSamples, totalSeconds, ! options.quiet);

    std::atomic<size_t> next { 0 };
    std::atomic<juce::int64> samplesDone { 0 };
    std::atomic<int> running { threads };
    auto work = [&]
    {
        for (size_t k; (k = next++) < pending.size();)
        {
            auto& outcome = outcomes[pending[k]];
            const auto& [input, output] = jobs[pending[k]];
            const auto* plot = plots.empty() ? nullptr : &plots[pending[k]];
            const bool ok = stopSignal() == 0 && renderJob (input, output, options, plot, outcome, samplesDone);
            outcome.status = stopSignal() != 0 && ! ok ? FileStatus::notFinished
                                                       : statusAfterRender (ok, outcome.error, options, output);
        }
        --running;
    };

    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back (work);
    std::thread last (work);
    while (running.load() > 0)
    {
        progress.draw (samplesDone.load());
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    last.join();
    for (auto& w : workers)
        w.join();
}
} // namespace

namespace
{
void listPresets()
{
    std::printf ("factory presets:\n");
    for (const auto& name : quorvane::PresetLibrary::factoryNames())
        std::printf ("  %s\n", name.toRawUTF8());
    std::printf ("user presets (%s):\n", quorvane::PresetLibrary::userDirectory().getFullPathName().toRawUTF8());
    for (const auto& file : quorvane::PresetLibrary::userFiles())
        std::printf ("  %s\n", printable (quorvane::PresetLibrary::nameOf (file)).toRawUTF8());
}

// Where --save-preset writes: a bare name goes into the user presets folder, as the editor
// saves it; anything with a slash is a path.
juce::File presetTarget (const juce::String& given, const juce::File& cwd, juce::String& error)
{
    if (! given.containsChar ('/'))
    {
        const auto name = given.endsWithIgnoreCase (".qvpreset") ? given.dropLastCharacters (9) : given;
        if ((error = quorvane::PresetLibrary::nameProblem (name)).isNotEmpty())
            return {};
        quorvane::PresetLibrary::userDirectory().createDirectory();
        return quorvane::PresetLibrary::userDirectory().getChildFile (name + ".qvpreset");
    }
    const auto target = cwd.getChildFile (given);
    if (given.endsWithChar ('/') || target.isDirectory() || target.getFileNameWithoutExtension().isEmpty())
        error = "--save-preset needs a file name, not the folder " + target.getFullPathName();
    return target;
}

// Writes the effective settings as a preset file; the message is empty on success.
juce::String savePreset (const Options& options, const juce::File& cwd)
{
    quorvane::QuorvaneAudioProcessor processor;
    juce::String error;
    if (! applySettings (processor, options, error))
        return error;
    const auto target = presetTarget (options.savePreset, cwd, error);
    if (error.isNotEmpty())
        return error;
    if (options.noClobber && target.withFileExtension (".qvpreset").existsAsFile())
        return target.withFileExtension (".qvpreset").getFullPathName() + " exists; not replaced (--no-clobber)";
    if (! processor.getPresets().saveUser (target))
        return "cannot write preset file " + target.withFileExtension (".qvpreset").getFullPathName();
    if (! options.json && options.positional.isEmpty())
        std::printf ("saved %s\n", printable (target.withFileExtension (".qvpreset").getFullPathName()).toRawUTF8());
    return {};
}

// Why there is nothing to render; a folder given as the output gets --out-dir suggested.
juce::String missingOutputMessage (const Options& options, const juce::File& cwd)
{
    const auto& p = options.positional;
    if (p.size() >= 2 && cwd.getChildFile (p[p.size() - 1]).isDirectory())
        return p[p.size() - 1] + " is a folder; to render into it, use --out-dir " + p[p.size() - 1];
    return "expected INPUT and OUTPUT";
}

// Input and output of every file to render; a message instead when the output folder is
// missing. "-" stands for standard input or output.
std::vector<std::pair<juce::File, juce::File>> jobsFor (const Options& options, const juce::File& cwd, juce::String& error)
{
    std::vector<std::pair<juce::File, juce::File>> jobs;
    if (options.outDir.isNotEmpty() && options.positional.contains ("-"))
        error = "- (standard input) needs an OUTPUT, not --out-dir";
    else if (options.outDir.isNotEmpty())
    {
        const auto dir = cwd.getChildFile (options.outDir);
        if (! dir.isDirectory())
        {
            error = "output folder " + dir.getFullPathName() + " does not exist";
            return {};
        }
        for (const auto& in : options.positional)
        {
            // The output keeps the input's format: nothing is converted unasked.
            const auto inFile = cwd.getChildFile (in);
            const auto extension = containerOf (inFile).isEmpty() ? juce::String (".wav") : inFile.getFileExtension();
            jobs.emplace_back (inFile, dir.getChildFile (inFile.getFileNameWithoutExtension() + extension));
        }
    }
    else if (options.positional.size() == 2)
    {
        const auto& [in, out] = std::make_pair (options.positional[0], options.positional[1]);
        jobs.emplace_back (isStreamArgument (in) ? standardInput() : cwd.getChildFile (in),
                           isStreamArgument (out) ? standardOutput() : cwd.getChildFile (out));
    }
    return jobs;
}

// Each job's plot under --plot, named after its output (a stream after its input); a message
// instead when the folder is missing or two plots would share a name.
std::vector<PlotTarget> plotTargets (const std::vector<std::pair<juce::File, juce::File>>& jobs, const Options& options,
                                     const juce::File& cwd, juce::String& error)
{
    std::vector<PlotTarget> plots;
    if (options.plotDir.isEmpty())
        return plots;
    const auto dir = cwd.getChildFile (options.plotDir);
    if (! dir.isDirectory())
    {
        error = "cannot draw plots into " + dir.getFullPathName() + (dir.existsAsFile() ? ": it is a file, not a folder" : ": the folder does not exist");
        return plots;
    }
    for (const auto& [input, output] : jobs)
    {
        const bool toStream = isStandardOutput (output);
        const auto name = ! toStream                 ? output.getFileNameWithoutExtension()
                        : input == standardInput() ? juce::String ("stdin")
                                                   : input.getFileNameWithoutExtension();
        plots.push_back ({ dir.getChildFile (name + ".png"), toStream ? juce::String ("- (standard output)") : output.getFileName() });
        for (size_t k = 0; k + 1 < plots.size(); ++k)
            if (plots[k].png == plots.back().png)
                error = jobs[k].second.getFullPathName() + " and " + output.getFullPathName() + " would both be plotted to "
                      + plots.back().png.getFullPathName() + "; nothing was rendered";
    }
    return plots;
}

// Names standard input and output "-" in the report.
void nameStandardStreams (const std::pair<juce::File, juce::File>& job, FileOutcome& outcome)
{
    for (const auto& file : { job.first, job.second })
    {
        if (file != standardInput() && file != standardOutput())
            continue;
        outcome.error = outcome.error.replace (file.getFullPathName(), "-");
        (file == standardInput() ? outcome.input : outcome.output) = "-";
        (file == standardInput() ? outcome.report.input : outcome.report.output) = "-";
    }
}

// Writes the batch report named by --report; the message is empty on success.
// A symbolic link is written through: the file it names is replaced, the link stays.
juce::String writeReportFile (const juce::File& named, const std::vector<FileOutcome>& outcomes, bool interrupted)
{
    const auto file = named.isSymbolicLink() ? juce::File (canonicalPath (named)) : named;
    if (file.isDirectory())
        return "cannot write the report " + named.getFullPathName() + ": it is a folder";
    const auto text = file.hasFileExtension (".csv") || named.hasFileExtension (".csv") ? batchToCsv (outcomes)
                                                                                         : toJson (batchToJson (outcomes, interrupted)) + "\n";
    juce::TemporaryFile temp (file);
    if (temp.getFile().replaceWithText (text, false, false, nullptr) && temp.overwriteTargetFileWithTemporary())
        return {};
    return "cannot write the report " + file.getFullPathName();
}

// Prints each file's report (or its error) and the batch's ending to `out`; returns the exit status.
int reportOutcomes (const std::vector<FileOutcome>& outcomes, const Options& options, const juce::File& reportFile,
                    FILE* out)
{
    const int stoppedBy = stopSignal();
    for (const auto& outcome : outcomes)
    {
        if (outcome.status == FileStatus::failed)
            fail (outcome.error);
        else if (outcome.status == FileStatus::skipped && ! options.json)
            std::fprintf (out, "%s\n", printable (outcome.input + " -> " + outcome.output + "\n  skipped: the output exists").toRawUTF8());
        else if (outcome.status == FileStatus::rendered && ! options.json)
            std::fputs (printable (formatReport (outcome.report)).toRawUTF8(), out);
    }

    const auto counts = countOutcomes (outcomes);
    if (options.json)
        std::fprintf (out, "%s\n", toJson (batchToJson (outcomes, stoppedBy != 0)).toRawUTF8());
    else if (stoppedBy != 0)
        std::fprintf (out, "interrupted: %s\n", batchSummary (counts).toRawUTF8());
    else if (outcomes.size() > 1 || counts.overCeiling + counts.skipped + counts.failed > 0)
        std::fprintf (out, "%s\n", batchSummary (counts).toRawUTF8());
    std::fflush (out);

    if (reportFile != juce::File())
        if (const auto problem = writeReportFile (reportFile, outcomes, stoppedBy != 0); problem.isNotEmpty())
            return fail (problem);
    if (stoppedBy != 0)
        return 128 + stoppedBy;
    return counts.failed == 0 ? exitSuccess : exitFileFailed;
}
// --help and --version, answered before anything else is read.
std::optional<int> answerAtOnce (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usage().toRawUTF8(), stdout);
        return exitSuccess;
    }
    if (args.contains ("--version"))
    {
        std::printf ("%s\n", versionLine().toRawUTF8());
        return exitSuccess;
    }
    return std::nullopt;
}

// A wrong value or preset is a usage error, found before any file is touched.
juce::String settingsProblem (const Options& options)
{
    if (options.sets.empty() && options.preset.isEmpty())
        return {};
    quorvane::QuorvaneAudioProcessor probe;
    juce::String error;
    if (! applySettings (probe, options, error))
        return error;
    const auto settings = probe.getCurrentSettings();
    if (std::isfinite (options.targetLufs) && (settings.bypass || settings.match || settings.delta))
        return "--target-lufs sets the loudness by drive; it needs bypass, match and delta off";
    return {};
}

// What the command line asks besides rendering: a demo, the preset list, a saved preset. An
// exit code where nothing is left to render.
std::optional<int> runSideTasks (const Options& options, const juce::File& cwd, const std::function<int (const juce::String&)>& stop)
{
    juce::String error;
    if (options.generateDemo.isNotEmpty())
    {
        if (! writeDemoSignal (cwd.getChildFile (options.generateDemo), error))
            return stop (error);
        if (options.positional.isEmpty())
            return 0;
    }
    if (options.listPresets)
    {
        listPresets();
        return 0;
    }
    if (options.savePreset.isNotEmpty())
    {
        if (const auto problem = savePreset (options, cwd); problem.isNotEmpty())
            return stop (problem);
        if (options.positional.isEmpty())
            return 0;
    }
    return std::nullopt;
}

// The --report file, checked before anything renders; empty where none is asked for.
std::optional<int> checkReportFile (const juce::File& reportFile, const Options& options, const std::function<int (const juce::String&)>& stop)
{
    if (reportFile == juce::File())
        return std::nullopt;
    if (! (reportFile.hasFileExtension (".json") || reportFile.hasFileExtension (".csv")))
        return usageError (options, "--report expects a .json or .csv file");
    if (reportFile.isDirectory())
        return stop ("cannot write the report " + reportFile.getFullPathName() + ": it is a folder");
    return std::nullopt;
}

int renderJobs (const std::vector<std::pair<juce::File, juce::File>>& jobs, const Options& options, const std::vector<PlotTarget>& plots,
                const juce::File& reportFile, juce::Time runStart)
{
    for (const auto& job : jobs)
        if (! isStandardOutput (job.second))
            removeStaleTemporaries (job.second, runStart);

    // A reader that goes away (| head) ends the render with an error, not the process unseen.
    system::ignoreBrokenPipes();
    stopOnSignals();
    auto outcomes = plannedOutcomes (jobs, options);
    renderAll (jobs, options, plots, outcomes);
    for (size_t j = 0; j < jobs.size(); ++j)
        nameStandardStreams (jobs[j], outcomes[j]);
    const bool toStream = std::any_of (jobs.begin(), jobs.end(), [] (const auto& job) { return isStandardOutput (job.second); });
    return reportOutcomes (outcomes, options, reportFile, toStream ? stderr : stdout);
}
} // namespace

int run (const juce::StringArray& args)
{
    const auto runStart = juce::Time::getCurrentTime();
    if (const auto answered = answerAtOnce (args))
        return *answered;

    Options options;
    juce::String error;
    if (! parseArguments (args, options, error))
        return usageError (options, error);
    for (const auto& note : readingNotes (options))
        std::fprintf (stderr, "quorvane-render: note: %s\n", note.toRawUTF8());
    if (const auto problem = settingsProblem (options); problem.isNotEmpty())
        return usageError (options, problem);

    const std::function<int (const juce::String&)> stop = [&options] (const juce::String& message)
    { return options.json ? failAsJson (message) : fail (message); };
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (const auto done = runSideTasks (options, cwd, stop))
        return *done;

    const auto jobs = jobsFor (options, cwd, error);
    if (error.isNotEmpty())
        return stop (error);
    if (jobs.empty())
        return usageError (options, missingOutputMessage (options, cwd));
    if (! checkJobs (jobs, options, error))
        return stop (error);
    const auto plots = plotTargets (jobs, options, cwd, error);
    if (error.isNotEmpty())
        return stop (error);
    const auto reportFile = options.reportFile.isEmpty() ? juce::File() : cwd.getChildFile (options.reportFile);
    if (const auto refused = checkReportFile (reportFile, options, stop))
        return *refused;
    return renderJobs (jobs, options, plots, reportFile, runStart);
}
} // namespace render
