#include "lock/logind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

namespace pelorix::lock {

namespace {

constexpr char LogindName[] = "org.freedesktop.login1";
constexpr char SessionInterface[] = "org.freedesktop.login1.Session";

std::string OwnSession() {
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id)
        return id;
    char* id = nullptr;
    if (sd_pid_get_session(0, &id) < 0 || !id)
        return {};
    std::string session(id);
    std::free(id);
    return session;
}

constexpr char BusName[] = "org.freedesktop.DBus";

int OnUnlock(sd_bus_message* message, void* self, sd_bus_error*) {
    static_cast<LogindUnlock*>(self)->Heard(message);
    return 0;
}

int OnOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    static_cast<LogindUnlock*>(self)->OwnerChanged(message);
    return 0;
}

} // namespace

std::unique_ptr<LogindUnlock> LogindUnlock::Open() {
    const std::string session = OwnSession();
    if (session.empty())
        return nullptr;
    return Open(session, {});
}

std::unique_ptr<LogindUnlock> LogindUnlock::Open(const std::string& session,
                                                 const std::string& address) {
    std::unique_ptr<LogindUnlock> watch(new LogindUnlock);
    // logind's object of a session: its id escaped as sd-bus (and logind) escape path labels.
    char* path = nullptr;
    if (sd_bus_path_encode("/org/freedesktop/login1/session", session.c_str(), &path) < 0)
        return nullptr;
    watch->path_ = path;
    std::free(path);

    int r = 0;
    if (address.empty()) {
        r = sd_bus_open_system(&watch->bus_);
    } else {
        r = sd_bus_new(&watch->bus_);
        if (r >= 0)
            r = sd_bus_set_address(watch->bus_, address.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client(watch->bus_, 1);
        if (r >= 0)
            r = sd_bus_start(watch->bus_);
    }
    if (r < 0) {
        watch->bus_ = sd_bus_unref(watch->bus_);
        return nullptr;
    }
    // The few questions asked here come before the lock is set up: a bus that does not answer
    // must not hold it up for sd-bus's usual 25 s.
    sd_bus_set_method_call_timeout(watch->bus_, 500'000);
    // Who owns logind's name is followed from the bus's own NameOwnerChanged, which comes in
    // order with the owner's signals (an Unlock sent just before logind's end still counts,
    // one sent by the next owner is judged by that owner); the match is set before the first
    // question, so no change falls between the two.
    const std::string ownerRule = std::string("type='signal',sender='") + BusName +
                                  "',path='/org/freedesktop/DBus',interface='" + BusName +
                                  "',member='NameOwnerChanged',arg0='" + LogindName + "'";
    r = sd_bus_add_match(watch->bus_, &watch->ownerMatch_, ownerRule.c_str(), &OnOwnerChanged,
                         watch.get());
    if (r < 0)
        return nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* owner = nullptr;
    if (sd_bus_call_method(watch->bus_, BusName, "/org/freedesktop/DBus", BusName, "GetNameOwner",
                           &error, &reply, "s", LogindName) >= 0 &&
        sd_bus_message_read(reply, "s", &owner) >= 0 && owner)
        watch->owner_ = owner;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    // The sender is checked in Heard against that owner, not left to a match on the
    // well-known name.
    r = sd_bus_match_signal(watch->bus_, &watch->match_, nullptr, watch->path_.c_str(),
                            SessionInterface, "Unlock", &OnUnlock, watch.get());
    if (r < 0)
        return nullptr;
    return watch;
}

LogindUnlock::~LogindUnlock() {
    sd_bus_slot_unref(match_);
    sd_bus_slot_unref(ownerMatch_);
    sd_bus_flush_close_unref(bus_);
}

int LogindUnlock::Fd() const {
    return bus_ ? sd_bus_get_fd(bus_) : -1;
}

short LogindUnlock::Events() const {
    const int events = bus_ ? sd_bus_get_events(bus_) : 0;
    return static_cast<short>(events > 0 ? events : 0);
}

bool LogindUnlock::Process() {
    while (bus_) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            // The bus has gone (a restart of dbus): the lock goes on without this way back.
            std::fprintf(stderr, "pelorix-lock: lost the system bus; logind's Unlock no longer "
                                 "reaches the lock\n");
            match_ = sd_bus_slot_unref(match_);
            ownerMatch_ = sd_bus_slot_unref(ownerMatch_);
            bus_ = sd_bus_flush_close_unref(bus_);
            break;
        }
        if (r == 0)
            break;
    }
    return accepted_ > 0;
}

void LogindUnlock::OwnerChanged(sd_bus_message* message) {
    // Only the bus itself speaks as org.freedesktop.DBus; a client's look-alike has its own
    // unique name as sender.
    const char* sender = sd_bus_message_get_sender(message);
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (!sender || std::strcmp(sender, BusName) != 0 ||
        sd_bus_message_read(message, "sss", &name, &before, &after) < 0 || !name || !after ||
        std::strcmp(name, LogindName) != 0)
        return;
    owner_ = after;
}

void LogindUnlock::Heard(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    const char* path = sd_bus_message_get_path(message);
    if (sender && path && path_ == path && !owner_.empty() && owner_ == sender) {
        ++accepted_;
    } else if (!strangerSaid_) {
        // Said once: any client of the bus can send these, as often as it likes.
        strangerSaid_ = true;
        std::fprintf(stderr,
                     "pelorix-lock: ignored an Unlock for this session from %s, which is not "
                     "logind\n",
                     sender ? sender : "an unknown sender");
    }
}

} // namespace pelorix::lock
