// What a Wayland seat's input becomes on the channel: keys under the compositor's keymap
// (a real layout, and the one-level keymaps of virtual keyboards such as wtype's), modifier
// bits, X button numbers and the wheel, and the repeat timing.
#include "lock/wayland_keys.h"

#include <QTest>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

using namespace pelorix::lock;

namespace {

// Evdev codes (linux/input-event-codes.h).
constexpr std::uint32_t KeyA = 30, KeyEnter = 28, Key1 = 2, KeyF9 = 67;

// A keymap as a virtual keyboard uploads it: each key one symbol, no levels.
const char* const VirtualKeymap = R"KEYMAP(xkb_keymap {
xkb_keycodes "(unnamed)" { minimum = 8; maximum = 11; <K1> = 9; <K2> = 10; <K3> = 11; };
xkb_types "(unnamed)" { include "complete" };
xkb_compatibility "(unnamed)" { include "complete" };
xkb_symbols "(unnamed)" {
    key <K1> {[ S ]};
    key <K2> {[ eacute ]};
    key <K3> {[ Return ]};
};
};
)KEYMAP";

// Owns one xkbcommon context, keymap and state for the length of a test. Null text builds the US
// layout from rule names, which needs the system's XKB data; other text is compiled as it stands.
struct Keymap {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    explicit Keymap(const char* text) {
        if (text) {
            keymap = xkb_keymap_new_from_string(context, text, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS);
        } else {
            const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
            keymap = xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
        }
        // With no keymap the state stays null, which is what each test's QVERIFY(map.state)
        // catches before the state is used.
        if (keymap)
            state = xkb_state_new(keymap);
    }
    // Released in the reverse order of creation. The unref calls accept null, so a keymap that
    // failed to compile needs no special case.
    ~Keymap() {
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
    // The compositor's modifiers event: these modifiers held.
    void Hold(std::initializer_list<const char*> names) {
        // The mask has one bit per modifier index of this keymap: Shift at index 0 and Mod4 at
        // index 6 give 0x41.
        xkb_mod_mask_t mask = 0;
        for (const char* name : names)
            mask |= 1u << xkb_keymap_mod_get_index(keymap, name);
        // Only the depressed modifiers are set; latched, locked and the three layout arguments are
        // zero. The call replaces the state's earlier masks, so a second Hold does not add to the
        // first.
        xkb_state_update_mask(state, mask, 0, 0, 0, 0, 0);
    }
};

} // namespace

class WaylandKeysTest : public QObject {
    Q_OBJECT
  private slots:
    void usLayout_data();
    void usLayout();
    void capsLockBit_data();
    void capsLockBit();
    void virtualKeyboardKeymap();
    void noKeymapNoSymbol();
    void buttons_data();
    void buttons();
    void wheel();
    void repeatTiming();
};

void WaylandKeysTest::usLayout_data() {
    QTest::addColumn<QStringList>("held");
    // Qt Test matches types exactly at run time: what a row streams in and what QFETCH asks for
    // must both be the column's type, in column order. Hence the std::uint32_t{...} around the
    // keysym macros, which are plain ints.
    QTest::addColumn<std::uint32_t>("evdev");
    QTest::addColumn<std::uint32_t>("keysym");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::uint32_t>("modifiers");
    QTest::newRow("a") << QStringList{} << KeyA << std::uint32_t{XKB_KEY_a} << "a" << 0u;
    QTest::newRow("Shift+a") << QStringList{XKB_MOD_NAME_SHIFT} << KeyA << std::uint32_t{XKB_KEY_A}
                             << "A" << ModShift;
    // Ctrl changes the text but not the keysym: 'a' is 0x61, and its low five bits give the
    // control character 1.
    QTest::newRow("Ctrl+a") << QStringList{XKB_MOD_NAME_CTRL} << KeyA << std::uint32_t{XKB_KEY_a}
                            << QString(QChar(1)) << ModControl;
    QTest::newRow("Alt+1") << QStringList{XKB_MOD_NAME_ALT} << Key1 << std::uint32_t{XKB_KEY_1}
                           << "1" << ModAlt;
    QTest::newRow("Super+1") << QStringList{XKB_MOD_NAME_LOGO} << Key1 << std::uint32_t{XKB_KEY_1}
                             << "1" << ModSuper;
    // Return's text is a carriage return, not a newline.
    QTest::newRow("Return") << QStringList{} << KeyEnter << std::uint32_t{XKB_KEY_Return} << "\r"
                            << 0u;
    QTest::newRow("F9: no text") << QStringList{} << KeyF9 << std::uint32_t{XKB_KEY_F9} << "" << 0u;
}

void WaylandKeysTest::usLayout() {
    QFETCH(QStringList, held);
    QFETCH(std::uint32_t, evdev);
    QFETCH(std::uint32_t, keysym);
    QFETCH(QString, text);
    QFETCH(std::uint32_t, modifiers);
    Keymap map(nullptr);
    QVERIFY(map.state);
    std::vector<QByteArray> names;
    // The names are only known at run time here, so the mask is built in place: Hold takes a
    // braced list of C strings. The byte arrays keep the converted names alive while their
    // pointers are used.
    for (const QString& name : held)
        names.push_back(name.toLatin1());
    xkb_mod_mask_t mask = 0;
    for (const QByteArray& name : names)
        mask |= 1u << xkb_keymap_mod_get_index(map.keymap, name.constData());
    xkb_state_update_mask(map.state, mask, 0, 0, 0, 0, 0);
    // A release must carry the same keysym, text and modifiers as its press; only the pressed flag
    // differs.
    for (const bool pressed : {true, false}) {
        const Key key = KeyFromState(map.state, evdev, pressed);
        QCOMPARE(key.pressed, std::uint8_t{pressed});
        QCOMPARE(key.keysym, keysym);
        QCOMPARE(QString::fromUtf8(key.text), text);
        QCOMPARE(key.modifiers, modifiers);
        // The text is a fixed-size array, and its last byte must stay zero so that it can be read
        // as a C string.
        QCOMPARE(key.text[sizeof key.text - 1], '\0');
    }
}

