// Language texts of the main window: listing and loading the language files, the lookup,
// the labelling of the controls and the help buttons.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include "app/dialogs.h"
#include "app/label_fit.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "locale/locale_file.h"

namespace {
// Written in English here, as no language text may be loaded yet when it is needed.
const char* const kLocaleMissing =
    "Locale text file not found!! Unable to run!\r\rHave you correctly decompressed all the "
    "Zantrovelle archive?\rYou must have the \"Locale\" folder into the same Zantrovelle's "
    "program directory.";

// Controls labelled with one language text, by object name.
struct Caption {
    const char* control;
    int text;
};
// A control missing from the window is skipped, and one text may serve several controls, as 220
// does for both CB_Tlist1 and CB_Tlist2.
const Caption kCaptions[] = {
    {"LABEL_TESTODI", 1},
    {"LABEL_URL", 2},
    {"HelpLabel", 3},
    {"LBL_butt1", 4},
    {"LBL_butt2", 5},
    {"LBL_butt3", 6},
    {"ST_flashTitle", 11},
    {"DragDropPanel1", 12},
    {"LBL_recent", 13},
    {"LBL_step_0", 14},
    {"LBL_step_2", 16},
    {"LBL_step_3", 17},
    {"LBL_step_4", 18},
    {"LBL_step_5", 19},
    {"LBL_step_6", 20},
    {"StandByCheckBox", 42},
    {"ST_conn2", 88},
    {"SB_flashBackup", 174},
    {"ST_MB_TITLE", 50},
    {"TabSheet5", 51},
    {"DragDropPanel2", 53},
    {"MB_step0", 54},
    {"MB_step1", 55},
    {"MB_step2", 56},
    {"MB_step3", 57},
    {"MB_step5", 58},
    {"Label3", 60},
    {"Label2", 61},
    {"SBrimuovi", 62},
    {"SBrinomina", 63},
    {"SBboot", 64},
    {"TelnetHereSB", 65},
    {"SBbackup", 173},
    {"SB_imageSize", 175},
    {"SBlogo", 228},
    {"MB_SmartCopy", 234},
    {"CB_enableNFS", 241},
    {"L_PCexport", 242},
    {"L_PcIP", 243},
    {"SB_AdvSmartCopy", 249},
    {"SB_MBreset", 257},
    {"ST_connTitle", 86},
    {"ST_conn1", 87},
    {"ST_conn3", 89},
    {"ST_Conn4", 90},
    {"SB_inviaSettings", 97},
    {"LabelReset", 100},
    {"SBsoftReset", 101},
    {"SBhardReset", 102},
    {"SB_rimuoviZtSel", 103},
    {"FormatUsbStick", 71},
    {"MountUsbStick", 72},
    {"formatCF", 279},
    {"MountCF", 280},
    {"ST_Aggiornam", 216},
    {"SB_checkupdate", 217},
    {"ST_ConfSettings", 219},
    {"CB_Tlist1", 220},
    {"CB_Tlist2", 220},
    {"SB_riceviSettings", 221},
    {"LB_scegliCartella", 222},
};
} // namespace

