#!/usr/bin/python3
"""What a screen reader sees of the running standalone app, read over AT-SPI2 with pyatspi.

    kelvo_atspi.py wait-app SECONDS    the app "Kelvo" is on the accessibility bus with its controls
    kelvo_atspi.py absent SECONDS      no application "Kelvo" registers within that time
    kelvo_atspi.py gone SECONDS        the application "Kelvo" leaves the bus within that time
    kelvo_atspi.py check               the tree, actions, values and events (prints ok/FAILED lines)
    kelvo_atspi.py tree                the tree alone, as the app shows it at its defaults (ok/FAILED)
    kelvo_atspi.py focus NAME          moves the focus to the named control (Component.grabFocus)
    kelvo_atspi.py rebuilt             the app's "Reset to default state" replaces the editor: the
                                       new one is on the bus, at the defaults (prints ok/FAILED)

Every command exits 0 when all its checks pass. Mouse and keyboard input goes through xdotool on
the display in DISPLAY, so a change made "elsewhere" really comes from outside the accessibility
layer.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

APP_NAME = "Kelvo"

MODE_DESCRIPTION = "Select the {} compression mode"
MODE_BUTTONS = ["Mode VCA", "Mode OPTO", "Mode FET"]

# Radio buttons and toggle buttons are both fair renderings of JUCE's toggle buttons; what matters
# is that a screen reader announces a checkable button.
BUTTON_ROLES = {pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_CHECK_BOX}

# name, description, action a user would do
BUTTONS = [
    ("Mode VCA", MODE_DESCRIPTION.format("VCA"), "press"),
    ("Mode OPTO", MODE_DESCRIPTION.format("OPTO"), "press"),
    ("Mode FET", MODE_DESCRIPTION.format("FET"), "press"),
    ("Auto release", "Automatically adapt the release time to gain reduction", "toggle"),
    ("Auto gain", "Automatically compensate the average gain reduction", "toggle"),
]

# caption, description, minimum, maximum, default value, the text the knob shows at the default
KNOBS = [
    ("Input", "Input gain in decibels", -18.0, 18.0, 0.0, "+0.00 dB"),
    ("Umbral", "Compression threshold in decibels", -60.0, 0.0, -18.0, "-18.00 dB"),
    ("Ratio", "Compression ratio; 30 to 1 is the limiter range", 1.0, 30.0, 4.0, "1:4"),
    ("Ataque", "Gain reduction attack time in milliseconds", 0.01, 200.0, 10.0, "10"),
    ("Release", "Gain release time in milliseconds", 5.0, 2000.0, 120.0, "120"),
    ("Knee", "Soft knee width in decibels", 0.0, 24.0, 6.0, "6.0"),
    ("Ganancia", "Output makeup gain in decibels", -6.0, 24.0, 0.0, "+0.00 dB"),
    ("Mix", "Parallel mix percentage", 0.0, 100.0, 100.0, "100"),
    ("HPF det", "Detector high-pass frequency in hertz; zero disables it", 0.0, 300.0, 0.0, "Off"),
]

# title, description, help text: the editor itself, as a screen reader enters it, and the meters
EDITOR = ("Kelvo", "Transparent compressor with VCA, Opto and FET modes", "Kelvo compressor controls")

# ... and for the meters the text of their value, with its unit, while no audio comes in (the app
# mutes its input): no gain reduction, and the output at the bottom of its scale.
METERS = [
    ("Gain reduction", "Gain reduction meter", "Current peak gain reduction", "0.0 dB"),
    ("Output level", "Output level meter", "Current peak output level", "-60.0 dBFS"),
]

# Long enough for a loaded machine; a passing run never waits this long.
PATIENCE = 10.0

passed = 0
failed = 0


def ok(message):
    global passed
    passed += 1
    print("ok: " + message, flush=True)


def fail(message):
    global failed
    failed += 1
    print("FAILED: " + message, flush=True)


def expect(condition, message, detail=""):
    if condition:
        ok(message)
    else:
        fail(message + (" (" + detail + ")" if detail else ""))
    return condition


def pump(seconds=0.0):
    """Lets the client's main loop deliver events for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def wait_until(predicate, seconds=PATIENCE):
    deadline = time.monotonic() + seconds
    while True:
        pump()
        try:
            if predicate():
                return True
        except Exception:  # the object may be gone or busy for a moment
            pass
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        except Exception:
            continue
    return None


