"""Checks a sync group's mix against a model of the group: every member
read at the one sample clock modulo its own length, scaled by its gain,
summed and clamped to +-32767; the second member's gain ramps from 1 to
0.3 over one 32768-sample block and stays there after it. The block where the ramp
falls depends on thread timing, so each candidate is tried.

Where the group's source ran dry (its thread held up on a busy machine,
or a mixer catching up faster than the thread refills), the device played
silence until the thread restarted it: those runs of silence are cut from
the mix first and counted, the group's own samples holding no two zeros
in a row.

usage: sync_model.py MIX.wav FIRST.wav SECOND.wav SPAN_SAMPLES
prints: the ramp's block, the residual with the clamp, the residual
without, the runs of silence cut
"""
import sys

from wave_segments import samples

BLOCK = 32768
FADED = 0.3
THRESHOLD = 30


def model(a, b, n, ramp_block, clamp):
    out = []
    for i in range(n):
        block, within = divmod(i, BLOCK)
        if block < ramp_block:
            g = 1.0
        elif block == ramp_block:
            g = 1.0 + (FADED - 1.0) * within / BLOCK
        else:
            g = FADED
        s = a[i % len(a)] + int(g * b[i % len(b)])
        if clamp:
            s = max(-32767, min(32767, s))
        out.append(s)
    return out


def without_dropouts(mix, other, after):
    """The channel with every run of two or more samples silent on both
    channels after the given index cut out, and the number of those runs
    with sound after them (the silence after the group's stop is no
    dropout)."""
    out, runs, i = list(mix[:after + 1]), 0, after + 1
    while i < len(mix):
        if mix[i] == 0 and other[i] == 0:
            j = i
            while j < len(mix) and mix[j] == 0 and other[j] == 0:
                j += 1
            if j - i >= 2:
                runs += j < len(mix)
                i = j
                continue
        out.append(mix[i])
        i += 1
    return out, runs


def residual(mix, start, want):
    num = sum(w * mix[start + k] for k, w in enumerate(want))
    den = sum(w * w for w in want)
    g = num / den
    err = sum((mix[start + k] - g * w) ** 2 for k, w in enumerate(want))
    energy = sum(mix[start + k] ** 2 for k in range(len(want)))
    return err / energy


def main():
    _, (left, right) = samples(sys.argv[1])
    _, (a,) = samples(sys.argv[2])
    _, (b,) = samples(sys.argv[3])
    span = int(sys.argv[4])
    first = next((i for i, x in enumerate(left) if abs(x) > THRESHOLD), None)
    if first is None:
        sys.exit("no sound in the mix: %d samples, none above %d" % (len(left), THRESHOLD))
    left, dropouts = without_dropouts(left, right, first)
    # Where the group starts, from its first block (no ramp falls there).
    head = model(a, b, BLOCK, 1, True)
    lags = [lag for lag in range(-8, 9) if first + lag >= 0 and first + lag + span <= len(left)]
    if not lags:
        sys.exit("the mix is too short for the model: %d samples (%d runs of silence cut), the sound begins "
                 "at sample %d, %d samples from there where the model reads %d"
                 % (len(left), dropouts, first, len(left) - first, span))
    start = min((first + lag for lag in lags), key=lambda s: residual(left, s, head))
    best = None
    for ramp_block in range(1, span // BLOCK):
        r = residual(left, start, model(a, b, span, ramp_block, True))
        if best is None or r < best[1]:
            best = (ramp_block, r)
    ramp_block, r = best
    unclamped = residual(left, start, model(a, b, span, ramp_block, False))
    print(ramp_block, "%.6f" % r, "%.6f" % unclamped, dropouts)


if __name__ == "__main__":
    main()
