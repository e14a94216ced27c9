// The fences that let a frame be drawn into a band of the window's image once the X server has
// read that band: a band waits for its own fence (and the earlier ones, answered first) but not
// for the bands below; anything else sent to the server since the fences makes the next frame
// wait for all of it; no reply is left unread.
#include "imagecontrol/server_fences.h"

#include <QtTest>

#include <memory>
#include <vector>

using namespace pelorix;

namespace {

// A server that numbers requests as X does; the test sends foreign requests by hand.
struct FakeServer {
    unsigned int next = 1;
    std::vector<unsigned int> sent, waited, discarded;
    int flushes = 0;
};

class FakeChannel final : public FenceChannel {
  public:
    explicit FakeChannel(FakeServer& server) : server_(server) {}
    unsigned int send() override {
        server_.sent.push_back(server_.next);
        return server_.next++;
    }
    void wait(unsigned int sequence) override { server_.waited.push_back(sequence); }
    void discard(unsigned int sequence) override { server_.discarded.push_back(sequence); }
    void flush() override { ++server_.flushes; }

  private:
    FakeServer& server_;
};

const QRect Window(100, 50, 800, 400);

// Four bands of 100 rows, fenced in order: requests 1 to 4.
std::unique_ptr<ServerFences> FencedFrame(FakeServer& server) {
    auto fences = std::make_unique<ServerFences>(std::make_unique<FakeChannel>(server));
    for (int i = 0; i < 4; ++i)
        fences->fence(QRect(Window.x(), Window.y() + 100 * i, Window.width(), 100));
    fences->send();
    return fences;
}

using Sequences = std::vector<unsigned int>;

} // namespace

class ServerFencesTest : public QObject {
    Q_OBJECT
  private slots:
    void bandWaitsForItsOwnFenceOnly();
    void beginFrameWaitsWhenOthersSent_data();
    void beginFrameWaitsWhenOthersSent();
    void unreadRepliesAreDiscarded();
};

void ServerFencesTest::bandWaitsForItsOwnFenceOnly() {
    FakeServer server;
    auto fences = FencedFrame(server);
    QCOMPARE(server.flushes, 1);
    fences->beginFrame();
    server.waited.clear();
    // The second band's rows: fences 1 and 2, in order; 3 and 4 are still being read.
    fences->waitFor(QRect(Window.x() + 10, Window.y() + 120, 50, 60));
    QCOMPARE(server.waited, (Sequences{1, 2}));
    // Drawing the same band again costs nothing more.
    fences->waitFor(QRect(Window.x(), Window.y() + 150, 10, 10));
    QCOMPARE(server.waited, (Sequences{1, 2}));
    // A part across the last two bands waits for both.
    fences->waitFor(QRect(Window.x(), Window.y() + 290, 10, 20));
    QCOMPARE(server.waited, (Sequences{1, 2, 3, 4}));
}

void ServerFencesTest::beginFrameWaitsWhenOthersSent_data() {
    QTest::addColumn<bool>("fenced");
    QTest::addColumn<int>("others");
    QTest::addColumn<Sequences>("waited");
    // The probe is request 5 after the four fences, 6 after one foreign request.
    QTest::newRow("only the fences since") << true << 0 << Sequences{};
    QTest::newRow("another request since") << true << 1 << Sequences{1, 2, 3, 4, 6};
    QTest::newRow("no fences: a plain round trip") << false << 3 << Sequences{4};
}

void ServerFencesTest::beginFrameWaitsWhenOthersSent() {
    QFETCH(bool, fenced);
    QFETCH(int, others);
    QFETCH(Sequences, waited);
    FakeServer server;
    auto fences = fenced ? FencedFrame(server)
                         : std::make_unique<ServerFences>(std::make_unique<FakeChannel>(server));
    server.next += static_cast<unsigned int>(others);
    fences->beginFrame();
    QCOMPARE(server.waited, waited);
    // Whatever was waited for, every band is drawable now without more waiting, or still waits
    // for its own fence.
    server.waited.clear();
    fences->waitFor(Window);
    QCOMPARE(server.waited, (fenced && others == 0 ? Sequences{1, 2, 3, 4} : Sequences{}));
}

void ServerFencesTest::unreadRepliesAreDiscarded() {
    FakeServer server;
    {
        auto fences = FencedFrame(server);
        fences->beginFrame(); // the probe, 5, is not waited for
        fences->waitFor(QRect(Window.x(), Window.y(), 10, 10));
    }
    QCOMPARE(server.waited, (Sequences{1}));
    Sequences discarded = server.discarded;
    std::sort(discarded.begin(), discarded.end());
    QCOMPARE(discarded, (Sequences{2, 3, 4, 5}));
}

QTEST_GUILESS_MAIN(ServerFencesTest)
#include "server_fences_test.moc"
