/*
 * Shows a telnet session as a grid of character cells and sends the keys typed into it. Received
 * bytes go from cnx_ through received into screen_, whose OnDamage callback adjusts the scroll bar
 * and asks for a repaint; paintEvent then reads the cells back. Keys travel the other way, through
 * screen_ and its OnOutput callback to cnx_. Lines are counted from the start of the history
 * rather than from the top of the window, so a selection stays on its text while the view scrolls.
 */
#include "term/tnemulvt.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <netdb.h>

#include <stdexcept>
#include <utility>

#include "net/tncnx.h"

namespace {

constexpr int kBarWidth = 16;

QFont TerminalFont() {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(11);
    return f;
}

// Takes 0xRRGGBB: 0xff8000 gives 255, 128, 0.
QColor Colour(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// Tries a number, then the system's service names, then a built-in "telnet" for systems without
// that entry. "0" and "70000" fail the range test and go on to the name lookup; when nothing
// matches it throws.
quint16 PortNumber(const QString& port) {
    bool ok = false;
    const uint n = port.trimmed().toUInt(&ok);
    if (ok && n > 0 && n < 65536)
        return quint16(n);
    if (const servent* s = ::getservbyname(port.trimmed().toLatin1().constData(), "tcp"))
        return quint16(ntohs(quint16(s->s_port)));
    if (port.trimmed() == QLatin1String("telnet"))
        return 23;
    throw std::runtime_error("Unknown port: " + port.toStdString());
}

// The VT100 key of a key without a character of its own.
bool SpecialKey(int qtKey, term::VtScreen::Key& key, int& function) {
    using K = term::VtScreen::Key;
    function = 0;
    switch (qtKey) {
    case Qt::Key_Up:
        key = K::Up;
        return true;
    case Qt::Key_Down:
        key = K::Down;
        return true;
    case Qt::Key_Left:
        key = K::Left;
        return true;
    case Qt::Key_Right:
        key = K::Right;
        return true;
    case Qt::Key_Insert:
        key = K::Insert;
        return true;
    case Qt::Key_Delete:
        key = K::Delete;
        return true;
    case Qt::Key_Home:
        key = K::Home;
        return true;
    case Qt::Key_End:
        key = K::End;
        return true;
    case Qt::Key_PageUp:
        key = K::PageUp;
        return true;
    case Qt::Key_PageDown:
        key = K::PageDown;
        return true;
    default:
        if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
            key = K::Function;
            // Function keys count from 1, so F5 gives 5; for the other keys function stays 0.
            function = qtKey - Qt::Key_F1 + 1;
            return true;
        }
        return false;
    }
}

} // namespace

TTnEmulVT::TTnEmulVT(QWidget* parent)
    : QWidget(parent), cnx_(new TTnCnx(this)), screen_(kRows, kCols, kScrollback),
      bar_(new QScrollBar(Qt::Vertical, this)) {
    cnx_->TermType = "VT100";
    // The grid has a fixed size, so the size told to the other side is set once and doesn't follow
    // the widget.
    cnx_->NawsWidth = kCols;
    cnx_->NawsHeight = kRows;
    setFont(TerminalFont());
    // Measured after setFont, since the cell size has to fit the font that paintEvent uses.
    const QFontMetricsF fm(font());
    cellW_ = fm.horizontalAdvance(QLatin1Char('M'));
    cellH_ = qCeil(fm.height()) + 1; // a pixel between the rows
    ascent_ = qCeil(fm.ascent());
    setFocusPolicy(Qt::StrongFocus);
    // Qt then doesn't clear the background, so paintEvent must fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    bar_->setCursor(Qt::ArrowCursor);
    bar_->setRange(0, 0);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });

    // The length is passed on explicitly, so a NUL byte in the output doesn't end it.
    screen_.OnOutput = [this](const char* bytes, size_t len) {
        cnx_->SendStr(std::string(bytes, len));
    };
    screen_.OnDamage = [this] { screenChanged(); };
    connect(cnx_, &TTnCnx::DataAvailable, this, &TTnEmulVT::received);
    connect(cnx_, &TTnCnx::SessionConnected, this, &TTnEmulVT::SessionConnected);
    connect(cnx_, &TTnCnx::SessionClosed, this, &TTnEmulVT::SessionClosed);
}

TTnEmulVT::~TTnEmulVT() {
    // cnx_ is a child and is deleted by the QWidget destructor, after screen_ is gone. A signal it
    // emitted then would reach a half-destroyed object.
    cnx_->disconnect(this);
}

QSize TTnEmulVT::sizeHint() const {
    return QSize(qCeil(cellW_ * kCols) + kBarWidth, cellH_ * kRows);
}

