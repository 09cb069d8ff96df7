// The box connection of the main window: the bracket around every box operation, the telnet
// login, the FTP login, commands and prompt waits, line cutting, the scratch folder, the
// model check and the small box queries built on run-and-fetch.
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/qt_text.h"
#include "app/tform1.h"
#include "connection/box_command.h"
#include "connection/box_wait.h"
#include "connection/connection_link.h"
#include "connection/connection_logic.h"
#include "connection/status_parser.h"
#include "forms/waitform.h"
#include "net/idftp.h"
#include "net/tncnx.h"

namespace fs = std::filesystem;

namespace {

void RefuseLineBreaks(const std::string& login, const std::string& password) {
    if (box::HasLineBreakOrNul(login) || box::HasLineBreakOrNul(password))
        throw std::invalid_argument("The user name or the password holds a line break; it "
                                    "cannot be sent to the box.");
}

void Pause(int ms) {
    QThread::msleep(ms);
    QCoreApplication::processEvents();
}

// The parser's reach outside the state, for the main window.
class FormSink : public StatusSink {
public:
    explicit FormSink(TForm1& f) : f_(f) {}
    void SendLine(const std::string& text) override { f_.TelnetString(text, true); }
    void FtpNoop() override { f_.IdFTP1->Noop(); }
    void SetWaitProgress(int percent) override {
        if (WAITform)
            WAITform->GA->setValue(percent);
    }
    void SetWaitText(const std::string& text) override {
        if (WAITform)
            WAITform->LBL1->setText(QString::fromUtf8(text));
    }
    std::string LoginText() const override { return S(f_.Login->text()); }
    std::string PasswordText() const override { return S(f_.Password->text()); }

private:
    TForm1& f_;
};

bool cursorBusy = false;
int delivering = 0; // lines are being parsed (answers of the parser go out from inside)

// Every line is parsed even when one of them fails (a no-op of the tar or unpack modes); the
// first failure is shown once the input has been handled, from the event loop.
// lastOpen: the last line had no LF after it (the box waits after it).
void DeliverLines(TForm1& f, const std::vector<std::string>& lines, bool lastOpen = false) {
    struct Depth {
        Depth() { ++delivering; }
        ~Depth() { --delivering; }
    } depth;
    QString failure;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        f.LineOpen = lastOpen && i + 1 == lines.size();
        try {
            f.ProcessData(line);
        } catch (const std::exception& e) {
            if (failure.isEmpty())
                failure = QString::fromUtf8(e.what());
        }
        emit f.BoxLine(line);
    }
    if (!failure.isEmpty())
        QTimer::singleShot(0, &f, [&f, failure] { f.MyDlg(failure, mtError, mbOK, 0, 16); });
}

void FlushTail(TForm1& f) {
    f.Link->Quiet.stop();
    if (auto tail = f.Link->Cutter.Flush())
        DeliverLines(f, {*tail}, true);
}

// One pass of a wait: handles events until the box sends something, the connection changes
// or 10 ms have passed. Returns alive() afterwards.
bool WaitPass(TForm1& f, const std::function<bool()>& alive) {
    if (!alive()) {
        QCoreApplication::processEvents();
        return alive();
    }
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    QObject::connect(f.TnCnx1, &TTnCnx::DataAvailable, &loop, &QEventLoop::quit);
    QObject::connect(f.TnCnx1, &TTnCnx::SessionClosed, &loop, &QEventLoop::quit);
    QObject::connect(f.TnCnx1, &TTnCnx::SessionConnected, &loop, &QEventLoop::quit);
    loop.exec();
    return alive();
}

} // namespace

// ---- Components and telnet input ----

