/*
 * Passes a query table model through unchanged, except for the column whose field is named
 * "Checked" in any letter case. That column shows as a tick box with no text or caption, and a
 * tick goes to onToggle instead of into the source model.
 */
#include "ui/records/uRecordGridModel.h"

#include "ui/kit/QueryTableModel.h"

TRecordGridModel::TRecordGridModel(TQueryTableModel *source, QObject *parent)
    : QIdentityProxyModel(parent), m_source(source)
{
    setSourceModel(source);
}

bool TRecordGridModel::isCheckColumn(int column) const
{
    return m_source->columnField(column).compare(QLatin1String("Checked"), Qt::CaseInsensitive) == 0;
}

QVariant TRecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The tick boxes speak for themselves; the field's name is no caption.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && isCheckColumn(section))
        return QString();
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QVariant TRecordGridModel::data(const QModelIndex &index, int role) const
{
    if (isCheckColumn(index)) {
        // An edit value above zero counts as ticked: 1 or 2 gives Checked, while 0, a negative
        // value or non-numeric text (toInt gives 0) gives Unchecked.
        const bool ticked = QIdentityProxyModel::data(index, Qt::EditRole).toInt() > 0;
        if (role == Qt::CheckStateRole)
            return ticked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QVariant();
    }
    return QIdentityProxyModel::data(index, role);
}

bool TRecordGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only check-state edits of the tick column are taken, and with no onToggle set the box cannot
    // change.
    if (!isCheckColumn(index) || role != Qt::CheckStateRole || !onToggle)
        return false;
    // The source is not written here, so the box shows the new state only once the handler changes
    // the underlying value.
    onToggle(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TRecordGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    // Enabled is added too, so the box can be clicked even where the source leaves the cell
    // disabled.
    if (isCheckColumn(index))
        f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return f;
}
