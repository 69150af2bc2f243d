// Meeting a loudness target: the drive search, its trial renders, and the figures of the
// render that met it.
#include "render/LoudnessTarget.h"
#include "render/FileSafety.h"
#include "render/StandardStreams.h"

#include <algorithm>
#include <limits>

namespace render
{
DriveSearch::DriveSearch (double targetLufs, double lowestDb, double highestDb, double inputLufs)
    : target (targetLufs), lowest (lowestDb), highest (highestDb),
      next (std::isfinite (inputLufs) ? std::clamp (targetLufs - inputLufs, lowestDb, highestDb) : highestDb)
{
}

void DriveSearch::record (double driveDb, double lufs)
{
    points.push_back ({ driveDb, lufs });
    const int index = (int) points.size() - 1;
    if (! (std::abs (lufs - target) >= std::abs (nearest.lufs - target)))
        nearest = points.back();
    if (std::abs (lufs - target) <= tolerance)
    {
        current = State::met;
        return;
    }
    if (lufs < target && (below < 0 || driveDb > points[(size_t) below].drive))
        below = index;
    if (lufs > target && (above < 0 || driveDb < points[(size_t) above].drive))
        above = index;

    // Silence (below the meter's gate) is below any target: the search turns up from it.
    const bool noHigher = lufs < target && driveDb >= highest - 1e-6;
    const bool noLower = lufs > target && driveDb <= lowest + 1e-6;
    if (noHigher || noLower || std::isnan (lufs))
        current = State::outOfReach;
    else if ((int) points.size() >= maxRenders)
        current = State::gaveUp;
    else
        next = secantStep();
}

// A secant through the last two measurements (a decibel per decibel after the first). Until
// the target is bracketed the step is stretched: loudness flattens as drive rises, so a plain
// secant from below falls short again and again. Inside the bracket, bisection where the
// secant leaves it or has no slope.
double DriveSearch::secantStep() const
{
    const auto& last = points.back();
    double slope = 1.0;
    if (points.size() >= 2)
    {
        const auto& before = points[points.size() - 2];
        slope = (last.lufs - before.lufs) / (last.drive - before.drive);
    }
    double low = lowest, high = highest;
    if (below >= 0)
        low = points[(size_t) below].drive;
    if (above >= 0)
        high = points[(size_t) above].drive;

    const double step = target - last.lufs;
    const bool bracketed = below >= 0 && above >= 0;
    double x = slope > 0.02 && std::isfinite (slope) ? last.drive + (bracketed ? 1.0 : stretch) * step / slope
                                                     : (step > 0 ? high : low);
    if (bracketed && ! (x > low && x < high))
        x = 0.5 * (low + high);
    return std::clamp (x, lowest, highest);
}
} // namespace render

namespace render
{
namespace
{
juce::String lufsText (double lufs)
{
    return std::isfinite (lufs) ? juce::String (lufs, 2) + " LUFS" : juce::String ("silence");
}

juce::String driveText (double db)
{
    return juce::String (db, 2) + " dB";
}

// The search runs over one level: above 0 dB it is the drive, below it the input gain is
// lowered from where the user set it, drive at 0.
struct Level
{
    double driveDb, inputGainDb;
};

Level levelFor (double level, double userInputGainDb)
{
    return level >= 0.0 ? Level { level, userInputGainDb } : Level { 0.0, userInputGainDb + level };
}

juce::String levelText (double level, double userInputGainDb)
{
    const auto l = levelFor (level, userInputGainDb);
    return level >= 0.0 ? "drive " + driveText (l.driveDb) : "input gain " + driveText (l.inputGainDb) + " (drive 0.00 dB)";
}

// Why a target was not met, with the nearest loudness reached.
juce::String missedTarget (const DriveSearch& search, double target, double lowest, double highest, double userInputGainDb)
{
    const auto nearest = "the nearest reached is " + lufsText (search.nearestLufs()) + " at " + levelText (search.nearestDrive(), userInputGainDb);
    if (search.state() == DriveSearch::State::gaveUp)
        return "did not settle on " + lufsText (target) + " within " + juce::String (search.renders()) + " renders; " + nearest;
    const bool wantsMore = search.nearestLufs() < target;
    return "cannot reach " + lufsText (target) + " (" + (wantsMore ? "the most, " + levelText (highest, userInputGainDb) + ", is not enough"
                                                                  : "the least, " + levelText (lowest, userInputGainDb) + ", is too loud")
           + "); " + nearest;
}

// The input gain the user set (--set or a preset), which the search lowers from.
double userInputGain (const Options& options)
{
    return settingsFor (options).inputGainDb;
}

// One trial: the file rendered at a level into a temporary beside the output, measuring only
// the output's loudness.
bool renderTrial (const juce::File& input, const juce::File& trialFile, Options options, const Level& level, FileReport& report,
                  juce::String& error, std::atomic<juce::int64>* samplesDone)
{
    options.sets.emplace_back ("drive", juce::String (level.driveDb, 3));
    options.sets.emplace_back ("inputGain", juce::String (level.inputGainDb, 3));
    options.noClobber = options.skipExisting = false; // the trial's own name is new
    return renderFile (input, trialFile, options, report, error, samplesDone, false);
}
} // namespace

bool renderToLoudness (const juce::File& input, const juce::File& output, const Options& options, FileReport& report,
                       juce::String& error, std::atomic<juce::int64>* samplesDone)
{
    Measurement inputLevels;
    if (! measureFile (input, inputLevels, error))
        return false;

    const auto& drive = quorvane::infoOf (quorvane::Param::drive);
    const auto& gain = quorvane::infoOf (quorvane::Param::inputGain);
    const double userGain = userInputGain (options);
    const double lowest = std::min (0.0, (double) gain.min - userGain), highest = drive.max;
    DriveSearch search (options.targetLufs, lowest, highest, inputLevels.integratedLufs);
    while (search.state() == DriveSearch::State::searching)
    {
        const double level = std::round (search.nextDrive() / drive.step) * drive.step; // as the parameters hold it
        // Standard output takes only the render that met the target, from a trial kept aside.
        const bool toStream = isStandardOutput (output);
        juce::TemporaryFile trial = toStream ? juce::TemporaryFile (".wav") : juce::TemporaryFile (output);
        RemoveOnSignal removeOnSignal (trial.getFile());
        const auto settings = levelFor (level, userGain);
        if (! renderTrial (input, trial.getFile(), options, settings, report, error, samplesDone))
            return false;
        search.record (level, report.after.integratedLufs);
        if (search.state() != DriveSearch::State::met)
            continue;

        // The output's peaks are measured on the file as written, once.
        if (! measureFile (trial.getFile(), report.after, error))
            return false;
        if (toStream ? ! copyToStandardOutput (trial.getFile(), error) : ! moveIntoPlace (trial.getFile(), output, options, error))
            return false;
        report.output = output.getFullPathName();
        report.before = inputLevels;
        addWarnings (report);
        report.targetLufs = options.targetLufs;
        report.targetDriveDb = settings.driveDb;
        report.targetInputGainDb = level < 0.0 ? settings.inputGainDb : std::numeric_limits<double>::quiet_NaN();
        report.targetRenders = search.renders();
        return true;
    }
    error = input.getFileName() + ": " + missedTarget (search, options.targetLufs, lowest, highest, userGain);
    return false;
}
} // namespace render
