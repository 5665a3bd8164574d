#pragma once
// Watches one directory for recordings that arrive in it while monitoring is
// on and queues each once it is complete: it has stopped growing for the
// file-watch delay, no process on this machine holds it open for writing, it is
// as long as its header states (or has not grown for kIncompleteGiveUpSeconds),
// and it can be opened. Each new file waits on its own, so one that is not
// complete holds up no other; the files still waiting, and what each waits
// for, are shown in the queue window. The names present at switch-on, and
// every name taken since, are never taken again until the next switch-on.
// What is not a regular file, a file that cannot be opened for a reason that
// waiting does not cure, one that still fails after kGiveUpAfterSeconds, and
// one whose name or header is refused, are skipped with a line, so later files
// are still taken. A new file (another file, or new content in the same one)
// that comes under a name already known is not taken either, but each is told
// of once it has stayed as it is for the file-watch delay; a file that is no
// recording is told of once.
//
// Threads: the main window's monitor timer calls CheckForNewFIleTimer_Action
// once a second on the main thread, which only asks for a look. The looks, and
// every call that can wait on the file system (listing the folder, stat, the
// test open, reading headers), run on a worker thread of the monitor's own
// (watchedfolder::WatchedFolder); what a look found comes back to the main
// thread as a queued call, which sets the label, writes the lines, queues the
// ready files and refreshes the queue window. A look that has not come back
// when the next second comes is not doubled. Everything else here is main
// thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include <vector>

#include "pipeline/RecordingDeleter.h"
#include "pipeline/RecordingHeader.h"
#include "pipeline/RunJournal.h"
#include "pipeline/WatchedFolder.h"
#include "pipeline/WorkerThread.h"

class AppServices;
class QSocketNotifier;
struct Preferences;

class IPipelineView;

class DirectoryMonitor {
public:
    // `prefs` give the directory and the file-watch delay when they are used;
    // `services` the prompt of the switch-on's messages.
    DirectoryMonitor(const Preferences& prefs, AppServices& services, IPipelineView& view);
    ~DirectoryMonitor();
    DirectoryMonitor(const DirectoryMonitor&) = delete;
    DirectoryMonitor& operator=(const DirectoryMonitor&) = delete;

    // Queues a ready file with the header the worker read (the queue's append,
    // without message boxes).
    std::function<void(const QString& path, const RecordingHeader& header)> handOver;
    // Makes, on the main thread, the header reader one look uses on the worker
    // thread: it must take nothing from the main thread while it reads.
    std::function<watchedfolder::HeaderReader()> headerReader;
    // The test open of a ready file, called on the worker thread: 0, or why it
    // failed (see core/RegularFile.h). Empty: the real one. Tests substitute
    // failures the file system cannot show them.
    std::function<int(const QString& path)> testOpen;
    // Told when monitoring was switched off because the folder turned out not to
    // be watchable after the switch-on had already said yes (a slow folder).
    std::function<void()> switchedOff;

    static constexpr double kGiveUpAfterSeconds = watchedfolder::WatchedFolder::kGiveUpAfterSeconds;
    static constexpr double kIncompleteGiveUpSeconds = watchedfolder::WatchedFolder::kIncompleteGiveUpSeconds;
    // How long the switch-on waits for the folder's answer before it says yes
    // and lets a refusal come later, and how long the list of files not taken
    // is waited for before it is said when it comes (at quit: before the last
    // look's list is said instead).
    static constexpr int kSwitchOnWaitMs = 1000;
    static constexpr int kNotTakenWaitMs = 250;
    // The least time between two listings of the names the kernel told came.
    static constexpr int kNoteEveryMs = 50;

    bool checkingForNewFiles = false;
    int64_t timerPeriodMs = 1000;

