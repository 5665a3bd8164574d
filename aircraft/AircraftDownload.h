#pragma once
// Fetches the aircraft-metadata file on the user's command into the maker's
// folder and, once a whole and plausible file has arrived, puts it in place of
// the previous one and rebuilds the plane list and the aircraft table from it.
//
// The body is saved into "aircraftDatabase_temp.csv" first. It replaces
// "aircraftDatabase.csv" (in one rename) only after a 2xx reply whose heading
// line is the dataset's; an error page, a failed or timed-out transfer keeps
// the old file and table, removes the temp file and says why on the debug line
// and in a message box.
// The transfer ends when the server is silent for the time-out, when the whole
// download takes longer than the deadline (a server that drips), or when the
// file outgrows the cap. A second command while a transfer runs is refused
// with a message.
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class AircraftTable;
class AppServices;
class ReplyBounds;
class PlaneList;
class QNetworkAccessManager;

class AircraftDownload : public QObject {
    Q_OBJECT
public:
    using DebugLine = std::function<void(const QString&)>;

    // `services` gives the prompt of the refusal and the diagnostic lines.
    AircraftDownload(AircraftTable& table, PlaneList& planes, AppServices& services, QObject* parent = nullptr);
    ~AircraftDownload() override;

    // The dataset's address; by default the build setting.
    static QUrl defaultUrl();
    void setUrl(const QUrl& url) { url_ = url; }
    static constexpr int kTimeoutMs = 60000;           // the server silent this long: give up
    static constexpr int kDeadlineMs = 20 * 60000;     // the whole download at most
    static constexpr qint64 kMaxBytes = qint64(512) << 20;  // the dataset is about 100 MB
    static constexpr qint64 kReadBufferBytes = qint64(1) << 20;  // held in memory at most
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    void setDeadlineMs(int ms) { deadlineMs_ = ms; }
    // A reply larger than this is refused.
    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes; }
    void setDebugLine(DebugLine line) { debugLine_ = std::move(line); }

    // Starts the transfer; false when one is running already or the temp file
    // cannot be written (said in a message box, the latter on the debug line too).
    bool DownloadAircraftCsvFile();
    bool isRunning() const { return reply_ != nullptr; }

    // True when the first line of a file looks like the dataset's heading.
    static bool isDatasetHeading(const QByteArray& firstLine);

signals:
    // The transfer has ended; replaced tells whether the new file took over.
    void finished(bool replaced);

private:
    void onReadyRead();
    // Saves what the reply holds; why it cannot, or empty.
    QString drain(QNetworkReply* reply);
    void onFinished();
    void notStarted(const QString& why);
    void fail(QString why);
    void say(const QString& line) const;

    AircraftTable& table_;
    PlaneList& planes_;
    AppServices& services_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> reply_;
    QFile temp_;
    QUrl url_;
    int timeoutMs_ = kTimeoutMs;
    int deadlineMs_ = kDeadlineMs;
    qint64 maxBytes_ = kMaxBytes;
    qint64 received_ = 0;  // body bytes of this transfer so far
    std::unique_ptr<ReplyBounds> bounds_;
    DebugLine debugLine_;
};
