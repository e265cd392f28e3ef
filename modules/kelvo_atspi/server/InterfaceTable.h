#pragma once

#include "kelvo_atspi/server/MethodCall.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace kelvo::atspi
{
class AtspiObjectServer;
struct InterfaceTable;

// What a method or a property of one object gets: the server (references, the application),
// the call, the object's handler (nullptr for the application root and the cache) and the
// interfaces the object offers.
struct ObjectCall
{
    AtspiObjectServer& server;
    MethodCall& call;
    juce::AccessibilityHandler* handler;
    const std::vector<const InterfaceTable*>& offered;

    juce::AccessibilityHandler& accessible() const { return *handler; }
};

struct Method
{
    const char* name;
    // The reply, or nullptr when the arguments do not fit: the call then goes on to the next
    // interface that has a method of this name, or is answered as unknown.
    DBusMessage* (*answer) (ObjectCall&);
};

struct Property
{
    const char* name;
    // Appends the value as a variant.
    void (*read) (DBusMessageIter&, ObjectCall&);
    // Takes a new value from inside a variant; false refuses it. nullptr: read-only.
    bool (*write) (DBusMessageIter& variant, ObjectCall&) = nullptr;
};

// One AT-SPI interface of one kind of object, as tables of its methods and properties.
struct InterfaceTable
{
    const char* name;
    // Whether a control offers the interface; nullptr: every object of its kind does.
    bool (*offeredBy) (const juce::AccessibilityHandler&);
    std::vector<Method> methods;
    std::vector<Property> properties;

    const Method* findMethod (const std::string& member) const
    {
        for (const auto& m : methods)
            if (member == m.name)
                return &m;
        return nullptr;
    }

    const Property* findProperty (const std::string& property) const
    {
        for (const auto& p : properties)
            if (property == p.name)
                return &p;
        return nullptr;
    }
};

// The interfaces of a control (server/interfaces/, one file each), in the order clients are
// told of them.
const InterfaceTable& accessibleTable();
const InterfaceTable& componentTable();
const InterfaceTable& actionTable();
const InterfaceTable& valueTable();
const InterfaceTable& textTable();

// The application root's.
const InterfaceTable& rootAccessibleTable();
const InterfaceTable& applicationTable();

// The cache object's, which clients ask before walking the tree.
const InterfaceTable& cacheTable();

// Answers both Accessible tables give (AccessibleInterface.cpp): the interfaces the router
// found the object to offer, and no relations.
DBusMessage* answerInterfaces (ObjectCall&);
DBusMessage* answerEmptyRelationSet (ObjectCall&);
} // namespace kelvo::atspi
