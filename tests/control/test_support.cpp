/*
 * Redirects the program folder, scratch base and key file into one temporary folder through global
 * overrides, set on construction and cleared on destruction. Because these are global, only one
 * TestFolders can be in use at a time, and it must exist before the tested code looks up a path.
 * The locale writers build their text and hand it down to WriteFile.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/dialogs.h"
#include "app/paths.h"
#include "settings/password_protect.h"

TestFolders::TestFolders() {
    program = root.path() + "/prog/";
    privateBase = root.path() + "/private";
    keyFile = root.path() + "/data/zantrovelle/settings.key";
    QDir().mkpath(program);
    QDir().mkpath(privateBase);
    ProgramFolderOverride = program;
    PrivateTempBaseOverride = privateBase;
    password_protect::KeyFileOverride = keyFile;
    DialogService::ResetTestHook();
}

TestFolders::~TestFolders() {
    ProgramFolderOverride.clear();
    PrivateTempBaseOverride.clear();
    password_protect::KeyFileOverride.clear();
    DialogService::ResetTestHook();
}

// Creates missing parent folders first, so a name such as "Locale/x.txt" works, and replaces an
// existing file.
void TestFolders::WriteFile(const QString& relative, const std::string& bytes) {
    const QString path = program + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string TestFolders::ReadFile(const QString& relative) const {
    QFile f(program + relative);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    return f.readAll().toStdString();
}

void TestFolders::WriteLocale(const QString& fileName, const QStringList& lines,
                              const char* lineEnd) {
    std::string bytes;
    for (const QString& l : lines)
        bytes += l.toStdString() + lineEnd;
    WriteFile("Locale/" + fileName, bytes);
}

// Text n stands at line n + 2, counting from 1: the heading comes first, then text 0, then texts 1
// to 296.
void TestFolders::WriteNumberedLocale(const QString& language, const QString& tag,
                                      const QString& docsFolder) {
    QStringList lines{"# " + language + " language file", docsFolder};
    for (int i = 1; i <= 296; ++i)
        lines << QString("%1 %2").arg(tag).arg(i);
    WriteLocale(language + ".locale.ztsel.txt", lines, "\r\n");
}