def descendants(root):
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            continue
        for child in children:
            if child is not None:
                found.append(child)
                stack.append(child)
    return found


def named(app, name, roles=None):
    matches = [o for o in descendants(app) if o.name == name and (roles is None or o.getRole() in roles)]
    return matches[0] if len(matches) == 1 else None


def fresh(obj):
    obj.clearCache()
    return obj


def has_state(obj, state):
    return fresh(obj).getState().contains(state)


def value_of(obj):
    return fresh(obj).queryValue().currentValue


def shown_text(obj):
    """The text that goes with the value: the "valuetext" attribute that screen readers read, or
    the Value interface's own Text property."""
    attributes = fresh(obj).get_attributes() or {}
    if attributes.get("valuetext"):
        return attributes["valuetext"]
    try:
        return Atspi.Value.get_text(obj) or ""
    except Exception:
        return ""


def help_text_readable(obj, text):
    """Help texts have no field of their own in AT-SPI: an object attribute or the description."""
    return text in (fresh(obj).get_attributes() or {}).values() or obj.description == text


def action_names(obj):
    action = obj.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(obj, name):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    return False


def centre(obj):
    extents = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Events:
    """Collects the events a screen reader listens to."""

    TYPES = ["object:state-changed:checked", "object:state-changed:focused",
             "object:property-change:accessible-value", "focus:"]

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.record, *self.TYPES)

    def record(self, event):
        try:
            name = event.source.name if event.source is not None else None
        except Exception:
            name = None
        self.seen.append((event.type, name, event.detail1))

    def clear(self):
        pump()
        self.seen = []

    def arrived(self, kind, name, detail1=None):
        def match():
            return any(t.startswith(kind) and n == name and (detail1 is None or d == detail1)
                       for t, n, d in self.seen)
        return wait_until(match)

    def summary(self):
        return ", ".join("%s %s %s" % e for e in self.seen[-12:]) or "no events at all"


def wait_for_app(seconds):
    def ready():
        app = find_app()
        return app is not None and named(app, "Mode FET") is not None
    return wait_until(ready, seconds)


# --- the checks ---------------------------------------------------------------------------------

