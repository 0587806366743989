"""Cuts a WAV file the mixer wrote into its sounding segments and measures
each: where it starts, how long it sounds, the amplitude of each channel
over its middle half, and how far its louder channel is from the source tone
scaled to fit (the residual energy over the signal's, -1 when the segment
is shorter than the tone). A segment longer than the tone (a sound that
loops) is compared from its start over the tone's length.

usage: wave_segments.py MIX.wav SOURCE.wav
"""
import array
import math
import struct
import sys
import wave

THRESHOLD = 30          # of 32767: above the mixer's silence
GAP_SECONDS = 0.04      # silence that separates two segments


def samples(path):
    try:
        w = wave.open(path)
        assert w.getsampwidth() == 2, "16-bit samples expected"
        rate, n, frames = w.getframerate(), w.getnchannels(), w.readframes(w.getnframes())
    except wave.Error:
        # The mixer writes the extensible form of the format chunk, which
        # this Python's wave module refuses; its fields are those of PCM.
        rate, n, frames = extensible(path)
    data = array.array("h", frames)
    return rate, [data[c::n] for c in range(n)]


def extensible(path):
    blob = open(path, "rb").read()
    at, rate, n, frames = 12, 0, 0, b""
    while at + 8 <= len(blob):
        tag, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        body = blob[at + 8:at + 8 + size]
        if tag == b"fmt ":
            _, n, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            assert bits == 16, "16-bit samples expected"
        elif tag == b"data":
            frames = body
        at += 8 + size + (size & 1)
    return rate, n, frames


def main():
    rate, channels = samples(sys.argv[1])
    left = channels[0]
    right = channels[1] if len(channels) > 1 else channels[0]
    _, (source,) = samples(sys.argv[2])
    gap = int(GAP_SECONDS * rate)
    segments, start, last = [], None, None
    for i in range(len(left)):
        if abs(left[i]) > THRESHOLD or abs(right[i]) > THRESHOLD:
            if start is None:
                start = i
            elif i - last > gap:
                segments.append((start, last))
                start = i
            last = i
    if start is not None:
        segments.append((start, last))
    for a, b in segments:
        n = b - a + 1
        m0, m1 = a + n // 4, a + 3 * n // 4

        def amplitude(x):
            return math.sqrt(sum(x[k] * x[k] for k in range(m0, m1)) / max(1, m1 - m0)) * math.sqrt(2)

        residual = -1.0
        # The fit is made on the louder channel (a hard pan leaves the other silent).
        loud = left if amplitude(left) >= amplitude(right) else right
        if n > len(source) - len(source) // 10:
            # The segment starts within a few samples of the tone's start.
            best = None
            span = range(1000, len(source) - 1000)
            for lag in range(-8, 9):
                if a + lag < 0 or a + lag + len(source) > len(loud):
                    continue
                num = sum(source[k] * loud[a + lag + k] for k in span)
                den = sum(source[k] * source[k] for k in span)
                g = num / den
                err = sum((loud[a + lag + k] - g * source[k]) ** 2 for k in span)
                energy = sum(loud[a + lag + k] ** 2 for k in span)
                r = err / energy if energy else 1.0
                best = r if best is None or r < best else best
            residual = best if best is not None else 1.0
        print(a, n, "%.2f" % amplitude(left), "%.2f" % amplitude(right), "%.6f" % residual)


if __name__ == "__main__":
    main()
