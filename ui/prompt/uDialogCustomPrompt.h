// The reminder settings of one date field: on or off, the form of address inserted, the product
// and the text. One instance from start-up to exit.
#pragma once

#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgCustomPrompt;
}

class TDlgCustomPrompt : public TLongLivedDialog<TDlgCustomPrompt> {
    Q_OBJECT
public:
    explicit TDlgCustomPrompt(QWidget *parent = nullptr);
    ~TDlgCustomPrompt() override;

    int ID = 0;  // the FieldDefines row

    void LoadAutoRemind();
    // Raises the database's error when the settings could not be stored.
    void SaveAutoRemind();

    Ui::DlgCustomPrompt *form() const { return m_ui.get(); }

public slots:
    void chkAutoRemindInsertAppellationClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool FormCloseQuery() override;

private:
    void FormShow();
    void LoadProducts();

    std::unique_ptr<Ui::DlgCustomPrompt> m_ui;
    int m_storedProduct = -1;  // the product index of the settings loaded last, -1 for none
};

extern TDlgCustomPrompt *DlgCustomPrompt;
