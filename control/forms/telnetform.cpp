/*
 * Runs a telnet session and an FTP connection side by side for as long as the window is shown.
 * FormShow opens FTP first and the terminal second; incoming text then goes through login_, which
 * says when to send the user name and the password and when the shell prompt is there.
 * PromptReached finds the image's layout and fills in the drop folders, and from then on drops on
 * those panels reach FTPfile. FTPfile keeps the event loop running, so session_ tells it whether
 * the window was hidden meanwhile. Timer1 ends a burst of uploads with one message.
 */
#include "forms/telnetform.h"
#include "app/qt_text.h"

#include "ui_telnetform.h"

#include <QClipboard>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <system_error>

#include "app/tform1.h"
#include "connection/box_command.h"
#include "flash/dragdroppanel.h"
#include "flash/flash_run.h"
#include "forms/simplewaitform.h"
#include "net/idftp.h"
#include "term/terminal_logic.h"
#include "term/tnemulvt.h"

namespace fs = std::filesystem;

TTelnetForm* TelnetForm = nullptr;

namespace {

// Clipboard text in either direction is cut to this many bytes.
constexpr size_t kClipboardMax = 4096;

// The caption of a custom target: its name, then its folder.
QString CustomCaption(const char* name, const QString& folder) {
    return folder.isEmpty() ? QString::fromLatin1(name) : QString::fromLatin1(name) + "\n" + folder;
}

} // namespace

TTelnetForm::TTelnetForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TTelnetForm) {
    ui->setupUi(this);
    setFixedSize(781, 492);
    TnEmulVT1 = ui->TnEmulVT1;
    CopyToCb = ui->CopyToCb;
    CopyFromCb = ui->CopyFromCb;
    SB_ls = ui->SB_ls;
    SB_chmod = ui->SB_chmod;
    SB_version = ui->SB_version;
    SB_clear = ui->SB_clear;
    SB_ps = ui->SB_ps;
    SB_ifconfig = ui->SB_ifconfig;
    SB_df = ui->SB_df;
    SB_free = ui->SB_free;
    CBdel_before = ui->CBdel_before;
    CBcd_after = ui->CBcd_after;
    chmodCB = ui->chmodCB;
    chmodEdit = ui->chmodEdit;
    PluginsPanelDeD = ui->PluginsPanelDeD;
    TmpPanelDeD = ui->TmpPanelDeD;
    BinPanelDeD = ui->BinPanelDeD;
    DragDropPanel1 = ui->DragDropPanel1;
    DragDropPanel2 = ui->DragDropPanel2;
    CustPanel1 = ui->CustPanel1;
    CustPanel2 = ui->CustPanel2;
    CustomEdit1 = ui->CustomEdit1;
    CustomEdit2 = ui->CustomEdit2;

    TnEmulVT1->setGeometry(QRect(TnEmulVT1->pos(), TnEmulVT1->sizeHint()));
    // The validator has to accept unfinished input such as "7", so FTPfile checks for a complete
    // mode again before it uploads.
    chmodEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-7]{0,3}")), this));
    // A panel's tooltip is also its data: FolderOf reads the upload folder from it. This one is
    // set once, as SetImageFolders leaves it alone.
    TmpPanelDeD->setToolTip(QString::fromLatin1(term::kTmpFolder));
    for (QLabel* panel : {PluginsPanelDeD, TmpPanelDeD, BinPanelDeD, DragDropPanel1, DragDropPanel2,
                          CustPanel1, CustPanel2}) {
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, QColor(205, 220, 245));
        panel->setPalette(pal);
        QFont f = panel->font();
        f.setBold(true);
        panel->setFont(f);
        auto* drop = new TDragDropPanel(panel, nullptr);
        connect(drop, &TDragDropPanel::FileDropped, this,
                [this, panel](const QString& file) { Dropped(panel, file); });
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TTelnetForm::Timer1Timer);
    loginSilence_ = new QTimer(this);
    loginSilence_->setSingleShot(true);
    connect(loginSilence_, &QTimer::timeout, this, &TTelnetForm::LoginSilent);

    connect(TnEmulVT1, &TTnEmulVT::DataAvailable, this, &TTelnetForm::TnEmulVT1DataAvailable);
    connect(TnEmulVT1, &TTnEmulVT::KeyPress, this, &TTelnetForm::Memo1KeyPress);
    connect(TnEmulVT1, &TTnEmulVT::SessionConnected, this, &TTelnetForm::SessionConnected);
    connect(TnEmulVT1, &TTnEmulVT::SessionClosed, this, &TTelnetForm::SessionClosed);
    connect(CopyToCb, &QToolButton::clicked, this, &TTelnetForm::CopyToCbClick);
    connect(CopyFromCb, &QToolButton::clicked, this, &TTelnetForm::CopyFromCbClick);
    connect(CustomEdit1, &QLineEdit::textChanged, this, &TTelnetForm::CustomEdit1Change);
    connect(CustomEdit2, &QLineEdit::textChanged, this, &TTelnetForm::CustomEdit2Change);

    // Each button sends its text as if typed.
    const std::pair<QPushButton*, const char*> commands[] = {
        {SB_ls, "ls -lsa\r"}, {SB_chmod, "chmod 755 "},          {SB_clear, "clear\r"},
        {SB_ps, "ps\r"},      {SB_ifconfig, "/sbin/ifconfig\r"}, {SB_df, "df\r"},
        {SB_free, "free\r"}};
    // The texts ending in CR run at once. "chmod 755 " has none, so it waits on the shell's line
    // for the user to add a file name and press Enter.
    for (const auto& [button, text] : commands)
        connect(button, &QPushButton::clicked, this,
                [this, line = std::string(text)] { TnEmulVT1->SendStr(line); });
    // NewLayout is read at the click, not captured here, because it is known only after the
    // prompt. Both paths are relative, so they depend on the shell's current folder.
    connect(SB_version, &QPushButton::clicked, this, [this] {
        TnEmulVT1->SendStr(NewLayout ? "cat etc/image-version\r" : "cat .version\r");
    });
}

