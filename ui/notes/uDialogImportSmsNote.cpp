/*
 * Imports SMS texts from a text file or from chosen columns of a workbook sheet into FListSmsNote.
 * The radio buttons switch the page and clear the chosen file. Opening a workbook fills the sheet
 * list, and each sheet change relists its columns. On OK, FormCloseQuery reads the file again and
 * refuses to close when nothing was chosen, read or found.
 */
#include "ui/notes/uDialogImportSmsNote.h"

#include "ui_DlgImportSmsNote.h"

#include "platform/Workbook.h"
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "ui/kit/Guard.h"
#include "ui/kit/ImportWorkbook.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"
#include "ui/kit/WorksheetColumns.h"

#include <QSignalBlocker>

#include <vector>

TDlgImportSmsNote::TDlgImportSmsNote(QWidget *parent)
    : TDialogBase(parent), m_ui(std::make_unique<Ui::DlgImportSmsNote>())
{
    m_ui->setupUi(this);
    connect(m_ui->optText, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optTextClick();
            }));
    connect(m_ui->optExcel, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optExcelClick();
            }));
    connect(m_ui->btnSelectFile, &QPushButton::clicked, this,
            ::ui::guarded(this, &TDlgImportSmsNote::btnSelectFileClick));
    connect(m_ui->cmbWorkSheets, &QComboBox::currentIndexChanged, this,
            ::ui::guarded(this, &TDlgImportSmsNote::cmbWorkSheetsChange));
    connect(m_ui->chkFirstRow, &QCheckBox::toggled, this, ::ui::guarded(this, &TDlgImportSmsNote::chkFirstRowClick));
    // The first sheet row read: 1 when chkFirstRow is checked, 0 when not.
    FFirstRow = 1;
    optTextClick();
}

TDlgImportSmsNote::~TDlgImportSmsNote() = default;

void TDlgImportSmsNote::optTextClick()
{
    m_ui->Notebook1->setCurrentIndex(0);
    m_ui->edtFileName->clear();
    m_ui->chkFirstRow->hide();
}

void TDlgImportSmsNote::optExcelClick()
{
    m_ui->Notebook1->setCurrentIndex(1);
    m_ui->edtFileName->clear();
    m_ui->chkFirstRow->show();
    {
        // Blocked, so clearing the list doesn't fire currentIndexChanged and relist columns during
        // the switch.
        const QSignalBlocker block(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    m_ui->lstCols->clear();
}

void TDlgImportSmsNote::chkFirstRowClick()
{
    FFirstRow = m_ui->chkFirstRow->isChecked() ? 1 : 0;
}

void TDlgImportSmsNote::btnSelectFileClick()
{
    const QString fileName = ChooseImportFile(this, m_ui->optText->isChecked());
    if (fileName.isEmpty())
        return;
    m_ui->edtFileName->setText(fileName);
    if (m_ui->optText->isChecked())
        return;

    m_ui->lstCols->clear();
    xls = OpenImportWorkbook(this, fileName, m_ui->edtFileName, m_ui->cmbWorkSheets);
    // A workbook that failed to open leaves the column list empty.
    if (!xls)
        return;
    // Lists the columns of the sheet now selected, then checks each of them.
    cmbWorkSheetsChange();
    for (int i = 0; i < m_ui->lstCols->count(); ++i)
        m_ui->lstCols->item(i)->setCheckState(Qt::Checked);
}

const wb::Worksheet *TDlgImportSmsNote::SelectedSheet() const
{
    return ChosenSheet(xls.get(), m_ui->cmbWorkSheets);
}

void TDlgImportSmsNote::cmbWorkSheetsChange()
{
    m_ui->lstCols->clear();
    const wb::Worksheet *sheet = SelectedSheet();
    // A negative firstCol marks a sheet with no columns.
    if (!sheet || sheet->firstCol() < 0)
        return;
    for (int c = sheet->firstCol(); c <= sheet->lastCol(); ++c) {
        // Column 0 is listed as "A" and column 26 as "[".
        AddColumnItem(m_ui->lstCols, c, ColumnLetter(c));
    }
}

bool TDlgImportSmsNote::FormCloseQuery()
{
    if (m_ui->edtFileName->text().isEmpty()) {
        MsgWarn(QStringLiteral("请选择要导入的文件！"));
        m_ui->btnSelectFile->setFocus();
        return false;
    }
    // Every OK reads the file afresh: texts of an attempt that failed are not kept.
    FListSmsNote.clear();
    m_linesCut = 0;
    QStringList list;
    // The list is filled by the reader and only handed to FListSmsNote when reading succeeded and
    // found texts.
    const bool read = m_ui->optText->isChecked() ? ReadText(list) : ReadWorkbook(list);
    if (!read)
        return false;
    if (list.isEmpty()) {
        MsgWarn(QStringLiteral("没有找到短信用语！"));
        return false;
    }
    FListSmsNote = std::move(list);
    return true;
}

bool TDlgImportSmsNote::ReadText(QStringList &list)
{
    TNimoTextReader reader(m_ui->edtFileName->text());
    // Reads on a worker with input held; list and m_linesCut are written there and read only after
    // runWork returns.
    const bool opened = ::ui::runWork(
        [&] {
            if (!reader.Open())
                return false;
            bool isend = false;
            // Reads at least once; isend is set by the reader, and lines that are blank after
            // trimming are skipped.
            do {
                const QString line = TrimText(reader.ReadLine(isend));
                if (!line.isEmpty())
                    list.append(line);
            } while (!isend);
            m_linesCut = reader.LinesCut();
            return true;
        },
        this);
    if (!opened) {
        MsgWarn(QStringLiteral("无法打开文件！"));
        return false;
    }
    return true;
}

bool TDlgImportSmsNote::ReadWorkbook(QStringList &list)
{
    const wb::Worksheet *sheet = SelectedSheet();
    const std::vector<int> cols = CheckedColumns(m_ui->lstCols);
    if (!sheet || cols.empty()) {
        MsgWarn(QStringLiteral("请选择要导入的列！"));
        m_ui->lstCols->setFocus();
        return false;
    }
    const WaitCursor wait;
    // Column after column, top to bottom.
    for (const int c : cols) {
        // With columns A and C checked, all of A is read row by row, then all of C, each from
        // FFirstRow down to lastRow.
        for (int r = FFirstRow; r <= sheet->lastRow(); ++r) {
            const QString text = TrimText(sheet->cellText(c, r));
            if (!text.isEmpty())
                list.append(text);
        }
    }
    return true;
}
