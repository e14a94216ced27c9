#pragma once
// When the X server has finished reading each band of the window's image that was flushed.
//
// The window's image is shared with the X server, so a frame may be drawn into a part of it only
// once the server has copied out what was flushed from there before. Waiting for all of a
// full-screen flush (tens of megabytes, copied by the server on one core) before drawing anything
// makes a frame cost the server's copy plus the drawing. Flushed band by band, each band followed
// by a request with a reply (a fence), a band can be drawn as soon as the server has answered its
// fence, while the server still copies the bands below.
#include <QRect>

#include <deque>
#include <memory>

namespace pelorix {

// The requests the fences need; the X connection's in the program, a fake in tests.
class FenceChannel {
  public:
    virtual ~FenceChannel() = default;
    // Sends a request with a reply; returns its sequence number.
    virtual unsigned int send() = 0;
    // Waits for the reply to request `sequence`: the server has handled all requests before it.
    virtual void wait(unsigned int sequence) = 0;
    // The reply to `sequence` is not wanted.
    virtual void discard(unsigned int sequence) = 0;
    // Sends what is queued.
    virtual void flush() = 0;
};

class ServerFences {
  public:
    // For the application's X connection; null when its windows are not on an X server.
    static std::unique_ptr<ServerFences> ForApplication();

    explicit ServerFences(std::unique_ptr<FenceChannel> channel);
    ~ServerFences();
    ServerFences(const ServerFences&) = delete;
    ServerFences& operator=(const ServerFences&) = delete;

    // Right after `band` (the window's device pixels) was flushed.
    void fence(const QRect& band);
    // After the last fence of a frame: sends them.
    void send();
    // Before drawing a frame. When anything but the fences went to the server since the last
    // one (another paint's flush, say), waits for the server to finish everything.
    void beginFrame();
    // Waits until the server has read every flushed band that meets `area`.
    void waitFor(const QRect& area);

  private:
    struct Fence {
        QRect band;
        unsigned int sequence;
    };
    void waitAll();
    std::unique_ptr<FenceChannel> channel_;
    std::deque<Fence> fences_;
};

} // namespace pelorix
