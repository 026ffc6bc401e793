#include "ui/send/uDialogImportMobileNumber.h"

#include "ui_DlgImportMobileNumber.h"

#include "platform/Workbook.h"
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "store/uMobileNoFilter.h"
#include "ui/kit/CommandState.h"
#include "ui/kit/Guard.h"
#include "ui/kit/ImportWorkbook.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"
#include "ui/kit/WorksheetColumns.h"

#include <QListWidgetItem>
#include <QShowEvent>
#include <QSignalBlocker>

#include <vector>

TDlgImportMobileNumber *DlgImportMobileNumber = nullptr;

namespace {

const QString kImportCaption = QStringLiteral("正在导入手机号码，请稍候...");

// Every distinct line of the caller's list once, as it stands: such lines are not added again.
void seedKnownNumbers(const QStringList &list, QHash<QString, int> &dict)
{
    dict.reserve(list.size());
    for (const QString &line : list)
        dict.insert(line, 1);
}

}  // namespace

TDlgImportMobileNumber::TDlgImportMobileNumber(QWidget *parent)
    : TDialogBase(parent), m_ui(std::make_unique<Ui::DlgImportMobileNumber>())
{
    m_ui->setupUi(this);
    DlgImportMobileNumber = this;
    connect(m_ui->optText, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optTextClick();
            }));
    connect(m_ui->optExcel, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optExcelClick();
            }));
    // Either button of the pair changes optAuto's state.
    connect(m_ui->optAuto, &QRadioButton::toggled, this, ::ui::guarded(this, &TDlgImportMobileNumber::optAutoClick));
    connect(m_ui->suiButton3, &QPushButton::clicked, this,
            ::ui::guarded(this, &TDlgImportMobileNumber::suiButton3Click));
    connect(m_ui->cmbWorkSheets, &QComboBox::currentIndexChanged, this,
            ::ui::guarded(this, &TDlgImportMobileNumber::cmbWorkSheetsChange));
    FormCreate();
}

TDlgImportMobileNumber::~TDlgImportMobileNumber()
{
    if (DlgImportMobileNumber == this)
        DlgImportMobileNumber = nullptr;
}

void TDlgImportMobileNumber::FormCreate()
{
    FListNumber.clear();
    optTextClick();
}

void TDlgImportMobileNumber::SetListNumber(const QStringList &lines)
{
    FListNumber = lines;
    FCallerLines = lines.size();
}

void TDlgImportMobileNumber::showEvent(QShowEvent *event)
{
    // What the list holds when the dialog comes up is the caller's part of it.
    if (!event->spontaneous()) {
        FCallerLines = FListNumber.size();
    }
    QDialog::showEvent(event);
}

QStringList TDlgImportMobileNumber::NewNumbers() const
{
    return FListNumber.mid(FCallerLines);
}

bool TDlgImportMobileNumber::Execute(QStringList &lines)
{
    SetListNumber(lines);
    if (exec() != QDialog::Accepted)
        return false;
    lines = FListNumber;
    return true;
}

void TDlgImportMobileNumber::optTextClick()
{
    m_ui->Notebook1->setCurrentIndex(0);
    m_ui->edtFileName->clear();
}

