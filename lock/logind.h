#pragma once
// logind's Unlock for the guard's own session (`loginctl unlock-session`, or a desktop's own
// unlock): one of the ways back into a session whose show cannot start. Only the signal from
// the owner of the bus name org.freedesktop.login1, for this session's object, counts.
#include <memory>
#include <string>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace pelorix::lock {

class LogindUnlock {
  public:
    // On the system bus (DBUS_SYSTEM_BUS_ADDRESS where set), for the session named by
    // XDG_SESSION_ID or else the one this process belongs to. Null without a session or a bus:
    // the lock then works without this way back.
    static std::unique_ptr<LogindUnlock> Open();
    // The same for a given session on the bus at `address` (empty: the system bus).
    static std::unique_ptr<LogindUnlock> Open(const std::string& session,
                                              const std::string& address);
    ~LogindUnlock();
    LogindUnlock(const LogindUnlock&) = delete;
    LogindUnlock& operator=(const LogindUnlock&) = delete;

    int Fd() const;
    // What to poll the descriptor for.
    short Events() const;
    // Handles what the bus sent, without blocking. True once logind has asked to unlock this
    // session. False for good once the bus has gone.
    bool Process();
    bool Connected() const { return bus_ != nullptr; }
    // How many of logind's Unlocks for this session have come.
    int Accepted() const { return accepted_; }

    // From the bus: an Unlock for this session's object, from any sender.
    void Heard(sd_bus_message* message);
    // From the bus: org.freedesktop.login1 has a new owner (or none).
    void OwnerChanged(sd_bus_message* message);

  private:
    LogindUnlock() = default;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    sd_bus_slot* ownerMatch_ = nullptr;
    // The unique name that owns org.freedesktop.login1 now, as the bus has told us in order
    // with the signals; empty while nobody does.
    std::string owner_;
    std::string path_;
    int accepted_ = 0;
    bool strangerSaid_ = false;
};

} // namespace pelorix::lock