void TForm1::CreateConnectionComponents() {
    TnCnx1 = new TTnCnx(this);
    TnCnx1->Port = 23;
    TnCnx1->TermType = "VT100";
    IdFTP1 = new TIdFTP;
    IdFTP1->Port = 21;
    IdFTP1->Passive = true;
    Link = new ConnectionLink(RxBuffer, this);

    connect(TnCnx1, &TTnCnx::DataAvailable, this,
            [this](const QByteArray& chunk) { TnCnx1DataAvailable(chunk); });
    connect(&Link->Quiet, &QTimer::timeout, this, [this] { FlushTail(*this); });
    connect(TnCnx1, &TTnCnx::SessionConnected, this, [this](int error) {
        if (error != 0)
            Link->TelnetEnded = true;
    });
    connect(TnCnx1, &TTnCnx::SessionClosed, this, [this] {
        FlushTail(*this);
        Link->TelnetEnded = true;
    });

    IdFTP1->OnConnected = [this] { IdFTP1Connected(); };
    IdFTP1->OnDisconnected = [this] { IdFTP1Disconnected(); };
    IdFTP1->OnWork = [this](int mode, int64_t count) { IdFTP1Work(mode, count); };
}

void TForm1::DestroyConnectionComponents() {
    if (TnCnx1) {
        TnCnx1->disconnect(this);
        delete TnCnx1;
        TnCnx1 = nullptr;
    }
    if (IdFTP1) {
        IdFTP1->OnConnected = nullptr;
        IdFTP1->OnDisconnected = nullptr;
        IdFTP1->OnWork = nullptr;
        delete IdFTP1;
        IdFTP1 = nullptr;
    }
    delete Link;
    Link = nullptr;
}

void TForm1::TnCnx1DataAvailable(const QByteArray& chunk) {
    Link->LastInputMs = Link->NowMs();
    const std::vector<std::string> lines = Link->Cutter.Feed(chunk.constData(), chunk.size());
    if (Link->Cutter.HasTail())
        Link->Quiet.start();
    else
        Link->Quiet.stop();
    DeliverLines(*this, lines);
    // A prompt or a login question is complete as it stands: the box waits there.
    if (Link->Cutter.HasTail() && EndsWithBoxQuestion(RxBuffer))
        FlushTail(*this);
}

void TForm1::ProcessData(const std::string& line) {
    FormSink sink(*this);
    ParseStatusLine(*this, sink, line);
}

// ---- The bracket ----

bool TForm1::TempDirAndConnect(uint8_t mode) {
    if (mode == 0) {
        // The terminal window holds the FTP connection and the scratch folder: the operation
        // does not take them from under it (nor end what the user runs in it).
        BracketRefused = TerminalOpen;
        if (BracketRefused) {
            MyDlg(QStringLiteral("The terminal window is open and uses the connection to the "
                                 "box.\rClose the terminal window, then try again."),
                  mtWarning, mbOK, 0, 48);
            return false;
        }
        Enable_All_Panels(false);
        TEMP_DIR(true);
        // Nothing of an earlier box stays in force, whatever the model check finds.
        conn::ResetModel(*this);
        const int r = TELNETConnect();
        if (r != 0) {
            QString msg = GetStr(31) + " " + IP->text() + "\r";
            if (r == 2)
                msg += GetStr(32) + "\r";
            msg += GetStr(34);
            MyDlg(msg, mtError, mbOK, 0, 16);
            return false;
        }
        FTPConnect();
        CheckBoxModel();
        conn::SetLayoutDirs(*this);
        return true;
    }
    if (BracketRefused) {
        BracketRefused = false;
        return false;
    }
    try {
        TnCnx1->Close();
    } catch (...) {
    }
    try {
        IdFTP1->Quit();
    } catch (...) {
    }
    TEMP_DIR(false);
    Enable_All_Panels(true);
    return false;
}

int TForm1::TELNETConnect() {
    RefuseLineBreaks(S(Login->text()), S(Password->text()));
    LoginStep = 1;
    LoginPending = true;
    LoggedIn = false;
    LoginAnswered = false;
    Link->Quiet.stop();
    Link->Cutter.Reset();
    TnCnx1->Host = IP->text();
    TnCnx1->Port = 23;
    TnCnx1->Connect();
    Link->TelnetEnded = false;
    // Once the connection has failed or closed no further line can come.
    const conn::WaitEnd end = WaitOnBox([this] { return !LoginPending; }, kLoginLimitMs,
                                        [this] { return !Link->TelnetEnded; });
    if (end == conn::WaitEnd::Stopped)
        throw conn::EOperationStopped();
    if (LoggedIn)
        return 0;
    return LoginStep == 1 ? 1 : 2;
}

