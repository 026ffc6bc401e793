/*
 * Edits the user's field definitions in memory. Each application-side showing loads every field,
 * splits them into system and custom lists and fills two grids: system fields can only toggle
 * display, while custom fields have an editable title and three switches. Any edit marks its
 * custom row as pending. PostCustomRow checks the pending row when the user leaves it, edits
 * another row, or confirms the dialog, and a refused row reverts. FormCloseQuery posts the pending
 * row, reads the system display checks, saves both lists and emits fieldsSaved.
 */
#include "ui/customers/uDialogCustomerFieldDefines.h"

#include "ui_DlgCustomerFieldDefines.h"

#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidget>

TDlgCustomerFieldDefines *DlgCustomerFieldDefines = nullptr;

namespace {

// The enum values are the grids' column indexes.
enum SystemColumn { sysTitle, sysIsDisplay };
enum CustomColumn { cusCustomName, cusTitle, cusIsUsed, cusIsDisplay, cusIsAutoRemind };

QTableWidgetItem *textItem(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    // Only custom titles are created editable; names and system titles are read-only.
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QTableWidgetItem *checkItem(bool on)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

bool checked(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    // A missing item counts as unchecked.
    return item && item->checkState() == Qt::Checked;
}

void setupGrid(QTableWidget *grid, const QStringList &titles, const QVector<int> &widths)
{
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths[c]);
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->verticalHeader()->hide();
}

}  // namespace

TDlgCustomerFieldDefines::TDlgCustomerFieldDefines(QWidget *parent)
    : TLongLivedDialog(DlgCustomerFieldDefines, parent), m_ui(std::make_unique<Ui::DlgCustomerFieldDefines>()),
      UniQuery1(std::make_unique<db::Query>(&DataModule1->UniConnection1))
{
    registerInstance(this);
    m_ui->setupUi(this);
    setupGrid(m_ui->DBGridEh1, {QStringLiteral("名称"), QStringLiteral("是否显示")}, {200, 80});
    setupGrid(m_ui->DBGridEh2,
              {QStringLiteral("字段类型"), QStringLiteral("名称"), QStringLiteral("是否启用"),
               QStringLiteral("是否显示"), QStringLiteral("是否自动提醒")},
              {100, 120, 80, 80, 100});
    // The auto-remind column is hidden but still filled, checked by the rules and saved.
    m_ui->DBGridEh2->setColumnHidden(cusIsAutoRemind, true);
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->suiButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->DBGridEh2, &QTableWidget::itemChanged, this, ::ui::guarded([this](QTableWidgetItem *item) {
                // m_filling mutes the itemChanged signals raised by FillGrids and ShowCustomRow.
                // Without it, filling the grid would mark rows as pending.
                if (m_filling)
                    return;
                // A click on another row's check box edits that row without making it current:
                // the row pending until then has been left all the same.
                if (m_pendingRow >= 0 && m_pendingRow != item->row())
                    PostCustomRow(m_pendingRow);
                // Any change, including a check box, makes the row pending.
                m_pendingRow = item->row();
            }));
    // A changed row is posted when the user leaves it.
    connect(m_ui->DBGridEh2, &QTableWidget::currentCellChanged, this, ::ui::guarded([this](int row, int, int, int) {
                // Moving between cells of the same row keeps it pending; only a change of row
                // posts it.
                if (m_pendingRow >= 0 && row != m_pendingRow)
                    PostCustomRow(m_pendingRow);
            }));
}

TDlgCustomerFieldDefines::~TDlgCustomerFieldDefines() = default;

QTableWidget *TDlgCustomerFieldDefines::SystemGrid() const
{
    return m_ui->DBGridEh1;
}

QTableWidget *TDlgCustomerFieldDefines::CustomGrid() const
{
    return m_ui->DBGridEh2;
}

void TDlgCustomerFieldDefines::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    // Each application-side showing reloads from the table, discarding edits that were never
    // saved.
    if (!event->spontaneous())
        ::ui::runGuarded([this] { FormShow(); });
}

void TDlgCustomerFieldDefines::FormShow()
{
    m_system.clear();
    m_custom.clear();
    // The load order is kept within each list.
    for (const TCustomerField &f : TCustomerQueries::LoadFields(*UniQuery1, DataModule1->UserId))
        (f.IsCustom ? m_custom : m_system).append(f);
    FillGrids();
}

