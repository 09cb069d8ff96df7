/*
 * Finds the language files in a folder and loads one of them into a fixed table of texts.
 * ListLanguages gives bare names, to which a caller adds kSuffix again to get the path that
 * ReadTexts takes. ReadTexts collects the lines in a table of its own and hands it over in one
 * move at the end.
 */
#include "locale/locale_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace locale_file {

QStringList ListLanguages(const QString& dir) {
    QDir d(dir);
    if (!d.exists())
        return {};
    // Case-sensitive, as the file is opened by the exact suffix: a file whose suffix differs
    // in case would be listed but could not be loaded.
    QStringList files =
        d.entryList({QStringLiteral("*") + QLatin1String(kSuffix)},
                    QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive, QDir::NoSort);
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList names;
    for (const QString& f : files)
        names << f.section(QLatin1Char('.'), 0, 0);
    return names;
}

bool ReadTexts(const QString& path, std::array<std::string, kTextCount>& texts) {
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    // A byte order mark left in place would become part of the first line and keep a leading '#'
    // there from being seen.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);

    std::array<std::string, kTextCount> out;
    int n = 0;
    qsizetype pos = 0;
    while (n < kTextCount && pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0)
            end = data.size();
        QByteArray raw = data.mid(pos, end - pos);
        pos = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        QString line = QString::fromUtf8(raw);
        if (line.size() > kMaxLineChars) {
            qsizetype keep = kMaxLineChars;
            if (line.at(keep - 1).isHighSurrogate())
                --keep; // never split a character in two
            line.truncate(keep);
        }
        // A comment takes no number, but an empty line does and gives an empty text.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        out[n++] = line.toStdString();
    }
    texts = std::move(out);
    return true;
}

} // namespace locale_file
