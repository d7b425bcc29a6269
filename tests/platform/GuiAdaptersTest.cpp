// SPDX-License-Identifier: GPL-3.0-or-later
// The widget-based adapters under the offscreen platform: the system clipboard and the file panels.

#include "Child.h"
#include "Print.h"

#include "support/Await.h"

#include "platform/ClipboardSystem.h"
#include "platform/gui/PanelsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using tl::test::Running;

namespace {

TEST(ClipboardSystem, ConcealedTextCarriesBothMarkers) {
    tl::ClipboardSystem clipboard;
    clipboard.write(u"0123abcd"_s, true);
    EXPECT_EQ(clipboard.text(), u"0123abcd"_s);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), u"0123abcd"_s);
    EXPECT_EQ(data->data(u"x-kde-passwordManagerHint"_s), "secret"_ba);
    EXPECT_TRUE(data->hasFormat(u"org.nspasteboard.ConcealedType"_s));

    clipboard.write(u"plain"_s, false);
    data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), u"plain"_s);
    EXPECT_FALSE(data->hasFormat(u"x-kde-passwordManagerHint"_s));
    EXPECT_FALSE(data->hasFormat(u"org.nspasteboard.ConcealedType"_s));
    clipboard.clear();
}

// The count grows once per new content, however often the platform announces it (under X11 a clear
// arrives twice), and for every content another application puts there.
TEST(ClipboardSystem, CountsChangesNotAnnouncements) {
    tl::ClipboardSystem clipboard;
    QClipboard *system = QGuiApplication::clipboard();
    const auto announce = [system] { Q_EMIT system->dataChanged(); };
    int count = clipboard.changeCount();
    const auto grew = [&](int by) {
        const int now = clipboard.changeCount();
        const bool ok = now == count + by;
        count = now;
        return ok;
    };

    clipboard.write(u"key"_s, true);
    EXPECT_TRUE(grew(1));
    announce(); // a late notice of our own write
    EXPECT_TRUE(grew(0));
    clipboard.write(u"key"_s, true); // the same text again is a new copy
    EXPECT_TRUE(grew(1));
    clipboard.clear();
    EXPECT_TRUE(grew(1));
    announce(); // the second notice of one clear
    announce();
    EXPECT_TRUE(grew(0));
    EXPECT_TRUE(clipboard.text().isEmpty());

    system->setText(u"copied elsewhere"_s); // another writer
    EXPECT_TRUE(grew(1));
    system->setText(u"copied elsewhere"_s); // and again: it cannot be told from the first
    EXPECT_TRUE(grew(1));
    clipboard.write(u"key"_s, true);
    EXPECT_TRUE(grew(1));
    system->clear(); // cleared by someone else
    EXPECT_TRUE(grew(1));
}

// Under X11 with real other applications: run on Xvfb by ClipboardSystem.OnX11, skipped elsewhere.
class ClipboardOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs X11 (ClipboardSystem.OnX11 runs it under Xvfb)";
    }
    // Lets the X server's notices of a change arrive.
    static void settle() {
        tl::test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    // The test binary again, as another application on the display.
    static std::unique_ptr<QProcess> other(const QString &mode) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(tl::test::childVariable, mode);
        child->setProcessEnvironment(environment);
        child->start(QCoreApplication::applicationFilePath(), {});
        return child;
    }
    // What the other application printed once it ended (the event loop turns meanwhile: our process
    // answers its questions about the clipboard we own).
    static QString finished(QProcess &child) {
        tl::test::spinUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
        return QString::fromUtf8(child.readAllStandardOutput());
    }
};

TEST_F(ClipboardOnX11, OtherApplicationsSeeTheMarkersAndNoSelection) {
    tl::ClipboardSystem clipboard;
    clipboard.write(u"0123abcd"_s, true);
    settle();
    auto look = other(u"clipboard-look"_s);
    const QString seen = finished(*look);
    EXPECT_TRUE(seen.contains(u"text=0123abcd\n"_s)) << seen.toStdString();
    EXPECT_TRUE(seen.contains(u"hint=secret\n"_s)) << seen.toStdString();
    EXPECT_TRUE(seen.contains(u"org.nspasteboard.ConcealedType"_s)) << seen.toStdString();
    EXPECT_FALSE(seen.contains(u"selection=0123abcd"_s)) << "never the primary selection";
    clipboard.clear();
    settle();
}

