#pragma once
// Puts the process in a numeric locale whose decimal point is a comma, as a
// German desktop does once Qt has called setlocale. The locale is compiled into
// a temporary folder from a definition of its own, so the test needs neither
// root nor the system's locale sources; it names no character set (the folder's
// locale has none but ASCII) and only LC_NUMERIC is changed. Gone again at the
// end of the scope.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <string>

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        if (!dir_.isValid()) return;
        const QString source = dir_.filePath(QStringLiteral("comma.def"));
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        f.close();
        // -c: the categories the definition leaves out are taken as in "C".
        QProcess localedef;
        localedef.setStandardErrorFile(QProcess::nullDevice());  // a warning for each category left out
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), source, dir_.filePath(QStringLiteral("de_DE"))});
        localedef.waitForFinished();
        const char* old = std::getenv("LOCPATH");
        hadLocPath_ = old != nullptr;
        if (old) oldLocPath_ = old;
        ::setenv("LOCPATH", QFile::encodeName(dir_.path()).constData(), 1);
        oldLocale_ = std::setlocale(LC_NUMERIC, nullptr);
        active_ = std::setlocale(LC_NUMERIC, "de_DE") != nullptr;
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, oldLocale_.c_str());
        if (hadLocPath_) ::setenv("LOCPATH", oldLocPath_.c_str(), 1);
        else ::unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // True when the C library now writes and reads numbers with a comma.
    bool active() const { return active_ && std::localeconv()->decimal_point[0] == ','; }

private:
    QTemporaryDir dir_;
    std::string oldLocale_;
    std::string oldLocPath_;
    bool hadLocPath_ = false;
    bool active_ = false;
};
