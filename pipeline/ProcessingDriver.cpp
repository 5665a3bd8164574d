#include "pipeline/ProcessingDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/Prompt.h"
#include "core/TextUtil.h"
#include "graphs/GTSeries.h"
#include "core/IDecoderLibrary.h"
#include "decoderlib/ChannelReach.h"
#include "recordings/RecordingFileClass.h"

namespace {

const QString kTitle = QStringLiteral("Vornak Pexarin ACARS ");

int64_t nearestKHz(double mhz) { return std::llround(mhz * 1000.0); }

}  // namespace

ProcessingDriver::ProcessingDriver(Preferences& prefs, AppStatistics& stats, AppServices& services,
                                   const FileType& wavType, IPipelineView& view, IMessageSink& sink)
    : monitor(prefs, services, view), prefs_(prefs), stats_(stats), services_(services), wavType_(wavType),
      view_(view), sink_(sink),
      reader_([this](const QString& path, bool quiet) {
          return readRecordingHeader(RecordingReaderContext::from(prefs_, services_), path, quiet);
      }),
      clock_([] { return QDateTime::currentDateTime(); }) {
    // The watched folder reads headers on its own thread, and hands over what it read.
    monitor.handOver = [this](const QString& path, const RecordingHeader& header) {
        queue.append(path, int64_t(header.startTimestamp), IqFileQueue::describe(header), monitor.handingOver());
    };
    monitor.headerReader = [this]() -> watchedfolder::HeaderReader {
        if (!readerReplaced_) return detachedRecordingReader(prefs_);
        return [reader = reader_](const QString& path) { return reader(path, true); };
    };
    // Of another user's file in the watched folder, only the folder's notices tell.
    deleter_.setNoticesOf(monitor.noticesOf());
}

// The quit waits once: the deleter and the monitor's worker share its deadline.
ProcessingDriver::~ProcessingDriver() {
    const auto deadline = quitDeadline_.value_or(WorkerThread::Clock::now() + RecordingDeleter::kStopWait);
    deleter_.stop(deadline);
    monitor.stop(std::min(deadline, WorkerThread::Clock::now() + WorkerThread::kDefaultStopWait));
}

double ProcessingDriver::nowSeconds1904() const {
    return double(clock_().toMSecsSinceEpoch()) / 1000.0 + double(Date1904::kUnixEpochOffset);
}

QString ProcessingDriver::nowTimeText() const { return clock_().toString(QStringLiteral("HH:mm:ss")); }

// ---------------------------------------------------------------- the queue

void ProcessingDriver::reportUnreadable(const QString& path, int code, const QString& message,
                                         const QString& skipping) {
    sayFate(QDir::toNativeSeparators(path) + QStringLiteral(" cannot be opened. ") + skipping);
    sayFate(QStringLiteral("Error: ") + QString::number(code) + u' ' + message);
}

QString ProcessingDriver::skippingAtItsTurn() const {
    // Only a recording decoded to its end on every tab channel inside its band
    // is ever deleted; with deletion on, a skipped one says that it stays.
    return prefs_.prefsDeleteAfterProcessing ? QStringLiteral("Skipping; the file is kept.")
                                             : QStringLiteral("Skipping.");
}

std::optional<RecordingHeader> ProcessingDriver::readHeader(const QString& path) {
    try {
        return reader_(path, false);
    } catch (const RecordingIoError& e) {
        reportUnreadable(path, e.code(), QString::fromStdString(e.what()), skippingAtItsTurn());
    } catch (const std::exception& e) {
        reportUnreadable(path, 0, QString::fromStdString(e.what()), skippingAtItsTurn());
    }
    return std::nullopt;
}

AddOutcome ProcessingDriver::tryAddIqFile(const QString& path, bool quiet) {
    RecordingHeader header;
    try {
        header = reader_(path, quiet);
    } catch (const RecordingIoError& e) {
        return AddOutcome{AddOutcome::IoError, e.code(), QString::fromStdString(e.what()), {}};
    } catch (const std::exception& e) {
        return AddOutcome{AddOutcome::IoError, 0, QString::fromStdString(e.what()), {}};
    }
    // Without both dates the file cannot be described; the reader has said why.
    if (!header.recognised())
        return AddOutcome{AddOutcome::NotRecognised, 0, header.readerMessages.join(QStringLiteral("; ")),
                          header.readerMessages};
    // A header that lacks what the decoding needs would only be skipped at its turn.
    if (const QString why = header.checkFailure(); !why.isEmpty())
        return AddOutcome{AddOutcome::CannotDecode, 0, why, header.readerMessages};
    // Listed, so that a run that ends without a word has it named at the next start.
    const std::optional<FileIdentity> file = FileIdentity::of(path);
    const uint64_t listed =
        journal().add(RunJournal::State::Queued, QDir::toNativeSeparators(path), file ? file->inode : 0);
    queue.append(path, int64_t(header.startTimestamp), IqFileQueue::describe(header), listed);
    return AddOutcome{AddOutcome::Queued, 0, QString(), header.readerMessages};
}

