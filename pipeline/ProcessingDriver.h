#pragma once
// Moves recordings from the queue through the decoding library, one at a time,
// and pulls the decoded text of every decoder. The main window owns one driver,
// calls tick() every 250 ms and monitorTick() every second, and implements
// IPipelineView; decoded messages go to an IMessageSink.
//
// Main thread only. Every handler catches the failures of the files it touches,
// reports them in the debug tab and goes on: nothing escapes a timer.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pipeline/DirectoryMonitor.h"
#include "pipeline/IqFileQueue.h"
#include "pipeline/PipelineInterfaces.h"
#include "pipeline/RecordingHeader.h"
#include "core/App.h"

#include "decoderlib/qorvlib.h"

class App;
class IDecoderLibrary;

// The recording being processed or last processed.
struct ProcessingStats {
    double startingTimestamp = 0;  // wall clock, seconds since 1904-01-01
    double endingTimestamp = 0;
    QString file;                  // native path
    int64_t seconds = 0;           // length of the recording (numberSeconds)
};

class ProcessingDriver {
public:
    static constexpr int kMaxDecoders = QORV_MAX_DECODERS;
    static constexpr int kReadBytes = 10000;
    static constexpr int kTextBufferBytes = QORV_DECODED_TEXT_BYTES;
    static constexpr int kTrimChars = 40000;

    // `app` gives the decoding library, the prompt, the preferences and the
    // per-minute counters; the driver reads the preferences when it uses them.
    ProcessingDriver(App& app, IPipelineView& view, IMessageSink& sink);

    // The reader of recording headers (tests substitute one) and the wall clock.
    void setRecordingReader(RecordingReader reader) { reader_ = std::move(reader); }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // ---- the queue ----
    IqFileQueue queue;
    // "Open I/Q File...": the chosen files are queued and the queue sorted.
    bool _FileOpenIQFile_Action();
    // Reads the header and appends the file; false (with a message or debug line)
    // when no reader recognised it or it could not be read. quiet: no message box.
    bool AddIqFile(const QString& path, bool quiet = false);
    // The same without any report: what became of the file.
    AddOutcome tryAddIqFile(const QString& path, bool quiet);
    void SortIqFiles();
    void UpdateWindowIqFilesToProcess();
    // Empties the queue, aborts the library's data feed, refreshes the queue window.
    void AbortAnyProcessing();

    // ---- the 250 ms tick ----
    void Timer1_Action();
    void tick() { Timer1_Action(); }
    bool IsLibraryDoneProcessingFile();
    void ProcessFile(const QString& path);
    void SendFileDoneToLib();

    // Recording time, read by message processing.
    double currentFileSecond = 0;
    double fileStartTimestamp = 0;                 // seconds since 1904-01-01
    std::optional<double> currentFileDate;         // seconds since 1904-01-01
    int64_t currentFileLengthSeconds = 0;
    bool haveStartedProcessingFile = false;
    ProcessingStats theProcessingStats;
    int64_t processedSeconds = 0;                  // last finished recording
    int64_t processedFileBytes = 0;

    // ---- decoder planning ----
    // Hands the library the plane list, once, when the main window opens.
    void InitStuff(const QByteArray& planeList, int64_t recordCount);
    // Hands the library the demodulator settings; the next recording re-plans.
    void SetDemodParams();
    // A decoder tab's frequency text changed: the next recording re-plans.
    void frequencyFieldChanged() { willNeedToSetFrequenciesDueToChange = true; }
    // Re-plans the decoders when needed for a recording of this centre, rate and bandwidth.
    void planDecoders(double centreHz, double sampleRate, double bandwidthHz);
    void SetTheFrequencies();
    void SetParity(int64_t decoder, int64_t flag);

    bool willNeedToSetFrequenciesDueToChange = false;
    double lastCenterFrequency = 0;
    double lastSampleRate = 0;
    int64_t numberActiveDecoders = 0;
    std::vector<int64_t> decoderFrequencies;     // kHz, decoder order
    std::vector<int64_t> decoderForTabFrequency;  // per tab: decoder index or -1

    // ---- decoded text and packet statistics ----
    void UpdateDecoder(int decoder);
    void UpdateGoodBadPackets(int decoder, int tab);
    void CalcAndUpdateCombinedGoodBad();
    void ResetGoodBadPackets(int decoder);
    void PushButtonResetStats_Action(int tab);
    void PushButtonResetCombined_Action();
    // "Good: 3   Bad: 1   75%"
    static QString packetStatsText(int64_t good, int64_t bad);

    double timeStampForCurrentMinute = 0;
    double maximumTotalSeconds = 0;
    std::vector<int64_t> goodPacketsForDecoder = std::vector<int64_t>(kMaxDecoders, 0);
    std::vector<int64_t> badPacketsForDecoder = std::vector<int64_t>(kMaxDecoders, 0);

    // ---- the directory monitor ----
    DirectoryMonitor monitor;
    void CheckForNewFIleTimer_Action() { monitor.CheckForNewFIleTimer_Action(); }
    void monitorTick() { monitor.CheckForNewFIleTimer_Action(); }
    // Switches monitoring on (after a good snapshot) or off; returns the new state.
    bool StartMonitoring();

    IPipelineView& view() { return view_; }

private:
    void StartingFile(const QString& path, const RecordingHeader& header);
    void FinishedWithFile();
    void DeleteFileIfNeeded(const QString& path);
    void tickSteps();
    double nowSeconds1904() const;
    QString nowTimeText() const;
    std::optional<RecordingHeader> readHeader(const QString& path);
    void reportUnreadable(const QString& path, int code, const QString& message);

    IDecoderLibrary& lib() { return app_.decoderLibrary(); }

    App& app_;
    IPipelineView& view_;
    IMessageSink& sink_;
    RecordingReader reader_;
    std::function<QDateTime()> clock_;
    bool currentFileAborted_ = false;
    QByteArray textBuf_;
};
