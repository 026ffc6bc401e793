// The rows of a query for a grid: read-only, loaded a page at a time as the view scrolls, so a
// large result shows at once. The grid's column list (field, title, width, shown) lives here
// too, so that whatever exports or reads "the grid's columns" needs only the model.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>

class QTableView;

namespace db {
class Connection;
class Query;
}  // namespace db

struct TGridColumn {
    QString field;
    QString title;  // empty: the field's name
    int width = 100;
    bool visible = true;
};

class TQueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TQueryTableModel(QObject *parent = nullptr);
    ~TQueryTableModel() override;

    static constexpr int kDefaultPageSize = 256;
    void setPageSize(int rows);
    int pageSize() const { return m_pageSize; }

    // The grid's columns in order. Without any, every field of the result is a column titled with
    // its name. A column whose field the result lacks shows empty cells.
    void setColumns(const QVector<TGridColumn> &columns);
    const QVector<TGridColumn> &columns() const { return m_columns; }
    // Columns are named by field, compared without regard to case. Unknown fields are ignored.
    void setColumnVisible(const QString &field, bool visible);
    void setColumnTitle(const QString &field, const QString &title);
    // How a field's values are shown ("1" → "男"); the stored value stays available through value().
    void setDisplayText(const QString &field, std::function<QString(const QVariant &)> text);

    // The field shown in a model column, and the model column of a field (-1 when hidden or unknown).
    QString columnField(int column) const;
    int columnOf(const QString &field) const;
    const TGridColumn &columnAt(int column) const;

    // Runs sql and loads its first page. On a database error the model is left empty and the
    // db::DbError is rethrown.
    void open(db::Connection &connection, const QString &sql, const QVariantList &values = {});
    // Runs the last statement again.
    void refresh();
    // Drops the rows and the statement.
    void close();
    bool isActive() const { return m_connection != nullptr; }
    QString sql() const { return m_sql; }
    QStringList fieldNames() const { return m_fieldNames; }

    // Any field of a loaded row, shown or not (an invalid QVariant for NULL or an unknown field).
    QVariant value(int row, const QString &field) const;
    // The text a cell of that field shows.
    QString text(int row, const QString &field) const;
    // Loads every remaining row (exports, "all rows" operations).
    void fetchAll();
    // The message of the last failed page load; empty when none failed.
    QString lastError() const { return m_lastError; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

signals:
    // A later page could not be read; the rows read so far stay.
    void fetchFailed(const QString &message);

private:
    using Row = QVector<QVariant>;
    int fieldIndex(const QString &field) const;
    int findColumn(const QString &field) const;
    void mapColumns();
    QString displayText(const QString &field, const QVariant &v) const;
    void readPage(QVector<Row> &into);

    int m_pageSize = kDefaultPageSize;
    db::Connection *m_connection = nullptr;
    QString m_sql;
    QVariantList m_values;
    std::unique_ptr<db::Query> m_query;  // open while more rows may follow
    QStringList m_fieldNames;
    QVector<Row> m_rows;
    QVector<TGridColumn> m_columns;
    bool m_autoColumns = true;
    QVector<int> m_shown;        // model column -> index in m_columns
    QVector<int> m_fieldOfDef;   // index in m_columns -> field index in the result, -1 when absent
    QHash<QString, std::function<QString(const QVariant &)>> m_textOfField;  // by lower-case field
    QString m_lastError;
};

// Sets up a view as the program's grids are: read-only, whole rows selected, several at a time,
// rows 18 pixels high, the model's column widths (again after every reset), and a failed page
// load reported in an error box.
void bindGrid(QTableView *view, TQueryTableModel *model);
