// Search conditions on the customer columns, turned into a customer listing for the customer page.
// The conditions stay filled in between uses until "清除(&L)".
#pragma once

#include "store/CustomerQueries.h"
#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgAdSearch;
}

class TDlgAdSearch : public TLongLivedDialog<TDlgAdSearch> {
    Q_OBJECT
public:
    explicit TDlgAdSearch(QWidget *parent = nullptr);
    ~TDlgAdSearch() override;

    // The type selected on the customer page, 0 when none; set before each showing.
    int TypeId = 0;
    // The listing built by the last OK.
    const TCustomerListing &Filter() const { return FFilter; }

    void ClearConditions();

protected:
    bool FormCloseQuery() override;

private:
    std::unique_ptr<Ui::DlgAdSearch> m_ui;
    TCustomerListing FFilter;
};

extern TDlgAdSearch *DlgAdSearch;