void TTnEmulVT::Connect() {
    // Resolved first: an unknown port throws while the screen and the connection are still
    // untouched.
    const quint16 port = PortNumber(Port);
    screen_.Reset();
    // The old positions refer to lines that the reset has discarded.
    ClearSelection();
    cnx_->Host = HostName;
    cnx_->Port = port;
    cnx_->Connect();
}

void TTnEmulVT::Disconnect() {
    cnx_->Close();
}

bool TTnEmulVT::IsConnected() const {
    return cnx_->IsConnected();
}

void TTnEmulVT::SendStr(const std::string& text) {
    cnx_->SendStr(text);
}

std::string TTnEmulVT::GetSelTextBuf(size_t maxLen) const {
    if (!hasSel_)
        return {};
    return screen_.Text(selA_, selB_, maxLen);
}

void TTnEmulVT::Select(term::LinePos a, term::LinePos b) {
    selA_ = a;
    selB_ = b;
    hasSel_ = true;
    update();
}

void TTnEmulVT::ClearSelection() {
    hasSel_ = false;
    update();
}

void TTnEmulVT::received(const QByteArray& chunk) {
    // Listeners get the raw chunk before the screen has processed it.
    emit DataAvailable(chunk);
    screen_.Feed(chunk.constData(), size_t(chunk.size()));
}

void TTnEmulVT::screenChanged() {
    // The number of history lines above the live screen, which is the bar's range.
    const int lines = int(screen_.ScreenTop() - screen_.FirstLine());
    if (bar_->maximum() != lines) {
        // Must be read before setRange changes the maximum. A view at the bottom follows new
        // output; one scrolled up keeps its value.
        const bool atBottom = bar_->value() == bar_->maximum();
        // The repaint is requested below in either case, so the bar's own signal isn't needed.
        const QSignalBlocker block(bar_);
        bar_->setRange(0, lines);
        bar_->setPageStep(kRows);
        if (atBottom)
            bar_->setValue(lines);
    }
    update();
}

void TTnEmulVT::toBottom() {
    bar_->setValue(bar_->maximum());
}

long long TTnEmulVT::topLine() const {
    return screen_.ScreenTop() - (bar_->maximum() - bar_->value());
}

void TTnEmulVT::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    bar_->setGeometry(width() - kBarWidth, 0, kBarWidth, height());
}

term::LinePos TTnEmulVT::cellAt(const QPoint& p) const {
    // Positions outside the grid are drawn to its edge, so a drag that leaves the widget still
    // gives a valid cell.
    const int row = qBound(0, p.y() / cellH_, kRows - 1);
    const int col = qBound(0, int(p.x() / cellW_), kCols - 1);
    return {topLine() + row, col};
}

bool TTnEmulVT::selected(long long line, int col) const {
    if (!hasSel_)
        return false;
    term::LinePos a = selA_, b = selB_;
    // The ends are kept in the order of the drag; dragging upwards or to the left needs them
    // swapped for the tests below. Both end cells belong to the selection, and lines between them
    // are selected in full.
    if (b.line < a.line || (b.line == a.line && b.col < a.col))
        std::swap(a, b);
    if (line < a.line || line > b.line)
        return false;
    if (line == a.line && col < a.col)
        return false;
    if (line == b.line && col > b.col)
        return false;
    return true;
}

