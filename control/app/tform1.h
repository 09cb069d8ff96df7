// The main window: pages with hidden tabs, the left column of page buttons, the hint line and
// the About page; it holds the state the operations share (TForm1State). The operations live
// in the files of their concerns (connection, flash, multiboot, settings, locale ...).
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/main_state.h"
#include "connection/box_wait.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStyleOptionViewItem;
class QToolButton;
class QPainter;
class TShape;
class QWidget;
class QButtonGroup;
class QMenu;
class QAction;
class TTnCnx;
class TIdFTP;
namespace mb {
struct SmartCopyJob;
}
namespace Ui {
class TForm1;
}

// Modal results, as the dialogs return them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrYes = 6, mrNo = 7 };
// Dialog types and button sets of TForm1::MyDlg.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };
enum TMsgDlgButtons { mbYesNo = 3, mbOK = 4, mbOKCancel = 12, mbAbort = 16 };

class TForm1 : public QMainWindow, public TForm1State {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- Widgets (names as the operations refer to them) ----
    QFrame* ButtonPanel1;
    QToolButton* SB_Flash;
    QLabel* LBL_butt1;
    QToolButton* SB_Multiboot;
    QLabel* LBL_butt2;
    QToolButton* SB_configure;
    QLabel* LBL_butt3;
    QStackedWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QLabel* HelpLabel;
    QToolButton* SB_TAB4;
    QPushButton* AboutPanel;
    QLabel* ST_flashTitle;
    QToolButton* HelpButt_flash;
    QLabel* DragDropPanel1;
    QLabel* LBL_recent;
    QListWidget* LB_recent;
    QToolButton* SB_FlashOpenImage;
    QLabel* IM_step0;
    QLabel* LBL_step_0;
    QLabel* LBL_step_0B;
    QLabel* IM_step2;
    QLabel* LBL_step_2;
    QLabel* IM_step3;
    QLabel* LBL_step_3;
    QLabel* IM_step4;
    QLabel* LBL_step_4;
    QLabel* IM_step5;
    QLabel* LBL_step_5;
    QLabel* IM_step6;
    QLabel* LBL_step_6;
    QLabel* LBL_step_2B;
    QProgressBar* PBar_percento;
    QLabel* Lab_percento;
    QLabel* LB_flash; // status line of the flash page
    QCheckBox* StandByCheckBox;
    QLabel* ST_conn2;
    QPushButton* SB_flashBackup;
    QLabel* ST_MB_TITLE;
    QToolButton* HelpButt_multiboot;
    QWidget* TabSheet5;
    QLabel* DragDropPanel2;
    QLabel* MB_step0;
    QLabel* MB_step1;
    QLabel* MB_step2;
    QLabel* MB_step3;
    QLabel* MB_step5; // caption of MB_chkbox5
    QLabel* MB_img0;  // step icons of MB_step0 to MB_step3
    QLabel* MB_img1;
    QLabel* MB_img2;
    QLabel* MB_img3;
    QToolButton* SB_MBopenImage;
    QLabel* Label3;
    QToolButton* SpeedButton1;
    QListWidget* LB_inflash;
    QLabel* Label2;
    QToolButton* MB_RefreshSB;
    QListWidget* LB_img;
    QPushButton* SBrimuovi;
    QPushButton* SBrinomina;
    QPushButton* SBboot;
    QPushButton* TelnetHereSB;
    QPushButton* SBbackup;
    QPushButton* SB_imageSize;
    QPushButton* SBlogo;
    QPushButton* MB_SmartCopy;
    QPushButton* SB_AdvSmartCopy;
    QPushButton* SB_MBreset;
    QCheckBox* CB_enableNFS;
    QLabel* L_PCexport;
    QLabel* L_PcIP;
    QLineEdit* TEdit_nfsExport;
    QLineEdit* TEdit_nfsIP;
    // Per medium: indicator, caption, dot of the selected image's medium, image count and
    // status label.
    TShape *CFled, *USBled, *HDDled, *NFSled;
    QLabel *CFicon, *USBicon, *HDDicon, *NFSicon;
    TShape *CFhaveimage, *USBhaveimage, *HDDhaveimage, *NFSHaveImage;
    QLabel *ST_immaginiCF, *ST_immaginiUSB, *ST_immaginiHDD, *ST_immaginiNFS;
    QLabel *CFlabel, *USBlabel, *HDDlabel, *NFSlabel;
    QLabel* MB_LB_percento;
    QProgressBar* MB_PBar_percento;
    QLabel* ST_connTitle;
    QToolButton* HelpButt_config;
    QLabel* ST_conn1;
    QLineEdit* IP;
    QLabel* ST_conn3;
    QLineEdit* Login;
    QLabel* ST_Conn4;
    QLineEdit* Password;
    QComboBox* LinguaComboBox;
    QLabel* LABEL_TESTODI;
    QLabel* LABEL_URL;
    QLabel* ST_ConfSettings;
    QCheckBox* CB_Tlist1;
    QCheckBox* CB_Tlist2;
    QPushButton* SB_inviaSettings;
    QPushButton* SB_riceviSettings;
    QLabel* LB_scegliCartella;
    QLabel* LabelReset;
    QPushButton* SBsoftReset;
    QPushButton* SBhardReset;
    QPushButton* SB_rimuoviZtSel;
    QPushButton* FormatUsbStick;
    QPushButton* MountUsbStick;
    QPushButton* formatCF;
    QPushButton* MountCF;
    QLabel* ST_Aggiornam;
    QPushButton* SB_checkupdate;
    QLabel* ST_AboutTitle;
    QLabel* ST_version;
    QLabel* DescLabel;
    QLabel* ST_contact;
    QLabel* FORUM_URL_LABEL;
    QLabel* ST_supported;
    QLabel* Image8;
    QFrame* AboutBluePanel;
    QLabel* IMAGE_qmar;
    QLabel* StaticText7;
    QLabel* StaticText1;
    QLabel* ST_poweredBy;
    QLabel* Image2;
    QButtonGroup* PageButtons; // SB_Flash, SB_Multiboot, SB_configure, SB_TAB4: one is down
    QMenu* Popup_Recent;       // popup menu of LB_recent
    QAction* Cancella1;
    QAction* Aprilacartelladiorigine1;

