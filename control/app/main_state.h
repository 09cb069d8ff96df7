// State of the main window shared by the operations of the control program: connection,
// progress, language, settings and multiboot page. Plain C++ only, so that logic can be
// exercised on a bare TForm1State without any window.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Record of a running folder scan on the PC; holds nothing between uses.
struct TSearchRec {
    std::string Name;
    int64_t Size = 0;
    int Attr = 0;
};

struct TForm1State {
    // Number of language texts that a language file provides (0 to 296) and the size of the
    // text table (0 to 1024; the texts past the loaded ones stay empty).
    static constexpr int LocaleTextCount = 297;
    static constexpr int LocaleTableSize = 1025;

    // --- Connection and command channel ---
    std::string RxBuffer;    // telnet text held back between data events
    bool PromptSeen = false; // the last parsed line held the prompt
    bool LineOpen = false;   // the line being parsed had no LF after it: the box waits there
    bool LoginPending = false;
    bool LoggedIn = false;
    int LoginStep = 0;          // 1 to 4 during the login dialogue
    bool LoginAnswered = false; // the user name has been sent in this dialogue
    bool FtpConnected = false;
    // The terminal window is shown: it holds IdFTP1 and the scratch folder, so the bracket of
    // the main window's operations refuses to open meanwhile (and its closing half then leaves
    // both alone).
    bool TerminalOpen = false;
    bool BracketRefused = false;
    int NoopCounter = 0; // progress lines or archive steps since the last FTP no-op
    bool ShowFtpProgress = false;
    int TransferSize = 0;  // expected byte count of the current transfer
    std::string PcTempDir; // PC scratch folder (private per-user folder + "zttmp")
    std::vector<std::string> RemoteDirList;
    std::ostream* ResStream = nullptr; // embedded file being written; nothing between uses
    TSearchRec SearchRec;

    // --- Waits on the box (connection/box_wait.h) ---
    std::string BoxActivityText;  // what the box is doing, for the message of a failed wait
    int SilenceLimitMs = 30000;   // nothing from the box for this long ends a wait ...
    int SilenceFactor = 1;        // ... times this, where the box works silently for longer
    bool BoxBeingWritten = false; // the box's flash is being written: the window stays open
    bool StopRequested = false;   // the user asked the running operation to stop

    // --- Box model (set at every connection) ---
    bool IsDM7020 = false;
    bool BoxNewLayout = false;
    std::string ModelPrefix; // "DM7020 ", "DM7000 ", "DM500 ", "DM5620 " or empty
    std::string CfDevicePrefix;
    std::string HddDevicePrefix;
    std::string SelectorDir;
    std::string InitDir;

    // --- Status-line modes and progress ---
    int MkfsPending = 0;
    int SfdiskStage = 0;
    int BackupStage = 0;
    int RestoreStage = 0;
    int TarStage = 0;
    int TarLineCount = 0;
    int TarLineTotal = 0;
    int LastZipProgress = 0;
    uint8_t InstallStep = 0;
    uint8_t InstallPhase = 0;
    int ProgressTicks = 0;
    bool RestartAfter = false;
    // The image folder an installation is making on the box, named when it fails midway.
    std::string InstallFolder;
    bool FlashParsing = false;
    int FlashPercent = 0;
    int VerifyErrorCount = 0;
    int FlashSeconds = 0;
    std::vector<std::string> RecentImages; // full paths, newest first

    // --- Language, settings and folders ---
    std::array<std::string, LocaleTableSize> LocaleTable; // UTF-8
    std::string DocsLanguage;                             // text 0: the language's help folder
    bool HelpWarned = false;
    uint8_t FontCharset = 0;
    std::string IniVersion;
    std::string RemoteVersion;
    std::string SettingsSourceDir; // with a trailing separator
    std::string SettingsUserDir;   // no trailing separator
    bool DefaultSettingsFolder = true;
    std::string SettingsDialogDir;
    std::string ImageDialogDir;
    std::string BackupDialogDir;
    std::string CustomFolder1;
    std::string CustomFolder2;

    // --- Multiboot page ---
    bool MediaPresentCF = false;
    bool MediaPresentUSB = false;
    bool MediaPresentHDD = false;
    bool MediaPresentNFS = false;
    std::string HddFreeKb, HddUsePct;
    std::string UsbFreeKb, UsbUsePct;
    std::string NfsFreeKb, NfsUsePct;
    std::string CfFreeKb, CfUsePct;
    bool CfTotalRead = false;   // the last MOUNT_CF read the total size of what it mounted
    int MediaFirstIndexUSB = 0; // first list index of the medium's images, 9999 when absent
    int MediaFirstIndexHDD = 0;
    int MediaFirstIndexNFS = 0;
    bool SelectorInstalled = false;
    bool SelectorNeedsUpdate = false;
    std::array<std::string, 8> SelectorCfg;
    bool SelectorCfgLoaded = false; // SelectorCfg has been read from the box in this run
    bool NfsMountPending = false;   // the NFS mount line waits for the prompt
    std::string RunningName;
    int RunningIndex = 0; // 0 flash, k > 0 item k-1 of the image list, -1 not found
    int DefaultIndex = 0;
    const void* LastListSender = nullptr; // the image list last clicked
    bool SurveyBusy = false;
    bool UninstallBusy = false;
};