def check_tree(app):
    expect(app.getRole() == pyatspi.ROLE_APPLICATION, "the app is an application named Kelvo on the bus")
    windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
    expect(any(w is not None and w.name == APP_NAME for w in windows),
           "the app has its window \"Kelvo\" as a child",
           "children: %s" % [(w.getRoleName(), w.name) for w in windows if w is not None])

    controls = {}
    for name, description, _ in BUTTONS:
        obj = named(app, name)
        if not expect(obj is not None, "one control named \"%s\"" % name):
            continue
        controls[name] = obj
        expect(obj.getRole() in BUTTON_ROLES, "\"%s\" is a checkable button" % name, obj.getRoleName())
        expect(obj.description == description, "\"%s\" is described as \"%s\"" % (name, description),
               "description %r" % obj.description)
        states = fresh(obj).getState()
        expect(all(states.contains(s) for s in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_ENABLED,
                                                pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE)),
               "\"%s\" is focusable, enabled, visible and showing" % name,
               str([pyatspi.stateToString(s) for s in states.getStates()]))

    for caption, description, minimum, maximum, default, text in KNOBS:
        obj = named(app, caption, {pyatspi.ROLE_SLIDER})
        if not expect(obj is not None, "one slider named \"%s\"" % caption,
                      "sliders: %s" % [o.name for o in descendants(app) if o.getRole() == pyatspi.ROLE_SLIDER]):
            continue
        controls[caption] = obj
        expect(obj.description == description, "\"%s\" is described as \"%s\"" % (caption, description),
               "description %r" % obj.description)
        try:
            value = obj.queryValue()
            expect(abs(value.minimumValue - minimum) < 1e-3 and abs(value.maximumValue - maximum) < 1e-3,
                   "\"%s\" ranges from %g to %g" % (caption, minimum, maximum),
                   "range %g..%g" % (value.minimumValue, value.maximumValue))
            expect(abs(value.currentValue - default) < 1e-3, "\"%s\" is at %g" % (caption, default),
                   "value %g" % value.currentValue)
            expect(value.minimumIncrement >= 0.0 and value.minimumIncrement < maximum - minimum,
                   "\"%s\" has a usable increment" % caption, "increment %g" % value.minimumIncrement)
        except NotImplementedError:
            fail("\"%s\" has no Value interface" % caption)
        expect(shown_text(obj) == text, "\"%s\" comes with the text it shows, \"%s\"" % (caption, text),
               "text %r" % shown_text(obj))

    editors = [o for o in descendants(app) if o.name == EDITOR[0] and o.description == EDITOR[1]]
    if expect(len(editors) == 1 and named(editors[0], "Mode FET") is not None,
              "the editor is \"%s\", described as \"%s\", and holds the controls" % EDITOR[:2]):
        expect(help_text_readable(editors[0], EDITOR[2]), "the editor's help text \"%s\" is readable" % EDITOR[2],
               "attributes %s" % editors[0].get_attributes())

    for title, description, help_text, level in METERS:
        obj = named(app, title)
        if expect(obj is not None, "one meter named \"%s\"" % title):
            expect(obj.description == description, "\"%s\" is described as \"%s\"" % (title, description),
                   "description %r, role %s" % (obj.description, obj.getRoleName()))
            expect(help_text_readable(obj, help_text), "\"%s\" has its help text \"%s\" readable" % (title, help_text),
                   "attributes %s" % obj.get_attributes())
            # Both places a client finds a value's words: the "valuetext" attribute and Value.Text.
            attributes = fresh(obj).get_attributes() or {}
            expect(attributes.get("valuetext") == level, "\"%s\" reads its level as \"%s\"" % (title, level),
                   "valuetext %r" % attributes.get("valuetext"))
            try:
                text = Atspi.Value.get_text(obj)
            except Exception as error:
                text = "(%s)" % error
            expect(text == level, "\"%s\" has the Value text \"%s\"" % (title, level), "text %r" % text)

    return controls


def checked_modes(controls):
    return [has_state(controls[name], pyatspi.STATE_CHECKED) for name in MODE_BUTTONS]


def expect_mode(controls, index, how):
    wanted = [i == index for i in range(3)]
    wait_until(lambda: checked_modes(controls) == wanted)
    expect(checked_modes(controls) == wanted, "%s: only \"%s\" is checked" % (how, MODE_BUTTONS[index]),
           "checked: %s" % checked_modes(controls))


