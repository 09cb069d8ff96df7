// TTnEmulVT: a VT100 terminal control with a telnet connection of its own. What the box sends
// goes through libvterm (term::VtScreen) and is painted cell by cell; what the user types goes
// to the box as a VT100 sends it. The mouse selects a stretch of cells, whose text
// GetSelTextBuf gives. Only the cells are shown: nothing the box sends changes the window
// (titles and the like are ignored).
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <string>

#include "term/vt_screen.h"

class QScrollBar;
class TTnCnx;

class TTnEmulVT : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 30;
    static constexpr int kCols = 80;
    static constexpr int kScrollback = 100;

    explicit TTnEmulVT(QWidget* parent = nullptr);
    ~TTnEmulVT() override;

    QString HostName;
    QString Port = QStringLiteral("telnet"); // a service name or a number

    // Clears the screen and starts connecting to HostName; SessionConnected follows. Throws
    // std::runtime_error for a host or port that cannot be used.
    void Connect();
    void Disconnect();
    bool IsConnected() const;
    // Sends the bytes as they are.
    void SendStr(const std::string& text);
    // The mouse selection as text: rows joined by CR LF, at most maxLen bytes; empty when
    // nothing is selected.
    std::string GetSelTextBuf(size_t maxLen) const;

    term::VtScreen& Screen() { return screen_; }
    const term::VtScreen& Screen() const { return screen_; }
    // Selects the cells from a to b (as the mouse does).
    void Select(term::LinePos a, term::LinePos b);
    void ClearSelection();

    QSize sizeHint() const override;

signals:
    // Every received chunk, before it is drawn.
    void DataAvailable(const QByteArray& chunk);
    // The character of a typed key, before it goes to the box: CR for Enter, 8 for Backspace,
    // 1 to 26 for Ctrl with a letter, the UTF-8 bytes of a typed text one by one. Keys
    // without a character (arrows, function keys) raise nothing.
    void KeyPress(char key);
    // 0 when connected, otherwise a socket error number + 1.
    void SessionConnected(int error);
    void SessionClosed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab belongs to the box

private:
    void received(const QByteArray& chunk);
    void screenChanged();
    void toBottom();
    long long topLine() const; // the line shown in the first row
    term::LinePos cellAt(const QPoint& p) const;
    bool selected(long long line, int col) const;

    TTnCnx* cnx_;
    term::VtScreen screen_;
    QScrollBar* bar_;
    qreal cellW_ = 7;
    int cellH_ = 14;
    int ascent_ = 11;
    bool hasSel_ = false;
    term::LinePos selA_, selB_;
};
