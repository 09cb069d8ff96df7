// The About page: the description of every language file that ships with the program shows
// whole in its rectangle, and no text or picture of the page covers another.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

#include "app/label_fit.h"
#include "app/tform1.h"
#include "test_support.h"

namespace {
// The rectangle that the label's text needs inside the label's width, as the label lays it out.
QRect Needed(const QLabel* l) {
    const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
    return QFontMetrics(l->font()).boundingRect(QRect(0, 0, l->width(), 100000), flags, l->text());
}

void ExpectWholeText(const QLabel* l, const QString& what) {
    const QRect need = Needed(l);
    EXPECT_LE(need.height(), l->height())
        << what.toStdString() << ": " << l->objectName().toStdString();
    EXPECT_LE(need.width(), l->width())
        << what.toStdString() << ": " << l->objectName().toStdString();
}

// The language files that ship with the program, in the test's program folder.
void ShipLanguages(const TestFolders& t) {
    QDir().mkpath(t.program + "Locale");
    const QDir shipped(QStringLiteral(ZT_SHIPPED_LOCALE_DIR));
    for (const QString& name : shipped.entryList({"*.locale.ztsel.txt"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped.filePath(name), t.program + "Locale/" + name));
}

void Select(TForm1& form, int index) {
    {
        const QSignalBlocker block(form.LinguaComboBox);
        form.LinguaComboBox->setCurrentIndex(index);
    }
    ASSERT_TRUE(form.LoadLocale());
    form.INIT_TEXT_LABELS();
}
} // namespace

TEST(AboutPage, EveryShippedDescriptionShowsWholeInThePagesFont) {
    TestFolders t;
    ShipLanguages(t);
    TForm1 form;
    form.InitLocale();
    ASSERT_GE(form.LinguaComboBox->count(), 2);
    for (int i = 0; i < form.LinguaComboBox->count(); ++i) {
        Select(form, i);
        const QString language = form.LinguaComboBox->itemText(i);
        ASSERT_FALSE(form.DescLabel->text().isEmpty()) << language.toStdString();
        // The room suffices: no smaller font was needed.
        EXPECT_EQ(form.DescLabel->font().pointSizeF(), form.TabSheet4->font().pointSizeF())
            << language.toStdString();
        for (const QLabel* l : form.TabSheet4->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                ExpectWholeText(l, language);
    }
}

TEST(AboutPage, ALongerDescriptionTakesASmallerFontAndStillShowsWhole) {
    TestFolders t;
    QStringList lines{"english"};
    for (int i = 1; i <= 296; ++i)
        lines << (i >= 154 && i <= 172
                      ? QString("Line %1 of a description longer than the page was laid out "
                                "for, each line a little too wide for one row of it.")
                            .arg(i)
                      : QString("text %1").arg(i));
    t.WriteLocale("Long.locale.ztsel.txt", lines);
    t.WriteNumberedLocale("Short", "S", "english");
    TForm1 form;
    form.InitLocale();
    const double pageFont = form.TabSheet4->font().pointSizeF();

    Select(form, 0); // Long
    EXPECT_LT(form.DescLabel->font().pointSizeF(), pageFont);
    EXPECT_GE(form.DescLabel->font().pointSizeF(), kSmallestFittedPointSize);
    ExpectWholeText(form.DescLabel, "long");

    Select(form, 1); // Short: the page's font again
    EXPECT_EQ(form.DescLabel->font().pointSizeF(), pageFont);
    ExpectWholeText(form.DescLabel, "short");
}

TEST(AboutPage, NothingCoversAnythingElse) {
    TestFolders t;
    TForm1 form;
    const QRect page(QPoint(0, 0), form.PageControl1->size());
    const QList<QWidget*> parts =
        form.TabSheet4->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(parts.size(), 8);
    for (int a = 0; a < parts.size(); ++a) {
        EXPECT_TRUE(page.contains(parts[a]->geometry())) << parts[a]->objectName().toStdString();
        for (int b = a + 1; b < parts.size(); ++b)
            EXPECT_FALSE(parts[a]->geometry().intersects(parts[b]->geometry()))
                << parts[a]->objectName().toStdString() << " and "
                << parts[b]->objectName().toStdString();
    }
}

// The multiboot page's captions that run longest show whole in every shipped language: the
// smart-copy switch on up to two lines, the default switch's label on one.
TEST(MultibootCaptions, ShowWholeInEveryShippedLanguage) {
    TestFolders t;
    ShipLanguages(t);
    TForm1 form;
    form.InitLocale();
    ASSERT_GE(form.LinguaComboBox->count(), 2);
    for (int i = 0; i < form.LinguaComboBox->count(); ++i) {
        Select(form, i);
        const std::string language = form.LinguaComboBox->itemText(i).toStdString();
        const QPushButton* b = form.MB_SmartCopy;
        const QFontMetrics fm(b->font());
        const QStringList lines = b->text().split('\n');
        EXPECT_LE(lines.size(), 2) << language;
        EXPECT_EQ(lines.join(' '), form.GetStr(234)) << language;
        EXPECT_EQ(b->toolTip(), form.GetStr(234)) << language;
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), b->width() - 8) << language;
        EXPECT_LE(fm.lineSpacing() * lines.size(), b->height()) << language;
        ExpectWholeText(form.MB_step5, QString::fromStdString(language));
    }
}
