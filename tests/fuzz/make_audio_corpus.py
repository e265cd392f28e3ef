#!/usr/bin/env python3
"""Writes the seed corpus for the audio-file fuzzer: small valid WAV, AIFF, FLAC, MP3, Ogg Vorbis,
Ogg Opus, M4A/MP4/MOV (AAC, ALAC) and ADTS AAC files, the other WAV and AIFF encodings, W64 and
CAF, and the damaged files that once made kelvo-render abort or invent audio. The lossy seeds are
made by the encoders from Debian's lame, vorbis-tools and opus-tools and by ffmpeg (bit-exact) for
AAC and ALAC, the other encodings by sox."""
import math
import pathlib
import struct
import subprocess
import tempfile

OUT = pathlib.Path(__file__).parent / "corpus" / "audio"


def samples(channels, frames, bits):
    peak = (1 << (bits - 1)) - 1
    return [[int(peak * 0.8 * math.sin(0.05 * (c + 1) * i)) for c in range(channels)] for i in range(frames)]


def pcm_bytes(frames, bits, big_endian=False):
    width = bits // 8
    out = bytearray()
    for frame in frames:
        for value in frame:
            out += (value & ((1 << bits) - 1)).to_bytes(width, "big" if big_endian else "little")
    return bytes(out)


def wav(channels=2, rate=48000, bits=16, frames=64, data_size=None, float32=False):
    if float32:
        data = b"".join(struct.pack("<f", math.sin(0.05 * i) * 0.5) for i in range(frames * channels))
        bits = 32
    else:
        data = pcm_bytes(samples(channels, frames, bits), bits)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 3 if float32 else 1, channels, rate, rate * block, block, bits)
    size = len(data) if data_size is None else data_size
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended(rate):
    # The 80-bit float AIFF stores its rate in.
    exponent = 16383 + int(math.floor(math.log2(rate)))
    mantissa = int(rate * (1 << (63 - int(math.floor(math.log2(rate))))))
    return struct.pack(">HQ", exponent, mantissa)


def aiff(channels=2, rate=44100, bits=16, frames=64, declared=None):
    data = pcm_bytes(samples(channels, frames, bits), bits, big_endian=True)
    comm = struct.pack(">hIh", channels, frames if declared is None else declared, bits) + extended(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


class Bits:
    def __init__(self):
        self.value, self.count, self.out = 0, 0, bytearray()

    def put(self, value, width):
        for shift in range(width - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> shift) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                self.value, self.count = 0, 0

    def pad(self):
        while self.count:
            self.put(0, 1)


def crc(data, poly, width):
    value, top, mask = 0, 1 << (width - 1), (1 << width) - 1
    for byte in data:
        value ^= byte << (width - 8)
        for _ in range(8):
            value = ((value << 1) ^ poly) & mask if value & top else (value << 1) & mask
    return value


def flac(channels=2, rate=44100, bits=16, frames=512, block=256, declared=None):
    """Verbatim subframes only: simple to write, and a real decoder path all the same."""
    audio = samples(channels, frames, bits)
    info = Bits()
    info.put(block, 16)
    info.put(block, 16)
    info.put(0, 24)
    info.put(0, 24)
    info.put(rate, 20)
    info.put(channels - 1, 3)
    info.put(bits - 1, 5)
    info.put(frames if declared is None else declared, 36)
    info.put(0, 128)
    out = bytearray(b"fLaC") + bytes([0x80, 0, 0, 34]) + info.out
    for number, start in enumerate(range(0, frames, block)):
        chunk = audio[start:start + block]
        header = Bits()
        header.put(0b11111111111110, 14)
        header.put(0, 2)
        header.put(0b0111, 4)  # block size in 16 bits at the end
        header.put(0, 4)  # rate from the stream header
        header.put(channels - 1, 4)
        header.put(0, 3)  # sample size from the stream header
        header.put(0, 1)
        header.put(number, 8)  # frame numbers below 128 are one byte
        header.put(len(chunk) - 1, 16)
        frame = Bits()
        for byte in header.out:
            frame.put(byte, 8)
        frame.put(crc(header.out, 0x07, 8), 8)
        for c in range(channels):
            frame.put(0b00000010, 8)  # verbatim, no wasted bits
            for values in chunk:
                frame.put(values[c] & ((1 << bits) - 1), bits)
        frame.pad()
        frame.put(crc(frame.out, 0x8005, 16), 16)
        out += frame.out
    return bytes(out)


def encoded(command, source, suffix):
    """SOURCE (WAV bytes) through an encoder: COMMAND(input path, output path) is its command line."""
    with tempfile.TemporaryDirectory() as folder:
        wav_path = pathlib.Path(folder) / "in.wav"
        out_path = pathlib.Path(folder) / ("out" + suffix)
        wav_path.write_bytes(source)
        subprocess.run(command(str(wav_path), str(out_path)), check=True)
        return out_path.read_bytes()


def mp3(source, *options):
    return encoded(lambda i, o: ["lame", "--quiet", *options, i, o], source, ".mp3")


def vorbis(source):
    return encoded(lambda i, o: ["oggenc", "--quiet", "-q", "0", "-o", o, i], source, ".ogg")


def opus(source, *options):
    return encoded(lambda i, o: ["opusenc", "--quiet", *options, i, o], source, ".opus")


def converted(source, suffix, *options):
    """SOURCE through sox into the encoding OPTIONS name, in the container SUFFIX names."""
    return encoded(lambda i, o: ["sox", "-V1", i, *options, o], source, suffix)


def ffmpeg(source, *options):
    """SOURCE through ffmpeg's encoders, bit-exact so that the seed is the same on every run."""
    return encoded(lambda i, o: ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", i, "-fflags", "+bitexact",
                                 "-flags:a", "+bitexact", *options, o], source, ".out")


