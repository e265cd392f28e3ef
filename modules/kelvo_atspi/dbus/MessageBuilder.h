#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

// Small helpers over libdbus's append iterators, so the object server reads as the protocol
// does: a reference is "(so)", a property value is a variant, and so on.
namespace kelvo::atspi::dbus
{
class Container
{
public:
    Container (DBusMessageIter& parent, int type, const char* signature)
        : parentIter (parent)
    {
        dbus_message_iter_open_container (&parentIter, type, signature, &iter);
    }
    ~Container() { dbus_message_iter_close_container (&parentIter, &iter); }

    DBusMessageIter& operator*() noexcept { return iter; }

    Container (const Container&) = delete;
    Container& operator= (const Container&) = delete;

private:
    DBusMessageIter& parentIter;
    DBusMessageIter iter;
};

inline void appendString (DBusMessageIter& iter, const std::string& text)
{
    const char* data = text.c_str();
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &data);
}

inline void appendPath (DBusMessageIter& iter, const std::string& path)
{
    const char* data = path.c_str();
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_OBJECT_PATH, &data);
}

inline void appendInt (DBusMessageIter& iter, std::int32_t value) { dbus_message_iter_append_basic (&iter, DBUS_TYPE_INT32, &value); }
inline void appendUInt (DBusMessageIter& iter, std::uint32_t value) { dbus_message_iter_append_basic (&iter, DBUS_TYPE_UINT32, &value); }
inline void appendInt16 (DBusMessageIter& iter, std::int16_t value) { dbus_message_iter_append_basic (&iter, DBUS_TYPE_INT16, &value); }
inline void appendDouble (DBusMessageIter& iter, double value) { dbus_message_iter_append_basic (&iter, DBUS_TYPE_DOUBLE, &value); }

inline void appendBool (DBusMessageIter& iter, bool value)
{
    dbus_bool_t b = value ? TRUE : FALSE;
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_BOOLEAN, &b);
}

// An object reference: the owner's bus name and the object's path.
inline void appendReference (DBusMessageIter& iter, const std::string& busName, const std::string& path)
{
    Container s (iter, DBUS_TYPE_STRUCT, nullptr);
    appendString (*s, busName);
    appendPath (*s, path);
}

template <typename AppendFn>
void appendVariant (DBusMessageIter& iter, const char* signature, AppendFn&& append)
{
    Container v (iter, DBUS_TYPE_VARIANT, signature);
    append (*v);
}

// Reads the next argument if it has the given basic type.
template <typename T>
bool readBasic (DBusMessageIter& iter, int type, T& out)
{
    if (dbus_message_iter_get_arg_type (&iter) != type)
        return false;
    dbus_message_iter_get_basic (&iter, &out);
    dbus_message_iter_next (&iter);
    return true;
}

inline bool readString (DBusMessageIter& iter, std::string& out)
{
    const char* text = nullptr;
    if (! readBasic (iter, DBUS_TYPE_STRING, text))
        return false;
    out = text;
    return true;
}
} // namespace kelvo::atspi::dbus
