#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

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
        oldPrompt = app().exchangePrompt(std::move(p));
    }
    void TearDown() override { app().setPrompt(std::move(oldPrompt)); }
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
    }
};

TEST_F(DownloadFixture, GoodFileReplacesAndReloads) {
    putOld();
    server.reply = httpReply(200, kHeading + row("G-NEW1") + row("G-NEW2"));
    AircraftDownload d(*table, planes);
    ASSERT_TRUE(run(d));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(finalBody(), kHeading + row("G-NEW1") + row("G-NEW2"));
    EXPECT_FALSE(QFile::exists(tempPath()));
    EXPECT_TRUE(table->FindAircraftInDatabase("GNEW1"));
    EXPECT_FALSE(table->FindAircraftInDatabase("GOLD"));
    EXPECT_EQ(debug, (QStringList{"0 loaded from ACARS.TXT", "2 loaded from aircraftDatabase.csv database"}));
}

TEST_F(DownloadFixture, FirstDownloadEver) {
    server.reply = httpReply(200, kHeading + row("G-FIRST"));
    AircraftDownload d(*table, planes);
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
        AircraftDownload d(*table, planes);
        EXPECT_FALSE(run(d)) << c.status;
        EXPECT_EQ(finalBody(), kHeading + row("G-OLD")) << c.status;
        EXPECT_FALSE(QFile::exists(tempPath())) << c.status;
        EXPECT_TRUE(table->FindAircraftInDatabase("GOLD")) << c.status;
        ASSERT_EQ(debug.size(), 1);
        EXPECT_TRUE(debug[0].startsWith(QStringLiteral("Aircraft database download failed: ") + c.why)) << debug[0].toStdString();
    }
}

TEST_F(DownloadFixture, TimeOutKeepsTheOldFile) {
    putOld();
    server.silent = true;
    AircraftDownload d(*table, planes);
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
    AircraftDownload d(*table, planes);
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
        AircraftDownload d(*table, planes);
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

// An HTTPS address that sends the download on to plain HTTP: not followed.
TEST_F(DownloadFixture, InsecureRedirectIsRefusedAndSaidSo) {
    const QString target = server.url().toString();
    TlsRedirect secure(target);
    if (!secure.ready) GTEST_SKIP() << "no openssl tool to make a certificate";
    putOld();
    server.reply = httpReply(200, kHeading + row("G-PLAIN"));
    AircraftDownload d(*table, planes);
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