def first_ogg_page(data):
    segments = data[26]
    return data[:27 + segments + sum(data[27:27 + segments])]


def with_channels(data, offset, count, fmt="<H"):
    return data[:offset] + struct.pack(fmt, count) + data[offset + 2:]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    good_wav = wav()
    good_aiff = aiff()
    good_flac = flac()
    seeds = {
        "wav-16-stereo": good_wav,
        "wav-24-mono": wav(channels=1, bits=24),
        "wav-8-three-channels": wav(channels=3, bits=8),
        "wav-float": wav(float32=True),
        "aiff-16-stereo": good_aiff,
        "aiff-24-mono": aiff(channels=1, bits=24, rate=48000),
        "flac-16-stereo": good_flac,
        "flac-24-mono": flac(channels=1, bits=24, rate=48000),
        # The damaged headers the renderer once trusted.
        "wav-65535-channels": with_channels(good_wav, 22, 65535),
        "wav-30000-channels": with_channels(good_wav, 22, 30000),
        "wav-data-size-beyond-file": wav(data_size=0x7ffffff0),
        "wav-data-size-unknown": wav(data_size=0xffffffff),
        "wav-cut-in-data": good_wav[:len(good_wav) - 100],
        "aiff-length-beyond-data": aiff(declared=10_000_000),
        "aiff-7-bit": with_channels(aiff(bits=8), 26, 7, ">H"),
        "flac-lying-length": flac(declared=15 * 3600 * 44100),
        "flac-cut-in-frame": good_flac[:len(good_flac) - 300],
        "flac-unknown-length": flac(declared=0),
    }
    # A tenth of a second each: enough for a few frames or pages.
    short_stereo = wav(rate=44100, frames=4410)
    short_mono = wav(channels=1, rate=16000, frames=1600)
    good_mp3 = mp3(short_stereo, "-b", "32")
    good_vorbis = vorbis(short_stereo)
    good_opus = opus(short_stereo, "--bitrate", "24")
    seeds.update({
        "mp3-stereo": good_mp3,
        "mp3-mpeg2-mono": mp3(short_mono, "-b", "8"),
        "mp3-intensity-stereo": mp3(wav(rate=22050, frames=2205), "-b", "16", "-m", "j"),
        "mp3-cut-in-frame": good_mp3[:len(good_mp3) * 2 // 3],
        # The 22 bytes on which JUCE's MP3 decoder wrote past a band buffer in its intensity-stereo
        # path: an MPEG-2 Layer III frame header and side information, cut short.
        "mp3-intensity-stereo-frame-22-bytes": bytes.fromhex("fff22073406000004c0100000000531c2447fcc93302"),
        "ogg-vorbis-stereo": good_vorbis,
        "ogg-vorbis-cut-in-page": good_vorbis[:len(good_vorbis) - 100],
        # Two streams joined, as chained files are made; the second has a different channel count.
        "ogg-vorbis-chained": good_vorbis + vorbis(short_mono),
        # A chain cut short after its second link's first page: libvorbisfile loses 8 bytes
        # opening it (see lsan-suppressions.txt).
        "ogg-vorbis-chain-cut-after-first-page": good_vorbis + first_ogg_page(vorbis(short_stereo)),
        "ogg-opus-stereo": good_opus,
        "ogg-opus-mono": opus(short_mono, "--bitrate", "12"),
        "ogg-opus-cut-in-page": good_opus[:len(good_opus) - 50],
    })
    # The encodings and containers read through libsndfile, whole and cut short.
    ima = converted(short_stereo, ".wav", "-e", "ima-adpcm")
    caf = converted(short_stereo, ".caf")
    seeds.update({
        "wav-double": converted(short_mono, ".wav", "-e", "floating-point", "-b", "64"),
        "wav-mu-law": converted(short_mono, ".wav", "-e", "u-law"),
        "wav-a-law": converted(short_mono, ".wav", "-e", "a-law"),
        "wav-ima-adpcm": ima,
        "wav-ima-adpcm-cut-in-block": ima[:len(ima) * 2 // 3],
        "wav-ms-adpcm": converted(short_mono, ".wav", "-e", "ms-adpcm"),
        "aifc-double": converted(short_mono, ".aifc", "-e", "floating-point", "-b", "64"),
        "w64-24-stereo": converted(short_stereo, ".w64", "-b", "24"),
        "caf-16-stereo": caf,
        "caf-cut-in-data": caf[:len(caf) * 2 // 3],
        "caf-float-mono": converted(short_mono, ".caf", "-e", "floating-point", "-b", "32"),
    })
    good_m4a = ffmpeg(short_stereo, "-c:a", "aac", "-b:a", "32k", "-movflags", "+faststart", "-f", "ipod")
    good_adts = ffmpeg(short_stereo, "-c:a", "aac", "-b:a", "32k", "-f", "adts")
    seeds.update({
        "m4a-aac-stereo": good_m4a,
        "m4a-aac-cut-in-audio": good_m4a[:len(good_m4a) - 150],
        "m4a-alac-16-mono": ffmpeg(short_mono, "-c:a", "alac", "-f", "ipod"),
        "m4a-alac-24-stereo": ffmpeg(wav(rate=44100, bits=24, frames=2000), "-c:a", "alac", "-sample_fmt", "s32p", "-f", "ipod"),
        "mov-aac-mono": ffmpeg(short_mono, "-c:a", "aac", "-b:a", "16k", "-f", "mov"),
        "aac-adts-stereo": good_adts,
        "aac-adts-cut-in-frame": good_adts[:len(good_adts) - 50],
    })
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
