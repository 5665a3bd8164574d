#include "ui/main/MainWindowServices.h"

#include "aircraft/AircraftDownload.h"
#include "core/App.h"
#include "ui/main/Window1.h"

MainWindowServices::MainWindowServices(Window1& window)
    : driver(app(), window, *this), processor(app(), window, *this, *this), window_(window) {}

MainWindowServices::~MainWindowServices() { processor.log().close(); }

void MainWindowServices::startRollingLogAtOpening() {
    DecodeLogger& log = processor.log();
    log.logTypeRolling = true;
    log.CreateNewRollingLog();
}

void MainWindowServices::ReadPlanes() {
    planes.ReadPlanes(aircraftTable, [this](const QString& line) { window_.appendDebugLine(line); });
}

void MainWindowServices::InitStuff() { driver.InitStuff(planes.planeListMB(), planes.numberPlanes()); }

void MainWindowServices::newProcessingStats() { driver.theProcessingStats = ProcessingStats{}; }

void MainWindowServices::SetDemodParams() { driver.SetDemodParams(); }

bool MainWindowServices::_EditDownloadaircraftcsv_Action() {
    if (!download_) {
        download_ = std::make_unique<AircraftDownload>(aircraftTable, planes);
        download_->setDebugLine([this](const QString& line) { window_.appendDebugLine(line); });
    }
    download_->DownloadAircraftCsvFile();
    return true;
}

bool MainWindowServices::logOpen() const {
    return const_cast<MessageProcessor&>(processor).log().outputLoggingStreamSet();
}

std::optional<int64_t> MainWindowServices::decoderFrequencykHz(int decoder) const {
    if (decoder < 0 || decoder >= int(driver.decoderFrequencies.size())) return std::nullopt;
    return driver.decoderFrequencies[size_t(decoder)];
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
