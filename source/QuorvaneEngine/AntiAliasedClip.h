// The clip curves with first-order anti-derivative anti-aliasing, holding the clean part of
// the signal exactly.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"

#include <array>

namespace quorvane
{
// A curve at one knee, at one input, in double precision: the curve's value, its slope and
// its anti-derivative (the integral from 0). The same curve clipSample() draws.
struct CurvePoint
{
    double value = 0.0, slope = 1.0, integral = 0.0;
};
CurvePoint evaluateCurve (double x, ClipCurve curve, double knee) noexcept;

// The curve's mean and mean slope over the straight line from xa to xb (a and b are the curve
// there): the difference of anti-derivatives, or of values, over the step. When the two are
// too close for the differences to be more than rounding, the curve at their midpoint.
struct CurveSpan
{
    double mean = 0.0, slope = 1.0;
};
CurveSpan spanBetween (double xa, const CurvePoint& a, double xb, const CurvePoint& b, ClipCurve, double knee) noexcept;

// One channel of the anti-aliased clip, sample by sample, one sample late.
//
// Anti-derivative anti-aliasing replaces each sample of f(x) by the mean of f over the line
// from the previous input to this one: what a continuous signal through the curve would give
// after a one-sample box filter, so the harmonics the curve makes beyond Nyquist arrive
// strongly attenuated instead of folding back. Its price, applied plainly, is a half-sample
// delay and a gentle low-pass on everything, clipped or not. Here two neighbouring means are
// averaged, centring the result on a whole sample, and the detail that averaging takes from
// the input (the input minus its [1 2 1] / 4 smoothing) is put back scaled by the curve's
// local slope (the mean of the two secants, on each side no steeper than that side's own):
// where the curve is straight (slope 1) the output is the input itself, one sample late,
// bit for bit; where it is flat the detail is gone along with the peak, so clipped peaks
// stay at the curve's level.
class AntiAliasedClip
{
public:
    void reset() noexcept { *this = {}; }

    // Takes the next input (normalised to the clip point) and returns the output belonging
    // to the previous one.
    float process (float x, ClipCurve curve, float knee) noexcept;
    // The same for a run of samples, in place; sample j's knee is knee[j >> shift]. With lanes
    // (the block path) four samples at a time where it can, its transcendentals from the
    // kernels; without, sample by sample with the library's.
    void process (float* samples, int length, int shift, const float* knee, ClipCurve curve, bool lanes) noexcept;

    // What a knee fixes, worked out once per knee rather than per sample.
    struct Knee
    {
        explicit Knee (double k) noexcept
            : width (k), linear (1.0 - k), perWidth (1.0 / k), widthSquared (k * k), integralAtLinear (0.5 * linear * linear)
        {
        }
        double width, linear, perWidth, widthSquared, integralAtLinear;
    };

private:
    // What runs on from one sample to the next.
    struct State
    {
        double older = 0.0, last = 0.0; // the inputs two and one samples back
        CurvePoint lastPoint;           // the curve at `last`, at `kneeInUse`
        CurveSpan span;                 // from `older` to `last`
        double kneeInUse = -1.0;
        Knee knee { 1.0 };

        template <typename Curve>
        void step (float& sample, float k, bool fromKernels) noexcept;
        // The curve at the knee in use, four samples at a time; returns how many it took.
        template <typename Curve>
        int stepLanes (float* samples, int n, float k) noexcept;
        std::array<double, 7> toCarry() const noexcept;
        void takeCarry (const std::array<double, 7>& carry) noexcept;
        template <typename Curve>
        void stepStretch (float* samples, int n, float k, bool lanes) noexcept;
    };

    template <typename Curve>
    void run (float* samples, int length, int shift, const float* knee, bool lanes) noexcept;

    State saved;
    ClipCurve curveUsed = ClipCurve::Velour;
};
} // namespace quorvane
