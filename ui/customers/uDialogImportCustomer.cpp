/*
 * Runs the customer import dialog. A radio choice sets the layout, the picked file is loaded as
 * workbook sheets or text lines, and the preview grid shows the first data rows of each shown
 * field at its column. In the custom layout, a grid of combo boxes maps each shown field to a
 * worksheet column. Each pick is checked and stored in the database at once, and headings that
 * equal a field title are mapped automatically. FStartRow (0 or 1) tells every step whether row 0
 * holds headings. The import runs through ui::runWork with m_importing set, and done and
 * closeEvent hold back close requests until it ends.
 */
#include "ui/customers/uDialogImportCustomer.h"

#include "ui_DlgImportCustomer.h"

#include "platform/Workbook.h"
#include "platform/uNimoTextReader.h"
#include "store/Common.h"
#include "store/uDataModule.h"
#include "store/uNimoStringList.h"
#include "ui/kit/Guard.h"
#include "ui/kit/ImportWorkbook.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/WaitCursor.h"
#include "ui/kit/Work.h"
#include "ui/kit/WorksheetColumns.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextOption>
#include <QTimer>

TDlgImportCustomer *DlgImportCustomer = nullptr;

namespace {

// The preview always has this many rows. ShowPreview does nothing until LoadFieldTitles has
// created them.
constexpr int kPreviewRows = 3;

// Picks the column letter a field is read from: the fixed letters of the standard layouts, or the
// letter the user mapped in the custom layout.
QString letterOf(const TCustomerField &f, TImportLayout layout)
{
    switch (layout) {
    case TImportLayout::StdExcel:
        return f.StdExcelColumn;
    case TImportLayout::StdText:
        return f.StdTextColumn;
    case TImportLayout::Custom:
        break;
    }
    return f.ExcelColumn;
}

// Only the first character counts: "A" gives 0 and "C" gives 2. An empty letter gives -1, which
// callers treat as unmapped.
int columnOfLetter(const QString &letter)
{
    return letter.isEmpty() ? -1 : int(letter.at(0).unicode()) - 65;
}

// The sample file of the standard layouts: the heading row of columns A to I, then two customers.
const QVector<QStringList> &sampleRows()
{
    static const QVector<QStringList> rows{
        {"手机号码", "姓名", "称呼", "工作单位", "固定电话", "QQ", "生日", "地址", "备注"},
        {"13800138000", "张三", "张先生", "星海科技", "010-88886666", "12345678", "1980-05-17", "北京", "老客户"},
        {"13912345678", "李四", "李女士", "云帆贸易", "021-66668888", "87654321", "1985-11-02", "上海", "VIP"},
    };
    return rows;
}

QString sampleText(const QVector<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &r : rows)
        lines << r.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}

QFont sampleFont(const QWidget *w)
{
    QFont font = w->font();
    font.setPointSize(8);
    return font;
}

