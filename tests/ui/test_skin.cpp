// The skin: the style sheet from the resources and the CJK font.
#include "platform/UserLanguage.h"
#include "ui/kit/NimoImageButton.h"
#include "ui/kit/Skin.h"
#include "ui/kit/UiServices.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

// The style sheet must be the resource's text. The font check is tied to the font database:
// ApplySkin returns true exactly when the CJK family is installed, and only then is it checked as
// the application font.
TEST(Skin, AppliesTheStyleSheetAndTheCjkFont)
{
    // The application-wide sheet and font are saved and put back at the end so later tests in the
    // same process are not styled by this one.
    const QString sheetBefore = qApp->styleSheet();
    const QFont fontBefore = QApplication::font();

    // The resources are registered before main(): nothing had to ask for them.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/forms/skin.qss")));
    const bool fontFound = ApplySkin(*qApp);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QPushButton")));
    EXPECT_EQ(qApp->styleSheet(), SkinStyleSheet());
    const bool installed = QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(fontFound, installed);
    if (installed) {
        EXPECT_EQ(QApplication::font().family(), QStringLiteral("Noto Sans CJK SC"));
    }

    qApp->setStyleSheet(sheetBefore);
    QApplication::setFont(fontBefore);
}

TEST(Skin, PickersShowFixedDateAndTimeFormatsWhateverTheLocale)
{
    SetDateTimeFormats(*qApp);
    SetDateTimeFormats(*qApp);  // once is enough; twice changes nothing
    // The default locale is restored after the loop, since setDefault changes it for the whole
    // process.
    const QLocale before;
    for (const QLocale &loc : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)}) {
        QLocale::setDefault(loc);
        // Month, day, hour, minute and second all have one digit, so each expected text shows that
        // every field is zero-padded.
        const QDateTime when(QDate(2026, 3, 7), QTime(8, 5, 9));
        QDateEdit date(when.date());
        QTimeEdit time(when.time());
        QDateTimeEdit both(when);
        QDateEdit month(when.date());
        month.setDisplayFormat(QStringLiteral("yyyy年MM月"));
        // Each editor is polished before its text is read, as it would be when shown.
        for (QWidget *w : std::initializer_list<QWidget *>{&date, &time, &both, &month})
            w->ensurePolished();
        EXPECT_EQ(date.text(), QStringLiteral("2026-03-07"));
        EXPECT_EQ(time.text(), QStringLiteral("08:05:09"));
        EXPECT_EQ(both.text(), QStringLiteral("2026-03-07 08:05:09"));
        // A display format set on the widget itself is kept, not replaced by the fixed one.
        EXPECT_EQ(month.text(), QStringLiteral("2026年03月"));
    }
    QLocale::setDefault(before);
}

// Under the skin the image button's three bevels still look different.
TEST(Skin, ImageButtonBevelsShowUnderTheSkin)
{
    const QString sheetBefore = qApp->styleSheet();
    ApplySkin(*qApp);
    TNimoImageButton button;
    button.resize(64, 50);
    QPixmap p(32, 32);
    p.fill(Qt::darkCyan);
    button.setPicture(p);
    button.setText(QStringLiteral("更新余量"));
    button.show();

    // Three grabs are taken: at rest, after an enter event and with the left button held. All
    // three pairs must differ.
    const QImage flat = button.grab().toImage();
    // The enter event is sent directly, so the hover state does not depend on where the real
    // cursor is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    const QImage raised = button.grab().toImage();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    const QImage lowered = button.grab().toImage();
    // The release ends the press so no pressed state is left on the button.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));

    EXPECT_NE(flat, raised);
    EXPECT_NE(raised, lowered);
    EXPECT_NE(flat, lowered);
    qApp->setStyleSheet(sheetBefore);
}

TEST(Skin, StandardDialogsSpeakChineseAfterTheStartUpsSetup)
{
    // The second call must also report success.
    ASSERT_TRUE(UseChineseLanguage(*qApp));
    EXPECT_TRUE(UseChineseLanguage(*qApp));  // a second call keeps the one translator
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // Only a change from the English text is required here, not a particular wording.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    // The file chooser's columns: a folder's kind and a file's date in the user's language.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("文件夹"));
    // The default locale itself must have become Chinese, not only the translator.
    EXPECT_EQ(QLocale().monthName(12, QLocale::ShortFormat), QStringLiteral("12月"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

// Every file dialog of the program: the dates and sizes of its list in Chinese whatever the
// system's locale, and its columns wide enough for their headings and contents.
TEST(Skin, FileDialogsShowChineseDatesAndSizesInWholeColumns)
{
    ASSERT_TRUE(UseChineseLanguage(*qApp));
    // QTemporaryDir removes the directory and the file when the test ends.
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("号码.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("13800138000\r\n13900139000");  // 24 bytes
    }
    // The file's own modification time, formatted below, is what the date column must show.
    const QDateTime modified = QFileInfo(dir.filePath(QStringLiteral("号码.txt"))).lastModified();
    QStringList row;
    QStringList cut;
    // getOpenFileName blocks in a modal loop, so a 20 ms timer running inside that loop inspects
    // the dialog. It keeps waiting until the list view named "treeView" has a row, because the
    // directory is filled in after the dialog opens. Then it stops and deletes itself.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *list = dialog ? dialog->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
        if (!list || !list->model() || list->model()->rowCount(list->rootIndex()) < 1)
            return;
        timer->stop();
        timer->deleteLater();
        QAbstractItemModel *model = list->model();
        QHeaderView *header = list->header();
        // For each column the first row's text is kept. Every column after the first counts as cut
        // when its width is below the larger of its header hint and its content hint.
        for (int c = 0; c < model->columnCount(list->rootIndex()); ++c) {
            const QString text = model->index(0, c, list->rootIndex()).data().toString();
            row << text;
            const int need =
                qMax(header->sectionSizeHint(c), static_cast<QAbstractItemView *>(list)->sizeHintForColumn(c));
            if (c > 0 && header->sectionSize(c) < need)
                cut << model->headerData(c, Qt::Horizontal).toString();
        }
        // Rejecting makes getOpenFileName return an empty string, which is checked below.
        dialog->reject();
    });
    timer->start();
    ui::FileDialogRequest request;
    request.title = QStringLiteral("选择文件");
    request.directory = dir.path();
    EXPECT_EQ(ui::fileDialogs().getOpenFileName(nullptr, request), QString());
    // The four columns are name, size, type and date; the type column's text is not compared.
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0], QStringLiteral("号码.txt"));
    EXPECT_EQ(row[1], QStringLiteral("24 字节"));
    // The expected date is formatted with an explicit Chinese, China locale, so the check holds
    // whatever the system locale is.
    EXPECT_EQ(row[3], QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char(',')).toStdString();
}
