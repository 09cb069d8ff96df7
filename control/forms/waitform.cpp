/*
 * Serves as a progress window and as a small question box, using one set of controls. The
 * constructor hides the optional controls; ShowProgress, AskImageName and AskFormatVariant show
 * what they need, and they or EndProgress hide it again, so uses must not overlap. Progress
 * returns at once and lasts until EndProgress, while the questions block in exec unless a scripted
 * answer is queued.
 */
#include "waitform.h"

#include "ui_waitform.h"

#include <QCloseEvent>
#include <QFont>

#include "app/tform1.h"

TWAITform* WAITform = nullptr;

void CenterOnMainWindow(QWidget* w) {
    if (!Form1)
        return;
    const QRect m = Form1->geometry();
    // Halves are cut to whole pixels: a main window at x 100 with width 800 puts a 317 wide window
    // at 100 + 400 - 158 = 342.
    w->move(m.x() + m.width() / 2 - w->width() / 2, m.y() + m.height() / 2 - w->height() / 2);
}

std::deque<QString> TWAITform::ScriptedAnswers;

TWAITform::TWAITform(QWidget* parent) : QDialog(parent), ui(new Ui::TWAITform) {
    ui->setupUi(this);
    LBL1 = ui->LBL1;
    GA = ui->GA;
    GALabel = ui->GALabel;
    ImageNameEdit = ui->ImageNameEdit;
    ImageNameOkButton = ui->ImageNameOkButton;
    RGFormatusb = ui->RGFormatusb;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(317, 77);
    QFont f = ImageNameEdit->font();
    f.setPixelSize(13);
    ImageNameEdit->setFont(f);
    GA->hide();
    GALabel->hide();
    ImageNameEdit->hide();
    ImageNameOkButton->hide();
    RGFormatusb->hide();
    connect(ImageNameOkButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

TWAITform::~TWAITform() {
    delete ui;
}

int TWAITform::RGFormatusbItemIndex() const {
    // Index 0 is the fallback: it is returned whenever the second choice is not checked.
    return ui->RGFormatusbPart1->isChecked() ? 1 : 0;
}

void TWAITform::SetRGFormatusbItemIndex(int index) {
    (index == 1 ? ui->RGFormatusbPart1 : ui->RGFormatusbDisc)->setChecked(true);
}

void TWAITform::ShowProgress(const QString& caption, const QString& text, bool withBar) {
    setWindowTitle(caption);
    LBL1->setText(text);
    if (withBar) {
        // Cleared before it is shown, so the end of the previous run does not flash up.
        GA->setValue(0);
        GALabel->clear();
        GA->show();
        GALabel->show();
    }
    show();
}

void TWAITform::EndProgress() {
    GA->hide();
    GALabel->hide();
    close();
}

QString TWAITform::AskImageName(const QString& caption, const QString& proposed) {
    setWindowTitle(caption);
    LBL1->setText(Form1 ? Form1->GetStr(120) : QString());
    ImageNameEdit->setText(proposed);
    if (!ScriptedAnswers.empty()) {
        // Typed text obeys the edit's limit as a user's typing would.
        ImageNameEdit->setText(ScriptedAnswers.front().left(ImageNameEdit->maxLength()));
        ScriptedAnswers.pop_front();
    } else {
        ImageNameEdit->show();
        ImageNameOkButton->show();
        ImageNameEdit->selectAll();
        exec();
    }
    // Scripted and typed answers are both read back from the edit, so they obey the same limit. An
    // empty name is returned as it is.
    const QString name = ImageNameEdit->text();
    ImageNameEdit->hide();
    ImageNameOkButton->hide();
    return name;
}

int TWAITform::AskFormatVariant(const QString& text) {
    LBL1->setText(text);
    if (!ScriptedAnswers.empty()) {
        SetRGFormatusbItemIndex(ScriptedAnswers.front() == "1" ? 1 : 0);
        ScriptedAnswers.pop_front();
    } else {
        // The choice is not reset, so the question opens with the earlier answer unless
        // SetRGFormatusbItemIndex was called before.
        RGFormatusb->show();
        ImageNameOkButton->show();
        exec();
    }
    RGFormatusb->hide();
    ImageNameOkButton->hide();
    return RGFormatusbItemIndex();
}

void TWAITform::showEvent(QShowEvent* e) {
    CenterOnMainWindow(this);
    QDialog::showEvent(e);
    activateWindow();
    // For the name question the focus goes to the edit, so typing replaces the selected proposal.
    if (ImageNameEdit->isVisible())
        ImageNameEdit->setFocus();
    else
        setFocus();
}

bool TWAITform::close() {
    // closeEvent accepts while this is set. QWidget::close is not virtual, so a call through a
    // base pointer is refused.
    closing_ = true;
    const bool closed = QDialog::close();
    closing_ = false;
    return closed;
}

void TWAITform::closeEvent(QCloseEvent* e) {
    if (closing_)
        e->accept();
    else
        e->ignore();
}

void TWAITform::reject() {
    // Esc does not end the wait or the questions: their only way out is the OK button.
}
