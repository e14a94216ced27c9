#include "show/caps_lock_notice.h"

#include <QGuiApplication>

#ifdef PELORIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <xcb/xcb.h>
#endif

namespace pelorix {

namespace {

#ifdef PELORIX_HAVE_XCB
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The layout field of the root window's _XKB_RULES_NAMES (rules, model, layout, variant and
// options, each ended by a NUL).
QString RulesLayouts(xcb_connection_t* c, xcb_window_t root) {
    constexpr std::string_view Name = "_XKB_RULES_NAMES";
    XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(Name.size()), Name.data()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    XcbReply<xcb_get_property_reply_t> names(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr),
        &std::free);
    if (!names || names->format != 8)
        return {};
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(names.get())),
                           xcb_get_property_value_length(names.get()));
    const QList<QByteArray> fields = value.split('\0');
    return fields.size() > 2 ? QString::fromLatin1(fields[2]) : QString();
}
#endif

} // namespace

CapsLockNotice& CapsLockNotice::instance() {
    static CapsLockNotice* notice = new CapsLockNotice; // lives as long as the process
    return *notice;
}

void CapsLockNotice::report(bool capsLock, const QString& layout) {
    if (capsLock == capsLock_ && layout == layout_)
        return;
    capsLock_ = capsLock;
    layout_ = layout;
    emit changed();
}

void CapsLockNotice::reportKey(bool capsLockKey, bool pressed, bool capsBefore,
                               const QString& layout) {
    if (!capsLockKey) {
        report(capsBefore, layout);
    } else if (pressed) {
        pressFoundLocked_ = capsBefore;
        report(true, layout);
    } else {
        report(!pressFoundLocked_, layout);
    }
}

void CapsLockNotice::query() {
#ifdef PELORIX_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The pointer's state holds the keyboard's modifiers and, for a client that speaks XKB
    // (Qt does), the group in bits 13 and 14.
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    if (!pointer)
        return;
    const int group = (pointer->mask >> 13) & 3;
    report((pointer->mask & XCB_MOD_MASK_LOCK) != 0, LayoutOf(RulesLayouts(c, root), group));
#endif
}

QString CapsLockNotice::TextFor(bool capsLock, const QString& layout) {
    if (!capsLock)
        return {};
    const QString notice = QStringLiteral("Caps Lock is on");
    return layout.isEmpty() ? notice : notice + QStringLiteral(" (%1)").arg(layout);
}

QString CapsLockNotice::LayoutOf(const QString& rulesLayouts, int group) {
    const QStringList layouts = rulesLayouts.split(QLatin1Char(','));
    if (layouts.size() < 2 || group < 0 || group >= layouts.size())
        return {};
    // "de(nodeadkeys)" is the layout de.
    const QString& layout = layouts[group];
    return layout.left(layout.indexOf(QLatin1Char('('))).trimmed();
}

} // namespace pelorix
