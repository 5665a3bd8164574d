#pragma once
// The watched folder as the world drives it: random sequences of what happens
// to a real folder (writers that create, write, pause, close and reopen, hold a
// file; a second opener beside a writer, a reader that holds a file and then
// closes it; a file written elsewhere and hard-linked in; copies under a hidden
// name then renamed; WAV files whose samples run past their "data" chunk's
// stated size; files moved out and in, deleted, truncated by path; a burst that
// overflows the kernel's queue of notices, also as a writer closes its file;
// the folder moved away and back; another folder, or another spelling of the
// same folder (a symbolic link), chosen; monitoring and deletion after decoding
// switched off and on, also while a look is held up in a slow test open; a
// recording opened by hand; minutes in which nothing happens; the program's
// data folder full or read-only; the program killed at any point of a look, a
// hand-over, a decoding or a deletion, and started again), applied to a
// program pipeline with fake decoding, and what must always hold checked after
// every step and at the end.
//
// The world does not only act between the program's steps: an operation may
// come in the same second as the one before it (no look between them), so the
// kernel merges and drops notices as it does for real; a writer may open a file
// just as its decoding ends and its deletion starts; a switch-off may come while
// a look waits on the file system. What must hold:
//
//   queued once      each recording that arrived whole while watched, under a
//                    name new since the switch-on, is queued, once, within a few
//                    looks of being whole with nobody holding it (another user's
//                    file whose last close, or change by path, no notice told:
//                    within the bound of a hold the notices alone show), and none
//                    is queued before it is whole or while a writer holds it, but
//                    for another user's writer the program cannot see: one that
//                    opened the file before the folder's notices could see it
//                    (before the watch, while the folder was away, as notices
//                    were lost) and has not written since they ran, or that
//                    writes through another name of the file, or that has not
//                    written since its open, after which the last notice of the
//                    file was a close (the notices are then those of readers'
//                    opens and closes); even then a file whose header states its
//                    length is not queued short. Each exemption is listed in
//                    Outcome::exempted.
//   not at switch-on nothing present at the switch-on (or in a folder chosen
//                    while watching) is taken
//   no idle line     no line names a file nothing happened to: one present at
//                    the switch-on or already taken, untouched since, or a
//                    temporary name whose file was only renamed; the line about
//                    the bytes past a WAV's stated data end is said once, as its
//                    decoding begins, and says where the decoding reads to
//   safe deletion    nothing is deleted that was not decoded whole (every
//                    sample byte read: what follows the bytes decoded may only
//                    be a well-formed chunk that holds no samples, such as a
//                    LIST), nor while a writer holds it (but for another user's
//                    writer that has not written since its open, since which
//                    opens merged so that the notices count as many closes as
//                    opens: listed in Outcome::exempted); nothing is left under
//                    a private name
//   fates said       each recording that arrived while watched and was not
//                    taken is named before the end, the decoding of a WAV with
//                    bytes past its stated data end says what becomes of them,
//                    and every line about a file also went to standard error
//   decoded once     no file is decoded again, unchanged since its last
//                    decoding ended
//   bounded wait     every wait ends: after all writers have closed and a
//                    quarter of an hour has passed with nothing happening
//                    (the program's clock moved on, not slept), no file still
//                    waits in the watched folder
//   true lines       a line saying a file is still open, or still being
//                    written, is said while a process has it open (a writer
//                    at work on it, for the lines of writing)
//   named is left    what the switch-off (or a folder chosen) names as arrived
//                    and not taken is what is left: each named file is there
//                    and is not queued afterwards, and each recording left
//                    (arrived while watched, not queued once the look under
//                    way has come back) is named
//   named after a kill  the program killed (its threads stopped where they
//                    were, nothing of it written afterwards) and started again
//                    on the same data folder: each recording that waited
//                    (arrived while watched and not taken, whether a look had
//                    seen it yet or not), was queued or was being decoded, and
//                    was not decoded whole, is named as not decoded once at the
//                    next start; no other file is, none decoded whole; a
//                    deletion that had removed its file is said, at the latest
//                    then; a file left under its private name is back under its
//                    own (wherever it was, watched or opened by hand)
//   lists kept       while the data folder is full or read-only, a list of
//                    files waiting or queued that could not be written is said
//                    (at most twice: as it fails and as it is written again),
//                    and nothing about the lists is said while they can be
//                    written; after the data folder can be written again, a
//                    kill finds the lists whole (see "named after a kill")
//   nothing left open once the program is gone (quit, or killed), no watch of
//                    its folder (the kernel's notices) is left open
//
// Each sequence runs in a folder of its own under `scratch`, with writer
// processes of this user and, when this process runs as root, of an
// unprivileged user (nobody) in a group-writable folder; root's powers over
// other users' files are then set aside for the program, which meets those
// writers as an ordinary user would.
//
// Needs the application object (app()) and a QApplication; main thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace folderworld {

