#include "core/MessageTexts.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

MessageTexts::Id MessageTexts::add(QStringView text) {
    if (spans_.size() >= size_t(std::numeric_limits<Id>::max())) throw std::length_error("too many messages");
    const QByteArray utf8 = text.toUtf8();
    const qsizetype n = utf8.size();
    if (n > qsizetype(kBytesMask)) throw std::length_error("message text too long");
    if (blocks_.empty() || used_ + n > lastBlock_) {
        // A new block; a text longer than a block gets one of its own size.
        // The allocator maps a block of this size page by page as it is filled,
        // so the unfilled end of the last block costs no memory.
        lastBlock_ = std::max(kBlockBytes, n);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size_t(lastBlock_)));
        blockBytes_ += lastBlock_;
        used_ = 0;
    }
    if (n > 0) std::memcpy(blocks_.back().get() + used_, utf8.constData(), size_t(n));
    // UTF-8 is one byte a character exactly when every character is ASCII.
    const uint32_t ascii = n == text.size() ? kAsciiBit : 0u;
    spans_.push_back(Span{uint32_t(blocks_.size() - 1), uint32_t(used_), uint32_t(n) | ascii});
    used_ += n;
    textBytes_ += n;
    return Id(spans_.size() - 1);
}

QString MessageTexts::text(Id id) const {
    QString out;
    appendTo(out, id);
    return out;
}

void MessageTexts::appendTo(QString& out, Id id) const {
    const Span& s = spans_[id];
    const QByteArrayView bytes = bytesOf(s);
    if (s.bytes & kAsciiBit) {
        out.append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    }
    // UTF-8 never takes fewer bytes than UTF-16 takes units: room for the bytes is enough.
    const qsizetype at = out.size();
    if (out.capacity() < at + bytes.size()) out.reserve(std::max(at + bytes.size(), 2 * out.capacity()));
    out.resize(at + bytes.size());
    // A text is taken whole: a byte-order mark at its start is a character of it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QChar* end = decoder.appendToBuffer(out.data() + at, bytes);
    out.truncate(qsizetype(end - out.constData()));
}

void MessageTexts::clear() {
    blocks_.clear();
    spans_.clear();
    spans_.shrink_to_fit();
    used_ = 0;
    lastBlock_ = 0;
    textBytes_ = 0;
    blockBytes_ = 0;
}
