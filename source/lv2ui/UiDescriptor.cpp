// The entry point hosts look up in the UI's shared object.

#include "lv2ui/KelvoLv2Ui.h"
#include "lv2ui/UiBundleNames.h"

#include <cstring>

namespace kelvo::lv2ui
{
namespace
{
// The handle is the KelvoLv2Ui that instantiate released, so it is valid only until cleanup.
KelvoLv2Ui& uiOf (LV2UI_Handle handle)
{
    return *static_cast<KelvoLv2Ui*> (handle);
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto ui = KelvoLv2Ui::create (write, controller, features);
    // A null handle tells the host that the UI could not be made.
    if (ui == nullptr)
        return nullptr;
    if (widget != nullptr)
        *widget = ui->widget();
    // The host holds the UI from here until it hands the handle to cleanup.
    return ui.release();
}

void cleanup (LV2UI_Handle handle)
{
    delete &uiOf (handle);
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    uiOf (handle).portEvent (port, bufferSize, format, buffer);
}

int idle (LV2UI_Handle handle)
{
    return uiOf (handle).idle();
}

int resize (LV2UI_Feature_Handle handle, int width, int height)
{
    // The shared resize interface carries no handle, so the handle passed here has to be the UI's
    // own.
    return uiOf (handle).resize (width, height);
}

const void* extensionData (const char* uri)
{
    // Static, because the host uses the returned pointers after this call; they hold nothing of a
    // single UI, so all instances share them.
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor { uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace
} // namespace kelvo::lv2ui

// LV2_SYMBOL_EXPORT declares it extern "C" itself.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // Hosts count the index up until they get null, so this announces exactly one UI.
    return index == 0 ? &kelvo::lv2ui::descriptor : nullptr;
}
