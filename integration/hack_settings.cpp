/*
 * Produces the XML from which the screen-saver daemon builds its settings page for this program.
 * HackSettingsXml passes one stream writer through the helpers, each of which appends its widget
 * at the current position, so the order of the calls is the order of the widgets. Option names and
 * ranges come from OverrideOptions, which the command-line parser uses too, so the daemon cannot
 * offer a numeric value the program would refuse.
 */
#include "integration/hack_settings.h"

#include "integration/command_line.h"
#include "show/effect_catalogue.h"

#include <QXmlStreamWriter>
#include <cstring>

namespace pelorix {

namespace {

// The daemon's widgets for the numeric options; the defaults are those of the shipped settings
// file. The daemon leaves an option at its default off the command line, so the settings file
// (written by "pelorix /C") then decides.
struct Slider {
    // Has to be the name of a row in OverrideOptions, where the range is looked up.
    const char* name;
    const char* label;
    const char* lowLabel;
    const char* highLabel;
    // Has to lie within that row's range, as 5 does in 1 to 20 for the delay.
    int defaultValue;
};

// The effect number is missing here because it is offered as a list of names. HackSettingsXml
// picks these rows by index, so changing their order changes which slider goes where.
constexpr Slider Sliders[] = {
    {"delay", "Display time", "1 second", "20 seconds", 5},
    {"grain", "Effect grain", "Fine", "Coarse", 10},
    {"speed", "Effect speed", "Short", "Long", 10},
};

const OverrideOption& Option(const char* name) {
    for (const auto& option : OverrideOptions)
        if (std::strcmp(option.name, name) == 0)
            return option;
    // The callers pass fixed names that are in the table. A misspelt one would be undefined
    // behaviour, not an error message.
    Q_UNREACHABLE();
}

void WriteSlider(QXmlStreamWriter& xml, const Slider& slider) {
    const OverrideOption& option = Option(slider.name);
    // The attributes written next belong to this element until another element is started or
    // ended, so they must follow directly.
    xml.writeEmptyElement(QStringLiteral("number"));
    xml.writeAttribute(QStringLiteral("id"), QString::fromLatin1(option.name));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("slider"));
    // Only %1 is filled in. The lone "%" is no placeholder to Qt and stays in the text, giving
    // "--delay %", where the daemon puts the slider's value.
    xml.writeAttribute(QStringLiteral("arg"), QStringLiteral("--%1 %").arg(option.name));
    xml.writeAttribute(QStringLiteral("_label"), QString::fromLatin1(slider.label));
    xml.writeAttribute(QStringLiteral("_low-label"), QString::fromLatin1(slider.lowLabel));
    xml.writeAttribute(QStringLiteral("_high-label"), QString::fromLatin1(slider.highLabel));
    xml.writeAttribute(QStringLiteral("low"), QString::number(option.low));
    xml.writeAttribute(QStringLiteral("high"), QString::number(option.high));
    xml.writeAttribute(QStringLiteral("default"), QString::number(slider.defaultValue));
}

// The effects by name, as the setup dialog lists them; the first entry passes no option, so
// the effect chosen in the setup dialog plays.
void WriteEffects(QXmlStreamWriter& xml) {
    const OverrideOption& option = Option("effect");
    xml.writeStartElement(QStringLiteral("select"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("effect"));
    xml.writeEmptyElement(QStringLiteral("option"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("effect-setup"));
    xml.writeAttribute(QStringLiteral("_label"), QStringLiteral("Effect chosen in the setup"));
    // Both ends are included: 0 to 113 makes 114 entries, and EffectName is asked for each of
    // them.
    for (int effect = option.low; effect <= option.high; ++effect) {
        xml.writeEmptyElement(QStringLiteral("option"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("effect-%1").arg(effect));
        xml.writeAttribute(QStringLiteral("_label"), EffectName(effect));
        // Effect 7, for example, gets "--effect 7", which the command line reads back as that
        // number.
        xml.writeAttribute(QStringLiteral("arg-set"),
                           QStringLiteral("--%1 %2").arg(option.name).arg(effect));
    }
    // Closes the select; the options inside were written as empty elements and need no end of
    // their own.
    xml.writeEndElement();
}

// The stage's size: as the setup chose it, or fixed either way for the daemon's show.
void WriteFitScreen(QXmlStreamWriter& xml) {
    // Filled in two steps: this one replaces %1 and leaves "--fit-screen %2", and the loop below
    // puts True or False in place of %2.
    const QString arg = QStringLiteral("--%1 %2").arg(QLatin1String(FitScreenOption));
    xml.writeStartElement(QStringLiteral("select"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("fit-screen"));
    const struct {
        const char* id;
        const char* label;
        const char* value;
    } options[] = {{"fit-setup", "Picture size chosen in the setup", nullptr},
                   {"fit-on", "Pictures fit the screen", "True"},
                   {"fit-off", "Pictures at 640 x 480", "False"}};
    for (const auto& option : options) {
        xml.writeEmptyElement(QStringLiteral("option"));
        xml.writeAttribute(QStringLiteral("id"), QString::fromLatin1(option.id));
        xml.writeAttribute(QStringLiteral("_label"), QString::fromLatin1(option.label));
        // The first entry has no value and so passes no option, which leaves the choice to the
        // settings file.
        if (option.value)
            xml.writeAttribute(QStringLiteral("arg-set"), arg.arg(QLatin1String(option.value)));
    }
    xml.writeEndElement();
}

} // namespace

QByteArray HackSettingsXml() {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("screensaver"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("pelorix"));
    xml.writeAttribute(QStringLiteral("_label"), QStringLiteral("Pelorix"));
    xml.writeEmptyElement(QStringLiteral("command"));
    // Always passed, whatever the widgets say: it is what asks the program to play inside a window
    // instead of opening its own.
    xml.writeAttribute(QStringLiteral("arg"), QStringLiteral("--root"));
    // The effect list goes between the delay and the other two sliders, hence the separate calls
    // by index.
    WriteSlider(xml, Sliders[0]);
    WriteEffects(xml);
    WriteSlider(xml, Sliders[1]);
    WriteSlider(xml, Sliders[2]);
    WriteFitScreen(xml);
    xml.writeTextElement(
        QStringLiteral("_description"),
        QStringLiteral("A slide show of seventeen pictures that come and go with transition "
                       "effects. Settings left at their defaults come from the Pelorix setup "
                       "(pelorix /C); the password protection of the setup does not apply here, "
                       "the screen-saver daemon locks the screen."));
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace pelorix
