// The release program without the DM7020's kernel modules: an NFI image, and a cramfs image
// with a squashfs part for a DM7020, are refused at once with a message naming the missing
// module, before any connection to the box is made.
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

#include "app/dialogs.h"
#include "app/paths.h"
#include "app/tform1.h"
#include "boxsim.h"
#include "flash/embedded.h"

namespace {

std::string Be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

class WithoutModules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ProgramFolderOverride = dir.path() + "/";
        DialogService::ResetTestHook();
        DialogService::Headless = true;
        Form1 = new TForm1();
        for (int i = 0; i < TForm1State::LocaleTextCount; ++i)
            Form1->LocaleTable[size_t(i)] = "t" + std::to_string(i);
        Form1->PcTempDir = dir.path().toStdString() + "/zttmp";
        // Nothing answers there: a connection attempt would end with its own message.
        Form1->IP->setText(QString::fromStdString(BoxSim::UnusedAddress()));
        // What a survey of a DM7020 with a hard disk left.
        Form1->IsDM7020 = true;
        Form1->ModelPrefix = "DM7020 ";
        Form1->MediaPresentHDD = true;
        Form1->HddFreeKb = "900000";
        DialogService::Shown.clear();
    }
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
        ProgramFolderOverride.clear();
        DialogService::ResetTestHook();
    }
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::vector<std::string> Dialogs() {
        std::vector<std::string> out;
        for (const auto& d : DialogService::Shown)
            out.push_back(d.text.toStdString());
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(WithoutModules, NfiImageNamesBlkmtd) {
    if (HasEmbeddedFile("BLKMTD"))
        GTEST_SKIP() << "this build carries blkmtd.ko";
    std::string body = Be32(4) + "unus" + Be32(4) + "load" + Be32(4) +
                       "\x19\x85"
                       "bt" +
                       Be32(4) +
                       "\x19\x85"
                       "rt";
    Form1->DragDropPanel2FileDropped(
        QString::fromStdString(File("a.nfi", Be32(uint32_t(body.size())) + body)));
    const std::vector<std::string> shown = Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("DM7020 nfi image"), std::string::npos);
    EXPECT_NE(shown[1].find("blkmtd.ko"), std::string::npos) << shown[1];
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

TEST_F(WithoutModules, SquashfsImageOnTheDM7020NamesSquashfsKo) {
    if (HasEmbeddedFile("SQUASHFSKO"))
        GTEST_SKIP() << "this build carries squashfs.ko";
    std::string image = std::string(16, 'h') + "Compressed ROMFS";
    image.resize(0x120000, 'c');
    image += "hsqs" + std::string(100, 's');
    Form1->DragDropPanel2FileDropped(QString::fromStdString(File("b.img", image)));
    const std::vector<std::string> shown = Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].rfind("t26 \"b.img\"?\r(cramfs + squashfs", 0), 0u) << shown[0];
    EXPECT_NE(shown[1].find("squashfs.ko"), std::string::npos) << shown[1];
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
}

} // namespace
