/*
 * Sends one GET held to two time bounds and turns its end into a plain reason. get() clears any
 * earlier reason, sets the silence time-out on the request and starts the single-shot deadline,
 * which the reply's finished signal stops; stop(), called by the deadline or by a caller, records
 * the first reason and aborts the reply. failure() gives that recorded reason first, then Qt's
 * error, then an HTTP status outside 2xx.
 */
#include "core/ReplyBounds.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

QString ReplyBounds::durationText(int ms) {
    // Minutes are used only when whole and at least two: 180000 gives "3 minutes", 60000 gives "60
    // seconds", 1500 gives "1500 ms".
    if (ms >= 120000 && ms % 60000 == 0) return QString::number(ms / 60000) + QStringLiteral(" minutes");
    if (ms >= 1000 && ms % 1000 == 0) return QString::number(ms / 1000) + QStringLiteral(" seconds");
    return QString::number(ms) + QStringLiteral(" ms");
}

QNetworkReply* ReplyBounds::get(QNetworkAccessManager& network, QNetworkRequest request) {
    stopped_.clear();
    request.setTransferTimeout(silenceMs_);
    // Never from HTTPS down to plain HTTP (Qt's default, stated so it stays).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network.get(request);
    deadline_.setSingleShot(true);
    // Drops the lambda an earlier get() connected, so a reused object's deadline calls stop()
    // once, not once per request.
    deadline_.disconnect(this);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        stop(QStringLiteral("no complete answer within ") + durationText(deadlineMs_));
    });
    deadline_.start(deadlineMs_);
    connect(reply_, &QNetworkReply::finished, &deadline_, &QTimer::stop);
    return reply_;
}

void ReplyBounds::stop(const QString& why) {
    deadline_.stop();
    // The first reason stands: a later stop(), such as the deadline firing after a size stop,
    // cannot replace it.
    if (stopped_.isEmpty()) stopped_ = why;
    if (reply_ && reply_->isRunning()) reply_->abort();
}

QString ReplyBounds::answered(int status) {
    return QStringLiteral("the server answered ") + QString::number(status);
}

QString ReplyBounds::failure(const QNetworkReply& reply) const {
    if (!stopped_.isEmpty()) return stopped_;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply.error()) {
        case QNetworkReply::NoError:
            break;
        // stop() records its reason before aborting and that reason is returned above, so a cancel
        // reaching here is the transfer time-out.
        case QNetworkReply::OperationCanceledError:  // the silence time-out
            return QStringLiteral("the server sent nothing for ") + durationText(silenceMs_);
        case QNetworkReply::InsecureRedirectError: {
            QString to = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().toString();
            if (to.isEmpty()) to = QString::fromUtf8(reply.rawHeader("Location"));
            return QStringLiteral("the server sent it on to an insecure (unencrypted) address") +
                   (to.isEmpty() ? QString() : QStringLiteral(", ") + to);
        }
        case QNetworkReply::TooManyRedirectsError:
            return QStringLiteral("the server sent it on too many times");
        default: {
            // An error status such as 404 is named by its number rather than by Qt's text.
            if (status >= 400) return answered(status);
            QString text = reply.errorString().trimmed();
            // Qt may name the step that failed but not its cause ("Decompression failed: ").
            if (text.endsWith(QLatin1Char(':'))) {
                const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
                text += encoding.isEmpty() ? QStringLiteral(" the reply is damaged")
                                           : QStringLiteral(" the reply's \"%1\" data is damaged")
                                                 .arg(QString::fromLatin1(encoding));
            }
            return text;
        }
    }
    // A reply without an error still fails on a status outside 200 to 299, such as 304.
    if (status < 200 || status > 299) return answered(status);
    return {};
}
