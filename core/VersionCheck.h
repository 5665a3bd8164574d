#pragma once
// Asks the maker's endpoint once per start whether a newer version exists.
//
// GET <endpoint>?p=<program number><version><OS letter><OS version>. The reply is
// not trusted: only a 2xx reply counts, at most a few kilobytes are read, its
// first word is shown as plain text and cut to a sane length, and the request
// gives up after a time-out. Network failures are silent.
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;

class VersionCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgramNumber = 1550;
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kMaxBodyBytes = 4096;
    static constexpr int kMaxWordChars = 40;
    // The running version: 1.1.0 ("1.1.0b1").
    static constexpr int kMajor = 1, kMinor = 1, kPatch = 0;

    explicit VersionCheck(QObject* parent = nullptr);

    QString OS;             // "L" for Linux
    QString version;        // the running version's digits, or the skipped one when higher
    QString osVersion;      // kernel major and minor, two digits each
    QString programNumber;  // at least four digits
    QString downloadUrl;

    // Fills the fields and starts the GET of `endpoint`; returns at once.
    void CheckForLatestVersion(int64_t programNumber, const QString& downloadPage, const QUrl& endpoint);
    // Handles the reply body (2xx replies only).
    void Event_PageReceived(const QByteArray& body);

    // The query value sent as "p".
    QString queryValue() const { return programNumber + version + OS + osVersion; }
    QUrl requestUrl() const { return requestUrl_; }

    // "MMmm" of a kernel version text such as "6.1.0-18-amd64"; "0000" when unreadable.
    static QString osVersionFrom(const QString& kernelVersion);

    // The request's time-out; shorter in tests.
    int timeoutMs = kTimeoutMs;

    // Opens the download page; replaceable in tests.
    std::function<void(const QUrl&)> openUrl;

signals:
    // Emitted once, when the reply has been handled or the request failed.
    void finished();

private:
    void onReply(QNetworkReply* reply);
    QNetworkAccessManager net_;
    QUrl requestUrl_;
};
