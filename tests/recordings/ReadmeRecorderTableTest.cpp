// The README's table of recorders and the names they give their recordings,
// checked against the readers: every name form listed is taken by the reader of
// the recorder on its row, and every reader that recognises a recording by its
// name has a row.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <set>

#include "tests/recordings/RecordingFixture.h"

using namespace rectest;

namespace {
struct TableRow {
    QString recorder;
    QStringList forms;  // the name forms of the row: what it quotes with a file's ending
};

// The rows of the table headed "| Recorder | Name |".
std::vector<TableRow> recorderTable(const QString& readme) {
    std::vector<TableRow> rows;
    const QStringList lines = readme.split(u'\n');
    qsizetype i = lines.indexOf(QStringLiteral("| Recorder | Name |"));
    if (i < 0) return rows;
    static const QRegularExpression quoted(QStringLiteral("`([^`]+)`"));
    for (i += 2; i < lines.size() && lines[i].startsWith(u'|'); ++i) {
        const QStringList cells = lines[i].split(u'|');
        if (cells.size() < 4) continue;
        TableRow row{cells[1].trimmed(), {}};
        for (auto m = quoted.globalMatch(cells[2]); m.hasNext();) {
            const QString text = m.next().captured(1);
            if (text.contains(u'.')) row.forms << text;  // not a field named in a remark (`<name>`)
        }
        rows.push_back(row);
    }
    return rows;
}

// The frequency a made-up name carries: 131.55 MHz in every form.
const QString kFrequencyHz = QStringLiteral("131550000");
const QString kFrequencyKHz = QStringLiteral("131550.00");

// A name in the form, its fields filled in (15 March 2024, 12:30:00, 131.55 MHz,
// 2 MS/s); empty when the form holds a field this test does not know.
QString exampleName(QString form, QString* unknown) {
    static const QMap<QString, QString> fields{
        {"<frequency>", kFrequencyHz}, {"<kHz, as 131550.00>", kFrequencyKHz}, {"<samples/s>", "2000000"},
        {"<YYYYMMDD>", "20240315"},    {"<YYYY-MM-DD>", "2024-03-15"},          {"<DD-MM-YYYY>", "15-03-2024"},
        {"<HHMMSS>", "123000"},        {"<HH-MM-SS>", "12-30-00"},              {"<HH>", "12"},
        {"<MM>", "30"},                {"<SS>", "00"},                          {"<name>", "station"},
        {"<station>", "station"}};
    for (auto f = fields.begin(); f != fields.end(); ++f) form.replace(f.key(), f.value());
    static const QRegularExpression left(QStringLiteral("<[^>]*>"));
    if (const auto m = left.match(form); m.hasMatch()) {
        *unknown = m.captured(0);
        return {};
    }
    return form;
}

// A canonical 16-bit WAV header at 2 MS/s, its "data" chunk at byte 36; a raw
// recording (Gqrx) takes the bytes as samples.
Bytes canonicalWav() {
    return Bytes().wav(3000 - 8, 2000000, 8000000, 16).text(36, "data").u32(40, 3000 - 44);
}
}  // namespace

TEST_F(RecordingTest, TheReadmesRecorderTableNamesEveryNameReaderAndEachFormIsTaken) {
    QFile file(QStringLiteral(VK_README));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << VK_README;
    const std::vector<TableRow> rows = recorderTable(QString::fromUtf8(file.readAll()));
    ASSERT_FALSE(rows.empty()) << "no table headed \"| Recorder | Name |\" in " << VK_README;
    created->date = Date1904::fromUnixSeconds(1710460800);  // the baseband recorder's date: 2024-03-15

    const QStringList forms = RecordingFileClass::nameForms();
    std::set<QString> formsMet;
    for (const TableRow& row : rows) {
        SCOPED_TRACE(row.recorder.toStdString());
        EXPECT_FALSE(row.forms.isEmpty()) << "the row quotes no name with a file's ending";
        for (const QString& form : row.forms) {
            SCOPED_TRACE(form.toStdString());
            QString unknown;
            const QString name = exampleName(form, &unknown);
            ASSERT_FALSE(name.isEmpty()) << "a field this test does not know: " << unknown.toStdString();

            // Taken: the time and frequency the name gives.
            messages.clear();
            auto taken = open(name, canonicalWav());
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
            ASSERT_TRUE(taken->dt1.has_value()) << name.toStdString() << " was not taken";
            EXPECT_EQ(taken->CenterFreq, 131550000.0) << name.toStdString();
            EXPECT_EQ(when(taken->dt1), "2024-03-15 12:30:00") << name.toStdString();

            // Refused with a frequency no recorder writes: the words say how the
            // row's recorder names its recordings.
            QString bad = name;
            bad.replace(kFrequencyKHz, QStringLiteral("13x55")).replace(kFrequencyHz, QStringLiteral("13x55"));
            messages.clear();
            auto refused = open(bad, canonicalWav());
            EXPECT_FALSE(refused->dt1.has_value()) << bad.toStdString() << " was taken";
            ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
            const auto known = std::find_if(forms.begin(), forms.end(), [&](const QString& f) {
                return messages[0].endsWith(QStringLiteral("; ") + f + u'.');
            });
            ASSERT_NE(known, forms.end()) << "refused in words no name reader gives: " << messages[0].toStdString();
            EXPECT_TRUE(known->contains(row.recorder.section(u' ', 0, 0)))
                << "the row's recorder is not the one whose form the refusal gives: " << known->toStdString();
            formsMet.insert(*known);
        }
    }
    for (const QString& form : forms)
        EXPECT_TRUE(formsMet.count(form)) << "a reader recognises names the README's table does not list: "
                                          << form.toStdString();
}
