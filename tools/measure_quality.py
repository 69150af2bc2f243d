#!/usr/bin/python3
"""Quality measurements of quorvane-render output, printed as Markdown tables.

aliasing   A 7 kHz sine at 0.8 peak, 48 kHz, driven 12 dB into the clipper (knee 0.1, true
           peak off): the energy of every non-harmonic component below 20 kHz relative to
           the fundamental, per oversampling mode (live 1x to 8x, rendering at 16x and
           32x), with and without anti-aliasing, for Velour and then for every curve.
cost       The renderer's speed on two minutes of the demonstration mix (one job, the
           default settings but for the rate and anti-aliasing): seconds of audio per
           second of wall time, measuring of input and output included.
truepeak   Hot material (a dense mix, a drum loop, a 12 kHz sine with intersample overs)
           rendered with ceiling -1 dB and true peak on: true peak as libebur128 reads it
           (the renderer's report) and as a 16x interpolating meter reads it.

usage: tools/measure_quality.py [--render build/quorvane-render] [aliasing] [truepeak] [cost]
Needs python3-numpy (installed by scripts/install-deps.sh).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

RATE = 48000


def write_wav(path, audio):
    """audio: float array (frames, channels) in -1..1, written as 24-bit PCM."""
    audio = np.atleast_2d(audio.T).T
    ints = np.clip(np.round(audio * 8388607.0), -8388608, 8388607).astype(np.int32)
    raw = ints.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    with wave.open(path, "wb") as w:
        w.setnchannels(audio.shape[1])
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(raw)


def read_wav_float(path):
    """Reads the renderer's 32-bit float WAV output as (frames, channels)."""
    with open(path, "rb") as f:
        data = f.read()
    channels, pos = None, 12
    while pos < len(data):
        chunk, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if chunk == b"fmt ":
            channels = int.from_bytes(data[pos + 10:pos + 12], "little")
        elif chunk == b"data":
            samples = np.frombuffer(data[pos + 8:pos + 8 + size], dtype="<f4")
            return samples.reshape(-1, channels)
        pos += 8 + size + (size & 1)
    raise ValueError("no data chunk in " + path)


def render(tool, src, dst, settings):
    args = [tool, "--quiet", "--json", "--format", "float"]
    for key, value in settings.items():
        args += ["--set", f"{key}={value}"]
    result = subprocess.run(args + [src, dst], capture_output=True, text=True, check=True)
    return json.loads(result.stdout)["files"][0]


# The clip stage's rates: live modes, then the render rates (the renderer renders offline).
RATES = [("Off", {"osFactor": "Off"}), ("2x", {"osFactor": "2x"}), ("4x", {"osFactor": "4x"}),
         ("8x", {"osFactor": "8x"}), ("16x (render)", {"osRender": "16x"}), ("32x (render)", {"osRender": "32x"})]

def curves_of(tool):
    """The curves, in the order the renderer's help lists them."""
    help_text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    return next(line.split()[1] for line in help_text.splitlines() if line.split()[:1] == ["curve"]).split("|")


def non_harmonic_dbc(y, fundamental):
    """Energy of the non-harmonic components of y (one second, 1 Hz bins) between 20 Hz and
    20 kHz, in dB relative to the fundamental."""
    spectrum = np.abs(np.fft.rfft(y)) ** 2
    freqs = np.arange(len(spectrum))
    band = (freqs > 20) & (freqs < 20000) & (freqs % fundamental != 0)
    return 10 * np.log10(spectrum[band].sum() / spectrum[fundamental])