// Fills the list of languages and selects the first; with no files the index is -1, which
// LoadLocale answers with its error message.
void TForm1::InitLocale() {
    const QStringList names = locale_file::ListLanguages(ProgramFolder() + "Locale");
    // Refilling the box would otherwise send change signals; the texts are therefore not loaded
    // here but by a later LoadLocale.
    const QSignalBlocker block(LinguaComboBox);
    LinguaComboBox->clear();
    LinguaComboBox->addItems(names);
    LinguaComboBox->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

// Loads the selected language into LocaleTable. The file is read into a local array first, so on
// failure the table and DocsLanguage keep the previous language.
bool TForm1::LoadLocale() {
    // Cleared even when the load fails, so the missing-help notice can appear once more.
    HelpWarned = false;
    const int index = LinguaComboBox->currentIndex();
    std::array<std::string, locale_file::kTextCount> texts;
    if (index < 0 || index >= LinguaComboBox->count() ||
        !locale_file::ReadTexts(ProgramFolder() + "Locale/" + LinguaComboBox->itemText(index) +
                                    QLatin1String(locale_file::kSuffix),
                                texts)) {
        MyDlg(QString::fromLatin1(kLocaleMissing), mtError, mbOK, 0, 16);
        return false;
    }
    // Replaces texts 0 to 296 only; an entry of LocaleTable above them would keep its value.
    for (int i = 0; i < locale_file::kTextCount; ++i)
        LocaleTable[i] = std::move(texts[i]);
    // Text 0 names the language's folder under docs, where OpenHelp looks for its pages.
    DocsLanguage = LocaleTable[0];
    return true;
}

// An index outside the table gives an empty string, so a wrong number shows as a blank label.
QString TForm1::GetStr(int n) const {
    if (n < 0 || n >= LocaleTableSize)
        return QString();
    return QString::fromStdString(LocaleTable[n]);
}

// Puts the loaded texts on the controls; needs LoadLocale first and can be run again after each
// change of language.
void TForm1::INIT_TEXT_LABELS() {
    for (const Caption& c : kCaptions) {
        QWidget* w = findChild<QWidget*>(QLatin1String(c.control));
        if (!w)
            continue;
        const QString text = GetStr(c.text);
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text);
        else
            w->setWindowTitle(text); // inner page: its caption, the tab being hidden
    }
    Cancella1->setText(GetStr(258));
    Aprilacartelladiorigine1->setText(GetStr(259));

    QStringList desc;
    // The 19 texts 154 to 172 form one description, each on a line of its own.
    for (int i = 154; i <= 172; ++i)
        desc << GetStr(i);
    DescLabel->setText(DialogService::LineBreaks(desc.join(QLatin1Char('\r'))));
    FitTextInLabel(DescLabel);

    // Only the first character of text 296 counts. Qt renders every text through Unicode
    // fonts, so the value needs no further font change here; the windows keep it for theirs.
    const std::string charset = LocaleTable[296] + "_CHARSET";
    // With text 296 empty the first character is the '_' of the suffix, 95.
    FontCharset = static_cast<uint8_t>(charset[0]);

    Refresh_Multiboot();
}

// After a failed load the labels are set again from the texts still in the table.
void TForm1::LinguaComboBoxChange() {
    LoadLocale();
    INIT_TEXT_LABELS();
}

// Looks for docs/{DocsLanguage}/{page} and falls back to the page of the same name in
// docs/english.
void TForm1::OpenHelp(const char* page) {
    QString file = ProgramFolder() + "docs/" + QString::fromStdString(DocsLanguage) + "/" +
                   QLatin1String(page);
    if (!QFileInfo(file).isFile()) {
        No_Help_File();
        file = ProgramFolder() + "docs/english/" + QLatin1String(page);
    }
    // Without a browser the button would do nothing visible: say where the page is.
    if (!DialogService::ShellOpen(file))
        MyDlg(QStringLiteral("No program could be started to show the help page.\rOpen this "
                             "file in a web browser:\r") +
                  QDir::toNativeSeparators(file),
              mtWarning, mbOK, 0, 64);
}

void TForm1::HelpButt_configClick() {
    OpenHelp("config.htm");
}

void TForm1::HelpButt_flashClick() {
    OpenHelp("flash.htm");
}

void TForm1::HelpButt_multibootClick() {
    OpenHelp("multiboot.htm");
}

void TForm1::No_Help_File() {
    if (HelpWarned)
        return;
    // Stays set until the next LoadLocale, so later missing pages open in English without a
    // notice.
    HelpWarned = true;
    MyDlg(QStringLiteral("Sorry, help file is not available for the selected language.\rShowing "
                         "English help file by default."),
          mtWarning, mbOK, 0, 64);
}