bool ProcessingDriver::AddIqFile(const QString& path, bool quiet) {
    QStringList said;
    const bool queued = addChosenFile(path, said);
    if (!quiet && !said.isEmpty()) services_.prompt().message(said.join(QStringLiteral("\n")));
    return queued;
}

bool ProcessingDriver::addChosenFile(const QString& path, QStringList& said) {
    // The header is read quietly and what the reader had to say is shown after
    // it, so that a file no reader recognises is reported even when the reader
    // itself said nothing.
    const AddOutcome outcome = tryAddIqFile(path, true);
    const QString native = QDir::toNativeSeparators(path);
    // A message that does not name its file is shown under the file's name:
    // one box may speak of several files.
    const QString name = QFileInfo(path).fileName();
    const bool named = std::any_of(outcome.readerMessages.begin(), outcome.readerMessages.end(),
                                   [&](const QString& m) { return m.contains(native) || m.contains(name); });
    if (!outcome.readerMessages.isEmpty() && !named) said << native;
    said << outcome.readerMessages;
    switch (outcome.kind) {
    case AddOutcome::Queued:
        break;
    case AddOutcome::IoError:
        reportUnreadable(path, outcome.errorCode, outcome.errorMessage, QStringLiteral("Skipping."));
        said << native + QStringLiteral(" cannot be opened: ") + outcome.errorMessage + u'.';
        break;
    case AddOutcome::NotRecognised:
        // A file opened by hand and refused leaves its line too, as one from the watched folder does.
        sayFate(notRecognisedLine(path, outcome));
        if (outcome.readerMessages.isEmpty())
            said << native + QStringLiteral(" is not a recording this program can read.");
        break;
    case AddOutcome::CannotDecode:
        sayFate(native + QStringLiteral(" cannot be decoded: ") + outcome.errorMessage + QStringLiteral(". Skipping."));
        said << native + QStringLiteral(" cannot be decoded: ") + outcome.errorMessage + u'.';
        break;
    }
    return outcome.kind == AddOutcome::Queued;
}

bool ProcessingDriver::_FileOpenIQFile_Action() {
    // Only WAV recordings can be chosen here; the others arrive through the monitor.
    const QString filter =
        wavType_.name.isEmpty() ? QStringLiteral("WAV File (*.wav)") : wavType_.name;
    const QStringList chosen = services_.prompt().openFiles(QStringLiteral("Select I/Q file(s)"), QString(), filter);
    if (chosen.isEmpty()) return true;
    // What the files refused, or their readers, had to say comes in one box, a
    // blank line between two files, once the queue is sorted.
    QStringList said;
    for (const QString& path : chosen) {
        QStringList about;
        addChosenFile(path, about);
        if (!about.isEmpty()) said << about.join(QStringLiteral("\n"));
    }
    SortIqFiles();
    if (!said.isEmpty()) services_.prompt().message(said.join(QStringLiteral("\n\n")));
    return true;
}

void ProcessingDriver::SortIqFiles() {
    queue.sortByStart();
    UpdateWindowIqFilesToProcess();
}

void ProcessingDriver::UpdateWindowIqFilesToProcess() { view_.refreshQueueWindow(); }

void ProcessingDriver::AbortAnyProcessing() {
    // A recording the library has finished is ended as on a tick: only one
    // still being decoded is stopped. What the abort leaves undecoded is named
    // as at quit: the recording stopped where it had come to, then each one
    // dropped from the queue.
    if (haveStartedProcessingFile) IsLibraryDoneProcessingFile();
    QStringList lines = stillQueuedLines();
    std::vector<uint64_t> named = queue.iqFilesToOpenListed;
    queue.clear();
    const bool decoding = haveStartedProcessingFile && !currentFileAborted_;
    SendFileDoneToLib();
    if (decoding) {
        abortedAtSecond_ = secondReached();
        lines.prepend(stoppedLine(abortedAtSecond_));
        named.push_back(std::exchange(decodingListed_, 0));
    }
    UpdateWindowIqFilesToProcess();
    if (!lines.isEmpty()) {
        lines << DirectoryMonitor::keptAdvice();
        for (const QString& line : lines) sayFate(line);
    }
    // Named: not for the next start to name again.
    journal().remove(named);
}

int64_t ProcessingDriver::secondReached() {
    return std::max<int64_t>(lib().TessareneAcarsGetStatus(0), int64_t(currentFileSecond));
}

QString ProcessingDriver::stoppedLine(int64_t reached) const {
    return QStringLiteral("Not decoded to its end (stopped at ") + QString::number(reached) + QStringLiteral(" of ") +
           QString::number(theProcessingStats.seconds) + QStringLiteral(" seconds): ") +
           QDir::toNativeSeparators(theProcessingStats.file);
}

