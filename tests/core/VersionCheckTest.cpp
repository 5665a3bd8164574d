#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "../LocalHttpServer.h"
#include "CoreTestSupport.h"
#include "core/App.h"
#include "core/VersionCheck.h"

namespace {

// A one-shot HTTP server on 127.0.0.1 that answers every request with a fixed
// status and body (or not at all) and remembers the request line.
class LocalServer : public QObject {
public:
    LocalServer(int status, QByteArray body, bool answer = true) : status_(status), body_(std::move(body)), answer_(answer) {
        // Port 0 lets the system pick a free port, so tests never collide; url() reads the chosen
        // one back.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    request_ += s->readAll();
                    // Bytes are gathered until the blank line that ends the headers; with answer_
                    // false nothing is ever sent, which is how the time-out case is made.
                    if (!request_.contains("\r\n\r\n") || !answer_) return;
                    // Content-Length plus Connection: close and the hang-up below let the client
                    // know where the body ends without waiting.
                    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: " +
                             QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/version/versionb.html").arg(server_.serverPort())); }
    // Everything before the first CRLF; if no CRLF arrived, indexOf gives -1 and left(-1) returns
    // the whole buffer.
    QByteArray requestLine() const { return request_.left(request_.indexOf("\r\n")); }

private:
    QTcpServer server_;
    int status_;
    QByteArray body_;
    bool answer_;
    // Shared by every connection this server accepts, so requestLine describes the first request
    // only if one connection was made.
    QByteArray request_;
};

// What one check left behind: the texts the prompt was shown, the URLs handed to openUrl, the
// skipped version stored afterwards, the request line the server saw and whether finished arrived.
struct Outcome {
    std::vector<QString> asked;
    std::vector<QUrl> opened;
    int64_t skipped = 0;
    QByteArray requestLine;
    bool finished = false;
};

// answer is the index of the button the scripted prompt returns; lastSkipped is stored in the
// preferences before the check runs, so the request and the stored result can both be checked.
Outcome runCheck(int status, const QByteArray& body, int answer, int64_t lastSkipped = 0, bool serverAnswers = true,
                 int timeoutMs = 5000) {
    App a;
    auto prompt = std::make_unique<ScriptedPrompt>();
    ScriptedPrompt* p = prompt.get();
    p->answer = answer;
    a.services.setPrompt(std::move(prompt));
    a.prefs.lastUpdateCheckVersion = lastSkipped;
    LocalServer server(status, body, serverAnswers);
    VersionCheck check;
    check.timeoutMs = timeoutMs;
    Outcome out;
    // Replaces the browser call, so a Yes answer only records the URL.
    check.openUrl = [&](const QUrl& u) { out.opened.push_back(u); };
    QSignalSpy done(&check, &VersionCheck::finished);
    check.CheckForLatestVersion(1550, "https://www.vornaksystems.invalid/download/", server.url());
    // Five seconds beyond the check's own time-out, so a hang in the check shows as finished ==
    // false rather than a stuck test.
    out.finished = done.wait(timeoutMs + 5000);
    out.asked = p->asked;
    out.skipped = a.prefs.lastUpdateCheckVersion;
    out.requestLine = server.requestLine();
    return out;
}

}  // namespace

TEST(VersionCheck, QueryNamesProductVersionAndSystem) {
    const QString os = VersionCheck::osVersionFrom(QSysInfo::kernelVersion());
    struct Case { int64_t skipped; const char* version; };
    // A stored skipped version of 120 is sent as 120, while 0, 100 and 1100 all send 110, as the
    // expected request line shows.
    for (const Case& c : {Case{0, "110"}, Case{120, "120"}, Case{100, "110"}, Case{1100, "110"}}) {
        const Outcome o = runCheck(200, "LATEST", 1, c.skipped);
        EXPECT_EQ(o.requestLine, ("GET /version/versionb.html?p=1550" + QString(c.version) + "L" + os + " HTTP/1.1").toUtf8())
            << c.skipped;
    }
}

TEST(VersionCheck, SystemVersionIsKernelMajorAndMinor) {
    // Major and minor are each padded to two digits: 6.1 gives 0601, 10.9 gives 1009, and text
    // with no numbers gives 0000.
    EXPECT_EQ(VersionCheck::osVersionFrom("6.1.0-18-amd64"), "0601");
    EXPECT_EQ(VersionCheck::osVersionFrom("5.15.90.1-microsoft-standard-WSL2"), "0515");
    EXPECT_EQ(VersionCheck::osVersionFrom("10.9"), "1009");
    EXPECT_EQ(VersionCheck::osVersionFrom("weird"), "0000");
}

TEST(VersionCheck, RepliesThatSayLatestShowNothing) {
    // A body starting with LATEST in any case, even with more words after it, ends the check
    // without a question.
    for (const char* body : {"LATEST", "latest", "LATEST 2024 build"}) {
        const Outcome o = runCheck(200, body, 0);
        EXPECT_TRUE(o.finished) << body;
        EXPECT_TRUE(o.asked.empty()) << body;
    }
}

TEST(VersionCheck, ANewVersionIsOfferedAndCanBeSkipped) {
    // Button indexes as runCheck passes them: Yes is 0, NotNow 1, Skip 2.
    enum { Yes, NotNow, Skip };
    struct Case { QByteArray body; int answer; QString word; int64_t skipped; size_t opened; };
    const std::vector<Case> cases = {
        {"1.2.0 and more", Skip, "1.2.0", 120, 0},
        {"1.2b3", Skip, "1.2b3", 12, 0},
        {"1.3.0", Yes, "1.3.0", 0, 1},
        {"1.4\r\n", NotNow, "1.4", 0, 0},  // a line end ends the word
    };
    for (const Case& c : cases) {
        const Outcome o = runCheck(200, c.body, c.answer);
        ASSERT_EQ(o.asked.size(), 1u) << c.body.constData();
        EXPECT_EQ(o.asked[0], "A new version of this program, " + c.word +
                                  ", is now available. Would you like your web browser to open the download "
                                  "page so you can get a copy?");
        EXPECT_EQ(o.skipped, c.skipped) << c.body.constData();
        ASSERT_EQ(o.opened.size(), c.opened);
        if (c.opened) {
            EXPECT_EQ(o.opened[0], QUrl("https://www.vornaksystems.invalid/download/"));
        }
    }
}

TEST(VersionCheck, RepliesThatAreNoVersionAskNothing) {
    // Empty text, markup, a login page that mentions 1.2.0, a leading v or a leading word: none of
    // these leads to a question.
    const QByteArray bodies[] = {
        "",
        "LATEST\n",
        "<b>1.4</b>",
        "<!DOCTYPE html>\n<html><head><title>Guest Wi-Fi</title></head><body>Log in 1.2.0</body></html>",
        "v1.2",
        "Error 1.2.0",
    };
    for (const QByteArray& body : bodies) {
        const Outcome o = runCheck(200, body, 0);
        EXPECT_TRUE(o.finished) << body.constData();
        EXPECT_TRUE(o.asked.empty()) << body.constData();
    }
}

TEST(VersionCheck, UntrustedRepliesAreBounded) {
    // Only a 2xx reply counts.
    EXPECT_TRUE(runCheck(404, "9.9.9 not found", 0).asked.empty());
    EXPECT_TRUE(runCheck(500, "oops", 0).asked.empty());
    // A huge word is cut before it is shown.
    const Outcome longWord = runCheck(200, QByteArray(100000, '7'), 2);
    ASSERT_EQ(longWord.asked.size(), 1u);
    EXPECT_TRUE(longWord.asked[0].contains(QString(VersionCheck::kMaxWordChars, '7') + ", is now"));
    EXPECT_EQ(longWord.skipped, int64_t(UINT32_MAX));  // saturated, fits the file's field
}

TEST(VersionCheck, NetworkFailuresAreSilent) {
    // Refused connection.
    App a;
    auto prompt = std::make_unique<ScriptedPrompt>();
    ScriptedPrompt* p = prompt.get();
    a.services.setPrompt(std::move(prompt));
    VersionCheck check;
    QSignalSpy done(&check, &VersionCheck::finished);
    // Port 9 on the loopback address is expected to refuse, so finished must come without any
    // question.
    check.CheckForLatestVersion(1550, "https://x.invalid/", QUrl("http://127.0.0.1:9/version/versionb.html"));
    EXPECT_TRUE(done.wait(10000));
    EXPECT_TRUE(p->asked.empty());
    // A server that never answers: the time-out ends the request.
    const Outcome silent = runCheck(200, "1.2.0", 0, 0, /*serverAnswers=*/false, /*timeoutMs=*/300);
    EXPECT_TRUE(silent.finished);
    EXPECT_TRUE(silent.asked.empty());
}

namespace {

// Like Outcome, plus the debug lines the check wrote and the milliseconds from start to finished,
// used to bound how long failures take.
struct Watched {
    std::vector<QString> asked;
    QStringList debug;
    bool finished = false;
    qint64 ms = 0;
};

// Runs a check against the local server with the given time-outs.
Watched watch(LocalHttpServer& server, int silenceMs, int deadlineMs, const QString& path = "/version/versionb.html") {
    App a;
    auto prompt = std::make_unique<ScriptedPrompt>();
    ScriptedPrompt* p = prompt.get();
    p->answer = 1;
    a.services.setPrompt(std::move(prompt));
    VersionCheck check;
    // silenceMs goes to timeoutMs, the limit on a gap with no data; deadlineMs is the limit on the
    // whole request.
    check.timeoutMs = silenceMs;
    check.deadlineMs = deadlineMs;
    Watched w;
    check.debugLine = [&](const QString& line) { w.debug << line; };
    QSignalSpy done(&check, &VersionCheck::finished);
    QElapsedTimer clock;
    clock.start();
    check.CheckForLatestVersion(1550, "https://x.invalid/", server.url(path));
    w.finished = done.wait(20000);
    w.ms = clock.elapsed();
    w.asked = p->asked;
    return w;
}

}  // namespace

// A server that keeps its connections open: the check hangs up once it has the
// answer, before the user is asked, not when the question is answered.
TEST(VersionCheck, ConnectionIsClosedBeforeTheQuestion) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    bool hungUp = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            // The reply is written without Connection: close and the socket is left open, so any
            // disconnect seen comes from the check.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n")) return;
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n9.9.9\n");  // kept alive
            });
            QObject::connect(s, &QTcpSocket::disconnected, [&hungUp] { hungUp = true; });
        }
    });
    class WaitingPrompt : public ScriptedPrompt {
    public:
        bool* hungUp = nullptr;
        bool hungUpWhileAsking = false;
        // Waits up to 3 s inside the question for the server to see the hang-up; hungUpWhileAsking
        // is true only if the check closed the connection before or during the question.
        int ask(const QString& text, const QStringList& b, int cancel) override {
            // The user takes a while; the server goes on meanwhile.
            hungUpWhileAsking = QTest::qWaitFor([this] { return *hungUp; }, 3000);
            return ScriptedPrompt::ask(text, b, cancel);
        }
    };
    App a;
    auto prompt = std::make_unique<WaitingPrompt>();
    WaitingPrompt* p = prompt.get();
    p->hungUp = &hungUp;
    a.services.setPrompt(std::move(prompt));
    VersionCheck check;
    QSignalSpy done(&check, &VersionCheck::finished);
    check.CheckForLatestVersion(1550, "https://x.invalid/",
                                QUrl(QStringLiteral("http://127.0.0.1:%1/v").arg(server.serverPort())));
    ASSERT_TRUE(done.wait(10000));
    ASSERT_EQ(p->asked.size(), 1u);
    EXPECT_TRUE(p->hungUpWhileAsking);
}

