// The records page: the account's send records of a date range (immediate and timed) with their
// details, the search of one number's details, the replies fetched from the gateway, and the sums
// per day or month; copy, resend, delete and export.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmSmsRecords;
}
class ISmsRecordsHost;
class QMenu;
class TGroupedRowsModel;
class TQueryTableModel;
class TRecordGridModel;

class TFrmSmsRecords : public QWidget {
    Q_OBJECT
public:
    // The views, by tab.
    enum { tabRecords = 0, tabTimed = 1, tabNumber = 2, tabReplies = 3, tabSums = 4 };

    explicit TFrmSmsRecords(ISmsRecordsHost *host, QWidget *parent = nullptr);
    ~TFrmSmsRecords() override;

    // Runs the statement of the current view again.
    void Load();
    // Today's records: both dates today, the first view.
    void QueryToday();

    TQueryTableModel *Records() const { return m_records; }
    TQueryTableModel *Details() const { return m_details; }
    QMenu *PopupMenu1() const { return m_popup1; }
    QMenu *PopupMenu2() const { return m_popup2; }

public slots:
    void suiTabControl1Change();
    void btnSumClick();
    void optMonthClick();
    void chkCheckAllClick();
    void btnQueryDetailClick();
    void lblShowDetailClick();
    void PopupMenu1Popup();
    void mnuCopySmsNoteClick();
    void mnuResendSmsClick();
    void mnuDeleteRecordClick();
    void mnuExportRecordsClick();
    void mnuExportDetailsClick();

private:
    int tab() const;
    void FormCreate();
    store::TPagedSpec statement() const;
    // The list's current record changed (or the list was refilled).
    void MemTableEh1AfterScroll();
    void LoadDetails();
    int currentRow() const;
    QVariant current(const QString &field) const;
    void setDetailVisible(bool visible);
    void exportGrid(const TQueryTableModel &grid, const QString &fileName);
    void replyToggled(int row, bool checked);
    void placeCheckAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::FrmSmsRecords> m_ui;
    ISmsRecordsHost *m_host;
    db::Query m_query;  // the page's own query on the data module's connection
    TQueryTableModel *m_records;
    TRecordGridModel *m_recordsGrid;
    TGroupedRowsModel *m_recordsGroups;
    TQueryTableModel *m_details;
    TRecordGridModel *m_detailsGrid;
    QMenu *m_popup1;
    QMenu *m_popup2;
    bool m_loading = false;
};
