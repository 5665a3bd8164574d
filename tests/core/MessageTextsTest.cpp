#include "core/MessageTexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Texts of every kind the store files: empty, plain ASCII with the line ends a
// message keeps, Latin-1 and other letters from the aircraft details, a
// character outside the basic plane (a surrogate pair), a text longer than one
// block and one that begins with a byte-order mark.
std::vector<QString> kindsOfText() {
    return {
        QString(),
        QStringLiteral(".N123AB  H1 Mode:2 Block:1 Ack:! [2024-03-15 12:46:00] (131.550)\r\nM01AAB1234 HELLO\r\r"),
        QStringLiteral(".D-ABCD  H1 [2024-03-15 12:46:00] [Aérospatiale ATR 72 Société Générale 2] (131.525)\r"),
        QStringLiteral("[Комсомольск 航空 ✈] \U0001F6E9 end\n"),
        QString(1500000, QLatin1Char('x')) + QStringLiteral("é"),
        QStringLiteral("\t\x01\x7f last"),
        QString(QChar(0xFEFF)) + QStringLiteral("ZWNBSP first"),
    };
}

TEST(MessageTexts, EveryTextComesBackAsFiledWhetherTakenWholeOrAppended) {
    MessageTexts texts;
    const std::vector<QString> in = kindsOfText();
    // Twice over, so that texts after the long one share blocks again.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(texts.add(in[i]), MessageTexts::Id(round * in.size() + i));
    ASSERT_EQ(texts.size(), qsizetype(2 * in.size()));

    QString joined = QStringLiteral("before|");
    QString expected = joined;
    for (MessageTexts::Id id = 0; id < MessageTexts::Id(texts.size()); ++id) {
        const QString& want = in[id % in.size()];
        EXPECT_EQ(texts.text(id), want) << id;
        EXPECT_GE(texts.lengthBound(id), want.size()) << id;
        texts.appendTo(joined, id);
        expected += want;
    }
    EXPECT_EQ(joined, expected);
    // ASCII takes a byte a character; what is not ASCII takes what UTF-8 takes.
    qsizetype bytes = 0;
    for (const QString& s : in) bytes += s.toUtf8().size();
    EXPECT_EQ(texts.textBytes(), 2 * bytes);
}

TEST(MessageTexts, ClearEmptiesAndNumbersFromZeroAgain) {
    MessageTexts texts;
    for (int i = 0; i < 3; ++i) texts.add(QStringLiteral("m%1").arg(i));
    texts.clear();
    EXPECT_EQ(texts.size(), 0);
    EXPECT_EQ(texts.textBytes(), 0);
    EXPECT_EQ(texts.blockBytes(), 0);
    EXPECT_EQ(texts.add(QStringLiteral("after")), 0u);
    EXPECT_EQ(texts.text(0), QStringLiteral("after"));
}

}  // namespace
