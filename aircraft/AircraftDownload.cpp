/*
 * Runs one HTTP download of the aircraft dataset at a time. It streams the body into a temp file
 * in the vendor folder and puts it in place of the kept file only once every check has passed.
 * DownloadAircraftCsvFile opens the temp file and starts the request through ReplyBounds.
 * onReadyRead writes each arrival to disk, and onFinished writes the rest, then checks the bounds'
 * verdict, the flush and the heading line before the rename and the plane list's re-read. A
 * non-null reply_ marks a running transfer, and each failure found in onFinished goes through
 * fail, which removes the temp file and emits finished(false).
 */
#include "aircraft/AircraftDownload.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

#include "aircraft/AircraftTable.h"
#include "aircraft/PlaneList.h"
#include "core/AppServices.h"
#include "core/Prompt.h"
#include "core/ReplyBounds.h"

namespace {
const QString kFinalName = QStringLiteral("aircraftDatabase.csv");
const QString kTempName = QStringLiteral("aircraftDatabase_temp.csv");
}  // namespace

AircraftDownload::AircraftDownload(AircraftTable& table, PlaneList& planes, AppServices& services, QObject* parent)
    : QObject(parent), table_(table), planes_(planes), services_(services), network_(std::make_unique<QNetworkAccessManager>()),
      url_(defaultUrl()) {}

// The reply is disconnected before it is aborted, so the finished signal that the abort raises
// never reaches onFinished on an object being destroyed. An open temp file means a transfer was
// cut short, so the partial file is removed.
AircraftDownload::~AircraftDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        delete reply_.data();
    }
    if (temp_.isOpen()) {
        temp_.close();
        temp_.remove();
    }
}

QUrl AircraftDownload::defaultUrl() { return QUrl(QStringLiteral(VK_AIRCRAFT_DB_URL)); }

void AircraftDownload::say(const QString& line) const {
    if (debugLine_) debugLine_(line);
}

// A heading passes only with at least 22 comma-separated names whose first two are icao24 and
// registration. The names are compared without case, surrounding blanks or one pair of enclosing
// quotes, after a leading UTF-8 byte order mark is dropped. For example,
// "\"ICAO24\",Registration,…" with 22 names passes, and an HTML page fails. The count of 22
// matches the columns AircraftTable needs for a row.
bool AircraftDownload::isDatasetHeading(const QByteArray& firstLine) {
    QByteArray line = firstLine;
    if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    const QList<QByteArray> names = line.trimmed().split(',');
    if (names.size() < 22) return false;
    auto name = [&](int i) {
        QByteArray n = names[i].trimmed();
        if (n.size() >= 2 && n.startsWith('"') && n.endsWith('"')) n = n.mid(1, n.size() - 2);
        return n.toLower();
    };
    return name(0) == "icao24" && name(1) == "registration";
}

bool AircraftDownload::DownloadAircraftCsvFile() {
    if (reply_) {  // one transfer at a time
        services_.prompt().message(QStringLiteral(
            "The aircraft database is being downloaded already. Please wait until that download has ended."));
        return false;
    }
    // The temp file lies in the same folder as the final file, so the closing std::rename stays
    // within one file system.
    const QString folder = table_.folders().vendorFolder;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        notStarted(QStringLiteral("no folder to save it in ") + QDir::toNativeSeparators(folder));
        return false;
    }
    // Truncate drops what an earlier failed transfer may have left, so it cannot prefix the new
    // body.
    temp_.setFileName(QDir(folder).filePath(kTempName));
    if (!temp_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        notStarted(QStringLiteral("cannot write ") + QDir::toNativeSeparators(temp_.fileName()) +
                   QStringLiteral(" (") + temp_.errorString() + QStringLiteral(")"));
        return false;
    }
    // A fresh ReplyBounds per transfer takes the current time-out and deadline, so setters called
    // between downloads apply to the next one.
    bounds_ = std::make_unique<ReplyBounds>(timeoutMs_, deadlineMs_);
    reply_ = bounds_->get(*network_, QNetworkRequest(url_));
    // The network layer holds no more than this between two reads: a server that
    // sends faster than the disk takes it waits, it does not fill the memory.
    reply_->setReadBufferSize(kReadBufferBytes);
    received_ = 0;
    // The slots are connected only after reply_ and received_ are set, because both slots read
    // them.
    connect(reply_, &QNetworkReply::readyRead, this, &AircraftDownload::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &AircraftDownload::onFinished);
    return true;
}

void AircraftDownload::onReadyRead() {
    if (!reply_) return;
    const QString why = drain(reply_);
    if (!why.isEmpty()) bounds_->stop(why);  // the reply's end reports it
}