void TTnEmulVT::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colour(term::VtScreen::DefaultBg));
    QFont normal = font(), bold = font();
    bold.setBold(true);
    const long long top = topLine();
    // When the view is scrolled back the cursor isn't drawn.
    const bool cursorShown = bar_->value() == bar_->maximum() && screen_.CursorVisible();
    const long long cursorLine = screen_.ScreenTop() + screen_.CursorRow();
    // The colours a cell shows: reversed by its attribute, the selection and the cursor.
    auto colours = [&](long long line, int c, const term::Cell& cell) {
        // Each reason flips the colours once, so two cancel out: the cursor on a selected plain
        // cell appears in normal colours.
        bool inv = cell.reverse;
        if (selected(line, c))
            inv = !inv;
        if (cursorShown && line == cursorLine && c == screen_.CursorCol())
            inv = !inv;
        return inv ? std::make_pair(cell.bg, cell.fg) : std::make_pair(cell.fg, cell.bg);
    };
    for (int r = 0; r < kRows; ++r) {
        const long long line = top + r;
        const int y = r * cellH_;
        // Runs of cells that look alike are drawn as one text.
        int c = 0;
        while (c < kCols) {
            const term::Cell cell = screen_.CellAt(line, c);
            const auto look = colours(line, c, cell);
            const int start = c;
            QString text = cell.ch ? QString::fromUcs4(&cell.ch, 1) : QStringLiteral(" ");
            // A double-width character takes two columns and is drawn alone. The next text then
            // starts at its own column, even if the glyph isn't exactly two cells wide.
            c += cell.width == 2 ? 2 : 1;
            while (cell.width == 1 && c < kCols) {
                const term::Cell next = screen_.CellAt(line, c);
                // A run ends where the width, bold, underline or shown colours change. As the
                // colours include selection and cursor, those borders split a run as well.
                if (next.width != 1 || next.bold != cell.bold || next.underline != cell.underline ||
                    colours(line, c, next) != look)
                    break;
                text += next.ch ? QString::fromUcs4(&next.ch, 1) : QStringLiteral(" ");
                ++c;
            }
            const QRectF area(start * cellW_, y, (c - start) * cellW_, cellH_);
            // The default background has already been filled in for the whole widget.
            if (look.second != term::VtScreen::DefaultBg)
                p.fillRect(area, Colour(look.second));
            // Blank runs need no text, but underlined blanks still need their line.
            if (!text.trimmed().isEmpty() || cell.underline) {
                p.setFont(cell.bold ? bold : normal);
                p.setPen(Colour(look.first));
                p.drawText(QPointF(area.left(), y + ascent_), text);
                if (cell.underline)
                    p.drawLine(QPointF(area.left(), y + ascent_ + 1),
                               QPointF(area.right(), y + ascent_ + 1));
            }
        }
    }
}

void TTnEmulVT::keyPressEvent(QKeyEvent* e) {
    using K = term::VtScreen::Key;
    const Qt::KeyboardModifiers m = e->modifiers();
    int mods = 0;
    if (m & Qt::ShiftModifier)
        mods |= term::VtScreen::Shift;
    if (m & Qt::AltModifier)
        mods |= term::VtScreen::Alt;
    if (m & Qt::ControlModifier)
        mods |= term::VtScreen::Ctrl;
    const int key = e->key();
    K special;
    int function = 0;
    // Any key press, even a bare Shift, returns the view to the live screen.
    toBottom();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // KeyPress carries the characters term::TypeKey expects, such as CR and 8, and is emitted
        // before the screen handles the key.
        emit KeyPress('\r');
        screen_.TypeKey(K::Enter, mods);
        return;
    case Qt::Key_Backspace:
        emit KeyPress(8);
        screen_.TypeKey(K::Backspace, mods);
        return;
    case Qt::Key_Tab:
        emit KeyPress(9);
        screen_.TypeKey(K::Tab, mods);
        return;
    case Qt::Key_Escape:
        emit KeyPress(27);
        screen_.TypeKey(K::Escape, mods);
        return;
    default:
        break;
    }
    // Ctrl+A becomes 1 and Ctrl+C 3 for the listeners, while the screen gets the letter and the
    // modifiers and forms its own output.
    if ((m & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        emit KeyPress(char(key - Qt::Key_A + 1));
        screen_.TypeChar(char32_t('a' + (key - Qt::Key_A)), mods);
        return;
    }
    // Cursor and function keys have no character, so no KeyPress is emitted for them.
    if (SpecialKey(key, special, function)) {
        screen_.TypeKey(special, mods, function);
        return;
    }
    const QString text = e->text();
    bool any = false;
    // Goes by whole code points, so a character outside the 16-bit range isn't split. Listeners
    // get its UTF-8 bytes one by one: "é" means two KeyPress signals but one TypeChar.
    for (const char32_t c : text.toUcs4()) {
        if (c < 32 || c == 127)
            continue;
        for (const char b : QString::fromUcs4(&c, 1).toUtf8())
            emit KeyPress(b);
        // Just Alt is passed on; Shift is already contained in the text.
        screen_.TypeChar(c, mods & term::VtScreen::Alt);
        any = true;
    }
    // A key that produced nothing goes to the base class, which lets the parent widget have it.
    if (!any)
        QWidget::keyPressEvent(e);
}

void TTnEmulVT::mousePressEvent(QMouseEvent* e) {
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    // Marks the start of a possible drag. With hasSel_ off, a plain click removes the old
    // selection; the first move with the button held turns it on.
    selA_ = selB_ = cellAt(e->position().toPoint());
    hasSel_ = false;
    update();
}

void TTnEmulVT::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton))
        return;
    selB_ = cellAt(e->position().toPoint());
    hasSel_ = true;
    update();
}

void TTnEmulVT::wheelEvent(QWheelEvent* e) {
    // One usual wheel notch is 120 units, hence 3 lines; turning away from the user is positive
    // and lowers the value, towards older lines.
    bar_->setValue(bar_->value() - e->angleDelta().y() / 40);
}
