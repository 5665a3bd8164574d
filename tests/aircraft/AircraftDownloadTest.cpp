#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "../LocalHttpServer.h"
#include "aircraft/AircraftDownload.h"
#include "aircraft/AircraftTable.h"
#include "aircraft/PlaneList.h"
#include "core/App.h"
#include "core/Prompt.h"

namespace {

const QByteArray kHeading =
    "\"icao24\",\"registration\",\"manufacturericao\",\"manufacturername\",\"model\",\"typecode\","
    "\"serialnumber\",\"linenumber\",\"icaoaircrafttype\",\"operator\",\"operatorcallsign\",\"operatoricao\","
    "\"operatoriata\",\"owner\",\"testreg\",\"registered\",\"reguntil\",\"status\",\"built\",\"firstflightdate\","
    "\"seatconfiguration\",\"engines\"\n";

QByteArray row(const QByteArray& tail) {
    QByteArray r = "\"abc123\",\"" + tail + "\"";
    for (int i = 2; i < 22; ++i) r += ",\"v\"";
    return r + "\n";
}

// Answers every request with one canned reply (or, when silent, never answers).
class OneShotServer : public QTcpServer {
public:
    QByteArray reply;
    bool silent = false;
    int requests = 0;
    OneShotServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n") && s->property("seen").toBool()) return;
                    s->setProperty("seen", true);
                    ++requests;
                    if (silent) return;
                    s->write(reply);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/datasets/metadata/aircraftDatabase.csv").arg(serverPort()));
    }
};

