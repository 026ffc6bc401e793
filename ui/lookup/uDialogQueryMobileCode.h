// The province, city and carrier of one mobile number, from the outside area lookup service.
#pragma once

#include "ui/kit/DialogBase.h"

#include <QString>

#include <memory>

namespace Ui {
class DlgQueryMobileCode;
}
class TDlgQueryMobileCode;

extern TDlgQueryMobileCode *DlgQueryMobileCode;

class TDlgQueryMobileCode : public TLongLivedDialog<TDlgQueryMobileCode> {
    Q_OBJECT
public:
    explicit TDlgQueryMobileCode(QWidget *parent = nullptr);
    ~TDlgQueryMobileCode() override;

    // The service's address, to which "?number=" and the digits are appended.
    QString LookupUrl;
    // A silent or slow service ends the lookup after these, as a failed one.
    int ConnectTimeoutMs = 10000;
    int ReplyTimeoutMs = 10000;
    // The answer is a few hundred bytes; a longer reply ends the lookup as a failed one.
    qint64 ReplyCap = 64 * 1024;

    Ui::DlgQueryMobileCode *ui() const { return m_ui.get(); }

    void suiButton1Click();
    void edtMobileNumberChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::DlgQueryMobileCode> m_ui;
};