def check_actions_values_events(controls, events):
    expect_mode(controls, 0, "at start (mode VCA)")
    for name, _, action in BUTTONS:
        if name in controls:
            names = action_names(controls[name])
            expect(action in names, "\"%s\" offers the action \"%s\"" % (name, action), "actions %s" % names)

    # A mouse click on OPTO: the buttons follow, and the events say so.
    if all(name in controls for name in MODE_BUTTONS):
        events.clear()
        x, y = centre(controls["Mode OPTO"])
        xdotool("mousemove", x, y, "click", "1")
        expect_mode(controls, 1, "a mouse click on OPTO")
        expect(events.arrived("object:state-changed:checked", "Mode OPTO", 1),
               "the click on OPTO arrives as a checked event from \"Mode OPTO\"", events.summary())
        expect(events.arrived("object:state-changed:checked", "Mode VCA", 0),
               "the click on OPTO arrives as an unchecked event from \"Mode VCA\"", events.summary())

        # The action on FET: FET is checked, OPTO no longer, through the parameter.
        events.clear()
        expect(do_action(controls["Mode FET"], "press"), "the action \"press\" on \"Mode FET\" is accepted")
        expect_mode(controls, 2, "the action on FET")
        expect(events.arrived("object:state-changed:checked", "Mode FET", 1),
               "the action on FET arrives as a checked event from \"Mode FET\"", events.summary())
        expect(events.arrived("object:state-changed:checked", "Mode OPTO", 0),
               "the action on FET arrives as an unchecked event from \"Mode OPTO\"", events.summary())

    if "Auto release" in controls:
        switch = controls["Auto release"]
        before = has_state(switch, pyatspi.STATE_CHECKED)
        events.clear()
        expect(not before, "\"Auto release\" starts unchecked")
        expect(do_action(switch, "toggle"), "the action \"toggle\" on \"Auto release\" is accepted")
        expect(wait_until(lambda: has_state(switch, pyatspi.STATE_CHECKED)), "\"Auto release\" is checked after the toggle")
        expect(events.arrived("object:state-changed:checked", "Auto release", 1),
               "the toggle arrives as a checked event from \"Auto release\"", events.summary())

    if "Umbral" in controls:
        knob = controls["Umbral"]
        events.clear()
        try:
            knob.queryValue().currentValue = -30.0
        except Exception as error:
            fail("setting Umbral's value through the Value interface fails: %s" % error)
        expect(wait_until(lambda: abs(value_of(knob) + 30.0) < 1e-3), "Umbral reads back -30 after setting it",
               "value %g" % value_of(knob))
        expect(wait_until(lambda: shown_text(knob) == "-30.00 dB"), "Umbral shows \"-30.00 dB\" after setting it",
               "text %r" % shown_text(knob))
        expect(events.arrived("object:property-change:accessible-value", "Umbral"),
               "setting Umbral arrives as a value event", events.summary())

    # A mouse drag on Knee, up by 60 px: the value moves, the text with it, and an event says so.
    if "Knee" in controls:
        knob = controls["Knee"]
        before = value_of(knob)
        events.clear()
        x, y = centre(knob)
        xdotool("mousemove", x, y, "mousedown", "1")
        for step in range(1, 13):
            xdotool("mousemove", x, y - 5 * step)
        xdotool("mouseup", "1")
        expect(wait_until(lambda: value_of(knob) > before + 0.05), "a mouse drag raises Knee",
               "value %g, before %g" % (value_of(knob), before))
        after = value_of(knob)
        expect(shown_text(knob) == "%.1f" % after, "Knee's text follows the drag (%.1f)" % after,
               "text %r" % shown_text(knob))
        expect(events.arrived("object:property-change:accessible-value", "Knee"),
               "the drag on Knee arrives as a value event", events.summary())

    # Focus: to a knob through the Component interface, then on with the Tab key.
    if "Ratio" in controls:
        knob = controls["Ratio"]
        events.clear()
        expect(knob.queryComponent().grabFocus(), "grabFocus on \"Ratio\" is accepted")
        expect(wait_until(lambda: has_state(knob, pyatspi.STATE_FOCUSED)), "\"Ratio\" is focused after grabFocus")
        expect(events.arrived("object:state-changed:focused", "Ratio", 1),
               "the focus on \"Ratio\" arrives as a focus event", events.summary())
        # The arrow keys turn the focused knob, as a user without a mouse does.
        before = value_of(knob)
        events.clear()
        xdotool("key", "Up")
        expect(wait_until(lambda: value_of(knob) > before), "the Up key turns the focused \"Ratio\" up",
               "value %g, before %g" % (value_of(knob), before))
        expect(events.arrived("object:property-change:accessible-value", "Ratio"),
               "the Up key on \"Ratio\" arrives as a value event", events.summary())

    if "Mode VCA" in controls:
        button = controls["Mode VCA"]
        events.clear()
        expect(button.queryComponent().grabFocus(), "grabFocus on \"Mode VCA\" is accepted")
        expect(events.arrived("object:state-changed:focused", "Mode VCA", 1),
               "the focus on \"Mode VCA\" arrives as a focus event", events.summary())
        events.clear()
        xdotool("key", "Tab")
        expect(events.arrived("object:state-changed:focused", "Mode OPTO", 1),
               "the Tab key moves the focus on to \"Mode OPTO\", and a focus event says so", events.summary())


