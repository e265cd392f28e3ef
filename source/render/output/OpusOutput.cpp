/*
 * Feeds float blocks from a JUCE writer to libopusenc and puts the Ogg pages it returns on the
 * JUCE stream. createOpusWriter makes the object, start() opens the encoder, write() interleaves
 * and encodes, and the destructor drains what is still held back. Encoded bytes come back through
 * writeBytes, so failures can arise on either side of the library; both are gathered in ok.
 */
#include "render/output/OpusOutput.h"

#include <opusenc.h>

#include <vector>

namespace kelvo::render
{
namespace
{
class OpusWriter final : public juce::AudioFormatWriter
{
public:
    OpusWriter (juce::OutputStream* stream, double rate, int channels)
        : juce::AudioFormatWriter (stream, "Ogg Opus", rate, static_cast<unsigned int> (channels), 32)
    {
        usesFloatingPointData = true;
    }

    // Runs before the base class deletes the stream, which the drain needs, as it still calls
    // writeBytes. After a failure the drain is skipped, but the encoder is freed all the same.
    ~OpusWriter() override
    {
        if (encoder != nullptr)
        {
            if (ok)
                ope_encoder_drain (encoder);
            ope_encoder_destroy (encoder);
        }
    }

    bool start (const OpusSettings& settings)
    {
        auto* comments = ope_comments_create();
        if (comments == nullptr)
            return false;
        if (! settings.title.empty())
            ope_comments_add (comments, "TITLE", settings.title.c_str());

        static const OpusEncCallbacks callbacks { &OpusWriter::writeBytes, &OpusWriter::closeStream };
        int error = OPE_OK;
        encoder = ope_encoder_create_callbacks (&callbacks, this, comments, static_cast<opus_int32> (sampleRate),
                                                static_cast<int> (numChannels), 0, &error);
        ope_comments_destroy (comments);
        if (encoder == nullptr || error != OPE_OK)
            return false;

        ope_encoder_ctl (encoder, OPE_SET_SERIALNO (0x6b656c76));
        // libopusenc counts in bits per second, so the stereo default of 64 is passed as 64000. A
        // refused bitrate fails the start with the encoder already open; the destructor frees it.
        const int kbps = settings.bitrateKbps.value_or (numChannels == 1 ? 32 : 64);
        return ope_encoder_ctl (encoder, OPUS_SET_BITRATE (kbps * 1000)) == OPE_OK;
    }

    // A writer that failed to start must not delete the stream its caller still owns.
    void disownStream() noexcept { output = nullptr; }

    bool write (const int** samples, int numSamples) override
    {
        if (numSamples <= 0)
            return true;
        // The base class declares int pointers, but with usesFloatingPointData set they point to
        // floats, so they are reinterpreted and not converted.
        const auto* const* channels = reinterpret_cast<const float* const*> (samples);
        const auto count = static_cast<size_t> (numChannels);
        interleaved.resize (static_cast<size_t> (numSamples) * count);
        for (int i = 0; i < numSamples; ++i)
            for (size_t c = 0; c < count; ++c)
                interleaved[static_cast<size_t> (i) * count + c] = channels[c][i];
        // ok is read after the call, so a failure that writeBytes noted during it counts too, and
        // once false it stays false.
        ok = ope_encoder_write_float (encoder, interleaved.data(), numSamples) == OPE_OK && ok;
        return ok;
    }

private:
    static int writeBytes (void* user, const unsigned char* data, opus_int32 length)
    {
        auto* self = static_cast<OpusWriter*> (user);
        const bool written = self->output != nullptr && self->output->write (data, static_cast<size_t> (length));
        self->ok = self->ok && written;
        return written ? 0 : 1;
    }

    static int closeStream (void*) { return 0; } // the stream is the writer's to delete

    OggOpusEnc* encoder = nullptr;
    std::vector<float> interleaved;
    bool ok = true;
};
} // namespace

std::unique_ptr<juce::AudioFormatWriter> createOpusWriter (juce::OutputStream* stream, double sampleRate, int numChannels,
                                                           const OpusSettings& settings)
{
    if (numChannels < 1 || numChannels > 2)
        return {};
    auto writer = std::make_unique<OpusWriter> (stream, sampleRate, numChannels);
    if (! writer->start (settings))
    {
        // Has to happen before the return destroys the writer, whose base would delete the stream.
        // With output null, writeBytes refuses whatever the destructor's drain still sends.
        writer->disownStream();
        return {};
    }
    return writer;
}

std::unique_ptr<juce::AudioFormatWriter> openOpusEncoder (juce::OutputStream* stream, const EncoderSetup& setup)
{
    // opusBitrate goes before targetLossyKbps; an empty result leaves the choice to start().
    return createOpusWriter (stream, setup.sampleRate, setup.numChannels, { setup.request.opusBitrate ? setup.request.opusBitrate : setup.request.targetLossyKbps, setup.title });
}
} // namespace kelvo::render
