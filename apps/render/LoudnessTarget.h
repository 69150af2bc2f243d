// --target-lufs: the drive at which a file's output meets an integrated loudness.
#pragma once

#include "render/RenderLoop.h"

#include <cmath>
#include <vector>

namespace render
{
// The search for the drive that meets a loudness target. Loudness rises with drive: about a
// decibel per decibel where little is clipped, less and less as more is. Each step is a
// secant through the latest measurements, kept inside the bracket once the target is
// bracketed; a bound that still misses the target ends the search as out of reach.
class DriveSearch
{
public:
    enum class State { searching, met, outOfReach, gaveUp };

    static constexpr double tolerance = 0.05; // LU: half the promise of ±0.1, for the file as written
    static constexpr int maxRenders = 8;
    static constexpr double stretch = 1.8; // of a secant step before the target is bracketed (tuned on modelled and measured curves)

    DriveSearch (double targetLufs, double lowestDb, double highestDb, double inputLufs);

    double nextDrive() const noexcept { return next; }
    void record (double driveDb, double lufs);
    State state() const noexcept { return current; }
    int renders() const noexcept { return (int) points.size(); }

    // The measurement nearest the target so far.
    double nearestDrive() const noexcept { return nearest.drive; }
    double nearestLufs() const noexcept { return nearest.lufs; }

private:
    struct Point
    {
        double drive, lufs;
    };

    double secantStep() const;

    double target, lowest, highest;
    std::vector<Point> points;
    Point nearest { 0.0, -HUGE_VAL };
    int below = -1; // the measurement under the target nearest to it
    int above = -1; // the measurement over the target nearest to it
    double next;
    State current = State::searching;
};

// Renders INPUT to OUTPUT at the drive that meets options.targetLufs; fails with the nearest
// loudness reached where no drive in range meets it.
bool renderToLoudness (const juce::File& input, const juce::File& output, const Options& options, FileReport& report,
                       juce::String& error, std::atomic<juce::int64>* samplesDone);
} // namespace render
