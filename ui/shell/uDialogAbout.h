// The program's version and the provider's service telephone, web site and rights holder.
#pragma once

#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgAbout;
}
class TDlgAbout;

extern TDlgAbout *DlgAbout;

class TDlgAbout : public TLongLivedDialog<TDlgAbout> {
    Q_OBJECT
public:
    explicit TDlgAbout(QWidget *parent = nullptr);
    ~TDlgAbout() override;

    Ui::DlgAbout *ui() const { return m_ui.get(); }

private:
    // The texts are taken once, at creation.
    void FormCreate();
    void lblCompanyWebSiteClick();

    std::unique_ptr<Ui::DlgAbout> m_ui;
    QString m_webSite;
};
