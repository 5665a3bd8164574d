#pragma once
// Keeps one network reply within bounds of time: the transfer ends when the
// server has sent nothing for `silenceMs` (a server that never answers) or
// when the whole exchange has taken longer than `deadlineMs` (a server that
// drips a byte now and then), and says why a reply failed in plain words.
// Size bounds are the reader's: it calls stop() with its own reason.
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkRequest;

class ReplyBounds : public QObject {
public:
    ReplyBounds(int silenceMs, int deadlineMs) : silenceMs_(silenceMs), deadlineMs_(deadlineMs) {}

    // Sends the GET with the silence time-out set and starts the deadline.
    QNetworkReply* get(QNetworkAccessManager& network, QNetworkRequest request);

    // Ends the transfer now; failure() will give `why`.
    void stop(const QString& why);

    // Why the finished reply failed, in plain words (a status other than 2xx
    // included); empty when it did not.
    QString failure(const QNetworkReply& reply) const;
    // "the server answered 404".
    static QString answered(int status);

    // "45 seconds", "20 minutes".
    static QString durationText(int ms);

private:
    int silenceMs_;
    int deadlineMs_;
    QTimer deadline_;
    QPointer<QNetworkReply> reply_;
    QString stopped_;  // why this side ended the transfer
};
