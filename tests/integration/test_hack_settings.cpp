// The daemon's settings file must offer exactly what the command line takes: every value its
// widgets can produce parses, and one step outside a range does not.
#include "integration/command_line.h"
#include "integration/hack_settings.h"
#include "show/effect_catalogue.h"

#include <QSettings>
#include <QXmlStreamReader>
#include <QtTest>

using namespace pelorix;

namespace {

// Turns each widget of the daemon's settings XML into the arguments it would produce and runs them
// through ParseCommandLine(). Read() collects the XML into a HackFile, and Parse() joins that
// file's fixed command with one widget's arguments, much as the daemon would start the program.
// The tests then compare the parsed overrides with the widget's range, with the shipped settings
// file and with the effect catalogue, so a change to one of these without the others fails here.
StartRequest Parse(const QString& command, const QString& arguments) {
    QStringList args{QStringLiteral("pelorix")};
    // A plain split at spaces knows no quoting, so it suits only arguments without spaces inside.
    // Empty parts are dropped, so an empty argument string adds nothing.
    args += command.split(u' ', Qt::SkipEmptyParts);
    args += arguments.split(u' ', Qt::SkipEmptyParts);
    return ParseCommandLine(args, QString());
}

// A slider: arg is an option with a % where the chosen value goes.
struct Number {
    QString id, arg;
    int low = 0, high = 0, defaultValue = 0;
};

struct HackFile {
    QString name, command;
    QList<Number> numbers;
    QList<QPair<QString, QString>> options;    // the effects: label, arg-set ("" for none)
    QList<QPair<QString, QString>> fitOptions; // the stage's size, likewise
};

HackFile Read(const QByteArray& xml) {
    HackFile file;
    QXmlStreamReader reader(xml);
    // The id of the select opened last. It is not cleared at the closing tag, so an option is
    // filed under the nearest select before it.
    QString select;
    // readNextStartElement() also returns false at a closing tag, so atEnd() decides whether the
    // loop is over and isStartElement() skips the closing tags. That way elements at any depth are
    // visited in document order. After a syntax error atEnd() is true, so the loop stops there as
    // well.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement())
            continue;
        const auto a = reader.attributes();
        const auto name = reader.name();
        if (name == QLatin1String("screensaver"))
            file.name = a.value("name").toString();
        else if (name == QLatin1String("command"))
            file.command = a.value("arg").toString();
        else if (name == QLatin1String("number"))
            file.numbers.append({a.value("id").toString(), a.value("arg").toString(),
                                 a.value("low").toInt(), a.value("high").toInt(),
                                 a.value("default").toInt()});
        else if (name == QLatin1String("select"))
            select = a.value("id").toString();
        else if (name == QLatin1String("option"))
            (select == QLatin1String("fit-screen") ? file.fitOptions : file.options)
                .append({a.value("_label").toString(), a.value("arg-set").toString()});
    }
    // This only warns and returns what was read so far, so wellFormed() has to be the test that
    // fails on broken XML.
    if (reader.hasError())
        qWarning() << reader.errorString();
    return file;
}

} // namespace

class TestHackSettings : public QObject {
    Q_OBJECT
  private slots:
    void wellFormed();
    void numbersMatchTheCommandLine();
    void defaultsAreTheShippedSettings();
    void effectsByName();
    void fitScreenChoices();
};

void TestHackSettings::wellFormed() {
    QXmlStreamReader reader(HackSettingsXml());
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    const HackFile file = Read(HackSettingsXml());
    QCOMPARE(file.name, QStringLiteral("pelorix"));
    // The command must parse without any widget's help, since widgets left alone add nothing to
    // it.
    const StartRequest request = Parse(file.command, QString());
    QCOMPARE(request.mode, StartMode::Embedded);
    QVERIFY(request.root);
}

