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
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "pipeline/DirectoryMonitor.h"
#include "pipeline/IqFileQueue.h"
#include "pipeline/RecordingDeleter.h"
#include "pipeline/PipelineInterfaces.h"
#include "pipeline/RecordingHeader.h"
#include "core/AppServices.h"
#include "core/AppStatistics.h"
#include "core/FileIdentity.h"
#include "core/FileType.h"
#include "core/Preferences.h"

#include "decoderlib/qorvlib.h"

class IDecoderLibrary;

// The recording time and the decoder's frequency as they stood when a decoded
// message was read from the library: what message processing stamps it with,
// however much later its turn comes.
struct DecodeMoment {
    double fileStartTimestamp = 0;          // seconds since 1904-01-01
    double currentFileSecond = 0;
    std::optional<double> currentFileDate;  // seconds since 1904-01-01
    std::optional<int64_t> kHz;             // the decoder's frequency
};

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

    // `services` gives the decoding library and the prompt, `stats` the
    // per-minute counters, `wavType` the open dialog's file type; the driver
    // reads the preferences when it uses them (the recording readers may
    // normalise the bandwidth share in place).
    ProcessingDriver(Preferences& prefs, AppStatistics& stats, AppServices& services, const FileType& wavType,
                     IPipelineView& view, IMessageSink& sink);
    ~ProcessingDriver();
    ProcessingDriver(const ProcessingDriver&) = delete;
    ProcessingDriver& operator=(const ProcessingDriver&) = delete;

    // The reader of recording headers (tests substitute one) and the wall clock.
    void setRecordingReader(RecordingReader reader) {
        reader_ = std::move(reader);
        readerReplaced_ = true;
    }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // How a decoded recording is deleted: ::unlink's contract (0, or -1 with
    // errno set). Tests substitute failures that root's file system cannot show.
    void setFileRemover(std::function<int(const char* path)> remover) { deleter_.setRemover(std::move(remover)); }
    // Called between a deletion's steps, on the deleter's thread (tests change the file system there).
    void setDeletionStepHook(RecordingDeleter::StepHook hook) { deleter_.setStepHook(std::move(hook)); }
    // Where the lines about a recording's fate go besides the Debug tab:
    // standard error, where they can still be read once the window is gone.

    // ---- the queue ----
    IqFileQueue queue;
    // "Open I/Q File...": the chosen files are queued and the queue sorted.
    bool _FileOpenIQFile_Action();
    // Reads the header and appends the file; false (with a message or debug line)
    // when no reader recognised it, it could not be read or its header lacks what
    // the decoding needs. quiet: no message box.
    bool AddIqFile(const QString& path, bool quiet = false);
    // The same, with a debug line for a file refused, and in `said` what the user
    // is to be told of the file (what its reader said, why it was refused):
    // nothing when it was queued without a word. True when it was queued.
    bool addChosenFile(const QString& path, QStringList& said);
    // The same without any report: what became of the file.
    AddOutcome tryAddIqFile(const QString& path, bool quiet);
    void SortIqFiles();
    void UpdateWindowIqFilesToProcess();
    // Empties the queue, aborts the library's data feed, refreshes the queue
    // window; names the recording stopped and those dropped from the queue as
    // the window's close does (debug tab and standard error).
    void AbortAnyProcessing();
    // When the main window closes (at quit too): a recording the library has
    // finished is ended as on a tick; then each recording left undecoded (the
    // one mid-decode, those queued, and those the watched folder has not handed
    // over yet) gets a line in the debug tab and on standard error; the queue
    // is emptied and monitoring switched off. A deletion still under way is
    // waited for a while, and said when it has not ended (once, however often
    // the window's end asks). Returns those lines.
    QStringList reportLeftUndecoded();
    // Waits until the deletions asked for have ended, at most `limit`, and
    // writes their lines; false when one has not ended.
    bool finishDeletions(std::chrono::milliseconds limit);
    // How long the close waits for a deletion under way: the whole quit's
    // deadline, which the destructor keeps too.
    static constexpr std::chrono::seconds kDeletionWaitAtClose{5};
    // The quit's deadline, where it is not kDeletionWaitAtClose from the close
    // (tests, which cannot wait that long).
    void setQuitDeadline(WorkerThread::Clock::time_point deadline) { quitDeadline_ = deadline; }

    // ---- the 250 ms tick ----
    void Timer1_Action();
    void tick() { Timer1_Action(); }
    bool IsLibraryDoneProcessingFile();
    // Starts the decoding of a recording, or skips it with a line saying why.
    // A skipped recording is never deleted, nor is one with a tab's channel
    // inside its band that cannot be decoded.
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
    // Hands the library the demodulator settings; the next recording re-plans
    // when they differ from those the decoders were last set up with.
    void SetDemodParams();
    // A decoder tab's frequency text changed: the next recording re-plans.
    void frequencyFieldChanged() { willNeedToSetFrequenciesDueToChange = true; }
    // Re-plans the decoders when needed for a recording of this centre, rate and
    // bandwidth: when the tabs' channels changed, or the centre, the rate, the
    // bandwidth, the parity choice or the demodulator settings differ from the
    // last plan's. Only a re-plan starts the packet counts again.
    void planDecoders(double centreHz, double sampleRate, double bandwidthHz);
    void SetTheFrequencies();
    void SetParity(int64_t decoder, int64_t flag);

    bool willNeedToSetFrequenciesDueToChange = false;
    double lastCenterFrequency = 0;
    double lastSampleRate = 0;
    double lastBandwidth = 0;
    int64_t numberActiveDecoders = 0;
    std::vector<int64_t> decoderFrequencies;     // kHz, decoder order
    std::vector<double> decoderHz;               // as the library planned them, decoder order
    std::vector<int64_t> decoderForTabFrequency;  // per tab: decoder index or -1

    // ---- decoded text and packet statistics ----
    // Reads the decoder's text and queues its messages, one per tab that shows
    // the decoder, for handleDecoded; then queues the per-minute step.
    void UpdateDecoder(int decoder);
    // Hands queued messages to message processing, oldest first, until `share`
    // has passed (the first always goes), and runs the per-minute steps queued
    // between them, so each message counts in the minute it was read in. What is
    // left waits for the next call. Returns the number of messages handed on.
    size_t handleDecoded(std::chrono::nanoseconds share);
    // Hands on every queued message at once, however long it takes: when the
    // window closes, what was read from the library is still processed and logged.
    size_t handOnAllDecoded();
    // The time one tick, or one turn of the event loop between ticks, spends on it.
    // Kept short: a tick also trims, reads and shows, and a turn also shows.
    static constexpr std::chrono::milliseconds kDecodedSharePerTurn{4};
    // One turn of the event loop between ticks while messages or text wait: the
    // next share of messages, then the next share of text shown.
    void decodedTurn();
    bool decodedWaiting() const { return !decoded_.empty(); }
    size_t decodedWaitingCount() const { return decoded_.size(); }
    void setSteadyClock(std::function<std::chrono::steady_clock::time_point()> clock) { steady_ = std::move(clock); }
    // What message processing reads: the moment of the message being handed on,
    // or the driver's own fields between messages.
    double messageFileStartTimestamp() const { return handing_ ? handing_->moment.fileStartTimestamp : fileStartTimestamp; }
    double messageFileSecond() const { return handing_ ? handing_->moment.currentFileSecond : currentFileSecond; }
    std::optional<double> messageFileDate() const { return handing_ ? handing_->moment.currentFileDate : currentFileDate; }
    std::optional<int64_t> messageDecoderkHz(int decoder) const;
    void UpdateGoodBadPackets(int decoder, int tab);
    void CalcAndUpdateCombinedGoodBad();
    void ResetGoodBadPackets(int decoder);
    void PushButtonResetStats_Action(int tab);
    void PushButtonResetCombined_Action();
    // "Good: 3   Bad: 1   75%"
    static QString packetStatsText(int64_t good, int64_t bad);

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
    // True when some decoder tab's frequency lies inside the recording's band.
    bool anyTabChannelInside(const RecordingHeader& header) const;

    // One line naming the tabs' channels the recording's band cannot carry, and
    // why; notes those inside its band, which keep it from being deleted.
    void reportChannelsOutOfReach(const QString& path, const RecordingHeader& header);
    void FinishedWithFile();
    // How far the library has decoded the recording being processed, in seconds.
    int64_t secondReached();
    // The lines that name what a stop leaves undecoded, the same at an abort and
    // at the window's close: the recording being decoded, stopped at `reached`
    // seconds, and each recording still queued.
    QString stoppedLine(int64_t reached) const;
    QStringList stillQueuedLines() const;
    // Has the file deleted when so set and it still is the file `expected`
    // names; otherwise it is kept with a line saying why. `when` ends that line.
    // True when its deletion was asked for: its journal entry `listed` (or a new
    // one) then lists the deletion until its lines are said.
    bool DeleteFileIfNeeded(const QString& path, const std::optional<FileIdentity>& expected, const QString& when,
                            uint64_t listed = 0);
    // A line about what becomes of a recording: the Debug tab and standard error.
    void sayFate(const QString& line);
    // Writes the lines of the deletions that have ended, and takes them off the journal.
    void sayDeletionsEnded();
    void tickSteps();
    // The run's journal, where the recordings queued, being decoded and being
    // deleted are listed (the monitor's, which lists the files waiting there too).
    RunJournal& journal() { return *monitor.journal(); }
    uint64_t decodingListed_ = 0;  // the journal's entry of the recording being decoded
    bool toldNotWritten_ = false;  // the journal not written by the quit's end was said
    double nowSeconds1904() const;
    QString nowTimeText() const;
    std::optional<RecordingHeader> readHeader(const QString& path);
    void reportUnreadable(const QString& path, int code, const QString& message, const QString& skipping);
    // How the line of a recording skipped at its turn ends.
    QString skippingAtItsTurn() const;

    IDecoderLibrary& lib() { return services_.decoderLibrary(); }

    Preferences& prefs_;
    AppStatistics& stats_;
    AppServices& services_;
    const FileType& wavType_;
    IPipelineView& view_;
    IMessageSink& sink_;
    RecordingReader reader_;
    bool readerReplaced_ = false;  // a test's reader: the watched folder uses it too
    std::function<QDateTime()> clock_;
    RecordingDeleter deleter_;
    std::optional<WorkerThread::Clock::time_point> quitDeadline_;  // set when the window closes
    bool toldUnfinished_ = false;  // the deletions that had not ended at the close were named
    bool currentFileAborted_ = false;
    int64_t abortedAtSecond_ = 0;  // where the aborted recording had come to
    int64_t startingFileBytes_ = 0;  // the recording's size when its decoding began
    std::optional<FileIdentity> decodedAs_;  // the file handed to the library
    bool decodedShort_ = false;  // it was shorter than its header states: kept
    // What follows its samples that it was not decoded, in words: kept.
    QString notDecodedAfterSamples_;
    // Tab channels inside its band that it cannot carry ("131.550"): kept.
    QStringList notDecodedInside_;
    QByteArray textBuf_;

    // The demodulator settings as handed to the library, last and at the last plan.
    struct DemodValues {
        bool agcOn = false, agcHang = false;
        double ifWidth = 0, threshold = 0, gain = 0, slope = 0, decay = 0;
        bool operator==(const DemodValues&) const = default;
    };
    DemodValues demodHanded_;
    std::optional<DemodValues> demodPlanned_;
    std::optional<bool> parityPlanned_;  // the parity choice at the last plan

    // A decoded message waiting for its turn, or (decoder below 0) the
    // per-minute step for the recording time in its moment.
    struct Decoded {
        QString message;
        int decoder = -1;
        int tab = -1;
        DecodeMoment moment;
    };
    std::deque<Decoded> decoded_;
    const Decoded* handing_ = nullptr;  // the message being handed on
    std::function<std::chrono::steady_clock::time_point()> steady_ = &std::chrono::steady_clock::now;
    void closeMinuteIfNeeded(std::optional<double> date);
};