QStringList ProcessingDriver::stillQueuedLines() const {
    QStringList lines;
    for (const QString& path : queue.iqFilesToOpen)
        lines << QStringLiteral("Not decoded (still queued): ") + QDir::toNativeSeparators(path);
    return lines;
}

QStringList ProcessingDriver::reportLeftUndecoded() {
    QStringList lines;
    // Decoded to its end but not yet ended by a tick: ended (and deleted when so set) now.
    if (haveStartedProcessingFile) IsLibraryDoneProcessingFile();
    // A deletion under way is given a while to end; one that has not ended says where its file is.
    if (!quitDeadline_) quitDeadline_ = WorkerThread::Clock::now() + kDeletionWaitAtClose;
    const bool ended = deleter_.waitUntilDone(*quitDeadline_);
    sayDeletionsEnded();
    if (!ended && !toldUnfinished_) {
        toldUnfinished_ = true;  // said once, however often the window's end asks
        for (const QString& line : deleter_.unfinished()) sayFate(line);
    }
    // The watched folder first: what a look under way took joins the queue.
    std::vector<uint64_t> named;
    const QStringList notTaken = monitor.switchOffAtQuit(*quitDeadline_, &named);
    if (haveStartedProcessingFile) {
        haveStartedProcessingFile = false;  // said once: an aborted one was named at its abort
        if (!currentFileAborted_) lines << stoppedLine(secondReached());
        named.push_back(std::exchange(decodingListed_, 0));
    }
    lines << stillQueuedLines();
    named.insert(named.end(), queue.iqFilesToOpenListed.begin(), queue.iqFilesToOpenListed.end());
    queue.clear();
    lines << notTaken;
    if (!lines.isEmpty()) {
        lines << DirectoryMonitor::keptAdvice();
        for (const QString& line : lines) sayFate(line);
    }
    // What is named here is not named again at the next start: taken off the
    // journal, by its own thread, whatever became of the watched folder's.
    journal().remove(named);
    if (!journal().waitWritten(*quitDeadline_) && !toldNotWritten_) {
        toldNotWritten_ = true;
        sayFate(QStringLiteral("The list of recordings under way could not be written before the program ended: the "
                               "next start may name again recordings named here."));
    }
    return lines;
}

bool ProcessingDriver::finishDeletions(std::chrono::milliseconds limit) {
    const bool ended = deleter_.waitUntilDone(limit);
    sayDeletionsEnded();
    return ended;
}

void ProcessingDriver::sayDeletionsEnded() {
    std::vector<uint64_t> ended;
    for (const QString& line : deleter_.takeLines(&ended)) sayFate(line);
    journal().remove(ended);
}

void ProcessingDriver::sayFate(const QString& line) { view_.appendFateLine(line); }

// ---------------------------------------------------------------- the tick

void ProcessingDriver::Timer1_Action() {
    try {
        tickSteps();
    } catch (const std::exception& e) {
        view_.appendDebugLine(QStringLiteral("Processing error: ") + QString::fromStdString(e.what()));
    }
}

void ProcessingDriver::decodedTurn() {
    try {
        handleDecoded(kDecodedSharePerTurn);
        view_.showWaitingText();
    } catch (const std::exception& e) {
        view_.appendDebugLine(QStringLiteral("Processing error: ") + QString::fromStdString(e.what()));
    }
}

void ProcessingDriver::tickSteps() {
    sayDeletionsEnded();
    IDecoderLibrary& library = lib();
    currentFileSecond = double(library.TessareneAcarsGetStatus(0));
    currentFileDate = fileStartTimestamp + currentFileSecond;

    const bool done = IsLibraryDoneProcessingFile();
    const QString decoded = QString::number(int64_t(currentFileSecond));
    if (done)
        view_.setProgressText(QStringLiteral("File done processing"));
    else if (currentFileLengthSeconds != 0)
        view_.setProgressText(decoded + QStringLiteral(" / ") + QString::number(currentFileLengthSeconds) +
                              QStringLiteral(" seconds"));
    else
        view_.setProgressText(decoded);

    view_.trimTextAreas(kTrimChars);

    for (int64_t d = 0; d < numberActiveDecoders; ++d) UpdateDecoder(int(d));
    handleDecoded(kDecodedSharePerTurn);
    view_.showWaitingText();

    view_.setWindowTitle(kTitle);

    // The next recording waits for the deletion of the last one: it may be the
    // same file queued twice, and the lines keep their order.
    if (IsLibraryDoneProcessingFile() && !queue.empty() && !deleter_.busy()) {
        sayDeletionsEnded();  // a deletion that ended since this tick began says so first
        uint64_t listed = 0;
        const auto head = queue.takeHead(&listed);
        ProcessFile(*head);
        // Started, it stays listed until its decoding ends; skipped, it has had its line.
        if (haveStartedProcessingFile)
            decodingListed_ = listed;
        else
            journal().remove(listed);
        UpdateWindowIqFilesToProcess();
    }
}