    // Step-icon pictures: 0 busy, 1 done, 2 failed (16 x 16).
    std::vector<QPixmap> ImageList1;
    QTimer* Timer1;        // 1000 ms: flash seconds
    QTimer* flashtimer;    // 500 ms: blinking flash status
    QTimer* TaroccoTimer1; // 880 ms: pseudo-progress ticks
    QTimer* NFSTimer;      // 6000 ms: NFS mount watchdog

    // Telnet and FTP connections with the box (created by CreateConnectionComponents).
    TTnCnx* TnCnx1 = nullptr;
    TIdFTP* IdFTP1 = nullptr;

    // Set when start-up failed and the program must end before the message loop.
    bool TerminateRequested = false;

    // ---- Start-up and main window ----
    void FormShow();
    // Writes the settings file; returns whether the window may close.
    bool FormCloseQuery();
    // An operation is under way (the window is locked or a wait window shows): closing then
    // asks to stop it first, and is refused while the box's flash is being written.
    bool OperationRunning() const;
    bool CloseWhenIdle = false; // the user closed the window; it closes once the operation ends
    void AboutPanelClick();
    // Message dialog: plain text, CR shown as a line break, placed one third into the window.
    int MyDlg(const QString& msg, int dlgType, int buttons, int helpCtx, unsigned beep);
    // The text made fit for an image name.
    static std::string CheckString(const std::string& text);
    // The first run of decimal digits as a number; throws std::invalid_argument without digits
    // and std::out_of_range when the run does not fit an int.
    static int Clean_StrToInt(const std::string& text);
    // Draws picture index of ImageList1 into a 16 x 16 step icon.
    void setImageBitmap(QLabel* image, int index);

    // Hint line.
    void TabSheet3MouseMove();
    void TabSheet2MouseMove();
    void LB_imgMouseMove();
    void LB_inflashMouseMove();

