#pragma once
// What a messages window shows, without the window: the one key it follows (a
// plane, a flight, a label or a channel frequency), how far it has read that
// key's list in the store, the text gathered but not yet shown, and its title.
//
// Reading is incremental: each gather takes only the messages added since the
// last one, so its cost follows the new messages, not the list's length. The
// store is read under its lock, a bounded number of messages at a time, so the
// statistics worker is never held up for long. When the store has been cleared
// since the last gather, the key's list is a new one and is read from its start.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

struct SummaryStore;

class MessagesFeed {
public:
    enum class Kind { Plane, Flight, Label, Frequency };

    // Messages taken from the store per hold of its lock.
    static constexpr qsizetype kMessagesPerLock = 4096;

    // The key, as the window's init operations set it.
    QString plane;
    QString flightStr;
    QString typeStr;
    QString theDesc;  // the label's description, as the opener passed it
    int64_t khz = 0;

    // Index in the key's list of the first message not yet taken.
    int64_t nextMsgToDisplay = 0;

    // Takes the key's new messages into the pending text. Answers false, and
    // changes nothing but the remembered clear, when the store does not hold the
    // key; otherwise sets the title (also when nothing new arrived).
    // `mark`, when given, hears step 0 once the key is found, 1 once its list is
    // taken and 2 when the messages are gathered, before the title is set.
    using StepMark = std::function<void(int step)>;
    bool gather(const SummaryStore& store, Kind kind, const StepMark& mark = {});

    // Hands over the pending text and empties it.
    QString takePending();
    qsizetype pendingLength() const { return pending_.size(); }

    // The title set by the last gather that found the key.
    const std::optional<QString>& title() const { return title_; }

    // "n Messages from N123AB", "n Messages of type 2U: Weather", "n Messages 131.550 MHz".
    QString titleFor(Kind kind, int64_t n) const;

private:
    QString pending_;
    std::optional<QString> title_;
    uint64_t seenGeneration_ = 0;
};
