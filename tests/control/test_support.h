// Per-test folders: program folder, scratch base and key file all live in one temporary
// folder that disappears with the fixture.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

struct TestFolders {
    QTemporaryDir root;
    QString program; // the program's folder, with a trailing '/'
    QString privateBase;
    QString keyFile;

    TestFolders();
    ~TestFolders();

    // Writes a language file Locale/{name}.locale.ztsel.txt in the program folder.
    void WriteLocale(const QString& fileName, const QStringList& lines, const char* lineEnd = "\n");
    // A complete language file whose text n reads "{tag} n" (text 0 = the help folder name).
    void WriteNumberedLocale(const QString& language, const QString& tag,
                             const QString& docsFolder);
    void WriteFile(const QString& relative, const std::string& bytes);
    std::string ReadFile(const QString& relative) const;
};
