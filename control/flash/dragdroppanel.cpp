/*
 * Filters the events of a panel: enter, move and drop all pass the one test in Accepts, and an
 * accepted drop ends in signals. The panel is also the filter's parent, so Qt deletes the filter
 * along with it.
 */
#include "dragdroppanel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

TDragDropPanel::TDragDropPanel(QWidget* panel, QWidget* acceptedSource)
    : QObject(panel), source_(acceptedSource) {
    panel->setAcceptDrops(true);
    panel->installEventFilter(this);
}

bool TDragDropPanel::Accepts(const QDropEvent* e) const {
    // The source is null for a drag from another application; without the first test a null
    // source_ would match it.
    if (source_ && e->source() == source_)
        return true;
    if (!e->mimeData()->hasUrls())
        return false;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile())
            return true;
    return false;
}

bool TDragDropPanel::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        if (Accepts(d))
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (!Accepts(d))
            return true;
        d->acceptProposedAction();
        if (source_ && d->source() == source_) {
            emit SourceDropped();
            return true;
        }
        // The paths are copied out before the first signal, so no slot runs while the event's data
        // is still being read.
        QStringList files;
        for (const QUrl& u : d->mimeData()->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
        for (const QString& f : files)
            emit FileDropped(f);
        return true;
    }
    default:
        return QObject::eventFilter(watched, e);
    }
}