    // ---- Language texts and help ----
    void InitLocale();
    bool LoadLocale();
    QString GetStr(int n) const;
    void INIT_TEXT_LABELS();
    void LinguaComboBoxChange();
    void HelpButt_configClick();
    void HelpButt_flashClick();
    void HelpButt_multibootClick();
    void No_Help_File();

    // ---- Settings file ----
    void LOAD_INI();
    // Throws std::runtime_error when the file cannot be written.
    void SAVE_INI();

    // ---- Box connection and command channel (connection/) ----
    void CreateConnectionComponents();  // creates TnCnx1 and IdFTP1 and connects their events
    void DestroyConnectionComponents(); // frees what CreateConnectionComponents made
    bool TempDirAndConnect(uint8_t mode);
    int TELNETConnect();
    bool FTPConnect();
    void TelnetString(const std::string& text, bool addCR);
    bool WaitPrompt(int ms);
    void TnCnx1DataAvailable(const QByteArray& chunk);
    bool TEMP_DIR(bool create);
    void Enable_All_Panels(bool on);
    void CheckBoxModel();
    void CHECK_KERNEL(std::string& release);
    // The names in a box folder into RemoteDirList; false (and the list empty) when the
    // folder could not be listed. A server that stopped answering ends the operation.
    bool GetRemoteDirLIST(const std::string& folder);
    void IdFTP1Connected();
    void IdFTP1Disconnected();
    void IdFTP1Work(int workMode, int64_t count);
    void ProcessData(const std::string& line);
    // Command line of a web-interface call of the box (connection/box_command.h); throws
    // std::invalid_argument for an unusable address, login or password.
    std::string WebInterfaceCommand(const std::string& path) const;
    // Runs that line as a command and waits for the prompt (limit ms, 0 none).
    bool WebInterfaceCall(const std::string& path, int ms);
    // Runs "{command} > /tmp/{file}", waits for the prompt, fetches /tmp/{file} into the
    // scratch folder and returns its lines. Throws on any failure.
    std::vector<std::string> RunAndFetch(const std::string& command, const std::string& file);
    // Fetches the box file remote into the scratch folder as localName (an old local copy is
    // removed first) and returns its lines. Throws on any failure.
    std::vector<std::string> FetchBoxFile(const std::string& remote, const std::string& localName);
    // The one wait on the box (connection/box_wait.h): handles events until done() holds, the
    // connection is gone (alive() false; by default: telnet not connected), the box has been
    // silent for SilenceLimitMs, limitMs (> 0) has passed, or a stop was asked for.
    conn::WaitEnd WaitOnBox(const std::function<bool()>& done, int limitMs,
                            const std::function<bool()>& alive = {});
    // Throws what a wait that ended so means: conn::EConnectionLost, conn::EBoxSilent or
    // conn::EOperationStopped, each naming BoxActivityText; nothing for Done and TimedOut.
    void ThrowWaitEnd(conn::WaitEnd end);
    // Waits while busy() holds, for the stage waits of box tools; throws as ThrowWaitEnd when
    // the connection ends, the box falls silent or a stop is asked for first.
    void WaitBoxWhile(const std::function<bool()>& busy);
    static constexpr int kLoginLimitMs = 4000; // the whole telnet login dialogue
    class ConnectionLink* Link = nullptr;      // line cutting and state of the telnet connection
    QLabel* LBL_MB_transf = nullptr; // transferred kilobytes of an upload on the multiboot page

    // ---- Flash page, flash backup and restore (flash/) ----
    void SetupFlashPage(); // wires the flash page's controls and timers
    void DragDropPanel1FileDropped(const QString& fileName);
    void DragDropPanel1DragDrop(); // an entry of LB_recent dropped on the panel
    void SetPercento(int n);
    void FirmRecenti(const std::string& path, bool add); // recent flash files
    void FirmRecentiRemoveAt(int index);                 // removes the entry at a position
    void SB_MBopenImageClick(bool multiboot);            // open dialog of both pages
    void SB_FlashClick();
    void Timer1Timer();
    void flashtimerTimer();
    void LB_recentMouseDown(const QPoint& pos);
    void Cancella1Click();
    void Aprilacartelladiorigine1Click();
    void SB_flashBackupClick();
    void Flash_Restore(const QString& fileName);
    bool SaveImageDialog(const QString& defaultName);
    QString SaveDialog1FileName; // file chosen in the last SaveImageDialog
    void Zip1Progress(class TZipComponent* sender, int progress);
    // Extracts a backup with the wait window's bar showing the progress: true when every
    // chosen member came out whole; the reader's messages are added to problems.
    bool ReadBackup(class TUnZip& unzip, std::vector<std::string>& problems);

