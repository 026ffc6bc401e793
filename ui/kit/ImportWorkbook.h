// What the imports and the variable tab share once a workbook is chosen: reading it with the
// reasons shown, its worksheets listed, and its columns offered as check items.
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
namespace ui {
class WorkProgress;
}
namespace wb {
class Workbook;
class Worksheet;
}  // namespace wb

// The open dialog "选择导入文件..." for a text file or a workbook; empty when cancelled.
QString ChooseImportFile(QWidget *parent, bool textFile);

// The program's words for a workbook that cannot be read.
extern const char kWorkbookOpenFailed[];

// Work on the workbook just read, on the same worker under the same progress box.
using WorkbookRows = std::function<void(const wb::Workbook &book, ui::WorkProgress &progress)>;

// The one way a window reads a workbook the user chose (.xlsx or .xls): on a worker under window's
// progress box "正在读取文件，请稍候...", so the window keeps painting; rows, when given, then goes
// through the book there. A file that cannot be read, or an exception out of rows, is shown as
// failedText, ">>" and the reason, and nothing comes back.
std::unique_ptr<wb::Workbook> ReadImportWorkbook(QWidget *window, const QString &path,
                                                 const QString &failedText = QString::fromUtf8(kWorkbookOpenFailed),
                                                 const WorkbookRows &rows = {});

// Reads the chosen file as ReadImportWorkbook does; one without worksheets gives "选择的文件无数据！".
// Either failure empties fileName and gives nothing back. Otherwise sheets lists the worksheets,
// the first one chosen, without a change signal.
std::unique_ptr<wb::Workbook> OpenImportWorkbook(QWidget *window, const QString &path, QLineEdit *fileName,
                                                 QComboBox *sheets);

// The worksheet the combo box chooses; none without a book or a valid choice.
const wb::Worksheet *ChosenSheet(const wb::Workbook *book, const QComboBox *sheets);

// The worksheet columns (0-based) whose items are checked, in the list's order.
std::vector<int> CheckedColumns(const QListWidget *list);

// An unchecked item for worksheet column col (0-based), which it carries as its data.
QListWidgetItem *AddColumnItem(QListWidget *list, int col, const QString &text);
