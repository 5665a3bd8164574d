#include "pipeline/NamesSeen.h"

#include <QDir>
#include <algorithm>
#include <exception>

namespace watchedfolder {

void NamesSeen::clear() {
    known_.clear();
    inode_.clear();
    raw_.clear();
    noRecording_.clear();
    taken_.clear();
    deletedOnceDecoded_.clear();
    changes_.clear();
    toldOf_.clear();
}

void NamesSeen::taken(const QString& name, uint64_t inode) {
    inode_.insert(name, inode);
    noRecording_.remove(name);
    taken_.insert(name);
    deletedOnceDecoded_.remove(name);
}

void NamesSeen::deletedOnceDecoded(const QString& name) {
    // Its file is gone for good; what came under the name since, if anything,
    // is still to be told of.
    inode_.remove(name);
    toldOf_.remove(name);
    noRecording_.remove(name);
    deletedOnceDecoded_.insert(name);
}

void NamesSeen::cameOrChanged(const QString& name, bool wasWritten, int64_t look) {
    if (!wasWritten) toldOf_.remove(name);  // a file came under the name: whatever it is was not told of
    Change& c = changes_[name];
    c.lastLook = look;
    c.written = c.written || wasWritten;
}

void NamesSeen::went(const QString& name, bool deleted) {
    // A file renamed away may come back as it was; whatever comes after a
    // deletion is a new file. Either way, nothing is said of the name going.
    if (deleted) {
        inode_.remove(name);
        toldOf_.remove(name);
        noRecording_.remove(name);
    }
    changes_.remove(name);
}

void NamesSeen::settle(const Settings& s, int64_t look, const std::function<FileSeen(const QString& name)>& stat,
                       const std::function<QString(const QString& name)>& pathOf, LookResult& r, QStringList* told) {
    // A file still being written is one new file, not one for every look: it is
    // told of once it has stayed as it is for the file-watch delay.
    const double settle = double(s.fileWaitSeconds) + 1.0;
    QStringList newFiles, newContent;
    for (auto it = changes_.begin(); it != changes_.end();) {
        if (double(s.timerPeriodMs) * double(look - it->lastLook) / 1000.0 < settle) {
            ++it;
            continue;
        }
        const QString name = it.key();
        const bool written = it->written;
        it = changes_.erase(it);
        const FileSeen f = stat(name);
        if (!f.exists) {
            inode_.remove(name);
            continue;
        }
        const auto known = inode_.constFind(name);
        const bool sameFile = known != inode_.constEnd() && known.value() == f.inode;
        // The file known, back under its name unwritten (a deletion put back, a
        // move out and in): nothing happened to it. A file told of already that
        // has only grown since is its writer's next part: told of once.
        if (sameFile && !written) continue;
        if (const auto before = toldOf_.constFind(name);
            sameFile && before != toldOf_.constEnd() && before->inode == f.inode && f.size > before->size)
            continue;
        inode_.insert(name, f.inode);
        if (!f.isRegular) continue;  // not a file: no recording, nothing to tell
        RecordingHeader header;
        bool recording = true;  // one whose header cannot be read is told of as before
        try {
            if (s.readHeader) {
                header = s.readHeader(pathOf(name));
                recording = header.recognised();
            }
        } catch (const std::exception&) {
        }
        if (!recording) {
            // Told of once a file: growing on, it is the same file.
            if (const auto toldBefore = noRecording_.constFind(name);
                toldBefore != noRecording_.constEnd() && *toldBefore == f.inode)
                continue;
            noRecording_.insert(name, f.inode);
            const QString said = header.readerMessages.join(QStringLiteral("; "));
            // After a recording was taken, a new file under its name that no
            // reader takes is most likely what its writer wrote on after a pause:
            // a file without a header of its own, once the first part was deleted.
            if (taken_.contains(name) && !sameFile)
                r.lines << QDir::toNativeSeparators(pathOf(name)) +
                               QStringLiteral(" is a new file under the name of a recording taken for decoding") +
                               (deletedOnceDecoded_.contains(name) ? QStringLiteral(" and deleted once decoded")
                                                                   : QString()) +
                               QStringLiteral(", and no reader takes it as a recording") + readersWords(said) +
                               QStringLiteral(": if it is the rest of that recording (its writer paused for longer "
                                              "than the file-watch delay, ") +
                               QString::number(s.fileWaitSeconds) +
                               QStringLiteral(" seconds), the recording was decoded only in part, and the rest cannot "
                                              "be decoded on its own. It is kept as it is.");
            else
                r.lines << notRecognisedLine(pathOf(name),
                                             AddOutcome{AddOutcome::NotRecognised, 0, said, header.readerMessages});
            continue;
        }
        noRecording_.remove(name);
        toldOf_.insert(name, Told{f.inode, f.size});
        if (told) told->append(name);
        (sameFile ? newContent : newFiles).append(name);
    }
    const QString notQueued =
        QStringLiteral(" since monitoring was switched on; it is not queued again (give it another name to have it "
                       "queued).");
    // After a recording was taken, what comes under its name is most likely
    // its writer's rest, written after a pause longer than the file-watch delay.
    const QString restOf = QStringLiteral(": if it is the rest of that recording (its writer paused for longer than "
                                          "the file-watch delay, ") +
                           QString::number(s.fileWaitSeconds) +
                           QStringLiteral(" seconds), the recording was decoded only in part. It is not queued again; "
                                          "to have it decoded, open it with File > Open I/Q File... once it is whole.");
    auto say = [&](QStringList& names, const QString& asKnown, const QString& asTaken) {
        std::sort(names.begin(), names.end());
        for (const QString& name : names)
            r.lines << QDir::toNativeSeparators(pathOf(name)) +
                           (taken_.contains(name) ? asTaken + restOf : asKnown + notQueued);
    };
    say(newFiles, QStringLiteral(" is a new file under a name already seen"),
        QStringLiteral(" is a new file under the name of a recording taken for decoding"));
    say(newContent, QStringLiteral(" has new content under a name already seen"),
        QStringLiteral(" has new content since it was taken for decoding"));
}

}  // namespace watchedfolder
