// The on-box programs carried inside the control program as resources ":/onbox/<NAME>".
#pragma once

#include <QString>
#include <string>

// True when this build carries the named on-box file (a box build that was not made is
// embedded as an empty placeholder).
bool HasEmbeddedFile(const QString& name);

// Writes the named on-box file into localPath (replacing it). Throws std::runtime_error with a
// text for the user when this build does not carry it or the file cannot be written.
void WriteEmbeddedFile(const QString& name, const std::string& localPath);
