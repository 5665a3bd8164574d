#include "ui/main/MainWindowServices.h"

#include <QLineEdit>
#include <QTimer>

#include "aircraft/AircraftDownload.h"
#include "core/App.h"
#include "core/AppPaths.h"
#include "ui/main/Window1.h"

MainWindowServices::MainWindowServices(Window1& window)
    : driver(app().prefs, app().stats, app().services, app().wavType, window, *this),
      processor(app().prefs, app().stats, app().services, app().KioskWindowIsOpen, window, *this, *this),
      window_(window) {
    // The files waiting in the watched folder, the recordings queued or being
    // decoded and the deletions under way are listed in the data folder as they
    // change: what a run that ended without a word left is named at the next
    // (also from the two lists earlier versions kept).
    const QString data = apppaths::vendorFolder();
    if (!data.isEmpty())
        driver.monitor.keepJournal(data + QStringLiteral("/VKQ Pexarin ACARS under way"),
                                   {{data + QStringLiteral("/VKQ Pexarin ACARS arrivals"), RunJournal::State::Arrived},
                                    {data + QStringLiteral("/VKQ Pexarin ACARS queue"), RunJournal::State::Queued}});
}

// The window hands on what waits before it goes (closeLog); by now only the log is left to close.
MainWindowServices::~MainWindowServices() { processor.log().close(); }

void MainWindowServices::closeLog() {
    try {
        driver.handOnAllDecoded();
        // The queue goes with the window: what it held, and a recording cut off
        // mid-decode, are named where they can still be read after the quit
        // (standard error, as every line about a recording's fate).
        driver.reportLeftUndecoded();
    } catch (const std::exception& e) {
        window_.appendDebugLine(QStringLiteral("Processing error: ") + QString::fromStdString(e.what()));
    }
    processor.log().close();
}

void MainWindowServices::startRollingLogAtOpening() {
    DecodeLogger& log = processor.log();
    log.logTypeRolling = true;
    log.CreateNewRollingLog();
    processor.showLoggingStatus();
}

bool MainWindowServices::_FileStartLogging_Action() {
    processor.log()._FileStartLogging_Action();
    processor.showLoggingStatus();
    return true;
}

bool MainWindowServices::_FileStartRollingLog_Action() {
    processor.log()._FileStartRollingLog_Action();
    processor.showLoggingStatus();
    return true;
}

bool MainWindowServices::_FileStopLogging_Action() {
    processor.log()._FileStopLogging_Action();
    processor.showLoggingStatus();
    return true;
}

void MainWindowServices::ReadPlanes() {
    planes.ReadPlanes(aircraftTable, [this](const QString& line) { window_.appendDebugLine(line); });
}

void MainWindowServices::InitStuff() { driver.InitStuff(planes.planeListMB(), planes.numberPlanes()); }

void MainWindowServices::newProcessingStats() { driver.theProcessingStats = ProcessingStats{}; }

void MainWindowServices::SetDemodParams() { driver.SetDemodParams(); }

int MainWindowServices::numberDecoders() const { return window_.numberDecoderTabs(); }

void MainWindowServices::setNumberDecoders(int64_t count) { window_.ChangeNumberOfDecoderTabs(count); }

void MainWindowServices::setDecoderFrequencyText(int decoder, const QString& mhz) {
    if (decoder >= 0 && size_t(decoder) < window_.TextFieldFrequency.size())
        window_.TextFieldFrequency[size_t(decoder)]->setText(mhz);
}

bool MainWindowServices::_EditDownloadaircraftcsv_Action() {
    if (!download_) {
        download_ = std::make_unique<AircraftDownload>(aircraftTable, planes, app().services);
        download_->setDebugLine([this](const QString& line) { window_.appendDebugLine(line); });
    }
    download_->DownloadAircraftCsvFile();
    return true;
}

bool MainWindowServices::logOpen() const {
    return const_cast<MessageProcessor&>(processor).log().outputLoggingStreamSet();
}

void MainWindowServices::Timer1_Action() {
    driver.Timer1_Action();
    scheduleDecodedTurn();
}

void MainWindowServices::scheduleDecodedTurn() {
    if (!driver.decodedWaiting() && window_.displayBacklog().empty()) return;
    if (!turnTimer_) {
        // A zero timer rather than a posted call: the event loop fires it once a
        // pass, so input, painting and the other timers get their turns between two
        // turns, never two turns at once.
        turnTimer_ = new QTimer(&window_);
        turnTimer_->setSingleShot(true);
        turnTimer_->setInterval(0);
        QObject::connect(turnTimer_, &QTimer::timeout, &window_, [this] {
            driver.decodedTurn();
            scheduleDecodedTurn();
        });
    }
    if (!turnTimer_->isActive()) turnTimer_->start();
}

std::optional<AircraftAnnotation> MainWindowServices::FindAircraftInDatabase(const QString& tail) const {
    const AircraftTable::Record r = aircraftTable.FindAircraftInDatabase(tail);
    if (!r) return std::nullopt;
    AircraftAnnotation a;
    a.manufacturer = r->manufacturer;
    a.model = r->model;
    a.subModel = r->subModel;
    a.operatorName = r->operator_;
    a.engines = r->engines;
    return a;
}
