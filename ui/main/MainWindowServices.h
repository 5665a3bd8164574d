#pragma once
// What the main window owns besides its controls: the plane list and aircraft
// table, the recording pipeline and message processing, wired to one another
// and to the window's displays.
#include <QString>
#include <memory>
#include <optional>

#include "aircraft/AircraftTable.h"
#include "aircraft/PlaneList.h"
#include "messages/MessageInterfaces.h"
#include "messages/MessageProcessor.h"
#include "pipeline/PipelineInterfaces.h"
#include "pipeline/ProcessingDriver.h"

class AircraftDownload;
class QTimer;
class Window1;

class MainWindowServices final : public IMessageSink,
                                 public IProcessingState,
                                 public IAircraftLookup,
                                 public IPipelineSettings {
public:
    explicit MainWindowServices(Window1& window);
    ~MainWindowServices() override;

    // ---- the opening's steps ----
    void startRollingLogAtOpening();  // when set to start it on launch
    void ReadPlanes();
    void InitStuff();
    void newProcessingStats();

    // ---- timers ----
    // The processing tick; while decoded messages wait after it, the turns of the
    // event loop until the next tick hand them on, a share at a time.
    void Timer1_Action();
    void CheckForNewFIleTimer_Action() { driver.CheckForNewFIleTimer_Action(); }
    void Timer2_Action() { processor.Timer2_Action(); }

    // ---- menu commands of the main window ----
    bool _FileOpenIQFile_Action() { return driver._FileOpenIQFile_Action(); }
    // The status line says at once what each of them did.
    bool _FileStartLogging_Action();
    bool _FileStartRollingLog_Action();
    bool _FileStopLogging_Action();
    bool _EditDownloadaircraftcsv_Action();

    bool logOpen() const;
    // What was read from the library but not yet handed on is processed and
    // logged first, so closing the window loses no message.
    void closeLog();

    // ---- IMessageSink ----
    void ProcessDecodeText(const QString& message, int decoder, int tab) override {
        processor.ProcessDecodeText(message, decoder, tab);
    }
    // ---- IProcessingState ----
    // The recording time and decoder plan as they stood when the message being processed was read.
    double fileStartTimestamp() const override { return driver.messageFileStartTimestamp(); }
    double currentFileSecond() const override { return driver.messageFileSecond(); }
    std::optional<double> currentFileDate() const override { return driver.messageFileDate(); }
    std::optional<int64_t> decoderFrequencykHz(int decoder) const override { return driver.messageDecoderkHz(decoder); }
    // ---- IAircraftLookup ----
    std::optional<AircraftAnnotation> FindAircraftInDatabase(const QString& tail) const override;
    // ---- IPipelineSettings: one decoder per decoder tab of the window ----
    int numberDecoders() const override;
    void setNumberDecoders(int64_t count) override;
    void setDecoderFrequencyText(int decoder, const QString& mhz) override;
    void SetDemodParams() override;

    PlaneList planes;
    AircraftTable aircraftTable;
    ProcessingDriver driver;
    MessageProcessor processor;

private:
    void scheduleDecodedTurn();

    Window1& window_;
    std::unique_ptr<AircraftDownload> download_;
    QTimer* turnTimer_ = nullptr;  // the window's child
};
