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

int OnUnlock(sd_bus_message* message, void* self, sd_bus_error*) {
    static_cast<LogindUnlock*>(self)->Heard(message);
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
    // The sender is checked in OnUnlock against the name's current owner, not left to the
    // match: a match on a well-known sender name is only as good as the bus's routing.
    r = sd_bus_match_signal(watch->bus_, &watch->match_, nullptr, watch->path_.c_str(),
                            SessionInterface, "Unlock", &OnUnlock, watch.get());
    if (r < 0)
        return nullptr;
    return watch;
}

LogindUnlock::~LogindUnlock() {
    sd_bus_slot_unref(match_);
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
            bus_ = sd_bus_flush_close_unref(bus_);
            break;
        }
        if (r == 0)
            break;
    }
    return accepted_ > 0;
}

bool LogindUnlock::FromLogind(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    const char* path = sd_bus_message_get_path(message);
    if (!sender || !path || path_ != path)
        return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* owner = nullptr;
    const int r =
        sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s", LogindName);
    const bool ours = r >= 0 && sd_bus_message_read(reply, "s", &owner) >= 0 && owner &&
                      std::strcmp(owner, sender) == 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return ours;
}

void LogindUnlock::Heard(sd_bus_message* message) {
    if (FromLogind(message)) {
        ++accepted_;
    } else if (!strangerSaid_) {
        // Said once: any client of the bus can send these, as often as it likes.
        strangerSaid_ = true;
        const char* sender = sd_bus_message_get_sender(message);
        std::fprintf(stderr,
                     "pelorix-lock: ignored an Unlock for this session from %s, which is not "
                     "logind\n",
                     sender ? sender : "an unknown sender");
    }
}

} // namespace pelorix::lock
