// The hint line at the bottom left and the link labels and pictures.
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <map>

#include "app/dialogs.h"
#include "app/links.h"
#include "app/tform1.h"

namespace {
// The letters are a third of the height whatever the width, so a 60 pixel high label gets 20 pixel
// text and a long text on a narrow label can run over its edges.
QPixmap MakeLogo(const QSize& size, const QColor& back, const QColor& fore, const QString& text) {
    QPixmap p(size);
    p.fill(back);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(fore);
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(size.height() / 3);
    g.setFont(f);
    g.drawText(p.rect(), Qt::AlignCenter, text);
    return p;
}

// Controls whose hint is one fixed text, by the widget's object name.
const std::map<QString, int>& HintTexts() {
    // Built on the first call and then shared by SetupHints, which watches these widgets, and
    // eventFilter, which looks up the text number. An entry added here needs no other change if a
    // widget of that object name exists.
    static const std::map<QString, int> table = {
        {"SB_Flash", 7},         {"SB_Multiboot", 8},     {"SB_configure", 9},
        {"AboutPanel", 10},      {"DragDropPanel1", 24},  {"LB_recent", 25},
        {"SB_flashBackup", 215}, {"TelnetHereSB", 126},   {"SBrimuovi", 127},
        {"SBrinomina", 128},     {"DragDropPanel2", 129}, {"SBboot", 133},
        {"MB_RefreshSB", 134},   {"SpeedButton1", 134},   {"SB_imageSize", 180},
        {"SBbackup", 181},       {"SBlogo", 233},
    };
    return table;
}

// Without mouse tracking Qt sends moves only while a button is held down. A scroll area receives
// the mouse on its viewport, so that inner widget needs both settings as well.
void Watch(QWidget* w, QObject* filter) {
    w->setMouseTracking(true);
    w->installEventFilter(filter);
    if (auto* list = qobject_cast<QAbstractScrollArea*>(w)) {
        list->viewport()->setMouseTracking(true);
        list->viewport()->installEventFilter(filter);
    }
}

void SetLinkLook(QLabel* label, bool hot) {
    QFont f = label->font();
    f.setUnderline(hot);
    label->setFont(f);
    label->setStyleSheet(hot ? QStringLiteral("color: blue;") : QStringLiteral("color: black;"));
}
} // namespace

// The number is a text number for GetStr, not an index into the hint table.
void TForm1::SetHint(int text) {
    HelpLabel->setText(GetStr(text));
}

void TForm1::TabSheet3MouseMove() {
    HelpLabel->clear();
}

void TForm1::TabSheet2MouseMove() {
    HelpLabel->clear();
}

// The two lists are missing from the hint table because their text depends on whether they hold
// entries, here 130 with entries and 131 without.
void TForm1::LB_imgMouseMove() {
    SetHint(LB_img->count() > 0 ? 130 : 131);
}

void TForm1::LB_inflashMouseMove() {
    // An empty list leaves the hint line as it was.
    if (LB_inflash->count() > 0)
        SetHint(132);
}

// The widgets must exist and carry their object names before this runs; a name that findChild does
// not find is skipped silently.
void TForm1::SetupHints() {
    for (const auto& [name, text] : HintTexts()) {
        if (auto* w = findChild<QWidget*>(name))
            Watch(w, this);
    }
    // These have no fixed text. eventFilter compares them by pointer, so a new background widget
    // must be added both here and there.
    for (QWidget* w : std::initializer_list<QWidget*>{centralWidget(), TabSheet1, TabSheet3,
                                                      ButtonPanel1, LBL_butt1, LBL_butt2, LBL_butt3,
                                                      TabSheet2, TabSheet5, LB_img, LB_inflash})
        Watch(w, this);
}

