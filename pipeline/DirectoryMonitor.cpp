#include "pipeline/DirectoryMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <dirent.h>

#include "core/AppServices.h"
#include "core/Preferences.h"
#include "core/Prompt.h"
#include "core/RegularFile.h"
#include "pipeline/PipelineInterfaces.h"
#include "recordings/RecordingFileClass.h"

namespace {

// One read of `directory`: the names whose bytes are not UTF-8, in byte order,
// and every other name with its inode (as the listing gives it: no file is
// looked at one by one).
struct DirectoryListing {
    QList<QByteArray> notUtf8;
    QHash<QString, uint64_t> inodes;
};

DirectoryListing readDirectory(const QString& directory) {
    DirectoryListing listing;
    DIR* d = ::opendir(QFile::encodeName(directory).constData());
    if (!d) return listing;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        if (!QByteArrayView(name).isValidUtf8())
            listing.notUtf8.append(name);
        else
            listing.inodes.insert(QString::fromUtf8(name), uint64_t(e->d_ino));
    }
    ::closedir(d);
    std::sort(listing.notUtf8.begin(), listing.notUtf8.end());
    return listing;
}

}  // namespace

void DirectoryMonitor::remember(const QString& name) {
    existingCheckFiles.append(name);
    known_.insert(name.toCaseFolded());
}

void DirectoryMonitor::clearWatch() {
    currentNewFile.clear();
    currentNewFileLength = 0;
    newFileFinishedCounter = 0;
    failingTicks_ = -1;
    incompleteGivenUp_ = false;
}

void DirectoryMonitor::skipWatched(const QString& why) {
    view_.appendDebugLine(QDir::toNativeSeparators(currentNewFile) + QStringLiteral(" cannot be opened (") + why +
                          QStringLiteral("). Skipping."));
    handledSinceListed_.insert(QFileInfo(currentNewFile).fileName());
    clearWatch();
}

void DirectoryMonitor::testOpenDueFile(const QString& name) {
    view_.setMonitorStatus(QStringLiteral("Checking if open"));
    const int error = testOpen ? testOpen(currentNewFile) : regularfile::probe(currentNewFile);
    if (error == 0) {
        view_.setMonitorStatus(QStringLiteral("Ready to process new file: ") + name);
        const QString ready = currentNewFile;
        handledSinceListed_.insert(name);
        clearWatch();
        AddFoundIqFile(ready);
        return;
    }
    if (regularfile::isPermanent(error)) {
        skipWatched(regularfile::reason(error));
        return;
    }
    if (failingTicks_ < 0) failingTicks_ = 0;
    if (double(timerPeriodMs) * double(failingTicks_) / 1000.0 >= kGiveUpAfterSeconds) {
        skipWatched(regularfile::reason(error) + QStringLiteral(", still after ") +
                    QString::number(int64_t(kGiveUpAfterSeconds)) + QStringLiteral(" seconds"));
        return;
    }
    newFileFinishedCounter = 0;  // perhaps still in use: wait again
}

bool DirectoryMonitor::BuildInitialCheckFilesArray() {
    currentNewFile.clear();
    currentNewFileLength = 0;
    const QString pref = prefs_.prefsIqMonitorDirectory;
    if (pref.isEmpty()) {
        services_.prompt().message(QStringLiteral("Cannot check for new I/Q files, directory not set ") + pref);
        return false;
    }
    if (pref.contains(QChar(u'\0'))) {
        services_.prompt().message(QStringLiteral("Could not open the directory ") + pref);
        return false;
    }
    const QFileInfo info(pref);
    if (!info.exists()) {
        services_.prompt().message(
            QStringLiteral("Cannot check for new I/Q files, specified location does not exist ") + pref);
        return false;
    }
    if (!info.isDir()) {
        services_.prompt().message(
            QStringLiteral("Cannot check for new I/Q files, specified location is not a directory ") + pref);
        return false;
    }
    existingCheckFiles.clear();
    known_.clear();
    const QStringList names =
        QDir(pref).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) remember(name);
    const DirectoryListing listing = readDirectory(pref);
    knownRaw_.clear();
    for (const QByteArray& raw : listing.notUtf8) knownRaw_.insert(raw);
    knownFiles_.clear();
    for (auto it = listing.inodes.constBegin(); it != listing.inodes.constEnd(); ++it)
        knownFiles_.insert(it.key(), FileIdentity::of(QDir(pref).filePath(it.key())));
    changed_.clear();
    handledSinceListed_.clear();
    return true;
}