void TDlgImportMobileNumber::optExcelClick()
{
    m_ui->Notebook1->setCurrentIndex(1);
    m_ui->edtFileName->clear();
    {
        const QSignalBlocker block(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    m_ui->lstCols->clear();
}

void TDlgImportMobileNumber::suiButton3Click()
{
    const QString fileName = ChooseImportFile(this, m_ui->optText->isChecked());
    if (fileName.isEmpty())
        return;
    m_ui->edtFileName->setText(fileName);
    if (m_ui->optText->isChecked())
        return;

    m_ui->lstCols->clear();
    xls = OpenImportWorkbook(this, fileName, m_ui->edtFileName, m_ui->cmbWorkSheets);
    if (!xls)
        return;
    cmbWorkSheetsChange();
}

bool TDlgImportMobileNumber::ReadWorkbook(const QString &fileName)
{
    xls = ReadImportWorkbook(this, fileName);
    return bool(xls);
}

const wb::Worksheet *TDlgImportMobileNumber::SelectedSheet() const
{
    return ChosenSheet(xls.get(), m_ui->cmbWorkSheets);
}

void TDlgImportMobileNumber::cmbWorkSheetsChange()
{
    m_ui->lstCols->clear();
    const wb::Worksheet *sheet = SelectedSheet();
    // An empty sheet has no used columns at all (its bounds are negative).
    if (sheet && sheet->firstCol() >= 0) {
        for (int c = sheet->firstCol(); c <= sheet->lastCol(); ++c) {
            QString text = ColumnLetter(c);
            const QString heading = sheet->cellText(c, 0);
            if (!heading.isEmpty())
                text += QStringLiteral("(") + heading + QStringLiteral(")");
            AddColumnItem(m_ui->lstCols, c, text);
        }
    }
    optAutoClick();
}

void TDlgImportMobileNumber::optAutoClick()
{
    QListWidget *cols = m_ui->lstCols;
    if (m_ui->optAuto->isChecked()) {
        for (int i = 0; i < cols->count(); ++i)
            cols->item(i)->setCheckState(Qt::Checked);
        cols->setEnabled(false);
        return;
    }
    for (int i = 0; i < cols->count(); ++i)
        cols->item(i)->setCheckState(Qt::Unchecked);
    // Offer the first column whose first row under the headings holds a number.
    if (const wb::Worksheet *sheet = SelectedSheet()) {
        for (int i = 0; i < cols->count(); ++i) {
            QStringList found;
            QHash<QString, int> seen;
            TMobileNoFilter::Filter(sheet->cellText(cols->item(i)->data(Qt::UserRole).toInt(), 1), found, seen);
            if (!found.isEmpty()) {
                cols->item(i)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
    cols->setEnabled(true);
}

void TDlgImportMobileNumber::done(int r)
{
    // A running import ends before the window may close.
    if (::ui::commandState().busy())
        return;
    TDialogBase::done(r);
    // A workbook may hold hundreds of megabytes: once closed, the dialog reads it again should it
    // import from it at its next showing.
    if (!isVisible())
        xls.reset();
}

bool TDlgImportMobileNumber::FormCloseQuery()
{
    if (m_ui->edtFileName->text().isEmpty()) {
        MsgWarn(QStringLiteral("请选择要导入的文件！"));
        m_ui->suiButton3->setFocus();
        return false;
    }
    // Every attempt starts from the caller's lines: numbers of a failed attempt are not kept.
    QStringList list = FListNumber.mid(0, FCallerLines);

    bool imported = false;
    try {
        imported = m_ui->optText->isChecked() ? ImportText(list) : ImportWorkbook(list);
    } catch (...) {
        MsgErr(QStringLiteral("导入失败>>") + ::ui::exceptionText(std::current_exception()));
        return false;
    }
    if (!imported)
        return false;
    if (list.isEmpty()) {
        MsgWarn(QStringLiteral("未识别到手机号码！"));
        m_ui->suiButton3->setFocus();
        return false;
    }
    FListNumber = std::move(list);
    return true;
}

bool TDlgImportMobileNumber::ImportText(QStringList &list)
{
    TNimoTextReader reader(m_ui->edtFileName->text());
    const bool opened = ::ui::runWork(
        [&](::ui::WorkProgress &p) {
            const std::function<void()> step = CountedSteps(p);
            if (!reader.OpenBytes())
                return false;
            // Every line of the file through the number filter finds what the line rule finds (a
            // trimmed line of eleven characters taken when it is a number, a longer one searched,
            // a shorter one dropped): no number spans a line end, and an eleven-character line
            // holds one exactly when it is one. A caller's line that is a number is not added
            // again; only such a line can equal a number found.
            const QStringList present = list;
            return TMobileNoFilter::FilterFile(reader, present, list, step);
        },
        ::ui::WorkOptions(this, kImportCaption));
    if (!opened) {
        MsgWarn(QStringLiteral("无法打开文件！"));
        m_ui->suiButton3->setFocus();
        return false;
    }
    return true;
}

bool TDlgImportMobileNumber::ImportWorkbook(QStringList &list)
{
    // The workbook of an earlier showing was dropped when the dialog closed.
    if (!xls && !ReadWorkbook(m_ui->edtFileName->text()))
        return false;
    const wb::Worksheet *sheet = SelectedSheet();
    const std::vector<int> cols = CheckedColumns(m_ui->lstCols);
    if (!sheet || cols.empty()) {
        MsgWarn(QStringLiteral("请选择要导入的列！"));
        if (m_ui->lstCols->isEnabled())
            m_ui->lstCols->setFocus();
        else
            m_ui->cmbWorkSheets->setFocus();
        return false;
    }
    // Row 0 holds the headings and is never imported.
    const int lastRow = sheet->lastRow();
    ::ui::runWork(
        [&](::ui::WorkProgress &p) {
            p.setTotal(qint64(cols.size()) * qMax(lastRow, 0));
            const std::function<void()> step = CountedSteps(p);
            QHash<QString, int> dict;
            seedKnownNumbers(list, dict);
            for (const int c : cols) {
                for (int r = 1; r <= lastRow; ++r) {
                    step();
                    const QString text = TrimText(sheet->cellText(c, r));
                    if (!text.isEmpty())
                        TMobileNoFilter::Filter(text, list, dict);
                }
            }
        },
        ::ui::WorkOptions(this, kImportCaption));
    return true;
}

std::function<void()> TDlgImportMobileNumber::CountedSteps(::ui::WorkProgress &progress) const
{
    if (WorkProbe)
        WorkProbe(0);
    return [this, &progress] {
        progress.advance();
        if (WorkProbe)
            WorkProbe(progress.done());
    };
}