// Prepares the clickable labels; the address each one opens is chosen in eventFilter, which needs
// the filter installed here.
void TForm1::SetupLinks() {
    LABEL_URL->setCursor(Qt::PointingHandCursor);
    FORUM_URL_LABEL->setText(QString::fromLatin1(kForumUrl));
    FORUM_URL_LABEL->setCursor(Qt::PointingHandCursor);
    // The pictures are drawn once at the label's current size, so the labels must have their final
    // geometry by now.
    Image2->setPixmap(MakeLogo(Image2->size(), QColor(255, 255, 255), QColor(0, 60, 140),
                               QStringLiteral("support")));
    Image8->setPixmap(MakeLogo(Image8->size(), QColor(250, 240, 200), QColor(120, 60, 0),
                               QStringLiteral("sponsor")));
    IMAGE_qmar->setPixmap(
        MakeLogo(IMAGE_qmar->size(), QColor(255, 255, 255), QColor(0, 60, 140), "Q"));
    AboutBluePanel->setAutoFillBackground(true);
    // The selectors go by object name, which keeps the blue background off the panel's children
    // while its labels turn white.
    AboutBluePanel->setStyleSheet(QStringLiteral("#AboutBluePanel { background: rgb(0, 60, 140); }"
                                                 "#AboutBluePanel QLabel { color: white; }"));
    // These only react to a click, so they need no mouse tracking.
    for (QLabel* l : {IMAGE_qmar, StaticText7, StaticText1}) {
        l->setToolTip(QStringLiteral("Quenmar homepage"));
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    // Tracking is needed here because the hover look starts on a plain move with no button down.
    for (QLabel* l : {LABEL_URL, FORUM_URL_LABEL}) {
        l->setMouseTracking(true);
        l->installEventFilter(this);
    }
    for (QLabel* l : {Image2, Image8}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
}

// Returning true consumes an event, which happens only for link clicks. Hints return false, so the
// control still handles the move itself.
bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return QMainWindow::eventFilter(watched, e);
    // List boxes get their mouse events on the viewport.
    if (w->parentWidget() && (w->parentWidget() == LB_img || w->parentWidget() == LB_inflash ||
                              w->parentWidget() == LB_recent))
        w = w->parentWidget();

    if (e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (w == LABEL_URL) {
            // This address comes from the text table, while the other links use constants.
            DialogService::ShellOpen(GetStr(2));
            return true;
        }
        if (w == FORUM_URL_LABEL) {
            DialogService::ShellOpen(QString::fromLatin1(kForumUrl));
            return true;
        }
        if (w == Image2) {
            DialogService::ShellOpen(QString::fromLatin1(kSupportSiteUrl));
            return true;
        }
        if (w == Image8) {
            DialogService::ShellOpen(QString::fromLatin1(kSponsorUrl));
            return true;
        }
        if (w == IMAGE_qmar || w == StaticText7 || w == StaticText1) {
            DialogService::ShellOpen(QString::fromLatin1(kHomePageUrl));
            return true;
        }
    }
    // There is no return here, so the event goes on to the hint code and the default handling
    // below.
    if (w == LABEL_URL || w == FORUM_URL_LABEL) {
        if (e->type() == QEvent::MouseMove)
            SetLinkLook(static_cast<QLabel*>(w), true);
        else if (e->type() == QEvent::Leave)
            SetLinkLook(static_cast<QLabel*>(w), false);
    }

    // The order matters: lists first, then fixed texts, and the clearing of the line last, so that
    // a specific hint wins over the background.
    if (e->type() == QEvent::MouseMove) {
        const auto& table = HintTexts();
        if (w == LB_img) {
            LB_imgMouseMove();
            return false;
        }
        if (w == LB_inflash) {
            LB_inflashMouseMove();
            return false;
        }
        auto it = table.find(w->objectName());
        if (it != table.end()) {
            SetHint(it->second);
            return false;
        }
        // The background handlers run only where no control with its own hint is under
        // the mouse (the event reaches the page when the control leaves it unhandled).
        const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
        // Climbs from the innermost child under the mouse up to w. For a move passed up from a
        // button such as SB_Flash, the climb meets its table entry and stops, so hint 7 is not
        // cleared at once by the page behind it.
        for (QWidget* c = w->childAt(pos); c && c != w; c = c->parentWidget()) {
            if (c == LB_img || c == LB_inflash || table.count(c->objectName()))
                return false;
        }
        if (w == TabSheet2 || w == TabSheet5) {
            TabSheet2MouseMove();
            return false;
        }
        if (w == centralWidget() || w == TabSheet1 || w == TabSheet3 || w == ButtonPanel1 ||
            w == LBL_butt1 || w == LBL_butt2 || w == LBL_butt3) {
            TabSheet3MouseMove();
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
