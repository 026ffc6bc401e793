/*
 * Reads a chosen workbook on a worker under a progress box, lists its worksheets in a combo box,
 * and handles worksheet columns as checkable list items. OpenImportWorkbook builds on
 * ReadImportWorkbook, and ChosenSheet reads the combo box's choice back. CheckedColumns reads back
 * the column numbers that AddColumnItem stores under Qt::UserRole.
 */
#include "ui/kit/ImportWorkbook.h"

#include "platform/Workbook.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include <exception>

QString ChooseImportFile(QWidget *parent, bool textFile)
{
    ::ui::FileDialogRequest request;
    request.title = QStringLiteral("选择导入文件...");
    request.filter = textFile ? QStringLiteral("文本文件(*.txt)") : QStringLiteral("Excel文件(*.xls *.xlsx)");
    return ::ui::fileDialogs().getOpenFileName(parent, request);
}

const char kWorkbookOpenFailed[] = "打开文件失败！";

std::unique_ptr<wb::Workbook> ReadImportWorkbook(QWidget *window, const QString &path, const QString &failedText,
                                                 const WorkbookRows &rows)
{
    auto book = std::make_unique<wb::Workbook>();
    QString error;
    try {
        wb::Workbook *target = book.get();
        // The worker gets a plain pointer; the book stays owned here and is handed back only on
        // success, and a failed read's reason is then taken from errorText.
        const auto read = [target, &path, &rows](::ui::WorkProgress &progress) {
            if (!target->read(path))
                return false;
            if (rows)
                rows(*target, progress);
            return true;
        };
        if (::ui::runWork(read, ::ui::WorkOptions(window, QStringLiteral("正在读取文件，请稍候..."))))
            return book;
        error = book->errorText();
    } catch (...) {
        // Any exception reaching here is shown with the same failedText prefix as a failed read.
        error = ::ui::exceptionText(std::current_exception());
    }
    MsgErr(failedText + QStringLiteral(">>") + error);
    return nullptr;
}

std::unique_ptr<wb::Workbook> OpenImportWorkbook(QWidget *window, const QString &path, QLineEdit *fileName,
                                                 QComboBox *sheets)
{
    {
        // The old list is cleared silently first, so no stale sheet stays if the read fails and no
        // handler reacts to the clearing.
        const QSignalBlocker block(sheets);
        sheets->clear();
    }
    auto book = ReadImportWorkbook(window, path);
    if (!book) {
        fileName->clear();
        return nullptr;
    }
    if (book->sheetCount() == 0) {
        MsgInfo(QStringLiteral("选择的文件无数据！"));
        fileName->clear();
        return nullptr;
    }
    const QSignalBlocker block(sheets);
    for (int i = 0; i < book->sheetCount(); ++i)
        sheets->addItem(book->sheet(i).name());
    // Under the blocker, choosing the first sheet sends no change signal, so the caller has to
    // load it itself.
    sheets->setCurrentIndex(0);
    return book;
}

const wb::Worksheet *ChosenSheet(const wb::Workbook *book, const QComboBox *sheets)
{
    const int index = sheets->currentIndex();
    // Covers no book, no selection (-1), and a combo box that lists more sheets than the book has.
    if (!book || index < 0 || index >= book->sheetCount())
        return nullptr;
    return &book->sheet(index);
}

std::vector<int> CheckedColumns(const QListWidget *list)
{
    std::vector<int> cols;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            cols.push_back(list->item(i)->data(Qt::UserRole).toInt());
    return cols;
}

QListWidgetItem *AddColumnItem(QListWidget *list, int col, const QString &text)
{
    auto *item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, col);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}
