/*
 * Builds the main window, runs its start-up and close sequences, and holds helpers the operations
 * share. The constructor copies the widget pointers out of the generated form, creates the timers
 * and the button group, and only then calls the Setup methods that wire the pages. The first show
 * event runs FormShow, which loads settings and language and reports failure through
 * TerminateRequested. A close request during an operation can only set StopRequested and
 * CloseWhenIdle; otherwise closeEvent saves the settings and hides the other windows.
 * CloseWhenIdle also silences plain OK messages in MyDlg.
 */
#include "app/tform1.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <climits>
#include <stdexcept>

#include "app/dialogs.h"
#include "app/links.h"
#include "app/paths.h"
#include "forms/simplewaitform.h"
#include "forms/telnetform.h"
#include "forms/waitform.h"
#include "ui_tform1.h"

// CreateWindows assigns this only after the constructor has returned, so code called from the
// constructor cannot reach the window through it. FormShow can, because show() comes after the
// assignment.
TForm1* Form1 = nullptr;

namespace {

// Step-icon pictures: 0 busy (amber clock), 1 done (green tick), 2 failed (red cross).
std::vector<QPixmap> MakeStepPictures() {
    std::vector<QPixmap> pics;
    for (int i = 0; i < 3; ++i) {
        QPixmap p(16, 16);
        // A new QPixmap has undefined contents, so it is cleared before anything is painted.
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        const QColor c[] = {QColor(230, 160, 0), QColor(0, 150, 0), QColor(200, 0, 0)};
        g.setBrush(c[i]);
        g.setPen(Qt::NoPen);
        g.drawEllipse(1, 1, 14, 14);
        g.setPen(QPen(Qt::white, 2));
        if (i == 0) {
            g.drawLine(8, 4, 8, 8);
            g.drawLine(8, 8, 11, 10);
        } else if (i == 1) {
            g.drawLine(4, 8, 7, 11);
            g.drawLine(7, 11, 12, 5);
        } else {
            g.drawLine(5, 5, 11, 11);
            g.drawLine(11, 5, 5, 11);
        }
        pics.push_back(p);
    }
    return pics;
}

// Pictures of the page buttons: 0 flash (a chip with a lightning bolt), 1 multiboot (a stack
// of images), 2 configuration (a spanner-like gear).
QIcon MakePageIcon(int kind) {
    // Drawn at the 48 x 48 icon size that the constructor sets on the page buttons. A kind other
    // than 0 or 1 gives the gear.
    QPixmap p(48, 48);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 60, 140), amber(240, 170, 0);
    if (kind == 0) {
        g.setPen(QPen(blue, 2));
        g.setBrush(QColor(220, 230, 245));
        g.drawRoundedRect(6, 6, 36, 36, 4, 4);
        const QPointF bolt[] = {{27, 8}, {15, 27}, {23, 27}, {19, 41}, {33, 20}, {25, 20}};
        g.setPen(Qt::NoPen);
        g.setBrush(amber);
        g.drawPolygon(bolt, 6);
    } else if (kind == 1) {
        // Painted back to front so that each sheet covers part of the one behind it: i = 2 goes to
        // (16, 6), i = 1 to (11, 11), and the lighter front sheet comes last at (6, 16).
        for (int i = 2; i >= 0; --i) {
            g.setPen(QPen(blue, 2));
            g.setBrush(i == 0 ? QColor(220, 230, 245) : QColor(180, 200, 230));
            g.drawRoundedRect(6 + i * 5, 16 - i * 5, 28, 24, 3, 3);
        }
        g.setPen(Qt::NoPen);
        g.setBrush(amber);
        g.drawEllipse(QPointF(20, 28), 5, 5);
    } else {
        g.setPen(Qt::NoPen);
        g.setBrush(blue);
        // With the origin at the centre, eight turns of 45 degrees spread the teeth over the full
        // circle. A tooth reaches from 20 to 10 pixels out, and the disc of radius 14 drawn
        // afterwards covers the inner ends.
        g.translate(24, 24);
        for (int i = 0; i < 8; ++i) {
            g.drawRect(-4, -20, 8, 10);
            g.rotate(45);
        }
        g.drawEllipse(QPointF(0, 0), 14, 14);
        g.setBrush(QColor(220, 230, 245));
        g.drawEllipse(QPointF(0, 0), 6, 6);
    }
    return QIcon(p);
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(new Ui::TForm1) {
    ui->setupUi(this);
    setFixedSize(size());
    // These members are plain copies of the form's pointers, and nearly all lack an initialiser in
    // the class. A widget added to the form therefore needs its line here before a Setup method or
    // a handler uses it. The widgets belong to the window as Qt children, not to these pointers.
    ButtonPanel1 = ui->ButtonPanel1;
    SB_Flash = ui->SB_Flash;
    LBL_butt1 = ui->LBL_butt1;
    SB_Multiboot = ui->SB_Multiboot;
    LBL_butt2 = ui->LBL_butt2;
    SB_configure = ui->SB_configure;
    LBL_butt3 = ui->LBL_butt3;
    PageControl1 = ui->PageControl1;
    TabSheet1 = ui->TabSheet1;
    TabSheet2 = ui->TabSheet2;
    TabSheet3 = ui->TabSheet3;
    TabSheet4 = ui->TabSheet4;
    HelpLabel = ui->HelpLabel;
    SB_TAB4 = ui->SB_TAB4;
    AboutPanel = ui->AboutPanel;
    ST_flashTitle = ui->ST_flashTitle;
    HelpButt_flash = ui->HelpButt_flash;
    DragDropPanel1 = ui->DragDropPanel1;
    LBL_recent = ui->LBL_recent;
    LB_recent = ui->LB_recent;
    SB_FlashOpenImage = ui->SB_FlashOpenImage;
    IM_step0 = ui->IM_step0;
    LBL_step_0 = ui->LBL_step_0;
    LBL_step_0B = ui->LBL_step_0B;
    IM_step2 = ui->IM_step2;
    LBL_step_2 = ui->LBL_step_2;
    IM_step3 = ui->IM_step3;
    LBL_step_3 = ui->LBL_step_3;
    IM_step4 = ui->IM_step4;
    LBL_step_4 = ui->LBL_step_4;
    IM_step5 = ui->IM_step5;
    LBL_step_5 = ui->LBL_step_5;
    IM_step6 = ui->IM_step6;
    LBL_step_6 = ui->LBL_step_6;
    LBL_step_2B = ui->LBL_step_2B;
    PBar_percento = ui->PBar_percento;
    Lab_percento = ui->Lab_percento;
    LB_flash = ui->LB_flash;
    StandByCheckBox = ui->StandByCheckBox;
    ST_conn2 = ui->ST_conn2;
    SB_flashBackup = ui->SB_flashBackup;
    ST_MB_TITLE = ui->ST_MB_TITLE;
    HelpButt_multiboot = ui->HelpButt_multiboot;
    TabSheet5 = ui->TabSheet5;
    DragDropPanel2 = ui->DragDropPanel2;
    MB_step0 = ui->MB_step0;
    MB_step1 = ui->MB_step1;
    MB_step2 = ui->MB_step2;
    MB_step3 = ui->MB_step3;
    MB_step5 = ui->MB_step5;
    MB_img0 = ui->MB_img0;
    MB_img1 = ui->MB_img1;
    MB_img2 = ui->MB_img2;
    MB_img3 = ui->MB_img3;
    MB_chkbox5 = ui->MB_chkbox5;
    SB_MBopenImage = ui->SB_MBopenImage;
    Label3 = ui->Label3;
    SpeedButton1 = ui->SpeedButton1;
    LB_inflash = ui->LB_inflash;
    Label2 = ui->Label2;
    MB_RefreshSB = ui->MB_RefreshSB;
    LB_img = ui->LB_img;
    SBrimuovi = ui->SBrimuovi;
    SBrinomina = ui->SBrinomina;
    SBboot = ui->SBboot;
    TelnetHereSB = ui->TelnetHereSB;
    SBbackup = ui->SBbackup;
    SB_imageSize = ui->SB_imageSize;
    SBlogo = ui->SBlogo;
    MB_SmartCopy = ui->MB_SmartCopy;
    SB_AdvSmartCopy = ui->SB_AdvSmartCopy;
    SB_MBreset = ui->SB_MBreset;
    CB_enableNFS = ui->CB_enableNFS;
    L_PCexport = ui->L_PCexport;
    L_PcIP = ui->L_PcIP;
    TEdit_nfsExport = ui->TEdit_nfsExport;
    TEdit_nfsIP = ui->TEdit_nfsIP;
    CFled = ui->CFled;
    USBled = ui->USBled;
    HDDled = ui->HDDled;
    NFSled = ui->NFSled;
    CFicon = ui->CFicon;
    USBicon = ui->USBicon;
    HDDicon = ui->HDDicon;
    NFSicon = ui->NFSicon;
    CFhaveimage = ui->CFhaveimage;
    USBhaveimage = ui->USBhaveimage;
    HDDhaveimage = ui->HDDhaveimage;
    NFSHaveImage = ui->NFSHaveImage;
    ST_immaginiCF = ui->ST_immaginiCF;
    ST_immaginiUSB = ui->ST_immaginiUSB;
    ST_immaginiHDD = ui->ST_immaginiHDD;
    ST_immaginiNFS = ui->ST_immaginiNFS;
    CFlabel = ui->CFlabel;
    USBlabel = ui->USBlabel;
    HDDlabel = ui->HDDlabel;
    NFSlabel = ui->NFSlabel;
    MB_LB_percento = ui->MB_LB_percento;
    MB_PBar_percento = ui->MB_PBar_percento;
    LBL_MB_transf = ui->LBL_MB_transf;
    ST_connTitle = ui->ST_connTitle;
    HelpButt_config = ui->HelpButt_config;
    ST_conn1 = ui->ST_conn1;
    IP = ui->IP;
    ST_conn3 = ui->ST_conn3;
    Login = ui->Login;
    ST_Conn4 = ui->ST_Conn4;
    Password = ui->Password;
    LinguaComboBox = ui->LinguaComboBox;
    LABEL_TESTODI = ui->LABEL_TESTODI;
    LABEL_URL = ui->LABEL_URL;
    ST_ConfSettings = ui->ST_ConfSettings;
    CB_Tlist1 = ui->CB_Tlist1;
    CB_Tlist2 = ui->CB_Tlist2;
    SB_inviaSettings = ui->SB_inviaSettings;
    SB_riceviSettings = ui->SB_riceviSettings;
    LB_scegliCartella = ui->LB_scegliCartella;
    LabelReset = ui->LabelReset;
    SBsoftReset = ui->SBsoftReset;
    SBhardReset = ui->SBhardReset;
    SB_rimuoviZtSel = ui->SB_rimuoviZtSel;
    FormatUsbStick = ui->FormatUsbStick;
    MountUsbStick = ui->MountUsbStick;
    formatCF = ui->formatCF;
    MountCF = ui->MountCF;
    SBsmartTelnet = ui->SBsmartTelnet;
    ST_Aggiornam = ui->ST_Aggiornam;
    SB_checkupdate = ui->SB_checkupdate;
    SB_ScegliSettings = ui->SB_ScegliSettings;
    LB_cartellaSettings = ui->LB_cartellaSettings;
    ST_AboutTitle = ui->ST_AboutTitle;
    ST_version = ui->ST_version;
    DescLabel = ui->DescLabel;
    ST_contact = ui->ST_contact;
    FORUM_URL_LABEL = ui->FORUM_URL_LABEL;
    ST_supported = ui->ST_supported;
    Image8 = ui->Image8;
    AboutBluePanel = ui->AboutBluePanel;
    IMAGE_qmar = ui->IMAGE_qmar;
    StaticText7 = ui->StaticText7;
    StaticText1 = ui->StaticText1;
    ST_poweredBy = ui->ST_poweredBy;
    Image2 = ui->Image2;

    // The ids double as page indexes of PageControl1, so the order of the buttons and the order of
    // the stacked pages must stay in step.
    PageButtons = new QButtonGroup(this);
    PageButtons->setExclusive(true);
    PageButtons->addButton(SB_Flash, 0);
    PageButtons->addButton(SB_Multiboot, 1);
    PageButtons->addButton(SB_configure, 2);
    PageButtons->addButton(SB_TAB4, 3);
    for (QToolButton* b : {SB_Flash, SB_Multiboot, SB_configure}) {
        b->setIconSize(QSize(48, 48));
        b->setAutoRaise(true);
    }
    SB_Flash->setIcon(MakePageIcon(0));
    SB_Multiboot->setIcon(MakePageIcon(1));
    SB_configure->setIcon(MakePageIcon(2));
    // The page buttons select their page; the pages' own handlers add what they need.
    connect(PageButtons, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == 3)
            AboutPanelClick();
        else
            PageControl1->setCurrentIndex(id);
    });
    connect(AboutPanel, &QPushButton::clicked, this, &TForm1::AboutPanelClick);
    AboutPanel->raise();

    Popup_Recent = new QMenu(this);
    Cancella1 = Popup_Recent->addAction(QString());
    Aprilacartelladiorigine1 = Popup_Recent->addAction(QString());

    ImageList1 = MakeStepPictures();
    for (QLabel* im : {IM_step2, IM_step3, IM_step4, IM_step5, IM_step6})
        im->setPixmap(QPixmap());

    // The timers only get their intervals here; none is started. As children of the window they
    // are freed with it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    flashtimer = new QTimer(this);
    flashtimer->setInterval(500);
    TaroccoTimer1 = new QTimer(this);
    TaroccoTimer1->setInterval(880);
    NFSTimer = new QTimer(this);
    NFSTimer->setInterval(6000);

    for (QToolButton* b : {HelpButt_config, HelpButt_flash, HelpButt_multiboot}) {
        b->setToolTip(QStringLiteral("HELP!"));
        b->setCursor(Qt::WhatsThisCursor);
    }
    connect(HelpButt_config, &QToolButton::clicked, this, &TForm1::HelpButt_configClick);
    connect(HelpButt_flash, &QToolButton::clicked, this, &TForm1::HelpButt_flashClick);
    connect(HelpButt_multiboot, &QToolButton::clicked, this, &TForm1::HelpButt_multibootClick);
    MB_RefreshSB->setToolTip(QStringLiteral("REFRESH"));
    SpeedButton1->setToolTip(QStringLiteral("REFRESH"));
    // This signal also fires when code changes the index, for example when the first item enters
    // an empty box, so LinguaComboBoxChange must cope with calls the user did not cause.
    connect(LinguaComboBox, &QComboBox::currentIndexChanged, this,
            [this](int) { LinguaComboBoxChange(); });

    connect(SBsmartTelnet, &QPushButton::clicked, this, &TForm1::SBsmartTelnetClick);

    // The Setup calls stay at the end because they rely on the widget pointers and timers prepared
    // above; a timer connected before its creation would be an uninitialised pointer.
    SetupHints();
    SetupLinks();
    CreateConnectionComponents();
    SetupFlashPage();
    SetupMultibootPage();
    SetupImageInstall();
    SetupConfigPage();
    SetupSmartCopy();
}

