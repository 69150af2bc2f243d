// quorvane-render: the batch around the render loop (checks, presets, reports).
#include "render/Render.h"
#include "render/FileSafety.h"

#include <cstdio>

namespace render
{
namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "quorvane-render: %s\n", message.toRawUTF8());
    return 1;
}

int failAsJson (const juce::String& message)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("error", message);
    std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    return fail (message);
}

bool isWavName (const juce::File& file)
{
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
} // namespace

int run (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usage, stdout);
        return 0;
    }

    Options options;
    juce::String error;
    if (! parseArguments (args, options, error))
        return options.json ? failAsJson (error) : fail (error + "\n" + usage);

    auto stop = [&options] (const juce::String& message) { return options.json ? failAsJson (message) : fail (message); };

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.generateDemo.isNotEmpty())
    {
        if (! writeDemoSignal (cwd.getChildFile (options.generateDemo), error))
            return stop (error);
        if (options.positional.isEmpty())
            return 0;
    }

    if (options.listPresets)
    {
        std::printf ("factory presets:\n");
        for (const auto& name : quorvane::PresetLibrary::factoryNames())
            std::printf ("  %s\n", name.toRawUTF8());
        std::printf ("user presets (%s):\n", quorvane::PresetLibrary::userDirectory().getFullPathName().toRawUTF8());
        for (const auto& file : quorvane::PresetLibrary::userFiles())
            std::printf ("  %s\n", file.getFileNameWithoutExtension().toRawUTF8());
        return 0;
    }

    if (options.savePreset.isNotEmpty())
    {
        QuorvaneAudioProcessor processor;
        if (! applySettings (processor, options, error))
            return stop (error);
        const auto target = cwd.getChildFile (options.savePreset);
        if (options.savePreset.endsWithChar ('/') || target.isDirectory()
            || target.getFileNameWithoutExtension().isEmpty())
            return stop ("--save-preset needs a file name, not the folder " + target.getFullPathName());
        if (! processor.saveUserPreset (target))
            return stop ("cannot write preset file " + target.withFileExtension (".qvpreset").getFullPathName());
        if (! options.json && options.positional.isEmpty())
            std::printf ("saved %s\n", target.withFileExtension (".qvpreset").getFullPathName().toRawUTF8());
        if (options.positional.isEmpty())
            return 0;
    }

    std::vector<std::pair<juce::File, juce::File>> jobs;
    if (options.outDir.isNotEmpty())
    {
        const auto dir = cwd.getChildFile (options.outDir);
        if (! dir.isDirectory())
            return stop ("output folder " + dir.getFullPathName() + " does not exist");
        for (const auto& in : options.positional)
        {
            const auto inFile = cwd.getChildFile (in);
            jobs.emplace_back (inFile, dir.getChildFile (inFile.getFileNameWithoutExtension() + ".wav"));
        }
    }
    else if (options.positional.size() == 2)
        jobs.emplace_back (cwd.getChildFile (options.positional[0]), cwd.getChildFile (options.positional[1]));

    if (jobs.empty())
        return options.json ? failAsJson ("expected INPUT and OUTPUT") : fail (juce::String ("expected INPUT and OUTPUT\n") + usage);

    if (! checkJobs (jobs, error))
        return stop (error);

    juce::Array<juce::var> reports, failed;
    int failures = 0;
    for (const auto& [in, out] : jobs)
    {
        FileReport report;
        if (! renderFile (in, out, options, report, error))
        {
            fail (error);
            ++failures;
            auto* f = new juce::DynamicObject();
            f->setProperty ("input", in.getFullPathName());
            f->setProperty ("output", out.getFullPathName());
            f->setProperty ("error", error);
            failed.add (juce::var (f));
            continue;
        }
        if (options.json)
            reports.add (reportToJson (report));
        else
            std::fputs (formatReport (report).toRawUTF8(), stdout);
    }

    if (options.json)
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("files", reports);
        root->setProperty ("failures", failures);
        root->setProperty ("failed", failed);
        std::printf ("%s\n", toJson (juce::var (root)).toRawUTF8());
    }

    return failures == 0 ? 0 : 1;
}
} // namespace render
