#pragma once
// Asks the maker's endpoint once per start whether a newer version exists.
//
// GET <endpoint>?p=<program number><version><OS letter><OS version>. The reply is
// not trusted: only a 2xx reply counts; at most kMaxBodyBytes are read and the
// transfer is stopped there; only a first word that reads as a version number
// is offered (a captive portal's page asks nothing), as plain text cut to a
// sane length; the request gives up after a silence or an overall deadline.
// A failed check asks nothing and says why in one debug-tab line.
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/ReplyBounds.h"

class QNetworkReply;

class VersionCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgramNumber = 1550;
    static constexpr int kTimeoutMs = 15000;   // the server silent this long: give up
    static constexpr int kDeadlineMs = 30000;  // the whole exchange at most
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

    // True when the reply's first word reads as a version: a digit, then
    // digits, letters and dots only ("1.2.0", "1.2b3").
    static bool isVersionWord(const QString& word);

    // The query value sent as "p".
    QString queryValue() const { return programNumber + version + OS + osVersion; }
    QUrl requestUrl() const { return requestUrl_; }

    // "MMmm" of a kernel version text such as "6.1.0-18-amd64"; "0000" when unreadable.
    static QString osVersionFrom(const QString& kernelVersion);

    // The request's time-outs; shorter in tests.
    int timeoutMs = kTimeoutMs;
    int deadlineMs = kDeadlineMs;

    // Where a failed check says why; by default the debug tab.
    std::function<void(const QString&)> debugLine;

    // Opens the download page; replaceable in tests.
    std::function<void(const QUrl&)> openUrl;

signals:
    // Emitted once, when the reply has been handled or the request failed.
    void finished();

private:
    void onReadyRead(QNetworkReply* reply);
    void onReply(QNetworkReply* reply);
    QNetworkAccessManager net_;
    QUrl requestUrl_;
    std::unique_ptr<ReplyBounds> bounds_;
    QByteArray body_;
    bool bodyFull_ = false;  // kMaxBodyBytes read: the rest is not wanted
};