def menu_is_open():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^menu$"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def check_editor_rebuilt():
    """The standalone app's "Reset to default state" deletes the processor and the editor and
    makes new ones: the old objects leave the bus, the new editor's arrive, at the defaults."""
    if not wait_for_app(PATIENCE):
        fail("no application \"Kelvo\" with its controls on the accessibility bus")
        return
    app = find_app()
    threshold, fet, options = named(app, "Umbral"), named(app, "Mode FET"), named(app, "Options")
    if not expect(None not in (threshold, fet, options), "the app shows \"Umbral\", \"Mode FET\" and \"Options\""):
        return
    threshold.queryValue().currentValue = -30.0
    do_action(fet, "press")
    expect(wait_until(lambda: abs(value_of(threshold) + 30.0) < 1e-3 and has_state(fet, pyatspi.STATE_CHECKED)),
           "before the reset: Umbral at -30, FET selected")

    events = Events()
    pyatspi.Registry.registerEventListener(events.record, "object:children-changed")
    expect(do_action(options, "press"), "the action \"press\" on \"Options\" is accepted")
    if not expect(wait_until(menu_is_open), "the Options menu opens"):
        return
    # Audio/MIDI Settings..., Save current state..., Load a saved state..., Reset to default state
    for key in ["Down"] * 4 + ["Return"]:
        xdotool("key", key)

    def at_defaults():
        new_app = find_app()
        knob = named(new_app, "Umbral")
        return (abs(value_of(knob) + 18.0) < 1e-3 and shown_text(knob) == "-18.00 dB"
                and [has_state(named(new_app, n), pyatspi.STATE_CHECKED) for n in MODE_BUTTONS] == [True, False, False])
    expect(wait_until(at_defaults), "after the reset the new editor is on the bus: Umbral at -18.00 dB, VCA selected")
    expect(any(t.startswith("object:children-changed:remove") for t, _, _ in events.seen),
           "the old editor's leaving arrives as a children-changed:remove event", events.summary())
    expect(any(t.startswith("object:children-changed:add") for t, _, _ in events.seen),
           "the new editor's arrival arrives as a children-changed:add event", events.summary())


def run_checks():
    if not wait_for_app(PATIENCE):
        fail("no application \"Kelvo\" with its controls on the accessibility bus")
        return
    app = find_app()
    events = Events()
    controls = check_tree(app)
    check_actions_values_events(controls, events)


def run_tree_checks():
    if not wait_for_app(PATIENCE):
        fail("no application \"Kelvo\" with its controls on the accessibility bus")
        return
    check_tree(find_app())


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "wait-app" and len(argv) == 3:
        return 0 if wait_for_app(float(argv[2])) else 1
    if command == "absent" and len(argv) == 3:
        return 1 if wait_until(lambda: find_app() is not None, float(argv[2])) else 0
    if command == "gone" and len(argv) == 3:
        return 0 if wait_until(lambda: find_app() is None, float(argv[2])) else 1
    if command == "focus" and len(argv) == 3:
        app = find_app()
        obj = named(app, argv[2]) if app is not None else None
        return 0 if obj is not None and obj.queryComponent().grabFocus() else 1
    if command in ("check", "tree", "rebuilt") and len(argv) == 2:
        {"check": run_checks, "tree": run_tree_checks, "rebuilt": check_editor_rebuilt}[command]()
        print("%d passed, %d failed" % (passed, failed))
        return 1 if failed else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
