// The preview of a variable send: each recipient's filled-in text and its message units, and the
// total, built 300 ms after the dialog is shown.
#pragma once

#include "ui/kit/DialogBase.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class DlgSmsVarPreview;
}
class QTimer;
class TQueryTableModel;

class TDlgSmsVarPreview : public TLongLivedDialog<TDlgSmsVarPreview> {
    Q_OBJECT
public:
    explicit TDlgSmsVarPreview(QWidget *parent = nullptr);
    ~TDlgSmsVarPreview() override;

    // Set by the send page before showing.
    QString SmsNote;
    QStringList ListFields;
    QString TableName;

    TQueryTableModel *Preview() const { return m_model; }
    // True once the build of this showing has ended (filled or failed).
    bool Built() const { return m_built; }

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;

private:
    std::unique_ptr<Ui::DlgSmsVarPreview> m_ui;
    QTimer *Timer1;
    TQueryTableModel *m_model;
    bool m_built = false;
};

extern TDlgSmsVarPreview *DlgSmsVarPreview;
