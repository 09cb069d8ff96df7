/*
 * Finds on-box programs among the Qt resources and copies one to disk in a single piece; both
 * functions treat a resource of zero size like a missing one.
 */
#include "embedded.h"

#include <QFile>
#include <stdexcept>

namespace {
QString ResourcePath(const QString& name) {
    return ":/onbox/" + name;
}
} // namespace

bool HasEmbeddedFile(const QString& name) {
    QFile f(ResourcePath(name));
    return f.exists() && f.size() > 0;
}

void WriteEmbeddedFile(const QString& name, const std::string& localPath) {
    QFile res(ResourcePath(name));
    if (!res.exists() || res.size() == 0 || !res.open(QIODevice::ReadOnly))
        throw std::runtime_error("The box program " + name.toStdString() +
                                 " is not part of this build of Zantrovelle (its box build "
                                 "was not made), so this operation cannot run.");
    const QByteArray bytes = res.readAll();
    QFile out(QString::fromStdString(localPath));
    // Written bytes may still sit in QFile's buffer, so the flush is checked too before the copy
    // counts as done.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush())
        throw std::runtime_error("Cannot write file \"" + localPath + "\".");
}