bool TForm1::FTPConnect() {
    FtpConnected = false;
    const std::string login = S(Login->text()), password = S(Password->text());
    RefuseLineBreaks(login, password);
    IdFTP1->Host = IP->text().trimmed().toStdString();
    IdFTP1->Username = login;
    IdFTP1->Password = password;
    IdFTP1->Port = 21;
    IdFTP1->Passive = true;
    IdFTP1->Connect();
    for (int pass = 0; pass < 20; ++pass) {
        Pause(100);
        if (FtpConnected)
            break;
    }
    return FtpConnected;
}

void TForm1::IdFTP1Connected() {
    FtpConnected = true;
}
void TForm1::IdFTP1Disconnected() {
    FtpConnected = false;
}

// ---- Commands ----

void TForm1::TelnetString(const std::string& text, bool addCR) {
    // What the box printed before this line (a prompt above all) is complete: it must not be
    // joined to the echo of the line, or "ZT>" + echo would read as the prompt of its end.
    // Answers sent by the parser leave the rest of their input in order.
    if (Link && delivering == 0)
        FlushTail(*this);
    // From here on only a prompt that answers this line counts; one that came after the last
    // line sent and before a wait began still counts for that wait.
    PromptSeen = false;
    TnCnx1->SendStr(addCR ? text + "\r" : text);
}

conn::WaitEnd TForm1::WaitOnBox(const std::function<bool()>& done, int limitMs,
                                const std::function<bool()>& alive) {
    const std::function<bool()> connected =
        alive ? alive : std::function<bool()>([this] { return TnCnx1->IsConnected(); });
    conn::WaitHooks hooks;
    hooks.done = done;
    hooks.pass = [&] { return WaitPass(*this, connected); };
    hooks.nowMs = [this] { return Link->NowMs(); };
    hooks.inputMs = [this] { return Link->LastInputMs; };
    hooks.stop = [this] { return StopRequested && !BoxBeingWritten; };
    return conn::RunBoxWait(hooks, limitMs, conn::SilenceLimit(*this));
}

void TForm1::ThrowWaitEnd(conn::WaitEnd end) {
    switch (end) {
    case conn::WaitEnd::Dropped:
        throw conn::EConnectionLost(BoxActivityText);
    case conn::WaitEnd::Silent:
        throw conn::EBoxSilent((conn::SilenceLimit(*this) + 999) / 1000, BoxActivityText);
    case conn::WaitEnd::Stopped:
        throw conn::EOperationStopped();
    case conn::WaitEnd::Done:
    case conn::WaitEnd::TimedOut:
        break;
    }
}

bool TForm1::WaitPrompt(int ms) {
    const conn::WaitEnd end = WaitOnBox([this] { return PromptSeen; }, ms);
    // With a limit the caller expects the box may go (a reboot asked for): not seeing the
    // prompt is its answer then.
    if (end == conn::WaitEnd::Dropped && ms > 0)
        return false;
    ThrowWaitEnd(end);
    return end == conn::WaitEnd::Done;
}

void TForm1::WaitBoxWhile(const std::function<bool()>& busy) {
    ThrowWaitEnd(WaitOnBox([&busy] { return !busy(); }, 0));
}

std::string TForm1::WebInterfaceCommand(const std::string& path) const {
    return box::WebInterfaceLine(S(Login->text()), S(Password->text()),
                                 IP->text().trimmed().toUtf8().toStdString(), path);
}

bool TForm1::WebInterfaceCall(const std::string& path, int ms) {
    TelnetString(WebInterfaceCommand(path), true);
    return WaitPrompt(ms);
}

std::vector<std::string> TForm1::RunAndFetch(const std::string& command, const std::string& file) {
    if (!conn::IsScratchName(file))
        throw std::invalid_argument("Unusable scratch file name: " + file);
    TelnetString(command + " > /tmp/" + file, true);
    WaitPrompt(0);
    return FetchBoxFile("/tmp/" + file, file);
}

