#!/usr/bin/env python3
"""Writes the program's two event sounds, click.wav and error.wav, into a folder.

Both are synthesised here: 16-bit PCM, mono, 44100 Hz, quiet, with short fades so that
they start and stop without a pop. The output is the same byte for byte on every run.

Usage: make_sounds.py OUTPUT_FOLDER
"""

import math
import os
import struct
import sys
import wave

RATE = 44100


def fade_gain(i, n, fade_in, fade_out):
    """Gain of sample i of n: a raised-cosine fade in and fade out, 1 between."""
    gain = 1.0
    if i < fade_in:
        gain *= 0.5 - 0.5 * math.cos(math.pi * i / fade_in)
    if n - 1 - i < fade_out:
        gain *= 0.5 - 0.5 * math.cos(math.pi * (n - 1 - i) / fade_out)
    return gain


def noise(seed):
    """Uniform noise in [-1, 1) from a fixed 32-bit linear congruential generator."""
    state = seed
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield state / 2147483648.0 - 1.0


def click():
    """A soft, woody key click: a short decaying tone with a little noise at the strike."""
    n = int(RATE * 0.030)
    rnd = noise(20240601)
    samples = []
    for i in range(n):
        t = i / RATE
        body = 0.6 * math.sin(2 * math.pi * 1800 * t) + 0.4 * math.sin(2 * math.pi * 3100 * t)
        strike = next(rnd) * math.exp(-t / 0.0015)
        value = (body * math.exp(-t / 0.006) + 0.5 * strike) * 0.28
        samples.append(value * fade_gain(i, n, int(RATE * 0.0005), int(RATE * 0.005)))
    return samples


def error():
    """A short low buzz: a square-ish tone of a few odd harmonics, falling slightly."""
    n = int(RATE * 0.150)
    samples = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 220.0 - 40.0 * t / 0.150
        phase += 2 * math.pi * freq / RATE
        tone = math.sin(phase) + math.sin(3 * phase) / 3 + math.sin(5 * phase) / 5
        value = tone * 0.13
        samples.append(value * fade_gain(i, n, int(RATE * 0.005), int(RATE * 0.030)))
    return samples


def write_wav(path, samples):
    frames = b"".join(
        struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples
    )
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sounds.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, "click.wav"), click())
    write_wav(os.path.join(folder, "error.wav"), error())


if __name__ == "__main__":
    main()