TTelnetForm::~TTelnetForm() {
    // SBsmartTelnetClick tests this pointer before using it, so it must not outlive the window.
    if (TelnetForm == this)
        TelnetForm = nullptr;
    delete ui;
}

void TTelnetForm::ShowAt(const QString& host, const std::string& imageRoot) {
    // Stored before the visibility test, so a window already open picks them up at its next
    // FormShow while its running session keeps its own values.
    nextHost_ = host.trimmed();
    nextRoot_ = imageRoot;
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
}

void TTelnetForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they must not start a second session. shown_ pairs one FormShow with one FormHide.
    if (!e->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
}

void TTelnetForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!e->spontaneous() && shown_) {
        shown_ = false;
        FormHide();
    }
}

void TTelnetForm::keyPressEvent(QKeyEvent* e) {
    // Keys typed anywhere in the window go to the box; an edit keeps what it leaves (Enter).
    if (qobject_cast<QLineEdit*>(focusWidget())) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The focus moves to the terminal as well, so the keys that follow go there directly and not
    // through this handler.
    TnEmulVT1->setFocus();
    QCoreApplication::sendEvent(TnEmulVT1, e);
}

// ---- Show and hide ----

void TTelnetForm::FormShow() {
    // A new number makes any Pump still waiting from an earlier show return false.
    ++session_;
    Form1->TerminalOpen = true;
    CopyToCb->setToolTip(Form1->GetStr(226));
    CopyFromCb->setToolTip(Form1->GetStr(227));
    chmodCB->setToolTip(Form1->GetStr(268));
    chmodEdit->setToolTip(Form1->GetStr(268));
    CBdel_before->setText(Form1->GetStr(270));
    CBdel_before->setToolTip(Form1->GetStr(271));
    CBcd_after->setText(Form1->GetStr(272));
    CBcd_after->setToolTip(Form1->GetStr(273));
    CustomEdit1->setText(Q(Form1->CustomFolder1));
    CustomEdit2->setText(Q(Form1->CustomFolder2));
    // setText emits textChanged only when the text differs, so the panels are brought up to date
    // here for unchanged folders too.
    CustomEdit1Change();
    CustomEdit2Change();
    TypedLine.clear();
    TermPromptSeen = false;
    NewLayout = false;
    ImageRoot = nextRoot_;
    // The folders of another image, or of an earlier show, must not take a drop.
    SetImageFolders({});
    login_.Reset();
    lineBreakShown_ = false;
    TnEmulVT1->HostName = nextHost_;
    TnEmulVT1->setFocus();

    // FormHide makes the matching call with false, also when one of the connections below fails.
    Form1->TEMP_DIR(true);
    try {
        Form1->FTPConnect();
    } catch (const std::exception& e) {
        Form1->MyDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0, 16);
        // Without FTP the terminal is not connected either. The window stays open, and the image
        // panels keep refusing drops because their folders are empty.
        return;
    }
    try {
        TnEmulVT1->Connect();
        // Counts from the connection attempt and starts again with each chunk received before the
        // prompt, so it measures silence and not the length of the login. The minimum of 1 keeps a
        // zero or negative setting from giving an invalid interval.
        loginSilence_->start(std::max(1, Form1->SilenceLimitMs));
    } catch (const std::exception& e) {
        Form1->MyDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0, 16);
    }
}