// The connections go first, while the widgets their events may touch still exist. Form1 is cleared
// before the base class destroys the child windows, so their destructors already find it null.
// Deleting ui frees only the struct of pointers; the widgets themselves go with the window.
TForm1::~TForm1() {
    DestroyConnectionComponents();
    if (Form1 == this)
        Form1 = nullptr;
    delete ui;
}

// Qt sends a show event again when the window is restored or shown anew, so shown_ limits FormShow
// to the first one. The flag is set before the call because FormShow can open a dialog, whose
// event loop may deliver further show events. FormShow finishes inside show(), which lets
// CreateWindows test TerminateRequested right afterwards.
void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// The disabled page control serves as the mark of a locked window, so code that disables it for
// another reason would also block closing. The null checks matter during start-up, when the main
// window is visible before the wait windows exist.
bool TForm1::OperationRunning() const {
    return !PageControl1->isEnabled() || (WAITform && WAITform->isVisible()) ||
           (SimpleWaitForm && SimpleWaitForm->isVisible());
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (OperationRunning()) {
        // The operation goes on inside this event's loop: the window must not vanish over it.
        e->ignore();
        // The user has already agreed to stop, so further close requests are swallowed without
        // asking again.
        if (CloseWhenIdle)
            return;
        // While the flash is being written no stop is offered: the user gets only the warning, and
        // neither flag changes.
        if (BoxBeingWritten) {
            MyDlg(QStringLiteral("The box is writing its flash now. Wait until the operation has "
                                 "finished before you close the program."),
                  mtWarning, mbOK, 0, 48);
            return;
        }
        if (MyDlg(QStringLiteral("An operation on the box is still running.\rStop it and close "
                                 "the program?"),
                  mtConfirmation, mbYesNo, 0, 32) == mrYes) {
            // The flags only make a request: StopRequested asks the operation to stop, and
            // CloseWhenIdle records that the window is to close afterwards. This close event
            // itself stays ignored.
            StopRequested = true;
            CloseWhenIdle = true;
        }
        return;
    }
    // The terminal window hands its custom folders back before the settings are written.
    if (TelnetForm)
        TelnetForm->hide();
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    // No window of the program stays on its own.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow())
            w->hide();
}