    // ---- Configuration page: media, resets, settings transfer, update check (config/) ----
    QToolButton* SB_ScegliSettings;            // chooses the settings folder to send
    QLabel* LB_cartellaSettings;               // that folder, shortened; its tooltip the full path
    void SetupConfigPage();                    // wires the page's buttons
    void MOUNT_USB_STICK(std::string& result); // "disc", "part1" or "" (nothing mounted)
    void MOUNT_CF(std::string& result);        // the same, or "PANIC" (a hard disk)
    bool SMONTA_USB_STICK();          // true when nothing is mounted at /mnt/usb afterwards
    bool SMONTA_CF();                 // the same for /mnt/cf
    void RIAVVIA();                   // hard restart (rb), in a connection of its own
    void RIAVVIASOFT(bool connected); // soft restart; connected: the caller holds the connection
    void MountUsbStickClick();
    void MountCFClick();
    void FormatUsbStickClick();
    void FormatCFClick();
    void SBhardResetClick();
    void SBsoftResetClick();
    void SB_MBresetClick();
    void SB_configureClick(); // shows the page and refreshes the folder label
    void SB_ScegliSettingsClick();
    void SB_SETTINGSDIRClick();
    void SB_SETTINGS1Click(); // the default folder becomes the send source
    void SB_riceviSettingsClick();
    void BACKUP_SETTINGS(const std::string& dir, QProgressBar* bar, bool timers, QLabel* label);
    void SB_inviaSettingsClick();
    // Returns the number of files that could not be uploaded; throws for every other failure.
    int RESTORE_SETTINGS(const std::string& source, const std::string& root, QProgressBar* bar,
                         QLabel* barLabel, QLabel* status, bool timers);
    void SB_checkupdateClick();
    // Ends the program without its close handler (the update check's download).
    void EndProgram();
    bool EndRequested = false;

    // ---- Multiboot page: media survey (multiboot/survey.cpp) ----
    void SetupMultibootPage(); // wires the page's controls and draws its list markers
    void SetupImageLists();    // the lists' drawing, markers and selection
    void SB_MultibootClick();  // shows the page and surveys the box in a connection of its own
    void MB_RefreshSBClick();
    void Refresh_Multiboot(); // empty state of the multiboot page
    // The survey: mounts, measures and lists the four media; needs an open connection.
    void CHECK_DEVICES();
    // Lists the image folders of the medium at mountPoint; returns how many.
    int CHECK_IMAGES(const std::string& mountPoint);
    std::string GetActiveImageName();
    std::string FloatFormat(const std::string& kb); // caption of a KiB count, PC's separator
    std::string GetDevice(int index);               // mount point of item index of LB_img
    void MB_SetPercento(int n);                     // the page's progress display
    // ---- NFS option (multiboot/nfs_option.cpp) ----
    void CB_enableNFSMouseUp();
    void NFSTimerTimer();
    // ---- Image lists (multiboot/image_lists.cpp) ----
    void LB_imgDrawItem(QListWidget* list, QPainter* painter, const QStyleOptionViewItem& option,
                        int index);
    void LB_imgClick(QListWidget* sender);
    void LB_imgMouseDown(QListWidget* sender, const QPoint& pos);
    QPixmap Image3; // running marker
    QPixmap Image4; // default marker
    // ---- Image list operations (multiboot/image_list_ops.cpp) ----
    void SBrimuoviClick();          // confirms, then deletes the selected image
    void MB_DeleteImage(int index); // deletes item index of LB_img on the box
    void SBrinominaClick();         // renames the selected image
    void SBlogoClick();             // uploads a boot picture into the selected image
    void TelnetHereSBClick();       // the terminal window in the selected image
    // ---- Boot selector (multiboot/selector.cpp, multiboot/default_image.cpp) ----
    void MountJffs2();
    void UMountJffs2();
    void Load_ZtSelCfg();
    void Save_ZtSelCfg();
    // Installs or updates the selector when the survey found it missing or not current;
    // false when the survey must end (declined or failed).
    bool InstallSelectorIfNeeded();
    void SBbootClick();
    void SB_rimuoviZtSelClick();

