// X keysyms, modifier bits and buttons as the xcb platform would give them to Qt.
#include "lock/channel.h"
#include "lockclient/key_translation.h"

#include <QtTest>

using namespace pelorix::lockclient;

// Checks the three translations as plain calls, with no window or event involved: a keysym and its
// text to a Qt key, modifier bits to Qt modifiers, and a button number to a Qt button. Qt runs
// keys and modifiers once for each row of the matching _data slot, while buttons compares
// directly. The keypad mark links the first two: QtKeyForKeysym reports it, and QtModifiers takes
// it as an argument beside the bits.
class KeyTranslationTest : public QObject {
    Q_OBJECT
  private slots:
    void keys_data() {
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        // The return type is spelled out because a plain lambda would return QTestData by value,
        // and the columns must be streamed into the row Qt itself keeps.
        const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        // Qt names a letter key by its capital, so 0x61 and 0x41 both give Key_A; only the text
        // tells them apart.
        row("a") << 0x61u << "a" << int(Qt::Key_A) << false;
        row("A") << 0x41u << "A" << int(Qt::Key_A) << false;
        row("z") << 0x7au << "z" << int(Qt::Key_Z) << false;
        row("0") << 0x30u << "0" << int(Qt::Key_0) << false;
        row("9") << 0x39u << "9" << int(Qt::Key_9) << false;
        row("space") << 0x20u << " " << int(Qt::Key_Space) << false;
        row("exclam") << 0x21u << "!" << int(Qt::Key_Exclam) << false;
        row("asciitilde") << 0x7eu << "~" << int(Qt::Key_AsciiTilde) << false;
        row("e acute") << 0xe9u << "\u00e9" << int(Qt::Key_Eacute) << false;
        // The capital of U+00FF is U+0178, outside Latin-1, so this key keeps its own code, while
        // e acute above becomes its capital, 0xc9.
        row("y diaeresis stays Latin-1") << 0xffu << "\u00ff" << int(Qt::Key_ydiaeresis) << false;
        // Keysyms from 0x01000000 up carry the code point in their low bits: 0x010003b1 holds
        // 0x3b1, small alpha, and the key is its capital, 0x391.
        row("Unicode keysym") << 0x010003b1u << "\u03b1" << 0x391 << false; // alpha
        row("Return") << 0xff0du << "\r" << int(Qt::Key_Return) << false;
        row("KP_Enter") << 0xff8du << "\r" << int(Qt::Key_Enter) << true;
        row("Escape") << 0xff1bu << "\x1b" << int(Qt::Key_Escape) << false;
        row("Tab") << 0xff09u << "\t" << int(Qt::Key_Tab) << false;
        row("ISO_Left_Tab") << 0xfe20u << "" << int(Qt::Key_Backtab) << false;
        row("BackSpace") << 0xff08u << "\b" << int(Qt::Key_Backspace) << false;
        row("Delete") << 0xffffu << "" << int(Qt::Key_Delete) << false;
        row("Left") << 0xff51u << "" << int(Qt::Key_Left) << false;
        row("Up") << 0xff52u << "" << int(Qt::Key_Up) << false;
        row("Right") << 0xff53u << "" << int(Qt::Key_Right) << false;
        row("Down") << 0xff54u << "" << int(Qt::Key_Down) << false;
        row("Shift_L") << 0xffe1u << "" << int(Qt::Key_Shift) << false;
        row("Shift_R") << 0xffe2u << "" << int(Qt::Key_Shift) << false;
        row("Control_L") << 0xffe3u << "" << int(Qt::Key_Control) << false;
        row("Alt_L") << 0xffe9u << "" << int(Qt::Key_Alt) << false;
        row("Super_L") << 0xffebu << "" << int(Qt::Key_Super_L) << false;
        row("F1") << 0xffbeu << "" << int(Qt::Key_F1) << false;
        row("F12") << 0xffc9u << "" << int(Qt::Key_F12) << false;
        // The keypad digits start at 0xffb0, so 0xffb7 is 7. It shares Key_7 with the main row,
        // and only the keypad mark separates them; the same holds for Home below.
        row("KP_7") << 0xffb7u << "7" << int(Qt::Key_7) << true;
        row("KP_Home") << 0xff95u << "" << int(Qt::Key_Home) << true;
        row("Menu") << 0xff67u << "" << int(Qt::Key_Menu) << false;
        // With a keysym it does not know, the text decides: "q" gives Key_Q. Empty text or a
        // control character such as 0x01 names no key and gives Key_unknown.
        row("unknown with text") << 0x12345678u << "q" << int(Qt::Key_Q) << false;
        row("unknown without text") << 0x12345678u << "" << int(Qt::Key_unknown) << false;
        row("unknown with a control character")
            << 0x12345678u << "\x01" << int(Qt::Key_unknown) << false;
    }
    void keys() {
        QFETCH(uint, keysym);
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(bool, keypad);
        const QtKey got = QtKeyForKeysym(keysym, text);
        // Compared as int because the column also holds 0x391, for which Qt has no named key.
        QCOMPARE(int(got.key), key);
        QCOMPARE(got.keypad, keypad);
    }

    void modifiers_data() {
        QTest::addColumn<uint>("bits");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<int>("modifiers");
        using namespace pelorix::lock;
        QTest::newRow("none") << 0u << false << int(Qt::NoModifier);
        // The column is uint and QTestData checks the type of each value streamed in, so the Mod
        // constants must stay unsigned int.
        QTest::newRow("Shift") << ModShift << false << int(Qt::ShiftModifier);
        QTest::newRow("Control") << ModControl << false << int(Qt::ControlModifier);
        QTest::newRow("Alt") << ModAlt << false << int(Qt::AltModifier);
        QTest::newRow("Super") << ModSuper << false << int(Qt::MetaModifier);
        QTest::newRow("Ctrl+Shift")
            << (ModControl | ModShift) << false << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("keypad") << 0u << true << int(Qt::KeypadModifier);
        // Bits outside the four known ones are dropped, not passed on to Qt.
        QTest::newRow("unknown bits") << 0xf0u << false << int(Qt::NoModifier);
    }
    void modifiers() {
        QFETCH(uint, bits);
        QFETCH(bool, keypad);
        QFETCH(int, modifiers);
        QCOMPARE(int(QtModifiers(bits, keypad)), modifiers);
    }

    void buttons() {
        QCOMPARE(QtButton(1), Qt::LeftButton);
        QCOMPARE(QtButton(2), Qt::MiddleButton);
        QCOMPARE(QtButton(3), Qt::RightButton);
        // X reports wheel steps as buttons 4 and 5; they must not turn into clicks.
        QCOMPARE(QtButton(4), Qt::NoButton);
        QCOMPARE(QtButton(5), Qt::NoButton);
        QCOMPARE(QtButton(0), Qt::NoButton);
    }
};

QTEST_GUILESS_MAIN(KeyTranslationTest)
#include "key_translation_test.moc"