std::vector<std::string> TForm1::FetchBoxFile(const std::string& remote,
                                              const std::string& localName) {
    const std::string local = PcTempDir + "/" + localName;
    std::error_code ec;
    fs::remove(local, ec); // the fetch refuses an existing local file
    IdFTP1->Get(remote, local);
    return conn::ReadTextLines(local);
}

// ---- Box queries ----

void TForm1::CheckBoxModel() {
    try {
        TelnetString(std::string("cp ") + conn::kModelFile + " /tmp/db", true);
        WaitPrompt(0);
        const std::vector<std::string> lines = FetchBoxFile("/tmp/db", conn::kModelFileName);
        conn::ApplyModelLine(*this, lines.empty() ? std::string() : lines.front(),
                             [this] { return IdFTP1->Size("/usr/bin/enigma.sh"); });
    } catch (...) {
        conn::RethrowIfOperationEnds(); // the model stays unknown otherwise
    }
}

void TForm1::CHECK_KERNEL(std::string& release) {
    release.clear();
    try {
        const std::vector<std::string> lines = RunAndFetch("uname -r", "rc");
        if (!lines.empty())
            release = lines.front();
    } catch (...) {
        conn::RethrowIfOperationEnds(); // an unknown release otherwise
    }
}

bool TForm1::GetRemoteDirLIST(const std::string& folder) {
    RemoteDirList.clear();
    bool listed = false;
    conn::Probe([&] {
        const std::string current = IdFTP1->RetrieveCurrentDir();
        IdFTP1->ChangeDir(folder);
        IdFTP1->List(RemoteDirList, ".", false);
        listed = true;
        IdFTP1->ChangeDir(current);
    });
    if (!listed)
        RemoteDirList.clear(); // nothing of a listing that broke off
    return listed;
}

// ---- Scratch folder and window lock ----

bool TForm1::TEMP_DIR(bool create) {
    if (create) {
        TEMP_DIR(false);
        if (PcTempDir.empty() || !EnsurePrivateDir(PcTempDir)) {
            MyDlg(GetStr(107) + "\r" + GetStr(108) + "\r" + GetStr(109), mtError, mbOK, 0, 16);
            return false;
        }
        return true;
    }
    if (PcTempDir.empty())
        return true;
    std::error_code ec;
    const fs::path dir(PcTempDir);
    // Never follow a link put in the folder's place.
    if (fs::symlink_status(dir, ec).type() != fs::file_type::directory)
        return true;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (it->symlink_status(fileEc).type() != fs::file_type::directory)
            fs::remove(it->path(), fileEc);
    }
    fs::remove(dir, ec);
    return true;
}

void TForm1::Enable_All_Panels(bool on) {
    PageControl1->setEnabled(on);
    ButtonPanel1->setEnabled(on);
    AboutPanel->setEnabled(on);
    if (!on && !cursorBusy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorBusy = true;
    } else if (on && cursorBusy) {
        QApplication::restoreOverrideCursor();
        cursorBusy = false;
    }
    if (on && CloseWhenIdle)
        QTimer::singleShot(0, this, [this] {
            if (!OperationRunning())
                close();
        });
}

// ---- Transfer progress ----

void TForm1::IdFTP1Work(int /*workMode*/, int64_t count) {
    if (!ShowFtpProgress)
        return;
    if (const std::optional<int> percent = conn::WorkPercent(TransferSize, count)) {
        switch (conn::ChooseWorkTarget(SB_Multiboot->isChecked(), *this)) {
        case conn::WorkTarget::WaitBar:
            if (WAITform)
                WAITform->GA->setValue(*percent);
            break;
        case conn::WorkTarget::Multiboot:
            MB_SetPercento(*percent);
            if (LBL_MB_transf)
                LBL_MB_transf->setText(
                    "(" + QLocale().toString(qint64(std::llround(double(count) / 1024.0))) +
                    " Kb)");
            break;
        case conn::WorkTarget::Flash:
            SetPercento(*percent);
            LBL_step_2B->setText("(" +
                                 (count == 0 ? QString() : QLocale().toString(qint64(count))) +
                                 " " + GetStr(110) + ")");
            break;
        }
    }
    QCoreApplication::processEvents();
}