void TDlgCustomerFieldDefines::FillGrids()
{
    m_filling = true;
    // Cleared so a row index from the previous contents is never posted against the new rows.
    m_pendingRow = -1;
    QTableWidget *sys = m_ui->DBGridEh1;
    sys->setRowCount(int(m_system.size()));
    for (int r = 0; r < m_system.size(); ++r) {
        sys->setItem(r, sysTitle, textItem(m_system[r].Title, false));
        sys->setItem(r, sysIsDisplay, checkItem(m_system[r].IsDisplay));
    }
    m_ui->DBGridEh2->setRowCount(int(m_custom.size()));
    for (int r = 0; r < m_custom.size(); ++r)
        ShowCustomRow(r, m_custom[r]);
    m_filling = false;
}

void TDlgCustomerFieldDefines::ShowCustomRow(int row, const TCustomerField &f)
{
    // The previous flag is restored afterwards, so a call from FillGrids stays muted and a call
    // from PostCustomRow ends unmuted.
    const bool filling = m_filling;
    m_filling = true;
    QTableWidget *g = m_ui->DBGridEh2;
    g->setItem(row, cusCustomName, textItem(f.CustomName, false));
    g->setItem(row, cusTitle, textItem(f.Title, true));
    g->setItem(row, cusIsUsed, checkItem(f.IsUsed));
    g->setItem(row, cusIsDisplay, checkItem(f.IsDisplay));
    g->setItem(row, cusIsAutoRemind, checkItem(f.IsAutoRemind));
    m_filling = filling;
}

TCustomerField TDlgCustomerFieldDefines::RowValues(int row) const
{
    const QTableWidget *g = m_ui->DBGridEh2;
    // Starts from the stored copy, so values not in the grid, such as IsDate, are kept.
    TCustomerField f = m_custom.at(row);
    f.Title = g->item(row, cusTitle) ? g->item(row, cusTitle)->text() : QString();
    f.IsUsed = checked(g, row, cusIsUsed);
    f.IsDisplay = checked(g, row, cusIsDisplay);
    f.IsAutoRemind = checked(g, row, cusIsAutoRemind);
    return f;
}

bool TDlgCustomerFieldDefines::PostCustomRow(int row)
{
    // Cleared before checking, so a refused row is not posted again. Its revert does not re-mark
    // it, because ShowCustomRow mutes itemChanged.
    m_pendingRow = -1;
    if (row < 0 || row >= m_custom.size())
        return true;
    const TCustomerField f = RowValues(row);
    QString refusal;
    // The first failing rule wins. For example, an unused field with display checked gets
    // "未启用的字段不能显示！" even if its title is also a duplicate.
    if (f.Title.isEmpty())
        refusal = QStringLiteral("字段名称不能为空！");
    else if (!f.IsUsed && f.IsDisplay)
        refusal = QStringLiteral("未启用的字段不能显示！");
    else if (!f.IsUsed && f.IsAutoRemind)
        refusal = QStringLiteral("未启用的字段不能自动提醒！");
    else if (!f.IsDate && f.IsAutoRemind)
        refusal = QStringLiteral("只有日期字段才能设置为自动提醒！");
    else {
        // Titles name the grid's columns and the reminders: no two fields of the account share one,
        // system fields included (the table refuses that pair anyway).
        for (int r = 0; r < m_custom.size() && refusal.isEmpty(); ++r)
            if (r != row && m_custom[r].Title == f.Title)
                refusal = QStringLiteral("字段名称不能重复！");
        // System titles are compared even when a custom duplicate was already found; the message
        // is the same.
        for (const TCustomerField &s : std::as_const(m_system))
            if (s.Title == f.Title)
                refusal = QStringLiteral("字段名称不能重复！");
    }
    if (!refusal.isEmpty()) {
        MsgWarn(refusal);
        // The row goes back to its last accepted values and the title cell becomes current for
        // correction.
        ShowCustomRow(row, m_custom[row]);
        m_ui->DBGridEh2->setCurrentCell(row, cusTitle);
        return false;
    }
    // An accepted row changes only the in-memory list; nothing is written until the dialog is
    // confirmed.
    m_custom[row] = f;
    return true;
}

bool TDlgCustomerFieldDefines::FormCloseQuery()
{
    // A refused pending row keeps the dialog open with nothing saved.
    if (m_pendingRow >= 0 && !PostCustomRow(m_pendingRow))
        return false;
    for (int r = 0; r < m_system.size(); ++r)
        m_system[r].IsDisplay = checked(m_ui->DBGridEh1, r, sysIsDisplay);
    // System fields are passed first, then custom fields.
    TCustomerQueries::SaveFields(*UniQuery1, m_system + m_custom);
    emit fieldsSaved();
    return true;
}
