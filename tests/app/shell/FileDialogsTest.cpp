// The file dialogs are the desktop's own where it offers one; here, under the offscreen platform,
// none is, and Qt's built-in dialog takes their place with its details readable.
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/shell/FileDialogs.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

TEST(FileDialogs, TheBuiltInDialogShowsSizeTypeAndDateWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"IMG_0412.jpg", "a photo with a rather long file name.jpeg", "notes"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(123456, 'x'));
    }
    // The size the dialog opens at in a window at scale 1.5 on a 1440 x 900 screen.
    for (const QSize size : {QSize(632, 408), QSize(900, 560)}) {
        QWidget window;
        window.resize(1000, 680);
        window.show();
        auto* dialog = new QFileDialog(&window, QStringLiteral("Choose Folder"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setDirectory(folder.path());
        dialog->setViewMode(QFileDialog::Detail);
        openFileDialog(dialog);
        dialog->resize(size);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(details) << "no built-in dialog";
        const QModelIndex root = details->rootIndex();
        ASSERT_TRUE(waitFor([&] { return details->model()->rowCount(root) == 3; }, 10000));
        QCoreApplication::processEvents();
        for (int row = 0; row < 3; ++row)
            for (int column = 1; column < details->header()->count(); ++column) {
                const QModelIndex cell = details->model()->index(row, column, root);
                const QString text = cell.data().toString();
                EXPECT_GE(details->columnWidth(column), details->fontMetrics().horizontalAdvance(text))
                    << size.width() << " column " << column << ": " << text.toStdString();
            }
        EXPECT_GE(details->columnWidth(0), 100) << size.width();
        dialog->close();
    }
}

}  // namespace
