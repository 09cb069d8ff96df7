// The release program carries every on-box file the image installation uploads, under the
// resource names it asks for; the DM7020's kernel modules only when the build was given them.
#include "flash/embedded.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray Resource(const char* name) {
    QFile f(QString(":/onbox/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsPowerPcProgram(const QByteArray& b) {
    // ELF, 32-bit, big-endian, executable, machine 20 (PowerPC)
    return b.size() > 20 &&
           b.startsWith("\x7f"
                        "ELF\x01\x02") &&
           b[16] == 0 && b[17] == 2 && b[18] == 0 && b[19] == 20;
}

TEST(OnboxResources, ProgramsOfTheImageInstallation) {
    for (const char* name : {"UNC", "LOSETUP", "ZTCP", "NFISPLIT", "SCGO", "RB7020"})
        EXPECT_TRUE(IsPowerPcProgram(Resource(name))) << name;
}

TEST(OnboxResources, ScriptsAndKeyList) {
    for (const char* name : {"UN", "UN2", "NFIUN", "GO"}) {
        QByteArray b = Resource(name);
        EXPECT_TRUE(b.startsWith("#!/bin/sh\n")) << name;
        EXPECT_FALSE(b.contains('\r')) << name;
    }
    QByteArray keys = Resource("SCDATA");
    EXPECT_EQ(keys.split('\n').size(), 41);
    EXPECT_FALSE(keys.endsWith('\n'));
    // the two variants of un differ: one mounts the squashfs part
    EXPECT_TRUE(Resource("UN").contains("squashfs"));
    EXPECT_FALSE(Resource("UN2").contains("squashfs"));
}

TEST(OnboxResources, BootSelectorAndStartupWrapper) {
    const QByteArray selector = Resource("ZTSEL");
    EXPECT_TRUE(IsPowerPcProgram(selector));
    EXPECT_GT(selector.size(), 30000); // the size by which the program tells it is installed
    const QByteArray wrapper = Resource("INIT7020");
    EXPECT_TRUE(wrapper.startsWith("#!")) << wrapper.left(20).toStdString();
    EXPECT_TRUE(wrapper.contains("exec /sbin/init.orig"));
    EXPECT_FALSE(wrapper.contains('\r'));
}

TEST(OnboxResources, KernelModulesOnlyWhenSupplied) {
    EXPECT_EQ(HasEmbeddedFile("BLKMTD"), ZT_EMBEDS_BLKMTD_KO == 1);
    EXPECT_EQ(HasEmbeddedFile("SQUASHFSKO"), ZT_EMBEDS_SQUASHFS_KO == 1);
}

} // namespace