TEST_F(ClipboardOnX11, OneChangeCountsOnceAndAnotherApplicationsCopyCounts) {
    tl::ClipboardSystem clipboard;
    int notices = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &clipboard, [&] { ++notices; });
    clipboard.write(u"key"_s, true);
    settle();
    const int copied = clipboard.changeCount();

    notices = 0;
    clipboard.clear();
    settle();
    EXPECT_EQ(clipboard.changeCount(), copied + 1) << notices << " notices of one clear";
    EXPECT_TRUE(clipboard.text().isEmpty());

    auto copier = other(u"clipboard-copy"_s);
    ASSERT_TRUE(copier->waitForReadyRead(20000));
    EXPECT_TRUE(tl::test::spinUntil([&] { return clipboard.changeCount() > copied + 1; }, std::chrono::seconds(5)));
    settle();
    EXPECT_EQ(clipboard.changeCount(), copied + 2);
    EXPECT_EQ(clipboard.text(), u"from another application"_s);
    copier->kill();
    copier->waitForFinished();
}

QFileDialog *openDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(PanelsDialog, SaveShowsTheMessageAndSuggestedName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    tl::PanelsDialog panels;
    Running<std::optional<QString>> running(panels.save({u"context.md"_s, u"This creates an unencrypted file."_s}));
    ASSERT_TRUE(tl::test::spinUntil([] { return openDialog() != nullptr; }));
    QFileDialog *dialog = openDialog();
    auto *message = dialog->findChild<QLabel *>(u"panelMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), u"This creates an unencrypted file."_s);
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), u"context.md"_s);

    dialog->setDirectory(folder.path());
    dialog->selectFile(folder.filePath(u"context.md"_s));
    static_cast<QDialog *>(dialog)->accept(); // the Save button
    ASSERT_TRUE(running.finish());
    ASSERT_TRUE(running.outcome().value.has_value());
    EXPECT_EQ(*running.outcome().value, std::optional<QString>(folder.filePath(u"context.md"_s)));
    EXPECT_FALSE(QFile::exists(folder.filePath(u"context.md"_s))); // the panel writes nothing
}

// A save never replaces a file, so choosing an existing one is not met with an offer to replace it:
// the name is given back, and the write that follows refuses it with its own message.
TEST(PanelsDialog, AnExistingFileIsGivenBackWithoutAnOfferToReplaceIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(u"context.md"_s);
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::NewOnly));
        file.write("kept");
    }
    tl::PanelsDialog panels;
    Running<std::optional<QString>> running(panels.save({u"context.md"_s, QString()}));
    ASSERT_TRUE(tl::test::spinUntil([] { return openDialog() != nullptr; }));
    QFileDialog *dialog = openDialog();
    // Without the option, accepting would stop on a modal question.
    ASSERT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    dialog->setDirectory(folder.path());
    dialog->selectFile(existing);
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(running.finish());
    EXPECT_EQ(*running.outcome().value, std::optional<QString>(existing));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
}

TEST(PanelsDialog, CancelledOpenGivesNothing) {
    tl::PanelsDialog panels;
    Running<std::optional<QString>> running(panels.open({false, {u"Markdown or text (*.md *.txt)"_s}}));
    ASSERT_TRUE(tl::test::spinUntil([] { return openDialog() != nullptr; }));
    EXPECT_EQ(openDialog()->nameFilters(), QStringList{u"Markdown or text (*.md *.txt)"_s});
    openDialog()->reject();
    ASSERT_TRUE(running.finish());
    EXPECT_EQ(*running.outcome().value, std::nullopt);
}

} // namespace