// An announced Content-Length over the cap is refused before any byte is written; a missing header
// reads as 0 and passes. For example, with the 512 MiB cap, an announced 600 MiB fails at once.
// Without a header, the running count catches the same body chunk by chunk.
QString AircraftDownload::drain(QNetworkReply* reply) {
    if (!temp_.isOpen()) return QStringLiteral("the file could not be written");
    // Closing the file makes any later drain stop at the isOpen check, so nothing is written past
    // the cap.
    auto tooLarge = [this] {
        temp_.close();
        return QStringLiteral("the file is larger than ") + QString::number(maxBytes_) + QStringLiteral(" bytes");
    };
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > maxBytes_) return tooLarge();
    // What arrives is counted, announced or not, and goes to the file piece by piece.
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(kReadBufferBytes);
        if (chunk.isEmpty()) break;
        received_ += chunk.size();
        if (received_ > maxBytes_) return tooLarge();
        if (temp_.write(chunk) != chunk.size()) {
            const QString why = QStringLiteral("cannot write ") + QDir::toNativeSeparators(temp_.fileName()) +
                                QStringLiteral(" (") + temp_.errorString() + QStringLiteral(")");
            temp_.close();
            return why;
        }
    }
    return {};
}

// The user asked for the download: besides the debug line, a message box says
// why it did not happen.
void AircraftDownload::notStarted(const QString& why) {
    say(QStringLiteral("Aircraft database download not started: ") + why);
    services_.prompt().message(QStringLiteral("The aircraft database cannot be downloaded: ") + why + u'.');
}

// The old file's presence is checked only after the temp file is removed, so the message tells the
// user truthfully whether an earlier database remains.
void AircraftDownload::fail(QString why) {
    if (temp_.isOpen()) temp_.close();
    temp_.remove();
    say(QStringLiteral("Aircraft database download failed: ") + why +
        QStringLiteral("; the previous aircraft database is kept"));
    const bool kept = QFile::exists(QDir(table_.folders().vendorFolder).filePath(kFinalName));
    services_.prompt().message(QStringLiteral("The aircraft database could not be downloaded: ") + why +
                               (kept ? QStringLiteral(". The previous aircraft database is kept.") : QStringLiteral(".")));
    emit finished(false);
}

// reply_ is cleared first, so isRunning is false and a slot on finished may start a new download.
// deleteLater keeps the reply valid for the rest of this call.
void AircraftDownload::onFinished() {
    QNetworkReply* reply = reply_.data();
    if (!reply) return;
    reply_.clear();
    reply->deleteLater();

    // The status reads 0 when the reply carries no HTTP status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    {
        QString headers = QString::number(status) + QStringLiteral(" Headers Received ");
        for (const auto& pair : reply->rawHeaderPairs())
            headers += QString::fromLatin1(pair.first) + QStringLiteral(": ") + QString::fromLatin1(pair.second);
        services_.WriteDebugMessage(headers);
    }

    // ReplyBounds' verdict on the reply comes first; only a reply it accepts has its remaining
    // bytes written.
    QString why = bounds_->failure(*reply);
    if (why.isEmpty()) why = drain(reply);
    if (!why.isEmpty()) {
        fail(why);
        return;
    }
    // The flush makes buffered write errors show before the file is judged.
    if (!temp_.flush()) {
        fail(QStringLiteral("the file could not be written"));
        return;
    }
    temp_.close();
    services_.WriteDebugMessage(QStringLiteral("File received  ") + QDir::toNativeSeparators(temp_.fileName()));

    {
        // Up to 64 KiB of the first line is read, and its line ends are stripped. A file that will
        // not open leaves the line empty, which isDatasetHeading rejects.
        QFile check(temp_.fileName());
        QByteArray first;
        if (check.open(QIODevice::ReadOnly)) first = check.readLine(64 * 1024);
        while (first.endsWith('\n') || first.endsWith('\r')) first.chop(1);
        if (!isDatasetHeading(first)) {
            fail(QStringLiteral("the reply is not the aircraft database"));
            return;
        }
    }

    // One rename puts the new file in place of the old: a reader sees either.
    const QString finalPath = QDir(table_.folders().vendorFolder).filePath(kFinalName);
    // std::rename replaces an existing target on POSIX, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        fail(QStringLiteral("cannot replace ") + QDir::toNativeSeparators(finalPath));
        return;
    }
    services_.WriteDebugMessage(QStringLiteral(" New name  ") + QDir::toNativeSeparators(finalPath));
    // The plane list is re-read only once the new file sits under the final name.
    planes_.ReadPlanes(table_, debugLine_);
    emit finished(true);
}