def aliasing_of(tool, folder, src, curve, rate_settings, anti_alias):
    dst = os.path.join(folder, "sine7k-out.wav")
    render(tool, src, dst, {"curve": curve, "knee": 0.1, "drive": 12, "inputGain": 0, "truePeak": "off",
                            "antiAlias": "on" if anti_alias else "off", **rate_settings})
    y = read_wav_float(dst)[RATE // 2: RATE // 2 + RATE, 0]  # one settled second: 1 Hz bins
    return non_harmonic_dbc(y, 7000)


def aliasing(tool, folder):
    t = np.arange(RATE * 2) / RATE
    src = os.path.join(folder, "sine7k.wav")
    write_wav(src, 0.8 * np.sin(2 * np.pi * 7000 * t))

    print("Velour: non-harmonic energy below 20 kHz (dBc)")
    print()
    print("| Rate | Plain | Anti-aliased |")
    print("|---|---|---|")
    for name, settings in RATES:
        plain = aliasing_of(tool, folder, src, "Velour", settings, False)
        smooth = aliasing_of(tool, folder, src, "Velour", settings, True)
        print(f"| {name} | {plain:.1f} | {smooth:.1f} |")
    print()
    print("Every curve (dBc, plain / anti-aliased)")
    print()
    print("| Curve | " + " | ".join(name for name, _ in RATES) + " |")
    print("|---" * (len(RATES) + 1) + "|")
    for curve in curves_of(tool):
        cells = [f"{aliasing_of(tool, folder, src, curve, s, False):.1f} / {aliasing_of(tool, folder, src, curve, s, True):.1f}"
                 for _, s in RATES]
        print(f"| {curve} | " + " | ".join(cells) + " |")


def cost(tool, folder):
    """Seconds of audio rendered per second of wall time, one job, best of three, on ten
    demonstration mixes in a row (two minutes: the renderer's 0.1 s progress cadence rounds
    each time up, so a short file would read coarse)."""
    demo, dry = os.path.join(folder, "demo.wav"), os.path.join(folder, "demo-dry.wav")
    subprocess.run([tool, "--generate-demo", demo], check=True, capture_output=True)
    render(tool, demo, dry, {"mix": 0})
    mix = os.path.join(folder, "mix.wav")
    write_wav(mix, np.tile(read_wav_float(dry), (10, 1)))
    seconds = 120.0
    print("| Rate | Plain | Anti-aliased |")
    print("|---|---|---|")
    for name, settings in RATES:
        cells = []
        for anti_alias in (False, True):
            args = [tool, "--quiet", "--jobs", "1", "--set", "antiAlias=" + ("on" if anti_alias else "off")]
            for key, value in settings.items():
                args += ["--set", f"{key}={value}"]
            best = None
            for _ in range(3):
                start = time.perf_counter()
                subprocess.run(args + [mix, os.path.join(folder, "mix-out.wav")], check=True, capture_output=True)
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
            cells.append(f"{seconds / best:.0f} x")
        print(f"| {name} | {cells[0]} | {cells[1]} |")


def sinc_kernel(fraction, half=64, beta=9.0):
    k = np.arange(-half + 1, half + 1)
    t = k - fraction
    window = np.i0(beta * np.sqrt(np.clip(1 - (t / half) ** 2, 0, None))) / np.i0(beta)
    return np.sinc(t) * window


def true_peak_16x(audio):
    peak = np.abs(audio).max()
    for phase in range(1, 16):
        kernel = sinc_kernel(phase / 16.0)
        for c in range(audio.shape[1]):
            # value at n + fraction = sum_k x[n + k] * sinc(fraction - k)
            interpolated = np.convolve(audio[:, c], kernel[::-1], mode="valid")
            peak = max(peak, np.abs(interpolated).max())
    return 20 * np.log10(peak)


def drum_loop(seconds=8):
    rng = np.random.default_rng(4)
    n = RATE * seconds
    out = np.zeros(n)
    beat = int(RATE * 60 / 128)
    for start in range(0, n, beat):
        i = np.arange(min(beat, n - start)) / RATE
        out[start:start + len(i)] += np.sin(2 * np.pi * (50 * i + 4 * (1 - np.exp(-i / 0.02)))) * np.exp(-i / 0.15)
        if (start // beat) % 2:
            out[start:start + len(i)] += 0.8 * rng.uniform(-1, 1, len(i)) * np.exp(-i / 0.06)
        half = start + beat // 2
        j = np.arange(min(beat // 2, max(0, n - half))) / RATE
        out[half:half + len(j)] += 0.3 * rng.uniform(-1, 1, len(j)) * np.exp(-j / 0.015)
    out /= np.abs(out).max()
    return np.stack([out, np.roll(out, 7)], axis=1) * 0.98


def truepeak(tool, folder):
    t = np.arange(RATE * 6) / RATE
    sine = np.sin(2 * np.pi * 12000 * t + np.pi / 4) / np.sin(np.pi / 4) * 0.999  # samples at 0 dBFS, true peak +3 dB
    mix = os.path.join(folder, "mix.wav")
    subprocess.run([tool, "--generate-demo", mix], check=True)
    sources = {"dense mix": mix, "drum loop": os.path.join(folder, "drums.wav"),
               "12 kHz sine, intersample overs": os.path.join(folder, "sine12k.wav")}
    write_wav(sources["drum loop"], drum_loop())
    write_wav(sources["12 kHz sine, intersample overs"], np.stack([sine, sine], axis=1))

    print("| Material | Settings | Input true peak | Output true peak, libebur128 | Output true peak, 16x meter |")
    print("|---|---|---|---|---|")
    for name, src in sources.items():
        for os_mode in ["Off", "4x"]:
            settings = {"ceiling": -1, "truePeak": "on", "drive": 6, "osFactor": os_mode}
            dst = src.replace(".wav", f"-{os_mode}-out.wav")
            report = render(tool, src, dst, settings)
            meter16 = true_peak_16x(read_wav_float(dst).astype(np.float64))
            print(f"| {name} | drive 6 dB, ceiling -1 dB, true peak on, {os_mode} | "
                  f"{report['inputLevels']['truePeakDbtp']:.2f} dBTP | "
                  f"{report['outputLevels']['truePeakDbtp']:.2f} dBTP | {meter16:.2f} dBTP |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", default=os.path.join(os.path.dirname(__file__), "..", "build", "quorvane-render"))
    parser.add_argument("what", nargs="*", default=["aliasing", "truepeak", "cost"])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        if "aliasing" in args.what:
            aliasing(args.render, folder)
            print()
        if "truepeak" in args.what:
            truepeak(args.render, folder)
            print()
        if "cost" in args.what:
            cost(args.render, folder)


if __name__ == "__main__":
    sys.exit(main())