bool ProcessingDriver::IsLibraryDoneProcessingFile() {
    if (lib().GetDataFeedTaskStatus() <= 0) return false;
    if (haveStartedProcessingFile) {
        haveStartedProcessingFile = false;
        const bool aborted = currentFileAborted_;
        FinishedWithFile();
        currentFileAborted_ = false;
        // Decoded to its end (or aborted, and named then): no longer listed as
        // being decoded, unless as being deleted.
        const uint64_t listed = std::exchange(decodingListed_, 0);
        bool deleting = false;
        // Only a recording decoded to its end on every tab channel inside its
        // band is deleted: one stopped before its end, one shorter than its
        // header states, or one with a tab's channel inside its band that the
        // band cannot carry, is kept.
        if (prefs_.prefsDeleteAfterProcessing) {
            const QString kept = QStringLiteral("Kept file ") + QDir::toNativeSeparators(theProcessingStats.file);
            if (aborted)
                sayFate(kept + QStringLiteral(": its decoding was stopped before its end"));
            else if (decodedShort_)
                sayFate(kept + QStringLiteral(": it is shorter than its header states"));
            else if (!notDecodedInside_.isEmpty())
                sayFate(kept + QStringLiteral(": ") + notDecodedInside_.join(QStringLiteral(", ")) +
                        QStringLiteral(" MHz inside its band ") +
                        (notDecodedInside_.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")) +
                        QStringLiteral(" not decoded"));
            else if (!notDecodedAfterSamples_.isEmpty())
                sayFate(kept + QStringLiteral(": what follows its samples was not decoded (") +
                        notDecodedAfterSamples_ + u')');
            else
                deleting = DeleteFileIfNeeded(theProcessingStats.file, decodedAs_,
                                              QStringLiteral("while it was decoded"), listed);
        }
        if (!deleting) journal().remove(listed);
    }
    return true;
}

void ProcessingDriver::ProcessFile(const QString& path) {
    if (path.isEmpty()) return;
    // A recording skipped at its turn always says why: otherwise the queue
    // empties and "File done processing" shows as if it had been decoded.
    const QString native = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path)) {
        sayFate(native + QStringLiteral(" is no longer there. Skipping."));
        return;
    }
    IDecoderLibrary& library = lib();
    library.SetQACARSDelayTime(prefs_.dataFeedDelay);

    // The file that the check reads and the library decodes: only that one is
    // deleted afterwards, whatever comes to have its name meanwhile.
    const std::optional<FileIdentity> checked = FileIdentity::of(path);
    const auto header = readHeader(path);
    if (!header) return;
    // A recording that is not decoded is never deleted, whatever the reason.
    if (const QString why = header->checkFailure(); !why.isEmpty()) {
        sayFate(native + QStringLiteral(" cannot be decoded: ") + why + QStringLiteral(". ") +
                              skippingAtItsTurn());
        return;
    }
    // The passband calculator opens on the band of the last recording taken.
    stats_.lastRecordingBand =
        AppStatistics::RecordingBand{header->CenterFreq, double(header->samples_per_sec), double(header->Bandwidth)};
    // With no tab's channel inside the recording's band nothing could be decoded:
    // it is not handed to the library, and kept, so that it can be decoded once
    // a tab is set to one of its channels.
    if (!anyTabChannelInside(*header)) {
        sayFate(native + QStringLiteral(" cannot be decoded: no decoder tab's frequency lies inside its "
                                                      "band (") +
                              header->bandText() + QStringLiteral("). ") + skippingAtItsTurn());
        return;
    }
    // A file shorter than its header states is still being written, or was cut:
    // what it holds is decoded, and it is kept.
    decodedShort_ = checked && header->statedFileBytes > 0 && uint64_t(checked->size) < header->statedFileBytes;
    if (decodedShort_)
        sayFate(native + QStringLiteral(" is shorter than its header states: ") +
                              QString::number(checked->size) + QStringLiteral(" of ") +
                              QString::number(header->statedFileBytes) + QStringLiteral(" bytes (") +
                              QString::number(100.0 * double(checked->size) / double(header->statedFileBytes), 'f', 1) +
                              QStringLiteral(" %). Decoding what it holds") +
                              (prefs_.prefsDeleteAfterProcessing ? QStringLiteral("; the file is kept.")
                                                                 : QStringLiteral(".")));
    // More than its "data" chunk states: the samples running on are decoded; what
    // cannot be read as them is not, and the file is kept.
    notDecodedAfterSamples_ = header->notDecodedAfterSamples;
    if (!header->samplesEndLine.isEmpty())
        sayFate(native + u' ' + header->samplesEndLine +
                (!notDecodedAfterSamples_.isEmpty() && prefs_.prefsDeleteAfterProcessing
                     ? QStringLiteral("; the file is kept.")
                     : QStringLiteral(".")));
    fileStartTimestamp = header->dt1->totalSeconds();
    const double centre = header->CenterFreq;
    const double rate = header->samples_per_sec;
    planDecoders(centre, rate, double(header->Bandwidth));

    services_.WriteToSyslogWindow(QStringLiteral("will call ProcessAcarsIqFile"));
    const QByteArray nativePath = QFile::encodeName(path);
    library.SetAcarsDataEnd(int64_t(std::min<uint64_t>(header->dataEnd, uint64_t(INT64_MAX))));
    library.ProcessAcarsIqFile(nativePath.constData(), int64_t(header->dataStartPositon), header->bits_per_sample,
                           centre, rate);
    currentFileLengthSeconds = header->numberSeconds;
    decodedAs_ = checked;
    StartingFile(path, *header);
    reportChannelsOutOfReach(path, *header);
}

