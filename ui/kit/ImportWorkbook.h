// What the import dialogs share once a workbook is chosen: reading it with the reasons shown, its
// worksheets listed, and its columns offered as check items.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;
namespace wb {
class Workbook;
class Worksheet;
}

// The open dialog "选择导入文件..." for a text file or a workbook; empty when cancelled.
QString ChooseImportFile(QWidget *parent, bool textFile);

// Reads a workbook through read (which waits in the dialog's own way and returns false with the
// book's error text, or throws); a failure is shown as "打开文件失败！>>" with the reason and
// nothing comes back.
std::unique_ptr<wb::Workbook> ReadImportWorkbook(const std::function<bool(wb::Workbook &)> &read);

// Reads the chosen file through read (which waits in the dialog's own way and returns false with
// the book's error text, or throws). A file that cannot be read gives "打开文件失败！" with the
// reason, one without worksheets "选择的文件无数据！"; either way fileName is emptied and nothing
// comes back. Otherwise sheets lists the worksheets, the first one chosen, without a change signal.
std::unique_ptr<wb::Workbook> OpenImportWorkbook(const std::function<bool(wb::Workbook &)> &read, QLineEdit *fileName,
                                                 QComboBox *sheets);

// The worksheet the combo box chooses; none without a book or a valid choice.
const wb::Worksheet *ChosenSheet(const wb::Workbook *book, const QComboBox *sheets);

// The worksheet columns (0-based) whose items are checked, in the list's order.
std::vector<int> CheckedColumns(const QListWidget *list);

// An unchecked item for worksheet column col (0-based), which it carries as its data.
QListWidgetItem *AddColumnItem(QListWidget *list, int col, const QString &text);