// The sample as a worksheet shows it: column letters on top, row numbers on the left.
QPixmap sheetPicture(const QWidget *w)
{
    const QVector<QStringList> &rows = sampleRows();
    const QFontMetrics fm(sampleFont(w));
    // numbers is the width of the row-number column: room for two digits plus padding on both
    // sides.
    const int pad = 4, rowHeight = fm.height() + 4, numbers = fm.horizontalAdvance(QStringLiteral("00")) + 2 * pad;
    QVector<int> widths;
    for (int c = 0; c < rows[0].size(); ++c) {
        // Each column takes the width of its widest cell, at least that of "AAA", plus padding on
        // both sides.
        int wmax = fm.horizontalAdvance(QStringLiteral("AAA"));
        for (const QStringList &r : rows)
            wmax = qMax(wmax, fm.horizontalAdvance(r[c]));
        widths << wmax + 2 * pad;
    }
    int width = numbers;
    for (int cw : std::as_const(widths))
        width += cw;
    // One extra pixel each way keeps the right and bottom border lines inside the pixmap. The
    // height holds the letter row plus one row per sample row.
    QPixmap pix(width + 1, rowHeight * int(rows.size() + 1) + 1);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setFont(sampleFont(w));
    const QColor heading(0xe8, 0xe8, 0xe8), line(0xb0, 0xb0, 0xb0);
    // Grey bands for the letter row across the top and the number column down the left, drawn
    // before the cells so the cell borders lie over them.
    p.fillRect(0, 0, width, rowHeight, heading);
    p.fillRect(0, 0, numbers, pix.height(), heading);
    // Draws the cell border, then the text inset by pad and centred vertically.
    auto cell = [&](int x, int y, int cw, const QString &text, Qt::Alignment align) {
        p.setPen(line);
        p.drawRect(x, y, cw, rowHeight);
        p.setPen(Qt::black);
        p.drawText(QRect(x + pad, y, cw - 2 * pad, rowHeight), int(align | Qt::AlignVCenter), text);
    };
    cell(0, 0, numbers, QString(), Qt::AlignCenter);
    int x = numbers;
    for (int c = 0; c < widths.size(); ++c) {
        cell(x, 0, widths[c], QString(QChar(65 + c)), Qt::AlignHCenter);
        for (int r = 0; r < rows.size(); ++r)
            cell(x, rowHeight * (r + 1), widths[c], rows[r][c], Qt::AlignLeft);
        x += widths[c];
    }
    for (int r = 0; r < rows.size(); ++r)
        cell(0, rowHeight * (r + 1), numbers, QString::number(r + 1), Qt::AlignHCenter);
    return pix;
}

// The same sample as a text file in a plain editor: its title bar, then the lines with their tabs.
QPixmap textPicture(const QWidget *w)
{
    const QFontMetrics fm(sampleFont(w));
    QTextOption option;
    // Tab stops every four digit widths. The same distance goes to boundingRect below, so the
    // measured size fits the drawn text.
    option.setTabStopDistance(fm.horizontalAdvance(QLatin1Char('0')) * 4);
    option.setWrapMode(QTextOption::NoWrap);
    const QString text = sampleText(sampleRows());
    // Measured with tabs expanded inside a rectangle far larger than the sample, so the bounds are
    // the text's own size and set the pixmap's size.
    const QRectF bounds =
        fm.boundingRect(QRect(0, 0, 4000, 400), Qt::TextExpandTabs, text, int(option.tabStopDistance()), nullptr);
    const int pad = 6, title = fm.height() + 6;
    QPixmap pix(int(bounds.width()) + 2 * pad + 1, title + int(bounds.height()) + 2 * pad + 1);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setFont(sampleFont(w));
    p.fillRect(0, 0, pix.width(), title, QColor(0xe8, 0xe8, 0xe8));
    p.setPen(Qt::black);
    p.drawText(QRect(pad, 0, pix.width() - 2 * pad, title), Qt::AlignVCenter, QStringLiteral("客户资料.txt"));
    p.drawText(QRectF(pad, title + pad, bounds.width() + 1, bounds.height()), text, option);
    p.setPen(QColor(0xb0, 0xb0, 0xb0));
    p.drawRect(0, 0, pix.width() - 1, pix.height() - 1);
    p.drawLine(0, title, pix.width(), title);
    return pix;
}

}  // namespace