// Runs the start-up in a fixed order: the scratch path first, then settings, language texts and
// labels, and finally the About page. Without a temporary directory it returns before the settings
// are read; a failed LoadLocale sets the same flag but lets the remaining steps run. In both cases
// CreateWindows returns false and makes no further windows.
void TForm1::FormShow() {
    const std::string tempPath = PrivateTempPath();
    if (tempPath.empty()) {
        DialogService::PlainMessage(QStringLiteral("Unable to find system temporary directory!!"));
        TerminateRequested = true;
        return;
    }
    // No separator is added, so the path from PrivateTempPath has to end with one: "/tmp/a/"
    // becomes "/tmp/a/zttmp". TEMP_DIR comes after this assignment because the scratch folder is
    // named here.
    PcTempDir = tempPath + "zttmp";
    TEMP_DIR(false); // a scratch folder left by an earlier run
    setWindowTitle(QStringLiteral("Zantrovelle - 7o2o B3 - PUBLIC BETA"));
    ST_version->setText(QString::fromLatin1(kVersionLabel));
    RecentImages.clear();
    RemoteDirList.clear();
    LOAD_INI();
    PBar_percento->setValue(0);
    Lab_percento->clear();
    if (!LoadLocale())
        TerminateRequested = true;
    INIT_TEXT_LABELS();
    AboutPanelClick();
}

