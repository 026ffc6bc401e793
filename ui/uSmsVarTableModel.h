// The variable recipients of the send page: the rows of one temporary table, read in pages as the
// grid asks for them, so that a large workbook does not have to be held twice.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

class TSmsVarTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSmsVarTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column titles of the grid, one per variable (bound to field1..fieldN).
    void setTitles(const QStringList &titles);
    QStringList titles() const { return m_titles; }
    // "select * from " + table over the data module's connection; throws db::DbError.
    void open(const QString &table);
    void close();
    bool active() const { return m_active; }
    QString tableName() const { return m_table; }
    int recordCount() const { return m_active ? m_count : 0; }
    // The value of field(column + 1) of a row.
    QString fieldValue(int row, int column) const;

signals:
    // After every opening, like a dataset's AfterOpen.
    void opened();

private:
    static constexpr int kPageRows = 256;
    const QVector<QStringList> &page(int pageIndex) const;

    QStringList m_titles;
    QString m_table;
    bool m_active = false;
    int m_count = 0;
    int m_columns = 0;
    mutable QHash<int, QVector<QStringList>> m_pages;
};
