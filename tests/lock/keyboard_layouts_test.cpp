// The layouts' short names the guard puts into its key messages: from an X server's rules
// names, from the group descriptions of a keymap as compositors hand it out (compiled here by
// xkbcommon from rule names, as they compile theirs), and into the key.
#include "lock/keyboard_layouts.h"

#include <QTest>
#include <xkbcommon/xkbcommon.h>

using namespace pelorix::lock;

using Names = std::vector<std::string>;
Q_DECLARE_METATYPE(Names)

namespace {

// The group descriptions of a keymap compiled as a compositor compiles the one it sends.
Names Descriptions(const char* layouts, const char* variants = "") {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layouts, variants, ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    Names descriptions;
    for (xkb_layout_index_t i = 0; keymap && i < xkb_keymap_num_layouts(keymap); ++i) {
        const char* name = xkb_keymap_layout_get_name(keymap, i);
        descriptions.emplace_back(name ? name : "");
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return descriptions;
}

} // namespace

class KeyboardLayoutsTest : public QObject {
    Q_OBJECT
  private slots:
    void fromRules_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Names>("layouts");
        QTest::newRow("one") << "us" << Names{"us"};
        QTest::newRow("two") << "us,de" << Names{"us", "de"};
        QTest::newRow("variants") << "de(nodeadkeys),fr(azerty)" << Names{"de", "fr"};
        QTest::newRow("none") << "" << Names{};
    }
    void fromRules() {
        QFETCH(QString, field);
        QFETCH(Names, layouts);
        QCOMPARE(LayoutsFromRules(field.toStdString()), layouts);
    }

    // A keymap as a compositor compiles and sends it describes its groups; xkeyboard-config's
    // own list names them.
    void fromACompositorsKeymap_data() {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<QString>("variants");
        QTest::addColumn<Names>("names");
        QTest::newRow("us") << "us"
                            << "" << Names{"us"};
        QTest::newRow("us,de") << "us,de"
                               << "" << Names{"us", "de"};
        QTest::newRow("three, with variants") << "de,us,fr"
                                              << "nodeadkeys,,azerty" << Names{"de", "us", "fr"};
    }
    void fromACompositorsKeymap() {
        QFETCH(QString, layouts);
        QFETCH(QString, variants);
        QFETCH(Names, names);
        if (SystemLayoutList().empty())
            QSKIP("no xkeyboard-config list on this system");
        const Names descriptions = Descriptions(qPrintable(layouts), qPrintable(variants));
        QCOMPARE(descriptions.size(), names.size());
        QCOMPARE(LayoutsFromDescriptions(descriptions, SystemLayoutList()), names);
    }

    void fromDescriptions_data() {
        QTest::addColumn<Names>("descriptions");
        QTest::addColumn<Names>("names");
        QTest::newRow("layouts") << Names{"German", "English (US)"} << Names{"de", "us"};
        QTest::newRow("a variant") << Names{"German (no dead keys)"} << Names{"de"};
        QTest::newRow("unknown") << Names{"Klingon", ""} << Names{"", ""};
        // A model's description is no layout.
        QTest::newRow("a model") << Names{"Generic 105-key PC"} << Names{""};
    }
    void fromDescriptions() {
        QFETCH(Names, descriptions);
        QFETCH(Names, names);
        const std::string_view list = "! model\n"
                                      "  pc105           Generic 105-key PC\n"
                                      "\n"
                                      "! layout\n"
                                      "  us              English (US)\n"
                                      "  de              German\n"
                                      "\n"
                                      "! variant\n"
                                      "  nodeadkeys      de: German (no dead keys)\n"
                                      "\n"
                                      "! option\n"
                                      "  grp             Switching to another layout\n";
        QCOMPARE(LayoutsFromDescriptions(descriptions, list), names);
    }

    void intoTheKey_data() {
        QTest::addColumn<Names>("layouts");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("layout");
        QTest::newRow("second of two") << Names{"us", "de"} << 1 << "de";
        QTest::newRow("first of two") << Names{"us", "de"} << 0 << "us";
        QTest::newRow("only one: not named") << Names{"us"} << 0 << "";
        QTest::newRow("group beyond the layouts") << Names{"us", "de"} << 2 << "";
        QTest::newRow("name too long") << Names{"us", "abcdefgh"} << 1 << "";
        QTest::newRow("longest that fits") << Names{"us", "abcdefg"} << 1 << "abcdefg";
    }
    void intoTheKey() {
        QFETCH(Names, layouts);
        QFETCH(int, group);
        QFETCH(QString, layout);
        Key key{};
        std::memset(key.layout, 'x', sizeof key.layout); // an earlier key's leftovers
        SetKeyLayout(key, layouts, static_cast<std::uint32_t>(group));
        QVERIFY(std::memchr(key.layout, '\0', sizeof key.layout) != nullptr);
        QCOMPARE(QString::fromLatin1(key.layout), layout);
    }
};

QTEST_GUILESS_MAIN(KeyboardLayoutsTest)
#include "keyboard_layouts_test.moc"
