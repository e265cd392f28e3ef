#include "processor/GainReductionReport.h"

#include <cmath>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace kelvo
{
// Hosts hold the interface only while they hold the edit controller, which keeps the processor,
// and so this report, alive: the count is kept for the protocol, and the report owns the memory.
// Only the interface ids' bytes are compared, so the app and the LV2 plug-in, which carry no VST3
// code, link this file too.
struct GainReductionReport::Interface final : public Presonus::IGainReductionInfo
{
    explicit Interface (const GainReductionReport& ownerIn) : owner (ownerIn) {}
    virtual ~Interface() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Presonus::IGainReductionInfo_iid)
            || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown_iid))
        {
            addRef();
            *object = static_cast<Presonus::IGainReductionInfo*> (this);
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    double PLUGIN_API getGainReductionValueInDb() override { return owner.reportedDb(); }

    const GainReductionReport& owner;
    std::atomic<int> references { 0 };
};

GainReductionReport::GainReductionReport (const std::atomic<float>& gainReductionDbIn)
    : gainReductionDb (gainReductionDbIn),
      interface (std::make_unique<Interface> (*this))
{
}

GainReductionReport::~GainReductionReport() = default;

int32_t GainReductionReport::queryInterface (const Steinberg::TUID interfaceId, void** object) noexcept
{
    if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Presonus::IGainReductionInfo_iid))
        return interface->queryInterface (interfaceId, object);

    *object = nullptr;
    return Steinberg::kNoInterface;
}

double GainReductionReport::reportedDb() const noexcept
{
    const float db = gainReductionDb.load (std::memory_order_relaxed);
    return std::isfinite (db) && db > 0.0f ? -(double) db : 0.0;
}
} // namespace kelvo
