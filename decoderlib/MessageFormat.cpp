/*
 * Builds a message's two lines from a checked block's characters at fixed places: mode at 0,
 * address 1..7, acknowledgement 8, label 9..10, block id 11, then text after an STX at 12; each
 * byte is cut to seven bits and unprintable ones shown as '.'.
 */
#include "MessageFormat.h"

namespace acars {
namespace {

char headerChar(uint8_t c)
{
    c &= 0x7F;
    return (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
}

char textChar(uint8_t c)
{
    c &= 0x7F;
    if (c == '\r' || c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F))
        return static_cast<char>(c);
    return '.';
}

} // namespace

std::string formatMessage(const CheckedBlock& block, int64_t offsetSeconds)
{
    const auto& c = block.chars;
    // Places past the block's end read as blanks, so a short damaged block still gives a full
    // header.
    auto at = [&](size_t i) -> uint8_t { return i < c.size() ? c[i] : 0x20; };
    std::string line;
    line.reserve(300);
    for (size_t i = 1; i <= 7; ++i)
        line += headerChar(at(i));
    line += "  ";
    const uint8_t l1 = at(9) & 0x7F, l2 = at(10) & 0x7F;
    line += headerChar(l1);
    // The "no information" label travels as '_' DEL; listeners know it as "_d".
    line += (l1 == '_' && l2 == 0x7F) ? 'd' : headerChar(l2);
    const uint8_t ack = at(8) & 0x7F;
    const char blockId = headerChar(at(11));
    line += " Mode:";
    line += headerChar(at(0));
    line += " Block:";
    line += blockId;
    line += " Ack:";
    line += ack == 0x15 ? '!' : headerChar(ack); // NAK is shown as '!'
    line += " [" + std::to_string(offsetSeconds) + "]";
    if (!block.good)
        line += kDamagedMark;
    line += "\r\n";

    std::string text;
    // Text runs from 13 to the next-to-last character, leaving out the suffix: 15 characters give
    // one.
    const bool hasText = c.size() > 14 && (at(12) & 0x7F) == 0x02;
    if (hasText)
        for (size_t i = 13; i + 1 < c.size(); ++i)
            text += textChar(c[i]);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    // Only a digit block id counts as a downlink; its text is padded to at least 10 characters.
    const bool downlink = blockId >= '0' && blockId <= '9';
    if (!downlink)
        text.insert(0, 10, ' ');
    else if (text.size() < 10)
        text.append(10 - text.size(), ' ');
    return line + text;
}

} // namespace acars