void DirectoryMonitor::CheckForNewFIleTimer_Action() {
    if (!checkingForNewFiles) {
        view_.setMonitorStatus(QString());
        return;
    }
    ++ticks_;
    const QString pref = prefs_.prefsIqMonitorDirectory;
    if (pref.isEmpty()) {
        view_.setMonitorStatus(QStringLiteral("Cannot check for new I/Q files, directory not set ") + pref);
        return;
    }
    const QFileInfo dirInfo(pref);
    if (!dirInfo.isDir()) {
        view_.setMonitorStatus(
            QStringLiteral("Cannot check for new I/Q files, specified location is not a directory ") +
            QFileInfo(QDir::cleanPath(pref)).fileName());
        return;
    }

    if (currentNewFile.isEmpty()) {
        view_.setMonitorStatus(QStringLiteral("Checking for new I/Q files in ") + QDir::toNativeSeparators(pref));
    } else {
        const QFileInfo file(currentNewFile);
        const QString name = file.fileName();
        if (!file.exists() || file.isDir()) {
            // gone (or replaced by a folder) before it was queued: nothing to wait for
            view_.appendDebugLine(QDir::toNativeSeparators(currentNewFile) +
                                  QStringLiteral(" is no longer there, no longer watching it."));
            clearWatch();
        } else {
            const uint64_t length = uint64_t(file.size());
            const double waited = double(timerPeriodMs) * double(newFileFinishedCounter) / 1000.0;
            if (failingTicks_ >= 0) ++failingTicks_;
            if (length > currentNewFileLength) {
                currentNewFileLength = length;
                failingTicks_ = -1;  // a writer is at work: its file gets the whole wait again
                incompleteGivenUp_ = false;
                const auto mb = int64_t(std::floor(0.5 + double(length) / 1024.0 / 1024.0));
                view_.setMonitorStatus(QStringLiteral("Watching new file: ") + name + u' ' + QString::number(mb) +
                                       QStringLiteral(" MB"));
                newFileFinishedCounter = 0;
            } else if (waited >= double(prefs_.prefsFileWaitTime) + 1.0) {
                if (!waitForStatedLength(name, length, waited)) testOpenDueFile(name);
            } else {
                view_.setMonitorStatus(QStringLiteral("Verifying new file is finished: ") + name + u' ' +
                                       QString::number(int64_t(std::floor(waited))) + QStringLiteral(" seconds"));
                newFileFinishedCounter += 1;
            }
        }
    }
    if (currentNewFile.isEmpty()) scan(pref);
}

bool DirectoryMonitor::waitForStatedLength(const QString& name, uint64_t length, double waited) {
    if (incompleteGivenUp_) return false;
    const uint64_t stated = statedRecordingLength(currentNewFile);
    if (length >= stated) return false;  // complete, or its header states no length
    const auto mb = [](uint64_t bytes) { return QString::number(int64_t(std::floor(0.5 + double(bytes) / 1048576.0))); };
    if (waited < kIncompleteGiveUpSeconds) {
        view_.setMonitorStatus(QStringLiteral("Waiting for the rest of new file: ") + name + u' ' + mb(length) +
                               QStringLiteral(" of ") + mb(stated) + QStringLiteral(" MB"));
        newFileFinishedCounter += 1;
        return true;
    }
    incompleteGivenUp_ = true;
    view_.appendDebugLine(QDir::toNativeSeparators(currentNewFile) + QStringLiteral(" is shorter than its header states (") +
                          QString::number(length) + QStringLiteral(" of ") + QString::number(stated) +
                          QStringLiteral(" bytes) and has not grown for ") +
                          QString::number(int64_t(kIncompleteGiveUpSeconds)) +
                          QStringLiteral(" seconds; it is queued as it is."));
    return false;
}

