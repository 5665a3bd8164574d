#pragma once
// Every message text the statistics store holds, each kept once however many of
// the store's lists name it: UTF-8 bytes packed back to back in large blocks,
// with a 12-byte span per message. The lists keep the message's number.
//
// A decoded message is plain ASCII save for the aircraft details, so this takes
// about one byte a character, where a QString per message took two plus its
// header, the allocator's share and the room it had grown. Texts are never
// changed or dropped one by one: only clear() empties the whole.
//
// Not locked: the store's lock guards it with the rest of the store.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

class MessageTexts {
public:
    using Id = uint32_t;

    // Keeps the text and returns its number: 0 for the first, then 1, 2, ...
    Id add(QStringView text);
    qsizetype size() const { return qsizetype(spans_.size()); }

    // The text of message `id` (one that add() returned since the last clear).
    QString text(Id id) const;
    // Appends it to `out`, decoded in place; `out`'s room grows as needed.
    void appendTo(QString& out, Id id) const;
    // How many UTF-16 units the text has at most (exactly, for ASCII).
    qsizetype lengthBound(Id id) const { return qsizetype(spans_[id].bytes & kBytesMask); }

    // Bytes of text kept, and bytes of blocks taken (the last one filling up).
    qsizetype textBytes() const { return textBytes_; }
    qsizetype blockBytes() const { return blockBytes_; }

    void clear();

private:
    static constexpr uint32_t kAsciiBit = 0x80000000u;  // in `bytes`: every character below 0x80
    static constexpr uint32_t kBytesMask = ~kAsciiBit;
    static constexpr qsizetype kBlockBytes = qsizetype(1) << 20;

    struct Span {
        uint32_t block;
        uint32_t offset;
        uint32_t bytes;  // with kAsciiBit
    };
    QByteArrayView bytesOf(const Span& s) const {
        return QByteArrayView(blocks_[s.block].get() + s.offset, qsizetype(s.bytes & kBytesMask));
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    qsizetype used_ = 0;       // bytes taken in the last block
    qsizetype lastBlock_ = 0;  // the last block's size
    std::vector<Span> spans_;
    qsizetype textBytes_ = 0;
    qsizetype blockBytes_ = 0;
};

// One key's messages, oldest first, by their numbers in the store's MessageTexts.
using MessageIds = QList<MessageTexts::Id>;
