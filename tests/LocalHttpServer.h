#pragma once
// An HTTP server on 127.0.0.1 for the network tests, answering every request
// one canned way. Whatever the mode, it stops by itself: a stream or a drip
// ends after maxBytes or when the client hangs up, and a TLS server's
// certificate (made by the openssl tool) lasts one day.
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

class LocalHttpServer : public QObject {
public:
    enum class Mode {
        Reply,   // writes `reply` (headers included) and closes
        Stream,  // writes `head`, then body bytes as fast as the client takes them
        Drip,    // writes `head`, then one body byte every dripMs
        Silent,  // reads the request and never answers
    };
    Mode mode = Mode::Reply;
    QByteArray reply;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3000000000\r\n\r\n";
    QByteArray fill = "7";  // the byte streamed or dripped
    int dripMs = 200;
    qint64 maxBytes = qint64(256) << 20;

    int requests = 0;
    qint64 sent = 0;            // body bytes written by a stream or drip
    bool clientHungUp = false;  // the client closed before the stream or drip ended

    LocalHttpServer() : LocalHttpServer(QSslCertificate(), QSslKey()) {}
    // An HTTPS server with this certificate and key (plain HTTP when null).
    LocalHttpServer(const QSslCertificate& cert, const QSslKey& key) {
        if (cert.isNull()) {
            server_ = std::make_unique<QTcpServer>();
        } else {
            auto ssl = std::make_unique<QSslServer>();
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(cert);
            conf.setPrivateKey(key);
            ssl->setSslConfiguration(conf);
            server_ = std::move(ssl);
            tls_ = true;
        }
        server_->listen(QHostAddress::LocalHost, 0);
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) serve(s);
        });
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(server_->serverPort())
                        .arg(path));
    }

    // A self-signed certificate for 127.0.0.1, made with the openssl tool; false
    // when the tool is missing or fails.
    static bool makeCertificate(QSslCertificate& cert, QSslKey& key) {
        QTemporaryDir dir;
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                 "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("k.pem"), "-out",
                 dir.filePath("c.pem")});
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
        QFile c(dir.filePath("c.pem")), k(dir.filePath("k.pem"));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return false;
        cert = QSslCertificate(c.readAll());
        key = QSslKey(k.readAll(), QSsl::Rsa);
        return !cert.isNull() && !key.isNull();
    }

private:
    void serve(QTcpSocket* s) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            QByteArray& seen = request_[s];
            seen += s->readAll();
            if (!seen.contains("\r\n\r\n") || s->property("answered").toBool()) return;
            s->setProperty("answered", true);
            ++requests;
            switch (mode) {
                case Mode::Reply:
                    s->write(reply);
                    s->disconnectFromHost();
                    break;
                case Mode::Stream:
                    s->write(head);
                    connect(s, &QTcpSocket::bytesWritten, s, [this, s] { more(s, 64 * 1024); });
                    more(s, 64 * 1024);
                    break;
                case Mode::Drip: {
                    s->write(head);
                    auto* t = new QTimer(s);
                    connect(t, &QTimer::timeout, s, [this, s] { more(s, 1); });
                    t->start(dripMs);
                    break;
                }
                case Mode::Silent:
                    break;
            }
        });
        connect(s, &QTcpSocket::disconnected, s, [this, s] {
            if (s->property("answered").toBool() && mode != Mode::Reply && sent < maxBytes) clientHungUp = true;
            request_.remove(s);
            s->deleteLater();
        });
    }

    void more(QTcpSocket* s, qint64 n) {
        if (s->state() != QAbstractSocket::ConnectedState) return;
        if (s->bytesToWrite() > 256 * 1024) return;  // the client is not taking it
        n = std::min(n, maxBytes - sent);
        if (n <= 0) {
            s->disconnectFromHost();
            return;
        }
        s->write(fill.repeated(n));
        sent += n;
    }

    QHash<QTcpSocket*, QByteArray> request_;  // outlives the server: its sockets use it as they close
    std::unique_ptr<QTcpServer> server_;
    bool tls_ = false;
};

// Trusts the certificate, on top of the system's, while it lives.
class ScopedTrust {
public:
    explicit ScopedTrust(const QSslCertificate& cert) : old_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration conf = old_;
        conf.addCaCertificate(cert);
        QSslConfiguration::setDefaultConfiguration(conf);
    }
    ~ScopedTrust() { QSslConfiguration::setDefaultConfiguration(old_); }

private:
    QSslConfiguration old_;
};

// An HTTPS server, trusted while it lives, that sends every request on to
// `target` with a redirect. ready is false when no certificate could be made.
class TlsRedirect {
public:
    explicit TlsRedirect(const QUrl& target) {
        QSslCertificate cert;
        QSslKey key;
        ready = LocalHttpServer::makeCertificate(cert, key);
        if (!ready) return;
        trust_.emplace(cert);
        server = std::make_unique<LocalHttpServer>(cert, key);
        server->reply = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + target.toEncoded() +
                        "\r\nContent-Length: 0\r\n\r\n";
    }
    bool ready = false;
    std::unique_ptr<LocalHttpServer> server;

private:
    std::optional<ScopedTrust> trust_;
};
