// Name matching of the backup archive: case fold, wildcard comparison and file masks.
#pragma once

#include <string>
#include <string_view>

// Upper-case fold of one character (a Unicode code point): a to z and the 22 Czech and
// Slovak lower-case letters map to their capitals; everything else stays.
char32_t FoldUpper(char32_t c);

// Wildcard comparison of two texts (UTF-8). "*" matches any run of characters, "?" exactly
// one; either text may hold wildcards and swapping them never changes the result.
// Runs in time proportional to the product of the two lengths.
bool WildcardMatch(std::string_view a, std::string_view b);

// Whether two paths name the same file under wildcards: the base names (up to the first
// full stop) and the extensions (up to three characters after the last full stop) match
// by WildcardMatch, and the folder parts are equal byte for byte. Callers pass full paths.
bool FileMaskMatch(std::string_view x, std::string_view y);

// The parts of a path that FileMaskMatch compares. "/" separates folders.
struct PathParts {
    std::string folder;    // text before the last "/", without it; empty when there is none
    std::string fileName;  // text after the last "/"
    std::string baseName;  // file name up to its first full stop
    std::string extension; // up to three characters after the last full stop of the file name
};
PathParts SplitPath(std::string_view path);

// Makes a path absolute against the current folder and removes "." and ".." steps,
// as FileMaskMatch's callers do before comparing.
std::string ExpandPath(std::string_view path);
