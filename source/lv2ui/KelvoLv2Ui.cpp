/*
 * Builds one UI from the host's features and passes the host's later calls on to the port
 * connection, the message loop and the window. Calls that can reach JUCE first make the calling
 * thread its message thread; idle gets this from dispatchPending.
 */
#include "lv2ui/KelvoLv2Ui.h"

namespace kelvo::lv2ui
{
std::unique_ptr<KelvoLv2Ui> KelvoLv2Ui::create (LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features)
{
    const auto host = readHostFeatures (features);
    if (host.parent == nullptr)
        return {};
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<KelvoLv2Ui> (new KelvoLv2Ui (write, controller, host));
}

KelvoLv2Ui::KelvoLv2Ui (LV2UI_Write_Function write, LV2UI_Controller controller, const HostFeatures& host)
    : ports (model, write, controller, host.touch),
      window (std::make_unique<EmbeddedEditor> (std::unique_ptr<juce::AudioProcessorEditor> (model.createEditorIfNeeded()),
                                                host.parent,
                                                host.resize))
{
}

KelvoLv2Ui::~KelvoLv2Ui()
{
    HostDrivenMessageLoop::adoptCallingThread();
    // The window owns the editor, which must go while the model it was created on still exists.
    window.reset();
}

void KelvoLv2Ui::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    HostDrivenMessageLoop::adoptCallingThread();
    ports.portEvent (port, bufferSize, format, buffer);
}

int KelvoLv2Ui::idle()
{
    loop.dispatchPending();
    return 0;
}

int KelvoLv2Ui::resize (int width, int height)
{
    HostDrivenMessageLoop::adoptCallingThread();
    return window->resizeFromHost (width, height);
}
} // namespace kelvo::lv2ui
