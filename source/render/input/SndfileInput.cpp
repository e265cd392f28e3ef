/*
 * Opens and reads audio through libsndfile, after reading the header itself. The first 16 bytes
 * pick a container, and a walker for that container fills a HeaderFacts, stopping at the audio
 * data. The looksLike functions use those facts only to route a file. SndfileInput::open reads
 * them afresh to check limits, to name an encoding libsndfile refuses, and to tell whether the
 * data runs past the file's end. libsndfile then gets its bytes through VirtualFile's callbacks,
 * and read spreads its interleaved floats over the caller's channels. A read needs an open that
 * succeeded, since open sets the handle, channel count and frame limit it uses.
 */
#include "render/input/SndfileInput.h"
#include "render/input/HeaderFields.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace kelvo::render
{
namespace
{
// All 16 bytes are compared in readHeader, so a file that merely begins with these four letters is
// not taken for W64.
const unsigned char w64Riff[16] = { 'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };

enum class Container
{
    none,
    wav,
    aifc,
    w64,
    caf
};

// What the header says, read before libsndfile sees the file: the encoding (to route it and to
// name it when it is refused), the rate (checked as every reader's is), and whether the audio
// data runs past the file's end (libsndfile shortens it to the file without a word).
struct HeaderFacts
{
    Container container = Container::none;
    unsigned tag = 0;  // WAV and W64: the format tag (an extensible format's sub-format)
    char fourcc[5] {}; // AIFF-C's compression type, CAF's format id
    int bits = 0;
    // Negative until a format chunk has been read. open skips its first limits check while this
    // and the rate are both negative, and looksLikeOtherWavEncoding declines such a file.
    long long channels = -1;
    double sampleRate = -1.0;
    long long bytesPerFrame = 0; // 0 where frames do not take fixed bytes
    long long factFrames = -1;
    long long blockBytes = 0, framesPerBlock = 0; // ADPCM's blocks, which decode only whole
    long long dataSizeField = -1;                 // where CAF's data chunk states its size
    // The size is the header's claim and may exceed the file. A negative value in either field
    // means there is nothing to compare, so open does not treat the file as cut.
    long long dataStart = -1, dataSize = -1;
};

struct Reader
{
    // Declared before size, whose initialiser asks this stream for its length. A file that will
    // not open counts as empty, so the first read in readHeader fails and no container is
    // reported.
    juce::FileInputStream in;
    long long size;
    explicit Reader (const juce::File& file) : in (file),
                                               size (in.failedToOpen() ? 0 : in.getTotalLength()) {}

    // A range that leaves the file is refused before any byte is copied. The walkers rely on this
    // where they ignore the result: their zeroed buffers then stay zero.
    bool at (long long position, void* bytes, int count)
    {
        return position >= 0 && position + count <= size && in.setPosition (position) && in.read (bytes, count) == count;
    }
};

// The fields of a WAV or W64 fmt chunk's body.
void readFormat (HeaderFacts& facts, const unsigned char* f, unsigned long long size)
{
    facts.tag = le16 (f);
    facts.channels = le16 (f + 2);
    facts.sampleRate = static_cast<double> (le32 (f + 4));
    const auto blockAlign = le16 (f + 12);
    facts.bits = static_cast<int> (le16 (f + 14));
    // An extensible format keeps its real tag in the first two bytes of the sub-format at offset
    // 24, so later tests see PCM or float and not the wrapper. The size test keeps a short chunk's
    // zero padding from being taken for a tag.
    if (facts.tag == 0xfffe && size >= 40)
        facts.tag = le16 (f + 24);
    // One frame per block for the encodings that store samples as they are.
    if (facts.tag == 1 || facts.tag == 3 || facts.tag == 6 || facts.tag == 7)
        facts.bytesPerFrame = blockAlign;
    // Frames per block lie in the extension, after its two-byte size at offset 16, so the chunk
    // must reach 20 bytes for the field to exist.
    if ((facts.tag == 2 || facts.tag == 0x11) && size >= 20)
    {
        facts.blockBytes = blockAlign;
        facts.framesPerBlock = le16 (f + 18);
    }
}

void walkRiff (Reader& r, HeaderFacts& facts, bool w64)
{
    const long long headerBytes = w64 ? 24 : 8;
    // The first chunk follows the file header: 16 + 8 + 16 = 40 bytes in W64, 4 + 4 + 4 = 12 in
    // RIFF. The cap on chunks bounds the work on a file made of countless tiny ones.
    for (long long position = w64 ? 40 : 12, chunks = 0; chunks < 10000 && position + headerBytes <= r.size; ++chunks)
    {
        unsigned char h[24] {};
        r.at (position, h, static_cast<int> (headerBytes));
        // W64's sizes count the chunk's header and align to 8; RIFF's do not, and align to 2.
        const auto stated = w64 ? static_cast<long long> (le64 (h + 16)) : static_cast<long long> (le32 (h + 4));
        // A W64 chunk that states 44 bytes has a body of 20. One that states fewer than its own 24
        // header bytes comes out negative and ends the walk, as stepping over it could go
        // backwards.
        const auto body = w64 ? stated - headerBytes : stated;
        if (body < 0)
            return;
        if (std::memcmp (h, "fmt ", 4) == 0)
        {
            unsigned char f[40] {};
            // No field past byte 40 is used, so a longer body is not read. The full size still
            // goes to readFormat, which decides from it which extension fields are present.
            r.at (position + headerBytes, f, static_cast<int> (std::min<long long> (body, 40)));
            readFormat (facts, f, static_cast<unsigned long long> (body));
        }
        else if (std::memcmp (h, "fact", 4) == 0)
        {
            unsigned char f[4] {};
            if (r.at (position + headerBytes, f, 4))
                facts.factFrames = static_cast<long long> (le32 (f));
        }
        else if (std::memcmp (h, "data", 4) == 0)
        {
            // The walk ends here, so format and fact chunks count only when they come before the
            // data.
            facts.dataStart = position + headerBytes;
            facts.dataSize = body;
            return;
        }
        if (body > r.size)
            return; // no chunk can follow one that claims more than the file holds
        // In W64 a body of 20 makes 44 bytes with its header, so 4 bytes of padding lead to the
        // next multiple of 8. In RIFF a body of 5 is followed by 1 byte of padding, 14 bytes in
        // all with the header.
        position += headerBytes + body + (w64 ? (8 - (body + headerBytes) % 8) % 8 : (body & 1));
    }
}

void walkAifc (Reader& r, HeaderFacts& facts)
{
    for (long long position = 12, chunks = 0; chunks < 10000 && position + 8 <= r.size; ++chunks)
    {
        unsigned char h[8] {};
        r.at (position, h, 8);
        const auto body = static_cast<long long> (be32 (h + 4));
        if (std::memcmp (h, "COMM", 4) == 0)
        {
            // The 22 bytes are channels (2), frame count (4), bits (2), the rate as an 80-bit
            // extended float (10) and the compression type (4). A shorter body leaves the
            // remainder zero.
            unsigned char c[22] {};
            r.at (position + 8, c, static_cast<int> (std::min<long long> (body, 22)));
            facts.channels = c[0] << 8 | c[1];
            facts.bits = c[6] << 8 | c[7];
            facts.sampleRate = aiffExtended (c + 8);
            std::memcpy (facts.fourcc, c + 18, 4);
        }
        else if (std::memcmp (h, "SSND", 4) == 0)
        {
            // Eight bytes of chunk header and then SSND's own offset and block size fields, four
            // bytes each, come before the samples. The chunk's size counts those two fields, hence
            // the 8 taken off it.
            facts.dataStart = position + 16;
            facts.dataSize = body - 8;
            return;
        }
        if (body > r.size)
            return;
        position += 8 + body + (body & 1);
    }
}

void walkCaf (Reader& r, HeaderFacts& facts)
{
    for (long long position = 8, chunks = 0; chunks < 10000 && position + 12 <= r.size; ++chunks)
    {
        unsigned char h[12] {};
        r.at (position, h, 12);
        const auto body = static_cast<long long> (be64 (h + 4));
        if (std::memcmp (h, "desc", 4) == 0)
        {
            unsigned char d[32] {};
            r.at (position + 12, d, 32);
            // The rate is a big-endian double. be64 puts its bits in order as an integer, and the
            // copy reinterprets them without converting the value.
            const auto rateBits = be64 (d);
            std::memcpy (&facts.sampleRate, &rateBits, sizeof (double));
            std::memcpy (facts.fourcc, d + 8, 4);
            const auto bytesPerPacket = static_cast<long long> (be32 (d + 16));
            const auto framesPerPacket = static_cast<long long> (be32 (d + 20));
            facts.channels = static_cast<long long> (be32 (d + 24));
            facts.bits = static_cast<int> (be32 (d + 28));
            // Bytes per packet equal bytes per frame only for uncompressed audio with one frame to
            // a packet. Other formats keep 0, and open then cannot work out a frame count from the
            // data size.
            if (std::memcmp (facts.fourcc, "lpcm", 4) == 0 && framesPerPacket == 1)
                facts.bytesPerFrame = bytesPerPacket;
        }
        else if (std::memcmp (h, "data", 4) == 0)
        {
            // After the edit count; a size of -1 runs to the file's end.
            facts.dataStart = position + 16;
            // The stated size includes the four-byte edit count, which is no audio: a size of 4004
            // means 4000 bytes of samples.
            facts.dataSize = body < 0 ? -1 : body - 4;
            facts.dataSizeField = position + 4;
            return;
        }
        // Only the data chunk may have a negative size. Here it would move the position backwards,
        // and a huge one could overflow it.
        if (body < 0 || body > r.size)
            return;
        position += 12 + body;
    }
}

HeaderFacts readHeader (const juce::File& file)
{
    HeaderFacts facts;
    Reader r (file);
    unsigned char head[16] {};
    // A file under 16 bytes is left with no container, and the comparisons below can then rely on
    // a full buffer.
    if (! r.at (0, head, 16))
        return facts;
    if (std::memcmp (head, "RIFF", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0)
    {
        facts.container = Container::wav;
        walkRiff (r, facts, false);
    }
    else if (std::memcmp (head, w64Riff, 16) == 0)
    {
        facts.container = Container::w64;
        walkRiff (r, facts, true);
    }
    else if (std::memcmp (head, "FORM", 4) == 0 && std::memcmp (head + 8, "AIFC", 4) == 0)
    {
        facts.container = Container::aifc;
        walkAifc (r, facts);
    }
    else if (std::memcmp (head, "caff", 4) == 0)
    {
        facts.container = Container::caf;
        walkCaf (r, facts);
    }
    return facts;
}

bool fourccIs (const HeaderFacts& facts, const char* code)
{
    return std::memcmp (facts.fourcc, code, 4) == 0;
}

const char* containerName (Container container)
{
    switch (container)
    {
        case Container::wav: return "WAV";
        case Container::aifc: return "AIFF";
        case Container::w64: return "W64";
        case Container::caf: return "CAF";
        case Container::none: break;
    }
    return "audio";
}

// The encoding's everyday name, for the refusal.
std::string encodingName (const HeaderFacts& facts)
{
    // One row serves both kinds of lookup: WAV and W64 match on the tag, AIFF-C and CAF on the
    // four characters. A tag of 0 marks a row that has no WAV tag and is passed over in a search
    // by tag.
    struct Named
    {
        unsigned tag;
        const char* fourcc;
        const char* name;
    };
    static const Named names[] = {
        { 0x0001, "lpcm", "PCM" },
        { 0x0002, "", "MS ADPCM" },
        { 0x0003, "", "floating-point" },
        { 0x0006, "alaw", "A-law" },
        { 0x0007, "ulaw", "µ-law" },
        { 0x0011, "ima4", "IMA ADPCM" },
        { 0x0031, "agsm", "GSM 6.10" },
        { 0x0050, ".mp2", "MPEG" },
        { 0x0055, ".mp3", "MP3" },
        { 0x00ff, "aac ", "AAC" },
        { 0x1610, "", "AAC" },
        { 0xa106, "", "AAC" },
        { 0x0161, "", "WMA" },
        { 0x0162, "", "WMA" },
        { 0x0092, "ac-3", "AC-3" },
        { 0x2000, "", "AC-3" },
        { 0x2001, "", "DTS" },
        { 0x674f, "", "Ogg Vorbis" },
        { 0x6750, "", "Ogg Vorbis" },
        { 0x6751, "", "Ogg Vorbis" },
        { 0x676f, "", "Ogg Vorbis" },
        { 0x6770, "", "Ogg Vorbis" },
        { 0x6771, "", "Ogg Vorbis" },
        { 0xf1ac, "flac", "FLAC" },
        { 0x704f, "opus", "Opus" },
        { 0, "alac", "ALAC" },
        { 0, "fl64", "floating-point" },
        { 0, "fl32", "floating-point" },
        { 0, "sowt", "PCM" },
        { 0, "twos", "PCM" },
    };
    const bool byTag = facts.container == Container::wav || facts.container == Container::w64;
    for (const auto& n : names)
        if ((byTag && n.tag == facts.tag && n.tag != 0) || (! byTag && n.fourcc[0] != '\0' && fourccIs (facts, n.fourcc)))
            return n.name;

    char text[40];
    if (byTag)
        std::snprintf (text, sizeof (text), "format tag 0x%04x", facts.tag);
    else
    {
        // Built with an explicit length so that zero bytes inside the code are kept and become
        // '?', where a plain C string would end at the first of them.
        std::string code (facts.fourcc, 4);
        for (auto& c : code)
            c = (c >= 0x20 && c < 0x7f) ? c : '?';
        std::snprintf (text, sizeof (text), "'%s'", code.c_str());
    }
    return text;
}

// libsndfile reads from Kelvo's own file stream, which notices a read that comes back short
// (the file shrank since it was opened).
struct VirtualFile
{
    juce::FileInputStream stream;
    bool shortRead = false;
    // A cut CAF's data size, for which libsndfile would refuse the file (as it refuses CAF's -1
    // of a chunk that runs to the file's end), reads as the size the file holds.
    long long sizeAt = -1;
    unsigned char sizeHeld[8] {};
    explicit VirtualFile (const juce::File& file) : stream (file) {}

    static sf_count_t length (void* self) { return static_cast<VirtualFile*> (self)->stream.getTotalLength(); }
    static sf_count_t seek (sf_count_t offset, int whence, void* self)
    {
        auto& s = static_cast<VirtualFile*> (self)->stream;
        const auto base = whence == SEEK_CUR ? s.getPosition() : whence == SEEK_END ? s.getTotalLength()
                                                                                    : 0;
        // The position reported back is the one the stream really has afterwards, not the one that
        // was asked for.
        s.setPosition (base + offset);
        return s.getPosition();
    }
    static sf_count_t read (void* bytes, sf_count_t count, void* self)
    {
        auto& file = *static_cast<VirtualFile*> (self);
        // JUCE counts bytes in an int, so a larger request is limited to 1 GiB before the cast.
        const auto wanted = static_cast<int> (std::min<sf_count_t> (count, 1 << 30));
        const auto start = file.stream.getPosition();
        const int got = file.stream.read (bytes, wanted);
        // Lays the corrected size over whatever part of it this read covers. With sizeAt 56, a
        // read of 16 bytes from position 50 replaces bytes 6 to 13 of the buffer. The bounds
        // handle a read that starts or ends inside the field, and a sizeAt of -1 turns the overlay
        // off.
        for (long long i = std::max (start, file.sizeAt); file.sizeAt >= 0 && i < file.sizeAt + 8 && i < start + got; ++i)
            static_cast<unsigned char*> (bytes)[i - start] = file.sizeHeld[i - file.sizeAt];
        if (got < wanted && file.stream.getPosition() < file.stream.getTotalLength())
            file.shortRead = true;
        return std::max (0, got);
    }
    // The file is opened for reading only, so this callback just fills its slot and accepts
    // nothing.
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* self) { return static_cast<VirtualFile*> (self)->stream.getPosition(); }
};

class SndfileInput final : public InputAudio
{
public:
    ~SndfileInput() override
    {
        // Runs before the members are destroyed, so the virtual file that libsndfile holds a
        // pointer to is still alive while the handle closes.
        if (handle != nullptr)
            sf_close (handle);
    }

    bool open (const juce::File& file, std::string& error)
    {
        const auto name = describeInput (file);
        const auto facts = readHeader (file);
        const auto container = containerName (facts.container);

        // Limits are checked on the header's own figures first, so that a file beyond them is
        // refused before libsndfile opens it.
        if (facts.channels >= 0 || facts.sampleRate >= 0.0)
            if (const auto problem = limitsProblem (facts.channels, facts.sampleRate); ! problem.empty())
            {
                error = name + " is corrupt or unsupported: " + problem;
                return false;
            }

        virtualFile = std::make_unique<VirtualFile> (file);
        if (virtualFile->stream.failedToOpen())
        {
            error = "cannot read " + name + ": " + virtualFile->stream.getStatus().getErrorMessage().toStdString();
            return false;
        }
        const auto fileSize = virtualFile->stream.getTotalLength();
        const bool dataCut = facts.dataSize >= 0 && facts.dataStart >= 0 && facts.dataSize > fileSize - facts.dataStart;
        if (dataCut && facts.container == Container::caf)
        {
            virtualFile->sizeAt = facts.dataSizeField;
            // The chunk's size counts the edit count, so its 4 bytes are added back: a 1000-byte
            // file whose samples start at 68 gives 936. The loop stores it big-endian, as CAF
            // does. facts keeps the size the header stated, which the declared length below is
            // worked out from.
            const auto held = static_cast<unsigned long long> (fileSize - facts.dataStart + 4);
            for (int i = 0; i < 8; ++i)
                virtualFile->sizeHeld[i] = static_cast<unsigned char> (held >> (56 - 8 * i));
        }
        static SF_VIRTUAL_IO io { VirtualFile::length, VirtualFile::seek, VirtualFile::read, VirtualFile::write, VirtualFile::tell };
        SF_INFO info {};
        handle = sf_open_virtual (&io, SFM_READ, &info, virtualFile.get());
        if (handle == nullptr)
        {
            // A known container whose data chunk was reached has a header that could be walked, so
            // the refusal names the encoding. Otherwise the header is blamed, with libsndfile's
            // own reason; a null handle asks for the error of the failed open.
            if (facts.container != Container::none && facts.dataStart >= 0)
                error = name + ": " + container + " with " + encodingName (facts) + " audio is not supported";
            else
                error = name + " is corrupt or unsupported: " + container + " header that cannot be read (" + sf_strerror (nullptr) + ")";
            return false;
        }

        // Checked again on what libsndfile found, which also covers files whose header gave the
        // walkers no channels or rate.
        if (const auto problem = limitsProblem (info.channels, info.samplerate); ! problem.empty())
        {
            error = name + " is corrupt or unsupported: " + problem;
            return false;
        }
        channels = info.channels;
        sampleRate = info.samplerate;
        formatName = container;
        takeSampleFormat (info.format & SF_FORMAT_SUBMASK);
        // An MPEG stream's length is libsndfile's estimate, not a statement of the file's.
        const auto subtype = info.format & SF_FORMAT_SUBMASK;
        const bool mpeg = subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
        lengthKnown = ! mpeg;
        // With no trusted length the limit is set out of reach, so read goes on asking until
        // libsndfile has no more to give.
        totalFrames = mpeg ? std::numeric_limits<long long>::max() : info.frames;
        declaredFrames = mpeg ? -1 : info.frames;

        // Audio data that runs past the file's end: the file is cut short. Where the frames
        // have fixed sizes, or a fact chunk counts them, the header's own length is known.
        if (dataCut)
        {
            // Only whole ADPCM blocks: libsndfile would decode the missing end of the last one.
            if (facts.blockBytes > 0 && facts.framesPerBlock > 0)
                totalFrames = std::min (totalFrames, (fileSize - facts.dataStart) / facts.blockBytes * facts.framesPerBlock);
            // The stated size gives the length the file should have had: 400000 bytes at 4 per
            // frame make 100000 frames. A fact chunk serves only if it counts more frames than
            // were found. With neither, the cut is known but not its extent, so only the flag is
            // set.
            if (facts.bytesPerFrame > 0)
                declaredFrames = facts.dataSize / facts.bytesPerFrame;
            else if (facts.factFrames > info.frames)
                declaredFrames = facts.factFrames;
            else
                cutShort = true;
        }
        return true;
    }

    int read (juce::AudioBuffer<float>& chunk, int frames) override
    {
        const auto wanted = static_cast<size_t> (frames) * static_cast<size_t> (channels);
        if (interleaved.size() < wanted)
            interleaved.resize (wanted);
        // Keeps the read within totalFrames, which may be lower than what libsndfile would
        // deliver. With 1515 frames in all and 1024 already read, a request for 1024 asks for 491;
        // at the end it asks for 0.
        const auto asked = std::min<long long> (frames, std::max (0LL, totalFrames - position));
        const auto got = static_cast<int> (sf_readf_float (handle, interleaved.data(), asked));
        for (int c = 0; c < channels; ++c)
        {
            auto* out = chunk.getWritePointer (c);
            // Only the first got frames of each channel are written. The rest of the chunk keeps
            // its former contents, so the caller must go by the returned count.
            for (int i = 0; i < got; ++i)
                out[i] = interleaved[static_cast<size_t> (i * channels + c)];
        }
        position += got;
        // Short of what libsndfile found when it opened the file: the file shrank meanwhile.
        if (got < asked && lengthKnown)
            cutShort = true;
        return got;
    }

private:
    void takeSampleFormat (int subtype)
    {
        isFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        switch (subtype)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8: bits = 8; break;
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_ALAC_20:
            case SF_FORMAT_ALAC_24:
            case SF_FORMAT_MPEG_LAYER_I:
            case SF_FORMAT_MPEG_LAYER_II:
            case SF_FORMAT_MPEG_LAYER_III: bits = 24; break; // a lossy decode keeps what the codec kept
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_ALAC_32:
            case SF_FORMAT_FLOAT:
            case SF_FORMAT_DOUBLE: bits = 32; break; // 64-bit float is rendered, and written, as 32-bit
            default: bits = 16; break;               // µ-law, A-law, ADPCM and the like decode to 16 bits
        }
    }

    // libsndfile keeps the raw pointer given to sf_open_virtual, so this object must neither move
    // nor be replaced while the handle is open.
    std::unique_ptr<VirtualFile> virtualFile;
    SNDFILE* handle = nullptr;
    std::vector<float> interleaved;
    long long totalFrames = 0, position = 0;
    bool lengthKnown = true;
};

bool juceReadsWav (const HeaderFacts& facts)
{
    // For an extensible format the tag is already the sub-format's, so PCM in that wrapper passes
    // too. Float of any width but 32 bits goes to libsndfile.
    return facts.tag == 1 || (facts.tag == 3 && facts.bits == 32);
}

bool juceReadsAifc (const HeaderFacts& facts)
{
    return fourccIs (facts, "NONE") || fourccIs (facts, "twos") || fourccIs (facts, "sowt") || fourccIs (facts, "fl32")
           || fourccIs (facts, "FL32");
}
} // namespace

bool looksLikeW64 (const juce::File& file)
{
    return readHeader (file).container == Container::w64;
}

bool looksLikeCaf (const juce::File& file)
{
    return readHeader (file).container == Container::caf;
}

bool looksLikeOtherWavEncoding (const juce::File& file)
{
    const auto facts = readHeader (file);
    // A header without its format chunk or its data is left to the WAV and AIFF reader's checks.
    if (facts.dataStart < 0 || facts.channels < 0)
        return false;
    if (facts.container == Container::wav)
        return ! juceReadsWav (facts);
    if (facts.container == Container::aifc)
        return ! juceReadsAifc (facts);
    // W64 and CAF also end here; they are recognised by their own tests above.
    return false;
}

std::unique_ptr<InputAudio> openSndfileInput (const juce::File& file, std::string& error)
{
    auto input = std::make_unique<SndfileInput>();
    // On failure the half-opened input is destroyed on return, which closes a handle libsndfile
    // may already have given out, and the caller gets null with the reason in error.
    if (! input->open (file, error))
        return {};
    return input;
}
} // namespace kelvo::render