    // Switch-on: the folder is checked and its names recorded (on the worker).
    // False, after a message box saying why, when the directory is not set,
    // missing or not a directory.
    bool BuildInitialCheckFilesArray();
    // Switch-off: the folder is no longer watched; the files that arrived and
    // were not taken are named (and on standard error), with what to do. The
    // list is made on the worker once a look under way has handed back what it
    // took, by the step a look takes in what came: it names what is left.
    void switchOff();
    // The same at quit, the list waited for until `deadline` (the quit's), or
    // kNotTakenWaitMs when that is sooner, else the last look's: its lines, not
    // said (what the step found on the way is). What a look under way handed
    // back first is taken in before (its ready files queued, to be named as such).
    // The journal's entries of the files named go in `named`, for the caller to
    // remove once it has said them.
    QStringList switchOffAtQuit(WorkerThread::Clock::time_point deadline, std::vector<uint64_t>* named = nullptr);
    // Keeps the run's journal (RunJournal) in `path` from now on: the files
    // waiting in the folder, the recordings queued or being decoded and the
    // deletions under way are listed there as they change, so that a run that
    // ends without a word has them named at the next start. Names now, once,
    // what an earlier run's journal (or `olderLists`) left: each file still there
    // as it was, a deletion under way (its file put back where a private name
    // holds it) or ended and not said. The journal's failures are said as they come.
    void keepJournal(const QString& path, const std::vector<RunJournal::OlderList>& olderLists = {});
    // The run's journal (keeping nothing on the disk until keepJournal()).
    const std::shared_ptr<RunJournal>& journal() const { return journal_; }
    // While handOver runs: the journal's entry of the file handed over (0: none).
    uint64_t handingOver() const { return handingOver_; }
    // The lines that name what an earlier run's journal left, looking at each
    // file (and putting back those a deletion left under a private name); the
    // files put back in this run are in `putBack`, and those put back now join them.
    static QStringList linesLeftByEarlierRun(const std::vector<RunJournal::Entry>& left, QStringList& putBack);
    // The lines that name files arrived and not taken, and the advice that follows them.
    static QStringList notTakenLines(const QStringList& paths);
    static QString keptAdvice();
    // What the watched folder's notices tell of a file, for the deleter (usable
    // from any thread).
    RecordingDeleter::NoticesOf noticesOf() const;
    // Ends the worker by `deadline` (a look stuck on a hung file system is let
    // go then), and then the journal's thread, once what it holds is written;
    // nothing the worker finds afterwards is handed back.
    bool stop(WorkerThread::Clock::time_point deadline);
    // One step of the monitor: asks the worker for a look.
    void CheckForNewFIleTimer_Action();
    // The files waiting in the folder, as the last look saw them.
    const std::vector<watchedfolder::Waiting>& waiting() const { return waiting_; }
    // The queue window's rows for them: "<name>  waiting in the watched folder: <why>".
    QStringList waitingRows() const;

    // No look is on its way back, nor anything the journal has to say:
    // everything asked for has been seen through.
    bool idle() const;
    // What the looks cost (files looked at one by one, reads of the whole folder).
    uint64_t filesLookedAt() const;
    uint64_t folderReads() const;

private:
    struct Shared;
    void post(std::function<void(Shared&)> job);
    void applyLook(const watchedfolder::LookResult& result, uint64_t generation);
    void refusedLate(const QString& refusal);
    void forgetWaiting();
    watchedfolder::Settings lookSettings(const QString& directory);
    void sayNotTaken(const watchedfolder::LookResult& left);
    void tellJournal(RunJournal::News news);
    void noteComing(int descriptor);

    const Preferences& prefs_;
    AppServices& services_;
    IPipelineView& view_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<RunJournal> journal_;
    class Receiver;
    std::unique_ptr<Receiver> receiver_;
    QSocketNotifier* coming_ = nullptr;  // notices waiting: what came is listed (a child of receiver_)
    uint64_t handingOver_ = 0;
    WorkerThread worker_;
    int inFlight_ = 0;
    int answersDue_ = 0;  // switch-off lists asked for and not yet said
    uint64_t generation_ = 0;        // one more at each switch-on and switch-off
    QString switchedOnDirectory_;    // the preference as it was at the switch-on
    std::vector<watchedfolder::Waiting> waiting_;
};
