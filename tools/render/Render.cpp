// quorvane-render: the batch around the render loop (checks, presets, reports).
#include "render/Render.h"
#include "render/FileSafety.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace render
{
namespace
{
// Returns the exit status 1, so a caller can report and leave in one statement. Errors go to
// stderr, apart from the reports on stdout.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "quorvane-render: %s\n", message.toRawUTF8());
    return 1;
}

int failAsJson (const juce::String& message)
{
    // The juce::var made below holds the reference-counted object and frees it, so there is no
    // delete here.
    auto* root = new juce::DynamicObject();
    root->setProperty ("error", message);
    std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    return fail (message);
}

bool isWavName (const juce::File& file)
{
    // hasFileExtension ignores case, so "Take.WAV" passes too.
    return file.hasFileExtension (".wav") || file.hasFileExtension (".wave");
}

// Checks a planned batch before anything is rendered: no output may be an input or a
// folder, no two outputs may share a file, and outputs are WAV files.
bool checkJobs (const std::vector<std::pair<juce::File, juce::File>>& jobs, juce::String& error)
{
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const auto& out = jobs[j].second;
        if (! isWavName (out))
        {
            error = "cannot write " + out.getFullPathName() + ": quorvane-render writes WAV files; name the output .wav";
            return false;
        }
        if (out.isDirectory())
        {
            error = "refusing to replace the folder " + out.getFullPathName() + " with a file";
            return false;
        }
        // Compares the output with the inputs of the whole batch, not just its own: one job's
        // output could otherwise destroy a file that another job still has to read.
        for (const auto& job : jobs)
            if (isSameFile (job.first, out))
            {
                error = "refusing to overwrite the input " + job.first.getFullPathName();
                return false;
            }
        // Looking only at earlier jobs compares each pair once. Such a clash arises when
        // a/kick.flac and b/kick.wav go to one output folder, where both become kick.wav.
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
        : name (label), total (totalSamples), enabled (allowed && isatty (STDERR_FILENO) && seconds > 10.0)
    {
    }

    ~BatchProgress()
    {
        // Blanks the line and returns the cursor to its start, so the reports begin on a clean
        // line. The bar takes 68 characters (30 for the name, 30 for the bar, 8 for the rest),
        // which 72 spaces cover. If nothing was drawn, nothing is erased.
        if (enabled && lastPercent >= 0)
            std::fprintf (stderr, "\r%*s\r", 72, "");
    }

    void draw (juce::int64 done)
    {
        if (! enabled || total <= 0)
            return;
        const int percent = (int) juce::jlimit<juce::int64> (0, 100, done * 100 / total);
        // Redraws only when the whole percentage changes, although draw() is called about ten
        // times a second.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int width = 30;
        // 50 percent fills 15 of the 30 places; the rest are dots.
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

// What one job leaves behind: when ok is false, reportOutcomes() uses error and ignores the
// report.
struct Outcome
{
    bool ok = false;
    FileReport report;
    juce::String error;
};

// Renders the jobs on up to `threads` threads; outcomes keep the order of the jobs.
std::vector<Outcome> renderAll (const std::vector<std::pair<juce::File, juce::File>>& jobs, const Options& options)
{
    // The batch's length, from the headers, for the progress bar.
    juce::int64 totalSamples = 0;
    double totalSeconds = 0.0;
    for (const auto& job : jobs)
    {
        auto stream = std::make_unique<juce::FileInputStream> (job.first);
        ShortReadWatch* watch = nullptr;
        juce::String problem;
        // An unreadable file only drops out of the total here; its error is reported when
        // renderFile() tries to open it.
        if (! stream->openedOk())
            continue;
        if (const auto reader = openAudio (std::move (stream), watch, problem))
        {
            totalSamples += reader->lengthInSamples;
            totalSeconds += (double) reader->lengthInSamples / reader->sampleRate;
        }
    }

    // hardware_concurrency() may return 0 when the number is unknown; at least one thread is
    // needed.
    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    // More threads than jobs would have nothing to do: 3 files on 8 cores get 3 threads.
    const int threads = (int) std::min<size_t> (jobs.size(), (size_t) (options.jobs > 0 ? options.jobs : cores));
    const auto label = jobs.size() == 1 ? jobs.front().first.getFileName()
                                        : juce::String ((int) jobs.size()) + " files";
    BatchProgress progress (label, totalSamples, totalSeconds, ! options.quiet);

    // Sized before the threads start and not resized afterwards, so each thread can write to its
    // own element without a lock.
    std::vector<Outcome> outcomes (jobs.size());
    std::atomic<size_t> next { 0 };
    std::atomic<juce::int64> samplesDone { 0 };
    std::atomic<int> running { threads };
    auto work = [&]
    {
        // The atomic increment hands each index to exactly one thread. A failed file is recorded
        // in its outcome and the thread goes on to the next; an index past the end finishes it.
        for (size_t j; (j = next++) < jobs.size();)
            outcomes[j].ok = renderFile (jobs[j].first, jobs[j].second, options, outcomes[j].report, outcomes[j].error, &samplesDone);
        // Counted down only once this thread has found no more work, which is what ends the
        // drawing loop below.
        --running;
    };

    std::vector<std::thread> workers;
    // Starts at 1 because the thread named last is the remaining one: with 4 threads, 3 are made
    // here.
    for (int t = 1; t < threads; ++t)
        workers.emplace_back (work);
    std::thread last (work);
    // The calling thread does no rendering: it redraws every 100 ms, so it may notice the end of
    // the batch up to that much late.
    while (running.load() > 0)
    {
        progress.draw (samplesDone.load());
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    // A zero count says the work is over, not that the threads have ended. They must be joined
    // before their std::thread objects are destroyed, which would otherwise terminate the program,
    // and before the variables they captured go away.
    last.join();
    for (auto& w : workers)
        w.join();
    return outcomes;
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
        std::printf ("  %s\n", file.getFileNameWithoutExtension().toRawUTF8());
}

// Writes the effective settings as a preset file; the message is empty on success.
juce::String savePreset (const Options& options, const juce::File& cwd)
{
    // Runs the settings through a processor of its own, so a bad preset or value is refused before
    // a preset file is written.
    QuorvaneAudioProcessor processor;
    juce::String error;
    if (! applySettings (processor, options, error))
        return error;
    const auto target = cwd.getChildFile (options.savePreset);
    // The slash is looked for in the option's own text because juce::File drops a trailing one, so
    // "presets/" would otherwise pass as a file named presets.
    if (options.savePreset.endsWithChar ('/') || target.isDirectory() || target.getFileNameWithoutExtension().isEmpty())
        return "--save-preset needs a file name, not the folder " + target.getFullPathName();
    if (! processor.saveUserPreset (target))
        return "cannot write preset file " + target.withFileExtension (".qvpreset").getFullPathName();
    // Says so only when saving was the whole task; with files to render or JSON output, stdout is
    // left to the reports.
    if (! options.json && options.positional.isEmpty())
        std::printf ("saved %s\n", target.withFileExtension (".qvpreset").getFullPathName().toRawUTF8());
    return {};
}

// Input and output of every file to render; a message instead when the output folder is missing.
std::vector<std::pair<juce::File, juce::File>> jobsFor (const Options& options, const juce::File& cwd, juce::String& error)
{
    std::vector<std::pair<juce::File, juce::File>> jobs;
    if (options.outDir.isNotEmpty())
    {
        const auto dir = cwd.getChildFile (options.outDir);
        if (! dir.isDirectory())
        {
            error = "output folder " + dir.getFullPathName() + " does not exist";
            return {};
        }
        // With an output folder, all positional arguments are inputs. Only the last extension is
        // replaced: "take.1.flac" becomes "take.1.wav".
        for (const auto& in : options.positional)
        {
            const auto inFile = cwd.getChildFile (in);
            jobs.emplace_back (inFile, dir.getChildFile (inFile.getFileNameWithoutExtension() + ".wav"));
        }
    }
    else if (options.positional.size() == 2)
        jobs.emplace_back (cwd.getChildFile (options.positional[0]), cwd.getChildFile (options.positional[1]));
    // Without an output folder, any number of arguments but two leaves the list empty, which run()
    // reports as missing INPUT and OUTPUT.
    return jobs;
}

// Prints each file's report (or its error) and the batch's ending; returns the exit status.
int reportOutcomes (const std::vector<std::pair<juce::File, juce::File>>& jobs, const std::vector<Outcome>& outcomes,
                    const Options& options)
{
    juce::Array<juce::var> reports, failed;
    int failures = 0, overCeiling = 0;
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const auto& outcome = outcomes[j];
        if (! outcome.ok)
        {
            // Errors go to stderr in JSON mode too; there they also appear in the "failed" array.
            fail (outcome.error);
            ++failures;
            auto* f = new juce::DynamicObject();
            f->setProperty ("input", jobs[j].first.getFullPathName());
            f->setProperty ("output", jobs[j].second.getFullPathName());
            f->setProperty ("error", outcome.error);
            failed.add (juce::var (f));
            continue;
        }
        overCeiling += outcome.report.overCeiling ? 1 : 0;
        if (options.json)
            reports.add (reportToJson (outcome.report));
        else
            std::fputs (formatReport (outcome.report).toRawUTF8(), stdout);
    }

    // JSON is printed once, after the loop, so that stdout holds a single object for the whole
    // batch.
    if (options.json)
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("files", reports);
        root->setProperty ("failures", failures);
        root->setProperty ("failed", failed);
        root->setProperty ("overCeiling", overCeiling);
        std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    }
    else if (jobs.size() > 1 || overCeiling > 0)
        std::printf ("%s\n", batchSummary ((int) jobs.size() - failures, failures, overCeiling).toRawUTF8());

    // Only failed files change the exit status; those over the ceiling are counted and reported,
    // but the run still succeeds.
    return failures == 0 ? 0 : 1;
}
} // namespace

// Carries out the requested actions in a fixed order: demo signal, preset list, saved preset, then
// rendering. The demo and the saved preset end the run only when no files are named, while listing
// presets always ends it.
int run (const juce::StringArray& args)
{
    // Taken before any other work: removeStaleTemporaries() spares files written since this
    // moment, which may belong to another run still in progress.
    const auto runStart = juce::Time::getCurrentTime();

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usage().toRawUTF8(), stdout);
        return 0;
    }

    Options options;
    juce::String error;
    if (! parseArguments (args, options, error))
        return options.json ? failAsJson (error) : fail (error + " (see --help)");

    auto stop = [&options] (const juce::String& message) { return options.json ? failAsJson (message) : fail (message); };
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.generateDemo.isNotEmpty())
    {
        // Written before the jobs are planned, so the same command can go on to render the new
        // file.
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

    const auto jobs = jobsFor (options, cwd, error);
    if (error.isNotEmpty())
        return stop (error);
    if (jobs.empty())
        return options.json ? failAsJson ("expected INPUT and OUTPUT") : fail ("expected INPUT and OUTPUT (see --help)");

    // Comes before the removal of old temporaries, so a refused batch leaves the output folders as
    // they were.
    if (! checkJobs (jobs, error))
        return stop (error);
    for (const auto& job : jobs)
        removeStaleTemporaries (job.second, runStart);

    return reportOutcomes (jobs, renderAll (jobs, options), options);
}
} // namespace render
