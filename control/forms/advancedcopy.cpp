/*
 * Edits the list of box folders for the smart copy. The list widget is the only store: LoadZtasc
 * fills it from the file through mb::ReadZtasc, and Folders reads it back for SaveZtasc to write
 * out. Typed folders pass the checks in mb before they become items, and the popup menu takes
 * items out again. Edits reach the file when the dialog ends, through done and FormClose.
 * FormCreate therefore has to run before the first close, which writes whatever the widget holds.
 */
#include "advancedcopy.h"
#include "app/qt_text.h"

#include "ui_advancedcopy.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSaveFile>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "forms/waitform.h"

TAdvancedCopy* AdvancedCopy = nullptr;

namespace {

QString ZtascPath() {
    return ProgramFolder() + QLatin1String(mb::kZtascFile);
}

} // namespace

TAdvancedCopy::TAdvancedCopy(QWidget* parent) : QDialog(parent), ui(new Ui::TAdvancedCopy) {
    ui->setupUi(this);
    L_advcopyTitle = ui->L_advcopyTitle;
    CheckListBox_adv = ui->CheckListBox_adv;
    TEadvCopy = ui->TEadvCopy;
    SB_advcopy_add = ui->SB_advcopy_add;
    L_advcopyBottom = ui->L_advcopyBottom;
    BitBtn1 = ui->BitBtn1;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(420, 400);
    PopupMenuAdvCopy = new QMenu(this);
    // The action has no text yet; FormShow sets it with the other captions at each show.
    Delete1 = PopupMenuAdvCopy->addAction(QString());
    connect(Delete1, &QAction::triggered, this, &TAdvancedCopy::Delete1Click);
    connect(SB_advcopy_add, &QPushButton::clicked, this, &TAdvancedCopy::SB_advcopy_addClick);
    connect(TEadvCopy, &QLineEdit::returnPressed, this, &TAdvancedCopy::SB_advcopy_addClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // QDialog lets Enter click an auto-default button. Enter in the edit already reaches
    // SB_advcopy_addClick through returnPressed, so this button stays out of that.
    SB_advcopy_add->setAutoDefault(false);
    // Item views receive mouse presses on their viewport, so a filter on the list itself would not
    // see them.
    CheckListBox_adv->viewport()->installEventFilter(this);
}

TAdvancedCopy::~TAdvancedCopy() {
    // The global is cleared only when it points to this window, so destroying another instance
    // leaves it alone.
    if (AdvancedCopy == this)
        AdvancedCopy = nullptr;
    delete ui;
}

void TAdvancedCopy::FormCreate() {
    LoadZtasc();
}

void TAdvancedCopy::LoadZtasc() {
    CheckListBox_adv->clear();
    QFile file(ZtascPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    std::vector<std::string> lines;
    // Splitting at LF and dropping one trailing CR accepts both line-end styles: "a\r\nb\r\n"
    // gives "a", "b" and a last empty line, which goes to ReadZtasc as well.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line.toStdString());
    }
    for (const mb::CopyFolder& f : mb::ReadZtasc(lines))
        AddFolder(f.path, f.checked);
    TEadvCopy->clear();
}

bool TAdvancedCopy::SaveZtasc() {
    const QByteArray text = QByteArray::fromStdString(mb::WriteZtasc(Folders()));
    QSaveFile file(ZtascPath());
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so a failed open,
    // short write or failed commit leaves the previous list on disk.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (Form1)
        Form1->MyDlg(QStringLiteral("Unable to save the SmartCopy folder list:\r") + ZtascPath() +
                         "\r" + file.errorString(),
                     mtError, mbOK, 0, 16);
    return false;
}

void TAdvancedCopy::FormShow() {
    if (!Form1)
        return;
    setWindowTitle(Form1->GetStr(249));
    L_advcopyTitle->setText(DialogService::LineBreaks(
        Form1->GetStr(250) + "\r" + Form1->GetStr(251) + "\r" + Form1->GetStr(252)));
    L_advcopyBottom->setText(DialogService::LineBreaks(
        Form1->GetStr(253) + "\r" + Form1->GetStr(254) + "\r" + Form1->GetStr(255)));
    SB_advcopy_add->setText(Form1->GetStr(256));
    Delete1->setText(Form1->GetStr(260));
}

void TAdvancedCopy::showEvent(QShowEvent* e) {
    CenterOnMainWindow(this);
    FormShow();
    QDialog::showEvent(e);
}

void TAdvancedCopy::SB_advcopy_addClick() {
    if (TEadvCopy->text().isEmpty())
        return;
    // The check below and the new item both use this converted path, not the raw text of the edit.
    const std::string path = mb::TypedFolderPath(TEadvCopy->text().toStdString());
    const std::string problem = mb::FolderPathProblem(path);
    if (!problem.empty()) {
        if (Form1)
            Form1->MyDlg("SmartCopy cannot copy the folder \"" + Q(path) + "\":\r" + Q(problem),
                         mtWarning, mbOK, 0, 48);
        return;
    }
    AddFolder(path, true);
    TEadvCopy->clear();
}

bool TAdvancedCopy::eventFilter(QObject* watched, QEvent* e) {
    if (watched == CheckListBox_adv->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::RightButton) {
            CheckListBox_advMouseDown(m->button(), m->position().toPoint());
            // True ends the handling here: the list never sees the right press, so the selection
            // is changed by CheckListBox_advMouseDown alone. Other buttons go on to the list as
            // usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TAdvancedCopy::CheckListBox_advMouseDown(Qt::MouseButton button, const QPoint& pos) {
    if (button != Qt::RightButton)
        return;
    // The entry under the pointer is the one the menu acts on.
    if (QListWidgetItem* item = CheckListBox_adv->itemAt(pos))
        CheckListBox_adv->setCurrentItem(item);
    // A press on the empty area leaves the earlier selection, and the menu then acts on that; with
    // nothing selected no menu opens.
    if (CheckListBox_adv->selectedItems().isEmpty())
        return;
    PopupMenuAdvCopy->popup(CheckListBox_adv->viewport()->mapToGlobal(pos));
}

void TAdvancedCopy::Delete1Click() {
    const QList<QListWidgetItem*> selected = CheckListBox_adv->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete CheckListBox_adv->takeItem(CheckListBox_adv->row(selected.front()));
}

void TAdvancedCopy::FormClose() {
    // The result is not used: after a failed save, which SaveZtasc has reported, the window still
    // closes and the widget keeps the list.
    SaveZtasc();
    if (Form1)
        Form1->Update_AdvCopyItems();
}

// QDialog's accept and reject both end here, so OK, Escape and the title bar's close button all
// save; there is no way to discard edits. Saving comes first, so a failure is reported before the
// dialog is hidden.
void TAdvancedCopy::done(int r) {
    FormClose();
    QDialog::done(r);
}

std::vector<mb::CopyFolder> TAdvancedCopy::Folders() const {
    std::vector<mb::CopyFolder> folders;
    for (int i = 0; i < CheckListBox_adv->count(); ++i) {
        const QListWidgetItem* item = CheckListBox_adv->item(i);
        folders.push_back({item->text().toStdString(), item->checkState() == Qt::Checked});
    }
    return folders;
}

void TAdvancedCopy::AddFolder(const std::string& path, bool checked) {
    // Passing the list as parent appends the item at the end and gives the list ownership of it.
    auto* item = new QListWidgetItem(Q(path), CheckListBox_adv);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // An item shows a check box only once a state is set, so the unchecked state is set explicitly
    // too.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