bool TForm1::FormCloseQuery() {
    // The exception has to be caught here, since this runs inside a Qt event handler and Qt does
    // not support exceptions passing through its event loop.
    try {
        SAVE_INI();
    } catch (const std::exception& e) {
        // The earlier file stays as it was (it is replaced only by a complete new one), so
        // the close goes on after the report.
        MyDlg(QStringLiteral("Unable to save the settings file:\r") + QString::fromUtf8(e.what()),
              mtError, mbOK, 0, 16);
    }
    return true;
}

// Checking the button by code does not switch the page, so both steps are needed. Index 3 is also
// the group id of SB_TAB4.
void TForm1::AboutPanelClick() {
    SB_TAB4->setChecked(true);
    PageControl1->setCurrentIndex(3);
}

int TForm1::MyDlg(const QString& msg, int dlgType, int buttons, int /*helpCtx*/, unsigned beep) {
    // While the program closes, the report of the operation it stopped is not shown.
    if (CloseWhenIdle && buttons == mbOK)
        return mrOk;
    // The position is taken from the outer frame, title bar included: a 900 x 600 frame at (300,
    // 150) puts the dialog's corner at (600, 350).
    const QRect f = frameGeometry();
    const QPoint topLeft(f.left() + f.width() / 3, f.top() + f.height() / 3);
    return DialogService::Message(this, msg, dlgType, buttons, beep, topLeft);
}

