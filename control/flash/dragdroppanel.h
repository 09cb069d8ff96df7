// Makes a widget a drop panel: files dropped from the desktop raise FileDropped once per file,
// in the order dropped; an entry dragged from the one accepted source widget (the recent-files
// list) raises SourceDropped.
#pragma once

#include <QObject>
#include <QString>

class QDropEvent;
class QWidget;

class TDragDropPanel : public QObject {
    Q_OBJECT
public:
    TDragDropPanel(QWidget* panel, QWidget* acceptedSource);

signals:
    void FileDropped(const QString& path);
    void SourceDropped();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool Accepts(const QDropEvent* e) const;
    QWidget* source_;
};