// A reply of 3 GB: the check takes its first few kilobytes and hangs up.
TEST(VersionCheck, AHugeReplyIsCutAtTheCap) {
    struct Case { QByteArray fill; size_t asked; };
    // A stream of sevens still yields one question with a cut word; a stream of markup yields
    // none.
    for (const Case& c : {Case{"7", 1}, Case{"<html>", 0}}) {
        LocalHttpServer server;
        server.mode = LocalHttpServer::Mode::Stream;
        server.fill = c.fill;
        const Watched w = watch(server, 5000, 20000);
        EXPECT_TRUE(w.finished);
        ASSERT_EQ(w.asked.size(), c.asked) << c.fill.constData();
        if (c.asked) {
            EXPECT_TRUE(w.asked[0].contains(QString(VersionCheck::kMaxWordChars, '7') + ", is now"));
        }
        // Stopping at the cap is not a failure, so no debug line is written.
        EXPECT_TRUE(w.debug.isEmpty());
        // the client hung up; it may take a moment to reach the server
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.clientHungUp; }, 5000));
        // The server stops once the client goes; less than 32 MiB sent shows the check stopped
        // reading near its cap.
        EXPECT_LT(server.sent, qint64(32) << 20);  // far from the 3 GB announced
    }
}

// Each way a check can fail says why on one line and asks nothing.
TEST(VersionCheck, FailuresSayWhy) {
    struct Case {
        LocalHttpServer::Mode mode;
        QByteArray reply;
        int silenceMs, deadlineMs;
        const char* why;
    };
    // Each case pairs a server behaviour and time-outs with the one debug line expected; the drip
    // case needs silenceMs above dripMs so that only the deadline can fire.
    const Case cases[] = {
        // a byte every 100 ms keeps the silence time-out away; the deadline ends it
        {LocalHttpServer::Mode::Drip, {}, 3000, 700, "Version check failed: no complete answer within 700 ms"},
        {LocalHttpServer::Mode::Silent, {}, 400, 4000, "Version check failed: the server sent nothing for 400 ms"},
        {LocalHttpServer::Mode::Reply, "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\n1.2.0", 3000, 4000,
         "Version check failed: the server answered 404"},
        // compressed data that is not: the cause is named, not left blank
        {LocalHttpServer::Mode::Reply,
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\n9.9.9 plain\n", 3000, 4000,
         "Version check failed: Decompression failed: the reply's \"gzip\" data is damaged"},
    };
    for (const Case& c : cases) {
        LocalHttpServer server;
        server.mode = c.mode;
        server.reply = c.reply;
        server.dripMs = 100;
        const Watched w = watch(server, c.silenceMs, c.deadlineMs);
        EXPECT_TRUE(w.finished) << c.why;
        EXPECT_TRUE(w.asked.empty()) << c.why;
        EXPECT_EQ(w.debug, QStringList{c.why});
        // Every failure must end well inside 8 s, so no case waits on the 20 s fallback in watch.
        EXPECT_LT(w.ms, 8000) << c.why;
    }
}