void DirectoryMonitor::tellOfNewFilesUnderKnownNames(const QString& directory,
                                                     const QHash<QString, uint64_t>& listing) {
    // A name gone from the folder: whatever comes under it later is new.
    for (auto it = knownFiles_.begin(); it != knownFiles_.end();) {
        if (listing.contains(it.key())) {
            ++it;
        } else {
            changed_.remove(it.key());
            it = knownFiles_.erase(it);
        }
    }
    const double settle = double(prefs_.prefsFileWaitTime) + 1.0;
    QStringList newFiles, newContent;
    for (auto it = listing.constBegin(); it != listing.constEnd(); ++it) {
        const QString& name = it.key();
        if (!isKnown(name)) continue;
        const QString path = QDir(directory).filePath(name);
        const std::optional<FileIdentity> now = FileIdentity::of(path);
        const auto known = knownFiles_.constFind(name);
        const bool isNew = known == knownFiles_.constEnd() || known.value() != now;
        // A file queued or skipped since the last look is the one dealt with,
        // even when it replaced the one found; one that is not a file is no recording.
        if (handledSinceListed_.contains(name) || !now || !QFileInfo(path).isFile()) {
            knownFiles_.insert(name, now);
            changed_.remove(name);
            continue;
        }
        if (!isNew) {
            changed_.remove(name);
            continue;
        }
        // Told once it has stayed as it is for the file-watch delay: a file
        // still being written is one new file, not one for every look.
        auto pending = changed_.find(name);
        if (pending == changed_.end() || pending->file != *now) {
            changed_.insert(name, Changed{*now, ticks_});
            continue;
        }
        if (double(timerPeriodMs) * double(ticks_ - pending->since) / 1000.0 < settle) continue;
        const bool sameFile = known != knownFiles_.constEnd() && known.value() && known.value()->sameFile(*now);
        (sameFile ? newContent : newFiles).append(name);
        knownFiles_.insert(name, now);
        changed_.erase(pending);
    }
    handledSinceListed_.clear();
    const QString notQueued =
        QStringLiteral(" since monitoring was switched on; it is not queued again (give it another name to have it "
                       "queued).");
    std::sort(newFiles.begin(), newFiles.end());
    for (const QString& name : newFiles)
        view_.appendDebugLine(QDir::toNativeSeparators(QDir(directory).filePath(name)) +
                              QStringLiteral(" is a new file under a name already seen") + notQueued);
    std::sort(newContent.begin(), newContent.end());
    for (const QString& name : newContent)
        view_.appendDebugLine(QDir::toNativeSeparators(QDir(directory).filePath(name)) +
                              QStringLiteral(" has new content under a name already seen") + notQueued);
}

void DirectoryMonitor::scan(const QString& directory) {
    DirectoryListing listing = readDirectory(directory);
    // The rule stands that a name once known is never taken again, but a new
    // file under it is told of: it would otherwise wait for ever unseen.
    tellOfNewFilesUnderKnownNames(directory, listing.inodes);
    // Qt's listing leaves out names that are not UTF-8, and no path can reach
    // them: each new one is at least told of, once.
    for (const QByteArray& raw : listing.notUtf8) {
        if (knownRaw_.contains(raw)) continue;
        knownRaw_.insert(raw);
        view_.appendDebugLine(QDir::toNativeSeparators(QDir(directory).filePath(QString::fromUtf8(raw))) +
                              QStringLiteral(" has a name that is not valid UTF-8 and cannot be opened; rename it to "
                                             "have it processed. Skipping."));
    }
    const QDir dir(directory);
    // In name order; of the new names met, the first file is taken and the
    // others wait for later scans.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (isKnown(name)) continue;
        remember(name);
        const QString path = dir.filePath(name);
        const QString native = QDir::toNativeSeparators(path);
        const QFileInfo info(path);
        if (info.isDir()) {
            view_.appendDebugLine(native + QStringLiteral(" is a folder, not a recording. Skipping."));
            continue;
        }
        if (!info.exists() && !info.isSymLink()) continue;  // gone between the listing and now
        if (!info.isFile()) {
            // a FIFO would hold up the test open, a device might never end
            view_.appendDebugLine(native + QStringLiteral(" is not a regular file, not a recording. Skipping."));
            continue;
        }
        view_.setMonitorStatus(QStringLiteral("Found new file: ") + name);
        currentNewFile = path;
        currentNewFileLength = uint64_t(info.size());
        newFileFinishedCounter = 0;
        return;
    }
}

QStringList DirectoryMonitor::arrivedNotTaken() const {
    QStringList paths;
    if (!checkingForNewFiles) return paths;
    if (!currentNewFile.isEmpty()) paths << QDir::toNativeSeparators(currentNewFile);
    const QDir dir(prefs_.prefsIqMonitorDirectory);
    if (prefs_.prefsIqMonitorDirectory.isEmpty() || !dir.exists()) return paths;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!isKnown(name)) paths << QDir::toNativeSeparators(dir.filePath(name));
    return paths;
}

void DirectoryMonitor::AddFoundIqFile(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    auto reportIoError = [&](int code, const QString& message) {
        view_.appendDebugLine(native + QStringLiteral(" cannot be opened, perhaps it is still in use? Skipping."));
        view_.appendDebugLine(QStringLiteral("Error: ") + QString::number(code) + u' ' + message);
    };
    int error = 0;
    if (!regularfile::openForReading(path, &error)) {
        reportIoError(error == regularfile::kNotRegular ? 0 : error, regularfile::reason(error));
        return;
    }
    if (!handOver) return;
    const AddOutcome outcome = handOver(path);
    if (outcome.kind == AddOutcome::IoError) {
        reportIoError(outcome.errorCode, outcome.errorMessage);
    } else if (outcome.kind == AddOutcome::NotRecognised) {
        view_.appendDebugLine(notRecognisedLine(path, outcome));
    }
}