// Trims spaces and control characters from both ends, then replaces each unsuitable character by
// one hyphen, so the trimmed length stays the same: " My Image/2 " becomes "My-Image-2". Text made
// only of blanks gives an empty string, which the caller has to expect.
std::string TForm1::CheckString(const std::string& text) {
    size_t b = 0, e = text.size();
    // The cast matters where char is signed: a UTF-8 byte of 128 or more would otherwise compare
    // as negative and be trimmed like a blank.
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    std::string s = text.substr(b, e - b);
    for (char& ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The codes are ASCII. The last range takes in the underscore (95), so "a_b" becomes
        // "a-b"; bytes of 128 and above pass unchanged.
        if ((c >= 32 && c <= 44) || c == 47 || c == 58 || c == 60 || (c >= 62 && c <= 64) ||
            (c >= 91 && c <= 95))
            ch = '-';
    }
    return s;
}

// Skips everything before the first digit and stops at the first non-digit after it, so "size 120
// of 300" gives 120. A minus sign is skipped like other text: "-5" gives 5.
int TForm1::Clean_StrToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
        ++i;
    if (i == text.size())
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Tested after each digit, so v is at most INT_MAX before the next multiplication and the
        // long long cannot overflow however long the run is. 2147483647 is accepted and 2147483648
        // throws.
        if (v > INT_MAX)
            throw std::out_of_range("'" + text + "' is not a valid integer value");
    }
    return static_cast<int>(v);
}

// An index outside ImageList1, such as -1, is allowed and leaves a blank icon. The fill uses the
// label's own background colour, which shows through the transparent corners of the picture.
void TForm1::setImageBitmap(QLabel* image, int index) {
    QPixmap p(16, 16);
    p.fill(image->palette().color(image->backgroundRole()));
    if (index >= 0 && index < static_cast<int>(ImageList1.size())) {
        QPainter g(&p);
        g.drawPixmap(0, 0, ImageList1[index]);
    }
    image->setPixmap(p);
    // Paints at once instead of waiting for the event loop, so the icon changes even when the
    // caller goes straight on with a long step.
    image->repaint();
}
