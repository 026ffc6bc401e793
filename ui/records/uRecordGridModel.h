// The records page's view of a grid model: where the list has a "Checked" field, it shows as a
// tick box under a blank heading, and its change goes to onToggle.
#pragma once

#include <QIdentityProxyModel>

#include <functional>

class TQueryTableModel;

class TRecordGridModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit TRecordGridModel(TQueryTableModel *source, QObject *parent = nullptr);

    // Called with the row and the new state when the user ticks or unticks a row.
    std::function<void(int row, bool checked)> onToggle;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool isCheckColumn(int column) const;
    bool isCheckColumn(const QModelIndex &index) const { return index.isValid() && isCheckColumn(index.column()); }
    TQueryTableModel *m_source;
};