void TTelnetForm::FormHide() {
    // Changed first, so that an upload waiting in Pump stops instead of going on with the
    // connections closed below.
    ++session_;
    loginSilence_->stop();
    Timer1->stop();
    if (SimpleWaitForm && SimpleWaitForm->isVisible())
        SimpleWaitForm->close();
    TnEmulVT1->Disconnect();
    // A failed disconnect must not keep the custom folders from being stored or the scratch folder
    // and TerminalOpen from being reset.
    try {
        Form1->IdFTP1->Disconnect();
    } catch (...) {
    }
    Form1->CustomFolder1 = S(CustomEdit1->text());
    Form1->CustomFolder2 = S(CustomEdit2->text());
    Form1->TEMP_DIR(false);
    Form1->TerminalOpen = false;
}

// ---- Login ----

void TTelnetForm::TnEmulVT1DataAvailable(const QByteArray& chunk) {
    // After the prompt the output is no longer watched: a program that prints something like a
    // login question must not be answered with the user name or password.
    if (TermPromptSeen)
        return;
    loginSilence_->start(std::max(1, Form1->SilenceLimitMs));
    // One chunk can set several flags, so they are tested independently, in the order of a login.
    const term::LoginAnswer a =
        login_.Feed(std::string_view(chunk.constData(), size_t(chunk.size())));
    if (a.login)
        Answer(Form1->Login);
    if (a.password)
        Answer(Form1->Password);
    if (a.prompt)
        PromptReached();
}

void TTelnetForm::Answer(const QLineEdit* edit) {
    const std::string text = S(edit->text());
    // A line break inside the text would submit it early and send the rest as a further line.
    // Nothing is sent in that case, and lineBreakShown_ limits the message to one per show.
    if (box::HasLineBreakOrNul(text)) {
        if (!lineBreakShown_)
            Form1->MyDlg(QStringLiteral("The user name or the password holds a line break; it "
                                        "cannot be sent to the box."),
                         mtError, mbOK, 0, 16);
        lineBreakShown_ = true;
        return;
    }
    TnEmulVT1->SendStr(text + "\r");
}

void TTelnetForm::PromptReached() {
    SendCommand("cd " + term::CdArgument(ImageRoot));
    // Set before the FTP calls and their error message, so that output arriving meanwhile is not
    // taken for a login question and LoginSilent does nothing.
    TermPromptSeen = true;
    loginSilence_->stop();
    try {
        Form1->IdFTP1->ChangeDir(ImageRoot);
    } catch (const std::exception& e) {
        Form1->MyDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0, 16);
        // The image folders are still empty at this point, so drops on their panels stay refused.
        return;
    }
    // Paths are built as root plus "/...". An empty root gives "/usr/bin/enigma.sh", where "/"
    // would give two slashes. This has to wait until the cd and ChangeDir above have used "/".
    if (ImageRoot == "/")
        ImageRoot.clear();
    try {
        // The size decides: 5 bytes or more means the new layout, while 4 or fewer, or a Size that
        // throws, means the old one.
        NewLayout = Form1->IdFTP1->Size(ImageRoot + "/usr/bin/enigma.sh") > 4;
    } catch (const std::exception&) {
        NewLayout = false;
    }
    SetImageFolders(term::FoldersOf(ImageRoot, NewLayout));
}

void TTelnetForm::LoginSilent() {
    // A timeout can still be delivered after the prompt or after hiding; it must not cut a session
    // that works.
    if (TermPromptSeen || !isVisible())
        return;
    TnEmulVT1->Disconnect();
    // Rounds up to whole seconds: 15000 ms gives 15, 15001 ms gives 16, and 1 ms gives 1 instead
    // of 0.
    const int seconds = (std::max(1, Form1->SilenceLimitMs) + 999) / 1000;
    Form1->MyDlg(QStringLiteral("The box at %1 has not answered on the terminal's connection for "
                                "%2 seconds, so the terminal could not log in. Check that the box "
                                "is switched on and on the network, then open the terminal "
                                "again.")
                     .arg(TnEmulVT1->HostName)
                     .arg(seconds),
                 mtError, mbOK, 0, 16);
}

void TTelnetForm::SessionConnected(int error) {
    // Success needs no action, since the login is driven by the text that arrives.
    if (error == 0)
        return;
    loginSilence_->stop();
    Form1->MyDlg(Form1->GetStr(31) + " " + TnEmulVT1->HostName + "\r" + Form1->GetStr(34), mtError,
                 mbOK, 0, 16);
}

