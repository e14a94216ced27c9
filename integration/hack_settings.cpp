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

// The switches: as the setup chose them (no option), or on or off for the daemon's show.
struct SwitchChoice {
    const char* option; // as in SwitchOptions
    const char* idPrefix;
    const char* setupLabel;
    const char* onLabel;
    const char* offLabel;
};

constexpr SwitchChoice Switches[] = {
    {FitScreenOption, "fit", "Picture size chosen in the setup", "Pictures fit the screen",
     "Pictures at 640 x 480"},
    {"random-effect", "random", "Random effect as chosen in the setup",
     "A random effect for every picture", "The chosen effect for every picture"},
    {"pan-zoom", "pan", "Pan and zoom as chosen in the setup", "Photos at rest pan and zoom",
     "Photos at rest stay still"},
};

void WriteSwitch(QXmlStreamWriter& xml, const SwitchChoice& choice) {
    const QString prefix = QString::fromLatin1(choice.idPrefix);
    const QString arg = QStringLiteral("--%1 %2").arg(QLatin1String(choice.option));
    xml.writeStartElement(QStringLiteral("select"));
    xml.writeAttribute(QStringLiteral("id"), QString::fromLatin1(choice.option));
    const struct {
        const char* id;
        const char* label;
        const char* value;
    } options[] = {{"setup", choice.setupLabel, nullptr},
                   {"on", choice.onLabel, "True"},
                   {"off", choice.offLabel, "False"}};
    for (const auto& option : options) {
        xml.writeEmptyElement(QStringLiteral("option"));
        xml.writeAttribute(QStringLiteral("id"), prefix + u'-' + QLatin1String(option.id));
        xml.writeAttribute(QStringLiteral("_label"), QString::fromLatin1(option.label));
        if (option.value)
            xml.writeAttribute(QStringLiteral("arg-set"), arg.arg(QLatin1String(option.value)));
    }
    xml.writeEndElement();
}

// The daemon's file widget: a text box and a chooser of files, so a picture in the folder
// names the folder as well. Left empty it passes nothing, and the setup's folder plays. The
// daemon puts the text in double quotes (with $, ! and " escaped) when it holds a blank or
// another character its shell would take apart.
void WriteFolder(QXmlStreamWriter& xml) {
    xml.writeEmptyElement(QStringLiteral("file"));
    xml.writeAttribute(QStringLiteral("id"), QString::fromLatin1(FolderOption));
    xml.writeAttribute(QStringLiteral("_label"), QStringLiteral("Picture folder"));
    xml.writeAttribute(QStringLiteral("arg"),
                       QStringLiteral("--%1 %").arg(QLatin1String(FolderOption)));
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
    xml.writeAttribute(QStringLiteral("arg"), QStringLiteral("--root"));
    WriteFolder(xml);
    WriteSlider(xml, Sliders[0]);
    WriteEffects(xml);
    WriteSwitch(xml, Switches[1]);
    WriteSlider(xml, Sliders[1]);
    WriteSlider(xml, Sliders[2]);
    WriteSwitch(xml, Switches[0]);
    WriteSwitch(xml, Switches[2]);
    xml.writeTextElement(
        QStringLiteral("_description"),
        QStringLiteral("A slide show of your own photos, from the picture folder chosen here or "
                       "in the Pelorix setup (pelorix /C) and its subfolders, or of the pictures "
                       "that ship with the program when no folder is chosen or the folder holds "
                       "none; each picture comes and goes with a transition effect. Settings "
                       "left at their defaults come from the Pelorix setup; the password "
                       "protection of the setup does not apply here, the screen-saver daemon "
                       "locks the screen."));
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace pelorix