void ProcessingDriver::reportChannelsOutOfReach(const QString& path, const RecordingHeader& header) {
    // The library decodes nothing on such a channel and has no way to say so: the
    // same rule, applied here, says why. A tab's channel it planned no decoder
    // for, outside the band, is named too. The channels come in one line, in
    // groups that share a reason, so that a recording with many tabs outside its
    // band adds one line, not one a tab.
    const double centreHz = header.CenterFreq;
    const double sampleRate = header.samples_per_sec;
    struct Channel {
        double hz;
        bool planned;
    };
    std::vector<Channel> channels;
    for (const double hz : decoderHz) channels.push_back({hz, true});
    for (int i = 0; i < view_.numberDecoderTabs(); ++i) {
        const double hz = text::leadingNumber(view_.tabFrequencyText(i)) * 1000000.0;
        const bool known = std::any_of(channels.begin(), channels.end(), [&](const Channel& c) {
            return nearestKHz(c.hz / 1e6) == nearestKHz(hz / 1e6);
        });
        if (hz != 0 && std::isfinite(hz) && !known) channels.push_back({hz, false});
    }
    const QString rate = text::plainNumber(sampleRate, 3) + QStringLiteral(" samples/s");
    QStringList reasons;                // in the order first met; %1 "it lies", %2 "it" or their plurals
    std::vector<QStringList> grouped;  // the channels of each reason
    notDecodedInside_.clear();
    for (const Channel& c : channels) {
        const acars::ChannelReach reach = acars::channelReach(c.hz - centreHz, sampleRate);
        if (c.planned && reach.fit == acars::ChannelReach::Fit::Carried) continue;
        const bool inside = c.planned || acars::insideBand(c.hz - centreHz, double(header.Bandwidth));
        QString why;
        if (reach.fit == acars::ChannelReach::Fit::OutsideBand)
            why = QStringLiteral("%1 outside the band of this recording (") + rate + QStringLiteral(" around ") +
                  text::formatHashDot000(centreHz / 1e6) + QStringLiteral(" MHz)");
        else if (!inside)  // inside the samples, outside the band the header or the settings give
            why = QStringLiteral("%1 outside the band of this recording (") + header.bandText() + u')';
        else if (reach.fit == acars::ChannelReach::Fit::NoRoom)
            why = rate + QStringLiteral(" is too narrow a band for an ACARS signal (") +
                  text::plainNumber(2 * acars::ChannelReach::kCarrierRoomHz, 3) +
                  QStringLiteral(" samples/s at least)");
        else
            why = QStringLiteral("the decoding library set up no decoder for %2");
        const QString mhz = text::formatHashDot000(c.hz / 1e6);
        if (inside) notDecodedInside_ << mhz;
        const qsizetype at = reasons.indexOf(why);
        if (at >= 0) {
            grouped[size_t(at)] << mhz;
            continue;
        }
        reasons << why;
        grouped.push_back({mhz});
    }
    if (reasons.isEmpty()) return;
    QString line;
    for (size_t g = 0; g < grouped.size(); ++g) {
        const bool one = grouped[g].size() == 1;
        const QString why = QString(reasons[qsizetype(g)])
                                .replace(QStringLiteral("%1"), one ? QStringLiteral("it lies") : QStringLiteral("they lie"))
                                .replace(QStringLiteral("%2"), one ? QStringLiteral("it") : QStringLiteral("them"));
        line += (g == 0 ? QString() : QStringLiteral("; ")) + grouped[g].join(QStringLiteral(", ")) +
                (one ? QStringLiteral(" MHz is not decoded") : QStringLiteral(" MHz are not decoded")) +
                (g == 0 ? QStringLiteral(" in ") + QDir::toNativeSeparators(path) : QString()) + QStringLiteral(": ") +
                why;
    }
    sayFate(line + u'.');
}

bool ProcessingDriver::anyTabChannelInside(const RecordingHeader& header) const {
    // The band the library sets up its decoders in; an empty field (0) names no channel.
    for (int i = 0; i < view_.numberDecoderTabs(); ++i) {
        const double hz = text::leadingNumber(view_.tabFrequencyText(i)) * 1000000.0;
        if (hz != 0 && acars::insideBand(hz - header.CenterFreq, double(header.Bandwidth))) return true;
    }
    return false;
}

