// The user's settings, each a control bound by its name to a system parameter.
#pragma once

#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgSetting;
}
class TDlgSetting;
class TParamBinder;

extern TDlgSetting *DlgSetting;

class TDlgSetting : public TLongLivedDialog<TDlgSetting> {
    Q_OBJECT
public:
    explicit TDlgSetting(QWidget *parent = nullptr);
    ~TDlgSetting() override;

    Ui::DlgSetting *ui() const { return m_ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    // The days' checks, then the save; a failed save keeps the dialog open with the reason.
    bool FormCloseQuery() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadSettings();
    bool SaveSettings();
    // The days as a number: an empty text becomes "0", "007" becomes "7".
    void NormalizeDays();

    std::unique_ptr<Ui::DlgSetting> m_ui;
    std::unique_ptr<TParamBinder> m_binder;
};
