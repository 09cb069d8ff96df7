// The two image lists of the multiboot page: how their items are drawn with the default and
// running marks, and what a click or a press on them selects and enables.
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "app/qt_text.h"
#include "app/shape.h"
#include "app/tform1.h"
#include "multiboot/image_name.h"
#include "multiboot/survey_rules.h"

namespace {

// Draws every item through TForm1::LB_imgDrawItem, 16 pixels high.
class ImageListDelegate : public QStyledItemDelegate {
public:
    // The list becomes the delegate's parent and deletes it, since setItemDelegate takes no
    // ownership.
    ImageListDelegate(TForm1& f, QListWidget* list)
        : QStyledItemDelegate(list), f_(f), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class's paint is not called, so background, selection colour and text all have
        // to come from LB_imgDrawItem.
        f_.LB_imgDrawItem(list_, painter, option, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The fixed height fits the marks: 13 pixels, drawn 2 below the top, end within the 16.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }

private:
    TForm1& f_;
    QListWidget* list_;
};

// Presses on a list's items, before the click.
class PressFilter : public QObject {
public:
    PressFilter(TForm1& f, QListWidget* list) : QObject(list), f_(f), list_(list) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // The filter sits on the viewport, so the position is already in the coordinates that
        // itemAt expects.
        if (e->type() == QEvent::MouseButtonPress)
            f_.LB_imgMouseDown(list_, static_cast<QMouseEvent*>(e)->position().toPoint());
        // False passes the event on, so the list still selects the item and emits clicked
        // afterwards.
        return false;
    }

private:
    TForm1& f_;
    QListWidget* list_;
};

// The running mark: a red arrow pointing right, outlined in black.
QPixmap RunningMark() {
    QPixmap p(13, 13);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{1, 4}, {6, 4}, {6, 1}, {12, 6.5}, {6, 12}, {6, 9}, {1, 9}};
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(230, 0, 0));
    g.drawPolygon(arrow, 7);
    return p;
}

// The default mark: a green letter R outlined in black, a small yellow arrowhead at its left.
QPixmap DefaultMark() {
    QPixmap p(13, 13);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPointF head[] = {{0, 3.5}, {3.5, 6.5}, {0, 9.5}};
    g.setPen(QPen(QColor(120, 90, 0), 0.8));
    g.setBrush(QColor(255, 220, 0));
    g.drawPolygon(head, 3);
    QFont font;
    font.setBold(true);
    font.setPixelSize(13);
    QPainterPath r;
    // The point is the left end of the baseline, not a top corner. A path is used so that the
    // letter gets a pen outline as well as a fill.
    r.addText(3.5, 11.5, font, QStringLiteral("R"));
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(0, 170, 0));
    g.drawPath(r);
    return p;
}

// A list position names this item of this list: 0 the flash entry, k item k - 1 of LB_img.
bool Marks(const TForm1& f, const QListWidget* list, int row, int position) {
    if (position > 0)
        return list == f.LB_img && row == position - 1;
    // A negative position fails both tests, so it marks nothing in either list.
    return position == 0 && list == f.LB_inflash;
}

} // namespace

// Needs both lists to exist. Call it once: a second call would add another press filter and more
// connections to each list, and one click would run its handler twice.
void TForm1::SetupImageLists() {
    Image3 = RunningMark();
    Image4 = DefaultMark();
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(13);
    for (QListWidget* list : {LB_inflash, LB_img}) {
        list->setItemDelegate(new ImageListDelegate(*this, list));
        list->setFont(font);
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        QPalette pal = list->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        list->setPalette(pal);
        // In an item view the mouse events arrive at the viewport, so a filter on the list itself
        // would miss these presses.
        list->viewport()->installEventFilter(new PressFilter(*this, list));
        connect(list, &QListWidget::clicked, this, [this, list] { LB_imgClick(list); });
        // Moving with the arrow keys emits no clicked, so the row change has to update the buttons
        // too. The focus test leaves out changes the program makes while the focus is elsewhere;
        // row is -1 when no item is current.
        connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
            if (row >= 0 && list->hasFocus())
                LB_imgClick(list);
        });
    }
}