void ProcessingDriver::StartingFile(const QString& path, const RecordingHeader& header) {
    theProcessingStats.startingTimestamp = nowSeconds1904();
    view_.appendDebugLine(QStringLiteral("Starting file ") + QFileInfo(path).fileName() + QStringLiteral(" at ") +
                          nowTimeText() + QStringLiteral("    ") + header.bandText());
    theProcessingStats.file = path;
    theProcessingStats.seconds = header.numberSeconds;
    startingFileBytes_ = decodedAs_ ? decodedAs_->size : QFileInfo(path).size();
    currentFileAborted_ = false;
    haveStartedProcessingFile = true;
}

void ProcessingDriver::FinishedWithFile() {
    theProcessingStats.endingTimestamp = nowSeconds1904();
    // A recording cut short while it was decoded is as long as the library
    // really read, not as its header said. Another file under its name says
    // nothing of the one decoded.
    const std::optional<FileIdentity> ending = FileIdentity::of(theProcessingStats.file);
    const bool sameFile = ending && decodedAs_ && ending->sameFile(*decodedAs_);
    if (!currentFileAborted_ && sameFile && ending->size < startingFileBytes_)
        theProcessingStats.seconds =
            std::min(theProcessingStats.seconds, int64_t(lib().TessareneAcarsGetStatus(0)));
    const double elapsed = theProcessingStats.endingTimestamp - theProcessingStats.startingTimestamp;
    // An aborted recording says so, and how far it came; its speed is that of
    // the part decoded.
    const int64_t decoded = currentFileAborted_ ? abortedAtSecond_ : theProcessingStats.seconds;
    const QString speed =
        elapsed > 0 ? text::formatHashDot(double(decoded) / elapsed, 2) : QStringLiteral("--");
    const QString aborted = currentFileAborted_
                                ? QStringLiteral(", aborted at second ") + QString::number(abortedAtSecond_)
                                : QString();
    view_.appendDebugLine(QStringLiteral("Ending file ") + QFileInfo(theProcessingStats.file).fileName() +
                          QStringLiteral(" of length ") + QString::number(theProcessingStats.seconds) +
                          QStringLiteral(" seconds") + aborted + QStringLiteral(", at ") + nowTimeText() +
                          QStringLiteral(" processing took ") + text::plainNumber(elapsed, 3) +
                          QStringLiteral(" seconds ") + speed + QStringLiteral("x"));
    // The time-left estimate goes by the last recording decoded to its end: an
    // aborted one says nothing of the decoding speed.
    if (currentFileAborted_) return;
    processedFileBytes = sameFile ? ending->size : startingFileBytes_;
    processedSeconds = elapsed > 0 ? int64_t(elapsed) : 0;
}

bool ProcessingDriver::DeleteFileIfNeeded(const QString& path, const std::optional<FileIdentity>& expected,
                                          const QString& when, uint64_t listed) {
    if (!prefs_.prefsDeleteAfterProcessing) return false;
    if (path.isEmpty()) return false;
    // Without the file's identity when its decoding started, any file under its
    // name might be taken for it.
    if (!expected) {
        sayFate(QStringLiteral("Kept file ") + QDir::toNativeSeparators(path) +
                QStringLiteral(": it could not be identified ") + when);
        return false;
    }
    // Looked at, renamed and unlinked off the main thread; the line comes at a
    // later tick. The journal lists the deletion, with its folder, before the
    // rename, and its lines once it ends, until they are said: a run ended in
    // between has the file put back, or the lines said, at the next start.
    const std::shared_ptr<RunJournal> listing = monitor.journal();
    if (listed != 0)
        listing->change(listed, RunJournal::State::Deleting);
    else
        listed = listing->add(RunJournal::State::Deleting, QDir::toNativeSeparators(path), expected->inode);
    RecordingDeleter::Witness witness;
    witness.beforeRename = [listing] { listing->waitWritten(WorkerThread::Clock::now() + RecordingDeleter::kStopWait); };
    witness.ended = [listing, listed](const QStringList& lines) { listing->ended(listed, lines); };
    deleter_.request(path, *expected, when, listed, std::move(witness));
    return true;
}

void ProcessingDriver::SendFileDoneToLib() {
    if (haveStartedProcessingFile) currentFileAborted_ = true;
    lib().AbortDataFeedTask(1);
}

// ---------------------------------------------------------------- planning

void ProcessingDriver::InitStuff(const QByteArray& planeList, int64_t recordCount) {
    lib().CreateTessareneAcarsStuff(planeList.constData(), recordCount);
}