TDlgImportCustomer::TDlgImportCustomer(QWidget *parent)
    : TLongLivedDialog(DlgImportCustomer, parent), m_ui(std::make_unique<Ui::DlgImportCustomer>()),
      UniQuery1(std::make_unique<db::Query>(&DataModule1->UniConnection1)), XLS(std::make_unique<wb::Workbook>())
{
    registerInstance(this);
    m_ui->setupUi(this);
    // Column 0 holds the field title and column 1 a combo box as its cell widget. Editing is off,
    // because choices go only through the combo boxes.
    m_ui->DBGridEh1->setColumnCount(2);
    m_ui->DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("Excel对应列")});
    m_ui->DBGridEh1->setColumnWidth(0, 200);
    m_ui->DBGridEh1->setColumnWidth(1, 160);
    m_ui->DBGridEh1->verticalHeader()->hide();
    m_ui->DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The samples as pictures, and as text for whoever cannot see them.
    QStringList letters;
    for (int c = 0; c < sampleRows()[0].size(); ++c)
        letters << QString(QChar(65 + c));
    m_ui->imgExcelSample->setPixmap(sheetPicture(this));
    m_ui->imgExcelSample->setAccessibleDescription(letters.join(QLatin1Char('\t')) + QLatin1Char('\n') +
                                                   sampleText(sampleRows()));
    m_ui->imgTextSample->setPixmap(textPicture(this));
    m_ui->imgTextSample->setAccessibleDescription(sampleText(sampleRows()));

    // toggled also fires for the button being switched off. Acting only when on means each layout
    // change runs one handler. optExcel and optText share optExcelClick, whose argument picks the
    // text sample page.
    connect(m_ui->optExcel, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optExcelClick(false);
            }));
    connect(m_ui->optText, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optExcelClick(true);
            }));
    connect(m_ui->optCustom, &QRadioButton::toggled, this, ::ui::guarded([this](bool on) {
                if (on)
                    optCustomClick();
            }));
    connect(m_ui->btnSelectFile, &QPushButton::clicked, this,
            ::ui::guarded(this, &TDlgImportCustomer::btnSelectFileClick));
    connect(m_ui->chkFirstRow, &QCheckBox::toggled, this, ::ui::guarded(this, &TDlgImportCustomer::chkFirstRowClick));
    // Elsewhere this combo is cleared and filled under a QSignalBlocker, so that only a real
    // selection rebuilds the mapping.
    connect(m_ui->cmbWorkSheets, &QComboBox::currentIndexChanged, this,
            ::ui::guarded(this, &TDlgImportCustomer::cmbWorkSheetsChange));
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->suiButton2, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgImportCustomer::~TDlgImportCustomer() = default;

// Any state other than text or custom counts as the standard workbook layout.
TImportLayout TDlgImportCustomer::Layout() const
{
    if (m_ui->optText->isChecked())
        return TImportLayout::StdText;
    return m_ui->optCustom->isChecked() ? TImportLayout::Custom : TImportLayout::StdExcel;
}

// The standard layouts always read the first sheet, while the custom layout reads the sheet chosen
// in the combo box. Returns null when no workbook is loaded or the index is -1 (an empty combo).
const wb::Worksheet *TDlgImportCustomer::SelectedSheet() const
{
    if (XLS->sheetCount() == 0)
        return nullptr;
    const int index = Layout() == TImportLayout::Custom ? m_ui->cmbWorkSheets->currentIndex() : 0;
    return index >= 0 && index < XLS->sheetCount() ? &XLS->sheet(index) : nullptr;
}

// Returns the first row whose field title matches, or null when no shown field has that title.
QComboBox *TDlgImportCustomer::MappingOf(const QString &title) const
{
    for (int r = 0; r < m_mapping.size(); ++r)
        if (m_mapping[r].Title == title)
            return qobject_cast<QComboBox *>(m_ui->DBGridEh1->cellWidget(r, 1));
    return nullptr;
}

// ---- showing and layouts

void TDlgImportCustomer::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a window is restored.
    // Only a show made by the program resets the dialog.
    if (!event->spontaneous())
        ::ui::runGuarded([this] { FormShow(); });
}

void TDlgImportCustomer::FormShow()
{
    m_ui->lstPreview->clear();
    m_ui->lstPreview->setColumnCount(1);
    m_ui->lstPreview->setHeaderLabels({QString()});
    // setChecked(true) on a button that is already checked emits no toggled signal, so
    // optCustomClick is called directly in that case.
    if (m_ui->optCustom->isChecked())
        optCustomClick();
    else
        m_ui->optCustom->setChecked(true);
}

