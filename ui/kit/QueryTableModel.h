// The rows of a big table for a grid, read-only. How a page of a window uses it:
//   - its store query module builds the grid's store::TPagedSpec (select list, FROM/WHERE with
//     bound values, the fields a user may sort by, a unique key), as store::SmsVarGridSpec() does;
//   - the window keeps a TQueryTableModel member, sets its TGridColumn list and display hooks,
//     calls bindGrid(view, model) once and open(DataModule1->UniConnection1, spec) per filter;
//   - a header click sorts (on listed fields only); ui::exportGridOnWorker (ui/kit/ExportReport.h)
//     writes what the grid shows, in its order, on a worker's own connection and tells the user
//     how it went (ui::exportGridReported only for rows in a temporary table of the window's
//     connection).
// The total comes from one COUNT (or from the first page's statement, where the spec counts
// while reading); a row's page is read when the view asks for it, each page by a
// statement finalized at once, and only a few pages stay cached, so a million rows cost a page.
#pragma once

#include "store/PagedQuery.h"
#include "store/uDataExport.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <functional>
#include <list>
#include <memory>

class QTableView;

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
    static constexpr int kCachedPages = 8;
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

    // Counts the rows and reads the first page. On a database error the model is left empty and
    // the db::DbError is rethrown.
    void open(db::Connection &connection, const store::TPagedSpec &spec);
    // What open reads first. A listing slow to count (a search over the whole account) is read on
    // a worker, on a connection of the worker's own, and handed to the open below.
    struct TFirstRead {
        qint64 count = 0;
        QStringList fieldNames;
        QVector<store::TPagedQuery::Row> rows;
        QVariant lastKey;
        QVector<store::TGroupRun> groups;  // where the spec names a GroupField
    };
    static TFirstRead readFirst(db::Connection &connection, const store::TPagedSpec &spec, int pageSize);
    // open with what readFirst read; later pages are read on connection.
    void open(db::Connection &connection, const store::TPagedSpec &spec, TFirstRead first);
    // Counts and reads again (after the table changed), keeping the order.
    void refresh();
    void close();
    bool isActive() const { return m_reader != nullptr; }
    // The runs of equal values of the spec's GroupField over the rows, in their order (empty
    // without one).
    const QVector<store::TGroupRun> &groupRuns() const { return m_groups; }
    // Counts the setColumns calls: a view keeps the widths a user set while it stays the same.
    int columnsGeneration() const { return m_columnsGeneration; }
    QStringList fieldNames() const { return m_fieldNames; }
    // The reader behind the grid, in the grid's order (nullptr when closed).
    store::TPagedQuery *reader() const { return m_reader.get(); }
    // What an export needs: the reader and the shown columns' fields and titles.
    TExportGrid exportGrid() const;

    // Sorts by the field of a column when the grid's `SortFields` names it; false (nothing changes) otherwise.
    bool sortByField(const QString &field, Qt::SortOrder order);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The model column sorted by, or -1.
    int sortColumn() const;
    // Whether the header may sort the grid at all: its spec lists fields a user may sort by.
    bool sortable() const;
    Qt::SortOrder sortOrder() const;

    // Any field of a row, shown or not (an invalid QVariant for NULL or an unknown field).
    QVariant value(int row, const QString &field) const;
    // The text a cell of that field shows.
    QString text(int row, const QString &field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A page could not be read; its rows show empty until the next refresh.
    void fetchFailed(const QString &message);

private:
    using Row = store::TPagedQuery::Row;
    struct Page {
        qint64 number;
        QVector<Row> rows;
        QVariant lastKey;  // the key of its last row: the next page can start there
    };
    int fieldIndex(const QString &field) const;
    int findColumn(const QString &field) const;
    void mapColumns();
    QString displayText(const QString &field, const QVariant &v) const;
    const Row *rowAt(int row) const;
    Page readPage(qint64 number) const;
    static TFirstRead readFirst(store::TPagedQuery &reader, int pageSize);
    // Installs what the first read read, and the reader that read it when given, in one reset.
    void install(TFirstRead first, std::unique_ptr<store::TPagedQuery> reader = nullptr);
    void reload();

    int m_pageSize = kDefaultPageSize;
    std::unique_ptr<store::TPagedQuery> m_reader;
    qint64 m_count = 0;
    QVector<store::TGroupRun> m_groups;
    int m_columnsGeneration = 0;
    QStringList m_fieldNames;
    // Most recently used first; a failed page stays cached empty, so it is reported once.
    mutable std::list<Page> m_pages;
    QVector<TGridColumn> m_columns;
    bool m_autoColumns = true;
    QVector<int> m_shown;       // model column -> index in m_columns
    QVector<int> m_fieldOfDef;  // index in m_columns -> field index in the result, -1 when absent
    QHash<QString, std::function<QString(const QVariant &)>> m_textOfField;  // by lower-case field
};

// Sets up a view as the program's grids are: read-only, whole rows selected, several at a time,
// rows 18 pixels high, the model's column widths, sorting from the header, and a failed page load
// reported in an error box. A refresh keeps the widths and the order of the columns the user set;
// new columns (setColumns) start from their own widths.
void bindGrid(QTableView *view, TQueryTableModel *model);