void ProcessingDriver::SetDemodParams() {
    const Preferences& a = prefs_;
    lib().SetTessareneAcarsDemodParams(a.prefsAgcOn ? 1 : 0, a.prefsAgcHang ? 1 : 0, a.prefsIfWidth,
                                                        a.prefsAgcThreshold, a.prefsAgcGain, a.prefsAgcSlope,
                                                        a.prefsAgcDecay);
    demodHanded_ = DemodValues{a.prefsAgcOn,        a.prefsAgcHang, a.prefsIfWidth, a.prefsAgcThreshold,
                               a.prefsAgcGain,      a.prefsAgcSlope, a.prefsAgcDecay};
    // Settings closed unchanged keep the decoders and their counts.
    if (demodPlanned_ != demodHanded_) willNeedToSetFrequenciesDueToChange = true;
}

void ProcessingDriver::SetTheFrequencies() {
    std::vector<double> mhz;
    QString line = QStringLiteral("SetTheFrequencies ");
    const int tabs = view_.numberDecoderTabs();
    for (int i = 0; i < tabs; ++i) {
        const double v = text::leadingNumber(view_.tabFrequencyText(i));
        if (std::find(mhz.begin(), mhz.end(), v) != mhz.end()) continue;
        mhz.push_back(v);
        line += text::formatHashDot000(v) + u' ';
    }
    services_.WriteToSyslogWindow(line);
    std::vector<double> block(QORV_CHANNEL_LIST_BYTES / sizeof(double), 0.0);
    const size_t count = std::min(mhz.size(), block.size());
    for (size_t i = 0; i < count; ++i) block[i] = mhz[i] * 1000000.0;
    lib().SetTessareneAcarsFrequencies(int64_t(count), block.data());
}

void ProcessingDriver::SetParity(int64_t decoder, int64_t flag) { lib().SetAcarsParity(flag, decoder); }

void ProcessingDriver::planDecoders(double centreHz, double sampleRate, double bandwidthHz) {
    const bool parity = prefs_.prefsSuppressParityErrors;
    if (centreHz != lastCenterFrequency) willNeedToSetFrequenciesDueToChange = true;
    if (sampleRate != lastSampleRate) willNeedToSetFrequenciesDueToChange = true;
    if (bandwidthHz != lastBandwidth || parityPlanned_ != parity) willNeedToSetFrequenciesDueToChange = true;
    if (!willNeedToSetFrequenciesDueToChange) {
        services_.WriteToSyslogWindow(QStringLiteral("Do not need to set the frequencies"));
        return;
    }
    SetTheFrequencies();
    willNeedToSetFrequenciesDueToChange = false;
    lastSampleRate = sampleRate;
    lastCenterFrequency = centreHz;
    lastBandwidth = bandwidthHz;
    parityPlanned_ = parity;
    demodPlanned_ = demodHanded_;

    std::vector<double> block(QORV_DECODER_LIST_BYTES / sizeof(double), 0.0);
    const int64_t reported = lib().SetTessareneAcarsDecoders(block.data(), centreHz, sampleRate, bandwidthHz);
    // the program keeps per-decoder state for at most the library's number of decoders
    numberActiveDecoders = std::clamp<int64_t>(reported, 0, kMaxDecoders);
    view_.setDecoderCountText(QStringLiteral("Num decoders: ") + QString::number(numberActiveDecoders));

    decoderFrequencies.clear();
    decoderHz.clear();
    for (int64_t k = 0; k < numberActiveDecoders; ++k) {
        decoderFrequencies.push_back(nearestKHz(block[size_t(k)]));
        decoderHz.push_back(block[size_t(k)] * 1e6);
        SetParity(k, parity ? 1 : 0);
    }
    decoderForTabFrequency.clear();
    const int tabs = view_.numberDecoderTabs();
    for (int i = 0; i < tabs; ++i) {
        const int64_t khz = nearestKHz(text::leadingNumber(view_.tabFrequencyText(i)));
        int64_t decoder = -1;
        for (size_t l = 0; l < decoderFrequencies.size(); ++l)
            if (decoderFrequencies[l] == khz) decoder = int64_t(l);
        decoderForTabFrequency.push_back(decoder);
    }
}

// ---------------------------------------------------------------- text and packets

QString ProcessingDriver::packetStatsText(int64_t good, int64_t bad) {
    int64_t percent = 0;
    if (good + bad > 0) percent = std::lround(double(good * 100) / double(good + bad));
    return QStringLiteral("Good: ") + QString::number(good) + QStringLiteral("   Bad: ") + QString::number(bad) +
           QStringLiteral("   ") + QString::number(percent) + QStringLiteral("%");
}

