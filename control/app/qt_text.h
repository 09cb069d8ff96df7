// Texts between the window's QString and the std::string of the rules and the box: UTF-8 both
// ways.
#pragma once

#include <QString>
#include <string>

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}