void TestHackSettings::numbersMatchTheCommandLine() {
    const HackFile file = Read(HackSettingsXml());
    QCOMPARE(file.numbers.size(), 3);
    for (const Number& number : file.numbers) {
        QVERIFY2(number.arg.endsWith(QLatin1String(" %")), qPrintable(number.arg));
        for (int value : {number.low, number.defaultValue, number.high}) {
            const StartRequest request =
                Parse(file.command, QString(number.arg).replace(u'%', QString::number(value)));
            QCOMPARE(request.mode, StartMode::Embedded);
            const OverrideOption* option = nullptr;
            // Taken by reference so that &o points into the table itself; a copy would be gone
            // after its pass and leave option dangling.
            for (const auto& o : OverrideOptions)
                if (number.id == QLatin1String(o.name))
                    option = &o;
            QVERIFY2(option, qPrintable(number.id));
            // The table entry holds a pointer to member, which picks the one override this widget
            // sets. An override left unset is nullopt and fails here too, even for the value 0.
            QCOMPARE(request.overrides.*option->field, std::optional<qint16>(value));
        }
        for (int value : {number.low - 1, number.high + 1}) {
            const StartRequest request =
                Parse(file.command, QString(number.arg).replace(u'%', QString::number(value)));
            QVERIFY2(request.mode == StartMode::Error, qPrintable(number.arg));
        }
    }
}

void TestHackSettings::defaultsAreTheShippedSettings() {
    // A slider left at its default passes nothing, so the default shown must be what the
    // shipped settings file gives.
    const QString source = qEnvironmentVariable("PELORIX_SOURCE_DIR");
    QSettings ini(source + QStringLiteral("/resources/PELORIX.ini"), QSettings::IniFormat);
    // QSettings reports no error for a file that does not exist, so a wrong source folder only
    // shows at the isValid() check below.
    QVERIFY(ini.status() == QSettings::NoError);
    const QMap<QString, QString> keys{{QStringLiteral("delay"), QStringLiteral("TmrSpeed")},
                                      {QStringLiteral("grain"), QStringLiteral("EffGrain")},
                                      {QStringLiteral("speed"), QStringLiteral("EffSpeed")}};
    const HackFile file = Read(HackSettingsXml());
    for (const Number& number : file.numbers) {
        // A const QMap gives an empty string for an unknown key, so a new slider without an entry
        // in keys is caught here by its own id.
        QVERIFY2(keys.contains(number.id), qPrintable(number.id));
        const QVariant shipped = ini.value(QStringLiteral("PELORIX/") + keys[number.id]);
        // toInt() turns a missing value into 0, which would match a slider whose default is 0.
        QVERIFY2(shipped.isValid(), qPrintable(keys[number.id]));
        QCOMPARE(number.defaultValue, shipped.toInt());
    }
}

void TestHackSettings::effectsByName() {
    const HackFile file = Read(HackSettingsXml());
    // One entry leads the list before the effects, so effect 0 stands at index 1 and effect n at n
    // + 1.
    QCOMPARE(file.options.size(), EffectCount + 1);
    // The first entry leaves the setup's choice alone.
    QCOMPARE(file.options[0].second, QString());
    // Unset and not 0, because 0 already selects the first effect.
    QCOMPARE(Parse(file.command, QString()).overrides.effectNum, std::nullopt);
    for (int effect = 0; effect < EffectCount; ++effect) {
        const auto& [label, argSet] = file.options[effect + 1];
        QCOMPARE(label, EffectName(effect));
        QCOMPARE(Parse(file.command, argSet).overrides.effectNum,
                 std::optional<qint16>(static_cast<qint16>(effect)));
    }
}

// The setup's choice (no option), or either size for the daemon's show.
void TestHackSettings::fitScreenChoices() {
    const HackFile file = Read(HackSettingsXml());
    QCOMPARE(file.fitOptions.size(), 3);
    QList<std::optional<QString>> parsed;
    for (const auto& [label, argSet] : file.fitOptions) {
        const StartRequest request = Parse(file.command, argSet);
        QCOMPARE(request.mode, StartMode::Embedded);
        parsed << request.overrides.fitScreen;
    }
    // Compared as one list, so the order of the three choices counts as well as their values.
    QCOMPARE(parsed, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("True"),
                                                    QStringLiteral("False")}));
}

QTEST_GUILESS_MAIN(TestHackSettings)
#include "test_hack_settings.moc"
