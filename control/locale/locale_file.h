// Language files: "Locale/{language}.locale.ztsel.txt" in the program's folder, one text per
// line (UTF-8, LF or CR LF), lines starting with '#' are comments.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <string>

namespace locale_file {

constexpr int kTextCount = 297;    // texts 0 to 296 come from the file
constexpr int kMaxLineChars = 512; // the rest of a longer line is dropped
inline constexpr const char* kSuffix = ".locale.ztsel.txt";

// Language names of the files in folder dir, each the file name up to its first '.', in the
// order of the file names (byte order, so the same on every machine). Empty when the folder
// is missing.
QStringList ListLanguages(const QString& dir);

// Reads texts 0 to 296 of the file into texts (UTF-8); texts past the end of the file are
// empty. False, with texts untouched, when the file cannot be read.
bool ReadTexts(const QString& path, std::array<std::string, kTextCount>& texts);

} // namespace locale_file
