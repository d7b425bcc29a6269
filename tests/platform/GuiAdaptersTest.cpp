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

TEST(ClipboardSystem, MarksConcealedTextAndCountsEveryChange) {
    tl::ClipboardSystem clipboard;
    const int start = clipboard.changeCount();

    clipboard.write(u"0123abcd"_s, true);
    EXPECT_EQ(clipboard.changeCount(), start + 1);
    EXPECT_EQ(clipboard.text(), u"0123abcd"_s);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(tl::ClipboardSystem::concealedType), "secret"_ba);

    clipboard.write(u"plain"_s, false);
    EXPECT_EQ(clipboard.changeCount(), start + 2);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(tl::ClipboardSystem::concealedType));

    QGuiApplication::clipboard()->setText(u"copied elsewhere"_s); // another writer
    EXPECT_EQ(clipboard.changeCount(), start + 3);

    clipboard.clear();
    EXPECT_EQ(clipboard.changeCount(), start + 4);
    EXPECT_TRUE(clipboard.text().isEmpty());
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