enum class Kind : uint8_t {
    Create,          // a writer makes a new recording (or a notes file) and writes its first part
    Write,           // a writer writes the next part of its file
    Pause,           // a writer that closes between parts skips one
    CloseReopen,     // a writer holding its file closes it and from now on reopens it for each part
    Finish,          // a writer writes the rest of its file and closes it
    HiddenThenRename,  // a copy under a hidden name, renamed to its own at the next step
    RenameOut,       // a file moved out of the watched folder
    RenameIn,        // a file moved back in, under its old name or a new one
    Delete,          // a file deleted
    Hold,            // a writer opens a whole recording for writing and holds it a few steps
    Overflow,        // names made and removed until the kernel's queue of notices overflows
    MoveAwayAndBack,  // the watched folder renamed away, and back at the next step
    ChooseOther,     // the other folder chosen as the one to watch
    SwitchOffOn,     // monitoring switched off, or on
    DeleteAfter,     // deletion after decoding switched on, or off
    FailDeletions,   // the file system refuses, or again allows, the deletions
    SecondOpener,    // a writer reopens a whole recording to append, and another opener (of this user or
                     // another) opens and closes it right after, before the program reads the notices
    ReaderHolds,     // a reader (of this user or another) opens a whole recording, holds it a few steps, closes it
    LinkIn,          // a writer makes a file in another folder, hard-links it in under a recording's name, holds it
    CloseInOverflow,  // a writer holding its file writes its last part and closes it as the notices overflow
    Truncate,        // a whole, closed recording truncated by path to its own length
    OpenAtDeletion,  // the next recording whose decoding ends is reopened by its owner's writer just then,
                     // before its deletion looks at it
    SlowLookSwitchOff,  // monitoring switched off while a look is held up in a test open (a slow file system)
    OddWav,          // a WAV whose samples run past its "data" chunk's stated size (or, as a control, one
                     // with a LIST chunk after its samples) copied in
    ChooseSpelling,  // the watched folder chosen again under another spelling (a symbolic link to it, or back)
    Kill,            // the program killed at a point of its work (a: which), and started again (b: watching or not)
    DataFolderFull,  // the file system of the program's data folder fills up, or has room again
    DataFolderReadOnly,  // the program's data folder made read-only, or writable again
    LongPause,       // nothing happens for six minutes (the writers that reopen between parts finish first)
    OpenByHand,      // a recording in a folder not watched is opened by hand (File > Open)
    Tick,            // nothing happens for a second
};

// One operation; a and b choose among what is there when it is carried out.
// `quick`: it comes in the same second as the operation before it, with no
// look of the program between them.
struct Op {
    Kind kind = Kind::Tick;
    uint32_t a = 0, b = 0;
    bool quick = false;
};

// A sequence of `count` operations made from `seed`: the same seed, the same sequence.
std::vector<Op> generate(uint64_t seed, int count);

struct Failure {
    QString invariant;  // one of the names above
    int step = 0;       // the operation's index; -1: at the end
    QString what;
};

struct Outcome {
    std::vector<Failure> failures;
    QStringList steps;  // each operation as carried out (what it did, or why it did nothing)
    QStringList notes;  // operations left out, with the reason (no other user to write)
    int operations = 0;
    int queued = 0;    // recordings the watched folder handed over
    int deleted = 0;   // recordings the program deleted
    int kills = 0;     // times the program was killed and started again
    QStringList lines;  // every line about a file, in order
    // What no program can see, allowed and listed (see "queued once" and "safe
    // deletion"): each recording queued or deleted while a writer the program
    // cannot see held it, or waited for past a few looks because the notices
    // cannot show its last close; with the step and why.
    QStringList exempted;
};

// Carries out `ops` in a new folder under `scratch`, with deletion after
// decoding on or off at the start, and checks the invariants.
Outcome run(const std::vector<Op>& ops, const QString& scratch, bool deleteAfterAtStart);

// The invariants' names, in the order above.
QStringList invariants();

// What a failure says, without its paths and numbers: failures alike have the same.
QString signature(const Failure& failure);

// The operations of `ops` left after taking out, one at a time, each whose
// absence still gives a failure of this signature: a shorter sequence that
// shows the same fault.
std::vector<Op> minimise(const std::vector<Op>& ops, const QString& scratch, bool deleteAfterAtStart,
                         const QString& failureSignature);

QString kindName(Kind kind);

}  // namespace folderworld
