// The terminal window: an interactive root shell on the box in a VT100 terminal with a telnet
// connection of its own, opened in an image's root folder, with drop targets that upload PC
// files by FTP into that image's folders. While it is shown it holds the main window's FTP
// connection and scratch folder; the main window's operations leave both alone meanwhile.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "term/terminal_logic.h"

namespace Ui {
class TTelnetForm;
}

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TTnEmulVT;

class TTelnetForm : public QWidget {
    Q_OBJECT
public:
    explicit TTelnetForm(QWidget* parent = nullptr);
    ~TTelnetForm() override;

    TTnEmulVT* TnEmulVT1;
    QToolButton* CopyToCb;
    QToolButton* CopyFromCb;
    QPushButton* SB_ls;
    QPushButton* SB_chmod;
    QPushButton* SB_version;
    QPushButton* SB_clear;
    QPushButton* SB_ps;
    QPushButton* SB_ifconfig;
    QPushButton* SB_df;
    QPushButton* SB_free;
    QCheckBox* CBdel_before;
    QCheckBox* CBcd_after;
    QCheckBox* chmodCB;
    QLineEdit* chmodEdit;
    QLabel* PluginsPanelDeD;
    QLabel* TmpPanelDeD;
    QLabel* BinPanelDeD;
    QLabel* DragDropPanel1; // CONFIG
    QLabel* DragDropPanel2; // ETC
    QLabel* CustPanel1;
    QLabel* CustPanel2;
    QLineEdit* CustomEdit1;
    QLineEdit* CustomEdit2;
    QTimer* Timer1; // 500 ms after the last upload of a drop: the end of the burst

    std::string ImageRoot; // "/" (emptied once the prompt is handled) or "{mp}/ztsel/{name}"
    bool TermPromptSeen = false;
    bool NewLayout = false; // the image keeps its programs and settings under /usr and /etc
    std::string TypedLine;  // typed since the last Enter
    std::string LastUploadDir;

    // Opens the window on the box at host, in the image whose root folder is imageRoot ("/"
    // for the flash image, "{mp}/ztsel/{name}" for an image of the multiboot page). A window
    // already shown keeps its session: host and root then count from its next show.
    void ShowAt(const QString& host, const std::string& imageRoot);

    void FormShow();
    void FormHide();
    void TnEmulVT1DataAvailable(const QByteArray& chunk);
    void Memo1KeyPress(char key);
    // Uploads one file into a box folder (see the .cpp for the steps).
    void FTPfile(const QString& localFile, const std::string& folder);
    // The same for a custom target: an empty folder is refused.
    void CustomFTPfile(const QString& localFile, const std::string& folder);
    void Timer1Timer();
    void CopyToCbClick();
    void CopyFromCbClick();
    void CustomEdit1Change();
    void CustomEdit2Change();

    // The box folder a drop target uploads into; empty while it is not known.
    std::string FolderOf(const QLabel* target) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void PromptReached();
    void Answer(const QLineEdit* edit);
    void LoginSilent();
    void SessionConnected(int error);
    void SessionClosed();
    void SetImageFolders(const term::ImageFolders& folders);
    void Dropped(QLabel* target, const QString& file);
    void SendCommand(const std::string& text);
    bool Pump(int ms, quint64 session); // false once the window was hidden meanwhile
    void RefuseUpload(const QString& localFile, const QString& why);
    void EndOfUploads();

    Ui::TTelnetForm* ui;
    term::LoginWatch login_;
    QTimer* loginSilence_; // nothing from the box for the silence limit before the prompt
    QString nextHost_;
    std::string nextRoot_ = "/";
    quint64 session_ = 0; // changes at every show and hide
    bool shown_ = false;
    bool lineBreakShown_ = false;
};

extern TTelnetForm* TelnetForm;