// An HTTPS endpoint that sends the check on to plain HTTP: not followed.
TEST(VersionCheck, InsecureRedirectIsRefused) {
    LocalHttpServer plain;
    plain.reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n9.9.9";
    const QString target = plain.url("/elsewhere").toString();
    TlsRedirect secure(target);
    // The TLS server needs a certificate made with the openssl tool; without it the test is
    // skipped, not failed.
    if (!secure.ready) GTEST_SKIP() << "no openssl tool to make a certificate";
    const Watched w = watch(*secure.server, 5000, 10000);
    EXPECT_TRUE(w.finished);
    EXPECT_TRUE(w.asked.empty());
    // One request to the HTTPS server and none to the plain one shows the redirect was read but
    // not followed.
    EXPECT_EQ(secure.server->requests, 1);
    EXPECT_EQ(plain.requests, 0);
    EXPECT_EQ(w.debug, QStringList{"Version check failed: the server sent it on to an insecure (unencrypted) address, " +
                                   target})
        << w.debug.join('|').toStdString();
}

TEST(VersionCheck, APlaceholderAddressAsksNobody) {
    App a;
    // An address on the .invalid domain, here in capitals, creates no check at all; the
    // unreachable loopback address below does create one.
    a.services.versionCheckUrl = QUrl(QStringLiteral("https://www.example.INVALID/version/versionb.html"));
    a.CheckForTheLatestVersion();
    EXPECT_EQ(a.services.versionCheck(), nullptr);
    a.services.versionCheckUrl = QUrl(QStringLiteral("http://127.0.0.1:9/version/versionb.html"));
    a.CheckForTheLatestVersion();
    EXPECT_NE(a.services.versionCheck(), nullptr);
}