// The Caps Lock bit says that Caps Lock is in effect, as X's core state says it: the capitals
// come (the prompt's notice), whether it is locked on or its key is held.
void WaylandKeysTest::capsLockBit_data() {
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::uint32_t>("modifiers");
    QTest::newRow("off") << false << false << "a" << 0u;
    QTest::newRow("locked on") << false << true << "A" << ModCapsLock;
    QTest::newRow("held, not locked") << true << false << "A" << ModCapsLock;
}

void WaylandKeysTest::capsLockBit() {
    QFETCH(bool, held);
    QFETCH(bool, locked);
    QFETCH(QString, text);
    QFETCH(std::uint32_t, modifiers);
    Keymap map(nullptr);
    QVERIFY(map.state);
    const xkb_mod_mask_t caps = 1u << xkb_keymap_mod_get_index(map.keymap, XKB_MOD_NAME_CAPS);
    xkb_state_update_mask(map.state, held ? caps : 0, 0, locked ? caps : 0, 0, 0, 0);
    const Key key = KeyFromState(map.state, KeyA, true);
    QCOMPARE(QString::fromUtf8(key.text), text);
    QCOMPARE(key.modifiers, modifiers);
}

void WaylandKeysTest::virtualKeyboardKeymap() {
    Keymap map(VirtualKeymap);
    QVERIFY(map.state);
    // Its keycodes start right at the bottom: evdev code = XKB code - 8.
    Key key = KeyFromState(map.state, 1, true);
    // Evdev code 1 is XKB code 9, <K1>. A capital S arrives with no Shift held, so the modifiers
    // below must be 0 and not be inferred from the symbol.
    QCOMPARE(key.keysym, std::uint32_t{XKB_KEY_S});
    QCOMPARE(QString::fromUtf8(key.text), QStringLiteral("S"));
    QCOMPARE(key.modifiers, 0u);
    key = KeyFromState(map.state, 2, true);
    QCOMPARE(key.keysym, std::uint32_t{XKB_KEY_eacute});
    QCOMPARE(QString::fromUtf8(key.text), QStringLiteral("\u00e9"));
    key = KeyFromState(map.state, 3, true);
    QCOMPARE(key.keysym, std::uint32_t{XKB_KEY_Return});
    // Modifiers come by the compositor's mask, named as in every keymap.
    map.Hold({XKB_MOD_NAME_LOGO, XKB_MOD_NAME_SHIFT});
    key = KeyFromState(map.state, 1, false);
    QCOMPARE(key.modifiers, ModSuper | ModShift);
}

// Without a state the event still says whether the key went down, but it has no symbol, text or
// modifiers. The null pointer must not be dereferenced.
void WaylandKeysTest::noKeymapNoSymbol() {
    const Key key = KeyFromState(nullptr, KeyA, true);
    QCOMPARE(key.pressed, std::uint8_t{1});
    QCOMPARE(key.keysym, 0u);
    QCOMPARE(key.text[0], '\0');
    QCOMPARE(key.modifiers, 0u);
}

void WaylandKeysTest::buttons_data() {
    QTest::addColumn<std::uint32_t>("linux");
    // X counts left, middle, right as 1, 2, 3, while the Linux codes run left, right, middle, so
    // 0x111 becomes 3 and 0x112 becomes 2.
    QTest::addColumn<int>("x"); // 0: none
    QTest::newRow("left") << 0x110u << 1;
    QTest::newRow("right") << 0x111u << 3;
    QTest::newRow("middle") << 0x112u << 2;
    QTest::newRow("side") << 0x113u << 0;
    QTest::newRow("extra") << 0x114u << 0;
    QTest::newRow("a key code") << 30u << 0;
}

void WaylandKeysTest::buttons() {
    QFETCH(std::uint32_t, linux);
    QFETCH(int, x);
    const auto button = ChannelButton(linux);
    QCOMPARE(button.has_value(), x != 0);
    // The optional is read only when it holds a value; the check above has already failed the test
    // if it should have held one and did not.
    if (button)
        QCOMPARE(int{*button}, x);
}

// The sign alone picks the button in these cases: -10.0 is 4 (up), 0.5 is 5 (down) however small,
// and 0.0 is no button at all.
void WaylandKeysTest::wheel() {
    QCOMPARE(WheelButton(-10.0), std::optional<std::uint8_t>(4));
    QCOMPARE(WheelButton(0.5), std::optional<std::uint8_t>(5));
    QCOMPARE(WheelButton(0.0), std::optional<std::uint8_t>());
}

void WaylandKeysTest::repeatTiming() {
    // The rate is in repeats per second and the delay in milliseconds: 1 s / 25 is 40 ms, or
    // 40'000'000 ns.
    const RepeatInfo sway{25, 600};
    QVERIFY(sway.Repeats());
    QCOMPARE(sway.Delay(), std::chrono::nanoseconds(600'000'000));
    QCOMPARE(sway.Interval(), std::chrono::nanoseconds(40'000'000));
    // A rate of 0 turns repeating off, whatever the delay.
    const RepeatInfo off{0, 600};
    QVERIFY(!off.Repeats());
    // A delay of 0 must still arm the timer (a zero timerfd value disarms it).
    QVERIFY((RepeatInfo{30, 0}.Delay() > std::chrono::nanoseconds(0)));
}

QTEST_GUILESS_MAIN(WaylandKeysTest)
#include "wayland_keys_test.moc"
