// What the import dialogs share once a workbook is chosen: reading it with the reasons shown, its
// worksheets listed, and its columns offered as check items.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;
namespace wb {
class Workbook;
}

// The open dialog "选择导入文件..." for a text file or a workbook; empty when cancelled.
QString ChooseImportFile(QWidget *parent, bool textFile);

// Reads the chosen file through read (which waits in the dialog's own way and returns false with
// the book's error text, or throws). A file that cannot be read gives "打开文件失败！" with the
// reason, one without worksheets "选择的文件无数据！"; either way fileName is emptied and nothing
// comes back. Otherwise sheets lists the worksheets, the first one chosen, without a change signal.
std::unique_ptr<wb::Workbook> OpenImportWorkbook(const std::function<bool(wb::Workbook &)> &read, QLineEdit *fileName,
                                                 QComboBox *sheets);

// An unchecked item for worksheet column col (0-based), which it carries as its data.
QListWidgetItem *AddColumnItem(QListWidget *list, int col, const QString &text);
