// The widget-based adapters under the offscreen platform: the system clipboard and the file panels.

#include "Print.h"

#include "support/Await.h"

#include "platform/gui/ClipboardSystem.h"
#include "platform/gui/PanelsDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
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
    announce();
    EXPECT_TRUE(grew(0));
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