    // ---- Image installation (multiboot/image_install.cpp, multiboot/install_nfi.cpp) ----
    void SetupImageInstall(); // wires the drop panel, the open button and TaroccoTimer1
    // A file dropped on the multiboot page or picked in its open dialog: installs an image
    // file, restores an image backup, refuses the rest.
    void DragDropPanel2FileDropped(const QString& fileName);
    // Asks for the target medium; mountPoint stays as passed after Cancel and is emptied when
    // no medium is present.
    void ScegliIlDevice(std::string& mountPoint);
    // Asks for a new image name until it passes the image-name rule and no image of any
    // medium has it (in any letter case).
    void DialogNomeImmagine(const std::string& proposal, std::string& name);
    void TaroccoTimer1Timer();
    // Installs a DM7020 NFI image; the caller closes the connection afterwards.
    void Install_NFI_image(const QString& fileName, uint64_t fileSize);

    // ---- Image patches and smart copy (multiboot/) ----
    // Each takes the image folder {mp}/ztsel/{name} and needs the box connection open; a file
    // that cannot be fetched or put throws.
    // Replaces the device lines of {img}/etc/fstab by the media entries; the original becomes
    // etc/fstab.orig only once the new table is on the box.
    void FSTAB_Patch(const std::string& imageFolder);
    // Adds the hard-disk mount script of new-layout images and its start link.
    void HDD_Patch_OE(const std::string& imageFolder);
    // Rewrites {img}/etc/init.d/rcS: the smart-copy start line while CB_smartCopy is checked,
    // the flash lines, and the eth0 line when targetMedium is "/mnt/nfs".
    void RCS_Patch(const std::string& imageFolder, const std::string& targetMedium);
    QCheckBox* CB_smartCopy = nullptr;
    void SetupSmartCopy(); // wires the smart-copy controls of the multiboot page
    void CB_smartCopyClick();
    void SB_AdvSmartCopyClick();
    void Update_AdvCopyItems(); // "{249} ({checked}/{total})" on SB_AdvSmartCopy
    // The smart copy's first step, while CB_smartCopy is checked: fetches the running image's
    // Enigma configuration. When it cannot, warns, unchecks CB_smartCopy and returns false.
    bool SmartCopyReachable();
    // The rest of the smart copy for a new image, while CB_smartCopy is checked.
    void SmartCopyBlock(const mb::SmartCopyJob& job);
    // Appends the running box's network settings to {img}/bin/SC_old (a DM7020 running a
    // new-layout image only).
    void NetworkLogic(const std::string& imageFolder);

    // ---- Image backup and restore (multiboot/image_backup.cpp, multiboot/image_restore.cpp) ----
    QCheckBox* MB_chkbox5 = nullptr; // a new or restored image becomes the default boot image
    // KiB that the image of LB_img item index takes on its medium (du -xs on the box), 0 when
    // it cannot be measured. Needs the box connection open.
    int GetImageSize(int index);
    void SB_imageSizeClick();
    // The start dialog of a backup of item index, sizeKb large; returns its modal result.
    int DialogInizioBackup(int index, int sizeKb);
    // Backs the selected image up into a backup file on this computer.
    void SBbackupClick();
    // Restores an image backup file as a new image folder; opens and closes the connection
    // itself.
    void Multiboot_Restore(const QString& file);

    // ---- Terminal window (forms/telnetform.cpp) ----
    QPushButton* SBsmartTelnet;
    void SBsmartTelnetClick(); // the terminal in the flash image

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

signals:
    // Every line of the box's output, after the line parser has taken it.
    void BoxLine(const std::string& line);

private:
    void SetupHints();
    void SetupLinks();
    void OpenHelp(const char* page);
    void SetHint(int text);

    Ui::TForm1* ui;
    bool shown_ = false;
};

extern TForm1* Form1;