void TDlgImportCustomer::optCustomClick()
{
    WaitCursor wait;
    m_ui->lblLines->clear();
    m_ui->stkSetting->setCurrentWidget(m_ui->pnlCustom);
    m_ui->grpSetting->setTitle(QStringLiteral("字段设置"));
    m_ui->edtFileName->clear();
    m_ui->chkFirstRow->setEnabled(true);
    // In the custom layout the heading box is the user's choice again, and FStartRow follows
    // whatever it now shows.
    FStartRow = m_ui->chkFirstRow->isChecked() ? 1 : 0;
    {
        // Blocked so that clearing the list doesn't run cmbWorkSheetsChange with no sheet.
        const QSignalBlocker block(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    ResetCustomColumns();
    LoadFieldTitles();
}

void TDlgImportCustomer::optExcelClick(bool text)
{
    m_ui->stkSetting->setCurrentWidget(m_ui->nbFileSample);
    m_ui->nbFileSample->setCurrentIndex(text ? 1 : 0);
    m_ui->grpSetting->setTitle(QStringLiteral("文件示例"));
    m_ui->edtFileName->clear();
    m_ui->lblLines->clear();
    // Standard files always have a heading row, so the box is forced on and locked. Checking it
    // may run chkFirstRowClick, and FStartRow is set here in any case.
    m_ui->chkFirstRow->setChecked(true);
    m_ui->chkFirstRow->setEnabled(false);
    FStartRow = 1;
    LoadFieldTitles();
    ClearPreview();
}

void TDlgImportCustomer::chkFirstRowClick()
{
    FStartRow = m_ui->chkFirstRow->isChecked() ? 1 : 0;
    ShowPreview();
}

// ---- the mapping

void TDlgImportCustomer::ResetCustomColumns()
{
    try {
        TCustomerQueries::ResetExcelColumns(*UniQuery1, DataModule1->UserId);
    } catch (const db::DbError &e) {
        // The mapping then starts from what it held.
        ::ui::reportIfDamaged(e);
    }
    // Only shown fields become rows, so grid row r always belongs to m_mapping[r].
    m_mapping.clear();
    for (const TCustomerField &f : TCustomerQueries::LoadFields(*UniQuery1, DataModule1->UserId))
        if (f.shown())
            m_mapping.append(f);
    m_keys.clear();
    m_picks.clear();
    QTableWidget *grid = m_ui->DBGridEh1;
    // m_filling stays set while the rows are rebuilt, so no combo reports a change as a user's
    // pick.
    m_filling = true;
    grid->setRowCount(int(m_mapping.size()));
    for (int r = 0; r < m_mapping.size(); ++r) {
        auto *title = new QTableWidgetItem(m_mapping[r].Title);
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(r, 0, title);
        auto *choice = new QComboBox(grid);
        // Item 0 is the empty choice, meaning unmapped. Its data is an empty letter.
        choice->addItem(QString(), QString());
        // Each handler captures its row index, so grid rows must stay in m_mapping's order and are
        // only ever rebuilt all together.
        connect(choice, &QComboBox::currentIndexChanged, this, ::ui::guarded([this, r] {
                    if (!m_filling)
                        MappingChanged(r);
                }));
        grid->setCellWidget(r, 1, choice);
    }
    m_filling = false;
    ClearPreview();
}

void TDlgImportCustomer::cmbWorkSheetsChange()
{
    const wb::Worksheet *sheet = SelectedSheet();
    if (!sheet)
        return;
    // Rows are numbered from 0, heading included. With lastRow 10 and FStartRow 1, rows 1 to 10
    // give 10 records.
    m_ui->lblLines->setText(QStringLiteral("共%1条数据").arg(sheet->lastRow() - FStartRow + 1));
    ResetCustomColumns();
    const bool headings = m_ui->chkFirstRow->isChecked();
    QHash<int, QString> automatic;  // mapping row → letter
    if (sheet->firstCol() >= 0) {
        for (int c = sheet->firstCol(); c <= sheet->lastCol(); ++c) {
            const QString letter = ColumnLetter(c);
            m_keys << letter;
            // Without headings the shown text is just the letter, and nothing is mapped
            // automatically.
            if (!headings) {
                m_picks << letter;
                continue;
            }
            const QString heading = sheet->cellText(c, 0);
            // A column B headed "Name" is shown as "B(Name)" while its key stays "B".
            m_picks << letter + QLatin1Char('(') + heading + QLatin1Char(')');
            // A column whose heading is a field's title maps itself; of two such columns the later wins.
            const QString title = TrimText(heading);
            for (int r = 0; !title.isEmpty() && r < m_mapping.size(); ++r)
                if (m_mapping[r].Title == title)
                    automatic.insert(r, letter);
        }
    }
    // The combos are refilled under m_filling so clearing and adding store nothing. m_keys and
    // m_picks run in parallel, and combo index k+1 holds key k.
    m_filling = true;
    for (int r = 0; r < m_mapping.size(); ++r) {
        auto *choice = qobject_cast<QComboBox *>(m_ui->DBGridEh1->cellWidget(r, 1));
        choice->clear();
        choice->addItem(QString(), QString());
        for (int k = 0; k < m_keys.size(); ++k)
            choice->addItem(m_picks[k], m_keys[k]);
    }
    m_filling = false;
    // The automatic picks run after m_filling is cleared, so each goes through MappingChanged and
    // is checked and stored like a user's choice. The +1 skips the empty item.
    for (auto it = automatic.cbegin(); it != automatic.cend(); ++it) {
        auto *choice = qobject_cast<QComboBox *>(m_ui->DBGridEh1->cellWidget(it.key(), 1));
        choice->setCurrentIndex(int(m_keys.indexOf(it.value())) + 1);
    }
    ShowPreview();
}

void TDlgImportCustomer::MappingChanged(int row)
{
    auto *choice = qobject_cast<QComboBox *>(m_ui->DBGridEh1->cellWidget(row, 1));
    TCustomerField &f = m_mapping[row];
    const QString letter = choice->currentData().toString();
    // Returns the combo to the stored letter, or to the empty item when findData finds nothing (-1
    // becomes 0). m_filling keeps this from re-entering MappingChanged.
    auto revert = [&] {
        m_filling = true;
        choice->setCurrentIndex(qMax(0, choice->findData(f.ExcelColumn)));
        m_filling = false;
    };
    if (!letter.isEmpty()) {
        // A letter that is not among the current sheet's columns is refused.
        if (!m_keys.contains(letter)) {
            revert();
            return;
        }
        // Each column may feed only one field. The check covers the user's other stored mappings
        // and excludes this field's own.
        if (TCustomerQueries::ExcelColumnTaken(*UniQuery1, DataModule1->UserId, letter, f.ID)) {
            MsgWarn(QStringLiteral("对应的Excel列不能重复！"));
            revert();
            return;
        }
    }
    // An empty letter clears the mapping. The choice is stored at once and kept in m_mapping, so a
    // later revert returns to it.
    TCustomerQueries::SetExcelColumn(*UniQuery1, f.ID, letter);
    f.ExcelColumn = letter;
    ShowPreview();
}

// ---- files

void TDlgImportCustomer::NoData()
{
    MsgInfo(QStringLiteral("选择的文件无数据！"));
    m_ui->edtFileName->clear();
}

void TDlgImportCustomer::btnSelectFileClick()
{
    const bool text = m_ui->optText->isChecked();
    ::ui::FileDialogRequest request;
    request.title = QStringLiteral("选择导入的文件...");
    // Only the text layout picks text files. The custom layout, like the standard workbook layout,
    // takes workbooks.
    request.filter = text ? QStringLiteral("文本文件(*.txt)") : QStringLiteral("Excel文件(*.xls *.xlsx)");
    request.confirmOverwrite = false;
    const QString path = ::ui::fileDialogs().getOpenFileName(this, request);
    if (path.isEmpty())
        return;
    m_ui->edtFileName->setText(path);
    if (!text) {
        LoadExcelFile();
        return;
    }
    m_ui->lblLines->clear();
    TNimoTextReader reader(path);
    if (!reader.Open()) {
        MsgInfo(QStringLiteral("无法打开选择的文件！"));
        m_ui->edtFileName->clear();
        return;
    }
    int found = 0;
    bool isend = false;
    // Needs FStartRow + 1 non-empty lines, meaning a heading and at least one data line (two lines
    // when FStartRow is 1). Blank lines don't count.
    while (!isend && found < FStartRow + 1)
        if (!TrimText(reader.ReadLine(isend)).isEmpty())
            ++found;
    if (found < FStartRow + 1) {
        NoData();
        return;
    }
    ShowPreview();
}

void TDlgImportCustomer::LoadExcelFile()
{
    WaitCursor wait;
    if (Layout() == TImportLayout::Custom)
        ResetCustomColumns();
    m_ui->lblLines->clear();
    {
        const QSignalBlocker block(m_ui->cmbWorkSheets);
        m_ui->cmbWorkSheets->clear();
    }
    // The old workbook is dropped before reading, so a failed read leaves SelectedSheet returning
    // null instead of the earlier file's sheets.
    XLS->clear();
    const QString path = m_ui->edtFileName->text();
    auto book = ReadImportWorkbook(this, path);
    if (!book) {
        m_ui->edtFileName->clear();
        return;
    }
    XLS = std::move(book);
    if (XLS->sheetCount() == 0) {
        NoData();
        return;
    }
    {
        // Filled under a blocker. In the custom layout cmbWorkSheetsChange is called explicitly
        // below, after the row check has passed.
        const QSignalBlocker block(m_ui->cmbWorkSheets);
        for (int i = 0; i < XLS->sheetCount(); ++i)
            m_ui->cmbWorkSheets->addItem(XLS->sheet(i).name());
        m_ui->cmbWorkSheets->setCurrentIndex(0);
    }
    const wb::Worksheet &first = XLS->sheet(0);
    // With FStartRow 1, a sheet whose last row is 0 holds only its headings.
    if (first.lastRow() < FStartRow) {
        NoData();
        return;
    }
    m_ui->lblLines->setText(QStringLiteral("共%1条数据").arg(first.lastRow() - FStartRow + 1));
    if (Layout() == TImportLayout::Custom)
        cmbWorkSheetsChange();
    else
        ShowPreview();
}

// ---- preview

void TDlgImportCustomer::LoadFieldTitles()
{
    // Built once per dialog. While rows exist, the titles and columns stay as first loaded, and
    // ClearPreview only blanks the cells.
    if (m_ui->lstPreview->topLevelItemCount() > 0)
        return;
    QStringList titles;
    for (const TCustomerField &f : TCustomerQueries::LoadFields(*UniQuery1, DataModule1->UserId))
        if (f.shown())
            titles << f.Title;
    if (titles.isEmpty())
        return;
    m_ui->lstPreview->setColumnCount(int(titles.size()));
    m_ui->lstPreview->setHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c)
        m_ui->lstPreview->setColumnWidth(c, 80);
    for (int k = 0; k < kPreviewRows; ++k)
        new QTreeWidgetItem(m_ui->lstPreview);
}

void TDlgImportCustomer::ClearPreview()
{
    for (int k = 0; k < m_ui->lstPreview->topLevelItemCount(); ++k) {
        QTreeWidgetItem *item = m_ui->lstPreview->topLevelItem(k);
        for (int c = 0; c < m_ui->lstPreview->columnCount(); ++c)
            item->setText(c, QString());
    }
}

void TDlgImportCustomer::ShowPreview()
{
    ClearPreview();
    const QString path = m_ui->edtFileName->text();
    // There is nothing to show without a file or before the preview rows exist.
    if (path.isEmpty() || m_ui->lstPreview->topLevelItemCount() < kPreviewRows)
        return;
    const TImportLayout layout = Layout();
    QVector<QStringList> lines;  // text layout: the first non-empty lines, split
    const wb::Worksheet *sheet = nullptr;
    if (layout == TImportLayout::StdText) {
        TNimoTextReader reader(path);
        if (!reader.Open())
            return;
        bool isend = false;
        TNimoStringList parts;
        parts.setDelimiter(QLatin1Char('\t'));
        // Reads at most FStartRow + kPreviewRows non-empty lines (four with headings) and skips
        // blank ones, so index r counts non-empty lines only.
        while (!isend && lines.size() < FStartRow + kPreviewRows) {
            const QString line = TrimText(reader.ReadLine(isend));
            if (line.isEmpty())
                continue;
            parts.SetDelimitedText(line);
            lines.append(parts);
        }
    } else if (!(sheet = SelectedSheet())) {
        return;
    }
    const QTreeWidgetItem *header = m_ui->lstPreview->headerItem();
    // Fields are matched to preview columns by title. Fields that are hidden, or have no letter in
    // this layout, are skipped.
    for (const TCustomerField &f : TCustomerQueries::LoadFields(*UniQuery1, DataModule1->UserId)) {
        const int c = columnOfLetter(letterOf(f, layout));
        if (!f.shown() || c < 0)
            continue;
        int column = -1;
        for (int i = 0; i < m_ui->lstPreview->columnCount() && column < 0; ++i)
            if (header->text(i) == f.Title)
                column = i;
        if (column < 0)
            continue;
        for (int k = 0; k < kPreviewRows; ++k) {
            // Adding FStartRow skips the heading row: with headings, preview row 0 shows data row
            // 1.
            const int r = FStartRow + k;
            QString value;
            if (sheet) {
                // The preview stops at the data's end. Lines shorter than the column leave the
                // cell empty.
                if (sheet->lastRow() < r)
                    break;
                // Date fields are read through SheetDate, and every other field as trimmed cell
                // text.
                value = f.IsDate ? TCustomerImport::SheetDate(*sheet, c, r) : TrimText(sheet->cellText(c, r));
            } else {
                if (r >= lines.size())
                    break;
                if (c < lines[r].size())
                    value = TrimText(lines[r].at(c));
            }
            m_ui->lstPreview->topLevelItem(k)->setText(column, value);
        }
    }
}

// ---- import

QString TDlgImportCustomer::ElapsedText(qint64 d)
{
    // For 3605000 ms: 1 hour, 0 minutes and 5 seconds give "1小时5秒". Milliseconds appear only when
    // no larger unit does, so 300 gives "300毫秒" and 0 gives an empty string.
    QString text;
    if (const qint64 h = d / 3600000; h > 0)
        text += QString::number(h) + QStringLiteral("小时");
    if (const qint64 m = (d % 3600000) / 60000; m > 0)
        text += QString::number(m) + QStringLiteral("分");
    if (const qint64 s = (d % 60000) / 1000; s > 0)
        text += QString::number(s) + QStringLiteral("秒");
    if (const qint64 ms = d % 1000; ms > 0 && text.isEmpty())
        text += QString::number(ms) + QStringLiteral("毫秒");
    return text;
}

void TDlgImportCustomer::done(int r)
{
    // While the import runs the dialog stays: a close waits for the end.
    if (m_importing) {
        // During an import an Accepted result is dropped, and any other result is remembered for
        // when the import ends.
        if (r != QDialog::Accepted)
            m_closeRequested = true;
        return;
    }
    TLongLivedDialog::done(r);
}

void TDlgImportCustomer::closeEvent(QCloseEvent *event)
{
    if (m_importing) {
        m_closeRequested = true;
        // The window stays open, and the close is carried out by FormCloseQuery after a failed
        // import.
        event->ignore();
        return;
    }
    TLongLivedDialog::closeEvent(event);
}

bool TDlgImportCustomer::FormCloseQuery()
{
    // Guards against a second import starting while one is already running.
    if (m_importing)
        return false;
    if (m_ui->edtFileName->text().isEmpty()) {
        MsgWarn(QStringLiteral("请选择要导入的文件"));
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    TImportCounts counts;
    const bool ok = ImportCustomers(counts);
    const qint64 elapsed = timer.elapsed();
    if (!ok) {
        // A close that arrived during a failed import is carried out now. reject is queued to run
        // after this call returns, when m_importing is already false, so done passes it on.
        if (m_closeRequested) {
            m_closeRequested = false;
            QTimer::singleShot(0, this, [this] { reject(); });
        }
        return false;
    }
    // After a successful import, any pending close request is dropped.
    m_closeRequested = false;
    // Dates that could not be read were stored empty, and lines too long were cut: the user must
    // know to fill them in.
    QString notes;
    // Each note begins with a comma so that it continues the summary's parenthesis.
    if (counts.unreadableDates > 0)
        notes += QStringLiteral("，%1个日期无法识别，已留空").arg(counts.unreadableDates);
    if (counts.linesCut > 0)
        notes += QStringLiteral("，%1行过长，已截断").arg(counts.linesCut);
    // Arguments in order: records imported, elapsed time, total records, invalid numbers, repeated
    // numbers, notes.
    MsgInfo(QStringLiteral("导入成功！%1条记录被导入，耗时：%2（共%3条记录，%4条手机号码无效，%5条手机号码重复%6）")
                .arg(counts.imported)
                .arg(ElapsedText(elapsed))
                .arg(counts.total)
                .arg(counts.invalid)
                .arg(counts.duplicates)
                .arg(notes));
    return true;
}

bool TDlgImportCustomer::ImportCustomers(TImportCounts &counts)
{
    const TImportLayout layout = Layout();
    const QString path = m_ui->edtFileName->text();
    QVector<TImportField> fields;
    try {
        fields = TCustomerImport::LoadFields(*UniQuery1, DataModule1->UserId, layout);
    } catch (const db::DbError &e) {
        MsgErr(QStringLiteral("导入失败>>") + DbErrorText(e));
        return false;
    }
    // An empty field list is refused before any file is opened.
    if (fields.isEmpty()) {
        MsgWarn(QStringLiteral("请设置Excel对应列！"));
        return false;
    }
    // Only the custom mapping must include a mobile number column.
    if (layout == TImportLayout::Custom && !TCustomerImport::HasMobileNumber(fields)) {
        MsgWarn(QStringLiteral("手机号码列必须存在！"));
        return false;
    }
    const wb::Worksheet *sheet = nullptr;
    if (layout == TImportLayout::StdText) {
        QFile file(path);
        // The text file is opened here only as a check, and fewer than 2 bytes counts as a
        // failure. It closes at the end of the block, and ImportText reads it by path.
        if (!file.open(QIODevice::ReadOnly) || file.size() < 2) {
            MsgErr(QStringLiteral("打开文件失败！"));
            return false;
        }
    } else if (!(sheet = SelectedSheet())) {
        MsgErr(QStringLiteral("打开文件失败！"));
        return false;
    }

    // These values are copied so the worker never reads dialog members. fields, path and sheet are
    // captured by reference, and while m_importing is set the dialog won't close under them.
    const int userId = DataModule1->UserId;
    const int typeId = TypeId;
    const int startRow = FStartRow;
    m_importing = true;
    bool ok = false;
    try {
        // The one progress panel: its box sizes itself to the text and shows how far the import got.
        ::ui::WorkOptions options(this, QStringLiteral("正在导入客户资料，请稍候..."));
        counts = ::ui::runWork(
            [&](::ui::WorkProgress &p) {
                // The worker writes through a connection of its own.
                db::Connection connection;
                DataModule1->OpenOwnConnection(connection);
                // Forwards the import's running counts to the progress panel.
                auto progress = [&p](qint64 done, qint64 total) {
                    p.setTotal(total);
                    p.setDone(done);
                };
                // A sheet means a workbook layout. Without one, the text file is imported.
                return sheet
                           ? TCustomerImport::ImportSheet(connection, userId, typeId, fields, *sheet, startRow,
                                                          progress)
                           : TCustomerImport::ImportText(connection, userId, typeId, fields, path, startRow, progress);
            },
            options);
        ok = true;
    } catch (...) {
        m_importing = false;
        MsgErr(QStringLiteral("导入失败>>") + ::ui::exceptionText(std::current_exception()));
        return false;
    }
    m_importing = false;
    return ok;
}