void TForm1::LB_imgDrawItem(QListWidget* list, QPainter* painter,
                            const QStyleOptionViewItem& option, int index) {
    const QListWidgetItem* item = list->item(index);
    if (!item)
        return;
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // Saved and restored so that this item's pen and font do not carry over to whatever the
    // painter draws next.
    painter->save();
    painter->fillRect(r, selected ? option.palette.highlight() : option.palette.button());
    if (Marks(*this, list, index, RunningIndex))
        painter->drawPixmap(r.left(), r.top() + 2, Image3);
    // In a row from 0 to 99 this mark covers 86 to 98, the running mark 0 to 12, and the text is
    // held to 15 to 84, so the three do not overlap.
    if (Marks(*this, list, index, DefaultIndex))
        painter->drawPixmap(r.right() - 13, r.top() + 2, Image4);
    // Names the box's shell lines cannot take are shown, greyed, and refused for every change.
    const std::string name = S(item->text());
    // The rule is applied to the name as listed, not to the DisplayName form drawn below. Entries
    // of LB_inflash are exempt and are not greyed.
    const bool usable = list != LB_img || mb::IsValidImageName(name);
    QColor text = selected ? option.palette.color(QPalette::HighlightedText)
                           : option.palette.color(QPalette::ButtonText);
    if (!usable)
        text = selected ? QColor(215, 215, 215) : QColor(150, 150, 150);
    painter->setPen(text);
    painter->setFont(list->font());
    painter->drawText(QRect(r.left() + 15, r.top(), r.width() - 30, r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromStdString(mb::DisplayName(name)));
    painter->restore();
}

void TForm1::LB_imgClick(QListWidget* sender) {
    // All four are hidden first, so at most one shows afterwards, and none for the flash entry.
    for (TShape* dot : {CFhaveimage, USBhaveimage, HDDhaveimage, NFSHaveImage})
        dot->hide();
    LastListSender = sender;
    if (sender == LB_inflash) {
        // Enabled while the default is an item of LB_img; with the flash entry as default (0), or
        // a negative index, it stays off.
        SBboot->setEnabled(DefaultIndex > 0);
        TelnetHereSB->setEnabled(RunningIndex == 0);
        for (QPushButton* b : {SBrinomina, SBrimuovi, SBbackup, SB_imageSize, SBlogo})
            b->setEnabled(false);
        return;
    }
    // Without a current row the buttons keep their state, though the dots are already hidden.
    const int i = LB_img->currentRow();
    if (i < 0)
        return;
    const std::string medium = GetDevice(i);
    // Any medium other than the three named here falls through to CFhaveimage.
    TShape* dot = medium == "/mnt/nfs"   ? NFSHaveImage
                  : medium == "/hdd"     ? HDDhaveimage
                  : medium == "/mnt/usb" ? USBhaveimage
                                         : CFhaveimage;
    dot->show();
    const bool usable = mb::IsValidImageName(S(LB_img->item(i)->text()));
    // DefaultIndex counts from 1 in this list: row 2 is the default when it is 3, and the button
    // is then off.
    SBboot->setEnabled(usable && i + 1 != DefaultIndex);
    // Enabled whatever the name, unlike the buttons below, which need one that passes the rule.
    SB_imageSize->setEnabled(true);
    for (QPushButton* b : {TelnetHereSB, SBrinomina, SBrimuovi, SBbackup, SBlogo})
        b->setEnabled(usable);
}

// Runs before the list handles the press. Clearing the other list keeps a single selection across
// the two; clearSelection leaves that list's current row alone, so a current row does not prove
// that its list is the selected one.
void TForm1::LB_imgMouseDown(QListWidget* sender, const QPoint& pos) {
    (sender == LB_inflash ? LB_img : LB_inflash)->clearSelection();
    // A press below the last item yields no clicked signal, so the buttons must be turned off
    // here.
    if (!sender->itemAt(pos)) {
        sender->clearSelection();
        for (QPushButton* b :
             {SBlogo, SBrimuovi, TelnetHereSB, SBbackup, SB_imageSize, SBrinomina, SBboot})
            b->setEnabled(false);
    }
}