QByteArray httpReply(int status, const QByteArray& body, const QByteArray& type = "text/csv") {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Keeps the messages the program shows instead of showing them.
class NotedPrompt : public IPrompt {
public:
    QStringList messages;
    void message(const QString& text) override { messages << text; }
    int ask(const QString& text, const QStringList&, int cancelIndex) override {
        messages << text;
        return cancelIndex;
    }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};

const QString kStillRunning =
    "The aircraft database is being downloaded already. Please wait until that download has ended.";

struct DownloadFixture : ::testing::Test {
    QTemporaryDir dir;
    AircraftFolders folders;
    QStringList debug;
    std::unique_ptr<AircraftTable> table;
    PlaneList planes;
    OneShotServer server;

    NotedPrompt* prompt = nullptr;
    std::unique_ptr<IPrompt> oldPrompt;

    void SetUp() override {
        folders.vendorFolder = dir.filePath("vendor");  // not there yet: the download makes it
        table = std::make_unique<AircraftTable>(folders);
        planes.setBuiltInText([] { return QString(); });
        auto p = std::make_unique<NotedPrompt>();
        prompt = p.get();
        oldPrompt = app().services.exchangePrompt(std::move(p));
    }
    void TearDown() override { app().services.setPrompt(std::move(oldPrompt)); }
    QString finalPath() const { return dir.filePath("vendor/aircraftDatabase.csv"); }
    QString tempPath() const { return dir.filePath("vendor/aircraftDatabase_temp.csv"); }
    void putOld() {
        QDir().mkpath(dir.filePath("vendor"));
        QFile f(finalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kHeading + row("G-OLD"));
        f.close();
        ASSERT_TRUE(table->ReadFileAircraftDatabase());
        table->waitForLoad();
    }
    QByteArray finalBody() const {
        QFile f(finalPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs one download to its end; returns its "replaced" answer.
    bool run(AircraftDownload& d, const QUrl& url = {}) {
        d.setUrl(url.isEmpty() ? server.url() : url);
        d.setDebugLine([this](const QString& s) { debug << s; });
        QSignalSpy done(&d, &AircraftDownload::finished);
        prompt->messages.clear();
        EXPECT_TRUE(d.DownloadAircraftCsvFile());
        EXPECT_FALSE(d.DownloadAircraftCsvFile());  // a second command while one runs is refused
        EXPECT_EQ(prompt->messages, QStringList{kStillRunning});
        prompt->messages.clear();
        EXPECT_TRUE(done.wait(10000));
        EXPECT_EQ(done.count(), 1);
        table->waitForLoad();
        return done.count() == 1 && done.first().first().toBool();
    }
    // The download failed, kept the old file and said why in one line.
    void expectKeptAndSaid(const QString& why) {
        EXPECT_EQ(finalBody(), kHeading + row("G-OLD"));
        EXPECT_FALSE(QFile::exists(tempPath()));
        EXPECT_TRUE(table->FindAircraftInDatabase("GOLD"));
        EXPECT_EQ(debug, QStringList{"Aircraft database download failed: " + why +
                                     "; the previous aircraft database is kept"})
            << debug.join('|').toStdString();
        // The user asked for it: a message box says why too.
        EXPECT_EQ(prompt->messages, QStringList{"The aircraft database could not be downloaded: " + why +
                                                ". The previous aircraft database is kept."});
    }
};

TEST_F(DownloadFixture, GoodFileReplacesAndReloads) {
    putOld();
    server.reply = httpReply(200, kHeading + row("G-NEW1") + row("G-NEW2"));
    AircraftDownload d(*table, planes, app().services);
    ASSERT_TRUE(run(d));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(finalBody(), kHeading + row("G-NEW1") + row("G-NEW2"));
    EXPECT_FALSE(QFile::exists(tempPath()));
    EXPECT_TRUE(table->FindAircraftInDatabase("GNEW1"));
    EXPECT_FALSE(table->FindAircraftInDatabase("GOLD"));
    EXPECT_EQ(debug, (QStringList{"0 loaded from ACARS.TXT", "2 loaded from aircraftDatabase.csv database"}));
}

TEST_F(DownloadFixture, FirstDownloadEver) {
    // Failed, it speaks of no previous database: there is none.
    server.reply = httpReply(404, "<html><body>Not found</body></html>", "text/html");
    {
        AircraftDownload d(*table, planes, app().services);
        EXPECT_FALSE(run(d));
        EXPECT_EQ(prompt->messages, QStringList{"The aircraft database could not be downloaded: the server answered 404."});
    }
    server.reply = httpReply(200, kHeading + row("G-FIRST"));
    AircraftDownload d(*table, planes, app().services);
    ASSERT_TRUE(run(d));
    EXPECT_TRUE(table->FindAircraftInDatabase("G-FIRST"));
}

TEST_F(DownloadFixture, ErrorPagesKeepTheOldFile) {
    struct Case { int status; QByteArray body; const char* why; };
    const Case cases[] = {
        {404, "<html><body>Not found</body></html>", "the server answered 404"},
        {500, kHeading + row("G-BAD"), "the server answered 500"},
        {200, "<!DOCTYPE html><html>maintenance</html>", "the reply is not the aircraft database"},
        {200, "", "the reply is not the aircraft database"},
    };
    putOld();
    for (const Case& c : cases) {
        debug.clear();
        server.reply = httpReply(c.status, c.body, "text/html");
        AircraftDownload d(*table, planes, app().services);
        EXPECT_FALSE(run(d)) << c.status;
        EXPECT_EQ(finalBody(), kHeading + row("G-OLD")) << c.status;
        EXPECT_FALSE(QFile::exists(tempPath())) << c.status;
        EXPECT_TRUE(table->FindAircraftInDatabase("GOLD")) << c.status;
        ASSERT_EQ(debug.size(), 1);
        EXPECT_TRUE(debug[0].startsWith(QStringLiteral("Aircraft database download failed: ") + c.why)) << debug[0].toStdString();
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_TRUE(prompt->messages[0].startsWith(QStringLiteral("The aircraft database could not be downloaded: ") + c.why))
            << prompt->messages[0].toStdString();
    }
}

// No server to answer (no network): the download says why where the user
// looks, in a message box, and on the debug tab; the old file stays.
TEST_F(DownloadFixture, NoServerIsSaidInAMessageBox) {
    putOld();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();  // nothing listens there now
    AircraftDownload d(*table, planes, app().services);
    EXPECT_FALSE(run(d, QUrl(QStringLiteral("http://127.0.0.1:%1/aircraftDatabase.csv").arg(port))));
    ASSERT_EQ(debug.size(), 1);
    const QString why = debug[0].section(QStringLiteral(": "), 1).section(QStringLiteral("; the previous"), 0, 0);
    EXPECT_FALSE(why.isEmpty());
    expectKeptAndSaid(why);
}

TEST_F(DownloadFixture, TimeOutKeepsTheOldFile) {
    putOld();
    server.silent = true;
    AircraftDownload d(*table, planes, app().services);
    d.setTimeoutMs(300);
    EXPECT_FALSE(run(d));
    expectKeptAndSaid("the server sent nothing for 300 ms");
    // a new command is taken once the first has ended
    server.silent = false;
    server.reply = httpReply(200, kHeading + row("G-LATER"));
    EXPECT_TRUE(run(d));
    EXPECT_TRUE(table->FindAircraftInDatabase("GLATER"));
}

TEST_F(DownloadFixture, OversizedReplyIsRefused) {
    putOld();
    QByteArray body = kHeading;
    for (int i = 0; i < 200; ++i) body += row("G-BIG");
    server.reply = httpReply(200, body);
    AircraftDownload d(*table, planes, app().services);
    d.setMaxBytes(4096);
    EXPECT_FALSE(run(d));
    EXPECT_EQ(finalBody(), kHeading + row("G-OLD"));
    EXPECT_FALSE(QFile::exists(tempPath()));
    ASSERT_EQ(debug.size(), 1);
    EXPECT_TRUE(debug[0].startsWith("Aircraft database download failed: the file is larger than 4096 bytes"))
        << debug[0].toStdString();
}

// Replies that would never end, or end far too big, are cut off and said so.
TEST_F(DownloadFixture, EndlessOrHugeRepliesAreCutOff) {
    putOld();
    struct Case {
        LocalHttpServer::Mode mode;
        QByteArray head;
        const char* why;
    };
    const QByteArray noLength = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nConnection: close\r\n\r\n" + kHeading;
    const Case cases[] = {
        // a byte every 100 ms: never silent for long, so the deadline ends it
        {LocalHttpServer::Mode::Drip, noLength, "no complete answer within 800 ms"},
        // 3 GB announced: refused at once
        {LocalHttpServer::Mode::Stream,
         "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n", "the file is larger than 1000000 bytes"},
        // no length given: cut at the cap
        {LocalHttpServer::Mode::Stream, noLength, "the file is larger than 1000000 bytes"},
    };
    for (const Case& c : cases) {
        LocalHttpServer stream;
        stream.mode = c.mode;
        stream.head = c.head;
        stream.dripMs = 100;
        debug.clear();
        AircraftDownload d(*table, planes, app().services);
        d.setTimeoutMs(3000);  // the drip never lets it pass
        d.setDeadlineMs(800);
        d.setMaxBytes(1000000);
        EXPECT_FALSE(run(d, stream.url("/datasets/metadata/aircraftDatabase.csv"))) << c.why;
        expectKeptAndSaid(c.why);
        // the client hung up; it may take a moment to reach the server
        EXPECT_TRUE(QTest::qWaitFor([&] { return stream.clientHungUp; }, 5000)) << c.why;
        // socket buffers hold a few megabytes; the server would have sent 256 MB
        EXPECT_LT(stream.sent, qint64(64) << 20) << c.why;
    }
}

namespace {
// Streams a reply without a length from a thread of its own, as fast as the
// client takes it, until the client hangs up or `limit` body bytes are out;
// `sent` says how much the client took.
class ThreadedStream {
public:
    explicit ThreadedStream(qint64 limit) : limit_(limit) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ok_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::listen(listener_, 1) == 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        port_ = ntohs(a.sin_port);
        if (ok_) thread_ = std::thread([this] { serve(); });
    }
    ~ThreadedStream() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    bool ok() const { return ok_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/aircraftDatabase.csv").arg(port_)); }
    std::atomic<qint64> sent{0};

private:
    void serve() {
        const int s = ::accept(listener_, nullptr, nullptr);
        if (s < 0) return;
        QByteArray request;
        char buf[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, int(n));
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nConnection: close\r\n\r\n" + kHeading;
        ::send(s, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray block(64 * 1024, '7');
        while (sent < limit_) {
            const ssize_t n = ::send(s, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
        ::close(s);
    }
    qint64 limit_;
    int listener_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::thread thread_;
};
}  // namespace

// A reply with no length is counted as it arrives: while the program is busy
// the network layer buffers no more than its read buffer, and the transfer
// ends at the cap, however fast the server sends.
TEST_F(DownloadFixture, ReplyWithoutLengthStopsAtTheCapWithMemoryBounded) {
    putOld();
    const qint64 limit = qint64(256) << 20;
    ThreadedStream stream(limit);
    ASSERT_TRUE(stream.ok());
    AircraftDownload d(*table, planes, app().services);
    d.setMaxBytes(qint64(4) << 20);
    // A main thread that is busy most of the time, as with a decode running.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    busy.start(20);
    EXPECT_FALSE(run(d, stream.url()));
    busy.stop();
    expectKeptAndSaid("the file is larger than 4194304 bytes");
    // the cap, the read buffer and the sockets' buffers; not what the server could send
    EXPECT_LT(stream.sent.load(), qint64(32) << 20);
}

// An HTTPS address that sends the download on to plain HTTP: not followed.
TEST_F(DownloadFixture, InsecureRedirectIsRefusedAndSaidSo) {
    const QString target = server.url().toString();
    TlsRedirect secure(target);
    if (!secure.ready) GTEST_SKIP() << "no openssl tool to make a certificate";
    putOld();
    server.reply = httpReply(200, kHeading + row("G-PLAIN"));
    AircraftDownload d(*table, planes, app().services);
    EXPECT_FALSE(run(d, secure.server->url("/datasets/metadata/aircraftDatabase.csv")));
    EXPECT_EQ(secure.server->requests, 1);
    EXPECT_EQ(server.requests, 0);
    expectKeptAndSaid("the server sent it on to an insecure (unencrypted) address, " + target);
}

TEST(DatasetHeading, Recognised) {
    EXPECT_TRUE(AircraftDownload::isDatasetHeading(kHeading.trimmed()));
    EXPECT_TRUE(AircraftDownload::isDatasetHeading("\xEF\xBB\xBF" + kHeading.trimmed()));
    EXPECT_FALSE(AircraftDownload::isDatasetHeading("\"icao24\",\"registration\""));
    EXPECT_FALSE(AircraftDownload::isDatasetHeading("<html>"));
    EXPECT_FALSE(AircraftDownload::isDatasetHeading(""));
}

}  // namespace