void TTelnetForm::SessionClosed() {
    loginSilence_->stop();
    // The notice is fed to the local screen and is not sent to the box.
    if (isVisible())
        TnEmulVT1->Screen().Feed("\r\n*** The connection to the box has ended. ***\r\n");
}

// ---- Keys and clipboard ----

void TTelnetForm::Memo1KeyPress(char key) {
    if (!TnEmulVT1->IsConnected())
        return;
    // 3 is Ctrl+C and 22 is Ctrl+V. Ctrl+C goes on to TypeKey after the copy, as it also acts on
    // the line being typed; Ctrl+V stops after the paste and leaves TypedLine as it was.
    if (key == 3)
        CopyToCbClick();
    else if (key == 22)
        CopyFromCbClick();
    if (key == 22)
        return;
    // When the typed line yields a folder, the FTP connection follows the shell into it. Other
    // keys only update TypedLine.
    if (const std::optional<std::string> folder = term::TypeKey(TypedLine, key)) {
        try {
            Form1->IdFTP1->ChangeDir(*folder);
        } catch (const std::exception&) {
            // the shell refuses the same folder
        }
    }
}

void TTelnetForm::CopyToCbClick() {
    const std::string text = TnEmulVT1->GetSelTextBuf(kClipboardMax);
    // Ctrl+C also interrupts the box's command: without a selection the clipboard stays.
    if (!text.empty())
        QGuiApplication::clipboard()->setText(Q(text));
}

void TTelnetForm::CopyFromCbClick() {
    if (!TnEmulVT1->IsConnected())
        return;
    std::string text = S(QGuiApplication::clipboard()->text());
    // Cut after the conversion because the limit counts UTF-8 bytes: text with accented letters
    // reaches it with fewer than 4096 characters.
    term::CutUtf8(text, kClipboardMax);
    TnEmulVT1->SendStr(text);
}

void TTelnetForm::SendCommand(const std::string& text) {
    TnEmulVT1->SendStr(text + "\r");
}

// ---- Drop targets ----

void TTelnetForm::SetImageFolders(const term::ImageFolders& folders) {
    // Passing empty folders closes these four panels to drops, as FormShow does until the prompt
    // is reached.
    PluginsPanelDeD->setToolTip(Q(folders.plugins));
    BinPanelDeD->setToolTip(Q(folders.bin));
    DragDropPanel1->setToolTip(Q(folders.config));
    DragDropPanel2->setToolTip(Q(folders.etc));
}

std::string TTelnetForm::FolderOf(const QLabel* target) const {
    return S(target->toolTip());
}

void TTelnetForm::CustomEdit1Change() {
    CustPanel1->setText(CustomCaption("CUSTOM1", CustomEdit1->text()));
    CustPanel1->setToolTip(CustomEdit1->text());
}

void TTelnetForm::CustomEdit2Change() {
    CustPanel2->setText(CustomCaption("CUSTOM2", CustomEdit2->text()));
    CustPanel2->setToolTip(CustomEdit2->text());
}

void TTelnetForm::Dropped(QLabel* target, const QString& file) {
    // Read at the moment of the drop, so an edited custom folder counts at once.
    const std::string folder = FolderOf(target);
    if (target == CustPanel1 || target == CustPanel2) {
        CustomFTPfile(file, folder);
        return;
    }
    // Before the image's folders are known there is nowhere to put the file.
    if (folder.empty()) {
        Form1->MyDlg(Form1->GetStr(269), mtError, mbOK, 0, 16);
        return;
    }
    FTPfile(file, folder);
}

void TTelnetForm::CustomFTPfile(const QString& localFile, const std::string& folder) {
    if (folder.empty()) {
        Form1->MyDlg(Form1->GetStr(269), mtError, mbOK, 0, 16);
        return;
    }
    FTPfile(localFile, folder);
}

// ---- Upload ----

bool TTelnetForm::Pump(int ms, quint64 session) {
    // While events run, the user can hide the window or drop another file. Callers take session_
    // before their first Pump and must stop when the result is false, because the connections then
    // belong to no session or to a newer one. With 0 ms just the pending events are handled.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        QCoreApplication::processEvents();
    }
    return session == session_;
}

void TTelnetForm::RefuseUpload(const QString& localFile, const QString& why) {
    Form1->MyDlg(Form1->GetStr(274) + "\r" + localFile + "\r" + why, mtError, mbOK, 0, 16);
}

