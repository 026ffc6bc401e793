// The gateway's own statistics of the signed-in account for a date range: one row per day with
// the messages submitted, and the totals in a footer.
#pragma once

#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgQueryReport;
}
class TQueryTableModel;

class TDlgQueryReport : public TLongLivedDialog<TDlgQueryReport> {
    Q_OBJECT
public:
    explicit TDlgQueryReport(QWidget *parent = nullptr);
    ~TDlgQueryReport() override;

    TQueryTableModel *Report() const { return m_model; }

public slots:
    void btnSumClick();

private:
    void FormCreate();
    void updateFooter();

    std::unique_ptr<Ui::DlgQueryReport> m_ui;
    TQueryTableModel *m_model;
};

extern TDlgQueryReport *DlgQueryReport;
