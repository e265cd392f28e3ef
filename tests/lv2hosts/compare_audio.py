#!/usr/bin/python3
"""Compares what a host rendered with a reference render, sample for sample.

Usage: compare_audio.py REFERENCE TEST [--tolerance T] [--align] [--channels N]
       compare_audio.py --differ A B [--by D]

REFERENCE and TEST are 32-bit float WAV files (plain or extensible), or raw interleaved floats
(.f32) with as many channels as the other file has (or --channels). Without --align the two must
hold the same frames; with it TEST may start later and run longer (a host's own latency and
padding): the first non-zero frame of each lines them up, and every frame of REFERENCE from its
first non-zero one must be in TEST. The exit status is 0 when no sample differs by more than T
(default 0: exact).

--differ checks the opposite: that A and B differ somewhere by more than D (default 1e-3), so a
comparison is not passing only because nothing touched the sound.
"""

import argparse
import struct
import sys

import numpy

FLOAT_FORMAT = 3
EXTENSIBLE_FORMAT = 0xFFFE


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    position, channels, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if tag == EXTENSIBLE_FORMAT:
                tag = struct.unpack_from("<H", body, 24)[0]
            if tag != FLOAT_FORMAT or bits != 32:
                raise ValueError(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
        elif chunk == b"data":
            # A writer that streams may leave the size at its maximum: the rest of the file is the data.
            samples = numpy.frombuffer(body[:len(body) - len(body) % 4], dtype="<f4")
        position += 8 + size + (size & 1)
    if channels is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    return samples[:len(samples) - len(samples) % channels].reshape(-1, channels)


def read_audio(path, channels=None):
    if path.endswith(".f32"):
        if channels is None:
            raise ValueError(f"{path}: a raw file needs a channel count")
        samples = numpy.fromfile(path, dtype="<f4")
        if len(samples) % channels != 0:
            raise ValueError(f"{path}: {len(samples)} samples do not make {channels}-channel frames")
        return samples.reshape(-1, channels)
    return read_wav(path)


def read_pair(a_path, b_path, channels):
    if a_path.endswith(".f32") and b_path.endswith(".f32") and channels is None:
        raise ValueError("two raw files need --channels")
    if a_path.endswith(".f32"):
        b = read_audio(b_path, channels)
        a = read_audio(a_path, channels or b.shape[1])
    else:
        a = read_audio(a_path, channels)
        b = read_audio(b_path, channels or a.shape[1])
    if a.shape[1] != b.shape[1]:
        raise ValueError(f"{a.shape[1]} channels against {b.shape[1]}")
    return a.astype(numpy.float64), b.astype(numpy.float64)


def first_sound(frames):
    loud = numpy.nonzero(numpy.any(frames != 0.0, axis=1))[0]
    return int(loud[0]) if len(loud) else None


def compare(args):
    reference, test = read_pair(args.reference, args.test, args.channels)
    where = ""
    if args.align:
        ref_start, test_start = first_sound(reference), first_sound(test)
        if ref_start is None or test_start is None:
            print("differ: " + ("the reference" if ref_start is None else "the host's output") + " is silent")
            return 1
        reference = reference[ref_start:]
        test = test[test_start:test_start + len(reference)]
        where = f" (the host's output starts {test_start - ref_start} frames later)"
        if len(test) < len(reference):
            print(f"differ: the host's output ends {len(reference) - len(test)} frames early{where}")
            return 1
    elif len(reference) != len(test):
        print(f"differ: {len(test)} frames from the host, {len(reference)} in the reference")
        return 1
    difference = numpy.abs(reference - test)
    worst = float(difference.max()) if difference.size else 0.0
    summary = f"{len(reference)} frames, {reference.shape[1]} channels{where}"
    if worst <= args.tolerance:
        exact = "exact" if worst == 0.0 else f"within {args.tolerance:g}"
        print(f"equal ({exact}): {summary}, largest difference {worst:.3g}")
        return 0
    over = numpy.nonzero(numpy.any(difference > args.tolerance, axis=1))[0]
    frame, channel = numpy.unravel_index(int(numpy.argmax(difference)), difference.shape)
    print(f"differ: {summary}; largest difference {worst:.6g} at frame {frame} channel {channel} "
          f"(reference {reference[frame, channel]:.9g}, host {test[frame, channel]:.9g}); "
          f"{len(over)} frames over {args.tolerance:g}, the first at frame {int(over[0])}")
    return 1


def differ(args):
    a, b = read_pair(args.reference, args.test, args.channels)
    frames = min(len(a), len(b))
    worst = float(numpy.abs(a[:frames] - b[:frames]).max()) if frames else 0.0
    if len(a) != len(b) or worst > args.by:
        print(f"they differ (largest difference {worst:.3g} over {frames} frames)")
        return 0
    print(f"they do not differ by more than {args.by:g} (largest difference {worst:.3g})")
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("reference")
    parser.add_argument("test")
    parser.add_argument("--tolerance", type=float, default=0.0)
    parser.add_argument("--align", action="store_true")
    parser.add_argument("--channels", type=int)
    parser.add_argument("--differ", action="store_true")
    parser.add_argument("--by", type=float, default=1e-3)
    args = parser.parse_args()
    try:
        return differ(args) if args.differ else compare(args)
    except (OSError, ValueError, struct.error) as error:
        print(f"cannot compare: {error}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