void ProcessingDriver::UpdateDecoder(int d) {
    if (textBuf_.size() != kTextBufferBytes) textBuf_ = QByteArray(kTextBufferBytes, '\0');
    const int64_t got = lib().ReadAcarsDecodeText(textBuf_.data(), kReadBytes, d);
    // never trust the library beyond the bytes asked for
    const int64_t n = std::clamp<int64_t>(got, 0, kReadBytes);

    DecodeMoment now;
    now.fileStartTimestamp = fileStartTimestamp;
    now.currentFileSecond = currentFileSecond;
    now.currentFileDate = currentFileDate;
    if (d >= 0 && size_t(d) < decoderFrequencies.size()) now.kHz = decoderFrequencies[size_t(d)];

    const size_t tabs = std::min(decoderForTabFrequency.size(), size_t(std::max(0, view_.numberDecoderTabs())));
    const char* bytes = textBuf_.constData();
    int64_t start = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (bytes[i] != QORV_MESSAGE_SEPARATOR) continue;
        const QString message = QString::fromLatin1(bytes + start, qsizetype(i - start));
        for (size_t k = 0; k < tabs; ++k)
            if (decoderForTabFrequency[k] == d) decoded_.push_back(Decoded{message, d, int(k), now});
        start = i + 1;
    }
    // what follows the last separator is no whole message: dropped

    for (size_t k = 0; k < tabs; ++k)
        if (decoderForTabFrequency[k] == d) UpdateGoodBadPackets(d, int(k));

    // The minute closes after the messages read before it are counted: each
    // counts in the minute of its own recording time, and one without a time of
    // its own in the minute open when it is handed on.
    if (decoded_.empty())
        closeMinuteIfNeeded(currentFileDate);
    else
        decoded_.push_back(Decoded{QString(), -1, -1, now});
}

std::optional<int64_t> ProcessingDriver::messageDecoderkHz(int decoder) const {
    if (handing_ && handing_->decoder == decoder) return handing_->moment.kHz;
    if (decoder < 0 || size_t(decoder) >= decoderFrequencies.size()) return std::nullopt;
    return decoderFrequencies[size_t(decoder)];
}

size_t ProcessingDriver::handleDecoded(std::chrono::nanoseconds share) {
    if (decoded_.empty()) return 0;
    const auto until = steady_() + share;
    size_t handed = 0;
    do {
        // Taken off the queue before it is handled, so a failure cannot hand it on twice.
        const Decoded item = std::move(decoded_.front());
        decoded_.pop_front();
        if (item.decoder < 0) {
            closeMinuteIfNeeded(item.moment.currentFileDate);
            continue;
        }
        struct Handing {
            const Decoded*& at;
            ~Handing() { at = nullptr; }
        } handing{handing_};
        handing_ = &item;
        sink_.ProcessDecodeText(item.message, item.decoder, item.tab);
        ++handed;
    } while (!decoded_.empty() && steady_() < until);
    return handed;
}

size_t ProcessingDriver::handOnAllDecoded() {
    size_t handed = 0;
    while (!decoded_.empty()) handed += handleDecoded(std::chrono::hours(1));
    return handed;
}

void ProcessingDriver::closeMinuteIfNeeded(std::optional<double> date) {
    // The open minute only moves on: a recording dated earlier than the latest
    // time seen leaves it where it is.
    stats_.openMinute(AppStatistics::minuteStartOf(date.value_or(0.0)));
}

void ProcessingDriver::UpdateGoodBadPackets(int d, int k) {
    IDecoderLibrary& library = lib();
    const int64_t g = library.GetAcarsGoodPackets(d);
    const int64_t b = library.GetAcarsBadPackets(d);
    view_.setTabStatus(k, packetStatsText(g, b));
    if (d >= 0 && d < kMaxDecoders) {
        goodPacketsForDecoder[size_t(d)] = g;
        badPacketsForDecoder[size_t(d)] = b;
    }
    CalcAndUpdateCombinedGoodBad();
}

void ProcessingDriver::CalcAndUpdateCombinedGoodBad() {
    int64_t g = 0, b = 0;
    for (int64_t d = 0; d < numberActiveDecoders && d < kMaxDecoders; ++d) {
        g += goodPacketsForDecoder[size_t(d)];
        b += badPacketsForDecoder[size_t(d)];
    }
    view_.setCombinedStatus(packetStatsText(g, b));
}

void ProcessingDriver::ResetGoodBadPackets(int d) {
    lib().ResetAcarsGoodBadPackets(d);
    if (d >= 0 && d < kMaxDecoders) {
        goodPacketsForDecoder[size_t(d)] = 0;
        badPacketsForDecoder[size_t(d)] = 0;
    }
    CalcAndUpdateCombinedGoodBad();
}

void ProcessingDriver::PushButtonResetStats_Action(int tab) {
    if (tab < 0 || size_t(tab) >= decoderForTabFrequency.size()) return;
    const int64_t d = decoderForTabFrequency[size_t(tab)];
    if (d != -1) ResetGoodBadPackets(int(d));
}

void ProcessingDriver::PushButtonResetCombined_Action() {
    for (int64_t d = 0; d < numberActiveDecoders; ++d) ResetGoodBadPackets(int(d));
}

// ---------------------------------------------------------------- monitor switch

bool ProcessingDriver::StartMonitoring() {
    if (!monitor.checkingForNewFiles) {
        if (monitor.BuildInitialCheckFilesArray()) monitor.checkingForNewFiles = true;
    } else {
        monitor.switchOff();
    }
    return monitor.checkingForNewFiles;
}
