#include "imagecontrol/server_fences.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace pelorix {

namespace {

// GetInputFocus is the cheapest request with a reply, the one a plain round trip uses.
class XcbFenceChannel final : public FenceChannel {
  public:
    explicit XcbFenceChannel(xcb_connection_t* connection) : connection_(connection) {}
    unsigned int send() override { return xcb_get_input_focus(connection_).sequence; }
    void wait(unsigned int sequence) override {
        std::free(xcb_get_input_focus_reply(connection_, {sequence}, nullptr));
    }
    void discard(unsigned int sequence) override { xcb_discard_reply(connection_, sequence); }
    void flush() override { xcb_flush(connection_); }

  private:
    xcb_connection_t* connection_;
};

} // namespace

std::unique_ptr<ServerFences> ServerFences::ForApplication() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    return std::make_unique<ServerFences>(std::make_unique<XcbFenceChannel>(connection));
}

ServerFences::ServerFences(std::unique_ptr<FenceChannel> channel) : channel_(std::move(channel)) {}

ServerFences::~ServerFences() {
    for (const Fence& fence : fences_)
        channel_->discard(fence.sequence);
}

void ServerFences::fence(const QRect& band) {
    fences_.push_back({band, channel_->send()});
}

void ServerFences::send() {
    channel_->flush();
}

void ServerFences::beginFrame() {
    const unsigned int probe = channel_->send();
    if (!fences_.empty() && probe == fences_.back().sequence + 1) {
        channel_->discard(probe);
        return;
    }
    // Something else went out after the fences (or there are none): only a round trip tells
    // when the server is done with it.
    waitAll();
    channel_->wait(probe);
}

void ServerFences::waitFor(const QRect& area) {
    std::size_t through = 0;
    for (std::size_t i = 0; i < fences_.size(); ++i)
        if (fences_[i].band.intersects(area))
            through = i + 1;
    // The replies come in the order of the requests: the earlier fences are answered already.
    for (std::size_t i = 0; i < through; ++i) {
        channel_->wait(fences_.front().sequence);
        fences_.pop_front();
    }
}

void ServerFences::waitAll() {
    while (!fences_.empty()) {
        channel_->wait(fences_.front().sequence);
        fences_.pop_front();
    }
}

} // namespace pelorix