// The file goes up under a temporary name in the folder and takes the place of an old copy
// only once it is all there, so a failed upload leaves the old copy as it was. The shell
// lines name the file in double quotes with its $ ` " \ escaped: whatever the name holds,
// nothing of it runs on the box.
void TTelnetForm::FTPfile(const QString& localFile, const std::string& folder) {
    const std::string name = S(QFileInfo(localFile).fileName());
    if (box::HasLineBreakOrNul(name) || box::HasLineBreakOrNul(folder))
        return RefuseUpload(localFile, QStringLiteral("Its name or its box folder holds a line "
                                                      "break, which would end the line sent to "
                                                      "the box's shell."));
    // With an error code a file that is missing or cannot be examined counts as not regular and is
    // refused, instead of throwing out of a slot.
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(S(localFile)), ec))
        return RefuseUpload(localFile, QStringLiteral("Only files can be uploaded, not folders "
                                                      "or other kinds of entry."));
    const bool chmod = chmodCB->isChecked();
    const std::string mode = S(chmodEdit->text());
    if (chmod && !term::IsChmodMode(mode))
        return RefuseUpload(localFile, QStringLiteral("The access rights must be three digits "
                                                      "from 0 to 7, for example 755."));

    // Everything refused above returns before the wait window appears and before a running Timer1
    // is touched.
    const quint64 session = session_;
    if (SimpleWaitForm) {
        SimpleWaitForm->LBL_simplewait->setText(Q(name));
        if (!SimpleWaitForm->isVisible())
            SimpleWaitForm->show();
    }
    // Another file belongs to the same burst, so the closing message of the previous one is held
    // back.
    Timer1->stop();
    if (!Pump(0, session))
        return;

    const std::string target = folder + "/" + name;
    // The temporary file lies in the target's own folder, so the rename does not have to move data
    // between file systems.
    const std::string temp = folder + "/" + term::UploadTempName(name);
    try {
        LastUploadDir = folder;
        flash::Upload(*Form1, S(localFile), temp);
        // With the box ticked the shell swaps the files, and its answer is not read here. The two
        // waits give the line time to go out and run; the session is tested after each.
        if (CBdel_before->isChecked()) {
            SendCommand(term::ReplaceLine(folder, name, true));
            if (!Pump(100, session) || !Pump(100, session))
                return;
        } else {
            // The server's rename replaces a file or a link, and refuses a folder of the name.
            Form1->IdFTP1->Rename(temp, target);
        }
        // Comes after the replacement because the line names the final file, which before that may
        // be missing or still the old copy.
        if (chmod) {
            SendCommand(term::ChmodLine(mode, folder, name));
            if (!Pump(0, session))
                return;
        }
        // The 500 ms start now, and the two waits below take about 400 ms of them. A next file
        // that follows straight after the return therefore stops the timer before it fires, and a
        // burst ends with a single message.
        Timer1->start();
        if (!Pump(200, session))
            return;
        Pump(200, session);
    } catch (const std::exception& e) {
        // A failure to delete is dropped so that the message shows the error that ended the
        // upload.
        try {
            Form1->IdFTP1->Delete(temp);
        } catch (const std::exception&) {
        }
        // Stopped so that no success message follows the error. Since Timer1Timer will then not
        // run, EndOfUploads is called from here.
        Timer1->stop();
        if (SimpleWaitForm)
            SimpleWaitForm->close();
        RefuseUpload(localFile, QString::fromUtf8(e.what()));
        EndOfUploads();
    }
}

void TTelnetForm::Timer1Timer() {
    // The timer repeats by default; left running, it could fire again while the message below is
    // open.
    Timer1->stop();
    if (CBcd_after->isChecked()) {
        // In a burst over several folders this is the folder of the last file.
        SendCommand("cd " + term::CdArgument(LastUploadDir));
        // The FTP folder goes where the shell goes, as for a typed cd.
        try {
            Form1->IdFTP1->ChangeDir(LastUploadDir);
        } catch (const std::exception&) {
        }
    }
    if (SimpleWaitForm)
        SimpleWaitForm->close();
    Form1->MyDlg(Form1->GetStr(275), mtInformation, mbOK, 0, 64);
    EndOfUploads();
}

void TTelnetForm::EndOfUploads() {
    // The user asked to close the program while the files went up.
    if (Form1->CloseWhenIdle)
        QTimer::singleShot(0, Form1, [] {
            if (Form1 && !Form1->OperationRunning())
                Form1->close();
        });
}

// ---- Opened from the configuration page ----

void TForm1::SBsmartTelnetClick() {
    if (TelnetForm)
        TelnetForm->ShowAt(IP->text(), "/");
}
